// Fast approximations by segment tables of short polynomials: exponentials, logarithm, square root, the sRGB
// curve, gaussians, erfr ramps and cosines, in double, float and SSE2 vector forms.
//
// A table holds (degree + 1) coefficients per segment, lowest degree first; each polynomial is in the reduced
// argument itself. The segment comes from the bit pattern of the argument (or of the argument plus a constant),
// never from a division or a search. Suffixes: _d0 single values, _d1.._d5 polynomial degree, f single
// precision, _tr angles in turns, _mm_ / _ps / _pd vector lanes.
// NaN arguments never select a segment outside a table; they give NaN (or the clamped end where a function
// clamps its argument first).
#pragma once

#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <vector>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/math/bit_tricks.h"

// ---- Tables (layouts are part of the interface) ----
extern const double fastexp2_lut[64 * 3];        // 2^t, t in [0, 1), segment floor(64 t); relative 6.7e-9
extern const double fastlog2_lut[128 * 3];       // log2(m), m in [1, 2), top 7 mantissa bits; 8.7e-9
extern const double fastsqrt_lut[128 * 3];       // sqrt(m), m in [1, 2), top 7 mantissa bits; relative 9.3e-10
extern const float fast_lsrgbf_lut[34 * 3];      // sRGB encoding of x in [0, 1]; 1.6e-5
extern const float fastgauss_lut_d0[769];        // e^-x^2, entry round(256 abs(x)), abs(x) <= 3; 1.7e-3
extern const float fastgauss_lut_d1[257 * 2];    // e^-x^2, pair at round(128 abs(x)) & ~1, abs(x) <= 4; 3.1e-5
extern const float fasterfr_lut_d0[769];         // erfr(x), entry round(128 (x + 3)), x in [-3, 3]; 2.2e-3
extern const float fasterfr_lut_d1[257 * 2];     // erfr(x), pair at round(64 (x + 4)) & ~1, x in [-4, 4]; 3.0e-5
extern const double fastexp_limited_lut[23 * 3]; // e^-t, t in [0, 13), eight segments per octave of 2 + t; 9e-5
extern const double fastcos_tr_d2_lut[128 * 3];  // cos(2 pi f), f in [0, 1), segment floor(128 f); 6.2e-7
extern const double fastcos_tr_d3_lut[128 * 4];  // the same at degree 3; 1.9e-9
extern const double fastcos_tr_d4_lut[65 * 5];   // f in [0, 0.5], floor(128 f), the last for 0.5 alone; 4.6e-12
extern const double fastcos_tr_d5_lut[65 * 6];   // f in [0, 0.25], floor(256 f), the last for 0.25 alone; 9.4e-16
extern const float fastcosf_tr_d2_lut[128 * 3];  // cos(2 pi f) in float, segment floor(128 f); 1.9e-6

// ---- Table polynomials ----
// Segment index of a flat table with degree + 1 coefficients per segment, by Horner's rule at x.
// Degrees 0 to 6; any other degree gives NaN.
double polynomial_from_lut(const double *table, int index, int degree, double x);
float polynomial_from_lutf(const float *table, int index, int degree, float x);

// ---- Double precision ----
// floor(x) and x - floor(x) by integer conversion (the SSE2 baseline has no rounding instruction); exact, with
// NaN, infinities and integers beyond 2^52 passing through floor unchanged.
static inline double fastapprox_floor(double x)
{
	if (!(fast_abs(x) < 4503599627370496.)) return x;
	double r = (double)(int64_t)x;
	return r > x ? r - 1. : r;
}
static inline float fastapprox_floorf(float x)
{
	if (!(fast_absf(x) < 8388608.f)) return x;
	float r = (float)(int32_t)x;
	return r > x ? r - 1.f : r;
}
static inline double fastapprox_frac(double x) { return x - fastapprox_floor(x); }

// 2^x, valid for -1023 <= floor(x) <= 1023 (0 below, infinity above, NaN for NaN).
static inline double fastexp2(double x)
{
	if (!(x >= -1023.) || !(x < 1024.)) return x != x ? x : (x < 0. ? 0. : INFINITY);
	double fl = fastapprox_floor(x), t = x - fl;
	// t rounds to 1 for tiny negative x: the last segment then serves it
	uint64_t k = (double_as_u64(1. + t) - double_as_u64(1.)) >> 46;
	k = k < 63 ? k : 63;
	const double *c = &fastexp2_lut[k * 3];
	double p = (c[2] * t + c[1]) * t + c[0];
	return p * u64_as_double((uint64_t)((int64_t)fl + 1023) << 52);
}

