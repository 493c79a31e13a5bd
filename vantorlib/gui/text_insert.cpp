// Insert rects of drawn text.
#include "vantorlib/gui/text_insert.h"

#include <cmath>
#include <cstring>

#include "vantorlib/core/memory.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/text_draw.h"
#include "vantorlib/gui/zoom.h"

// Keeps a growing table of screen rects, stored by index as text is laid down and read back in
// world coordinates, where 0xFF bytes, being NaN as doubles, mark an entry unset until the next
// store.
rect_t *rect_insert = NULL;
size_t insert_rect_alloc = 0;

void report_insert_rect_pos(int direction, int k, double x, double y, double w, double h)
{
	if (k < 0 || k >= TEXT_INSERT_COUNT) return;
	input_hooks.frame_reset = reset_insert_rect_array;
	insert_rect_alloc =
	    alloc_enough_pattern(&rect_insert, (size_t)k + 1, insert_rect_alloc, sizeof(rect_t), 0xFF, 2.);
	const double x0 = direction == -2 ? x - w : x;
	rect_insert[k] = rect(xy(x0, y), xy(x0 + w, y - h));
}

rect_t get_insert_rect_zc(int k)
{
	const rect_t unset = rect(xy(NAN, NAN), xy(NAN, NAN));
	if (k < 0 || (size_t)k >= insert_rect_alloc || isnan_rect(rect_insert[k])) return unset;
	return to_world_coord_rect(rect_insert[k]);
}

rect_t insert_rect_change_height(double a, double b, rect_t r)
{
	const double y0 = r.p0.y, h = r.p1.y - r.p0.y;
	// h is negative for a rect that reaches up the screen, so y from 100 to 88 with a 1 and b 5
	// becomes 98 to 90.
	r.p0.y = y0 + h * a / 6.;
	r.p1.y = y0 + h * b / 6.;
	return r;
}

void reset_insert_rect_array(void)
{
	if (rect_insert) memset(rect_insert, 0xFF, insert_rect_alloc * sizeof(rect_t));
}
