/*
 * Converts pixels between linear 16-bit, float, sRGB byte and packed square-root forms, one at a
 * time, in scalar code and in SSE lanes. Float is the common middle form: the raster readers pick
 * a plane, decode its pixel and, for sRGB output, encode it again through lookup tables. Raster
 * access checks the index against the pixel count first. The square-root averages work on the
 * packed fields directly, and the channel-count conversion at the end stands apart from the pixel
 * types.
 */
#include "vantorlib/graphics/pixel_convert.h"

#include <cmath>
#include <cstring>

#include "vantorlib/graphics/transfer.h"
#include "vantorlib/math/bit_tricks.h"
#include "vantorlib/math/fast_approx.h"
#include "vantorlib/math/scalar_math.h"

// Limited to 0 to 1; NaN gives 0.
static inline float clamp01_nan0(float x)
{
	// Written as a negated test because any comparison with NaN is false, so NaN leaves here along
	// with zero and the negatives.
	if (!(x > 0.f)) return 0.f;
	return x < 1.f ? x : 1.f;
}

// A raster with a negative side counts 0 pixels, so every index is refused. The presence of a
// plane is checked separately by the callers.
static inline int index_in_raster(size_t index, const raster_t &r) { return index < raster_pixel_count(r.dim); }

// ---- Single pixels ----

frgb_t clamp_frgba(frgb_t p)
{
	p.r = rangelimitf(p.r, 0.f, 1.f);
	p.g = rangelimitf(p.g, 0.f, 1.f);
	p.b = rangelimitf(p.b, 0.f, 1.f);
	p.a = rangelimitf(p.a, 0.f, 1.f);
	return p;
}

frgb_t lrgb_to_frgb(lrgb_t p)
{
	// 32768 stands for 1.0; larger channel values are kept and give floats above 1, up to just
	// under 2.
	const float s = 1.f / 32768.f;
	return {p.r * s, p.g * s, p.b * s, p.a * s};
}

static const float *slrgb_float_table()
{
	// The table is looked up once, on the first call, and the pointer kept.
	static const float *t = get_lut_slrgb().flut;
	return t;
}

frgb_t srgb_to_frgb(srgb_t p)
{
	static const float *t = slrgb_float_table();
	return {t[p.r], t[p.g], t[p.b], t[p.a]};
}

#define SQ10_SCALE 9.5553969e-07f  // 1 / 1023^2
#define SQ12_SCALE 5.97212306e-08f // 1 / 4092^2

// Red sits in bits 0-9, green in 10-21 and blue in 22-31, each holding a square root. Red 512
// gives 512 * 512 / 1023^2, about 0.2505.
frgb_t sqrgb_to_frgb(sqrgb_t p)
{
	float vr = (float)(p & 1023), vg = (float)((p >> 10) & 4095), vb = (float)(p >> 22);
	return {vr * vr * SQ10_SCALE, vg * vg * SQ12_SCALE, vb * vb * SQ10_SCALE, 1.f};
}

lrgb_t frgb_to_lrgb(frgb_t p)
{
	// adding 256 in float puts round(x * 32768) (ties to even) in the low mantissa bits
	return {
	    (uint16_t)float_to_fixedpoint_15(clamp01_nan0(p.r)), (uint16_t)float_to_fixedpoint_15(clamp01_nan0(p.g)),
	    (uint16_t)float_to_fixedpoint_15(clamp01_nan0(p.b)), (uint16_t)float_to_fixedpoint_15(clamp01_nan0(p.a))};
}

lrgb_t frgb_to_lrgb_sse(frgb_t p) { return frgb_to_lrgb(p); }

static inline uint8_t srgb_level_fast(float x)
{
	// The curve is approximate, so the level is limited again after it; a 256 would otherwise wrap
	// to 0 in the byte.
	int v = (int)(fast_lsrgbf(clamp01_nan0(x)) * 255.f + 0.5f);
	return (uint8_t)(v > 255 ? 255 : v < 0 ? 0 : v);
}

srgb_t frgb_to_srgb(frgb_t p)
{
	return {srgb_level_fast(p.r), srgb_level_fast(p.g), srgb_level_fast(p.b), srgb_level_fast(p.a)};
}