// log2(x) for a positive finite x: the binary exponent plus the table quadratic of the mantissa.
static inline double fastlog2(double x)
{
	uint64_t b = double_as_u64(x);
	int e = (int)((b >> 52) & 0x7FF) - 1023;
	double m = u64_as_double((b & 0xFFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
	const double *c = &fastlog2_lut[((b >> 45) & 127) * 3];
	return (double)e + ((c[2] * m + c[1]) * m + c[0]);
}

// a^b for a positive normal a.
static inline double fastpow(double a, double b) { return fastexp2(b * fastlog2(a)); }

// sqrt(x) for a positive normal x.
static inline double fastsqrt(double x)
{
	uint64_t b = double_as_u64(x);
	int e = (int)((b >> 52) & 0x7FF) - 1023;
	double m = u64_as_double((b & 0xFFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
	const double *c = &fastsqrt_lut[((b >> 45) & 127) * 3];
	double p = (c[2] * m + c[1]) * m + c[0];
	int eh = (e & ~1) / 2;
	p *= u64_as_double((uint64_t)(eh + 1023) << 52);
	if (e & 1) p *= 1. + 2. * 0.20710678118654757;
	return p;
}

// e^x for x <= 0: 0 for x <= -13, NaN for x > 0 (with a warning the first time in the process).
double fastexp_limited(double x);

// Segment index of a fractional part f in [0, 1]: bits shift..shift+8 of the double 2 + f, at most last
// (f = 1, which the fractional part gives for tiny negative t, and NaN select the last segment).
static inline uint64_t fastcos_segment(double f, int shift, uint64_t last)
{
	uint64_t k = (double_as_u64(2. + f) >> shift) & 0x1FF;
	return k < last ? k : last;
}

// cos(2 pi t) for t in turns.
static inline double fastcos_tr_d2(double t)
{
	double f = fastapprox_frac(t);
	const double *c = &fastcos_tr_d2_lut[fastcos_segment(f, 44, 127) * 3];
	return f * (c[1] + f * c[2]) + c[0];
}
static inline double fastcos_tr_d3(double t)
{
	double f = fastapprox_frac(t);
	const double *c = &fastcos_tr_d3_lut[fastcos_segment(f, 44, 127) * 4];
	return f * (c[1] + f * (c[2] + f * c[3])) + c[0];
}
static inline double fastcos_tr_d4(double t)
{
	double f = fastapprox_frac(t);
	if (double_as_u64(f) > double_as_u64(0.5)) // on the bit pattern: exactly 0.5 stays
		f = 1. - f;
	const double *c = &fastcos_tr_d4_lut[fastcos_segment(f, 44, 64) * 5];
	return f * (c[1] + f * (c[2] + f * (c[3] + f * c[4]))) + c[0];
}
// The degree-5 polynomial by Horner's rule with fused multiply-adds (the processor's when it has them; both
// forms give the same result), its absolute value signed by the fold to [0, 0.25].
double fastcos_tr_d5(double t);
double fastcos_tr_d5_generic(double t);
double fastcos_tr_d5_fma(double t); // only where the processor has FMA

// Argument reduction for cosine variants: *t becomes its fractional part; mode <= 2 folds f > 0.5 to 1 - f;
// mode 1 also folds f > 0.25 to 0.5 - f and stores -1 into *sign (left alone otherwise).
// Returns bits 32-51 of the double 2 + f (the top 20 mantissa bits).
uint32_t fastcos_get_param(double *t, double *sign, int mode);

// atan2 in radians: y and x rounded to integers (halves away from zero, magnitudes clamped to 32 bits) and
// passed to fpatan2_d2; NaN for a NaN argument.
double fastatan2(double y, double x);

// short_erf(x, w) from a per-thread piecewise fit rebuilt when w changes (within about 3e-9). Windows wider than
// 10 are fitted up to 10 (the result is 1 beyond), so the table stays below 450 coefficients of degree 6 at
// most; NaN arguments give NaN without a rebuild.
double fastshort_erf(double x, double w);
// short_erf(x, w) for the w kept for the fit in the thread's state, evaluated by a series for narrow windows
// (where the closed form loses its digits to cancellation).
double short_erf_fit_func(double x);

// The per-thread state of fastshort_erf.
typedef struct
{
	std::vector<double> table; // segments * (degree + 1) coefficients
	double w;                  // the width the table was built for (-1 before the first build)
	double index_mul;          // segment = trunc(abs(x) * index_mul)
	int degree, segments;
	double fit_w;    // the width short_erf_fit_func reads
	double fit_end;  // abs(x) from which the result is +-1 (w, or less for very wide windows)
	uint64_t builds; // rebuilds so far in this thread
} fastshort_erf_state_t;
extern thread_local fastshort_erf_state_t fastshort_erf_state;

// Distance at which intensity * e^-(d/radius)^2 falls to 2e-4 (0 when intensity <= 2e-4); the last arguments
// and result are remembered per thread.
double gaussrad(double intensity, double radius);

// ---- Single precision ----
// sRGB encoding of a linear value, x clamped to [0, 1] (NaN counts as 0).
static inline float fast_lsrgbf(float x)
{
	x = x > 0.f ? x : 0.f;
	x = x < 1.f ? x : 1.f;
	uint32_t k = (float_as_u32(x + 0.0031308f) - float_as_u32(0.0031308f)) >> 21;
	const float *c = &fast_lsrgbf_lut[k * 3];
	return (c[2] * x + c[1]) * x + c[0];
}

static inline float fastgaussianf_d0(float x)
{
	float ax = fast_absf(x);
	if (!(ax <= 3.f)) return ax > 3.f ? 0.f : x;
	return fastgauss_lut_d0[float_as_u32(ax + 32768.f) & 0x7FFFFF];
}
static inline float fastgaussianf_d1(float x)
{
	float ax = fast_absf(x);
	if (!(ax <= 4.f)) return ax > 4.f ? 0.f : x;
	const float *c = &fastgauss_lut_d1[float_as_u32(ax + 65536.f) & 0x7FFFFE];
	return c[0] + c[1] * ax;
}
static inline float fasterfrf_d0(float x)
{
	if (!(x >= -3.f && x <= 3.f)) return x > 3.f ? 1.f : (x < -3.f ? 0.f : x);
	return fasterfr_lut_d0[float_as_u32(x + 65539.f) & 0x7FFFFF];
}
static inline float fasterfrf_d1(float x)
{
	if (!(x >= -4.f && x <= 4.f)) return x > 4.f ? 1.f : (x < -4.f ? 0.f : x);
	const float *c = &fasterfr_lut_d1[float_as_u32(x + 131076.f) & 0x7FFFFE];
	return c[0] + c[1] * x;
}

static inline float fastcosf_tr_d2(float t)
{
	float f = t - fastapprox_floorf(t);
	uint32_t k = (float_as_u32(2.f + f) >> 15) & 0xFF;
	k = k < 127 ? k : 127;
	const float *c = &fastcosf_tr_d2_lut[k * 3];
	// float coefficients evaluated in double: near f = 1 the terms reach 40, whose float ulp is 4e-6
	double fd = f;
	return (float)(fd * ((double)c[1] + fd * (double)c[2]) + (double)c[0]);
}
// *t becomes t - floorf(t); returns the 23 mantissa bits of the float 2 + t.
uint32_t fastcosf_get_param(float *t);

// ---- Vector forms (SSE2) ----
// The bit pattern of v + offset, ANDed with mask: a value-offset-mask segment index.
static inline __m128i _mm_index_from_vom_ps(__m128i mask, __m128 v, float offset)
{
	return _mm_and_si128(_mm_castps_si128(_mm_add_ps(v, _mm_set1_ps(offset))), mask);
}

// table[index] + table[index + 1] * x per lane (index counts floats).
static inline __m128 _mm_eval_poly_d1_lut_ps(const float *table, __m128 x, __m128i index)
{
	alignas(16) int32_t i[4];
	_mm_store_si128((__m128i *)i, index);
	__m128 p01 =
	    _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64 *)&table[i[0]]), (const __m64 *)&table[i[1]]);
	__m128 p23 =
	    _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64 *)&table[i[2]]), (const __m64 *)&table[i[3]]);
	__m128 c0 = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
	__m128 c1 = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
	return _mm_add_ps(c0, _mm_mul_ps(c1, x));
}

