// Small numeric helpers: powers, turn-based trigonometry, gaussian and error-function family, clamping and
// wrapping, decimal analysis of doubles, primes and lookups in sorted (x, y) tables.
// Bit tricks and reciprocal estimates are in bit_tricks.h, included here.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/math/bit_tricks.h"

// ---- Powers, trigonometry and distributions ----
static inline double sq(double x) { return x * x; }
static inline float sqf(float x) { return x * x; }
static inline double cube(double x) { return x * x * x; }

// Angles in turns (2 pi radians).
static inline double cos_tr(double t) { return cos(2. * M_PI * t); }
static inline double sin_tr(double t) { return sin(2. * M_PI * t); }

static inline double mix(double a, double b, double t) { return a + (b - a) * t; }

static inline double gaussian(double x) { return exp(-x * x); }
// erf as a ramp from 0 to 1
static inline double erfr(double x) { return 0.5 * erf(x) + 0.5; }
// antiderivative of erfr
static inline double integral_of_erfr(double x) { return 0.5 * (x * erf(x) + x + exp(-x * x) * 0.5641895835477563); }
// inverse error function; NaN when x^2 >= 1
double erfinv(double x);
// gamma density with shape k and rate theta
static inline double gamma_dist(double x, double k, double theta)
{
	return pow(theta, k) * pow(x, k - 1.) * exp(-theta * x) / tgamma(k);
}

// ---- Ranges ----
// x wrapped into [lo, hi); a NaN x is returned unchanged.
static inline double rangewrap(double x, double lo, double hi)
{
	if (x != x) return x;
	double range = hi - lo;
	x -= lo;
	return x - floor(x / range) * range + lo;
}

// x raised to min, then lowered to max (so max wins when min > max; a NaN float passes through).
static inline float rangelimitf(float x, float min, float max)
{
	if (x < min) x = min;
	if (x > max) x = max;
	return x;
}
static inline int32_t rangelimit_i32(int32_t x, int32_t min, int32_t max)
{
	if (x < min) x = min;
	if (x > max) x = max;
	return x;
}
static inline int64_t rangelimit_i64(int64_t x, int64_t min, int64_t max)
{
	if (x < min) x = min;
	if (x > max) x = max;
	return x;
}

// a mod b in [0, abs(b)); 0 when b is 0.
static inline int64_t modulo_euclidian(int64_t a, int64_t b)
{
	if (b == 0 || b == 1 || b == -1) return 0;
	int64_t r = a % b;
	if (r < 0) r = b < 0 ? r - b : r + b;
	return r;
}

// 0 when a and b differ in sign (-1, 0, 1), else the one of smaller magnitude (b on a tie).
static inline double fabs_min(double a, double b)
{
	int sa = (a > 0.) - (a < 0.), sb = (b > 0.) - (b < 0.);
	if (sa != sb) return 0.;
	return fabs(a) < fabs(b) ? a : b;
}
// the one of larger magnitude (b on a tie)
static inline double fabs_max(double a, double b) { return fabs(a) > fabs(b) ? a : b; }

// x << s, or x >> -s for a negative s; 0 once all bits are shifted out.
static inline uint64_t signed_shift_u64(uint64_t x, int s)
{
	if (s >= 64 || s <= -64) return 0;
	return s >= 0 ? x << s : x >> -s;
}

// Number of significant bits of x (highest set bit + 1), 0 for 0.
static inline int log2_ffo64(uint64_t x) { return 64 - std::countl_zero(x); }

// ---- Decimal analysis ----
// Decimal exponent floor(log10(|x|)); *m (when m is given) gets |x| * 10^-e with the sign of x.
// 0 gives exponent 0 and mantissa 0; infinities and NaN give NaN.
double normalised_notation_split(double x, double *m);
// Smallest n in 0..309 for which x rounded to n decimals is within 2 ulp of x; -1 when none is.
// NaN and infinities round back to themselves: 0.
int count_decimal_places(double x);
// 10^abs(n) by factors 1e25, 1e5 and 10; the reciprocal for a negative n.
double make_power_of_10_positive(int n);
// Heuristic cost of multiplying by the decimal constant x.
double estimate_cost_of_mul_factor(double x);

// ---- Primes and integers ----
int is_prime(int64_t n);                      // trial division; n < 2 is not prime
int64_t next_prime(int64_t n);                // smallest prime >= n (2 for n <= 2); 0 when beyond int64
int64_t find_largest_prime_factor(int64_t n); // 2 for n <= 1

// ---- Sorted (x, y) tables ----
// a is sorted by x and holds n entries.
// Linear interpolation; the end values beyond the ends; NaN for a missing or empty array or a NaN x.
double get_interpolated_xy_array_value(const xy_t *a, size_t n, double x);
// The same, but NaN at or beyond either end.
double get_interpolated_xy_array_value_nan(const xy_t *a, size_t n, double x);
// Index of the last entry whose x is not above x: 0 when a is missing or empty, x is at or below the first x or
// NaN; n - 1 at or above the last x.
size_t get_latest_xy_array_index(const xy_t *a, size_t n, double x);
// The y of that entry (NaN for a missing or empty array).
double get_latest_xy_array_value(const xy_t *a, size_t n, double x);
// Index of the value nearest to x (the first on a tie); -1 for an empty or missing array.
int64_t find_closest_entry_double(const double *v, size_t n, double x);
