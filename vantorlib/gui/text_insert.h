// Insert rects: places reserved inside a line of drawn text (a spacer run followed by U+E0100 + k) where a
// dialog puts a control. Rects are kept in screen pixels, p0 on the baseline at the left edge and p1 at the top
// right; an unset entry is all NaN. The mouse processing of each frame resets them.
#pragma once

#include <cstddef>

#include "vantorlib/geometry/rect.h"

extern rect_t *rect_insert;
extern size_t insert_rect_alloc;

// Stores rect k (0 to 239) from the pen position (x, y) on the baseline: to the right of x, or to its left for
// direction -2, width w, reaching h above the baseline.
void report_insert_rect_pos(int direction, int k, double x, double y, double w, double h);
// Rect k in world coordinates of the view; NaN for k negative, beyond the table or unset.
rect_t get_insert_rect_zc(int k);
// r with its vertical extent replaced by the part from a sixths to b sixths of its height, from its first y.
rect_t insert_rect_change_height(double a, double b, rect_t r);
// Every entry unset.
void reset_insert_rect_array(void);
