/*
 * Routes each shape to one of several back-ends, chosen at call time from the flags in fb. The
 * entries share one pattern: leave if minimised, widen the radius by the global focus, then hand
 * over to a queue recorder or a direct rasteriser. The clipped and partial lines only change the
 * end points and go through draw_line_thin, so focus is applied once. The Bresenham walk stands
 * apart, using neither focus nor queue and leaving the pixel write to its callback.
 */
#include "vantorlib/graphics/draw_primitives.h"

#include <cmath>

#include "vantorlib/core/log.h"
#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/draw_line.h"
#include "vantorlib/graphics/draw_rect.h"
#include "vantorlib/graphics/drawq_shapes.h"
#include "vantorlib/graphics/drawq_thread.h"
#include "vantorlib/graphics/pixel_convert.h"

focus_t focus_vng = {0.8, 6., 0.};

double drawing_focus_adjust(focus_t focus, double *intensity, int flag, double radius)
{
	// A distance of 0 switches the focus off and avoids the division.
	if (focus.draw_dist == 0.) return radius;
	// Independent gaussian blurs add in squares, and the sign of the defocus drops out. A defocus
	// of 3 with radius 4 gives 5, so intensity is multiplied by 0.8, or by 0.64 with flag set.
	double r = hypot((1. / focus.draw_dist - 1. / focus.focal_dist) * focus.aperture, radius);
	if (intensity)
	{
		*intensity *= radius / r;
		if (flag) *intensity *= radius / r;
	}
	return r;
}

void draw_line_thin(xy_t p1, xy_t p2, double radius, lrgb_t colour, blend_func_t blend, double intensity)
{
	if (fb->minimised) return;
	radius = drawing_focus_adjust(focus_vng, &intensity, 0, radius);

	// Only the lrgb path uses blend: the queue calls take none and the float path adds with its
	// own function.
	if (fb->use_drawq)
	{
		if (fb->use_dqnq)
			draw_line_thin_dqnq(p1, p2, radius, lrgb_to_frgb(colour), intensity);
		else
			draw_line_thin_dq(p1, p2, radius, lrgb_to_frgb(colour), intensity);
	}
	else if (fb->r.use_frgb)
		draw_line_thin_frgb(blend_add_limit_fl, p1, p2, radius, lrgb_to_frgb(colour), intensity);
	else
		draw_line_thin_lrgb(p1, p2, radius, colour, blend, intensity);
}

void draw_line_thin_rectclip(xy_t p1, xy_t p2, xy_t b0, xy_t b1, double radius, lrgb_t colour, blend_func_t blend,
                             double intensity)
{
	// Only the centre line is clipped, so the blur still spreads past the box.
	line_rect_clip(&p1, &p2, rect(b0, b1));
	draw_line_thin(p1, p2, radius, colour, blend, intensity);
}

void draw_line_thin_short(xy_t p1, xy_t p2, double start, double end, double radius, lrgb_t colour, blend_func_t blend,
                          double intensity)
{
	if (!(start < end)) return;
	xy_t d = sub_xy(p2, p1);
	// Fractions 0 and 1 take the given end points unchanged, free of rounding. Values outside that
	// range extend the segment.
	xy_t a = start == 0. ? p1 : add_xy(p1, mul_xy(set_xy(start), d));
	xy_t b = end == 1. ? p2 : add_xy(p1, mul_xy(set_xy(end), d));
	draw_line_thin(a, b, radius, colour, blend, intensity);
}

void draw_rect_full(rect_t box, double radius, lrgb_t colour, blend_func_t blend, double intensity)
{
	if (fb->minimised) return;
	radius = drawing_focus_adjust(focus_vng, NULL, 0, radius);

	if (fb->use_drawq)
	{
		if (fb->use_dqnq)
			draw_rect_full_dqnq(box, radius, lrgb_to_frgb(colour), intensity);
		else
			draw_rect_full_dq(box, radius, lrgb_to_frgb(colour), intensity);
	}
	else if (!fb->r.use_frgb)
		draw_rect_full_lrgb(box, radius, colour, blend, intensity);
}

void draw_black_rect(rect_t box, double radius, double intensity)
{
	if (fb->minimised) return;
	radius = drawing_focus_adjust(focus_vng, NULL, 0, radius);

	if (fb->use_drawq)
	{
		if (fb->use_dqnq)
			draw_black_rect_dqnq(box, radius, intensity);
		else
			draw_black_rect_dq(box, radius, intensity);
	}
	else if (!fb->r.use_frgb)
	{
		lrgb_t black = {0, 0, 0, 32768};
		draw_rect_full_lrgb(box, radius, black, blend_alphablendfg, intensity);
	}
}

void draw_black_rect_inverted(rect_t box, double radius, double intensity)
{
	if (fb->minimised) return;
	radius = drawing_focus_adjust(focus_vng, NULL, 0, radius);

	if (fb->use_drawq == 0) return;
	if (fb->use_dqnq)
		draw_black_rect_inverted_dqnq(box, radius, intensity);
	else
		draw_black_rect_inverted_dq(box, radius, intensity);
}

recti_t drawq_get_inner_box(rect_t box, double mx, double my)
{
	// Sorting lets the margins move both corners inwards, and the saturating conversion copes with
	// huge coordinates. A box from 10 to 100 with margin 8 and sector_size 4 gives 18 >> 4 = 1 and
	// 92 >> 4 = 5. Large margins can leave p1 below p0.
	box = sort_rect(box);
	xyi_t lo = xyi(double_to_i32_sat(floor(box.p0.x + mx)), double_to_i32_sat(floor(box.p0.y + my)));
	xyi_t hi = xyi(double_to_i32_sat(ceil(box.p1.x - mx)), double_to_i32_sat(ceil(box.p1.y - my)));
	lo = max_xyi(lo, xyi(0, 0));
	hi = min_xyi(hi, xyi(fb->w - 1, fb->h - 1));
	int s = fb->sector_size;
	return recti(rshift_xyi(lo, s), rshift_xyi(hi, s));
}

void bresenham_line_core(xyi_t p1, xyi_t p2, bres_func_t callback, void *a, void *b, void *c, void *d)
{
	// 64 bits, because the difference of two 32-bit coordinates, and its double, can exceed 32
	// bits.
	int64_t x = p1.x, y = p1.y;
	const int64_t dx = llabs((int64_t)p2.x - x), dy = llabs((int64_t)p2.y - y);
	const int sx = p1.x < p2.x ? 1 : -1, sy = p1.y < p2.y ? 1 : -1;
	int64_t err = dx - dy;

	callback(p1, a, b, c, d);
	while (x != p2.x || y != p2.y)
	{
		// Both tests use the same e2, so one pass may step in x and y together. From (0,0) to
		// (3,1) the walk visits (1,0), (2,1) and (3,1) after the start.
		int64_t e2 = 2 * err;
		if (e2 > -dy)
		{
			err -= dy;
			x += sx;
		}
		if (e2 < dx)
		{
			err += dx;
			y += sy;
		}
		callback(xyi((int32_t)x, (int32_t)y), a, b, c, d);
	}
}

void bres_func_lrgb(xyi_t pos, void *raster, void *colour, void *unused_c, void *unused_d)
{
	raster_t *r = (raster_t *)raster;
	// The walk is not clipped, so each pixel is tested here.
	if (r->lrgb == NULL || !check_pixel_within_image(pos, r->dim)) return;
	r->lrgb[(int64_t)pos.y * r->dim.x + pos.x] = *(lrgb_t *)colour;
}
