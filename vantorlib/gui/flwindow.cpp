// The floating window frame.
#include "vantorlib/gui/flwindow.h"

#include <cmath>

#include "vantorlib/geometry/area_fitting.h"
#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/controls.h"
#include "vantorlib/gui/ctrl_button.h"
#include "vantorlib/gui/dialog_draw.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/polyline.h"
#include "vantorlib/gui/zoom.h"

// Operates and draws the frame around a layout, moving and scaling the window by changing the
// layout's own offset and scale. A call first settles the placement (docking, pinning, title drag,
// screen limits, resizing), then handles the close button, and then draws, with the pin checkbox
// handled along the way. World rectangles are computed again after placement changes because they
// depend on that offset and scale. For a window with a parent area, *state is 0 while docked and
// becomes 1 once it is dragged, resized or pinned.
static lrgb_t grey_fp(uint16_t v) { return lrgb_t{v, v, v, 32768}; }
static double fb_pixel_ratio(void) { return (fb && fb->pixel_ratio > 0) ? fb->pixel_ratio : 1.; }
static rect_t to_screen(rect_t r) { return sort_rect(to_screen_coord_rect(r)); }

void flwindow_init_defaults(flwindow_t *w)
{
	if (w == NULL || w->made) return;
	w->bg_col = grey_fp(0);
	w->title_col = grey_fp(236);
	w->frame_col = grey_fp(262);
	w->close_hover_col = grey_fp(1966);
	w->close_down_col = grey_fp(3932);
	w->text_col = w->close_glyph_col = grey_fp(16384);
	w->title_height = 0.5;
	w->shadow_intensity = 0.85;
	w->bg_intensity = 1.;
	// Far beyond the top left in world units; the step that keeps pinned windows on screen then
	// pulls the window back to that corner.
	w->default_pinned_offset = xy(-1e9, 1e9);
	w->fit_ratio = xy(0., 1.);
	w->default_pinned_scale = 1.;
	w->docked_background = 0;
}

void flwindow_init_pinned(flwindow_t *w)
{
	if (w && w->made == 0) w->pinned = 1;
}

// The inverse of the placement done for pinned windows. A layout scale of 0.5 at zoomscale 4 is
// stored as 2; at zoomscale 8 it gives back 0.25, so the size on screen is unchanged.
static void take_pinned_from_layout(flwindow_t *w, gui_layout_t *layout)
{
	w->pinned_scale = layout->scale * zc.zoomscale;
	w->pinned_offset = div_xy(sub_xy(layout->offset, zc.offset_u), set_xy(layout->scale));
}

// New scale with the area's top-left corner kept in place.
static void rescale_keep_top_left(gui_layout_t *layout, rect_t area_l, double new_scale)
{
	const xy_t tl_l = xy(area_l.p0.x, area_l.p1.y);
	const xy_t tl_w = add_xy(mul_xy(tl_l, set_xy(layout->scale)), layout->offset);
	layout->scale = new_scale;
	// Solves tl_l * new_scale + offset = tl_w. With a corner at x = 2, scale 1 and offset 3 the
	// world x is 5; for scale 2 the offset becomes 1, and 2 * 2 + 1 is 5 again.
	layout->offset = sub_xy(tl_w, mul_xy(tl_l, set_xy(new_scale)));
}

