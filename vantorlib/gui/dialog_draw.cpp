// Dialog drawing functions.
#include "vantorlib/gui/dialog_draw.h"

#include <cmath>
#include <cstdio>

#include "vantorlib/geometry/area_fitting.h"
#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/colour.h"
#include "vantorlib/graphics/draw_circle.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/text_draw.h"
#include "vantorlib/gui/text_wrap.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/zoom.h"

// ---- Text in a rectangle ----

double size_intensity(double s)
{
	// A smooth ramp along a hyperbola: 0 at s = 0, about 0.81 at s = 1, and 1 from s = 2 on, where
	// fmin cuts it off.
	return fmin(1., (s + 1. + 0.1180339887498949 - sqrt((s - 1.) * (s - 1.) + 0.25)) / 2.);
}

static double pixel_ratio(void) { return fb && fb->pixel_ratio > 0 ? fb->pixel_ratio : 1.; }

// Written as a negated comparison so that a NaN side also counts as too thin. With a pixel ratio
// of 2 the limit is half a unit of screen size.
static int too_thin(rect_t r) { return !(rect_min_side(r) * zc.scrscale >= 1. / pixel_ratio()); }

void draw_label(const char *text, lrgb_t colour, int mode, rect_t r)
{
	if (too_thin(r)) return;
	draw_string_bestfit(font, text, colour, mode, 0., 1e30 * zc.scrscale, 1., drawing_thickness,
	                    sort_rect(to_screen_coord_rect(r)));
}

void draw_text_block(const char *text, lrgb_t colour, int mode, double threshold, rect_t r)
{
	if (too_thin(r)) return;
	draw_string_fixed_thresh(font, text, colour, mode, NULL, threshold, 1e30 * zc.scrscale, 1., drawing_thickness,
	                         sort_rect(to_screen_coord_rect(r)));
}

void draw_text_at_scale(const char *text, lrgb_t colour, int mode, double width_units, rect_t r)
{
	if (text == NULL || !(width_units > 0.)) return;
	const rect_t p = sort_rect(to_screen_coord_rect(r));
	// The width alone sets the text size: 300 pixels for 60 units give a scale of 5, and the text
	// is placed 8 * 5 = 40 pixels from the top edge. The height of r plays no part.
	const double scale = (p.p1.x - p.p0.x) / width_units;
	draw_string_full(font, text, colour, mode, -1, 2, p.p0.x, p.p0.y + 8. * scale, 0., 0., scale, 1.,
	                 drawing_thickness, 0.2, 0.01, 0, NULL);
}

// ---- Unit grids ----

void draw_unit_grid_level(lrgb_t colour, xy_t origin, double scale, double step)
{
	const double spacing = scale * step; // world units
	// Distance between neighbouring lines in physical pixels. Below 7 the level is dropped, and
	// from 7 to 15 it fades in: 0.2 at 7, 0.5 at 10, 1 at 15.
	const double L = pixel_ratio() * spacing * zc.scrscale;
	if (!(L >= 7.) || (spacing > 1. && L > 100000.)) return;
	const double v = L < 15. ? (L - 5.) / 10. : 1.;
	// Lines are nominally 1% of the spacing wide. When that is thinner than drawing_thickness they
	// keep the drawn thickness and lose brightness in proportion.
	const double t = 0.01 * spacing * zc.scrscale;
	const double intensity = t < drawing_thickness ? v * t / drawing_thickness : v;

	const rect_t vis = sort_rect(zc.visible);
	// First and last line numbers in view: with origin 0, spacing 2 and a view from 3 to 9 they
	// are 2 and 4, giving lines at 4, 6 and 8.
	const double kx0 = ceil((vis.p0.x - origin.x) / spacing), kx1 = floor((vis.p1.x - origin.x) / spacing);
	const double ky0 = ceil((vis.p0.y - origin.y) / spacing), ky1 = floor((vis.p1.y - origin.y) / spacing);
	const double y0 = to_screen_coord_y(vis.p0.y), y1 = to_screen_coord_y(vis.p1.y);
	const double x0 = to_screen_coord_x(vis.p0.x), x1 = to_screen_coord_x(vis.p1.x);
	// at least 7 pixels apart, so a screen holds a few hundred lines; views too far out for doubles draw none
	if (!(kx1 - kx0 < 1e5 && ky1 - ky0 < 1e5)) return;
	// The loop counts from 0 and adds kx0 as a double, because far from the origin the line number
	// itself may not fit an int. With no line in view the difference is negative and nothing is
	// drawn.
	for (int n = 0; n <= (int)(kx1 - kx0); n++)
	{
		const double x = to_screen_coord_x(origin.x + (kx0 + n) * spacing);
		draw_line_thin(xy(x, y0), xy(x, y1), drawing_thickness, colour, cur_blend, intensity);
	}
	for (int n = 0; n <= (int)(ky1 - ky0); n++)
	{
		const double y = to_screen_coord_y(origin.y + (ky0 + n) * spacing);
		draw_line_thin(xy(x0, y), xy(x1, y), drawing_thickness, colour, cur_blend, intensity);
	}
}

