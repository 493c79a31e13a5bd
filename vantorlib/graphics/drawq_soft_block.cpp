// Sections: lanes; shapes; blits; block to pixels.
// The block renderers of the software renderer. Shapes are evaluated four horizontally adjacent pixels at a time,
// by one template over two lane types: SSE registers, and a scalar twin that computes every lane with the same
// tables and the same operations, so that both give the same bytes.
// Index: Lanes, Shapes, Blits, Block to pixels.
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include "vantorlib/graphics/drawq_soft.h"
#include "vantorlib/graphics/drawq_types.h"
#include "vantorlib/graphics/pixel_convert.h"
#include "vantorlib/graphics/screen_convert.h"
#include "vantorlib/math/fast_approx.h"

// Adds queue entries to a block of four float planes and turns the finished block into 8-bit
// pixels. The shape renderers work out distances from the shape for four neighbouring pixels, skip
// the group when none is within reach, and weight the entry's colour with table-driven falloffs;
// they store four floats at a time, so side must be a multiple of 4. The blit reads source pixels
// in their stored format and weights them one output pixel at a time. dqs_block_to_srgb comes
// last, after the sector's entries. force_scalar is the one variable kept between calls.
static int force_scalar;

void dqs_set_scalar(int scalar) { force_scalar = scalar; }

static int use_simd(void) { return !force_scalar && check_ssse3() && check_sse41(); }

// ---- Lanes ----

struct lanes_sse
{
	__m128 v;
};
struct lanes_scalar
{
	float v[4];
};

// The unnamed first argument carries no value; it picks the overload for the lane type inside the
// templates.
static inline lanes_sse set1(lanes_sse, float a) { return {_mm_set1_ps(a)}; }
static inline lanes_sse ramp(lanes_sse, float a) { return {_mm_setr_ps(a, a + 1.f, a + 2.f, a + 3.f)}; }
static inline lanes_sse load(lanes_sse, const float *p) { return {_mm_loadu_ps(p)}; }
static inline void store(float *p, lanes_sse a) { _mm_storeu_ps(p, a.v); }
static inline lanes_sse operator+(lanes_sse a, lanes_sse b) { return {_mm_add_ps(a.v, b.v)}; }
static inline lanes_sse operator-(lanes_sse a, lanes_sse b) { return {_mm_sub_ps(a.v, b.v)}; }
static inline lanes_sse operator*(lanes_sse a, lanes_sse b) { return {_mm_mul_ps(a.v, b.v)}; }
static inline lanes_sse lsqrt(lanes_sse a) { return {_mm_sqrt_ps(a.v)}; }
static inline lanes_sse gauss(lanes_sse a) { return {_mm_gaussian_d1_ps(a.v)}; }
static inline lanes_sse erfr(lanes_sse a) { return {_mm_erfr_d1_ps(a.v)}; }
// whether any lane has lo < a < hi
static inline int any_within(lanes_sse a, float lo, float hi)
{
	return _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(a.v, _mm_set1_ps(lo)), _mm_cmplt_ps(a.v, _mm_set1_ps(hi))));
}
// whether any lane has a > lo and b < hi
static inline int any_span(lanes_sse a, lanes_sse b, float lo, float hi)
{
	return _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(a.v, _mm_set1_ps(lo)), _mm_cmplt_ps(b.v, _mm_set1_ps(hi))));
}

// The scalar lanes of _mm_gaussian_d1_ps and _mm_erfr_d1_ps: the same clamps, indices and polynomials.
static inline float gauss_lane(float x)
{
	float ax = fabsf(x);
	ax = ax < 4.f ? ax : 4.f;
	// From 65536 on, neighbouring floats lie 1/128 apart, so the sum's low mantissa bits hold ax
	// in steps of 1/128. The mask drops the exponent and the lowest bit, which gives an even
	// index, the start of a pair of coefficients: ax = 1 gives 128, the clamp at 4 gives 512.
	const float *c = &fastgauss_lut_d1[float_as_u32(ax + 65536.f) & 0x7FFFFE];
	return c[0] + c[1] * ax;
}
// Clamps at both ends, since x keeps its sign here. A NaN fails the first comparison and turns
// into 4, so the index stays between 0 and 512.
static inline float erfr_lane(float x)
{
	x = x < 4.f ? x : 4.f;
	x = x > -4.f ? x : -4.f;
	// 131076 is 131072 + 4: the 4 makes the offset non-negative, and floats from 131072 on lie
	// 1/64 apart. So x = -4 gives index 0, x = 0 gives 256 and x = 4 gives 512.
	const float *c = &fasterfr_lut_d1[float_as_u32(x + 131076.f) & 0x7FFFFE];
	return c[0] + c[1] * x;
}

