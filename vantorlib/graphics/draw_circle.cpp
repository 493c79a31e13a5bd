// Sections: discs and rings; arcs; rounded rectangles.
#include "vantorlib/graphics/draw_circle.h"

#include <cmath>

#include "vantorlib/core/log.h"
#include "vantorlib/graphics/draw_common.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/drawq_shapes.h"
#include "vantorlib/graphics/drawq_thread.h"
#include "vantorlib/graphics/pixel_convert.h"
#include "vantorlib/math/bit_tricks.h"
#include "vantorlib/math/fast_approx.h"
#include "vantorlib/math/scalar_math.h"

// Largest coordinate, in pixels, for the fixed-point paths: 32767 x 65536 = 2147418112 still fits
// a signed 32-bit integer.
static const double fp_lim = 32767.;

// ---- Discs and rings ----

void draw_circle(int mode, lrgb_t colour, blend_func_t blend, double x, double y, double circrad, double radius,
                 double intensity)
{
	if (fb->minimised) return;
	// Only mode 2 hands over its intensity, so the adjustment can change the intensity there;
	// other modes get a new radius alone.
	radius = drawing_focus_adjust(focus_vng, mode == 2 ? &intensity : NULL, 0, radius);

	if (fb->use_drawq)
	{
		if (fb->use_dqnq)
			draw_circle_dqnq(mode, x, y, circrad, radius, lrgb_to_frgb(colour), intensity);
		else
			draw_circle_dq(mode, x, y, circrad, radius, lrgb_to_frgb(colour), intensity);
	}
	else if (!fb->r.use_frgb)
		draw_circle_lrgb(mode, colour, blend, x, y, circrad, radius, intensity);
}

static void draw_circle_double(framebuffer_t *f, int mode, lrgb_t colour, blend_func_t blend, double cx, double cy,
                               double R, double r, double intensity, double reach, int64_t xa, int64_t xb, int64_t ya,
                               int64_t yb)
{
	// Distances are never negative, so -1 switches the inner limit off. Only mode 2 skips the
	// pixels deep inside the circle.
	double inner = mode == 2 ? fmax(R - reach, 0.) : -1., outer = R + reach;
	for (int64_t y = ya; y <= yb; y++)
		for (int64_t x = xa; x <= xb; x++)
		{
			double d = hypot(x - cx, y - cy);
			if (!(d > inner && d < outer)) continue;
			// t is positive inside the circle and 0 on it. Mode 0 turns it into a filled disc with
			// a soft edge, the other modes into a line that fades on both sides.
			double t = (R - d) / r, e = mode == 0 ? erfr(t) : gaussian(t);
			blend(&f->r.lrgb[y * f->w + x], colour, weight_to_ratio(intensity * e));
		}
}

void draw_circle_lrgb(int mode, lrgb_t colour, blend_func_t blend, double cx, double cy, double R, double r,
                      double intensity)
{
	framebuffer_t *f = direct_lrgb_target();
	// Written as !(r > 0.) so that a NaN radius is turned away along with zero and negative ones.
	if (f == NULL || !(r > 0.) || !std::isfinite(r) || !std::isfinite(intensity)) return;

	const double reach = gaussrad(intensity, r);
	const int32_t I = intensity_to_fp15(intensity);
	if (I == 0 || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(R)) return;

	const double W = f->w - 1., H = f->h - 1.;
	// The limits are clamped as doubles, before the cast, because converting an out-of-range
	// double to an integer is undefined. A circle off the screen is left with the nearest border
	// pixels, which the distance test then rejects.
	int64_t xa = (int64_t)fmin(fmax(ceil(cx - R - reach), 0.), W),
	        xb = (int64_t)fmin(fmax(floor(cx + R + reach), 0.), W);
	int64_t ya = (int64_t)fmin(fmax(ceil(cy - R - reach), 0.), H),
	        yb = (int64_t)fmin(fmax(floor(cy + R + reach), 0.), H);

	// Outside these ranges the double version takes over. The limits bound the integer products
	// below: with r at least 1 / 16384, K is at most 2^30, and its product with a distance below
	// 2^31 fits 64 bits.
	if (!(intensity >= 0. && intensity < 2. && fabs(cx) <= fp_lim && fabs(cy) <= fp_lim && R >= 0. &&
	      R + reach <= fp_lim && r >= 1. / 16384.))
	{
		draw_circle_double(f, mode, colour, blend, cx, cy, R, r, intensity, reach, xa, xb, ya, yb);
		return;
	}

	const int64_t CX = (int64_t)roundaway(cx * 65536.), CY = (int64_t)roundaway(cy * 65536.);
	const int64_t RR = (int64_t)roundaway(R * 65536.), K = (int64_t)roundaway(65536. / r);
	const uint64_t Hl = (uint64_t)roundaway((R + reach) * 65536.), H2 = Hl * Hl;
	// A negative F means there is no inner limit, like the -1 in the double version.
	int64_t F = -1;
	if (mode == 2)
	{
		int64_t fi = (int64_t)floor(fmax(R - reach, 0.) * 65536. + 0.5);
		F = fi * fi;
	}

	for (int64_t y = ya; y <= yb; y++)
	{
		const int64_t dy = CY - y * 65536;
		lrgb_t *row = &f->r.lrgb[y * f->w];
		for (int64_t x = xa; x <= xb; x++)
		{
			const int64_t dx = CX - x * 65536;
			const uint64_t S = (uint64_t)(dx * dx) + (uint64_t)(dy * dy);
			// Comparing squares means the integer square root is taken only for pixels that will
			// be drawn.
			if (!((F < 0 || S > (uint64_t)F) && S < H2)) continue;
			// The root of a squared 16.16 distance is again 16.16, and the shift brings the
			// product back to that scale. With R = 10, r = 2 and a pixel 9 from the centre,
			// (655360 - 589824) x 32768 >> 16 = 32768, which is 0.5.
			const int64_t t = ((RR - (int64_t)isqrt_d1i(S)) * K) >> 16;
			const int32_t E = mode == 0 ? fp_erfr15(t) : fp_gauss15(t);
			blend(&row[x], colour, (E * I) >> 15);
		}
	}
}