void draw_unit_grid_col(lrgb_t colour, xy_t origin, double scale)
{
	// Each level drops out by itself when its lines get too close, so zooming in brings up finer
	// twelfths. Lines shared with a coarser level are drawn again by the finer ones.
	for (double step : {1000000., 1000., 1., 1. / 12., 1. / 144., 1. / 1728.})
		draw_unit_grid_level(colour, origin, scale, step);
}

void draw_unit_grid_decimal(lrgb_t colour, xy_t origin, double scale)
{
	for (double step : {1000000., 1000., 1., 0.1, 0.01, 0.001, 0.000001})
		draw_unit_grid_level(colour, origin, scale, step);
}

// ---- Frames and boxes ----

int dialog_enclosing_frame(const char *title, lrgb_t colour, xy_t origin, double scale, double margin, rect_t r)
{
	// The margin is added before scaling, so it is in the dialog's own units.
	r = offset_scale2_rect(origin, set_xy(scale), rect_add_margin(r, set_xy(margin)));
	// A result of 1 means out of view and tells the caller to skip the contents, as
	// draw_graph_data_bar does.
	if (check_box_box_intersection(r, zc.visible) == 0) return 1;
	display_dialog_enclosing_frame(title, colour, scale * zc.scrscale, sort_rect(to_screen_coord_rect(r)));
	return 0;
}

void display_dialog_enclosing_frame(const char *title, lrgb_t colour, double pixel_scale, rect_t r)
{
	// The frame fades in with its longer side: about 0.81 at 32 pixels, full at 64.
	draw_rect(colour, cur_blend, drawing_thickness, size_intensity(rect_max_side(r) / 32.), r);
	if (title == NULL) return;
	const rect_t inner = rect_size_mul(r, set_xy(8. / 9.));
	// The title fades out as the dialog is enlarged: nearly full at a pixel_scale of 0.25, half at
	// 0.75, almost gone at 1.25.
	draw_string_bestfit(font, title, colour, 1, 0., 1e30, 0.5 + 0.5 * erf((0.75 - pixel_scale) * 6.),
	                    drawing_thickness, inner);
}

void draw_titled_roundrect_frame(lrgb_t colour, blend_func_t blend, xy_t cell_pos, double intensity, xyi_t cell_count,
                                 xy_t cell_size)
{
	const xy_t m = sub_xy(cell_size, set_xy(3.5));
	const xy_t o = sub_xy(cell_pos, add_xy(mul_xy(m, set_xy(0.5)), xy(0.5, 3.5)));
	// The frame spans all cells less 3.5 units: 3 by 1 cells of size 40 give m = 36.5 and an
	// extent of 116.5 by 36.5.
	const xy_t extent = add_xy(m, mul_xy(sub_xy(xyi_to_xy(cell_count), set_xy(1.)), cell_size));
	const rect_t outer = rect(o, add_xy(o, extent));
	// Inset by 1 on three sides and by 17.5 on the side of o.y, which leaves the strip for the
	// title.
	const rect_t inner = rect(add_xy(o, xy(1., 17.5)), sub_xy(outer.p1, set_xy(1.)));
	draw_roundrect_frame(colour, blend, 9., 8., drawing_thickness, intensity, outer, inner);
}

