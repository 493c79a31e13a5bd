// Index: Constructors, CIE lightness, Hue, saturation and lightness, Blow-out, W3C HSL, Colour sequences, Scaling and
//   mixing.
#include "vantorlib/graphics/colour.h"

#include <cmath>

#include "vantorlib/graphics/pixel_convert.h"
#include "vantorlib/graphics/transfer.h"
#include "vantorlib/math/fast_approx.h"
#include "vantorlib/math/scalar_math.h"

// ---- Constructors ----

lrgb_t make_colour_lin(double r, double g, double b, double a)
{
	return {lrgb_channel_from_double(r), lrgb_channel_from_double(g), lrgb_channel_from_double(b),
	        lrgb_channel_from_double(a)};
}

frgb_t make_colour_frgb(double r, double g, double b, double a) { return {(float)r, (float)g, (float)b, (float)a}; }

lrgb_t make_grey_l(double v)
{
	uint16_t c = lrgb_channel_from_double(v);
	return {c, c, c, 32768};
}

frgb_t make_grey_f(double v) { return {(float)v, (float)v, (float)v, 1.f}; }

// Nothing is limited here, unlike in the table versions: the casts wrap, so 300 becomes 44.
srgb_t make_colour_srgb_s(int r, int g, int b, int a) { return {(uint8_t)r, (uint8_t)g, (uint8_t)b, (uint8_t)a}; }