#define LANEWISE(expr)                                                                                                 \
	lanes_scalar r;                                                                                                \
	for (int i = 0; i < 4; i++) r.v[i] = (expr);                                                                   \
	return r
static inline lanes_scalar set1(lanes_scalar, float a) { LANEWISE(a); }
static inline lanes_scalar ramp(lanes_scalar, float a) { LANEWISE(a + (float)i); }
static inline lanes_scalar load(lanes_scalar, const float *p) { LANEWISE(p[i]); }
static inline void store(float *p, lanes_scalar a) { memcpy(p, a.v, sizeof a.v); }
static inline lanes_scalar operator+(lanes_scalar a, lanes_scalar b) { LANEWISE(a.v[i] + b.v[i]); }
static inline lanes_scalar operator-(lanes_scalar a, lanes_scalar b) { LANEWISE(a.v[i] - b.v[i]); }
static inline lanes_scalar operator*(lanes_scalar a, lanes_scalar b) { LANEWISE(a.v[i] * b.v[i]); }
static inline lanes_scalar lsqrt(lanes_scalar a) { LANEWISE(sqrtf(a.v[i])); }
static inline lanes_scalar gauss(lanes_scalar a) { LANEWISE(gauss_lane(a.v[i])); }
static inline lanes_scalar erfr(lanes_scalar a) { LANEWISE(erfr_lane(a.v[i])); }
#undef LANEWISE
static inline int any_within(lanes_scalar a, float lo, float hi)
{
	int m = 0;
	for (int i = 0; i < 4; i++) m |= a.v[i] > lo && a.v[i] < hi;
	return m;
}
static inline int any_span(lanes_scalar a, lanes_scalar b, float lo, float hi)
{
	int m = 0;
	for (int i = 0; i < 4; i++) m |= a.v[i] > lo && b.v[i] < hi;
	return m;
}

// Distances that can matter, in radii.
static const float reach = 2.96f;

// Adds w times (c0, c1, c2, c3) into the four planes at index k.
template <class V> static inline void add_colour(float *block, int plane_size, int k, V w, const float c[4])
{
	for (int ch = 0; ch < 4; ch++)
	{
		float *q = &block[ch * plane_size + k];
		store(q, load(w, q) + w * set1(w, c[ch]));
	}
}

// ---- Shapes ----

template <class V> static void line_thin(const float *p, float *block, int side, int plane_size, int x0, int y0)
{
	const V z = {};
	const V r1x = set1(z, p[DQP_LINE_R1X]), r1y = set1(z, p[DQP_LINE_R1Y]), r2x = set1(z, p[DQP_LINE_R2X]);
	const V c = set1(z, p[DQP_LINE_COS]), s = set1(z, p[DQP_LINE_SIN]);
	const float col[4] = {p[DQP_LINE_R], p[DQP_LINE_G], p[DQP_LINE_B], p[DQP_LINE_A]};
	for (int j = 0; j < side; j++)
	{
		const V y = set1(z, (float)(y0 + j));
		for (int i = 0; i < side; i += 4)
		{
			const V x = ramp(z, (float)(x0 + i));
			// Turns the pixel into the line's own frame, where the line runs along rx. The results
			// are compared with reach without further scaling, so the stored cosine, sine and end
			// positions must already be in radii.
			const V rx = x * c - y * s, ry = x * s + y * c;
			const V d1 = rx - r1x, d2 = rx - r2x, dq = ry - r1y;
			// Decided for the group: when one pixel is near enough, the other three are computed
			// too, and larger distances are clamped in the lookups.
			if (!any_span(d1, d2, -reach, reach) || !any_within(dq, -reach, reach)) continue;
			add_colour(block, plane_size, j * side + i, (erfr(d1) - erfr(d2)) * gauss(dq), col);
		}
	}
}