void draw_black_circle(xy_t centre, double circrad, double radius, double intensity)
{
	if (fb->minimised || fb->use_drawq == 0 || fb->use_dqnq) return;
	draw_black_circle_dq(centre, circrad, radius, intensity);
}

// ---- Arcs ----

void draw_circle_arc(lrgb_t colour, blend_func_t blend, xy_t c, xy_t rad, double start, double end, double radius,
                     double intensity)
{
	// Segments for a full turn, about one per radius of line length, held between 8 and 2048. A
	// circle radius of 50 with line radius 1 gives about 314, so a quarter turn gets 79.
	double per = fmax(rad.x, rad.y) * 2. * M_PI / radius;
	per = per < 8. ? 8. : per > 2048. ? 2048. : per; // NaN stays NaN
	double span = (end - start) * per;
	if (!(fabs(span) <= 1e6)) return; // NaN, or more segments than any arc needs
	int n = (int)nearbyint(span);
	if (n < 3) n = 2;
	// start and end are in turns. Angle 0 is at the top and angles grow clockwise with y pointing
	// down, so 0.25 is the rightmost point.
	double step = 2. * M_PI * (end - start) / n, a0 = 2. * M_PI * start;
	auto point = [&](double a) { return xy(c.x + rad.x * sin(a), c.y - rad.y * cos(a)); };

	// Each angle is computed from its index instead of being accumulated, so neighbouring segments
	// meet at exactly the same point.
	for (int i = 1; i <= n; i++)
		draw_line_thin(point(a0 + (i - 1) * step), point(a0 + i * step), radius, colour, blend, intensity);
}

void draw_circle_with_lines(lrgb_t colour, blend_func_t blend, xy_t centre, double circrad, double radius,
                            double intensity)
{
	draw_circle_arc(colour, blend, centre, set_xy(circrad), 0., 1., radius, intensity);
}

// ---- Rounded rectangles ----

int64_t get_dist_to_roundrect(recti_t inner, int64_t corner, xyi_t p)
{
	int64_t ddx = 0, ddy = 0;
	int out_x = 1, out_y = 1;
	if (p.x < inner.p0.x)
		ddx = (int64_t)inner.p0.x - p.x;
	else if (p.x > inner.p1.x)
		ddx = (int64_t)p.x - inner.p1.x;
	else
		out_x = 0;
	if (p.y < inner.p0.y)
		ddy = (int64_t)inner.p0.y - p.y;
	else if (p.y > inner.p1.y)
		ddy = (int64_t)p.y - inner.p1.y;
	else
		out_y = 0;

	if (out_x && out_y) return (int64_t)isqrt_d1i((uint64_t)(ddx * ddx) + (uint64_t)(ddy * ddy)) - corner;
	// At most one of the two is non-zero here, so the sum is the distance and needs no root.
	return ddx + ddy - corner;
}

static double dist_to_roundrect_double(rect_t inner, double corner, double x, double y)
{
	double dx = fmax(fmax(inner.p0.x - x, x - inner.p1.x), 0.), dy = fmax(fmax(inner.p0.y - y, y - inner.p1.y), 0.);
	return hypot(dx, dy) - corner;
}

// One rounded rectangle in both forms, so that the fixed-point and the double loop work from the
// same shape. The inner box is the outer one moved in by the corner radius: 0 to 100 with corner
// 10 becomes 10 to 90.
typedef struct
{
	recti_t inner; // 16.16
	int64_t corner;
	rect_t inner_d;
	double corner_d;
} roundrect_t;

