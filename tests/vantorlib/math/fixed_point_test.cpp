/*
 * Compares integer and fixed-point arithmetic with long double or 128-bit references. The integer
 * helpers and lookup tables are checked on their own, then the division, logarithm, power,
 * trigonometric and gaussian functions, so a failure in the early tests can explain later ones.
 * Angles count a full turn as 2^32, and most results take 2^30 or 2^26 as one. Sweeps collect the
 * worst error or assert a bound at each point, and the random generators have fixed seeds, so a
 * failure repeats.
 */
#include "vantorlib/math/fixed_point.h"

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace
{
const long double two_pi = 6.283185307179586476925286766559L;

// Ties go towards plus infinity: -2.5 becomes -2, where llroundl would give -3. The table entries
// are compared exactly, so the rounding rule matters.
int64_t lround_half_up(long double v) { return (int64_t)floorl(v + 0.5L); }

// angle difference in units of 2^-32 turn, wrapped to the nearest
int64_t angle_diff(int32_t a, long double turns)
{
	// Taking off the nearest whole turn makes both sides of the half turn neighbours: a = 2^31 - 1
	// against -0.5 turns is one unit apart, not nearly 2^32.
	long double d = (long double)a / 4294967296.L - turns;
	d -= roundl(d);
	return (int64_t)llroundl(d * 4294967296.L);
}
} // namespace

TEST(FixedPoint, IntegerHelpers)
{
	// The result is the position of the highest set bit counted from 1, so it is also the bit
	// length, and zero gives 0.
	EXPECT_EQ(log2_ffo32(0), 0);
	EXPECT_EQ(log2_ffo32(1), 1);
	EXPECT_EQ(log2_ffo32(3), 2);
	EXPECT_EQ(log2_ffo32(0x80000000u), 32);
	EXPECT_EQ(log2_ffo32(0xFFFFFFFFu), 32);
	EXPECT_EQ(fastabs(-5), 5);
	// The most negative value has no positive counterpart and comes back unchanged, so a caller
	// cannot rely on a result of at least zero.
	EXPECT_EQ(fastabs(INT32_MIN), INT32_MIN);
	EXPECT_EQ(fastabs64(-7), 7);
	EXPECT_EQ(fastabs64(INT64_MIN), INT64_MIN);

	uint64_t uhi, ulo;
	umul64wide(UINT64_MAX, UINT64_MAX, &uhi, &ulo);
	// (2^64 - 1)^2 = 2^128 - 2^65 + 1, so the high word is 2^64 - 2 and the low word 1.
	EXPECT_EQ(uhi, UINT64_MAX - 1);
	EXPECT_EQ(ulo, 1u);
	int64_t hi;
	uint64_t lo;
	mul64wide(-1, -1, &hi, &lo);
	EXPECT_EQ(hi, 0);
	EXPECT_EQ(lo, 1u);
	EXPECT_EQ(mulshift(1ll << 40, 1ll << 40, 20), 1ll << 60);
	EXPECT_EQ(mulshift(-3, 5, 0), -15);

	// against the compiler's 128-bit arithmetic, with carries in every middle column
	std::mt19937_64 rng(7);
	const uint64_t edges[] = {0,
	                          1,
	                          0xFFFFFFFFull,
	                          0x100000000ull,
	                          0x7FFFFFFFFFFFFFFFull,
	                          0x8000000000000000ull,
	                          UINT64_MAX,
	                          0xFFFFFFFF00000001ull};
	for (int i = 0; i < 20000; i++)
	{
		// The first 64 rounds pair each of the eight edge values with each other and itself, i % 8
		// choosing a and i / 8 choosing b; random operands follow.
		uint64_t a = i < 64 ? edges[i % 8] : rng(), b = i < 64 ? edges[i / 8] : rng();
		unsigned __int128 p = (unsigned __int128)a * b;
		umul64wide(a, b, &uhi, &ulo);
		ASSERT_EQ(uhi, (uint64_t)(p >> 64));
		ASSERT_EQ(ulo, (uint64_t)p);
		__int128 sp = (__int128)(int64_t)a * (int64_t)b;
		mul64wide((int64_t)a, (int64_t)b, &hi, &lo);
		ASSERT_EQ(hi, (int64_t)(sp >> 64));
		ASSERT_EQ(lo, (uint64_t)sp);
		int s = (int)(b % 64);
		// The shifted product may need more than 64 bits; the expected value keeps its low 64, so
		// wrapping is part of what is compared.
		ASSERT_EQ(mulshift((int64_t)a, (int64_t)b, s), (int64_t)(uint64_t)(sp >> s))
		    << a << " " << b << " " << s;
	}
}