// rad multiplies pixel distances, so it counts radii per pixel: with 0.5, a pixel 4 away is at
// distance 2, within reach, while one 6 away is at 3, beyond it.
template <class V> static void point(const float *p, float *block, int side, int plane_size, int x0, int y0)
{
	const V z = {};
	const V px = set1(z, p[DQP_POINT_X]), py = set1(z, p[DQP_POINT_Y]), rad = set1(z, p[DQP_POINT_RAD]);
	const float col[4] = {p[DQP_POINT_R], p[DQP_POINT_G], p[DQP_POINT_B], 1.f};
	for (int j = 0; j < side; j++)
	{
		const V dy = (set1(z, (float)(y0 + j)) - py) * rad;
		for (int i = 0; i < side; i += 4)
		{
			const V dx = (ramp(z, (float)(x0 + i)) - px) * rad;
			const V d = lsqrt(dx * dx + dy * dy);
			// The lower bound is below zero because the test is strict and a pixel right on the
			// point has distance 0.
			if (!any_within(d, -1.f, reach)) continue;
			add_colour(block, plane_size, j * side + i, gauss(d), col);
		}
	}
}

// The rectangle's coverage of four pixels, or 0 when none of them is within reach of it.
template <class V> static inline int rect_cover(const float *p, V x, V y, V *w)
{
	const V z = {};
	const V rad = set1(z, p[DQP_RECT_RAD]);
	// Signed distances from the two edges. With rad 1 and edges at 10 and 20, x = 15 gives 5 and
	// -5 and passes the test below, while x = 5 gives -5 and -15 and fails it.
	const V d0x = (x - set1(z, p[DQP_RECT_X0])) * rad, d1x = (x - set1(z, p[DQP_RECT_X1])) * rad;
	const V d0y = (y - set1(z, p[DQP_RECT_Y0])) * rad, d1y = (y - set1(z, p[DQP_RECT_Y1])) * rad;
	// *w is left unset here, so callers must look at the return value first.
	if (!any_span(d0x, d1x, -reach, reach) || !any_span(d0y, d1y, -reach, reach)) return 0;
	*w = (erfr(d0x) - erfr(d1x)) * (erfr(d0y) - erfr(d1y));
	return 1;
}

template <class V> static void rect_full(const float *p, float *block, int side, int plane_size, int x0, int y0)
{
	const V z = {};
	const float col[4] = {p[DQP_RECT_R], p[DQP_RECT_G], p[DQP_RECT_B], 1.f};
	for (int j = 0; j < side; j++)
		for (int i = 0; i < side; i += 4)
		{
			V w;
			if (rect_cover(p, ramp(z, (float)(x0 + i)), set1(z, (float)(y0 + j)), &w))
				add_colour(block, plane_size, j * side + i, w, col);
		}
}

// Multiplies instead of adding, so it darkens only what earlier entries put in the block. Coverage
// 1 with an intensity of 0.25 leaves 0.75 of each plane, alpha included.
template <class V> static void black_rect(const float *p, float *block, int side, int plane_size, int x0, int y0)
{
	const V z = {};
	const V one = set1(z, 1.f), in = set1(z, p[DQP_RECT_INTENSITY]);
	for (int j = 0; j < side; j++)
		for (int i = 0; i < side; i += 4)
		{
			V w;
			if (!rect_cover(p, ramp(z, (float)(x0 + i)), set1(z, (float)(y0 + j)), &w)) continue;
			const V f = one - w * in;
			for (int ch = 0; ch < 4; ch++)
			{
				float *q = &block[ch * plane_size + j * side + i];
				store(q, load(z, q) * f);
			}
		}
}

#define DQS_DISPATCH(name, impl)                                                                                       \
	void name(const float *p, float *block, int side, int plane_size, int x0, int y0)                              \
	{                                                                                                              \
		if (use_simd())                                                                                        \
			impl<lanes_sse>(p, block, side, plane_size, x0, y0);                                           \
		else                                                                                                   \
			impl<lanes_scalar>(p, block, side, plane_size, x0, y0);                                        \
	}
DQS_DISPATCH(dqsb_draw_line_thin_add, line_thin)
DQS_DISPATCH(dqsb_draw_point_add, point)
DQS_DISPATCH(dqsb_draw_rect_full_add, rect_full)
DQS_DISPATCH(dqsb_draw_black_rect, black_rect)
#undef DQS_DISPATCH

