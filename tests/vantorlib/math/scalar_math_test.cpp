/*
 * Checks the scalar helpers against closed forms, hand-worked tables, libm results and slow but
 * simple references. Each test builds its own table or fixed-seed random generator and leaves
 * nothing behind for the next, so they can run in any order. Two local helpers measure distance in
 * representable doubles and give a reference integer square root. Approximate results get a
 * tolerance, while results whose bits or edge behaviour matter are compared exactly.
 */
#include "vantorlib/math/scalar_math.h"

#include <cfloat>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace
{
// Subtracts the bit patterns as unsigned integers, then reads the result as signed. For two finite
// doubles of the same sign this is the number of representable steps between them, so neighbours
// differ by 1 in magnitude; across a sign change it is not a step count.
int64_t ulp_diff(double a, double b) { return (int64_t)(double_as_u64(a) - double_as_u64(b)); }

uint64_t exact_isqrt(uint64_t n)
{
	// The floating-point root is only a starting guess that the two loops correct. For n = 8 it
	// ends at 2, as 4 <= 8 < 9. The upward loop stops short of 2^32, whose square would wrap to 0
	// in 64 bits and pass the test.
	uint64_t r = (uint64_t)sqrtl((long double)n);
	while (r * r > n) r--;
	while (r + 1 < 4294967296ull && (r + 1) * (r + 1) <= n) r++;
	return r;
}
} // namespace

TEST(ScalarMath, ErfinvInvertsErfAcrossItsRanges)
{
	// The domain is the open interval (-1, 1): the end point gives NaN, not infinity.
	EXPECT_TRUE(std::isnan(erfinv(1.)));
	EXPECT_TRUE(std::isnan(erfinv(-1.5)));
	EXPECT_TRUE(std::isnan(erfinv(NAN)));
	EXPECT_EQ(erfinv(0.), 0.);
	EXPECT_LE(std::llabs(ulp_diff(erfinv(erf(0.5)), 0.5)), 4);

	// y values chosen so that a = sqrt(-ln(1 - x^2)) falls in each of the four polynomial ranges
	for (double y : {1e-3, 0.3, 0.5, 0.9, 1.2, 1.7, 2.2, 2.8, 3.5})
	{
		// An error dx in x moves the inverse by dx / erf'(y), with erf'(y) = 2/sqrt(pi) *
		// exp(-y^2). At y = 3.5 the slope is about 5.4e-6, so 1e-15 in x already becomes about
		// 1.9e-10 in y.
		double x = erf(y);
		// erf flattens in the tail: allow for the rounding of x itself
		double tol = 1e-15 / (M_2_SQRTPI * exp(-y * y)) + 1e-14 * y;
		EXPECT_NEAR(erfinv(x), y, tol) << y;
		// Odd symmetry must hold exactly, with no tolerance.
		EXPECT_EQ(erfinv(-x), -erfinv(x)) << y;
	}
}

// The central difference below uses a step of 1e-5, small enough for its truncation error and
// large enough for its rounding error to stay well under the 1e-8 allowed.
TEST(ScalarMath, ErfFamilyAndGamma)
{
	EXPECT_DOUBLE_EQ(erfr(0.), 0.5);
	EXPECT_NEAR(erfr(-6.), 0., 1e-15);
	// integral_of_erfr is an antiderivative of erfr
	for (double x : {-2., -0.3, 0., 0.7, 3.})
		EXPECT_NEAR((integral_of_erfr(x + 1e-5) - integral_of_erfr(x - 1e-5)) / 2e-5, erfr(x), 1e-8) << x;
	// The difference quotient cannot see an added constant; this fixes it, so the integral
	// vanishes far to the left.
	EXPECT_NEAR(integral_of_erfr(-10.), 0., 1e-12);

	// gamma density with shape 2, rate 3: 9 x e^(-3x)
	EXPECT_NEAR(gamma_dist(0.5, 2., 3.), 9. * 0.5 * exp(-1.5), 1e-15);
	// The argument is in turns: 0.25 is a quarter turn, where cosine is 0 and sine 1.
	EXPECT_NEAR(cos_tr(0.25), 0., 1e-15);
	EXPECT_NEAR(sin_tr(0.25), 1., 1e-15);
	EXPECT_DOUBLE_EQ(mix(2., 6., 0.25), 3.);
}