frgb_t lsrgb_fast_frgb(frgb_t p)
{
	return {fast_lsrgbf(clamp01_nan0(p.r)), fast_lsrgbf(clamp01_nan0(p.g)), fast_lsrgbf(clamp01_nan0(p.b)), p.a};
}

// Rounds halves up: 0.25 with scale 1023 is 511.5 and becomes 512. The clamp keeps the result
// within its field, as pixels are joined without masks.
static inline uint32_t sqrt_field(float x, float scale) { return (uint32_t)(sqrtf(clamp01_nan0(x)) * scale + 0.5f); }

sqrgb_t frgb_to_sqrgb(frgb_t p)
{
	return sqrt_field(p.r, 1023.f) | sqrt_field(p.g, 4092.f) << 10 | sqrt_field(p.b, 1023.f) << 22;
}

sqrgb_t lrgb_to_sqrgb(lrgb_t p)
{
	auto root = [](uint32_t c) -> uint32_t { // sqrt(x) in 1.15; above 1.0 would overflow the fields
		if (c > 32768) c = 32768;
		// c * 32768 is at most 2^30, whose root is 32768. For c = 8192 (0.25) the root is 16384
		// (0.5), which the return line turns into red 512 and green 2046.
		return (uint32_t)sqrtf((float)(c * 32768));
	};
	// Alpha has no field in sqrgb_t and is dropped.
	uint32_t r = root(p.r), g = root(p.g), b = root(p.b);
	return (r * 1023 + 16384) >> 15 | ((g * 4092 + 16384) >> 15) << 10 | ((b * 1023 + 16384) >> 15) << 22;
}

// ---- Raster pixels ----

static inline uint8_t srgb_level_from_fl(const int32_t *t, float x) { return (uint8_t)((lsrgb_fl(t, x) + 16) >> 5); }

// Float and square-root pixels are encoded through the tables here, not through the fast curve of
// frgb_to_srgb(). Table entries count in 1/32 of a level, hence the +16 and >> 5: an entry of 100
// is 3.125 levels and gives 3.
srgb_t get_raster_pixel_in_srgb(size_t index, raster_t r)
{
	struct tables_t
	{
		const int32_t *lsrgb, *lsrgb_fl;
	};
	static const tables_t t = {get_lut_lsrgb().lut, get_lut_lsrgb_fl().lut};

	srgb_t s = {0, 0, 0, 0};
	if (!index_in_raster(index, r)) return s;

	if (r.srgb) return r.srgb[index];
	if (r.frgb || r.sqrgb)
	{
		frgb_t f = r.frgb ? r.frgb[index] : sqrgb_to_frgb(r.sqrgb[index]);
		s.r = srgb_level_from_fl(t.lsrgb_fl, clamp01_nan0(f.r));
		s.g = srgb_level_from_fl(t.lsrgb_fl, clamp01_nan0(f.g));
		s.b = srgb_level_from_fl(t.lsrgb_fl, clamp01_nan0(f.b));
		s.a = srgb_level_from_fl(t.lsrgb_fl, clamp01_nan0(f.a));
		return s;
	}
	if (r.lrgb)
	{
		lrgb_t l = r.lrgb[index];
		s.r = (uint8_t)((t.lsrgb[l.r] + 16) >> 5);
		s.g = (uint8_t)((t.lsrgb[l.g] + 16) >> 5);
		s.b = (uint8_t)((t.lsrgb[l.b] + 16) >> 5);
		s.a = (uint8_t)((t.lsrgb[l.a] + 16) >> 5);
	}
	return s;
}

frgb_t get_raster_pixel_in_frgb(size_t index, raster_t r)
{
	if (index_in_raster(index, r))
	{
		if (r.frgb) return r.frgb[index];
		if (r.lrgb) return lrgb_to_frgb(r.lrgb[index]);
		if (r.sqrgb) return sqrgb_to_frgb(r.sqrgb[index]);
		if (r.srgb) return srgb_to_frgb(r.srgb[index]);
	}
	// NaN lets a caller tell "no such pixel" from black.
	return {NAN, NAN, NAN, NAN};
}

frgb_t get_raster_pixel_in_frgb_xyi(xyi_t pos, raster_t r)
{
	// Each axis is tested on its own because the flat index cannot show a wrong x: in a raster 10
	// wide, (12, 3) would become index 42, which is pixel (2, 4).
	if (pos.x < 0 || pos.y < 0 || pos.x >= r.dim.x || pos.y >= r.dim.y) return {0.f, 0.f, 0.f, 0.f};
	return get_raster_pixel_in_frgb((size_t)pos.y * (size_t)r.dim.x + (size_t)pos.x, r);
}