void dqsb_draw_plain_fill_add(const float *p, float *block, int side, int plane_size, int x0, int y0)
{
	const float col[4] = {p[DQP_FILL_R], p[DQP_FILL_G], p[DQP_FILL_B], 1.f};
	// No distances are needed, so x0 and y0 go unused and the whole block gets the colour.
	for (int ch = 0; ch < 4; ch++)
		for (int k = 0; k < side * side; k++) block[ch * plane_size + k] += col[ch];
}

// ---- Blits ----

// Bytes an image of w x h pixels takes in a format, 0 for a format that reads as nothing.
static uint64_t blit_bytes(int fmt, int64_t w, int64_t h)
{
	switch (fmt)
	{
	case 0:
		return (uint64_t)(w * h * 16);
	case 1:
	case 2:
	case 31:
		return (uint64_t)(w * h * 4);
	case 3:
		return (uint64_t)(w * h * 8);
	case 10: // the luma plane, the U plane of w h / 4, then V up to its last chroma sample
		// Holds for odd sizes too: 5 x 5 gives 25 + 6 + 4 + 2 + 1 = 38 bytes, and the last V
		// sample is read at byte 37.
		return (uint64_t)(w * h + (w * h) / 4 + ((h - 1) / 2) * (w / 2) + (w - 1) / 2 + 1);
	default:
		return 0;
	}
}

static frgb_t dqs_raw_yuv_to_lrgb(int Y, int U, int V)
{
	// Luma runs from 16 to 235: 235 gives 219 * 1.1643835, about 255, and so 1 after the scaling.
	// Chroma is centred on 128, so 128 adds no colour.
	const float y = (Y - 16) * 1.1643835f, u = (float)(U - 128), v = (float)(V - 128);
	float c[3] = {y + 1.596f * v, y - 0.813f * v - 0.391f * u, y + 2.018f * u};
	for (auto &x : c)
	{
		x *= 1.f / 255.f;
		// Squaring stands in for the gamma curve: 0.5 becomes 0.25 linear.
		x *= x;
	}
	return {c[0], c[1], c[2], 1.f};
}

static frgb_t dqs_read_frgb_pixel(const uint8_t *im, int64_t i)
{
	frgb_t v;
	memcpy(&v, &im[i * 16], 16);
	return v;
}
static frgb_t dqs_read_sqrgb_pixel(const uint8_t *im, int64_t i)
{
	sqrgb_t s;
	memcpy(&s, &im[i * 4], 4);
	frgb_t v;
	_mm_storeu_ps(&v.r, _mm_sqrgb_to_ps(s));
	return v;
}
static frgb_t dqs_read_srgb_pixel(const uint8_t *im, int64_t i)
{
	srgb_t s;
	memcpy(&s, &im[i * 4], 4);
	frgb_t v;
	_mm_storeu_ps(&v.r, _mm_srgb_to_ps(s));
	return v;
}
static frgb_t dqs_read_lrgb_pixel(const uint8_t *im, int64_t i)
{
	lrgb_t s;
	memcpy(&s, &im[i * 8], 8);
	const float k = 1.f / 32768.f;
	return {s.r * k, s.g * k, s.b * k, 1.f};
}
// One float channel shown as red, as the kernel shows it.
static frgb_t dqs_read_f1_pixel(const uint8_t *im, int64_t i)
{
	float v;
	memcpy(&v, &im[i * 4], 4);
	return {v, 0.f, 0.f, 1.f};
}
static frgb_t dqs_read_yuv420p8_pixel(const uint8_t *im, int64_t w, int64_t h, int64_t x, int64_t y)
{
	// One chroma sample serves 2 x 2 pixels. In an 8 x 4 image, x = 5, y = 3 gives c = 4 + 2 = 6,
	// so U is read at 32 + 6 and V at 32 + 8 + 6.
	const int64_t c = (y / 2) * (w / 2) + x / 2, plane = (w * h) / 4;
	return dqs_raw_yuv_to_lrgb(im[y * w + x], im[w * h + c], im[w * h + plane + c]);
}

// Flat up to knee, then linear down to 0 at distance s when slope is negative. With knee 0, s 1
// and slope -1, a distance of 0.25 weighs 0.75.
static inline float dqs_calc_flattop_weight(float d, float knee, float s, float slope)
{
	d = fabsf(d);
	return slope * ((d > knee ? d : knee) - s);
}