TEST(ScalarMath, RangesAndWrapping)
{
	// The range is half open, [lo, hi), and whole periods are added or removed: -1 + 360 = 359 and
	// 725 - 2 * 360 = 5.
	EXPECT_DOUBLE_EQ(rangewrap(-1., 0., 360.), 359.);
	EXPECT_DOUBLE_EQ(rangewrap(725., 0., 360.), 5.);
	EXPECT_DOUBLE_EQ(rangewrap(1., 1., 3.), 1.); // lo is inside, hi is not
	EXPECT_DOUBLE_EQ(rangewrap(3., 1., 3.), 1.);
	EXPECT_TRUE(std::isnan(rangewrap(NAN, 0., 1.)));

	EXPECT_EQ(rangelimitf(5.f, 0.f, 1.f), 1.f);
	EXPECT_EQ(rangelimitf(-5.f, 0.f, 1.f), 0.f);
	EXPECT_EQ(rangelimitf(0.5f, 2.f, 1.f), 1.f); // min > max: max wins
	// NaN comes through instead of being turned into one of the bounds.
	EXPECT_TRUE(std::isnan(rangelimitf(NAN, 0.f, 1.f)));
	EXPECT_EQ(rangelimit_i32(INT32_MIN, -3, 3), -3);
	EXPECT_EQ(rangelimit_i64(INT64_MAX, -3, 3), 3);

	struct
	{
		int64_t a, b, r;
	} mods[] = {{-7, 3, 2},         {-7, -3, 2},       {7, 3, 1},
	            {7, -3, 1},         {-6, 3, 0},        {5, 0, 0},
	            {INT64_MIN, -1, 0}, {INT64_MIN, 3, 1}, {-1, INT64_MIN, INT64_MAX}};
	// The remainder lies in [0, |b|) whatever the signs: -7 = 3 * -3 + 2. A zero divisor gives 0.
	// INT64_MIN with -1 would overflow a plain % and |INT64_MIN| does not fit in int64_t, yet -1
	// must still give 2^63 - 1.
	for (auto &c : mods) EXPECT_EQ(modulo_euclidian(c.a, c.b), c.r) << c.a << " mod " << c.b;

	struct
	{
		double a, b, min, max;
	} mm[] = {{2., -3., 0., -3.}, {2., 3., 2., 3.}, {-2., -3., -2., -3.}, {0., 5., 0., 5.}, {3., 3., 3., 3.}};
	// The choice is by magnitude but the sign is kept, so -3 is the larger of 2 and -3. With
	// opposite signs the smaller is 0, not 2.
	for (auto &c : mm)
	{
		EXPECT_EQ(fabs_min(c.a, c.b), c.min) << c.a << " " << c.b;
		EXPECT_EQ(fabs_max(c.a, c.b), c.max) << c.a << " " << c.b;
	}
}

TEST(ScalarMath, ShiftsAndBitCounts)
{
	EXPECT_EQ(signed_shift_u64(1, 3), 8u);
	EXPECT_EQ(signed_shift_u64(8, -3), 1u);
	EXPECT_EQ(signed_shift_u64(1, 63), 1ull << 63);
	// Shifting a 64-bit value by 64 or more is undefined in C++, so these counts must be handled
	// apart and give 0. INT_MIN also has no positive counterpart to negate into.
	EXPECT_EQ(signed_shift_u64(~0ull, 64), 0u);
	EXPECT_EQ(signed_shift_u64(~0ull, -64), 0u);
	EXPECT_EQ(signed_shift_u64(~0ull, INT_MIN), 0u);

	// The result is the number of bits needed, one more than the floor of log2: 255 takes 8 and
	// 256 takes 9. Zero needs none.
	EXPECT_EQ(log2_ffo64(0), 0);
	EXPECT_EQ(log2_ffo64(1), 1);
	EXPECT_EQ(log2_ffo64(255), 8);
	EXPECT_EQ(log2_ffo64(256), 9);
	EXPECT_EQ(log2_ffo64(~0ull), 64);
}

