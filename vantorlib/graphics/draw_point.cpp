// Sections: points; light; outlines; queue calls.
#include "vantorlib/graphics/draw_point.h"

#include <cmath>

#include "vantorlib/core/log.h"
#include "vantorlib/graphics/draw_common.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/drawq_shapes.h"
#include "vantorlib/graphics/drawq_thread.h"
#include "vantorlib/graphics/pixel_convert.h"
#include "vantorlib/math/fast_approx.h"
#include "vantorlib/math/scalar_math.h"

// ---- Points ----

void draw_point(lrgb_t colour, blend_func_t blend, double x, double y, double radius, double intensity)
{
	if (fb->minimised) return;
	// Flag 1 scales the intensity by radius / new radius twice, since a point's total light grows
	// with intensity times radius squared. A blur from radius 2 to 4 leaves a quarter of the
	// intensity, spread over four times the area.
	radius = drawing_focus_adjust(focus_vng, &intensity, 1, radius);

	// The caller's blend reaches only the lrgb back-end: the queue calls take no blend function,
	// and the float path uses blend_add_limit_fl.
	if (fb->use_drawq)
	{
		if (fb->use_dqnq)
			draw_point_dqnq(x, y, radius, lrgb_to_frgb(colour), intensity);
		else
			draw_point_dq(x, y, radius, lrgb_to_frgb(colour), intensity);
	}
	else if (fb->r.use_frgb)
		draw_point_frgb(blend_add_limit_fl, x, y, radius, lrgb_to_frgb(colour), intensity);
	else
		draw_point_lrgb(colour, blend, x, y, radius, intensity);
}

void draw_point_lrgb(lrgb_t colour, blend_func_t blend, double px, double py, double r, double intensity)
{
	framebuffer_t *f = direct_lrgb_target();
	if (f == NULL || !(r > 0.) || !std::isfinite(r) || !std::isfinite(px) || !std::isfinite(py)) return;

	// NaN from 5000 up (and for NaN or negative intensities): nothing to draw
	const double reach = r * sqrt(log(1. / (2e-4 * intensity)));
	const int32_t I = intensity_to_fp15(intensity);
	if (!(reach >= 0.) || I == 0) return;

	const int64_t ya = (int64_t)fmax(ceil(py - reach), 0.), yb = (int64_t)fmin(floor(py + reach), f->h - 1.);
	const int64_t xa = (int64_t)fmax(ceil(px - reach), 0.), xb = (int64_t)fmin(floor(px + reach), f->w - 1.);
	if (ya > yb || xa > xb) return;

	if (!(r > 0.25 && intensity >= 0. && intensity < 2. && fabs(px) <= 32767. && fabs(py) <= 32767.))
	{
		for (int64_t y = ya; y <= yb; y++)
		{
			// The gaussian is separable, so the row factor, intensity included, is computed once
			// and each pixel needs only its x factor.
			double gy = intensity * gaussian((y - py) / r);
			for (int64_t x = xa; x <= xb; x++)
				blend(&f->r.lrgb[y * f->w + x], colour, weight_to_ratio(gy * gaussian((x - px) / r)));
		}
		return;
	}

	// D is 1/r scaled by 2^29, so D times a 16.16 offset, shifted right by 29, is the offset in
	// radii, again 16.16. For r = 2, D is 268435456 and an offset of 3 pixels (196608) becomes
	// 98304, which is 1.5 radii.
	const int64_t D = (int64_t)roundaway(536870912. / r);
	const int64_t PX = (int64_t)roundaway(px * 65536.), PY = (int64_t)roundaway(py * 65536.);
	for (int64_t y = ya; y <= yb; y++)
	{
		const int32_t Gy = fp_gauss15((D * (PY - y * 65536)) >> 29);
		lrgb_t *row = &f->r.lrgb[y * f->w];
		for (int64_t x = xa; x <= xb; x++)
		{
			const int32_t Gx = fp_gauss15((D * (PX - x * 65536)) >> 29);
			// Each 1.15 product is shifted back before the next multiplication to keep the
			// intermediate within int32. With I, Gx and Gy all 16384 (0.5), the inner product
			// gives 8192 and the weight 4096, or 0.125.
			blend(&row[x], colour, (I * ((Gx * Gy) >> 15)) >> 15);
		}
	}
}

