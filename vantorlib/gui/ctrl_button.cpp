// Invisible buttons.
#include "vantorlib/gui/ctrl_button.h"

#include <cstring>

#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/mouse.h"

// Filters out boxes that cannot be used, then hands the rest to the mouse step that registers the
// shape and reads the left button. The early returns come before registration, so a tiny or
// offscreen box does not compete for the pointer.
int ctrl_button_invis_box_or_polygon(const xy_t *points, int count, ctrl_button_state_t *st, rect_t box)
{
	if (isnan_rect(box)) return 0;

	const double size = rect_min_side(box) * zc.scrscale;
	if (st) memset(st, 0, sizeof(*st));
	const int ratio = fb && fb->pixel_ratio > 0 ? fb->pixel_ratio : 1;
	// The limit is in physical pixels: with a pixel_ratio of 2, size must reach 1.5.
	if (size < 3. / ratio)
	{
		if (st) st->too_small = 1;
		return 0;
	}

	if (check_box_box_intersection(box, zc.visible_margin) == 0)
	{
		if (st) st->offscreen = 1;
		// a press that began on it is followed to its release
		if (!((mouse.lmb > 0 || mouse.lmb == -2) && check_point_within_box(mouse.press_pos, box))) return 0;
	}

	ctrl_button_state_t left{};
	if (mouse.window_focus >= 0)
	{
		if (points)
			left = proc_mouse_polygon_ctrl_lrmb(points, count, box)[0];
		else
			left = proc_mouse_rect_ctrl_lrmb(box)[0];
	}

	if (st)
	{
		*st = left;
		st->offscreen = 0;
		st->too_small = 0;
	}
	return left.clicked;
}

int ctrl_button_invis(ctrl_button_state_t *st, rect_t box)
{
	return ctrl_button_invis_box_or_polygon(NULL, 0, st, box);
}
