// Sections: coverage terms; bounding boxes; direct back-end and entry points; world coordinates.
#include "vantorlib/graphics/draw_polygon.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "vantorlib/core/log.h"
#include "vantorlib/geometry/view.h"
#include "vantorlib/graphics/draw_common.h"
#include "vantorlib/graphics/drawq_shapes.h"
#include "vantorlib/graphics/pixel_convert.h"
#include "vantorlib/math/bit_tricks.h"

// ---- Coverage terms ----

float erf_fastf(float x)
{
	// The quintic p falls from 1 at a = 0 to about -0.006 at a = 4.45, so 1 - p^8 climbs from 0 to
	// 1. Beyond 4.45 p would grow in size again, so the argument is held there.
	float a = fminf(fabsf(x), 4.45f);
	float p =
	    ((((-0.001133515f * a + 0.00830125f) * a - 0.003218f) * a - 0.06928657f) * a - 0.141082555f) * a + 1.f;
	p *= p;
	p *= p;
	p *= p;
	return copysignf(1.f - p, x);
}

float fast_atan2pi_unitrange(float t)
{
	// Odd polynomial for |t| up to 1 only; at t = 1 it gives 0.12499 against the exact 1/8.
	// Callers divide the shorter leg by the longer one to stay in range.
	float t2 = t * t;
	return t * (((-0.00609f * t2 + 0.023075f) * t2 - 0.051014f) * t2 + 0.15901703f);
}

xyf_t fast_normalise(xyf_t v)
{
	float d2 = v.x * v.x + v.y * v.y;
	float r = sse_rsqrtf_raw(d2);
	// One Newton step sharpens the estimate of 1 / sqrt(d2).
	r = 0.5f * r * (3.f - d2 * r * r);
	return xyf(v.x * r, v.y * r);
}

float expf_approx_for_acute_integral(float v)
{
	// Two quartics stand in for e^v; both give about 0.0534 at the joint v = -2.93.
	if (v < -2.93f) return (((0.00114811f * v + 0.02122094f) * v + 0.15357232f) * v + 0.5222234f) * v + 0.7142764f;
	return (((0.00390672f * v + 0.05290861f) * v + 0.29126263f) * v + 0.79052234f) * v + 0.9120924f;
}

float erf_right_triangle_acute_integral(float x, float s)
{
	const float x2 = x * x, s2 = s * s;
	// v is the logarithm of the weight divided by x^2 s. For a tiny triangle v is -1.8369 and e^v
	// about 0.159, or 1 / 2 pi: its area x * x s / 2 times the peak density 1 / pi.
	float v = (-1.6663128e-05f * s2 + 5.104393e-06f) * x2 + 0.0005496131f * s2 - 5.30433e-05f;
	v = v * x2 + (0.0001584783f * s2 - 0.00741157237f) * s2 - 0.0018265954f;
	v = v * x2 + (-0.003881739f * s2 + 0.0523013844f) * s2 + 0.04582956f;
	v = v * x2 + ((-0.00368418f * s2 + 0.03692744f) * s2 - 0.1996548f) * s2 - 0.50360028f;
	v = v * x2 + ((-0.0012717f * s2 - 0.0101518f) * s2 + 0.0109084f) * s2 - 1.836892f;
	return x2 * s * expf_approx_for_acute_integral(v);
}

float calc_right_triangle_pixel_weight(xyf_t p)
{
	float x = p.x, y = p.y;
	if (fabsf(x) >= 3.f)
	{
		// only the angle matters this far from the edge's line
		if (fabsf(y) <= fabsf(x)) return fast_atan2pi_unitrange(y / x);
		// The complement keeps the atan argument within 1: x = 4, y = 8 gives 0.25 - 0.0738 =
		// 0.1762, which is atan(2) / 2 pi.
		return copysignf(0.25f - fast_atan2pi_unitrange(fabsf(x) / fabsf(y)), x * y);
	}
	// The integral takes slopes up to 1, so the longer leg becomes x and the final subtraction
	// turns the result back into the wanted half.
	const int swapped = fabsf(y) > fabsf(x);
	if (swapped)
	{
		float t = x;
		x = y;
		y = t;
	}
	// Both legs are below 1e-5 here, so the weight is negligible and 0 / 0 is avoided.
	const float slope = fabsf(x) < 1e-5f ? 0.f : y / x;
	// Only a swapped leg can exceed 3, since the early return took the other case.
	const float xc = fminf(fmaxf(x, -3.f), 3.f);
	const float acute = erf_right_triangle_acute_integral(xc, slope);
	if (!swapped) return copysignf(fabsf(acute), slope);
	// the quarter rectangle [0, x] x [0, y] minus the other half
	return copysignf(fabsf(0.25f * erf_fastf(xc) * erf_fastf(y) - acute), slope);
}