void draw_point_frgb(blend_func_fl_t blend, double px, double py, double r, frgb_t colour, double intensity)
{
	framebuffer_t *f = direct_frgb_target();
	if (f == NULL || !(r > 0.) || !std::isfinite(r) || !std::isfinite(px) || !std::isfinite(py)) return;

	// At four radii the gaussian has fallen to e^-16, about 1e-7, so unlike the lrgb version the
	// reach doesn't depend on the intensity.
	const float reach = 4.f * (float)r, fx = (float)px, fy = (float)py, ir = (float)(1. / r);
	const int64_t ya = (int64_t)fmaxf(ceilf(fy - reach), 0.f), yb = (int64_t)fminf(floorf(fy + reach), f->h - 1.f);
	const int64_t xa = (int64_t)fmaxf(ceilf(fx - reach), 0.f), xb = (int64_t)fminf(floorf(fx + reach), f->w - 1.f);
	const float fi = (float)intensity;
	for (int64_t y = ya; y <= yb; y++)
	{
		const float gy = fastgaussianf_d1(((float)y - fy) * ir) * fi;
		for (int64_t x = xa; x <= xb; x++)
			blend(&f->r.frgb[y * f->w + x], colour, fastgaussianf_d1(((float)x - fx) * ir) * gy);
	}
}

void draw_point_on_row(lrgb_t colour, blend_func_t blend, double px, double row, double r, double intensity)
{
	framebuffer_t *f = direct_lrgb_target();
	if (f == NULL || !(r > 0.) || !std::isfinite(r) || !std::isfinite(px) || !std::isfinite(intensity)) return;
	// Tested before truncation: -0.5 would otherwise truncate to row 0. NaN fails too. The
	// fraction of an accepted row is dropped and doesn't dim the point.
	if (!(row >= 0. && row < f->h)) return;

	const double reach = gaussrad(intensity, r);
	const int32_t I = intensity_to_fp15(intensity);
	const int64_t xa = (int64_t)fmax(ceil(px - reach), 0.), xb = (int64_t)fmin(floor(px + reach), f->w - 1.);
	lrgb_t *line = &f->r.lrgb[(int64_t)row * f->w];

	if (!(r >= 1. / 16384. && intensity >= 0. && intensity < 2. && fabs(px) <= 32767.))
	{
		for (int64_t x = xa; x <= xb; x++)
			blend(&line[x], colour, weight_to_ratio(intensity * gaussian((px - x) / r)));
		return;
	}

	// K is 1/r in 16.16. For r = 4 it is 16384, and a pixel 2 away (131072) gives 32768 after the
	// shift, half a radius. The lower limit on r keeps K within 2^30.
	const int64_t K = (int64_t)roundaway(65536. / r), PX = (int64_t)roundaway(px * 65536.);
	for (int64_t x = xa; x <= xb; x++)
		blend(&line[x], colour, (I * fp_gauss15((K * (PX - x * 65536)) >> 16)) >> 15);
}

// ---- Light ----

void draw_light_above_surface_lrgb(double x, double y, double height, double intensity)
{
	framebuffer_t *f = direct_lrgb_target();
	if (f == NULL) return;

	// The plane is scaled in place, so the surface must be drawn before this call, and a second
	// light multiplies the result of the first.
	for (int64_t i = 0; i < f->h; i++)
		for (int64_t j = 0; j < f->w; j++)
		{
			double d2 = sq(x - j) + sq(y - i) + height * height;
			// The factor is the inverse square 1/d^2 times the cosine of incidence height/d, in
			// 1.15. Height 2 and intensity 4 give 2/8 * 4 = 1 right below the light, leaving that
			// pixel unchanged.
			double k = d2 > 0. ? height / (d2 * sqrt(d2)) * intensity * 32768. + 0.5 : 0.;
			// The cap keeps the conversion in range and the product with a 16-bit channel well
			// inside int64.
			int64_t fk = k >= 1e9 ? (int64_t)1e9
			             : k > 0. ? (int64_t)k
			                      : 0; // NaN and negatives darken fully
			lrgb_t *p = &f->r.lrgb[i * f->w + j];
			p->r = (uint16_t)fmin((double)((fk * p->r) >> 15), 65535.);
			p->g = (uint16_t)fmin((double)((fk * p->g) >> 15), 65535.);
			p->b = (uint16_t)fmin((double)((fk * p->b) >> 15), 65535.);
		}
}

// ---- Outlines ----

