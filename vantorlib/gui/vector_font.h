// Vector fonts: letters whose glyphs are short programs of points and lines (glyph text, dozenal numbers), kept
// verbatim and compiled into line segments the first time a letter is used; look-up by code point, fonts loaded
// from folders, fileballs and the built-in data, and written back to their block files.
//
// Design units: baseline at y = 0, capital height 6, y up, letters centred on x = 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/buffer.h"
#include "vantorlib/files/fileball.h"
#include "vantorlib/graphics/vobj.h"

// Limits of one glyph compilation: point slots, points and lines (copies included), bytes of a glyph-text line.
#define GLYPH_MAX_SLOTS 400
#define GLYPH_MAX_POINTS 400
#define GLYPH_MAX_LINES 400
#define GLYPH_MAX_LINE_LEN 127
// Nesting of copies inside copies; deeper copies are refused with a message (a copy cycle ends there).
#define GLYPH_MAX_COPY_DEPTH 16
#define GLYPH_MAX_COPIES 1024 // copies one glyph's compilation may make in all

// Filled glyph: the triangles and the rest of the draw_vobj_tri arguments.
typedef struct
{
	int count;
	triangle_t *tri;
	xy_t offset;
	double scale;
	double angle;
	double intensity;
	lrgb_t colour;
} letter_tri_t;

// One cell of a polynomial grid: its coefficients (row by row, degree.x + 1 per row, pointing into the grid's
// coefficient array), its degrees in u and v, and the origin (u, v) its polynomial is evaluated from.
typedef struct
{
	double *c;
	xyi_t degree;
	xy_t origin;
} poly_grid_cell_t;

// An intensity field over a box in glyph units, one polynomial per cell.
typedef struct
{
	double x0, y0, x1, y1;
	int cells_x, cells_y;
	double cells_per_unit_x, cells_per_unit_y;
	poly_grid_cell_t **cell; // rows of cells_x cells, cells_y rows
	double *coef;
} poly_grid_t;

typedef struct
{
	uint32_t codepoint;
	int32_t alias;    // code point drawn instead, 0 = none
	vobj_t *vobj;     // compiled segments, NULL until built
	letter_tri_t tri; // count non-zero when present
	poly_grid_t poly_grid;
	float bb[4];     // x min, x max, y min, y max
	float width;     // x max - x min
	char *glyphdata; // owned glyph text, one command a line, no trailing line feed; NULL when none
	int16_t point_count, line_count, point_offset, point_max; // compilation counters
} letter_t;

typedef struct
{
	letter_t *letter; // in order of creation
	int letter_count, letter_as;
	int *cp_lut[4352]; // page cp >> 8 (NULL until used, then filled with -1), entry cp & 255: letter index or -1
	double letter_spacing; // 1.5
	double line_vspacing;  // 10
	uint8_t draw_tri_always;
	int *cjkdec_index; // 0x110000 record starts or -1; NULL without a decomposition file
	uint32_t *cjkdec_data;
	int cjkdec_count, cjkdec_as;
} vector_font_t;

// The built-in font, set by vector_font_load_from_header() at start-up; main thread only.
extern vector_font_t *font;

// Short names of the CJK decomposition layouts, indexed by layout number.
#define CJKDEC_TYPE_COUNT 108
extern const char *const cjkdec_type_name[CJKDEC_TYPE_COUNT];

// The fallback font's block text, one line per entry (generated).
extern const char *const vector_font_fallback_lines[];
extern const int vector_font_fallback_line_count;
// The built-in font: a zlib-compressed fileball (generated).
extern const uint8_t *const vector_font_zball;
extern const size_t vector_font_zball_size;

// ---- Fonts and letters (vector_font.cpp) ----

vector_font_t *init_font();                               // empty: 256 letters allocated, spacing 1.5, line spacing 10
void free_font(vector_font_t *font);                      // NULL ignored
void clear_font_vobjs(vector_font_t *font);               // every letter rebuilt on its next use
int font_alloc_one(vector_font_t *font);                  // appends a zeroed letter; its index
int font_create_letter(vector_font_t *font, uint32_t cp); // appends a letter for cp and points cp at it; index or -1
void font_remove_letter(vector_font_t *font, uint32_t cp);

int get_letter_index(const vector_font_t *font, uint32_t cp); // -1 when absent, above 0x10FFFF or font NULL
letter_t *get_letter(vector_font_t *font, uint32_t cp);
vobj_t *get_letter_obj(vector_font_t *font, uint32_t cp);
char *get_letter_glyphdata(vector_font_t *font, uint32_t cp);
static inline int letter_is_drawable(const letter_t *l) { return l && (l->vobj || l->tri.count); }

// ---- Building glyphs (vector_font_glyph.cpp) ----

// Builds letter index when it has neither segments nor an alias: from its glyph text, else from its
// decomposition record. Nothing for an index outside the array.
void process_one_glyph(vector_font_t *font, int index);
// Compiles the letter's glyph text into a new vobj (replacing none: the caller frees any old one).
void process_glyphdata(vector_font_t *font, letter_t *l);
// Builds a decomposed letter from its components.
void make_cjkdec_vobj(vector_font_t *font, letter_t *l);
// Maps each object's box onto its target box and joins the results (scale 1, z 0); NULL inputs are skipped.
vobj_t *vobj_fitted_cat(vobj_t **o, const rect_t *from, const rect_t *to, int count);

// ---- Loading and saving (vector_font_load.cpp) ----

vector_font_t *vector_font_load_from_header(); // the built-in font, also stored in font
vector_font_t *make_font_from_zball(const void *data, size_t size);
vector_font_t *make_font_from_fileball(fileball_t *fb, const char *index_name);
vector_font_t *make_font(const char *index_path); // a folder's font; the fallback font when the index is unreadable
vector_font_t *remake_font(const char *index_path, vector_font_t *old_font);
// Rewrites the block files of the index's ranges (inside its folder only); 1 when every block was saved.
int save_font(vector_font_t *font, const char *index_path);
int save_font_block(const char *path, vector_font_t *font, uint32_t lo, uint32_t hi, uint8_t *saved);

// Block text (glyph headers and glyph text); name is used in messages.
void make_font_block_from_text(vector_font_t *font, char *text, const char *name);
void make_font_block(vector_font_t *font, const char *path);
int make_font_block_from_struct(vector_font_t *font, fileball_t *fb, const char *name);
void font_block_process_line(vector_font_t *font, const char *line, const char *name, int line_number);
void font_glyphdata_finalise(vector_font_t *font);
// Substitutions ("%X = target").
void make_font_aliases_from_text(vector_font_t *font, const char *text);
void make_font_aliases(vector_font_t *font, const char *path);
int make_font_aliases_from_struct(vector_font_t *font, fileball_t *fb, const char *name);
// CJK decompositions; the text form and the file form.
void cjkdec_load_text(vector_font_t *font, const char *text);
void cjkdec_load_data(vector_font_t *font, const char *path);
// Adds the fallback font's glyphs.
void font_add_fallback_glyphs(vector_font_t *font);
