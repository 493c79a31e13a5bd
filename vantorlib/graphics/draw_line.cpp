// Sections: band walk; fixed-point back-end; double fallback; float back-end.
#include "vantorlib/graphics/draw_line.h"

#include <cmath>

#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/draw_common.h"
#include "vantorlib/math/bit_tricks.h"
#include "vantorlib/math/fast_approx.h"
#include "vantorlib/math/scalar_math.h"

// ---- Band walk ----

// Calls pixel(x, y) once for every pixel of a band of parallel Bresenham lines covering the segment p1-p2
// extended by reach sqrt 2 at both ends and widened by reach to both sides. The lines run along the major axis of
// the direction and are translates of each other by one pixel across it, so they tile the band. Their ends are
// rounded outwards and one line of margin is added on each side, which absorbs the rounding of the integer
// lines (up to a pixel across), so no pixel within the reach is left out. Lines lying wholly beside the w x h
// frame are skipped. Returns 0 for a direction that is not a number.
template <typename PixelFn>
static int line_band_walk(xy_t p1, xy_t p2, double reach, int64_t w, int64_t h, PixelFn pixel)
{
	xy_t d = sub_xy(p2, p1);
	double len = hypot(d.x, d.y);
	if (!(len > 0.) || !std::isfinite(len)) return 0;
	double e = reach * 1.4142135623730951;
	xy_t c = xy(d.x / len, d.y / len);
	xy_t D = xy(p1.x - e * c.x, p1.y - e * c.y), E = xy(p2.x + e * c.x, p2.y + e * c.y);

	// major axis u and minor axis m of the direction
	const int major_x = fabs(d.x) >= fabs(d.y);
	const double du = major_x ? d.x : d.y, dm = major_x ? d.y : d.x;
	const double Du = major_x ? D.x : D.y, Eu = major_x ? E.x : E.y;
	const double p1u = major_x ? p1.x : p1.y, p1m = major_x ? p1.y : p1.x;
	const double k = dm / du, hw = reach * len / fabs(du) + 1.;

	const int64_t Au = (int64_t)(Eu >= Du ? floor(Du) : ceil(Du)), Bu = (int64_t)(Eu >= Du ? ceil(Eu) : floor(Eu));
	const double mA = p1m + ((double)Au - p1u) * k;
	const int64_t dM = (int64_t)nearbyint((double)(Bu - Au) * k);
	const int64_t j0 = (int64_t)ceil(mA - hw), j1 = (int64_t)floor(mA + hw);
	const int64_t extent_m = major_x ? h : w;

	const int64_t dx = Bu > Au ? Bu - Au : Au - Bu, dy = dM < 0 ? -dM : dM;
	const int64_t su = Au < Bu ? 1 : -1, sm = dM < 0 ? -1 : 1;
	for (int64_t j = j0; j <= j1; j++)
	{
		if ((j < 0 && j + dM < 0) || (j >= extent_m && j + dM >= extent_m)) continue;
		int64_t u = Au, m = j, err = dx - dy;
		const int64_t end_m = j + dM;
		for (;;)
		{
			if (major_x)
				pixel(u, m);
			else
				pixel(m, u);
			if (u == Bu && m == end_m) break;
			int64_t e2 = 2 * err;
			if (e2 > -dy)
			{
				err -= dy;
				u += su;
			}
			if (e2 < dx)
			{
				err += dx;
				m += sm;
			}
		}
	}
	return 1;
}

// Clips the segment to the frame grown by reach; 0 when nothing is left to draw.
static int clip_line_to_frame(xy_t *p1, xy_t *p2, double reach, const framebuffer_t *f)
{
	line_rect_clip(p1, p2, rect(set_xy(-reach), xy(f->w - 1 + reach, f->h - 1 + reach)));
	double len = hypot(p2->x - p1->x, p2->y - p1->y);
	return len > 0. && isfinite_xy(*p1) && isfinite_xy(*p2);
}

// ---- Double fallback ----

// The law in double over the pixels of the frame within the band (rows solved for their x interval), for calls
// outside the fixed-point working range.
static void draw_line_thin_lrgb_double(framebuffer_t *f, xy_t p1, xy_t p2, double radius, lrgb_t colour,
                                       blend_func_t blend, double intensity, double reach)
{
	double th = atan2(p2.y - p1.y, p2.x - p1.x), cs = cos(th), sn = sin(th);
	// along and across in pixels
	double sa = p1.x * cs + p1.y * sn, sb = p2.x * cs + p2.y * sn, qa = p1.y * cs - p1.x * sn;
	double e = reach * 1.4142135623730951, slo = sa - e, shi = sb + e;
	double ir = 1. / radius;

	double ymin = fmax(0., ceil(fmin(p1.y, p2.y) - reach - e)),
	       ymax = fmin(f->h - 1., floor(fmax(p1.y, p2.y) + reach + e));
	for (double yd = ymin; yd <= ymax; yd++)
	{
		// x cs + y sn in [slo, shi] and y cs - x sn - qa in [-reach, reach]
		double xlo = 0., xhi = f->w - 1.;
		auto limit = [&](double a, double b, double lo, double hi)
		{
			if (a == 0.)
			{
				if (b < lo || b > hi) xhi = -1.;
				return;
			}
			double u = (lo - b) / a, v = (hi - b) / a;
			xlo = fmax(xlo, ceil(fmin(u, v)));
			xhi = fmin(xhi, floor(fmax(u, v)));
		};
		limit(cs, yd * sn, slo, shi);
		limit(-sn, yd * cs - qa, -reach, reach);
		if (!(xlo <= xhi)) continue;

		int64_t y = (int64_t)yd;
		lrgb_t *row = &f->r.lrgb[y * f->w];
		for (int64_t x = (int64_t)xlo; x <= (int64_t)xhi; x++)
		{
			double s = (x * cs + yd * sn) * ir, q = (yd * cs - x * sn - qa) * ir;
			double w = intensity * gaussian(q) * (erfr(s - sa * ir) - erfr(s - sb * ir));
			blend(&row[x], colour, weight_to_ratio(w));
		}
	}
}

