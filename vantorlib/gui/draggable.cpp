// Draggable circles and the resizing rectangle.
#include "vantorlib/gui/draggable.h"

#include <cmath>
#include <cstring>

#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/draw_circle.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/ctrl_button.h"
#include "vantorlib/gui/knob_mappings.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/polyline.h"
#include "vantorlib/gui/zoom.h"

// Turns mouse input into moves of a circle or a rectangle and draws the result. The circle's mouse
// step works directly on the caller's position and selection, and the drawn variant adds the
// outline to it. The rectangle's drag state lives in the caller's struct between frames: a call
// places the nine handles from the current rectangle, lets them move its edges, then draws them.
// Positions and sizes are in world units, while the tests for being too small to use are made in
// screen units.
static double fb_pixel_ratio(void) { return (fb && fb->pixel_ratio > 0) ? fb->pixel_ratio : 1.; }

// A skipped circle leaves *state unwritten. Without window focus the caller gets a zeroed state
// and 0.
int ctrl_draggable_circle_invis(xy_t *pos, int *selected_out, int id, int *selected, ctrl_button_state_t *state,
                                double radius, rect_t bounds)
{
	const int is_sel = selected && id == *selected;
	// The selected circle is exempt from both skip tests, so it stays operable when tiny or out of
	// view. At a pixel ratio of 2 the limit is 0.2 / 2 = 0.1 screen units.
	if (radius * zc.scrscale < 0.2 / fb_pixel_ratio() && !is_sel) return -10;
	const rect_t sq = make_rect_centred(*pos, set_xy(2. * radius));
	if (!check_box_box_intersection(sq, zc.visible_margin) && !is_sel) return -10;

	ctrl_button_state_t b{};
	int ret = 0;
	if (mouse.window_focus >= 0)
	{
		proc_mouse_circular_ctrl(&b, pos, is_sel, radius);
		// a NaN or infinite bound leaves that side free
		if (std::isfinite(bounds.p0.x) && pos->x < bounds.p0.x) pos->x = bounds.p0.x;
		if (std::isfinite(bounds.p1.x) && pos->x > bounds.p1.x) pos->x = bounds.p1.x;
		if (std::isfinite(bounds.p0.y) && pos->y < bounds.p0.y) pos->y = bounds.p0.y;
		if (std::isfinite(bounds.p1.y) && pos->y > bounds.p1.y) pos->y = bounds.p1.y;

		if (b.pressed)
		{
			if (selected) *selected = id;
			if (selected_out) *selected_out = id;
		}
		if (b.clicked)
		{
			if (selected) *selected = -1;
			ret = 2;
		}
		else
			ret = b.down ? 3 : (b.pressed ? 1 : 0);
		// Tested last so that it overrides the click result; it also clears *selected_out, where a
		// plain click leaves the id.
		if (b.double_clicked)
		{
			if (selected) *selected = -1;
			if (selected_out) *selected_out = -1;
			ret = -1;
		}
	}
	if (state) *state = b;
	return ret;
}

int ctrl_draggable_circle(xy_t *pos, int *selected_out, int id, int *selected, lrgb_t colour, double radius,
                          rect_t bounds)
{
	ctrl_button_state_t b{};
	const int ret = ctrl_draggable_circle_invis(pos, selected_out, id, selected, &b, radius, bounds);
	if (ret == -10) return 0;

	const double rs = radius * zc.scrscale, I = ctrl_intensity_curve(rs / 6.);
	const xy_t c = to_screen_coord_xy(*pos);
	if (b.over)
		draw_circle(0, colour, cur_blend, c.x, c.y, rs + drawing_thickness, drawing_thickness, I);
	else
		draw_circle(2, colour, cur_blend, c.x, c.y, rs, drawing_thickness, I);
	return ret;
}

void update_ctrl_resizing_rect_positions(ctrl_resizing_rect_t *rr, rect_t r)
{
	if (rr == NULL) return;
	const xy_t d = sub_xy(r.p1, r.p0);
	rr->handles[0].pos = get_rect_centre(r);
	// Bit 0 of k picks the x side and k >= 2 the y side: k = 2 gives (p0.x, p1.y), handle 3.
	for (int k = 0; k < 4; k++) rr->handles[1 + k].pos = add_xy(r.p0, xy((k & 1) * d.x, (k >= 2) * d.y));
	// As fractions of d, k = 0 to 3 give (1/2, 0), (1, 1/2), (1/2, 1) and (0, 1/2).
	for (int k = 0; k < 4; k++)
		rr->handles[5 + k].pos = add_xy(r.p0, xy((2 - abs(k - 1)) / 2. * d.x, (2 - abs(k - 2)) / 2. * d.y));
}

