// Draw-queue entry types, bracket blend modes and the parameter layout of every entry, shared by the host and
// the queue renderers. Written in the common subset of C, C++ and OpenCL C (enumerations only, no includes) so
// that the kernel's copy can be produced from this file.
#ifndef VANTORLIB_GRAPHICS_DRAWQ_TYPES_H
#define VANTORLIB_GRAPHICS_DRAWQ_TYPES_H

// Entry types; the type word of an entry. The parameter words follow it.
enum dq_type
{
	DQT_NOTYPE = 0,
	DQT_BRACKET_OPEN = 1,
	DQT_BRACKET_CLOSE = 2,
	DQT_LINE_THIN_ADD = 3,
	DQT_POINT_ADD = 4,
	DQT_RECT_FULL = 5,
	DQT_RECT_BLACK = 6,
	DQT_RECT_BLACK_INV = 7,
	DQT_PLAIN_FILL = 8,
	DQT_TRIANGLE = 9,
	DQT_TETRAGON = 10,
	DQT_GAIN = 11,
	DQT_GAIN_PARAB = 12,
	DQT_LUMA_COMPRESS = 13,
	DQT_COL_MATRIX = 14,
	DQT_CLIP = 15,
	DQT_CLAMP = 16,
	DQT_GAMMA_BANDAID = 17,
	DQT_CIRCLE_FULL = 18,
	DQT_CIRCLE_BLACK = 19,
	DQT_CIRCLE_HOLLOW = 20,
	DQT_BLIT_BILINEAR = 21,
	DQT_BLIT_FLATTOP = 22,
	DQT_BLIT_FLATTOP_ROT = 23,
	DQT_BLIT_AANEAREST = 24,
	DQT_BLIT_AANEAREST_ROT = 25,
	DQT_BLIT_PHOTO = 26,
	DQT_TEST1 = 27,
	DQT_TYPE_COUNT = 28
};

// Blend modes of a bracket close: how the bracket's result fg goes over what was below it, bg.
enum dq_blend
{
	DQB_ADD = 0,   // bg + fg
	DQB_SUB = 1,   // bg - fg
	DQB_MUL = 2,   // bg * fg
	DQB_DIV = 3,   // bg / fg
	DQB_BLEND = 4, // fg * fg.alpha + bg * (1 - fg.alpha)
	DQB_SOLID = 5  // fg
};

// Parameter words of each type (types without an entry here have none).
enum dq_entry_words
{
	DQW_BRACKET_CLOSE = 1,
	DQW_LINE_THIN_ADD = 9,
	DQW_POINT_ADD = 6,
	DQW_RECT_FULL = 8,
	DQW_RECT_BLACK = 6,
	DQW_RECT_BLACK_INV = 6,
	DQW_PLAIN_FILL = 3,
	DQW_TRIANGLE = 10,
	DQW_TETRAGON = 12,
	DQW_GAIN = 1,
	DQW_GAIN_PARAB = 1,
	DQW_LUMA_COMPRESS = 1,
	DQW_COL_MATRIX = 9,
	DQW_CLIP = 1,
	DQW_CLAMP = 0,
	DQW_GAMMA_BANDAID = 1,
	DQW_CIRCLE_FULL = 7,
	DQW_CIRCLE_BLACK = 5,
	DQW_CIRCLE_HOLLOW = 7,
	DQW_BLIT_FLATTOP = 11,
	DQW_BLIT_FLATTOP_ROT = 11,
	DQW_BLIT_AANEAREST = 9,
	DQW_BLIT_AANEAREST_ROT = 10
};

// Word positions inside the parameters. Floats unless marked int; "rad" is the reciprocal blur radius.
enum dq_layout
{
	// DQT_BRACKET_CLOSE
	DQP_BLEND = 0, // int