// ---- Fixed-point back-end ----

void draw_line_thin_lrgb(xy_t p1, xy_t p2, double radius, lrgb_t colour, blend_func_t blend, double intensity)
{
	framebuffer_t *f = direct_lrgb_target();
	if (f == NULL || !(radius > 0.) || std::isnan(intensity)) return;

	double reach = gaussrad(intensity, radius);
	if (!std::isfinite(reach) || !clip_line_to_frame(&p1, &p2, reach, f)) return;

	const double lim = 32767.;
	int in_range = radius > 0.5 && intensity >= 0. && intensity < 2. && fabs(p1.x) <= lim && fabs(p1.y) <= lim &&
	               fabs(p2.x) <= lim && fabs(p2.y) <= lim && fabs(p2.x - p1.x) <= lim && fabs(p2.y - p1.y) <= lim;
	// the band must also stay within reasonable coordinates for the integer walk
	if (!in_range || reach > lim)
	{
		draw_line_thin_lrgb_double(f, p1, p2, radius, colour, blend, intensity, reach);
		return;
	}

	const int32_t X1 = (int32_t)roundaway(p1.x * 65536.), Y1 = (int32_t)roundaway(p1.y * 65536.);
	const int32_t X2 = (int32_t)roundaway(p2.x * 65536.), Y2 = (int32_t)roundaway(p2.y * 65536.);
	const uint32_t th = (uint32_t)fpatan2_d2(Y2 - Y1, X2 - X1);
	const double ir = 1. / radius;
	const int64_t Fc = (int64_t)((double)fpcos_d2(0u - th) * ir);
	const int64_t Fs = (int64_t)((double)fpcos_d2(0xC0000000u - th) * ir);
	const int64_t A1 = (Fs * Y1 - Fc * X1) >> 30, A2 = (Fs * Y2 - Fc * X2) >> 30, Q1 = (Fs * X1 + Fc * Y1) >> 30;
	const int32_t I = (int32_t)float_to_fixedpoint_15(intensity);
	const int64_t w = f->w, h = f->h;
	lrgb_t *plane = f->r.lrgb;

	line_band_walk(p1, p2, reach, w, h,
	               [&](int64_t x, int64_t y)
	               {
		               if (x < 0 || x >= w || y < 0 || y >= h) return;
		               int64_t U = (x * Fc - y * Fs) >> 14;
		               int32_t E1 = fp_erfr15(U + A1), E2 = fp_erfr15(U + A2);
		               int32_t G = fp_gauss15(((y * Fc + x * Fs) >> 14) - Q1);
		               int32_t weight = ((((E1 - E2) * G) >> 15) * I) >> 15;
		               blend(&plane[y * w + x], colour, weight);
	               });
}

// ---- Float back-end ----

void draw_line_thin_frgb(blend_func_fl_t blend, xy_t p1, xy_t p2, double radius, frgb_t colour, double intensity)
{
	framebuffer_t *f = direct_frgb_target();
	// radii beyond a million pixels would walk bands of no end
	if (f == NULL || !(radius > 0. && radius <= 1e6) || !std::isfinite(intensity)) return;

	double reach = 4. * radius;
	if (!std::isfinite(reach) || !clip_line_to_frame(&p1, &p2, reach, f)) return;

	double th = atan2(p2.y - p1.y, p2.x - p1.x);
	const float fc = (float)(cos(th) / radius), fs = (float)(-sin(th) / radius);
	const float sa = (float)p1.x * fc - (float)p1.y * fs, sb = (float)p2.x * fc - (float)p2.y * fs;
	const float qa = (float)p1.x * fs + (float)p1.y * fc;
	const float fi = (float)intensity;
	const int64_t w = f->w, h = f->h;
	frgb_t *plane = f->r.frgb;

	line_band_walk(p1, p2, reach, w, h,
	               [&](int64_t x, int64_t y)
	               {
		               if (x < 0 || x >= w || y < 0 || y >= h) return;
		               float s = (float)x * fc - (float)y * fs, q = (float)y * fc + (float)x * fs - qa;
		               float weight = (fasterfrf_d1(s - sa) - fasterfrf_d1(s - sb)) * fastgaussianf_d1(q) * fi;
		               blend(&plane[y * w + x], colour, weight);
	               });
}
