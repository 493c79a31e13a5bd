// The threaded recording queue: drawing calls copy their arguments into a ring of typed records, and one consumer
// thread replays them as draw-queue calls into the framebuffer that owns the ring. Exactly one producer thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/vobj.h"

#define DQNQ_RING_BYTES 1048576

// Record ids.
enum
{
	DQNQT_NOTYPE = 0,
	DQNQT_WRAP = 1,
	DQNQT_BRACKET_OPEN = 2,
	DQNQT_BRACKET_CLOSE = 3,
	DQNQT_LINE_THIN_ADD = 4,
	DQNQT_POINT_ADD = 5,
	DQNQT_RECT_FULL = 6,
	DQNQT_RECT_BLACK = 7,
	DQNQT_RECT_BLACK_INV = 8,
	DQNQT_EFFECT_NOARG = 11,
	DQNQT_EFFECT_ARG_DOUBLE = 12,
	DQNQT_COL_MATRIX = 13,
	DQNQT_CIRCLE_FULL = 14,
	DQNQT_CIRCLE_HOLLOW = 15,
	DQNQT_VOBJ = 23,
	DQNQT_COUNT = 24
};

// Argument bytes of each record id.
extern const int32_t dqnqt_arg_size[DQNQT_COUNT];

// Allocates the ring of the current framebuffer and starts the consumer; the thread-creation status (1 started).
int dqnq_init(void);
// Stops and joins the consumer and frees the ring; nothing without a ring.
void dqnq_quit(void);
// Reserves a record of id and writes its id; returns its argument bytes (null without a ring or for a bad id).
uint8_t *dqnq_new_entry(int id);
// Commits the record being written.
void dqnq_finish_entry(int id);
// Replays the committed records of f's ring in order (on the calling thread, fb being f) while dqnq_running is
// set; the number of records read, wrap markers included.
int64_t dqnq_consume(framebuffer_t *f);
// The consumer; arg is the framebuffer that owns the ring.
void *dqnq_thread(void *arg);
// Replays the record of id whose arguments are at *pos, advancing *pos past them.
void dqnq_read_execute(int id, size_t *pos);
// Ring positions back to 0 (after a drain, when the ring is empty).
void dqnq_reset(void);
// Asks the consumer to drain the ring and waits until it has.
void dqnq_drain_wait(void);

int32_t dqnq_read_type_id(const uint8_t *ring, size_t *pos);
void dqnq_write_type_id(int32_t *at, int32_t v);
void print_LE32(int32_t *at, int32_t v);
void write_LE32(int32_t **p, int32_t v);
void write_LE64(void ***p, void *v);

// Recorders.
void draw_line_thin_dqnq(xy_t p1, xy_t p2, double radius, frgb_t colour, double intensity);
void drawq_bracket_open_dqnq(void);
void drawq_bracket_close_dqnq(int blend);
void draw_effect_noarg_dqnq(int type);
void draw_effect_arg_double_dqnq(int type, double value);
void draw_colour_matrix_dqnq(double m[9]);
void draw_point_dqnq(double x, double y, double radius, frgb_t colour, double intensity);
void draw_rect_full_dqnq(rect_t box, double radius, frgb_t colour, double intensity);
void draw_black_rect_dqnq(rect_t box, double radius, double intensity);
void draw_black_rect_inverted_dqnq(rect_t box, double radius, double intensity);
void draw_circle_dqnq(int mode, double x, double y, double circrad, double radius, frgb_t colour, double intensity);