// ---- Four-lane forms ----

__m128 _mm_lrgb_to_ps(lrgb_t p)
{
	__m128i v = _mm_loadl_epi64((const __m128i *)&p);
	// Widening with zeros keeps channels of 32768 and more positive for the signed conversion that
	// follows.
	v = _mm_unpacklo_epi16(v, _mm_setzero_si128());
	return _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(1.f / 32768.f));
}

__m128 _mm_srgb_to_ps(srgb_t p)
{
	static const float *t = slrgb_float_table();
	return _mm_setr_ps(t[p.r], t[p.g], t[p.b], t[p.a]);
}

__m128 _mm_sqrgb_to_ps(sqrgb_t p)
{
	__m128 v = _mm_cvtepi32_ps(_mm_setr_epi32((int)(p & 1023), (int)((p >> 10) & 4095), (int)(p >> 22), 0));
	// The fourth lane is scaled by 0 here and then raised to 1, giving opaque alpha.
	v = _mm_mul_ps(_mm_mul_ps(v, v), _mm_setr_ps(SQ10_SCALE, SQ12_SCALE, SQ10_SCALE, 0.f));
	return _mm_add_ps(v, _mm_setr_ps(0.f, 0.f, 0.f, 1.f));
}

// This reader and the three after it look at their own plane only and do not fall back to another,
// unlike get_raster_pixel_in_frgb().
__m128 _mm_get_raster_pixel_frgb_to_ps(raster_t r, size_t index)
{
	if (!r.frgb || !index_in_raster(index, r)) return _mm_setzero_ps();
	return _mm_loadu_ps(&r.frgb[index].r);
}

__m128 _mm_get_raster_pixel_lrgb_to_ps(raster_t r, size_t index)
{
	if (!r.lrgb || !index_in_raster(index, r)) return _mm_setzero_ps();
	return _mm_lrgb_to_ps(r.lrgb[index]);
}

__m128 _mm_get_raster_pixel_srgb_to_ps(raster_t r, size_t index)
{
	if (!r.srgb || !index_in_raster(index, r)) return _mm_setzero_ps();
	return _mm_srgb_to_ps(r.srgb[index]);
}

__m128 _mm_get_raster_pixel_sqrgb_to_ps(raster_t r, size_t index)
{
	if (!r.sqrgb || !index_in_raster(index, r)) return _mm_setzero_ps();
	return _mm_sqrgb_to_ps(r.sqrgb[index]);
}

// Lanes limited to 0 to 1; maxps gives its second operand for NaN, so NaN becomes 0.
static inline __m128 clamp01_ps(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.f)); }

void _mm_set_raster_pixel_ps_to_frgb(raster_t r, size_t index, __m128 v)
{
	if (!r.frgb || !index_in_raster(index, r)) return;
	// The four lanes land on r, g, b and a, so those must stay adjacent and in this order. The
	// unaligned store puts no 16-byte demand on the plane.
	_mm_storeu_ps(&r.frgb[index].r, v);
}

void _mm_set_raster_pixel_ps_to_lrgb(raster_t r, size_t index, __m128 v)
{
	if (!r.lrgb || !index_in_raster(index, r)) return;
	__m128i i = _mm_cvtps_epi32(_mm_mul_ps(clamp01_ps(v), _mm_set1_ps(32768.f)));
	// 0 to 32768 fits a signed pack once offset by -32768
	i = _mm_sub_epi32(i, _mm_set1_epi32(32768));
	// The signed pack would cut 32768 to 32767 without the offset; flipping the top bit undoes it.
	// 32768 goes to 0 and back to 0x8000, while 0 goes to -32768 and back to 0.
	i = _mm_xor_si128(_mm_packs_epi32(i, i), _mm_set1_epi16((short)0x8000));
	_mm_storel_epi64((__m128i *)&r.lrgb[index], i);
}

