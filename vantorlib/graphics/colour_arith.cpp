/*
 * Does sums, products, limits, differences and conversions on float colours and on 16-bit colours
 * where 32768 stands for 1.0. The functions keep no state: most take colours by value and return a
 * result, and a few write through pointers. Writes to 16-bit channels from doubles go through
 * lrgb_channel_from_double. The YUV part encodes linear pixels to levels 0 to 255 before applying
 * the matrix, and undoes the two steps in reverse order. The last function fills a float raster
 * from an array and may reuse or replace the raster it is handed.
 */
#include "vantorlib/graphics/colour_arith.h"

#include <cmath>

#include "vantorlib/graphics/colour.h"
#include "vantorlib/graphics/pixel_convert.h"
#include "vantorlib/graphics/transfer.h"

// ---- Float colours ----

frgb_t add_frgb(frgb_t a, frgb_t b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a}; }
frgb_t sub_frgb(frgb_t a, frgb_t b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a}; }
frgb_t mul_frgb(frgb_t a, frgb_t b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a}; }
frgb_t div_frgb(frgb_t a, frgb_t b) { return {a.r / b.r, a.g / b.g, a.b / b.b, a.a}; }
frgb_t add_frgba(frgb_t a, frgb_t b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
frgb_t mul_scalar_frgb(frgb_t c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
frgb_t mul_scalar_frgba(frgb_t c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }

// fminf and fmaxf skip a NaN operand, so these two give NaN only when r, g and b are all NaN.
float min_of_frgb(frgb_t c) { return fminf(c.r, fminf(c.g, c.b)); }
float max_of_frgb(frgb_t c) { return fmaxf(c.r, fmaxf(c.g, c.b)); }

// Both comparisons are false for NaN, so a NaN comes back unchanged.
static inline float limit01(float x) { return x < 0.f ? 0.f : x > 1.f ? 1.f : x; }

void rangelimit_frgb(frgb_t *c)
{
	c->r = limit01(c->r);
	c->g = limit01(c->g);
	c->b = limit01(c->b);
}

frgb_t frgb_diff(frgb_t a, frgb_t b)
{
	return {fabsf(a.r - b.r), fabsf(a.g - b.g), fabsf(a.b - b.b), fabsf(a.a - b.a)};
}

frgb_t frgb_perceptual_diff(frgb_t a, frgb_t b)
{
	auto d = [](float x, float y) { return (float)fabs(linear_to_Lab_L(x) - linear_to_Lab_L(y)); };
	return {d(a.r, b.r), d(a.g, b.g), d(a.b, b.b), d(a.a, b.a)};
}

frgb_t func1_frgb(float (*f)(float), frgb_t c) { return {f(c.r), f(c.g), f(c.b), c.a}; }

double frgb_to_grey_level(frgb_t c) { return 0.16 * c.r + 0.73 * c.g + 0.11 * c.b; }

// ---- 1.15 colours ----

static inline uint16_t cap_32768(int32_t v) { return (uint16_t)(v > 32768 ? 32768 : v); }

// The channels are promoted to int before adding, so even 65535 + 65535 cannot wrap ahead of the
// cap. 20000 + 20000 gives 32768.
lrgb_t add_lrgb(lrgb_t a, lrgb_t b)
{
	return {cap_32768(a.r + b.r), cap_32768(a.g + b.g), cap_32768(a.b + b.b), cap_32768(a.a + b.a)};
}

int min_of_lrgb(lrgb_t c)
{
	int m = c.r < c.g ? c.r : c.g;
	return m < c.b ? m : c.b;
}

int max_of_lrgb(lrgb_t c)
{
	int m = c.r > c.g ? c.r : c.g;
	return m > c.b ? m : c.b;
}

static inline uint16_t scale_channel(uint16_t c, int32_t k)
{
	// Adding half of 32768 before the shift rounds to nearest: c = 3 with k = 16384 gives 65536 >>
	// 15 = 2. The product needs 64 bits for a large k, and a negative k ends at 0.
	int64_t v = ((int64_t)c * k + 16384) >> 15;
	return (uint16_t)(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

lrgb_t mul_scalar_lrgb(lrgb_t c, int32_t k)
{
	return {scale_channel(c.r, k), scale_channel(c.g, k), scale_channel(c.b, k), c.a};
}

lrgb_t mul_scalar_lrgba(lrgb_t c, int32_t k)
{
	return {scale_channel(c.r, k), scale_channel(c.g, k), scale_channel(c.b, k), scale_channel(c.a, k)};
}

int is0_col(lrgb_t c) { return c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0; }

// ---- Channels by number ----

double get_lrgb_channel(lrgb_t c, int i)
{
	switch (i)
	{
	case 0:
		return c.r / 32768.;
	case 1:
		return c.g / 32768.;
	case 2:
		return c.b / 32768.;
	case 3:
		return c.a / 32768.;
	default:
		return 0.;
	}
}

double get_frgb_channel(int i, frgb_t c)
{
	switch (i)
	{
	case 0:
		return c.r;
	case 1:
		return c.g;
	case 2:
		return c.b;
	case 3:
		return c.a;
	default:
		return 0.;
	}
}

void set_lrgb_channel(lrgb_t *c, int i, double v)
{
	// Any other channel number leaves p null, so the colour is not touched.
	uint16_t *p = i == 0 ? &c->r : i == 1 ? &c->g : i == 2 ? &c->b : i == 3 ? &c->a : nullptr;
	if (p) *p = lrgb_channel_from_double(v);
}

void set_frgb_channel(frgb_t *c, int i, double v)
{
	float *p = i == 0 ? &c->r : i == 1 ? &c->g : i == 2 ? &c->b : i == 3 ? &c->a : nullptr;
	if (p) *p = (float)v;
}

// ---- Triples ----

void lrgb_to_rgb(lrgb_t c, double *r, double *g, double *b)
{
	*r = c.r / 32768.;
	*g = c.g / 32768.;
	*b = c.b / 32768.;
}

void frgb_to_rgb(double *r, double *g, double *b, frgb_t c)
{
	*r = c.r;
	*g = c.g;
	*b = c.b;
}

xyz_t lrgb_to_xyz(lrgb_t c) { return {c.r / 32768., c.g / 32768., c.b / 32768.}; }
xyz_t frgb_to_xyz(frgb_t c) { return {c.r, c.g, c.b}; }

lrgb_t xyz_to_col(xyz_t v)
{
	return {lrgb_channel_from_double(v.x), lrgb_channel_from_double(v.y), lrgb_channel_from_double(v.z), 32768};
}

lrgb_t xyz_to_lrgb(xyz_t v) { return xyz_to_col(v); }

frgb_t xyz_to_frgb(xyz_t v) { return {(float)v.x, (float)v.y, (float)v.z, 1.f}; }

// ---- YUV ----

double frgb_to_yuv_y(frgb_t c) { return 0.2569 * c.r + 0.5044 * c.g + 0.0979 * c.b + 16.; }
// The three weights add up to 0, so a grey gives exactly the centre 128, up to rounding. The same
// holds for V.
double frgb_to_yuv_u(frgb_t c) { return -0.1483 * c.r - 0.2911 * c.g + 0.4394 * c.b + 128.; }
double frgb_to_yuv_v(frgb_t c) { return 0.4394 * c.r - 0.3679 * c.g - 0.0715 * c.b + 128.; }
xyz_t frgb_to_yuv(frgb_t c) { return {frgb_to_yuv_y(c), frgb_to_yuv_u(c), frgb_to_yuv_v(c)}; }

frgb_t yuv_to_frgb(xyz_t yuv)
{
	// The factor is 255 / 219: Y = 16 maps to level 0 and Y = 235 to level 255. U and V are
	// centred on 0 before the matrix.
	double y = (yuv.x - 16.) * 1.1643835616438356, u = yuv.y - 128., v = yuv.z - 128.;
	return {(float)s8lrgb(y + 1.596 * v), (float)s8lrgb(y - 0.813 * v - 0.391 * u), (float)s8lrgb(y + 2.018 * u),
	        1.f};
}

// Linear pixel to encoded levels 0 to 255.
static frgb_t encoded_255(frgb_t p) { return mul_scalar_frgb(lsrgb_fast_frgb(p), 255.f); }

void frgb_2x2_to_yuv420(const frgb_t *row0, const frgb_t *row1, float *y, float *u, float *v)
{
	const frgb_t p[4] = {row0[0], row0[1], row1[0], row1[1]};
	frgb_t sum = {0.f, 0.f, 0.f, 0.f};
	for (int i = 0; i < 4; i++)
	{
		y[i] = (float)frgb_to_yuv_y(encoded_255(p[i]));
		sum = add_frgb(sum, p[i]);
	}
	// The chroma comes from the mean of the four linear pixels, encoded after averaging, whereas
	// each Y is encoded from its own pixel. Averaging encoded levels would give a different
	// colour.
	frgb_t avg = encoded_255(mul_scalar_frgb(sum, 0.25f));
	*u = (float)frgb_to_yuv_u(avg);
	*v = (float)frgb_to_yuv_v(avg);
}

// ---- Float array to raster ----

raster_t convert_float_array_to_frgb(const float *values, xyi_t dim, raster_t *old)
{
	raster_t r;
	// On reuse the returned raster and *old share one float plane, and so they do after a
	// replacement below. Only one of the two may be freed.
	if (old && old->frgb && old->dim.x == dim.x && old->dim.y == dim.y)
		r = *old;
	else
	{
		if (old) free_raster(old);
		r = make_raster(NULL, dim, xyi(0, 0), RASTER_MODE_FRGB);
		if (old) *old = r;
	}
	// If the allocation failed, values is not read and the caller gets a raster without a float
	// plane, which *old then holds too.
	if (r.frgb == NULL) return r;

	uint64_t n = raster_pixel_count(dim);
	for (uint64_t i = 0; i < n; i++) r.frgb[i] = {values[i], values[i], values[i], 1.f};
	return r;
}
