// The knob control: a dial turned by vertical drags, reset by a double click, typed into after a right click.
#include "vantorlib/gui/knob.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "vantorlib/geometry/area_fitting.h"
#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/draw_circle.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/keyboard.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/text_field.h"
#include "vantorlib/gui/text_wrap.h"
#include "vantorlib/gui/window_late.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/vnip/expression.h"

// Runs a dial control one frame at a time. ctrl_knob brings the caller's value into range, turns
// mouse movement into a change of the dial's ratio, maps the ratio back to a value through the
// knob's function, lets an open text field override it, then draws. Drawings too small to read are
// registered with window_late_register and done later by the *_on_top functions, which get
// pointers to the file's static variables. All knobs share one parsed layout, refitted for the
// knob at hand. make_knob zeroes the whole record, so optional fields such as circular, unit or
// print_func must be set after it.
void make_knob(knob_t *knob, char *name, knob_func_t func, char *fmt, double default_value, double min, double max)
{
	memset(knob, 0, sizeof(*knob));
	knob->name = name;
	knob->func = func;
	knob->fmt = fmt;
	knob->default_value = default_value;
	knob->min = min;
	knob->max = max;
	knob->edit.max_scale = 1e30;
}

// Seven elements of six strings each, the empty separator included, make the 42 of
// ctrl_knob_layout_line_count; an element added here needs that count raised by six.
const char *const ctrl_knob_layout_src[ctrl_knob_layout_line_count] = {
    "elem 0",  "type none", "pos\t0\t0",         "dim\t2",          "off\t0;6",    "",
    "elem 10", "type none", "pos\t0\t0",         "dim\t1;6\t0;8",   "off\t0;6",    "",
    "elem 11", "type none", "pos\t0\t0",         "dim\t1;5\t0;9",   "off\t0;6",    "",
    "elem 20", "type none", "pos\t0\t-0;10",     "dim\t1;2\t0;6",   "off\t0;6",    "",
    "elem 21", "type none", "pos\t0\t-0;6;4",    "dim\t0;10\t0;4",  "off\t0;6",    "",
    "elem 30", "type none", "pos\t0\t-0;3;6",    "dim\t1;6\t0;2;6", "off\t0;6\t1", "",
    "elem 31", "type none", "pos\t0;10\t-0;3;6", "dim\t0;5\t0;2;6", "off\t1",      "",
};

// Text of a knob fitted into a world area with the alignment mode, at most scale pixels per glyph unit.
static void knob_draw_label(const char *text, rect_t area, int mode, double scale, lrgb_t colour)
{
	if (text == NULL || text[0] == '\0') return;
	draw_string_bestfit(font, text, colour, mode, 0., scale, 1., drawing_thickness,
	                    sort_rect(to_screen_coord_rect(area)));
}

// One layout serves every knob, and its scale and offset are those of the last knob fitted. An
// area read from it is right only between that knob's own fit_into_area and the next knob's.
gui_layout_t *ctrl_knob_layout(void)
{
	static gui_layout_t layout;
	if (!layout.made) make_gui_layout(&layout, ctrl_knob_layout_src, ctrl_knob_layout_line_count, NULL);
	return &layout;
}

// Shared by all knobs: only one turns or shows enlarged at a time
static double v_downonce = NAN, t_rate = 0.;
// These are static because window_late_register receives their addresses: locals of ctrl_knob
// would be gone when the late drawing reads them.
static rect_t ontop_area, ontop_te_area;
static lrgb_t ontop_colour, ontop_te_colour;
static double ontop_t;

// The value brought into the knob's range: wrapped when circular, limited above for dboff, else clamped.
static double knob_range(const knob_t *k, double v)
{
	if (k->circular)
	{
		if (std::isnan(v)) return v;
		const double span = k->max - k->min;
		// For a range of 0 to 360, -90 gives floor(-0.25) = -1 and so 270, while 360 itself gives
		// 0: the maximum is the same position as the minimum.
		return k->min + (v - k->min) - floor((v - k->min) / span) * span;
	}
	// No lower limit here, since the ratio 0 of knobf_dboff stands for minus infinity, which has
	// to survive this step.
	if (k->func == knobf_dboff) return v > k->max ? k->max : v;
	return v < k->min ? k->min : (v > k->max ? k->max : v);
}