TEST(FixedPoint, SampleTablesFollowTheirRules)
{
	for (int i = 0; i <= 1024; i++)
	{
		long double x = i / 1024.L;
		if (i > 0)
		{
			// Entry 0 stands for log2(0) and has no finite value; it must repeat entry 1,
			// log2(1/1024) = -10, as checked after the loop.
			ASSERT_EQ(fraclog2[i], lround_half_up(log2l(x) * 8388608.L)) << i;
		}
		ASSERT_EQ(fracexp2[i], lround_half_up(exp2l(x) * 134217728.L)) << i;
		ASSERT_EQ(fpcos_lut_d1i[i], lround_half_up(cosl(two_pi * x) * 8388608.L)) << i;
	}
	EXPECT_EQ(fraclog2[0], fraclog2[1]);
	EXPECT_EQ(fraclog2[1], -10 * (1 << 23));
	for (int i = 0; i <= 256; i++)
	{
		ASSERT_EQ(fpgauss_lut_d1i[i], lround_half_up(expl(-(i / 64.L) * (i / 64.L)) * 536870912.L)) << i;
		ASSERT_EQ(fperfr_lut_d1i[i], lround_half_up((0.5L * erfl(i / 32.L - 4.L) + 0.5L) * 16777216.L)) << i;
	}
	for (int i = 0; i < 1024; i++)
	{
		// These tables have no closing entry at i = 1024, unlike the interpolated ones above,
		// where the last interval needs a right-hand neighbour.
		ASSERT_EQ(fpgauss_lut_d0[i], lround_half_up(expl(-(i / 256.L) * (i / 256.L)) * 32768.L)) << i;
		ASSERT_EQ(fperfr_lut_d0[i], lround_half_up((0.5L * erfl(i / 128.L - 4.L) + 0.5L) * 32768.L)) << i;
	}
}

TEST(FixedPoint, DivisionMeetsItsRelativeBound)
{
	EXPECT_NEAR((double)fpdiv_d2(1, 3, 30), 357913941., 8.);
	EXPECT_EQ(fpdiv_d2(1, -3, 30), -fpdiv_d2(1, 3, 30));
	EXPECT_NEAR((double)fpdiv_d2(6, 2, 20), 3. * 1048576., 1.);
	EXPECT_NEAR((double)fpdiv_d2(-1000, 7, 10), -1000. * 1024. / 7., 1.);

	// every segment of the reciprocal, through a large numerator so the result keeps its digits
	const int32_t a = 0x7FFFFFFF;
	double worst = 0.;
	for (int64_t b = 1 << 26; b < (1 << 27); b += 97)
	{
		// The quotient carries 30 fractional bits, hence the factor 2^30.
		long double exact = (long double)a * 1073741824.L / b;
		long double got = (long double)fpdiv_d2(a, (int32_t)b, 30);
		worst = fmax(worst, (double)(fabsl(got - exact) / exact));
	}
	EXPECT_LE(worst, 2e-8);

	// divisors of every magnitude and both signs; above 2^27 the divisor's lowest bits are dropped as well
	std::mt19937 rng(3);
	for (int i = 0; i < 20000; i++)
	{
		// Shifting a 31-bit random number by 0 to 30 places spreads the divisors over the bit
		// lengths; unshifted, half of them would have 31 bits.
		int32_t b = (int32_t)((rng() >> 1) >> (rng() % 31));
		if (b == 0) continue;
		if (i & 1) b = -b;
		int32_t num = (int32_t)(rng() >> 1) - 0x40000000;
		long double exact = (long double)num * 1073741824.L / b;
		long double got = (long double)fpdiv_d2(num, b, 30);
		int L = log2_ffo32((uint32_t)fastabs(b));
		// Dropping the lowest L - 27 bits moves the divisor by less than 2^(L - 27). For L = 31
		// that is 16 in at least 2^30, a further 1.5e-8. The extra 1 in the assertion covers
		// rounding of small quotients.
		long double rel = 2e-8L + (L > 27 ? ldexpl(1.L, L - 27) / fabsl((long double)b) : 0.L);
		ASSERT_LE(fabsl(got - exact), fabsl(exact) * rel + 1.L) << num << " / " << b;
	}
	EXPECT_NEAR((double)fpdiv_d2(1 << 30, INT32_MIN, 30), -536870912., 12.);
}

