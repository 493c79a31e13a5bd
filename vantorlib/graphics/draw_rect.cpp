/*
 * Fills a blurred rectangle by multiplying one weight per column with one per row, so the error
 * function is evaluated along the two sides and not for each pixel. The box is first cut to the
 * screen grown by the blur's reach, which bounds the coordinates. Ordinary input then runs in
 * fixed point with per-thread weight arrays; the rest goes to a double version of the same
 * product. Both call blend once for each pixel in reach.
 */
#include "vantorlib/graphics/draw_rect.h"

#include <cmath>
#include <vector>

#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/draw_common.h"
#include "vantorlib/math/scalar_math.h"

// Per-column and per-row weights of the current rectangle.
static thread_local std::vector<int32_t> rect_wx, rect_wy;

// erfr((p*65536 - Pe) K / 2^16) from the table, and its mirror for an edge on the high side.
static inline int32_t ramp_low(int64_t p, int64_t Pe, int64_t K) { return fp_erfr15(((p * 65536 - Pe) * K) >> 16); }
static inline int32_t ramp_high(int64_t p, int64_t Pe, int64_t K) { return fp_erfr15(-(((p * 65536 - Pe) * K) >> 16)); }

// Takes the pixel bounds already clamped by the caller, and folds the intensity into the row
// weight.
static void draw_rect_full_double(framebuffer_t *f, rect_t b, double radius, lrgb_t colour, blend_func_t blend,
                                  double intensity, int64_t xa, int64_t xb, int64_t ya, int64_t yb)
{
	double ir = 1. / radius;
	std::vector<double> wx((size_t)(xb - xa + 1));
	for (int64_t x = xa; x <= xb; x++) wx[(size_t)(x - xa)] = erfr((x - b.p0.x) * ir) - erfr((x - b.p1.x) * ir);
	for (int64_t y = ya; y <= yb; y++)
	{
		double wy = intensity * (erfr((y - b.p0.y) * ir) - erfr((y - b.p1.y) * ir));
		lrgb_t *row = &f->r.lrgb[y * f->w];
		for (int64_t x = xa; x <= xb; x++) blend(&row[x], colour, weight_to_ratio(wx[(size_t)(x - xa)] * wy));
	}
}

void draw_rect_full_lrgb(rect_t box, double radius, lrgb_t colour, blend_func_t blend, double intensity)
{
	framebuffer_t *f = direct_lrgb_target();
	if (f == NULL || !(radius > 0.) || !std::isfinite(radius)) return;

	const int32_t I = intensity_to_fp15(intensity);
	if (I == 0) return;
	const double W = f->w - 1., H = f->h - 1., m = 4. * radius;

	// An edge farther out than this is pulled in to the limit, still more than 4 radii from the
	// nearest pixel, so its ramp there stays saturated.
	rect_t b = rect_intersection(sort_rect(box), rect(set_xy(-(m + 1.)), xy(W + m + 1., H + m + 1.)));
	if (isnan_rect(b)) return;

	int64_t xa = (int64_t)fmax(ceil(b.p0.x - m), 0.), xb = (int64_t)fmin(floor(b.p1.x + m), W);
	int64_t ya = (int64_t)fmax(ceil(b.p0.y - m), 0.), yb = (int64_t)fmin(floor(b.p1.y + m), H);
	if (xa > xb || ya > yb) return;

	const double lim = 32767.;
	// Intensity 2 would be 65536, and 32768 * 65536 = 2^31 overflows the 32-bit products below.
	// Corners up to 32767 fit 16.16, and the smallest radius gives K = 2^30.
	if (!(intensity < 2. && fabs(b.p0.x) <= lim && fabs(b.p0.y) <= lim && fabs(b.p1.x) <= lim &&
	      fabs(b.p1.y) <= lim && radius >= 1. / 16384.))
	{
		draw_rect_full_double(f, b, radius, colour, blend, intensity, xa, xb, ya, yb);
		return;
	}

	recti_t P = rect_to_recti_fixedpoint(b, 65536.);
	const int64_t K = (int64_t)roundaway(65536. / radius);
	// Pixels at least 4 radii inside both edges. For x from 100 to 200 and radius 2, the drawn
	// columns are 92 to 208 and the interior 108 to 192.
	int64_t xi0 = (int64_t)fmax(ceil(b.p0.x + m), 0.), xi1 = (int64_t)fmin(floor(b.p1.x - m), W);
	int64_t yi0 = (int64_t)fmax(ceil(b.p0.y + m), 0.), yi1 = (int64_t)fmin(floor(b.p1.y - m), H);
	// With an interior in both directions no pixel feels two opposite edges, so one ramp is
	// enough. Narrower boxes need the difference of two.
	const int nine = xi0 < xi1 && yi0 < yi1;

	// edge weights per column and per row; inside the interior both are 1
	rect_wx.resize((size_t)(xb - xa + 1));
	rect_wy.resize((size_t)(yb - ya + 1));
	for (int64_t x = xa; x <= xb; x++)
	{
		int32_t v;
		if (nine)
			v = x < xi0 ? ramp_low(x, P.p0.x, K) : x <= xi1 ? 32768 : ramp_high(x, P.p1.x, K);
		else
			v = ramp_low(x, P.p0.x, K) - ramp_low(x, P.p1.x, K);
		rect_wx[(size_t)(x - xa)] = v;
	}
	for (int64_t y = ya; y <= yb; y++)
	{
		int32_t v;
		if (nine)
			v = y < yi0 ? ramp_low(y, P.p0.y, K) : y <= yi1 ? 32768 : ramp_high(y, P.p1.y, K);
		else
			v = ramp_low(y, P.p0.y, K) - ramp_low(y, P.p1.y, K);
		rect_wy[(size_t)(y - ya)] = v;
	}

	const int32_t *wx = rect_wx.data() - xa;
	for (int64_t y = ya; y <= yb; y++)
	{
		const int32_t wy = rect_wy[(size_t)(y - ya)];
		lrgb_t *row = &f->r.lrgb[y * f->w];
		if (nine && wy == 32768)
		{
			// interior rows: constant intensity between the side bands
			for (int64_t x = xa; x < xi0; x++) blend(&row[x], colour, (wx[x] * I) >> 15);
			for (int64_t x = xi0; x <= xi1; x++) blend(&row[x], colour, I);
			for (int64_t x = xi1 + 1; x <= xb; x++) blend(&row[x], colour, (wx[x] * I) >> 15);
			continue;
		}
		// Shifting after each product keeps it in 32 bits: weights of 16384 and 16384 at I = 32768
		// give 8192, a quarter.
		for (int64_t x = xa; x <= xb; x++) blend(&row[x], colour, (((wx[x] * wy) >> 15) * I) >> 15);
	}
}