void _mm_set_raster_pixel_ps_to_srgb(raster_t r, size_t index, __m128 v)
{
	if (!r.srgb || !index_in_raster(index, r)) return;
	__m128i i = _mm_cvtps_epi32(_mm_mul_ps(_mm_frgb_to_srgb(clamp01_ps(v)), _mm_set1_ps(255.f)));
	// Both packs saturate, so a curve result slightly above 1 still ends as 255. The low four
	// bytes are then r, g, b, a.
	i = _mm_packs_epi32(i, i);
	i = _mm_packus_epi16(i, i);
	uint32_t w = (uint32_t)_mm_cvtsi128_si32(i);
	memcpy(&r.srgb[index], &w, 4);
}

void _mm_set_raster_pixel_ps_to_sqrgb(raster_t r, size_t index, __m128 v)
{
	if (!r.sqrgb || !index_in_raster(index, r)) return;
	// Lane 3 is multiplied by 0 and not stored, as the format has no alpha.
	__m128 s = _mm_mul_ps(_mm_sqrt_ps(clamp01_ps(v)), _mm_setr_ps(1023.f, 4092.f, 1023.f, 0.f));
	alignas(16) uint32_t f[4];
	_mm_store_si128((__m128i *)f, _mm_cvtps_epi32(s));
	r.sqrgb[index] = (f[0] & 1023) | (f[1] & 4095) << 10 | (f[2] & 1023) << 22;
}

// ---- Averages of square-root pixels ----

static inline uint32_t sq_r(sqrgb_t p)
{
	// Squares are back in linear proportion, where averaging is meaningful. Four of the largest
	// green squares sum to 67,076,100, well inside 32 bits.
	uint32_t v = p & 1023;
	return v * v;
}
static inline uint32_t sq_g(sqrgb_t p)
{
	uint32_t v = (p >> 10) & 4095;
	return v * v;
}
static inline uint32_t sq_b(sqrgb_t p)
{
	uint32_t v = p >> 22;
	return v * v;
}

// Nothing is masked: r and b must be below 1024 and g below 4096, or they spill into the
// neighbouring field.
static inline sqrgb_t pack_sqrgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 10 | b << 22; }

// Red fields 400, 0, 0, 0 give 160000 / 4 = 40000, whose root is 200.
sqrgb_t average_sqrgb_4(sqrgb_t p1, sqrgb_t p2, sqrgb_t p3, sqrgb_t p4)
{
	return pack_sqrgb(isqrt_d1i((sq_r(p1) + sq_r(p2) + sq_r(p3) + sq_r(p4)) >> 2),
	                  isqrt_d1i((sq_g(p1) + sq_g(p2) + sq_g(p3) + sq_g(p4)) >> 2),
	                  isqrt_d1i((sq_b(p1) + sq_b(p2) + sq_b(p3) + sq_b(p4)) >> 2));
}

// Still divides by four, because the two absent pixels count as black.
sqrgb_t average_sqrgb_2(sqrgb_t p1, sqrgb_t p2)
{
	return pack_sqrgb(isqrt_d1i((sq_r(p1) + sq_r(p2)) >> 2), isqrt_d1i((sq_g(p1) + sq_g(p2)) >> 2),
	                  isqrt_d1i((sq_b(p1) + sq_b(p2)) >> 2));
}

// Halving a root quarters the linear value, as one pixel among three black ones should: 400
// becomes 200. The mask clears bits 9 and 21, where the low bits of green and blue would land in
// the field below.
sqrgb_t average_sqrgb_1(sqrgb_t p) { return (p >> 1) & 0x7FDFFDFF; }

// ---- Channel counts ----

void image_float_channel_conversion(const float *src, int src_ch, float *dst, int dst_ch)
{
	if (src_ch < 1 || src_ch > 4 || dst_ch < 1 || dst_ch > 4) return;
	if (dst_ch == 1 && src_ch >= 3)
	{
		dst[0] = (src[0] + src[1] + src[2]) * 0.33333334f;
		return;
	}
	// Set before the copy so that a 4-channel source overwrites it with its own alpha.
	if (dst_ch == 4) dst[3] = 1.f;
	// Clears the destination before the source is read, so src and dst must not overlap. The zero
	// survives for 1 channel into 2: grey v becomes (v, 0).
	for (int i = 0; i < dst_ch && i < 3; i++) dst[i] = 0.f;
	for (int i = 0; i < dst_ch && i < src_ch; i++) dst[i] = src[i];
	if (dst_ch >= 3)
		for (int i = src_ch; i < 3; i++) dst[i] = dst[0];
}