TEST(FixedPoint, LogarithmExponentialAndPower)
{
	EXPECT_EQ(fplog2_d1i(1), 0);
	EXPECT_EQ(fplog2_d1i(1024), 10 << 26);
	EXPECT_EQ(fplog2_d1i(0), -10 * (1 << 26));
	EXPECT_EQ(fpexp2_d1i(0), 1u);
	EXPECT_EQ(fpexp2_d1i(10 << 26), 1024u);
	// Just under 2^0 is a fraction below one, which an integer result cannot hold.
	EXPECT_EQ(fpexp2_d1i(-1), 0u);
	EXPECT_EQ(fpexp2_d1i(31 << 26), 0x80000000u);

	// interpolation between 1024 samples: about 7e-7 of a unit for the logarithm (1 << 26 is one unit)
	std::mt19937 rng(5);
	for (int i = 0; i < 100000; i++)
	{
		// The first 32 values are runs of ones, from 2^32 - 1 down to 1, each just below a power
		// of two; random values of mixed bit lengths follow.
		uint32_t v = i < 32 ? 0xFFFFFFFFu >> i : rng() >> (rng() % 32);
		if (v == 0) continue;
		long double exact = log2l((long double)v) * 67108864.L;
		ASSERT_LE(fabsl(fplog2_d1i(v) - exact), 64.L) << v;
	}
	// the exponential over the whole input range, up to 2^32 - 1 at the top
	for (int64_t a = 0; a <= INT32_MAX; a += 4099 + (a >> 14))
	{
		long double exact = exp2l(a / 67108864.L);
		ASSERT_LE(fabsl(fpexp2_d1i((int32_t)a) - exact), exact * 2e-7L + 1.L) << a;
	}
	EXPECT_GE(fpexp2_d1i(INT32_MAX), 4294000000u);

	// (a / 2^16)^(b / 2^26) with 16 fractional bits
	EXPECT_NEAR(fppow(4 << 16, 1 << 25, 16), 2 << 16, 2.); // 4^0.5
	EXPECT_NEAR(fppow(1 << 16, 3 << 26, 16), 1 << 16, 2.); // 1^3
	EXPECT_NEAR(fppow(3 << 16, 2 << 26, 16), 9 << 16, 3.);
	EXPECT_NEAR(fppow(1 << 14, 1 << 26, 16), 1 << 14, 2.);          // 0.25^1
	// The true result, 2^80, does not fit, so the exponent is held at its largest value instead of
	// wrapping.
	EXPECT_EQ(fppow(1 << 20, 20 << 26, 16), fpexp2_d1i(INT32_MAX)); // 16^20 saturates
	EXPECT_EQ(fppow(0, 1 << 26, 16), 0u);
}

TEST(FixedPoint, CosinesOverTheWholeTurn)
{
	EXPECT_EQ(fpcos_d1i(0), 1 << 30);
	EXPECT_EQ(fpcos_d1i(0x80000000u), -(1 << 30));
	EXPECT_NEAR(fpcos_d2(1u << 30), 0, 150);
	int64_t worst_d2 = 0, worst_d1i = 0;
	for (uint64_t a = 0; a < (1ull << 32); a += 65521)
	{
		// a is 64 bits wide because a 32-bit counter could never reach the loop's bound of 2^32.
		// The odd stride makes the samples fall at varying places between table entries.
		long double exact = cosl(two_pi * a / 4294967296.L) * 1073741824.L;
		worst_d2 = std::max(worst_d2, (int64_t)fabsl(fpcos_d2((uint32_t)a) - exact));
		worst_d1i = std::max(worst_d1i, (int64_t)fabsl(fpcos_d1i((uint32_t)a) - exact));
	}
	EXPECT_LE(worst_d2, (int64_t)(1.3e-7 * 1073741824.));
	// Linear interpolation over steps of 2 pi / 1024 errs by up to h^2 / 8, about 4.7e-6, just
	// inside this bound.
	EXPECT_LE(worst_d1i, (int64_t)(5e-6 * 1073741824.));
	// the segment ends
	for (uint32_t k = 0; k < 256; k++)
		for (uint32_t a : {k << 24, (k << 24) + 0xFFFFFFu})
			ASSERT_LE(fabsl(fpcos_d2(a) - cosl(two_pi * a / 4294967296.L) * 1073741824.L), 140.L) << a;
}