TEST(ScalarMath, DecimalAnalysis)
{
	struct
	{
		double x;
		int n;
	} places[] = {{0.25, 2}, {1., 0}, {0., 0}, {0.1, 1}, {123.456, 3}, {-0.007, 3}, {1e-5, 5}, {1e20, 0}};
	// The count is of the decimals that bring back the same double, not of its full binary
	// expansion, so 0.1 gives 1.
	for (auto &c : places) EXPECT_EQ(count_decimal_places(c.x), c.n) << c.x;
	EXPECT_EQ(count_decimal_places(1.2345678901234567e-300), -1); // would need 316 places
	EXPECT_EQ(count_decimal_places(NAN), 0);                      // rounds back to the same bits
	// 3.141592653589793, with 15 decimals, reads back as the same double as M_PI.
	EXPECT_EQ(count_decimal_places(M_PI), 15);

	EXPECT_EQ(make_power_of_10_positive(-3), 1. / 1000.);
	EXPECT_EQ(make_power_of_10_positive(0), 1.);
	// Dividing by pow makes the tolerance relative, which an absolute one could not be at 10^300.
	for (int n : {7, 24, 25, 49, 300}) EXPECT_NEAR(make_power_of_10_positive(n) / pow(10., n), 1., 1e-14) << n;
	EXPECT_TRUE(std::isinf(make_power_of_10_positive(400)));
	EXPECT_EQ(make_power_of_10_positive(-400), 0.);
	EXPECT_TRUE(std::isinf(make_power_of_10_positive(INT_MAX))); // stops once infinite

	double m;
	// The exponent is returned and the mantissa stored through the pointer, sign included: 1234.5
	// is 1.2345 * 10^3 and -0.05 is -5 * 10^-2.
	EXPECT_EQ(normalised_notation_split(1234.5, &m), 3.);
	EXPECT_NEAR(m, 1.2345, 1e-15);
	EXPECT_EQ(normalised_notation_split(-0.05, &m), -2.);
	EXPECT_NEAR(m, -5., 1e-14);
	EXPECT_EQ(normalised_notation_split(0., &m), 0.);
	EXPECT_EQ(m, 0.);
	EXPECT_EQ(normalised_notation_split(5e-320, &m), -320.); // subnormal: 10^320 is beyond double
	// Subnormals are about 4.9e-324 apart, so 5e-320 carries only some four digits and the
	// tolerance is wide.
	EXPECT_NEAR(m, 5., 1e-2);
	EXPECT_TRUE(std::isnan(normalised_notation_split(INFINITY, &m)));
	// The mantissa pointer may be NULL when just the exponent is wanted.
	EXPECT_EQ(normalised_notation_split(9.99, NULL), 0.);

	// 2: -0.4 + 0.48 + 0.9 * 0.5 + 1; 10: a 0 then a 1 at position 1; -0.5: 5 at 1 decimal, negative
	EXPECT_NEAR(estimate_cost_of_mul_factor(2.), 1.53, 1e-12);
	EXPECT_NEAR(estimate_cost_of_mul_factor(10.), 0.361, 1e-12);
	EXPECT_NEAR(estimate_cost_of_mul_factor(-0.5), 3.29, 1e-12);
	// Compared with the sum for 2, the second digit doubles the 0.48 and 0.45 parts, adds 0.001 *
	// 2 and takes the last term from 1 to 1.25, for 2.712 in all.
	EXPECT_NEAR(estimate_cost_of_mul_factor(22.), -0.4 + 2 * 0.48 + 0.001 * 2 + 2 * 0.45 + 1.25, 1e-12);
	EXPECT_TRUE(std::isnan(estimate_cost_of_mul_factor(INFINITY)));
	EXPECT_TRUE(std::isfinite(estimate_cost_of_mul_factor(1e300)));
}