// Flat-top filtered value of the image at source position q.
static frgb_t dqs_image_filter_flattop(const uint8_t *im, int fmt, int64_t w, int64_t h, xyf_t q, xyf_t s, xyf_t slope)
{
	// The knee is the distance of s from the nearest whole number: 0 for s = 1 or 2, 0.25 for
	// 2.25, 0.5 for 2.5.
	const float kx = 0.5f - fabsf(fmodf(s.x, 1.f) - 0.5f), ky = 0.5f - fabsf(fmodf(s.y, 1.f) - 0.5f);
	// Only pixels inside the image take part; beyond its edge nothing is added, and the loops may
	// be empty. With q.x = 3.25 and s.x = 1 the range is 3 to 4, weighted 0.75 and 0.25 at a slope
	// of -1.
	const int64_t ia = (int64_t)fmaxf(0.f, ceilf(q.x - s.x)),
	              ib = (int64_t)fminf((float)(w - 1), floorf(q.x + s.x));
	const int64_t ja = (int64_t)fmaxf(0.f, ceilf(q.y - s.y)),
	              jb = (int64_t)fminf((float)(h - 1), floorf(q.y + s.y));
	frgb_t sum = {0, 0, 0, 0};
	for (int64_t j = ja; j <= jb; j++)
	{
		const float wy = dqs_calc_flattop_weight(q.y - (float)j, ky, s.y, slope.y);
		for (int64_t i = ia; i <= ib; i++)
		{
			const float wgt = dqs_calc_flattop_weight(q.x - (float)i, kx, s.x, slope.x) * wy;
			const int64_t k = j * w + i;
			frgb_t v = fmt == 0    ? dqs_read_frgb_pixel(im, k)
			           : fmt == 1  ? dqs_read_sqrgb_pixel(im, k)
			           : fmt == 2  ? dqs_read_srgb_pixel(im, k)
			           : fmt == 3  ? dqs_read_lrgb_pixel(im, k)
			           : fmt == 31 ? dqs_read_f1_pixel(im, k)
			                       : dqs_read_yuv420p8_pixel(im, w, h, i, j);
			sum.r += v.r * wgt, sum.g += v.g * wgt, sum.b += v.b * wgt, sum.a += v.a * wgt;
		}
	}
	// Not divided by the total weight: slope has to bring the scale.
	return sum;
}

void dqsb_blit_sprite_flattop(const float *p, float *block, int side, int plane_size, int x0, int y0,
                              const uint8_t *data, size_t data_size)
{
	int32_t v[5];
	// Offset halves, width and height are integers stored as bits among the float parameters, so
	// they are copied and not converted.
	memcpy(v, p, sizeof v - 4);
	memcpy(&v[4], &p[DQP_BLIT_FORMAT], 4);
	const uint64_t offset = (uint64_t)(uint32_t)v[0] | (uint64_t)(uint32_t)v[1] << 32;
	const int64_t w = v[2], h = v[3];
	const int fmt = v[4];
	const uint64_t bytes = blit_bytes(fmt, w, h);
	// offset is compared with data_size first, so that the subtraction cannot wrap round. An image
	// that does not fit is not drawn.
	if (w <= 0 || h <= 0 || bytes == 0 || offset > data_size || bytes > data_size - offset) return;
	const uint8_t *im = &data[offset];

	const xyf_t sc = {p[DQP_BLIT_SX], p[DQP_BLIT_SY]}, pos = {p[DQP_BLIT_PX], p[DQP_BLIT_PY]};
	// sc is source pixels per output pixel. The filter reaches at least 1, so enlarging still
	// blends neighbours: with sc 0.5 and pos 0, output pixel 3 reads position 1.5 and takes half
	// of pixel 1 and half of pixel 2 at a slope of -1.
	const xyf_t s = {fmaxf(1.f, sc.x), fmaxf(1.f, sc.y)}, slope = {p[DQP_BLIT_SLOPE_X], p[DQP_BLIT_SLOPE_Y]};
	// The size limit keeps infinity, which equals its own floor, away from the conversion to an
	// integer. Format 10 goes the long way because the short loop has no reader for it.
	if (sc.x == 1.f && sc.y == 1.f && slope.x == -1.f && slope.y == -1.f && pos.x == floorf(pos.x) &&
	    pos.y == floorf(pos.y) && fabsf(pos.x) < 1e9f && fabsf(pos.y) < 1e9f && fmt != 10)
	{
		// unscaled at a whole offset: the tent weighs the pixel under each one 1 and its neighbours 0
		for (int j = 0; j < side; j++)
		{
			const int64_t y = (int64_t)(y0 + j) + (int64_t)pos.y;
			if (y < 0 || y >= h) continue;
			for (int i = 0; i < side; i++)
			{
				const int64_t x = (int64_t)(x0 + i) + (int64_t)pos.x;
				if (x < 0 || x >= w) continue;
				const int64_t n = y * w + x;
				const frgb_t c = fmt == 0   ? dqs_read_frgb_pixel(im, n)
				                 : fmt == 1 ? dqs_read_sqrgb_pixel(im, n)
				                 : fmt == 2 ? dqs_read_srgb_pixel(im, n)
				                 : fmt == 3 ? dqs_read_lrgb_pixel(im, n)
				                            : dqs_read_f1_pixel(im, n);
				const int k = j * side + i;
				block[k] += c.r;
				block[plane_size + k] += c.g;
				block[2 * plane_size + k] += c.b;
				block[3 * plane_size + k] += c.a;
			}
		}
		return;
	}
	for (int j = 0; j < side; j++)
		for (int i = 0; i < side; i++)
		{
			const xyf_t q = {sc.x * ((float)(x0 + i) + pos.x), sc.y * ((float)(y0 + j) + pos.y)};
			const frgb_t c = dqs_image_filter_flattop(im, fmt, w, h, q, s, slope);
			const int k = j * side + i;
			block[k] += c.r;
			block[plane_size + k] += c.g;
			block[2 * plane_size + k] += c.b;
			block[3 * plane_size + k] += c.a;
		}
}

