// Rectangles, displays and the window's place on them.
#include "vantorlib/gui/sdl_display.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "vantorlib/core/log.h"
#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/platform/sdl_system.h"

// Converts between rectangles with inclusive corners and SDL's position-and-size form, and answers
// questions about displays and windows through them. Display bounds pass through one checked
// helper that turns a bad index or a failed query into an all-zero rectangle, and the searches and
// unions over displays build on it. Finding the current display and warping the pointer read the
// global framebuffer fb, which must be set before they are called.
vn_sdl_rect_t make_sdl_rect(int x, int y, int w, int h) { return vn_sdl_rect_t{x, y, w, h}; }

vn_sdl_rect_t recti_to_sdl_rect(recti_t r)
{
	return make_sdl_rect(r.p0.x < r.p1.x ? r.p0.x : r.p1.x, r.p0.y < r.p1.y ? r.p0.y : r.p1.y,
	                     abs(r.p1.x - r.p0.x) + 1, abs(r.p1.y - r.p0.y) + 1);
}

// x = 10 with w = 5 covers pixels 10 to 14, hence the - 1. A width of 0 puts p1 left of p0.
recti_t sdl_rect_to_recti(vn_sdl_rect_t r) { return recti(xyi(r.x, r.y), xyi(r.x + r.w - 1, r.y + r.h - 1)); }

recti_t sdl_get_window_rect(SDL_Window *w)
{
	vn_sdl_rect_t r;
	vn_window_get_pos(w, &r.x, &r.y);
	vn_window_get_size(w, &r.w, &r.h);
	return sdl_rect_to_recti(r);
}

void sdl_set_window_rect(SDL_Window *w, recti_t r)
{
	// The corners must be in order: unlike recti_to_sdl_rect, this neither sorts them nor takes
	// absolute values.
	vn_window_set_size(w, r.p1.x - r.p0.x + 1, r.p1.y - r.p0.y + 1);
	vn_window_set_pos(w, r.p0.x, r.p0.y);
}

int sdl_get_window_hz(SDL_Window *w)
{
	int hz = 0;
	if (vn_window_get_display_hz(w, &hz) != 0)
	{
		wrfprintf(stderr, "SDL_GetWindowDisplayMode failed: %s\n", vn_sdl_error());
		return 60;
	}
	return hz > 0 ? hz : 60;
}

xyi_t sdl_get_display_dim(int display)
{
	xyi_t d;
	vn_display_current_mode(display, &d.x, &d.y, NULL);
	return d;
}

int sdl_get_display_count(void) { return vn_display_count(); }

static recti_t display_rect(int display, int usable)
{
	vn_sdl_rect_t r;
	// In inclusive bounds the all-zero result still covers one pixel, (0, 0), so it can't be told
	// from a real rectangle by its size being empty.
	if (display < 0 || display >= vn_display_count()) return recti_t{};
	if ((usable ? vn_display_usable_bounds(display, &r) : vn_display_bounds(display, &r)) != 0) return recti_t{};
	return sdl_rect_to_recti(r);
}

recti_t sdl_get_display_rect(int display) { return display_rect(display, 0); }

recti_t sdl_get_display_usable_rect(int display) { return display_rect(display, 1); }

recti_t sdl_screen_max_window_rect(void)
{
	// Starting at (0, 0) means that the zero rectangle of a display that can't be read changes
	// nothing.
	recti_t box = recti(xyi(0, 0), xyi(0, 0));
	for (int i = 0; i < vn_display_count(); i++)
	{
		const recti_t d = sdl_get_display_rect(i);
		box.p0 = xyi(std::min(box.p0.x, d.p0.x), std::min(box.p0.y, d.p0.y));
		box.p1 = xyi(std::max(box.p1.x, d.p1.x), std::max(box.p1.y, d.p1.y));
	}
	return box;
}

xyi_t sdl_screen_max_window_size(void) { return get_recti_dim(sdl_get_display_rect(0)); }

recti_t sdl_get_window_border(SDL_Window *w)
{
	int top, left, bottom, right;
	vn_window_get_borders(w, &top, &left, &bottom, &right);
	// These are four thicknesses packed into a rectangle, not an area, so its dimensions mean
	// nothing.
	return recti(xyi(left, top), xyi(right, bottom));
}

int sdl_find_point_within_display(xyi_t p)
{
	for (int i = 0; i < vn_display_count(); i++)
		if (check_point_within_box_int(p, sdl_get_display_rect(i))) return i;
	return -1;
}

int find_display_with_most_overlap(recti_t window, const recti_t *displays, int count)
{
	int best = 0;
	int64_t best_area = 0;
	window = sort_recti(window);
	for (int i = 0; i < count; i++)
	{
		const recti_t d = sort_recti(displays[i]);
		// Widened to 64 bits before subtracting so that extreme coordinates can't overflow. A
		// window over 100 to 299 and a display over 0 to 199 share 199 - 100 + 1 = 100 columns.
		const int64_t w = (int64_t)std::min(window.p1.x, d.p1.x) - std::max(window.p0.x, d.p0.x) + 1;
		const int64_t h = (int64_t)std::min(window.p1.y, d.p1.y) - std::max(window.p0.y, d.p0.y) + 1;
		// Must precede the product, since two negative extents would multiply to a positive area.
		if (w <= 0 || h <= 0) continue;
		if (w * h > best_area)
		{
			best_area = w * h;
			best = i;
		}
	}
	return best;
}

int sdl_get_window_cur_display(void)
{
	// A negative count would turn into a huge vector size, so it is clamped to 0, and the search
	// then returns 0.
	std::vector<recti_t> d(std::max(vn_display_count(), 0));
	for (size_t i = 0; i < d.size(); i++) d[i] = sdl_get_display_rect((int)i);
	return find_display_with_most_overlap(sdl_get_window_rect(fb->window), d.data(), (int)d.size());
}

int sdl_is_window_maximised(SDL_Window *w) { return (vn_window_get_flags(w) & VN_WINDOW_MAXIMIZED) != 0; }

void sdl_set_mouse_pos_screen(double x, double y)
{
	// A ratio not yet set (0) counts as 1.
	const double r = fb->pixel_ratio > 0 ? fb->pixel_ratio : 1;
	// The warp goes through a hook, and nothing happens while none is installed.
	if (input_sys.warp_in_window) input_sys.warp_in_window((int)nearbyint(x * r), (int)nearbyint(y * r));
}