TEST(ScalarMath, PrimesTerminateOnAnyInput)
{
	struct
	{
		int64_t n;
		int prime;
	} primes[] = {{INT64_MIN, 0},
	              {-7, 0},
	              {0, 0},
	              {1, 0},
	              {2, 1},
	              {3, 1},
	              {4, 0},
	              {23, 1},
	              {25, 0},
	              {49, 0},
	              {121, 0},
	              {1000000007, 1},
	              {999999999989, 1},
	              {1000003ll * 1000033ll, 0}};
	// The squares 25, 49 and 121 catch a divisor loop that stops just before the root, and the
	// last product has no divisor below 1000003.
	for (auto &c : primes) EXPECT_EQ(is_prime(c.n), c.prime) << c.n;

	// every n below 2000 against plain trial division
	for (int64_t n = 0; n < 2000; n++)
	{
		// Starting from n > 1 settles 0 and 1; for 2 and 3 the divisor loop does not run at all.
		int p = n > 1;
		for (int64_t d = 2; d * d <= n; d++)
			if (n % d == 0) p = 0;
		ASSERT_EQ(is_prime(n), p) << n;
	}

	// A prime argument is its own answer, and anything below 2 moves up to 2.
	EXPECT_EQ(next_prime(24), 29);
	EXPECT_EQ(next_prime(29), 29);
	EXPECT_EQ(next_prime(-5), 2);
	EXPECT_EQ(next_prime(1000000000000ll), 1000000000039ll);

	struct
	{
		int64_t n, f;
	} factors[] = {{12, 3},
	               {1, 2},
	               {0, 2},
	               {-12, 2},
	               {97, 97},
	               {2 * 2 * 3 * 101, 101},
	               {1ll << 40, 2},
	               {1000003ll * 1000033ll, 1000033},
	               {999999999989, 999999999989},
	               {177147, 3}};
	// Inputs below 2 give 2. For 1000003 * 1000033 the answer is the larger factor, and for powers
	// such as 2^40 and 3^11 the base.
	for (auto &c : factors) EXPECT_EQ(find_largest_prime_factor(c.n), c.f) << c.n;
}

TEST(ScalarMath, IntegerSquareRootByTable)
{
	EXPECT_EQ(isqrt_d1i(0), 0u);
	EXPECT_EQ(isqrt_d1i(2), 1u);
	EXPECT_EQ(isqrt_d1i(4), 2u);
	EXPECT_EQ(fphypot(3, 4), 5u);
	EXPECT_EQ(fphypot(-3, -4), 5u);
	// Each square is 2^62 and their sum 2^63, which fits an unsigned 64-bit integer but not a
	// signed one. The tolerance comes to 930.
	EXPECT_NEAR((double)fphypot(INT32_MIN, INT32_MIN), sqrt(2.) * 2147483648., 3e-7 * 3.1e9);

	for (uint64_t x = 0; x < 1024; x++) ASSERT_EQ(isqrt_d1i(x), exact_isqrt(x)) << x;

	std::mt19937_64 rng(7);
	for (int i = 0; i < 20000; i++)
	{
		// The varying shift spreads the inputs over all bit lengths; unshifted, nearly all would
		// be close to 64 bits long.
		uint64_t x = rng() >> (i % 64);
		double r = isqrt_d1i(x), e = (double)exact_isqrt(x);
		// Above the exact range the table method may be off by 1 plus 5e-7 of the root, about 2148
		// near a root of 2^32.
		ASSERT_LE(fabs(r - e), 1. + 5e-7 * e) << x;
	}
	EXPECT_NEAR((double)isqrt_d1i(UINT64_MAX), 4294967296., 1100.);
}