float calc_subtriangle_pixel_weight(xyf_t a, xyf_t b)
{
	xyf_t u = fast_normalise(sub_xyf(b, a));
	// h is the signed distance from the pixel to the edge's line, pa and pb the ends measured
	// along it from the foot of the perpendicular. When the foot lies between the ends, pa and pb
	// differ in sign and the two triangles add. For a = (1, -1), b = (1, 1), h is -1 and the term
	// about -0.178.
	float h = u.x * a.y - u.y * a.x;
	float pa = u.x * a.x + u.y * a.y, pb = u.x * b.x + u.y * b.y;
	return calc_right_triangle_pixel_weight(xyf(h, pb)) - calc_right_triangle_pixel_weight(xyf(h, pa));
}

// Sum over the edges of points in radius units, the pixel at pos (radius units), from the last vertex on.
static inline float polygon_sum(const xy_t *q, int count, xy_t pos)
{
	float cov = 0.f;
	// The difference is taken in double and only then narrowed, so large screen coordinates keep
	// their fractions.
	xyf_t prev = xyf((float)(q[count - 1].x - pos.x), (float)(q[count - 1].y - pos.y));
	for (int k = 0; k < count; k++)
	{
		xyf_t cur = xyf((float)(q[k].x - pos.x), (float)(q[k].y - pos.y));
		// a zero-length edge adds nothing (its direction would be NaN)
		if (cur.x != prev.x || cur.y != prev.y) cov += calc_subtriangle_pixel_weight(prev, cur);
		prev = cur;
	}
	return cov;
}

// The caller's points divided by the radius, per thread.
static thread_local std::vector<xy_t> polygon_scaled;

static const xy_t *scale_points(const xy_t *p, int count, double radius)
{
	// One buffer serves both callers, so the returned pointer holds only until the next call on
	// this thread.
	polygon_scaled.resize((size_t)count);
	for (int i = 0; i < count; i++) polygon_scaled[i] = xy(p[i].x / radius, p[i].y / radius);
	return polygon_scaled.data();
}

float eval_polygon_at_pos(const xy_t *p, int count, double radius, xy_t pos)
{
	// The negated test also rejects a NaN radius. One or two points pass, but give 0 because their
	// edges vanish or cancel.
	if (p == NULL || count < 1 || !(radius > 0.)) return 0.f;
	const xy_t *q = scale_points(p, count, radius);
	return polygon_sum(q, count, xy(pos.x / radius, pos.y / radius));
}

// ---- Bounding boxes ----

rect_t get_bounding_box_for_polygon(const xy_t *p, int count)
{
	// Needs count of at least 1, as p[0] is read unconditionally.
	rect_t b = rect(p[0], p[0]);
	for (int i = 1; i < count; i++)
	{
		b.p0 = min_xy(b.p0, p[i]);
		b.p1 = max_xy(b.p1, p[i]);
	}
	return b;
}

int get_dq_bounding_box_for_polygon(const xy_t *p, int count, double mx, double my, recti_t *box)
{
	if (p == NULL || count < 1) return 0;
	rect_t b = get_bounding_box_for_polygon(p, count);
	b.p0 = sub_xy(b.p0, xy(mx, my));
	b.p1 = add_xy(b.p1, xy(mx, my));
	const double W = fb->w - 1., H = fb->h - 1.;
	// One NaN or infinite vertex would spoil the sum at every pixel, so each is tested.
	for (int i = 0; i < count; i++)
		if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return 0;
	if (!(b.p1.x >= 0. && b.p1.y >= 0. && b.p0.x <= W && b.p0.y <= H)) return 0;
	// Both corners are inclusive. The test above keeps the clamped values on the screen, so the
	// casts cannot overflow and truncation rounds down.
	box->p0 = xyi((int32_t)fmax(b.p0.x, 0.), (int32_t)fmax(b.p0.y, 0.));
	box->p1 = xyi((int32_t)fmin(b.p1.x, W), (int32_t)fmin(b.p1.y, H));
	return 1;
}

int drawq_get_bounding_box_for_polygon(const xy_t *p, int count, double mx, double my, recti_t *box)
{
	if (!get_dq_bounding_box_for_polygon(p, count, mx, my, box)) return 0;
	// sector_size is a shift: with 4, pixels 0 to 20 become sectors 0 to 1.
	box->p0 = rshift_xyi(box->p0, fb->sector_size);
	box->p1 = rshift_xyi(box->p1, fb->sector_size);
	return 1;
}