static void knob_print_value(knob_t *k, double v)
{
	// print_func is given no size, so it must keep its text within the 32 bytes of k->text;
	// snprintf cuts its own.
	if (k->print_func)
		k->print_func(k->text, k, v);
	else
		snprintf(k->text, sizeof(k->text), k->fmt ? k->fmt : "%.2f", v);
}

static rect_t elem_area(gui_layout_t *l, int id) { return gui_layout_elem_comp_area_os(l, id, xy(0., 0.)); }

// The visible area shrunk by a twelfth of a unit at the current zoom.
static rect_t visible_inset(void) { return rect_add_margin(zc.visible, set_xy(-1. / (12. * zc.zoomscale))); }

// Name, unit, arc and pointer of a knob of the given size whose layout is fitted.
static void knob_draw_dial(gui_layout_t *l, knob_t *k, lrgb_t colour, rect_t box, double size, double ratio,
                           double arc_intensity, double pointer_intensity)
{
	const double ts = 0.03 * size * zc.scrscale;
	knob_draw_label(k->name, elem_area(l, k->circular ? 21 : 20), 1, ts, colour);
	knob_draw_label(k->unit, elem_area(l, k->circular ? 31 : 30), 1, ts, colour);

	const xy_t c = to_screen_coord_xy(get_rect_centre(box));
	const double rad = 0.5 * size * zc.scrscale;
	// Angles are in turns: the plain dial spans -0.375 to 0.375 and leaves a quarter open at the
	// bottom, the circular one is a full ring.
	draw_circle_arc(colour, cur_blend, c, set_xy(rad), k->circular ? 0. : -0.375, k->circular ? 1. : 0.375,
	                drawing_thickness, arc_intensity);
	// For a plain knob ratio 0 gives -0.375 turn (lower left), 0.5 straight up and 1 gives 0.375;
	// for a circular one ratio 0 is straight up and 0.25 points right.
	const double a = (k->circular ? ratio : 0.75 * ratio - 0.375) * 2. * M_PI;
	const xy_t d = xy(sin(a), -cos(a)); // clockwise from straight up, screen y down
	draw_line_thin(add_xy(c, mul_xy(d, set_xy(rad))), add_xy(c, mul_xy(d, set_xy(0.8 * rad))), drawing_thickness,
	               colour, cur_blend, pointer_intensity);
}

static void knob_draw_on_top_win(void *const *a, int argc)
{
	// The order and types of a[] must match the arguments listed in the window_late_register call
	// of ctrl_knob, as the casts check nothing.
	knob_draw_on_top((gui_layout_t *)a[0], (knob_t *)a[1], (rect_t *)a[2], (lrgb_t *)a[3], (double *)a[4]);
}
static void knob_te_draw_on_top_win(void *const *a, int argc)
{
	knob_te_draw_on_top((textedit_t *)a[0], (rect_t *)a[1], (lrgb_t *)a[2]);
}

void knob_draw_on_top(gui_layout_t *layout, knob_t *knob, rect_t *area, lrgb_t *colour, double *ratio)
{
	// The shared layout is fitted again, to the enlarged area, because it may have been fitted to
	// other knobs since this drawing was registered.
	layout->offset = fit_into_area(&layout->scale, 0., *area, rect(xy(-1., -1.), xy(1., 1.)));
	const xy_t dim = get_rect_dim(*area);
	const double w = dim.x * zc.scrscale;
	draw_black_circle(to_screen_coord_xy(get_rect_centre(*area)), w * 7. / 12.,
	                  sqrt((w * 1.5 / 12.) * (w * 1.5 / 12.) + drawing_thickness * drawing_thickness), 23. / 24.);
	const double size = min_of_xy(dim);
	knob_draw_dial(layout, knob, *colour, *area, size, *ratio, 0.5, 2.);
	knob_draw_label(knob->text, elem_area(layout, 11), 9, 0.03 * size * zc.scrscale, *colour);
}