// table[index] + x * (table[index + 1] + x * table[index + 2]) per lane.
static inline __m128 _mm_eval_poly_d2_lut_ps(const float *table, __m128 x, __m128i index)
{
	alignas(16) int32_t i[4];
	_mm_store_si128((__m128i *)i, index);
	__m128 c0 = _mm_setr_ps(table[i[0]], table[i[1]], table[i[2]], table[i[3]]);
	__m128 c1 = _mm_setr_ps(table[i[0] + 1], table[i[1] + 1], table[i[2] + 1], table[i[3] + 1]);
	__m128 c2 = _mm_setr_ps(table[i[0] + 2], table[i[1] + 2], table[i[2] + 2], table[i[3] + 2]);
	return _mm_add_ps(c0, _mm_mul_ps(x, _mm_add_ps(c1, _mm_mul_ps(x, c2))));
}

// Two double lanes with 64-bit indices: c0 + x * (c1 + x * (c2 + x * c3)) from table[index ...].
static inline __m128d _mm_eval_poly_d3_lut_pd(const double *table, __m128d x, __m128i index)
{
	int64_t i0 = _mm_cvtsi128_si64(index), i1 = _mm_cvtsi128_si64(_mm_unpackhi_epi64(index, index));
	__m128d a01 = _mm_loadu_pd(&table[i0]), a23 = _mm_loadu_pd(&table[i0 + 2]);
	__m128d b01 = _mm_loadu_pd(&table[i1]), b23 = _mm_loadu_pd(&table[i1 + 2]);
	__m128d c0 = _mm_unpacklo_pd(a01, b01), c1 = _mm_unpackhi_pd(a01, b01);
	__m128d c2 = _mm_unpacklo_pd(a23, b23), c3 = _mm_unpackhi_pd(a23, b23);
	return _mm_add_pd(c0, _mm_mul_pd(x, _mm_add_pd(c1, _mm_mul_pd(x, _mm_add_pd(c2, _mm_mul_pd(x, c3))))));
}