static void rangebox_core(const char *text, lrgb_t colour, rect_t r, int fade)
{
	if (check_box_box_intersection(r, zc.visible) == 0) return;
	const rect_t p = sort_rect(to_screen_coord_rect(r));
	if (!(rect_max_side(p) >= 0.1)) return;
	double fill = 1. / 72., outline = 71. / 144., label = 71. / 72.;
	if (fade)
	{
		// E grows with the shorter side and reaches 1 at 400 pixels, where the three values equal
		// the unfaded ones above. Near 0 the fill rises to about 0.46 while outline and label
		// vanish, so a small box turns into a plain block.
		const double E = size_intensity(rect_min_side(p) / 200.), E2 = E * E;
		fill = (1. / 72.) / (0.97 * E2 + 0.03);
		outline = 0.5 * E2 * (1. - fill);
		label = E2 * (1. - fill);
	}
	draw_rect_full(p, drawing_thickness, colour, cur_blend, fill);
	draw_rect(colour, cur_blend, drawing_thickness, outline, p);
	if (text && rect_min_side(p) > 4.)
		draw_string_bestfit(font, text, colour, 1, 0., 1e30, label, drawing_thickness,
		                    rect_size_mul(p, xy(5. / 6., 11. / 12.)));
}

void draw_rangebox(const char *text, lrgb_t colour, rect_t r) { rangebox_core(text, colour, r, 0); }
void draw_rangebox_fade_to_solid(const char *text, lrgb_t colour, rect_t r) { rangebox_core(text, colour, r, 1); }

// ---- The bar graph ----

void draw_graph_data_bar(graph_bar_state_t *state, const float *values, const float *label_values, int count,
                         const char *format, int normalise, double min, double max, double bar_width, rect_t r,
                         lrgb_t colour)
{
	graph_bar_state_t local{};
	graph_bar_state_t *st = state ? state : &local;
	// An empty bar range and no hovered bar are set before the first return, so a caller looping
	// from first_bar to last_bar does nothing when the graph is not drawn.
	st->first_bar = 0, st->last_bar = -1, st->hovered = -1;
	st->pointer = xy(NAN, NAN);
	if (values == NULL || count < 1 || !(max > min)) return;

	// the graph's height stretched so that its area has the rectangle's proportions
	r = sort_rect(r);
	const xy_t dim = get_rect_dim(r);
	// Ten bars with values from 0 to 50 in a 200 by 100 rectangle give k = 0.5 * 10 / 50 = 0.1, so
	// the area is 10 by 5 and has the same 2:1 shape.
	const double k = dim.y / dim.x * count / (max - min);
	// Bar i is centred on x = i, hence the half unit at either end.
	const rect_t area = rect(xy(-0.5, min * k), xy(count - 0.5, max * k));
	double scale = 1.;
	const xy_t offset = fit_into_area(&scale, 12., r, area);
	st->scale = scale;
	st->offset = offset;
	// A rectangle of zero width makes k infinite or NaN, which stops here.
	if (!(scale > 0.) || !std::isfinite(k)) return;
	if (dialog_enclosing_frame(NULL, make_grey_l(9. / 144.), offset, scale, 0., area)) return;

	const xy_t pu = div_xy(sub_xy(mouse.pos, offset), set_xy(scale));
	// Dividing by k undoes the stretch, so pointer.y is in the units of the values.
	st->pointer = xy(pu.x, pu.y / k);
	const double hi = nearbyint(pu.x);
	// The range is checked as a double before the cast, so a distant pointer cannot overflow the
	// int. Only x counts: 2.4 hovers bar 2 at any height, gaps between bars included.
	st->hovered = hi >= 0. && hi <= count - 1 ? (int)hi : -1;

	double norm = 1.;
	if (normalise)
	{
		// Scales the largest value to max: values 2, 5, 4 with max 10 get norm 2 and are drawn as
		// 4, 10, 8. Without a positive value they stay as they are.
		double largest = min;
		for (int i = 0; i < count; i++)
			if (values[i] > largest) largest = values[i];
		norm = largest > 0. ? max / largest : 1.;
	}

	const rect_t vis = sort_rect(zc.visible);
	// Half a bar's width is allowed for on both sides, so partly visible bars count: a view from
	// 2.3 to 5.1 with a bar_width of 0.8 gives bars 2 to 5.
	int first = (int)fmax(0., ceil((vis.p0.x - offset.x) / scale - bar_width / 2.));
	const double lastd = floor((vis.p1.x - offset.x) / scale + bar_width / 2.);
	const int last = lastd >= count - 1 ? count - 1 : (int)lastd;
	if (first > last) return;
	st->first_bar = first, st->last_bar = last;

	const double text_px = 3. / 144. * scale * zc.scrscale;
	char buf[64];
	for (int i = first; i <= last; i++)
	{
		double v = values[i] * norm;
		if (v > max) v = max;
		const rect_t bar = offset_scale2_rect(offset, set_xy(scale),
		                                      rect(xy(i - bar_width / 2., 0.), xy(i + bar_width / 2., v * k)));
		const rect_t p = sort_rect(to_screen_coord_rect(bar));
		const xy_t pd = get_rect_dim(p);
		if (check_box_box_intersection(bar, vis) && (pd.x > 2. || pd.x * pd.y > 0.04))
			draw_rect_full(p, drawing_thickness, colour, cur_blend, 1.);

		if (text_px > 0.5 && font)
		{
			const double x = to_screen_coord_x(offset.x + i * scale);
			const double base = to_screen_coord_y(offset.y);
			snprintf(buf, sizeof buf, "%d", i);
			draw_string(font, buf, colour, 1, NULL, x, base + 10. * text_px, text_px, 1.,
			            drawing_thickness);
			// format receives one double, so it must hold a single floating-point conversion such
			// as %.1f. The number printed is the unnormalised one, even where the bar was scaled
			// or cut at max.
			snprintf(buf, sizeof buf, format ? format : "%g", label_values ? label_values[i] : values[i]);
			const double top = to_screen_coord_y(offset.y + v * k * scale);
			draw_string(font, buf, colour, 1, NULL, x, v >= 0. ? top - 4. * text_px : top + 10. * text_px,
			            text_px, 1., drawing_thickness);
		}
	}
}