// ---- Direct back-end and entry points ----

void draw_polygon_lrgb(const xy_t *p, int count, lrgb_t colour, blend_func_t blend, double radius, double intensity)
{
	framebuffer_t *f = direct_lrgb_target();
	if (f == NULL || p == NULL || count < 3 || !(radius > 0.) || !std::isfinite(radius) || !(intensity > 0.))
		return;
	recti_t box;
	// At 3 radii from a straight edge the coverage is about 0.000011, less than half a step of
	// 1/32768.
	if (!get_dq_bounding_box_for_polygon(p, count, 3. * radius, 3. * radius, &box)) return;

	const xy_t *q = scale_points(p, count, radius);
	const float e = (float)(1. / radius), in = (float)fmin(intensity, 255.);
	for (int32_t y = box.p0.y; y <= box.p1.y; y++)
		for (int32_t x = box.p0.x; x <= box.p1.x; x++)
		{
			float cov = polygon_sum(q, count, xy(x * (double)e, y * (double)e));
			// the weight in 1.15, rounded: the low bits of w + 256
			float v = fminf(fmaxf(cov, 0.f) * in, 255.f) + 256.f;
			// Floats from 256 up to 512 are spaced 1/32768 apart, so the mantissa is the weight
			// itself: 0.5 gives 256.5 and 16384. The cap of 255 keeps the exponent fixed.
			uint32_t bits;
			memcpy(&bits, &v, sizeof(bits));
			blend(&f->r.lrgb[(size_t)y * f->w + x], colour, (int32_t)(bits & 0x7FFFFF));
		}
}

void draw_polygon(const xy_t *p, int count, lrgb_t colour, blend_func_t blend, double radius, double intensity)
{
	if (fb->minimised) return;
	// NULL leaves the intensity alone: blurring a filled area with a normalised gaussian already
	// keeps its total light.
	radius = drawing_focus_adjust(focus_vng, NULL, 0, radius);

	if (fb->use_drawq)
		draw_polygon_dq(p, count, radius, lrgb_to_frgb(colour), intensity);
	else if (!fb->r.use_frgb)
		draw_polygon_lrgb(p, count, colour, blend, radius, intensity);
}

void draw_triangle(lrgb_t colour, blend_func_t blend, double radius, double intensity, triangle_t t)
{
	xy_t p[3] = {t.a, t.b, t.c};
	draw_polygon(p, 3, colour, blend, radius, intensity);
}

// ---- World coordinates ----

// The converted points, per thread, grown to any count.
static thread_local std::vector<xy_t> polygon_wc;

static void convert_wc(const xy_t *p, int count, int reverse)
{
	const double s = zc.scrscale, hw = fb->w * 0.5 - 0.5, hh = fb->h * 0.5 - 0.5;
	polygon_wc.resize((size_t)count);
	for (int i = 0; i < count; i++)
	{
		xy_t v = p[reverse ? count - 1 - i : i];
		// The point at offset_u lands on the screen centre, pixel 400 for a width of 801.
		polygon_wc[i] = xy((v.x - zc.offset_u.x) * s + hw, -(v.y - zc.offset_u.y) * s + hh);
	}
}

void draw_polygon_wc(const xy_t *p, int count, lrgb_t colour, blend_func_t blend, double radius, double intensity)
{
	// A negative count would turn into a huge size in the resize.
	if (p == NULL || count < 1) return;
	convert_wc(p, count, 1);
	draw_polygon(polygon_wc.data(), count, colour, blend, radius, intensity);
}

void draw_triangle_wc(lrgb_t colour, blend_func_t blend, double radius, double intensity, triangle_t t)
{
	xy_t p[3] = {t.a, t.b, t.c};
	draw_polygon_wc(p, 3, colour, blend, radius, intensity);
}

void draw_polygon_bothsides_wc(const xy_t *p, int count, lrgb_t colour, blend_func_t blend, double radius,
                               double intensity)
{
	if (p == NULL || count < 1) return;
	double S = 0.;
	for (int k = 0; k < count; k++)
	{
		xy_t a = p[k ? k - 1 : count - 1], b = p[k];
		// Shoelace sum, twice the area and positive for clockwise points with y up. The square
		// (0,0), (0,1), (1,1), (1,0) gives 2, so it is reversed as in draw_polygon_wc; the other
		// winding keeps its order.
		S += (a.y + b.y) * (b.x - a.x);
	}
	convert_wc(p, count, 0.5 * S >= 0.);
	draw_polygon(polygon_wc.data(), count, colour, blend, radius, intensity);
}