TEST(ScalarMath, SortedXyTables)
{
	const xy_t two[] = {{0., 0.}, {10., 100.}};
	EXPECT_DOUBLE_EQ(get_interpolated_xy_array_value(two, 2, 5.), 50.);
	EXPECT_DOUBLE_EQ(get_interpolated_xy_array_value(two, 2, -1.), 0.);
	EXPECT_DOUBLE_EQ(get_interpolated_xy_array_value(two, 2, 20.), 100.);
	// This variant refuses the end points themselves as well as what lies beyond them.
	EXPECT_TRUE(std::isnan(get_interpolated_xy_array_value_nan(two, 2, 0.)));
	EXPECT_TRUE(std::isnan(get_interpolated_xy_array_value_nan(two, 2, 10.)));
	EXPECT_DOUBLE_EQ(get_interpolated_xy_array_value_nan(two, 2, 2.5), 25.);

	// Uneven spacing and a step (two entries at x = 2)
	const xy_t a[] = {{0., 1.}, {1., 3.}, {2., 3.}, {2., 7.}, {6., -1.}};
	struct
	{
		double x, y;
		size_t latest;
	} cases[] = {{-1., 1., 0}, {0., 1., 0}, {0.5, 2., 0}, {1., 3., 1}, {1.5, 3., 1},
	             {2., 7., 3},  {4., 3., 3}, {6., -1., 4}, {9., -1., 4}};
	// At x = 2 the later of the two entries wins, giving 7 and index 3. At x = 4, halfway to (6,
	// -1), the value is 7 + 0.5 * (-1 - 7) = 3. Queries before the first entry use index 0.
	for (auto &c : cases)
	{
		EXPECT_DOUBLE_EQ(get_interpolated_xy_array_value(a, 5, c.x), c.y) << c.x;
		EXPECT_EQ(get_latest_xy_array_index(a, 5, c.x), c.latest) << c.x;
		EXPECT_EQ(get_latest_xy_array_value(a, 5, c.x), a[c.latest].y) << c.x;
	}

	EXPECT_TRUE(std::isnan(get_interpolated_xy_array_value(NULL, 3, 1.)));
	EXPECT_TRUE(std::isnan(get_interpolated_xy_array_value(a, 0, 1.)));
	EXPECT_TRUE(std::isnan(get_interpolated_xy_array_value(a, 5, NAN)));
	EXPECT_TRUE(std::isnan(get_interpolated_xy_array_value_nan(a, 5, NAN)));
	// Index 0 is also the answer for NaN and for a NULL table, so it does not prove that an entry
	// exists.
	EXPECT_EQ(get_latest_xy_array_index(a, 5, NAN), 0u);
	EXPECT_EQ(get_latest_xy_array_index(NULL, 5, 3.), 0u);
	EXPECT_TRUE(std::isnan(get_latest_xy_array_value(a, 0, 3.)));
	EXPECT_DOUBLE_EQ(get_interpolated_xy_array_value(a, 1, 3.), 1.); // a single entry is flat

	const double v[] = {5., 1., 3., 1., 9.};
	EXPECT_EQ(find_closest_entry_double(v, 5, 2.), 1); // tie between 1 and 3: the first
	EXPECT_EQ(find_closest_entry_double(v, 5, 100.), 4);
	EXPECT_EQ(find_closest_entry_double(v, 0, 2.), -1);
	EXPECT_EQ(find_closest_entry_double(NULL, 3, 2.), -1);
	// A leading NaN must not stick as the best candidate: 2 is 0.5 away from 2.5 and wins over 4.
	const double withnan[] = {NAN, 4., 2.};
	EXPECT_EQ(find_closest_entry_double(withnan, 3, 2.5), 2);
}

TEST(BitTricks, FloatBits)
{
	EXPECT_EQ(float_as_u32(1.f), 0x3F800000u);
	EXPECT_EQ(u64_as_double(0x3FF0000000000000ull), 1.);
	// 3 is 1.5 * 2^1, so the unbiased exponent is 1, and the mantissa leaves out the implicit 1:
	// 0.5 * 2^23 = 0x400000.
	EXPECT_EQ(float_get_exponent(3.f), 1);
	EXPECT_EQ(float_get_mantissa(3.f), 0x400000u);
	EXPECT_EQ(double_get_exponent(0.25), -2);
	EXPECT_EQ(double_get_mantissa(1.5), 1ull << 51);
	// Zero has an exponent field of 0, and subtracting the bias gives -1023.
	EXPECT_EQ(double_get_exponent(0.), -1023);

	EXPECT_EQ(double_add_ulp(1., -1), nextafter(1., 0.));
	EXPECT_EQ(double_add_ulp(0., 1), DBL_TRUE_MIN);
	// 1 + 1e-30 rounds back to 1, so the step is raised to one representable value in the
	// direction of the increment. A zero increment moves nothing.
	EXPECT_EQ(double_increment_minulp(1., 1e-30), nextafter(1., 2.));
	EXPECT_EQ(double_increment_minulp(1., -1e-30), nextafter(1., 0.));
	EXPECT_EQ(double_increment_minulp(1., 0.), 1.);
	EXPECT_EQ(double_increment_minulp(1., 0.5), 1.5);

	// Only the sign bit of the second argument counts, not its size, so -0. flips the sign too.
	EXPECT_EQ(sign_multiply(3., -2.), -3.);
	EXPECT_EQ(sign_multiply(-3., -0.), 3.);
	EXPECT_EQ(sign_multiply(-3., 2.), -3.);
	EXPECT_EQ(sign_multiplyf(3.f, -1e-30f), -3.f);
	EXPECT_EQ(xor_double(xor_double(1.5, -7.25), -7.25), 1.5);
	EXPECT_EQ(xor_float(-1.f, 1.f), -0.f);
	// -0 and 0 compare equal, so the sign bit needs its own check.
	EXPECT_TRUE(std::signbit(xor_float(-1.f, 1.f)));
	EXPECT_EQ(fast_abs(-2.5), 2.5);
	EXPECT_EQ(fast_absf(-0.f), 0.f);
	EXPECT_FALSE(std::signbit(fast_abs(-0.)));
}