// ---- Geometry ----

xy_t offset_scale2(xy_t point, xy_t offset, xy_t scale) { return add_xy(mul_xy(point, scale), offset); }

rect_t offset_scale2_rect(xy_t offset, xy_t scale, rect_t r)
{
	return rect(offset_scale2(r.p0, offset, scale), offset_scale2(r.p1, offset, scale));
}

rect_t offset_scale_inv_rect(xy_t offset, xy_t scale, rect_t r)
{
	// Undoes offset_scale2_rect: with offset 10 and scale 2, 16 goes back to 3. Neither component
	// of scale may be zero.
	return rect(div_xy(sub_xy(r.p0, offset), scale), div_xy(sub_xy(r.p1, offset), scale));
}

rect_t make_title_rect(double y, double height, rect_t r) { return rect(xy(r.p0.x, y), xy(r.p1.x, y + height)); }

xy_t get_grid_position(int index, xyi_t dims, int row_major, xy_t origin, xy_t step)
{
	// Raising the dimensions to at least 1 keeps the divisions below from dividing by zero.
	const int w = dims.x < 1 ? 1 : dims.x, h = dims.y < 1 ? 1 : dims.y;
	// In a 4 by 3 grid, index 6 is column 2, row 1 when row_major is set and column 2, row 0
	// otherwise.
	const xyi_t cell = row_major ? xyi(index % w, index / w) : xyi(index / h, index % h);
	return add_xy(origin, mul_xy(xyi_to_xy(cell), step));
}

rect_t get_grid_cell_rect(xyi_t cell, xy_t origin, xy_t step)
{
	const xy_t p0 = add_xy(origin, mul_xy(xyi_to_xy(cell), step));
	return rect(p0, add_xy(p0, step));
}

static int grid_index(double v)
{
	// floor rather than a plain cast, so -0.5 falls in cell -1 and not in cell 0. NaN, infinity
	// and values outside int's range, such as those from a zero step, give INT_MIN.
	const double f = floor(v);
	if (!(f >= (double)INT_MIN && f <= (double)INT_MAX)) return INT_MIN;
	return (int)f;
}

xyi_t get_grid_index_at_point(xy_t point, xy_t origin, xy_t step)
{
	return xyi(grid_index((point.x - origin.x) / step.x), grid_index((point.y - origin.y) / step.y));
}

recti_t get_grid_index_rect(xy_t origin, xy_t step, rect_t r)
{
	// Both corners name the cell they lie in, so the second index is inclusive: with origin 0 and
	// step 10, a span from 5 to 30 gives 0 to 3, since 30 already belongs to cell 3.
	return recti(get_grid_index_at_point(r.p0, origin, step), get_grid_index_at_point(r.p1, origin, step));
}
