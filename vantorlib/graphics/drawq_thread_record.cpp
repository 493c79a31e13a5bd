// The recorders of the threaded recording queue: each copies its arguments into one record (colours already
// multiplied by the intensity) for the consumer to replay.
#include <cstring>

#include "vantorlib/graphics/drawq_thread.h"

// Turns drawing calls into ring records for later replay. A recorder asks dqnq_new_entry for the
// argument bytes of its id, fills them through put helpers that advance a cursor, then commits
// with dqnq_finish_entry under the same id. A null reply drops the call with nothing committed.
// The write order is the record's format, so a changed field must be matched in dqnqt_arg_size and
// in dqnq_read_execute.
static inline void put_f(uint8_t **p, double v)
{
	float f = (float)v;
	memcpy(*p, &f, 4);
	*p += 4;
}

static inline void put_d(uint8_t **p, double v)
{
	// memcpy puts no alignment demand on the cursor, which may stand at an address that is not a
	// multiple of eight.
	memcpy(*p, &v, 8);
	*p += 8;
}

static inline void put_i(uint8_t **p, int32_t v)
{
	memcpy(*p, &v, 4);
	*p += 4;
}

static inline void put_rgb(uint8_t **p, frgb_t c, double intensity)
{
	put_f(p, c.r * intensity);
	put_f(p, c.g * intensity);
	put_f(p, c.b * intensity);
}

static inline void put_rect(uint8_t **p, rect_t b)
{
	put_f(p, b.p0.x);
	put_f(p, b.p0.y);
	put_f(p, b.p1.x);
	put_f(p, b.p1.y);
}

void draw_line_thin_dqnq(xy_t p1, xy_t p2, double radius, frgb_t colour, double intensity)
{
	uint8_t *p = dqnq_new_entry(DQNQT_LINE_THIN_ADD);
	if (p == NULL) return;
	// The ends keep double precision while the rest narrows to float: 4 * 8 + 5 * 4 = 52 argument
	// bytes.
	put_d(&p, p1.x);
	put_d(&p, p1.y);
	put_d(&p, p2.x);
	put_d(&p, p2.y);
	put_f(&p, radius);
	put_rgb(&p, colour, intensity);
	put_f(&p, colour.a * intensity);
	dqnq_finish_entry(DQNQT_LINE_THIN_ADD);
}

void drawq_bracket_open_dqnq(void)
{
	// This record has no arguments, so the pointer is only tested, never written through.
	if (dqnq_new_entry(DQNQT_BRACKET_OPEN)) dqnq_finish_entry(DQNQT_BRACKET_OPEN);
}

void drawq_bracket_close_dqnq(int blend)
{
	uint8_t *p = dqnq_new_entry(DQNQT_BRACKET_CLOSE);
	if (p == NULL) return;
	put_i(&p, blend);
	dqnq_finish_entry(DQNQT_BRACKET_CLOSE);
}

void draw_effect_noarg_dqnq(int type)
{
	uint8_t *p = dqnq_new_entry(DQNQT_EFFECT_NOARG);
	if (p == NULL) return;
	put_i(&p, type);
	dqnq_finish_entry(DQNQT_EFFECT_NOARG);
}

void draw_effect_arg_double_dqnq(int type, double value)
{
	uint8_t *p = dqnq_new_entry(DQNQT_EFFECT_ARG_DOUBLE);
	if (p == NULL) return;
	put_i(&p, type);
	put_f(&p, value);
	dqnq_finish_entry(DQNQT_EFFECT_ARG_DOUBLE);
}

void draw_colour_matrix_dqnq(double m[9])
{
	uint8_t *p = dqnq_new_entry(DQNQT_COL_MATRIX);
	if (p == NULL) return;
	for (int i = 0; i < 9; i++) put_f(&p, m[i]);
	dqnq_finish_entry(DQNQT_COL_MATRIX);
}

void draw_point_dqnq(double x, double y, double radius, frgb_t colour, double intensity)
{
	uint8_t *p = dqnq_new_entry(DQNQT_POINT_ADD);
	if (p == NULL) return;
	put_f(&p, x);
	put_f(&p, y);
	put_f(&p, radius);
	put_rgb(&p, colour, intensity);
	dqnq_finish_entry(DQNQT_POINT_ADD);
}

void draw_rect_full_dqnq(rect_t box, double radius, frgb_t colour, double intensity)
{
	if (intensity == 0.) return; // the queue back-end draws nothing for it either
	uint8_t *p = dqnq_new_entry(DQNQT_RECT_FULL);
	if (p == NULL) return;
	put_rect(&p, box);
	put_f(&p, radius);
	put_rgb(&p, colour, intensity);
	dqnq_finish_entry(DQNQT_RECT_FULL);
}

static void black_rect(int id, rect_t box, double radius, double intensity)
{
	uint8_t *p = dqnq_new_entry(id);
	if (p == NULL) return;
	put_rect(&p, box);
	put_f(&p, radius);
	// A strength takes the place of a colour, making six floats or 24 bytes. Zero is recorded too,
	// unlike in draw_rect_full_dqnq.
	put_f(&p, intensity);
	dqnq_finish_entry(id);
}

void draw_black_rect_dqnq(rect_t box, double radius, double intensity)
{
	black_rect(DQNQT_RECT_BLACK, box, radius, intensity);
}

void draw_black_rect_inverted_dqnq(rect_t box, double radius, double intensity)
{
	black_rect(DQNQT_RECT_BLACK_INV, box, radius, intensity);
}

void draw_circle_dqnq(int mode, double x, double y, double circrad, double radius, frgb_t colour, double intensity)
{
	// Mode 0 selects the full circle, any other value the hollow one; both share one layout of
	// seven floats.
	const int id = mode == 0 ? DQNQT_CIRCLE_FULL : DQNQT_CIRCLE_HOLLOW;
	if (intensity == 0.) return; // the queue back-end draws nothing for it either
	uint8_t *p = dqnq_new_entry(id);
	if (p == NULL) return;
	put_f(&p, x);
	put_f(&p, y);
	put_f(&p, circrad);
	put_f(&p, radius);
	put_rgb(&p, colour, intensity);
	dqnq_finish_entry(id);
}

void draw_vobj_dqnq(const vobj_t *o, xy_t offset, double scale, double radius, lrgb_t colour)
{
	uint8_t *p = dqnq_new_entry(DQNQT_VOBJ);
	if (p == NULL) return;
	// Only the pointer is copied, so the object must stay alive and unchanged until the record has
	// been replayed.
	memcpy(p, &o, sizeof o);
	p += 8;
	put_f(&p, offset.x);
	put_f(&p, offset.y);
	put_f(&p, scale);
	put_f(&p, radius);
	// Brings 15-bit fixed point to float: a component of 32768 becomes 1.0 and 16384 becomes 0.5.
	const double k = 1. / 32768.;
	put_f(&p, colour.r * k);
	put_f(&p, colour.g * k);
	put_f(&p, colour.b * k);
	put_f(&p, colour.a * k);
	dqnq_finish_entry(DQNQT_VOBJ);
}