TEST(BitTricks, FixedPointAndFractions)
{
	struct
	{
		double x;
		uint32_t v;
	} fx[] = {{1., 32768},           {0., 0},          {0.5 / 32768., 0}, {1.5 / 32768., 2},
	          {255., 255u * 32768u}, {255.5, 8372224}, {0.99, 32440},     {0.25, 8192}};
	// Scaling is by 32768 with ties to even: 0.5 goes to 0, 1.5 to 2, and 0.99 * 32768 = 32440.32
	// to 32440.
	for (auto &c : fx) EXPECT_EQ(float_to_fixedpoint_15(c.x), c.v) << c.x;

	EXPECT_EQ(get_fractional_part_positive(-0.25), 0.75);
	EXPECT_EQ(get_fractional_part_positivef(2.5f), 0.5f);
	xy_t f = get_fractional_part_positive_xy(xy(-1.75, 3.25));
	EXPECT_EQ(f.x, 0.25);
	EXPECT_EQ(f.y, 0.25);
	// The double version cuts toward zero and keeps the sign.
	EXPECT_EQ(get_fractional_part_signed(-1.75), -0.75);

	struct
	{
		float x, f;
	} sf[] = {{-0.25f, 0.75f}, {1.5f, 0.5f}, {-3.f, 0.f}, {0.f, 0.f}, {3e9f, 0.f}, {-1e30f, 0.f}};
	// The float version measures up from the floor instead, so -0.25 gives 0.75. 3e9 and -1e30 are
	// whole numbers too large for a 32-bit integer.
	for (auto &c : sf) EXPECT_EQ(get_fractional_part_signedf(c.x), c.f) << c.x;
	float tiny = get_fractional_part_signedf(-0x1p-32f); // 2^32 - 1 would round up to 1 in float
	EXPECT_LT(tiny, 1.f);
	EXPECT_GT(tiny, 0.99f);
	EXPECT_TRUE(std::isnan(get_fractional_part_signedf(NAN)));
}

TEST(BitTricks, RefinedEstimates)
{
	std::mt19937_64 rng(3);
	double e_rsqf = 0, e_rcpf = 0, e_n1 = 0, e_n2 = 0, e_hal = 0;
	for (int i = 0; i < 20000; i++)
	{
		// A mantissa in [1, 2) is scaled by 2^-60 to 2^59, so the estimates are tried over a wide
		// range of exponents.
		double x = ldexp(1. + (double)(rng() % 1000000) / 1e6, (int)(rng() % 120) - 60);
		float xf = (float)x;
		// The reference uses xf, not x, so that rounding to float is not counted as an error of
		// the estimate.
		e_rsqf = fmax(e_rsqf, fabs(sse_rsqrtf_newton1(xf) * sqrt((double)xf) - 1.));
		e_rcpf = fmax(e_rcpf, fabs(sse_rcpf_newton1(xf) * (double)xf - 1.));
		e_n1 = fmax(e_n1, fabs(sse_rsqrt_newton1(x) * sqrt(x) - 1.));
		e_n2 = fmax(e_n2, fabs(sse_rsqrt_newton2(x) * sqrt(x) - 1.));
		e_hal = fmax(e_hal, fabs(sse_sqrt_halley(x) / sqrt(x) - 1.));
	}
	// A Newton step turns a relative error e into about 1.5 e^2 for the reciprocal root: 2e-7
	// after one step becomes about 6e-14 after two, hence the much tighter limit on e_n2.
	EXPECT_LT(e_rsqf, 1e-6);
	EXPECT_LT(e_rcpf, 1e-6);
	EXPECT_LT(e_n1, 1e-6);
	EXPECT_LT(e_n2, 1e-13);
	EXPECT_LT(e_hal, 1e-10);
	EXPECT_EQ(sse_sqrtf_raw(2.f), sqrtf(2.f));
	EXPECT_NEAR(sse_rcpf_raw(4.f), 0.25f, 0.25f * 1e-3f);
}