TEST(FixedPoint, Atan2)
{
	EXPECT_EQ(fpatan2_d2(0, 0), 0);
	EXPECT_NEAR(fpatan2_d2(1, 0), 1 << 30, 28);
	EXPECT_NEAR(fpatan2_d2(-1, 1), -(1 << 29), 28);
	int32_t half = fpatan2_d2(0, -5);
	EXPECT_GT(half, 0); // just under a half turn, not wrapped to -2^31
	EXPECT_GE(half, INT32_MAX - 28);

	// y = 0: the ratio is -1 up to the division's error, which must not reach the unused entry
	std::mt19937 rng(11);
	for (int i = 0; i < 5000; i++)
	{
		int32_t x = (int32_t)(rng() >> (1 + rng() % 31)) + 1;
		int32_t r = fpatan2_d2(0, x);
		ASSERT_GE(r, 0) << x;
		ASSERT_LE(r, 28) << x;
		r = fpatan2_d2(0, -x);
		ASSERT_GT(r, INT32_MAX - 28) << x;
		ASSERT_LE(fastabs(fpatan2_d2(x, 0) - (1 << 30)), 28) << x;
	}

	// around the circle at several radii, including sums beyond 31 bits (the halved branch)
	int64_t worst = 0;
	for (long double radius : {3.L, 1000.L, 1e6L, 2.1e9L})
		for (int i = 0; i < 20000; i++)
		{
			long double th = two_pi * (i + 0.37L) / 20000.L;
			int32_t y = (int32_t)llroundl(radius * sinl(th)), x = (int32_t)llroundl(radius * cosl(th));
			if (x == 0 && y == 0) continue;
			// The reference angle comes from the rounded x and y, not from th: at radius 3
			// rounding to integers alone turns the point by far more than the allowed error.
			long double turns = atan2l((long double)y, (long double)x) / two_pi;
			worst = std::max(worst, (int64_t)std::llabs(angle_diff(fpatan2_d2(y, x), turns)));
		}
	// the table's 28 units plus the ratio's relative error of 2e-8
	EXPECT_LE(worst, 44);
}

TEST(FixedPoint, GaussianAndErfr)
{
	EXPECT_EQ(fpgauss_d1i(0), 1 << 30);
	// Inputs have 16 fractional bits, so 0x40000 is 4.0, where the tables end and the result is
	// exactly 0.
	EXPECT_EQ(fpgauss_d1i(0x40000), 0);
	EXPECT_EQ(fpgauss_d0(-0x40000), 0);
	EXPECT_EQ(fpgauss_d1i(INT32_MIN), 0);
	EXPECT_EQ(fperfr_d1i(0), 1 << 29);
	EXPECT_EQ(fperfr_d0(0x40000), 1 << 30);
	EXPECT_EQ(fperfr_d0(-0x40000), 0);
	EXPECT_EQ(fperfr_d1i(0x40000), 1 << 30);
	EXPECT_EQ(fperfr_d1i(-0x40000), 0);

	const long double one = 1073741824.L;
	long double wg1 = 0, wg0 = 0, we1 = 0, we0 = 0;
	for (int32_t a = -0x3FFFF; a <= 0x3FFFF; a += 7)
	{
		long double x = a / 65536.L, g = expl(-x * x), e = 0.5L * erfl(x) + 0.5L;
		wg1 = fmaxl(wg1, fabsl(fpgauss_d1i(a) / one - g));
		wg0 = fmaxl(wg0, fabsl(fpgauss_d0(a) / one - g));
		we1 = fmaxl(we1, fabsl(fperfr_d1i(a) / one - e));
		we0 = fmaxl(we0, fabsl(fperfr_d0(a) / one - e));
		// The loop stops one unit short of 4.0 on both sides, so the variant without a range check
		// is compared inside the table's range.
		ASSERT_EQ(fpgauss_d0_nocheck(a), fpgauss_d0(a));
	}
	// interpolation: h^2/8 times the largest second derivative; nearest entry: the slope times the step
	EXPECT_LE((double)wg1, 6.2e-5);
	// With h = 1/32 and a largest second derivative of about 0.484, h^2 / 8 * 0.484 is 5.9e-5.
	EXPECT_LE((double)we1, 6.0e-5);
	// The steepest slope, about 0.858, times a whole step of 1/256 is 3.35e-3; for the next line
	// it is 0.564 / 128 = 4.4e-3.
	EXPECT_LE((double)wg0, 3.4e-3);
	EXPECT_LE((double)we0, 4.5e-3);
}
