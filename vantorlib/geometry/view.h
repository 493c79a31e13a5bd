// The view record: world coordinates (y up, 18 units across the smaller screen side at zoom scale 1, origin at
// the screen centre) to screen pixels (y down) of the current framebuffer. Plain data that drawing reads; the
// functions that change it are the GUI toolkit's (vantorlib/gui/zoom.h).
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"

// The input record; its definition comes with the mouse and keyboard state and must be `struct mouse_t`.
struct mouse_t;

typedef struct
{
	double zoomscale;      // 1 at start
	double scrscale;       // screen pixels per world unit
	double iscrscale;      // 1 / scrscale
	xy_t half_extent;      // half the screen in world units at zoom 1
	xy_t draw_margin;      // 4 * iscrscale * thickness
	xy_t offset_u;         // world point at the screen centre, the high parts of offset_uq
	xyq_t offset_uq;       // the same in double-double
	rect_t visible;        // world rectangle on screen
	rect_t visible_margin; // visible grown by draw_margin
	double press_time;     // time of the last zoom-button press, 0 when none is pending
	int was_reset;
	int overlay_on;
	struct mouse_t *mouse;
	double thickness; // drawing thickness used for the margins
} zoom_t;

inline thread_local zoom_t zc{}; // the current thread's view