void draw_dialog_window_fromlayout(flwindow_t *w, int *state, rect_t *parent_area, gui_layout_t *layout, int id)
{
	if (w == NULL || layout == NULL) return;
	if (ctrl_fromlayout_resizing(layout, id, 1)) return;

	// docking
	if (parent_area && ((state && *state != 1) || w->made == 0))
		fit_sublayout_into_area(layout, id, 1, w->fit_ratio, *parent_area);
	// made is still 0 in the docking test above, so the first call fits the layout into the parent
	// area even when *state is already 1.
	if (w->made == 0)
	{
		make_drag_state(&w->title_drag, 0., 0., 1., 1.);
		make_drag_state(&w->resize_drag, 0., 0., 1., 1.);
	}
	w->made = 1;
	const int child = state && parent_area;

	// pinned windows follow the screen
	if (w->pinned)
	{
		// A zero scale means no placement has been stored yet; using it would collapse the layout
		// to nothing.
		if (w->pinned_scale == 0.) take_pinned_from_layout(w, layout);
		layout->scale = w->pinned_scale / zc.zoomscale;
		layout->offset = add_xy(zc.offset_u, mul_xy(w->pinned_offset, set_xy(layout->scale)));
	}

	// In layout units, so it stays valid through the changes of scale below, unlike area, which is
	// in world units.
	const rect_t area_l = sort_rect(gui_layout_elem_comp_area(layout, id));
	const double elem_h_l = area_l.p1.y - area_l.p0.y;
	// World length of 12 pixels, used below as the least height of the title bar.
	const double min_title_w = 12. / (fb_pixel_ratio() * zc.scrscale);
	rect_t area = sort_rect(gui_layout_elem_comp_area_os(layout, id, xy(0., 0.)));
	ctrl_button_invis(NULL, area);
	int moved = 0;

	// title bar
	double th = w->title_height * layout->scale;
	rect_t title = rect(xy(area.p0.x, area.p1.y - th), area.p1);
	w->title_drag.pos = get_rect_centre(title);
	ctrl_drag_set_dim(&w->title_drag, area.p1.x - area.p0.x, th);
	w->title_drag.freedom = xy(1., 1.);
	if (ctrl_draggable(&w->title_drag))
	{
		layout->offset = add_xy(layout->offset, w->title_drag.delta);
		moved = 1;
	}
	// Detaches a docked window; otherwise the next call would fit it back into the parent area and
	// undo the move.
	if (w->title_drag.dragging && child) *state = 1;

	// a pinned window stays on the screen, big enough to be grabbed
	if (w->pinned && elem_h_l > 0.)
	{
		area = sort_rect(gui_layout_elem_comp_area_os(layout, id, xy(0., 0.)));
		const xy_t vd = get_rect_dim(zc.visible), wd = get_rect_dim(area);
		double k = 1.;
		// The tighter axis decides: a 200 x 80 window in a 100 x 50 view gets min(0.5, 0.625) =
		// 0.5.
		if (wd.x > vd.x || wd.y > vd.y) k = fmin(vd.x / wd.x, vd.y / wd.y);
		double s = layout->scale * k;
		// Comes after the fit and so wins over it: a title bar that can be grabbed matters more
		// than a window that fits the view. With title_height 0.5 and a minimum of 6 the scale is
		// at least 12.
		if (w->title_height * s < min_title_w) s = min_title_w / w->title_height;
		if (s != layout->scale)
		{
			rescale_keep_top_left(layout, area_l, s);
			moved = 1;
		}
		area = sort_rect(gui_layout_elem_comp_area_os(layout, id, xy(0., 0.)));
		rect_t box = area;
		if (keep_box_inside_area(&box, zc.visible))
		{
			layout->offset = add_xy(layout->offset, sub_xy(box.p0, area.p0));
			moved = 1;
		}
		if (child) *state = 1;
	}
	area = sort_rect(gui_layout_elem_comp_area_os(layout, id, xy(0., 0.)));
	th = w->title_height * layout->scale;

	// resize handle
	double side = th / 2.;
	if (!w->no_resize)
	{
		// Left alone during a drag, when the position has to follow the pointer instead of the
		// window's corner.
		if (!w->resize_drag.dragging) w->resize_drag.pos = xy(area.p1.x + side / 2., area.p0.y - side / 2.);
		ctrl_drag_set_dim(&w->resize_drag, side, side);
		w->resize_drag.freedom = xy(1., 1.);
		ctrl_draggable(&w->resize_drag);
		if (w->resize_drag.dragging && elem_h_l > 0.)
		{
			const xy_t tl = xy(area.p0.x, area.p1.y);
			const xy_t outer = xy(w->resize_drag.pos.x + side / 2., w->resize_drag.pos.y - side / 2.);
			// Only the area of the dragged rectangle counts, and the element's aspect ratio shapes
			// it: for a 2:1 element, 25 x 8 = 200 becomes 20 x 10.
			const double A = fabs((outer.x - tl.x) * (tl.y - outer.y));
			xy_t nd = make_dim_from_area_and_aspect_ratio(A, get_rect_dim(area_l));
			// Window height at which the title bar just reaches its minimum: an element 10 high
			// with title_height 0.5 and a minimum of 6 gives 120.
			const double min_h = min_title_w * elem_h_l / w->title_height;
			// Written as a negated comparison so that a NaN height also falls back to the minimum
			// size.
			if (!(nd.y >= min_h)) nd = mul_xy(get_rect_dim(area_l), set_xy(min_h / elem_h_l));
			const rect_t target = rect(xy(tl.x, tl.y - nd.y), xy(tl.x + nd.x, tl.y));
			double s;
			const xy_t o = fit_into_area(&s, 0., target, area_l);
			if (s > 0. && std::isfinite(s))
			{
				layout->scale = s;
				layout->offset = o;
				moved = 1;
			}
			if (child) *state = 1;
			area = sort_rect(gui_layout_elem_comp_area_os(layout, id, xy(0., 0.)));
			th = w->title_height * layout->scale;
			side = th / 2.;
		}
	}
	title = rect(xy(area.p0.x, area.p1.y - th), area.p1);
	const rect_t handle = rect(xy(area.p1.x, area.p0.y - side), xy(area.p1.x + side, area.p0.y));

	// close button
	const int has_close = state && (parent_area == NULL || *state != 0);
	ctrl_button_state_t close_st{};
	// The square at the right end of the title bar. has_close was fixed before the click is
	// handled, so the glyph is still drawn in the call that closes the window.
	const rect_t close_box = rect(xy(area.p1.x - th, area.p1.y - th), area.p1);
	if (has_close && ctrl_button_invis(&close_st, close_box))
	{
		*state = 0;
		// If a child window stayed pinned, the next call would set *state to 1 again and reopen
		// it.
		w->pinned = 0;
	}

	// shadow and background
	if (state == NULL || *state != 0 || w->docked_background)
	{
		// Shadow offset and softness scale with the window: a height of 108 shifts the shadow 2
		// right and 3 down.
		const double h = area.p1.y - area.p0.y;
		if (w->shadow_intensity != 0.)
			draw_black_rect(to_screen(rect_move(area, xy(h * 2. / 108., -h * 3. / 108.))),
			                hypot(fb_pixel_ratio() * zc.scrscale * h / 24., drawing_thickness),
			                w->shadow_intensity);
		// The fills and outline below are additive, so what lies behind has to be blacked out
		// first or it would show through.
		draw_black_rect(to_screen(area), drawing_thickness, w->bg_intensity);
	}

	// frame
	draw_rect_full(to_screen(rect(area.p0, xy(area.p1.x, area.p1.y - th))), drawing_thickness, w->bg_col, blend_add,
	               1.);
	draw_rect_full(to_screen(title), drawing_thickness, w->title_col, blend_add, 1.);
	draw_rect(w->frame_col, blend_add, drawing_thickness, 1., to_screen(area));
	if (has_close && close_st.over)
		draw_rect_full(to_screen(close_box), drawing_thickness,
		               close_st.down ? w->close_down_col : w->close_hover_col, blend_add, 1.);

	// pin
	if (!w->no_pin)
	{
		// While unpinned, the stored placement follows the layout, so ticking the pin holds the
		// window where it is. While pinned, it is taken again only after a move or rescale here.
		// This must precede the checkbox, which may change pinned.
		if (!w->pinned || moved) take_pinned_from_layout(w, layout);
		ctrl_button_state_t pin{};
		ctrl_checkbox_pin(&pin, &w->pinned, w->text_col,
		                  rect(xy(area.p0.x, area.p1.y - th), xy(area.p0.x + th, area.p1.y)));
		if (pin.double_clicked)
		{
			// The defaults take effect in the next call, when the pinned placement is applied.
			w->pinned = 1;
			w->pinned_offset = w->default_pinned_offset;
			w->pinned_scale = w->default_pinned_scale;
		}
	}

	// title and close glyph
	const layout_elem_t *e = layout->elem[id];
	const xy_t tc = get_rect_centre(title);
	// Leaves 1.5 th free on each side, clear of the pin and close squares, which are th wide. A
	// narrow title gives width 0 and no text.
	draw_label(e->label, w->text_col, 1,
	           make_rect_centred(tc, xy(fmax(0., (title.p1.x - title.p0.x) - 3. * th), th * 2. / 3.)));
	if (has_close)
		draw_label("\u2A09", w->close_glyph_col, 1,
		           make_rect_centred(get_rect_centre(close_box), set_xy(th / 2.)));

	// resize mark
	if (!w->no_resize)
	{
		const rect_t m = to_screen(rect_size_mul(handle, set_xy(2. / 3.)));
		const double I = (w->resize_drag.hover || w->resize_drag.dragging) ? 0.5 : 0.25;
		// screen y points down: p1.y is the bottom
		draw_line_thin(xy(m.p0.x, m.p1.y), xy(m.p1.x, m.p0.y), drawing_thickness, gui_col_def, blend_add, I);
		draw_line_thin(xy((m.p0.x + m.p1.x) / 2., m.p1.y), xy(m.p1.x, (m.p0.y + m.p1.y) / 2.),
		               drawing_thickness, gui_col_def, blend_add, I);
	}

	ctrl_fromlayout_resizing(layout, id, 2);
}