// From a twelfth of the side for a square up to nearly a third of the short side for a long strip:
// 120 x 120 gives 10, 100 x 900 gives 100 / (1 + 3) = 25.
static double resizing_handle_size(double W, double H)
{
	const double m = fmin(W, H), M = fmax(W, H);
	return m / (9. * m / M + 3.);
}

static int any_handle_dragging(const ctrl_resizing_rect_t *rr)
{
	if (!rr->made) return 0;
	for (int i = 0; i < 9; i++)
		if (rr->handles[i].dragging) return 1;
	return 0;
}

int ctrl_resizing_rect(ctrl_resizing_rect_t *rr, rect_t *r)
{
	if (rr == NULL || r == NULL) return 0;
	double W = fabs(r->p1.x - r->p0.x), H = fabs(r->p1.y - r->p0.y), m = fmin(W, H);
	// A drag in progress must go on even when it makes the rectangle tiny or takes it out of view.
	const int busy = rr->moving || any_handle_dragging(rr);
	if (m * zc.scrscale < 3. / fb_pixel_ratio() && !busy) return 0;
	double f = resizing_handle_size(W, H);
	if (!check_box_box_intersection(rect_add_margin(sort_rect(*r), set_xy(f / 2.)), zc.visible_margin) && !busy)
		return 0;

	if (rr->made == 0)
	{
		memset(rr, 0, sizeof(*rr));
		rr->made = 1;
		for (int i = 0; i < 9; i++)
		{
			rr->handles[i].grab = set_xy(0.5);
			rr->handles[i].freedom = (i == 5 || i == 7)   ? xy(0., 1.)
			                         : (i == 6 || i == 8) ? xy(1., 0.)
			                                              : xy(1., 1.);
		}
	}
	update_ctrl_resizing_rect_positions(rr, *r);

	// Saved before the reset, as the return value and the final sort need both frames.
	rr->was_moving = rr->moving;
	rr->moving = 0;
	for (int i = 0; i < 9; i++)
	{
		ctrl_drag_state_t *h = &rr->handles[i];
		if (i == 0)
			ctrl_drag_set_dim(h, W, H);
		else
		{
			ctrl_drag_set_dim(h, f, f);
			// keeps the whole-rectangle handle from taking the pointer around this handle
			ctrl_button_invis(NULL, make_rect_centred(h->pos, set_xy(1.2 * f)));
		}
		if (ctrl_draggable(h))
		{
			rr->moving = 1;
			const xy_t p = h->pos;
			switch (i)
			{
			case 0:
				r->p0 = add_xy(r->p0, h->delta);
				r->p1 = add_xy(r->p1, h->delta);
				break;
			case 1:
				r->p0 = p;
				break;
			case 2:
				r->p1.x = p.x, r->p0.y = p.y;
				break;
			case 3:
				r->p0.x = p.x, r->p1.y = p.y;
				break;
			case 4:
				r->p1 = p;
				break;
			case 5:
				r->p0.y = p.y;
				break;
			case 6:
				r->p1.x = p.x;
				break;
			case 7:
				r->p1.y = p.y;
				break;
			case 8:
				r->p0.x = p.x;
				break;
			}
			// Handles later in the loop must see the changed rectangle, not the places computed
			// before it.
			update_ctrl_resizing_rect_positions(rr, *r);
			W = fabs(r->p1.x - r->p0.x), H = fabs(r->p1.y - r->p0.y), m = fmin(W, H);
			f = resizing_handle_size(W, H);
		}
	}

	// An edge may be dragged past its opposite, so p0 can exceed p1 meanwhile. Sorting waits for
	// the first call without movement, since swapping corners earlier would put the held handle on
	// another corner.
	if (rr->was_moving && !rr->moving) *r = sort_rect(*r);

	const double I = ctrl_intensity_curve(m * zc.scrscale / 48.);
	for (int i = 0; i < 9; i++)
	{
		const xy_t d = i == 0 ? xy(W, H) : set_xy(f);
		draw_rect(gui_col_def, cur_blend, drawing_thickness, I,
		          sort_rect(to_screen_coord_rect(make_rect_centred(rr->handles[i].pos, d))));
	}
	return 2 * rr->was_moving + rr->moving;
}