// e^-x^2 per lane by the d1 table; abs(x) is lowered to at most 4 (lanes beyond take the value at 4).
static inline __m128 _mm_gaussian_d1_ps(__m128 x)
{
	__m128 ax = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
	ax = _mm_min_ps(ax, _mm_set1_ps(4.f)); // a NaN lane becomes 4
	__m128i k = _mm_index_from_vom_ps(_mm_set1_epi32(0x7FFFFE), ax, 65536.f);
	return _mm_eval_poly_d1_lut_ps(fastgauss_lut_d1, ax, k);
}

// erfr(x) per lane by the d1 table, x clamped to [-4, 4] (the ends give the table's values there).
static inline __m128 _mm_erfr_d1_ps(__m128 x)
{
	x = _mm_max_ps(_mm_min_ps(x, _mm_set1_ps(4.f)), _mm_set1_ps(-4.f)); // a NaN lane becomes 4
	__m128i k = _mm_index_from_vom_ps(_mm_set1_epi32(0x7FFFFE), x, 131076.f);
	return _mm_eval_poly_d1_lut_ps(fasterfr_lut_d1, x, k);
}

// Four linear values to sRGB, clamped to [0, 1] (a NaN lane counts as 0), as fast_lsrgbf.
static inline __m128 _mm_frgb_to_srgb(__m128 v)
{
	v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.f));
	__m128i b = _mm_castps_si128(_mm_add_ps(v, _mm_set1_ps(0.0031308f)));
	__m128i k = _mm_srli_epi32(_mm_sub_epi32(b, _mm_set1_epi32((int32_t)float_as_u32(0.0031308f))), 21);
	k = _mm_add_epi32(k, _mm_slli_epi32(k, 1)); // three coefficients a segment
	return _mm_eval_poly_d2_lut_ps(fast_lsrgbf_lut, v, k);
}

// x - floor(x) in two double lanes (exact, as get_fractional_part_positive).
static inline __m128d _mm_get_fractional_part_positive_sse2(__m128d x)
{
	const __m128d big = _mm_set1_pd(4503599627370496.), signbit = _mm_set1_pd(-0.);
	__m128d ax = _mm_andnot_pd(signbit, x);
	__m128d m = _mm_or_pd(big, _mm_and_pd(signbit, x)); // 2^52 with the sign of x
	__m128d r = _mm_sub_pd(_mm_add_pd(x, m), m);        // x rounded to an integer
	r = _mm_sub_pd(r, _mm_and_pd(_mm_cmpgt_pd(r, x), _mm_set1_pd(1.)));
	__m128d fl = _mm_or_pd(_mm_and_pd(_mm_cmplt_pd(ax, big), r), _mm_andnot_pd(_mm_cmplt_pd(ax, big), x));
	return _mm_sub_pd(x, fl);
}

// Two lanes of fastcos_tr_d3.
static inline __m128d _mm_fastcos_tr_d3(__m128d t)
{
	__m128d f = _mm_get_fractional_part_positive_sse2(t);
	__m128i k =
	    _mm_and_si128(_mm_srli_epi64(_mm_castpd_si128(_mm_add_pd(f, _mm_set1_pd(2.))), 44), _mm_set1_epi64x(0xFF));
	k = _mm_min_epi16(k, _mm_set1_epi64x(127)); // f = 1 or NaN selects 128
	return _mm_eval_poly_d3_lut_pd(fastcos_tr_d3_lut, f, _mm_slli_epi64(k, 2));
}

static inline xy_t fastcos_tr_d3_xy(double x, double y)
{
	__m128d r = _mm_fastcos_tr_d3(_mm_setr_pd(x, y));
	xy_t v;
	_mm_storeu_pd(&v.x, r);
	return v;
}
