// The cursor step and the drawn cursor.
#include "vantorlib/gui/mouse_cursor.h"

#include <cmath>

#include "vantorlib/geometry/distances.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/colour.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/main_loop.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/zoom.h"

// Finishes the pointer's part of a frame, after the program has drawn, so the cursor and the zoom
// overlay lie on top. Zoom mode and the lock decide relative mode and warping, then the cursor is
// drawn at the mouse.pos that results. World positions pass through the current view to raster
// pixels, and pixel_ratio converts those to window pixels for the warp. lock_prev is stored last,
// because this step and the next input step both compare against the old value.
static double pixel_ratio(void) { return fb->pixel_ratio > 0 ? fb->pixel_ratio : 1; }

void sdl_set_mouse_pos_world(double x, double y)
{
	const xy_t s = to_screen_coord_xy(xy(x, y));
	const double r = pixel_ratio();
	// Reverses the division in sdl_update_mouse: raster x 150 at ratio 2 is window x 300.
	if (input_sys.warp_in_window) input_sys.warp_in_window((int)nearbyint(s.x * r), (int)nearbyint(s.y * r));
	mouse.pos = xy(x, y);
}

void mousecursor_logic_and_draw(void)
{
	if (mouse.zoom_mode)
	{
		if (input_sys.set_relative_mode) input_sys.set_relative_mode(1);
		sdl_set_mouse_pos_world(mouse.pos.x, mouse.pos.y);
		// The exchange turns 1 into 0 and leaves -1 alone, in one atomic step because another
		// thread may write cursor_mode.
		int8_t one = 1;
		mouse.cursor_mode.compare_exchange_strong(one, 0);
	}
	else
	{
		if (input_sys.set_relative_mode) input_sys.set_relative_mode(mouse.lock);
		// a knob turned with a hidden pointer leaves it where the drag began
		if (mouse.lock || mouse.lock_prev) sdl_set_mouse_pos_world(mouse.press_pos.x, mouse.press_pos.y);
	}

	if (input_sys.show_cursor) input_sys.show_cursor(mouse.cursor_mode == 1);
	draw_mousecursor(mouse.pos.x, mouse.pos.y);
	zoom_overlay_control(&zc);
	mouse.lock_prev = mouse.lock;
}

static void draw_diamond(xy_t c, double g, lrgb_t col, blend_func_t blend, double intensity)
{
	const xy_t p[4] = {xy(c.x, c.y - g), xy(c.x + g, c.y), xy(c.x, c.y + g), xy(c.x - g, c.y)};
	for (int i = 0; i < 4; i++) draw_line_thin(p[i], p[(i + 1) % 4], drawing_thickness, col, blend, intensity);
}

void draw_mousecursor(double x, double y)
{
	if (mouse.window_inside < 0 || fb == NULL || fb->w <= 0 || fb->h <= 0) return;
	// Skips positions that mean nowhere, which would not convert to usable pixels.
	if (std::isnan(x) || std::isnan(y) || fabs(x) >= 1e30 || fabs(y) >= 1e30) return;

	// Sizes shrink by the square root of the ratio: at ratio 4 a length of 32 becomes 16 raster
	// pixels, or 64 window pixels.
	const double ratio = pixel_ratio(), k = 1. / sqrt(ratio);
	const xy_t s = to_screen_coord_xy(xy(x, y));
	const lrgb_t black = make_colour_lin(0., 0., 0., 1.), grey = make_colour_lin(0.5, 0.5, 0.5, 1.);

	// Tested before cursor_mode, so the diamond appears even when the system cursor is on or the
	// cursor is hidden.
	if (mouse.window_inside != 0 && mouse.window_focus < 0)
	{
		draw_diamond(s, (32. - sqrt(2.)) * k, black, blend_alphablendfg, 2. / 3.);
		draw_diamond(s, 32. * k, grey, cur_blend, 1.);
		return;
	}

	if (mouse.cursor_mode != 0) return;
	const double l = 16. * k;
	// The tip sits on the pointer, and both sides leaving it are about l long, since 0.64 and
	// 0.7683373 squared add up to nearly 1.
	const triangle_t t = triangle(s, xy(s.x, s.y + l), xy(s.x + 0.64 * l, s.y + 0.7683373 * l));
	draw_triangle_thin(black, blend_alphablendfg, drawing_thickness, 2. / 3., triangle_dilate(t, -1. / ratio));
	draw_triangle_thin(grey, cur_blend, drawing_thickness, 1., t);
}
