// Bit access to floats and doubles, processor reciprocal estimates with Newton and Halley refinement,
// fractional parts and a table-driven integer square root.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <xmmintrin.h>

#include "vantorlib/core/vector_types.h"

// ---- Same bits, other type ----
static inline float u32_as_float(uint32_t i) { return std::bit_cast<float>(i); }
static inline double u64_as_double(uint64_t i) { return std::bit_cast<double>(i); }
static inline uint32_t float_as_u32(float f) { return std::bit_cast<uint32_t>(f); }
static inline uint64_t double_as_u64(double f) { return std::bit_cast<uint64_t>(f); }

// Biased exponent field minus the bias (so -127 / -1023 for zeros and subnormals).
static inline int float_get_exponent(float x) { return (int)((float_as_u32(x) >> 23) & 0xFF) - 127; }
static inline int double_get_exponent(double x) { return (int)((double_as_u64(x) >> 52) & 0x7FF) - 1023; }
// The stored mantissa bits.
static inline uint32_t float_get_mantissa(float x) { return float_as_u32(x) & 0x7FFFFFu; }
static inline uint64_t double_get_mantissa(double x) { return double_as_u64(x) & 0xFFFFFFFFFFFFFull; }

// The double whose bit pattern is that of x plus n (wrapping).
static inline double double_add_ulp(double x, int64_t n) { return u64_as_double(double_as_u64(x) + (uint64_t)n); }

// x + inc, or when the sum rounds back to x the neighbour of x in the direction of inc (x when inc is 0).
static inline double double_increment_minulp(double x, double inc)
{
	double sum = x + inc;
	if (sum != x || inc == 0.) return sum;
	return std::nextafter(x, inc > 0. ? INFINITY : -INFINITY);
}

// a with its sign flipped when b's sign bit is set.
static inline double sign_multiply(double a, double b)
{
	return u64_as_double(double_as_u64(a) ^ (double_as_u64(b) & 0x8000000000000000ull));
}
static inline float sign_multiplyf(float a, float b)
{
	return u32_as_float(float_as_u32(a) ^ (float_as_u32(b) & 0x80000000u));
}

static inline double xor_double(double a, double b) { return u64_as_double(double_as_u64(a) ^ double_as_u64(b)); }
static inline float xor_float(float a, float b) { return u32_as_float(float_as_u32(a) ^ float_as_u32(b)); }

static inline double fast_abs(double x) { return u64_as_double(double_as_u64(x) & 0x7FFFFFFFFFFFFFFFull); }
static inline float fast_absf(float x) { return u32_as_float(float_as_u32(x) & 0x7FFFFFFFu); }

// x * 32768 rounded to nearest for 0 <= x < 256: adding 256 in single precision puts the 1.15 value in the
// mantissa bits of the sum.
static inline uint32_t float_to_fixedpoint_15(double x) { return float_get_mantissa((float)x + 256.f); }

// ---- Fractional parts ----
static inline double get_fractional_part_positive(double x) { return x - std::floor(x); }
static inline float get_fractional_part_positivef(float x) { return x - std::floor(x); }
static inline xy_t get_fractional_part_positive_xy(xy_t v) { return xy(v.x - std::floor(v.x), v.y - std::floor(v.y)); }
static inline double get_fractional_part_signed(double x) { return x - std::trunc(x); }

// x mod 1 at 2^-32 resolution, in [0, 1): x * 2^32 truncated to an integer, its low 32 bits as a fraction.
// So -0.25 gives 0.75. NaN stays NaN.
static inline float get_fractional_part_signedf(float x)
{
	if (x != x) return x;
	if (fast_absf(x) >= 2147483648.f) // x * 2^32 is a multiple of 2^32 (and beyond int64)
		return 0.f;
	uint32_t low = (uint32_t)(uint64_t)(int64_t)(x * 4294967296.f);
	float r = (float)low * (1.f / 4294967296.f);
	return r < 1.f ? r : 0x1.fffffep-1f; // 2^32 - 1 rounds up to 2^32 in float
}

// ---- Processor estimates (about 12 bits) and their refinements ----
static inline float sse_rsqrtf_raw(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }
static inline float sse_rcpf_raw(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }
static inline float sse_sqrtf_raw(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }

static inline float sse_rsqrtf_newton1(float x)
{
	float r = sse_rsqrtf_raw(x);
	return -0.5f * r * (x * r * r - 3.f);
}

static inline float sse_rcpf_newton1(float x)
{
	float r = sse_rcpf_raw(x);
	return 2.f * r - x * r * r;
}

// Double reciprocal square roots from the float estimate; the step factors are tuned away from -0.5.
static inline double sse_rsqrt_newton1(double x)
{
	double r = sse_rsqrtf_raw((float)x);
	return -0.5000000247 * r * (x * r * r - 3.);
}

static inline double sse_rsqrt_newton2(double x)
{
	double r = sse_rsqrt_newton1(x);
	return -0.5000000000000009 * r * (x * r * r - 3.);
}

static inline double sse_sqrt_halley(double x)
{
	double s = x * (double)sse_rsqrtf_raw((float)x);
	return s - 2. * s * (s * s - x) / (3. * s * s + x);
}

// ---- Integer square root ----
// Square root of x by linear interpolation in a 1025-entry table: exact below 2^10, else within
// 1 + 5e-7 * sqrt(x) of the true root (usually below it).
uint32_t isqrt_d1i(uint64_t x);

// isqrt_d1i(x^2 + y^2), the sum taken in 64 bits.
static inline uint32_t fphypot(int32_t x, int32_t y)
{
	return isqrt_d1i((uint64_t)((int64_t)x * x) + (uint64_t)((int64_t)y * y));
}