	// DQT_LINE_THIN_ADD: ends along and across the line in radii, then cos / r and -sin / r
	DQP_LINE_R1X = 0,
	DQP_LINE_R1Y = 1,
	DQP_LINE_R2X = 2,
	DQP_LINE_COS = 3,
	DQP_LINE_SIN = 4,
	DQP_LINE_R = 5,
	DQP_LINE_G = 6,
	DQP_LINE_B = 7,
	DQP_LINE_A = 8,

	// DQT_POINT_ADD
	DQP_POINT_X = 0,
	DQP_POINT_Y = 1,
	DQP_POINT_RAD = 2,
	DQP_POINT_R = 3,
	DQP_POINT_G = 4,
	DQP_POINT_B = 5,

	// DQT_RECT_FULL, DQT_RECT_BLACK, DQT_RECT_BLACK_INV (sorted corners)
	DQP_RECT_X0 = 0,
	DQP_RECT_Y0 = 1,
	DQP_RECT_X1 = 2,
	DQP_RECT_Y1 = 3,
	DQP_RECT_RAD = 4,
	DQP_RECT_R = 5, // DQT_RECT_FULL
	DQP_RECT_G = 6,
	DQP_RECT_B = 7,
	DQP_RECT_INTENSITY = 5, // DQT_RECT_BLACK and DQT_RECT_BLACK_INV

	// DQT_PLAIN_FILL
	DQP_FILL_R = 0,
	DQP_FILL_G = 1,
	DQP_FILL_B = 2,

	// DQT_TRIANGLE and DQT_TETRAGON: then the corners as x, y pairs
	DQP_POLY_RAD = 0,
	DQP_POLY_R = 1,
	DQP_POLY_G = 2,
	DQP_POLY_B = 3,
	DQP_POLY_X0 = 4,

	// DQT_GAIN, DQT_GAIN_PARAB, DQT_LUMA_COMPRESS, DQT_CLIP, DQT_GAMMA_BANDAID; DQT_COL_MATRIX has m0 to m8
	DQP_EFFECT_VALUE = 0,

	// DQT_CIRCLE_FULL, DQT_CIRCLE_HOLLOW, DQT_CIRCLE_BLACK
	DQP_CIRCLE_X = 0,
	DQP_CIRCLE_Y = 1,
	DQP_CIRCLE_CIRCRAD = 2,
	DQP_CIRCLE_RAD = 3,
	DQP_CIRCLE_R = 4, // full and hollow
	DQP_CIRCLE_G = 5,
	DQP_CIRCLE_B = 6,
	DQP_CIRCLE_INTENSITY = 4, // black

	// every blit: the image's byte offset in the data buffer as two ints, its size as two ints
	DQP_BLIT_OFFSET_LO = 0,
	DQP_BLIT_OFFSET_HI = 1,
	DQP_BLIT_W = 2,
	DQP_BLIT_H = 3,

	// DQT_BLIT_FLATTOP and DQT_BLIT_AANEAREST: inverse scale, negated position, format (int), flat-top slopes
	DQP_BLIT_SX = 4,
	DQP_BLIT_SY = 5,
	DQP_BLIT_PX = 6,
	DQP_BLIT_PY = 7,
	DQP_BLIT_FORMAT = 8,
	DQP_BLIT_SLOPE_X = 9,
	DQP_BLIT_SLOPE_Y = 10,

	// DQT_BLIT_FLATTOP_ROT and DQT_BLIT_AANEAREST_ROT: one inverse scale, negated rotated position, format (int),
	// then the flat-top slope (flat-top only) and cos and -sin of the angle
	DQP_BLITR_S = 4,
	DQP_BLITR_PX = 5,
	DQP_BLITR_PY = 6,
	DQP_BLITR_FORMAT = 7,
	DQP_BLITR_FT_SLOPE = 8,
	DQP_BLITR_FT_COS = 9,
	DQP_BLITR_FT_SIN = 10,
	DQP_BLITR_AA_COS = 8,
	DQP_BLITR_AA_SIN = 9
};

#endif