void draw_rect(lrgb_t colour, blend_func_t blend, double radius, double intensity, rect_t box)
{
	const double x0 = box.p0.x, y0 = box.p0.y, x1 = box.p1.x, y1 = box.p1.y;
	draw_line_thin(xy(x0, y0), xy(x0, y1), radius, colour, blend, intensity);
	draw_line_thin(xy(x0, y1), xy(x1, y1), radius, colour, blend, intensity);
	draw_line_thin(xy(x1, y1), xy(x1, y0), radius, colour, blend, intensity);
	draw_line_thin(xy(x1, y0), xy(x0, y0), radius, colour, blend, intensity);
}

void draw_rect_chamfer(lrgb_t colour, blend_func_t blend, double radius, double intensity, double ratio, rect_t box)
{
	const double x0 = box.p0.x, y0 = box.p0.y, x1 = box.p1.x, y1 = box.p1.y;
	const double o = fmin(fabs(x1 - x0), fabs(y1 - y0)) * ratio;
	// The offsets take the sign of each side's direction, so corners given in reverse order are
	// still cut inwards.
	const double oy = y1 < y0 ? -o : o, ox = x1 < x0 ? -o : o;
	// Four shortened sides first, then the four diagonals joining their ends. A 100 by 40 box with
	// ratio 0.25 has o = 10, leaving sides of 80 and 20.
	const xy_t seg[8][2] = {
	    {{x0, y0 + oy}, {x0, y1 - oy}}, {{x0 + ox, y1}, {x1 - ox, y1}}, {{x1, y1 - oy}, {x1, y0 + oy}},
	    {{x1 - ox, y0}, {x0 + ox, y0}}, {{x0, y1 - oy}, {x0 + ox, y1}}, {{x1 - ox, y1}, {x1, y1 - oy}},
	    {{x1, y0 + oy}, {x1 - ox, y0}}, {{x0 + ox, y0}, {x0, y0 + oy}},
	};
	for (const auto &s : seg) draw_line_thin(s[0], s[1], radius, colour, blend, intensity);
}

void draw_line_dashed(xy_t p1, xy_t p2, double period, double dash, double phase, double radius, lrgb_t colour,
                      blend_func_t blend, double intensity)
{
	const double L = hypot(p2.x - p1.x, p2.y - p1.y);
	if (!(period > 0.) || !(L > 0.) || !std::isfinite(L) || !(L / period <= 1e6)) return;
	const double dlen = dash * period;
	double s = phase * period;
	if (!std::isfinite(s) || !std::isfinite(dlen)) return;

	// dashes that end at or before p1 draw nothing: skip them at once
	double skip = floor(-(s + dlen) / period);
	// Whole periods are skipped, so the pattern keeps its phase. With period 10, dash 0.5 and
	// phase -3, s moves from -30 to -10; the loop passes over that dash and draws from 0.
	if (skip > 0.) s += skip * period;

	const xy_t d = sub_xy(p2, p1);
	for (; s < L; s += period)
	{
		// Dashes are cut at both ends of the segment: with period 10, dash 0.5 and phase -0.25 the
		// first runs from -2.5 to 2.5 and is drawn from 0 to 2.5.
		const double a = fmax(s, 0.), b = fmin(L, s + dlen);
		if (!(s + dlen > 0.) || !(a < b)) continue;
		xy_t q1 = add_xy(p1, mul_xy(set_xy(a / L), d)), q2 = add_xy(p1, mul_xy(set_xy(b / L), d));
		draw_line_thin(q1, q2, radius, colour, blend, intensity);
	}
}

void draw_triangle_thin(lrgb_t colour, blend_func_t blend, double radius, double intensity, triangle_t t)
{
	draw_line_thin(t.a, t.c, radius, colour, blend, intensity);
	draw_line_thin(t.a, t.b, radius, colour, blend, intensity);
	draw_line_thin(t.b, t.c, radius, colour, blend, intensity);
}

// ---- Queue calls ----

void draw_effect_noarg(int type)
{
	// With use_drawq clear the _dq function is still called, so having no effect in direct drawing
	// depends on that function.
	if (fb->use_drawq && fb->use_dqnq)
		draw_effect_noarg_dqnq(type);
	else
		draw_effect_noarg_dq(type);
}

void drawq_bracket_close(int blend_mode)
{
	if (fb->use_drawq && fb->use_dqnq)
		drawq_bracket_close_dqnq(blend_mode);
	else
		drawq_bracket_close_dq(blend_mode);
}