static roundrect_t make_roundrect(rect_t b, double c)
{
	roundrect_t rr;
	rr.inner_d = rect(xy(b.p0.x + c, b.p0.y + c), xy(b.p1.x - c, b.p1.y - c));
	rr.inner = rect_to_recti_fixedpoint(rr.inner_d, 65536.);
	rr.corner = (int64_t)roundaway(c * 65536.);
	rr.corner_d = c;
	return rr;
}

static int in_fixed_range(rect_t b, double c, double reach)
{
	// pixels within the reach of the box, the inner box and the distances to it keep 16.16 values in 32 bits
	double m = fmax(fmax(fabs(b.p0.x), fabs(b.p0.y)), fmax(fabs(b.p1.x), fabs(b.p1.y)));
	// An edge at 32000 with corner 500 and reach 300 adds up to 32800, above the limit, so that
	// shape goes to the double loop.
	return m + fabs(c) + reach <= fp_lim;
}

// Comparisons with NaN are false, so a box with a NaN coordinate is turned away as well.
static int sorted_box(rect_t b) { return b.p0.x <= b.p1.x && b.p0.y <= b.p1.y; }

// Draws the outer rounded rectangle's coverage, minus the inner one's when there is one.
static void draw_roundrect_fullarg(lrgb_t colour, blend_func_t blend, double radius, double intensity, rect_t box_out,
                                   double c_out, const rect_t *box_in, double c_in)
{
	framebuffer_t *f = direct_lrgb_target();
	if (f == NULL || !(radius > 0.) || !std::isfinite(radius) || !std::isfinite(intensity)) return;
	if (!sorted_box(box_out) || (box_in && !sorted_box(*box_in)) || !std::isfinite(c_out)) return;

	const double reach = gaussrad(intensity, radius);
	const int32_t I = intensity_to_fp15(intensity);
	if (I == 0) return;
	int64_t xa = (int64_t)fmax(ceil(box_out.p0.x - reach), 0.),
	        xb = (int64_t)fmin(floor(box_out.p1.x + reach), f->w - 1.);
	int64_t ya = (int64_t)fmax(ceil(box_out.p0.y - reach), 0.),
	        yb = (int64_t)fmin(floor(box_out.p1.y + reach), f->h - 1.);
	// Each limit is clamped on one side only, so a box outside the image shows up as an empty
	// range.
	if (xa > xb || ya > yb) return;

	roundrect_t ro = make_roundrect(box_out, c_out), ri = {};
	if (box_in) ri = make_roundrect(*box_in, c_in);

	if (!(intensity >= 0. && intensity < 2. && radius >= 1. / 16384. && in_fixed_range(box_out, c_out, reach) &&
	      (!box_in || in_fixed_range(*box_in, c_in, reach))))
	{
		for (int64_t y = ya; y <= yb; y++)
			for (int64_t x = xa; x <= xb; x++)
			{
				double e = erfr(-dist_to_roundrect_double(ro.inner_d, ro.corner_d, x, y) / radius);
				// Where both shapes cover a pixel fully the two values cancel, which leaves only
				// the frame between the outlines.
				if (box_in)
					e -= erfr(-dist_to_roundrect_double(ri.inner_d, ri.corner_d, x, y) / radius);
				blend(&f->r.lrgb[y * f->w + x], colour, weight_to_ratio(intensity * e));
			}
		return;
	}

	const int64_t K = (int64_t)roundaway(65536. / radius);
	for (int64_t y = ya; y <= yb; y++)
	{
		lrgb_t *row = &f->r.lrgb[y * f->w];
		for (int64_t x = xa; x <= xb; x++)
		{
			// The range check above keeps x and y at or below 32767, so these casts lose nothing.
			xyi_t p = xyi((int32_t)(x * 65536), (int32_t)(y * 65536));
			// Distances are negative inside, so the sign is flipped to make the ramp rise inwards.
			// With radius 2, a pixel 4 outside gives 32768 x 262144 >> 16 = 131072, passed on as
			// -2.0 in 16.16.
			int32_t E = fp_erfr15(-((K * get_dist_to_roundrect(ro.inner, ro.corner, p)) >> 16));
			if (box_in) E -= fp_erfr15(-((K * get_dist_to_roundrect(ri.inner, ri.corner, p)) >> 16));
			blend(&row[x], colour, (I * E) >> 15);
		}
	}
}

void draw_roundrect(lrgb_t colour, blend_func_t blend, double corner, double radius, double intensity, rect_t box)
{
	draw_roundrect_fullarg(colour, blend, radius, intensity, box, corner, NULL, 0.);
}

void draw_roundrect_frame(lrgb_t colour, blend_func_t blend, double corner_out, double corner_in, double radius,
                          double intensity, rect_t box_out, rect_t box_in)
{
	// The shared routine checks only the outer corner radius for being finite, so the inner one is
	// checked here.
	if (!std::isfinite(corner_in)) return;
	draw_roundrect_fullarg(colour, blend, radius, intensity, box_out, corner_out, &box_in, corner_in);
}