void knob_te_draw_on_top(textedit_t *te, rect_t *area, lrgb_t *colour)
{
	draw_black_rect(sort_rect(to_screen_coord_rect(*area)), drawing_thickness, 11. / 12.);
	ctrl_textedit_draw(te, *colour, *area);
}

void knob_value_draw_on_top(const char *text, double *scale, rect_t *area, lrgb_t *colour)
{
	draw_black_rect(sort_rect(to_screen_coord_rect(*area)), drawing_thickness, 5. / 6.);
	knob_draw_label(text, *area, 9, *scale, *colour);
}

// The result favours 1 over 2: a finished change is reported even in a frame that also moved the
// dial. A drag released on the value it started from gives no 1.
int ctrl_knob(double *value, knob_t *knob, lrgb_t colour, rect_t box)
{
	gui_layout_t *layout = ctrl_knob_layout();
	layout->offset = fit_into_area(&layout->scale, 0., box, rect(xy(-1., -1.), xy(1., 1.)));

	double v = knob->default_value;
	if (value)
	{
		if (std::isnan(*value)) *value = knob->default_value;
		v = *value;
	}
	v = knob_range(knob, v);
	// Written back before the size and visibility test, so a knob that isn't drawn still has its
	// NaN replaced and its value brought into range.
	if (value) *value = v;

	const double size = rect_min_side(box);
	if (ctrl_is_too_small(size) || !check_box_box_intersection(rect_size_mul(box, set_xy(1.2)), zc.visible_margin))
		return 0;

	// Mouse
	double delta = 0.;
	int typed = 0;
	knob_mouse_state_t *km = &knob->mouse;
	if (mouse.window_focus >= 0)
	{
		proc_mouse_knob_ctrl(km, box);
		if (km->pressed)
		{
			// Each press starts a new drag: no speed left from the last one, and the starting
			// value kept for the comparison at release.
			t_rate = 0.;
			v_downonce = v;
		}
		// A mouse delta of 1024 is the whole dial. On a linear knob from 0 to 10 standing at 5, a
		// delta of 256 adds 0.25 to the ratio 0.5 and gives 7.5.
		delta = km->delta * 0x1p-10;
		if (get_key_state_fusion(226, 230, 0) > 0 && km->down)
		{
			// With Alt held the movement changes a speed instead of the position: a delta of 64
			// adds 64 / 1024 / 1024, about 0.00006, to t_rate, and the ratio goes on moving by
			// t_rate each frame while the mouse rests.
			delta = delta * 0x1p-10 + t_rate;
			t_rate = delta;
		}
		if (km->right_pressed && knob->edit_open == 0)
		{
			knob->edit_open = 1;
			// knob->text only carries the opening text here; knob_print_value writes the displayed
			// text over it further down in the same frame. "%.10g" offers more digits than the
			// usual display format.
			if (knob->edit_text_func)
				knob->edit_text_func(knob->text, knob, v);
			else
				snprintf(knob->text, sizeof(knob->text), "%.10g", v);
			textedit_set_new_text(&knob->edit, knob->text);
			knob->edit.frame_intensity = 0.125;
			cur_textedit = &knob->edit;
		}
	}

	if (km->down)
	{
		mouse.captured = 1;
		mouse.hide_on_move = 1;
		mouse.cursor_mode = -1;
	}
	if (km->released || km->double_clicked)
	{
		mouse.captured = 0;
		mouse.hide_on_move = 0;
		// Set before the ratio is computed, so the pointer shows the default in this same frame.
		if (km->double_clicked) v = knob->default_value;
	}

	// Ratio; only a move recomputes the value, so an unmoved knob keeps it exactly
	double r = knob->func(knob->args, 1, v, knob->min, knob->max) + delta;
	// A circular ratio wraps, 1.1 becoming 0.1; the other kind stops at its ends however far the
	// mouse goes on.
	if (knob->circular)
		r -= floor(r);
	else
		r = r < 0. ? 0. : (r > 1. ? 1. : r);
	if (delta != 0.) v = knob->func(knob->args, 0, r, knob->min, knob->max);

	knob_print_value(knob, v);

	if (knob->edit_open)
	{
		rect_t area = elem_area(layout, 10);
		const double h = get_rect_dim(area).y;
		int ret;
		// The limit is zoomscale * h below 0.833, so an enlarged field grows by more than 1.5
		// times. At 0.5 the factor is 2.5, which brings the height to 1.25 at the current zoom.
		if (zc.zoomscale * h * 1.5 < 1.25)
		{
			area = rect_size_mul(area, set_xy(1.25 / (zc.zoomscale * h)));
			keep_box_inside_area(&area, visible_inset());
			// Input is handled now, since the result is needed in this frame, while the drawing
			// waits to lie above the windows.
			ret = ctrl_textedit_invis(&knob->edit, area);
			ontop_te_area = area;
			ontop_te_colour = colour;
			window_late_register(knob_te_draw_on_top_win, NULL, 3, &knob->edit, &ontop_te_area,
			                     &ontop_te_colour);
		}
		else
		{
			ret = ctrl_textedit_invis(&knob->edit, area);
			ctrl_textedit_draw(&knob->edit, colour, area);
		}
		// This test relies on the TE_RET_ values from TE_RET_RETURN to TE_RET_TAB being
		// consecutive results that end the editing.
		if (ret >= TE_RET_RETURN && ret <= TE_RET_TAB)
		{
			const char *s = knob->edit.string ? knob->edit.string : "";
			double t =
			    knob->parse_func ? knob->parse_func(s, knob) : vnip_expression_interp_double(s, NULL);
			if (std::isnan(t)) t = knob->default_value;
			// A typed value obeys the same range as a turned one, and text that evaluates to NaN
			// falls back to the default.
			v = knob_range(knob, t);
			knob->edit_open = 0;
			// Another field may have become the current one meanwhile, and it must keep its place.
			if (cur_textedit == &knob->edit) cur_textedit = NULL;
			typed = 1;
			knob_print_value(knob, v);
		}
	}

	int in_place = 1;
	if (knob->edit_open == 0)
	{
		const rect_t area = elem_area(layout, 11);
		const double h = get_rect_dim(area).y;
		// The enlarged dial appears only during a drag, when zoomscale * h is under 0.5; it then
		// replaces the dial in the box, as in_place becomes 0.
		if (zc.zoomscale * h * 1.5 < 0.75 && km->down)
		{
			ontop_area = rect_size_mul(box, set_xy(0.75 / (zc.zoomscale * h)));
			keep_box_inside_area(&ontop_area, visible_inset());
			ontop_colour = colour;
			ontop_t = r;
			window_late_register(knob_draw_on_top_win, NULL, 5, layout, knob, &ontop_area, &ontop_colour,
			                     &ontop_t);
			in_place = 0;
		}
		else
			knob_draw_label(knob->text, area, 9, 0.03 * size * zc.scrscale, colour);
	}

	if (in_place)
	{
		const double I = ctrl_intensity_curve(size * zc.scrscale / 24.);
		knob_draw_dial(layout, knob, colour, box, size, r, 0.5 * I, 2. * I);
	}

	if (value) *value = v;
	// Written as !(v == v_downonce) so that a NaN on either side counts as a change.
	if ((km->released && !(v == v_downonce)) || km->double_clicked || typed) return 1;
	if (delta != 0. && km->down) return 2;
	return 0;
}