static inline int level8(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

static lrgb_t lrgb_from_int_table(const int32_t *t, int r, int g, int b, int a)
{
	return {(uint16_t)t[level8(r)], (uint16_t)t[level8(g)], (uint16_t)t[level8(b)], (uint16_t)t[level8(a)]};
}

static frgb_t frgb_from_float_table(const float *t, int r, int g, int b, int a)
{
	return {t[level8(r)], t[level8(g)], t[level8(b)], t[level8(a)]};
}

lrgb_t make_colour_srgb_l(int r, int g, int b, int a)
{
	// The pointer is fetched on the first call and kept, so the table must stay in place
	// afterwards.
	static const int32_t *t = get_lut_slrgb().lut;
	return lrgb_from_int_table(t, r, g, b, a);
}

frgb_t make_colour_srgb_f(int r, int g, int b, int a)
{
	static const float *t = get_lut_slrgb().flut;
	return frgb_from_float_table(t, r, g, b, a);
}

lrgb_t make_colour_g22rgb_l(int r, int g, int b, int a)
{
	static const int32_t *t = get_lut_g22lrgb().lut;
	return lrgb_from_int_table(t, r, g, b, a);
}

frgb_t make_colour_g22rgb_f(int r, int g, int b, int a)
{
	static const float *t = get_lut_g22lrgb().flut;
	return frgb_from_float_table(t, r, g, b, a);
}

static inline uint8_t fast_srgb_level(float x)
{
	// Written as a negated test so that NaN becomes 0 too.
	if (!(x > 0.f)) x = 0.f;
	if (x > 1.f) x = 1.f;
	// Adding 0.5 before the cut to int rounds to nearest. An input of 1 comes to about 255.5,
	// hence the second limit.
	float v = fast_lsrgbf(x) * 255.f + 0.5f;
	if (v > 255.f) v = 255.f;
	return v > 0.f ? (uint8_t)(int)v : 0;
}

srgb_t make_colour_f_srgb(float r, float g, float b, float a)
{
	return {fast_srgb_level(r), fast_srgb_level(g), fast_srgb_level(b), fast_srgb_level(a)};
}

// ---- CIE lightness ----

double linear_to_Lab_L(double x)
{
	if (x < 1.782165379e-18) return 0.;
	// A cube root above (6/29)^3 and a straight line below it, meeting at f = 6/29, which is
	// lightness 0.08. For x = 0.18, f is about 0.565 and the result 0.495.
	double f = x > 0.008856451679035631 ? cbrt(x) : x * 7.787037037037037 + 0.13793103448275862;
	return f * 1.16 - 0.16;
}

double Lab_L_to_linear(double L)
{
	if (L <= 0.) return 0.;
	// Undoes linear_to_Lab_L step by step: L = 0.5 gives t = 0.569, above 6/29, and so 0.184.
	double t = (L + 0.16) * 0.8620689655172414;
	if (t > 0.20689655172413793) return t * t * t;
	return (t - 0.13793103448275862) * 0.12841854934601665;
}

double Lab_L_invert(double x)
{
	double L = linear_to_Lab_L(x);
	if (1. - L <= 0.) return 0.;
	return Lab_L_to_linear(1. - L);
}

frgb_t linear_to_Lab_L_f(frgb_t c)
{
	return {(float)linear_to_Lab_L(c.r), (float)linear_to_Lab_L(c.g), (float)linear_to_Lab_L(c.b), c.a};
}

frgb_t Lab_L_to_linear_f(frgb_t c)
{
	return {(float)Lab_L_to_linear(c.r), (float)Lab_L_to_linear(c.g), (float)Lab_L_to_linear(c.b), c.a};
}

frgb_t col_invert_Lab_f(frgb_t c)
{
	return {(float)Lab_L_invert(c.r), (float)Lab_L_invert(c.g), (float)Lab_L_invert(c.b), c.a};
}

// Nothing is limited: a channel above 1 turns negative.
frgb_t col_invert_linear_f(frgb_t c) { return {1.f - c.r, 1.f - c.g, 1.f - c.b, c.a}; }

// ---- Hue, saturation and lightness ----

static double hue_to_model_unit(double H, int hue_unit)
{
	if (hue_unit == 0) return H * 0.477464829275686; // 3 / 2pi
	if (hue_unit == 1) return H * (1. / 120.);
	return H;
}

static double hue_from_model_unit(double h, int hue_unit)
{
	if (hue_unit == 0) return h * 2.0943951023931953; // 2pi / 3
	if (hue_unit == 1) return h * 120.;
	return h;
}

// Share of a primary lying d thirds of a turn away from the hue: 1 near it, fading along L* to 0 opposite.
static double primary_weight(double d)
{
	d -= 3. * floor((d + 1.) / 3.); // -1 <= d < 2
	d = fabs(d);
	if (d > 1.) d = 1.;
	// Full weight reaches half a unit, so yellow at h = 0.5 has both red and green at 1. Beyond it
	// d = 0.75 gives lightness 0.5 and weight 0.184; from d = 1 the weight is 0.
	if (d <= 0.5) return 1.;
	double x = 2. * (1. - d);
	return x <= 0. ? 0. : Lab_L_to_linear(x);
}

void hsl_to_rgb_cw(double *r, double *g, double *b, int hue_unit, int hue_mod, double wr, double wg, double wb,
                   double H, double S, double L)
{
	double h = hue_to_model_unit(H, hue_unit);
	double cr = primary_weight(h), cg = primary_weight(h - 1.), cb = primary_weight(h - 2.);
	// Scales the pure hue to luminance L. Some primary lies within 0.5 of any hue and weighs 1, so
	// positive channel weights keep the divisor above 0. Red at L = 0.5 gets B = 0.5 / 0.16 =
	// 3.125. Mixing with the grey L by S keeps the luminance.
	double B = L / (wr * cr + wg * cg + wb * cb);
	if (hue_mod)
	{
		// The factor is 1 at the primaries and rises to 2 halfway between them, so there the
		// luminance exceeds L when S is above 0.
		double f = h - floor(h);
		B *= 1.5 + 0.5 * cos(fabs(f - 0.5) * (2. * M_PI));
	}
	*r = cr * B * S + (1. - S) * L;
	*g = cg * B * S + (1. - S) * L;
	*b = cb * B * S + (1. - S) * L;
}

// Undoes hsl_to_rgb_cw as called with hue_mod 0. One of its three primary weights is 0 at every
// hue, so the smallest channel is the grey part alone, (1 - S) L, which yields S.
void rgb_to_hsl_cw(double *H, double *S, double *L, int hue_unit, double wr, double wg, double wb, double r, double g,
                   double b)
{
	double c[3] = {r, g, b};
	double lum = wr * r + wg * g + wb * b;
	*L = lum;

	int imax = 0, imin = 0;
	for (int i = 1; i < 3; i++)
	{
		if (c[i] > c[imax]) imax = i;
		if (c[i] < c[imin]) imin = i;
	}
	// Grey has no hue, and its saturation of 0 would be a divisor below.
	if (c[imax] == c[imin])
	{
		*S = 0.;
		*H = 0.;
		return;
	}
	int imid = 3 - imax - imin;

	double sat = (lum - c[imin]) / lum;
	*S = sat;
	double pa = (c[imax] - lum) / sat + lum, pm = (c[imid] - lum) / sat + lum;

	// between blue and red the turn continues past blue: red counts as 3
	double A = imax, M = imid;
	// With green smallest the hue lies between blue at 2 and red. Pure red ties green and blue at
	// 0 and keeps green as imin, so its hue comes out as 3, a full turn, not 0.
	if (imin == 1)
	{
		if (imax == 0)
			A = 3.;
		else
			M = 3.;
	}
	// The ratio is the middle primary's weight, which primary_weight made from lightness 2 (1 -
	// d), so t is the distance d. For (1, 0.184, 0) the lightness is 0.5, t is 0.75 and the model
	// hue 0.25.
	double t = 1. - linear_to_Lab_L(pm / pa) * 0.5;
	*H = hue_from_model_unit(t * A + (1. - t) * M, hue_unit);
}

void hsl_to_rgb(double *r, double *g, double *b, int hue_unit, int hue_mod, double H, double S, double L)
{
	hsl_to_rgb_cw(r, g, b, hue_unit, hue_mod, COLOUR_WR, COLOUR_WG, COLOUR_WB, H, S, L);
}

frgb_t hsl_to_frgb(int hue_unit, int hue_mod, double H, double S, double L)
{
	double r, g, b;
	hsl_to_rgb(&r, &g, &b, hue_unit, hue_mod, H, S, L);
	return {(float)r, (float)g, (float)b, 1.f};
}

void rgb_to_hsl(double *H, double *S, double *L, int hue_unit, double r, double g, double b)
{
	rgb_to_hsl_cw(H, S, L, hue_unit, COLOUR_WR, COLOUR_WG, COLOUR_WB, r, g, b);
}

void lrgb_to_hsl(double *H, double *S, double *L, int hue_unit, lrgb_t c)
{
	const double s = 1. / 32768.;
	rgb_to_hsl(H, S, L, hue_unit, c.r * s, c.g * s, c.b * s);
}

void frgb_to_hsl(double *H, double *S, double *L, int hue_unit, frgb_t c)
{
	rgb_to_hsl(H, S, L, hue_unit, c.r, c.g, c.b);
}

lrgb_t make_colour_hsl_cw_l(int hue_unit, int hue_mod, double wr, double wg, double wb, double H, double S, double L)
{
	double r, g, b;
	hsl_to_rgb_cw(&r, &g, &b, hue_unit, hue_mod, wr, wg, wb, H, S, L);
	// Done before the conversion, which would otherwise clip each channel by itself at 65535 and
	// shift the hue.
	colour_blowout_double_cw(&r, &g, &b, wr, wg, wb);
	return make_colour_lin(r, g, b, 1.);
}

frgb_t make_colour_hsl_cw_f(int hue_unit, int hue_mod, double wr, double wg, double wb, double H, double S, double L)
{
	double r, g, b;
	hsl_to_rgb_cw(&r, &g, &b, hue_unit, hue_mod, wr, wg, wb, H, S, L);
	colour_blowout_double_cw(&r, &g, &b, wr, wg, wb);
	return {(float)r, (float)g, (float)b, 1.f};
}

lrgb_t make_colour_hsl_l(int hue_unit, int hue_mod, double H, double S, double L)
{
	return make_colour_hsl_cw_l(hue_unit, hue_mod, COLOUR_WR, COLOUR_WG, COLOUR_WB, H, S, L);
}

frgb_t make_colour_hsl_f(int hue_unit, int hue_mod, double H, double S, double L)
{
	return make_colour_hsl_cw_f(hue_unit, hue_mod, COLOUR_WR, COLOUR_WG, COLOUR_WB, H, S, L);
}

// ---- Blow-out ----

void colour_blowout_double_cw(double *r, double *g, double *b, double wr, double wg, double wb)
{
	double m = fmax(*r, fmax(*g, *b));
	if (!(m > 1.)) return;
	double Y = wr * *r + wg * *g + wb * *b;
	if (Y >= 1.)
	{
		*r = *g = *b = 1.;
		return;
	}
	// Moves the channels towards the grey Y until the largest is 1. For (3.125, 0, 0) with the
	// default weights Y = 0.5 and t = 0.19, giving about (1, 0.405, 0.405), still of luminance
	// 0.5.
	double t = (1. - Y) / (m - Y);
	*r = *r * t + (1. - t) * Y;
	*g = *g * t + (1. - t) * Y;
	*b = *b * t + (1. - t) * Y;
}

void colour_blowout_double(double *r, double *g, double *b)
{
	colour_blowout_double_cw(r, g, b, COLOUR_WR, COLOUR_WG, COLOUR_WB);
}

void colour_blowout_int_cw(int32_t wr, int32_t wg, int32_t wb, uint32_t *r, uint32_t *g, uint32_t *b)
{
	uint32_t m = *r > *g ? *r : *g;
	if (*b > m) m = *b;
	if (m <= 32768) return;

	int64_t Y = (int64_t)wr * *r + (int64_t)wg * *g + (int64_t)wb * *b; // units of 2^-30
	// The limit is the largest Y for which Y >> 15 is still 32768, so the divisor m - Y15 below
	// stays positive.
	if (Y > 0x40007FFF)
	{
		*r = *g = *b = 32768;
		return;
	}
	int64_t Y15 = Y >> 15; // at most 32768 < m
	// t is the factor of colour_blowout_double_cw in 1.15, and k its grey share. With the default
	// weights (65536, 0, 0) has Y15 = 10486, t = 13263 and k = 6241, giving (32767, 6241, 6241):
	// rounding down can leave the largest channel just below 32768.
	int64_t t = ((1LL << 30) - (Y & ~(int64_t)0x7FFF)) / ((int64_t)m - Y15);
	int64_t k = ((32768 - t) * Y15) >> 15;
	auto apply = [&](uint32_t *c)
	{
		int64_t v = k + (int64_t)*c * t / 32768;
		*c = (uint32_t)(v > 32768 ? 32768 : v < 0 ? 0 : v);
	};
	apply(r);
	apply(g);
	apply(b);
}

void colour_blowout_int(uint32_t *r, uint32_t *g, uint32_t *b)
{
	colour_blowout_int_cw(COLOUR_WR_I, COLOUR_WG_I, COLOUR_WB_I, r, g, b);
}

// ---- W3C HSL ----

double w3_hueToRgb(double m1, double m2, double h)
{
	// h counts sixths of a turn; wrapping it into 0 to 6 lets w3_hsl_to_srgb8 pass h + 2 and h - 2
	// as they are.
	h -= 6. * floor(h / 6.);
	if (h < 1.) return m1 + (m2 - m1) * h;
	if (h < 3.) return m2;
	if (h < 4.) return m1 + (m2 - m1) * (4. - h);
	return m1;
}

xyz_t w3_hsl_to_srgb8(xyz_t *out, double hue, double s, double l)
{
	// m1 and m2 are the lowest and highest channel, with mean l. Hue 0, s = 1, l = 0.5 gives m1 =
	// 0, m2 = 1 and (255, 0, 0).
	double m2 = l <= 0.5 ? l * (s + 1.) : l + s - l * s;
	double m1 = 2. * l - m2;
	double h = hue / 60.;
	xyz_t v = {w3_hueToRgb(m1, m2, h + 2.) * 255., w3_hueToRgb(m1, m2, h) * 255.,
	           w3_hueToRgb(m1, m2, h - 2.) * 255.};
	if (out) *out = v;
	return v;
}

// ---- Colour sequences ----

static double seq_sine(double x, double amp, double offset, double f, double p)
{
	// f counts cycles per item and p is a phase in turns.
	return sin((f * x + p) * (2. * M_PI)) * amp + offset;
}

static uint16_t seq_channel_Lab(double v) { return v <= 0. ? 0 : lrgb_channel_from_double(Lab_L_to_linear(v)); }

lrgb_t get_colour_seq_fullarg(double x, double amp, double offset, const double *param)
{
	return {seq_channel_Lab(seq_sine(x, amp, offset, param[0], param[3])),
	        seq_channel_Lab(seq_sine(x, amp, offset, param[1], param[4])),
	        seq_channel_Lab(seq_sine(x, amp, offset, param[2], param[5])), 32768};
}

lrgb_t get_colour_seq(double x, const double *param) { return get_colour_seq_fullarg(x, 0.5, 0.5, param); }

lrgb_t get_colour_seq_linear(double x, double amp, double offset, const double *param)
{
	return {lrgb_channel_from_double(seq_sine(x, amp, offset, param[0], param[3])),
	        lrgb_channel_from_double(seq_sine(x, amp, offset, param[1], param[4])),
	        lrgb_channel_from_double(seq_sine(x, amp, offset, param[2], param[5])), 32768};
}

lrgb_t get_default_colour_seq(double x)
{
	static const double param[6] = {0.36, 0.187, 0.13, 0.2, 0.2, 0.2};
	lrgb_t c = get_colour_seq_fullarg(x + 1.5, 0.5, 0.5, param);
	// Replacing black also keeps Y above 0 for the division below.
	if (c.r == 0 && c.g == 0 && c.b == 0) c = make_colour_srgb_l(150, 40, 10, 255);

	// brighten along L*: dark colours gain the most
	const double s = 1. / 32768.;
	double Y = COLOUR_WR * c.r * s + COLOUR_WG * c.g * s + COLOUR_WB * c.b * s;
	double L = linear_to_Lab_L(Y);
	// One luminance factor for the three channels keeps the hue. L = 0.1 rises to 0.264, with k
	// about 4.3; L = 0.5 only to 0.516, with k about 1.07.
	double k = Lab_L_to_linear(L + sq(sq(1. - L)) * 0.25) / Y;
	auto scale = [k](uint16_t v) -> uint16_t
	{
		double r = v * k;
		return r >= 65535. ? 65535 : (uint16_t)r;
	};
	c.r = scale(c.r);
	c.g = scale(c.g);
	c.b = scale(c.b);
	return c;
}

// ---- Scaling and mixing ----

lrgb_t colour_mul(lrgb_t c, double k)
{
	const double s = 1. / 32768.;
	return {lrgb_channel_from_double(c.r * s * k), lrgb_channel_from_double(c.g * s * k),
	        lrgb_channel_from_double(c.b * s * k), 32768};
}

lrgb_t mix_colours(lrgb_t a, lrgb_t b, double t)
{
	const double s = 1. / 32768.;
	// Mixes linear light: halfway between black and white is 16384. A t outside 0 to 1
	// extrapolates, within the limits of the conversion.
	return {lrgb_channel_from_double(a.r * s * (1. - t) + b.r * s * t),
	        lrgb_channel_from_double(a.g * s * (1. - t) + b.g * s * t),
	        lrgb_channel_from_double(a.b * s * (1. - t) + b.b * s * t), 32768};
}

lrgb_t adjust_colour_lum(lrgb_t c, double lum)
{
	double H, S, Y;
	lrgb_to_hsl(&H, &S, &Y, 0, c);
	if (Y <= 0.) return make_grey_l(lum); // no hue to scale
	// A common factor scales the luminance and leaves the hue: a grey of 16384 has Y = 0.5, and
	// lum 0.25 gives 8192. Channels saturate at 65535, so lum is met only while none would pass
	// that.
	return colour_mul(c, lum / Y);
}