// ---- Block to pixels ----

// Byte shifts of r, g, b, a in a 32-bit pixel for each byte order.
static const int order_shift[4][4] = {{0, 8, 16, 24}, {24, 8, 16, 0}, {16, 8, 0, 24}, {8, 16, 24, 0}};

static void block_to_srgb_scalar(uint32_t *out, const float *block, int pitch, const int *sh, xyi_t dim, int side,
                                 int plane_size, int from)
{
	for (int j = 0; j < dim.y; j++)
		for (int i = from; i < dim.x; i++)
		{
			uint32_t px = 0;
			for (int ch = 0; ch < 4; ch++)
			{
				const float v = fast_lsrgbf(block[ch * plane_size + j * side + i]) * 255.f;
				// Nothing is clamped here, so v has to stay within 0 to 255, or its bits would run
				// into another channel. lrintf rounds by the current mode, as _mm_cvtps_epi32 does
				// in the SIMD version.
				px |= (uint32_t)lrintf(v) << sh[ch];
			}
			out[(size_t)j * pitch + i] = px;
		}
}

// The attribute lets this function use instructions beyond the file's baseline, so it may be
// called only after use_simd has agreed.
__attribute__((target("ssse3,sse4.1"))) static void
block_to_srgb_simd(uint32_t *out, const float *block, int pitch, const int *sh, xyi_t dim, int side, int plane_size)
{
	// Whole groups of four: a width of 1366 gives 1364. Storing a full group for the last 2 pixels
	// would write past the visible width, so the scalar code does them.
	const int whole = dim.x & ~3;
	const __m128 k255 = _mm_set1_ps(255.f);
	for (int j = 0; j < dim.y; j++)
		for (int i = 0; i < whole; i += 4)
		{
			__m128i px = _mm_setzero_si128();
			for (int ch = 0; ch < 4; ch++)
			{
				__m128 v = _mm_mul_ps(
				    _mm_frgb_to_srgb(_mm_loadu_ps(&block[ch * plane_size + j * side + i])), k255);
				px = _mm_or_si128(px, _mm_sll_epi32(_mm_cvtps_epi32(v), _mm_cvtsi32_si128(sh[ch])));
			}
			_mm_storeu_si128((__m128i *)&out[(size_t)j * pitch + i], px);
		}
	if (whole < dim.x) block_to_srgb_scalar(out, block, pitch, sh, dim, side, plane_size, whole);
}

void dqs_block_to_srgb(uint32_t *out, float *block, int pitch, int byte_order, xyi_t dim, int sector_size,
                       int plane_size)
{
	const int *sh = order_shift[byte_order & 3];
	const int side = 1 << sector_size;
	if (use_simd())
		block_to_srgb_simd(out, block, pitch, sh, dim, side, plane_size);
	else
		block_to_srgb_scalar(out, block, pitch, sh, dim, side, plane_size, 0);
}
