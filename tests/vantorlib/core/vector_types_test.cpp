/*
 * Checks the small vector types of doubles, floats, 32-bit integers and double-doubles, along with
 * the scalar helpers and matrices that go with them. Each test feeds literal values through one
 * group of functions and compares the results by component or with the equal_ functions. The
 * inputs sit where implementations tend to differ: integer wraparound, NaN, negative zero,
 * rounding, division by zero and swapped limits. No test needs state from another, so they can run
 * alone or in a different order.
 */
#include <gtest/gtest.h>
#include "vantorlib/core/vector_types.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

TEST(VectorTypes, Constructors)
{
	xy_t a = xy(1., 2.);
	xyi_t b = xyi(3, -4);
	EXPECT_EQ(a.x, 1.);
	EXPECT_EQ(a.y, 2.);
	EXPECT_EQ(b.x, 3);
	EXPECT_EQ(b.y, -4);
	// Widening a plain double leaves nothing for the low part, so it is zero.
	EXPECT_EQ(ddouble(1.5).lo, 0.);
}

TEST(VectorTypes, Conversions)
{
	// The conversion cuts toward zero, so −3.9 becomes −3; rounding down would give −4.
	xyi_t t = xy_to_xyi(xy(3.9, -3.9));
	EXPECT_EQ(t.x, 3);
	EXPECT_EQ(t.y, -3);

	xyz_t z = xyi_to_xyz(xyi(-2, 7));
	EXPECT_TRUE(equal_xyz(z, xyz(-2., 7., 0.)));

	// 1e-20 is far below half the spacing of doubles near 1, about 1.1e-16, so joining the two
	// parts into one double gives exactly 1 and 2.
	xyq_t q = xyq({1., 1e-20}, {2., -1e-20});
	EXPECT_TRUE(equal_xy(xyq_to_xy(q), xy(1., 2.)));
	xyq_t back = xy_to_xyq(xy(5., 6.));
	EXPECT_TRUE(equal_xyq(back, xyq(ddouble(5.), ddouble(6.))));

	double x, y, zz;
	xyz_to_v(xyz(1., 2., 3.), &x, &y, &zz);
	// The weights give each output its own decimal digit, 1 + 20 + 300 = 321, so swapped outputs
	// would show.
	EXPECT_EQ(x + 10. * y + 100. * zz, 321.);
	ddouble_t qx, qy;
	xyq_to_v(q, &qx, &qy);
	EXPECT_EQ(qy.lo, -1e-20);
}

TEST(VectorTypes, IntegerArithmeticWraps)
{
	// Plain signed overflow is undefined in C++, so these cases pin down wrapping modulo 2^32:
	// INT32_MAX + 1 gives INT32_MIN.
	EXPECT_TRUE(equal_xyi(add_xyi(xyi(INT32_MAX, 1), xyi(1, 2)), xyi(INT32_MIN, 3)));
	EXPECT_TRUE(equal_xyi(sub_xyi(xyi(INT32_MIN, 0), xyi(1, 5)), xyi(INT32_MAX, -5)));
	EXPECT_TRUE(equal_xyi(mul_xyi(xyi(65536, -3), xyi(65536, 4)), xyi(0, -12)));
	EXPECT_TRUE(equal_xyi(neg_xyi(xyi(INT32_MIN, 4)), xyi(INT32_MIN, -4)));
	// Division truncates toward zero; INT32_MIN / −1 wraps.
	EXPECT_TRUE(equal_xyi(div_xyi(xyi(-7, INT32_MIN), xyi(2, -1)), xyi(-3, INT32_MIN)));
	// INT32_MAX * 2 wraps to −2, and adding 2 gives 0; the other component is 3 * 4 − 12.
	EXPECT_TRUE(equal_xyi(mad_xyi(xyi(INT32_MAX, 3), xyi(2, 4), xyi(2, -12)), xyi(0, 0)));
	// Only ±1 invert to a non-zero integer.
	EXPECT_TRUE(equal_xyi(inv_xyi(xyi(1, -1)), xyi(1, -1)));
	EXPECT_TRUE(equal_xyi(inv_xyi(xyi(2, -3)), xyi(0, 0)));
	// A pixel count does not overflow 32 bits.
	EXPECT_EQ(mul_x_by_y_xyi(xyi(50000, 50000)), 2500000000LL);
}

TEST(VectorTypes, SignsMinMaxAndNaN)
{
	double nan = NAN;
	// NaN is neither above nor below zero, so its sign counts as 0.
	xy_t s = sign_xy(xy(nan, -0.));
	EXPECT_EQ(s.x, 0.);
	EXPECT_EQ(s.y, 0.);
	EXPECT_TRUE(equal_xyz(sign_xyz(xyz(-3., 2., 0.)), xyz(-1., 1., 0.)));
	// −0. == 0. is true, so only signbit can tell that abs really cleared the sign.
	EXPECT_FALSE(std::signbit(abs_xy(xy(-0., -2.)).x));
	EXPECT_EQ(abs_xyf(xyf(-1.5f, 2.f)).x, 1.5f);

	// a < b ? a : b: a NaN in a yields b's component.
	EXPECT_TRUE(equal_xy(min_xy(xy(nan, 1.), xy(2., 0.)), xy(2., 0.)));
	EXPECT_TRUE(equal_xy(max_xy(xy(nan, 1.), xy(2., 0.)), xy(2., 1.)));
	EXPECT_TRUE(equal_xyi(max_xyi(xyi(-1, 5), xyi(3, 2)), xyi(3, 5)));

	EXPECT_EQ(min_of_xyz(xyz(3., -1., 2.)), -1.);
	EXPECT_EQ(max_of_xyz(xyz(3., -1., 4.)), 4.);
	EXPECT_EQ(min_of_xyi(xyi(4, -9)), -9);

	EXPECT_TRUE(is0_xy(xy(-0., 0.)));
	// A double-double is zero only if both parts are; here just the low part of y differs from
	// zero.
	EXPECT_FALSE(is0_xyq(xyq(ddouble(0.), {0., 1e-300})));
	EXPECT_FALSE(equal_xy(xy(nan, 1.), xy(nan, 1.)));
	EXPECT_TRUE(isnan_xyz(xyz(0., 0., nan)));
	EXPECT_FALSE(isfinite_xy(xy(1., INFINITY)));
	EXPECT_TRUE(isfinite_xyz(xyz(1., 2., 3.)));
}

TEST(VectorTypes, MadIsNotFused)
{
	// (1 + 2^-30)(1 − 2^-30) − 1 is −2^-60 exactly, but the rounded product is 1.
	double a = 1. + std::ldexp(1., -30), b = 1. - std::ldexp(1., -30);
	// A fused multiply-add would skip the rounding of the product and return −2^-60 here.
	EXPECT_EQ(mad_xy(xy(a, 2.), xy(b, 3.), xy(-1., 1.)).x, 0.);
	EXPECT_EQ(mad_xyz(xyz(a, 0., 0.), xyz(b, 0., 0.), xyz(-1., 0., 0.)).x, 0.);
}

TEST(VectorTypes, DivisionAndSingleComponentOps)
{
	// A zero divisor gives 0 for that component instead of infinity; the other one divides as
	// usual, 1 / 2.
	EXPECT_TRUE(equal_xy(div_xy_0(xy(1., 1.), xy(0., 2.)), xy(0., 0.5)));
	EXPECT_TRUE(equal_xy(neg_y(xy(1., 2.)), xy(1., -2.)));
	EXPECT_TRUE(equal_xyz(neg_z_xyz(xyz(1., 2., 3.)), xyz(1., 2., -3.)));
	EXPECT_TRUE(equal_xy(swap_xy(xy(1., 2.)), xy(2., 1.)));
	EXPECT_EQ(div_y_by_x_xy(xy(4., 2.)), 0.5);
	xyz_t v = xyz(1., 2., 3.);
	// Indexes −1 and 3 lie just outside the vector and must read as 0.
	for (int i = -1; i <= 3; i++) EXPECT_EQ(get_xyz_index(v, i), (i >= 0 && i < 3) ? i + 1. : 0.) << i;
}

TEST(VectorTypes, FunctionAppliersRunInComponentOrder)
{
	// A lambda without captures can still use a static variable, and only such a lambda converts
	// to a plain function pointer. The vector outlives the test body, so it is cleared for
	// repeated runs.
	static std::vector<double> seen;
	seen.clear();
	auto rec = [](double a)
	{
		seen.push_back(a);
		return a * 2.;
	};
	xyz_t r = func1_xyz(xyz(1., 2., 3.), rec);
	EXPECT_EQ(seen, (std::vector<double>{1., 2., 3.}));
	EXPECT_TRUE(equal_xyz(r, xyz(2., 4., 6.)));

	xy_t r3 = func3_xy(xy(1., 2.), xy(3., 4.), xy(5., 6.), [](double a, double b, double c) { return a * b + c; });
	EXPECT_TRUE(equal_xy(r3, xy(8., 14.)));
	xyi_t r2 = func2_xyi(xyi(7, 9), xyi(2, 4), [](int32_t a, int32_t b) { return a - b; });
	EXPECT_TRUE(equal_xyi(r2, xyi(5, 5)));
	xyq_t rq = func1_xyq(xyq({1., 1e-20}, {2., 0.}), [](ddouble_t a) { return ddouble_t{-a.hi, -a.lo}; });
	EXPECT_EQ(rq.x.lo, -1e-20);
}

TEST(VectorTypes, MinmaxAndRangelimit)
{
	xy_t a = xy(3., 1.), b = xy(2., 4.);
	// Each component is ordered on its own: x swaps 3 and 2 while y keeps 1 and 4, so neither
	// result has to equal one of the input vectors.
	minmax_xy(&a, &b);
	EXPECT_TRUE(equal_xy(a, xy(2., 1.)));
	EXPECT_TRUE(equal_xy(b, xy(3., 4.)));
	xyi_t ia = xyi(5, -5), ib = xyi(5, -6);
	minmax_xyi(&ia, &ib);
	EXPECT_TRUE(equal_xyi(ia, xyi(5, -6)));
	EXPECT_TRUE(equal_xyi(ib, xyi(5, -5)));

	EXPECT_TRUE(std::isnan(rangelimit(NAN, 0., 1.)));
	struct
	{
		// With swapped limits the upper one wins: for 3 and 2, the value 0 ends at 2, not at 3.
		double v, lo, hi, want;
	} cases[] = {{5., 0., 1., 1.}, {-5., 0., 1., 0.}, {0.5, 0., 1., 0.5}, {5., 3., 2., 2.}, {0., 3., 2., 2.}};
	for (auto &c : cases) EXPECT_EQ(rangelimit(c.v, c.lo, c.hi), c.want) << c.v << " " << c.lo << " " << c.hi;
}

TEST(VectorTypes, UlpDistance)
{
	double next1 = std::nextafter(1., 2.);
	EXPECT_EQ(double_diff_ulp(next1, 1.), 1);
	EXPECT_EQ(double_diff_ulp(1., next1), -1);
	// Doubles in [1, 2) share one exponent and differ in 52 mantissa bits, hence 2^52 steps.
	EXPECT_EQ(double_diff_ulp(2., 1.), 1LL << 52);
	// Opposite signs saturate instead of overflowing; the result can always be negated.
	EXPECT_EQ(double_diff_ulp(1., -1.), INT64_MAX);
	EXPECT_EQ(double_diff_ulp(-1., 1.), -INT64_MAX);
	EXPECT_EQ(double_diff_ulp(DBL_MAX, -DBL_MAX), INT64_MAX);
	EXPECT_EQ(double_diff_ulp(-INFINITY, INFINITY), -INT64_MAX);
	// The two zeros compare equal with ==, but their signs differ, so the distance saturates.
	EXPECT_EQ(double_diff_ulp(0., -0.), INT64_MAX);

	struct
	{
		// want is 1 only if both components are less than n steps apart, strictly: one step fails
		// for n = 1 and passes for n = 2, and identical vectors fail for n = 0. Opposite signs
		// saturate at INT64_MAX, so even that n does not accept them.
		xy_t a, b;
		int64_t n;
		int want;
	} cases[] = {
	    {xy(1., 1.), xy(next1, 1.), 1, 0},
	    {xy(1., 1.), xy(next1, 1.), 2, 1},
	    {xy(1., next1), xy(1., 1.), 2, 1},
	    {xy(1., 1.), xy(1., 1.), 0, 0},
	    {xy(1., -1.), xy(1., 1.), INT64_MAX, 0},
	    {xy(-DBL_MAX, 0.), xy(DBL_MAX, 0.), INT64_MAX, 0},
	    {xy(DBL_TRUE_MIN, 0.), xy(-DBL_TRUE_MIN, 0.), 1LL << 40, 0},
	    {xy(0., 0.), xy(-0., 0.), 1000, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(equal_ulp_xy(c.a, c.b, c.n), c.want)
		    << c.a.x << "," << c.a.y << " vs " << c.b.x << "," << c.b.y;
}

TEST(VectorTypes, IntegerRoundingAndShifts)
{
	struct
	{
		// Rounds v / 2^n up: 5 / 2 gives 3 and −3 / 2 gives −1. For INT32_MAX and 31, adding 2^31
		// − 1 before the shift would overflow 32 bits.
		int32_t v;
		int n, want;
	} cr[] = {{5, 1, 3}, {-3, 1, -1}, {4, 2, 1}, {-4, 2, -1}, {7, 0, 7}, {INT32_MIN, 31, -1}, {INT32_MAX, 31, 1}};
	for (auto &c : cr) EXPECT_EQ(ceil_rshift(c.v, c.n), c.want) << c.v << " >> " << c.n;

	struct
	{
		int32_t a, b, want;
	} ic[] = {{7, 2, 4}, {-7, 2, -3}, {6, 3, 2}, {0, 5, 0}, {INT32_MAX, 1, INT32_MAX}};
	for (auto &c : ic) EXPECT_EQ(idiv_ceil(c.a, c.b), c.want) << c.a << " / " << c.b;

	EXPECT_TRUE(equal_xyi(idiv_ceil_xyi(xyi(7, 9), xyi(2, 3)), xyi(4, 3)));
	// INT32_MAX + 1 does not fit in 32 bits, so adding the divisor less one before dividing would
	// fail here.
	EXPECT_TRUE(equal_xyi(div_round_up_xyi(xyi(INT32_MAX, 10), xyi(2, 4)), xyi(1073741824, 3)));
	EXPECT_TRUE(equal_xyi(lshift_xyi(xyi(-1, 3), 4), xyi(-16, 48)));
	// The plain shift rounds down, −17 / 4 = −4.25 to −5; the ceiling shift below gives −4.
	EXPECT_TRUE(equal_xyi(rshift_xyi(xyi(-17, 17), 2), xyi(-5, 4)));
	EXPECT_TRUE(equal_xyi(ceil_rshift_xyi(xyi(-17, 17), 2), xyi(-4, 5)));
	EXPECT_TRUE(equal_xyi(and_xyi(xyi(-1, 0x1234), 0xff), xyi(0xff, 0x34)));
	EXPECT_TRUE(equal_xyi(cmp_ge_xyi(xyi(1, 1), xyi(1, 2)), xyi(1, 0)));
}

TEST(VectorTypes, DdoubleCompareAndSum)
{
	ddouble_t a = {1., 1e-20}, b = {1., 2e-20}, n = {1., NAN};
	EXPECT_EQ(cmp_qq(&a, &b), -1);
	EXPECT_EQ(cmp_qq(&b, &a), 1);
	EXPECT_EQ(cmp_qq(&a, &a), 0);
	// A NaN low part compares as −1 from either side. That is no consistent order, which qsort
	// requires, so the array sorted below holds no NaN.
	EXPECT_EQ(cmp_qq(&n, &a), -1);
	EXPECT_EQ(cmp_qq(&a, &n), -1);
	ddouble_t big = {2., -1e-10};
	EXPECT_EQ(cmp_qq(&big, &b), 1);
	std::vector<ddouble_t> v = {{2., 0.}, {1., 1e-20}, {1., -1e-20}, {0.5, 0.}};
	qsort(v.data(), v.size(), sizeof v[0], cmp_qq);
	EXPECT_EQ(v[0].hi, 0.5);
	EXPECT_EQ(v[1].lo, -1e-20);
	EXPECT_EQ(v[3].hi, 2.);

	// Cancellation of the high parts keeps the low parts exactly.
	ddouble_t s = add_qq({1., 1e-20}, {-1., 1e-20});
	EXPECT_EQ(s.hi, 2e-20);
	EXPECT_EQ(s.lo, 0.);
	// Errors of both sums carry into the high part: 1 + 2^-53 + 2^-59 is kept exactly, normalised.
	s = add_qq({1., std::ldexp(1., -60)}, {std::ldexp(1., -53), std::ldexp(1., -60)});
	// The sum lies just above the midpoint between 1 and the next double, so the high part rounds
	// up and the low part holds the negative rest.
	EXPECT_EQ(s.hi, 1. + std::ldexp(1., -52));
	EXPECT_EQ(s.lo, std::ldexp(1., -59) - std::ldexp(1., -53));
	// Doubles near 1e16 are 2 apart, so adding the high parts alone would lose the 1; together
	// with the low part it makes exactly 2.
	s = add_qq({1e16, 1.}, {1., 0.});
	EXPECT_EQ(s.hi, 1e16 + 2.);
	EXPECT_EQ(s.lo, 0.);
}

TEST(VectorTypes, Matrices)
{
	matrix_t a = matrix_xyz(xyz(1., 2., 3.), xyz(4., 5., 6.), xyz(7., 8., 10.));
	matrix_t b = matrix_xyz(xyz(0., 1., 0.), xyz(0., 0., 1.), xyz(1., 0., 0.));
	matrix_t p = matrices_mul(a, b);
	// Right-multiplying by this permutation rotates each row's components.
	EXPECT_TRUE(equal_xyz(p.x, xyz(3., 1., 2.)));
	EXPECT_TRUE(equal_xyz(p.z, xyz(10., 7., 8.)));
	// Multiplying from the left by the permutation reorders whole rows instead: the first row of b
	// picks the second row of a.
	matrix_t q = matrices_mul(b, a);
	EXPECT_TRUE(equal_xyz(q.x, xyz(4., 5., 6.)));
	EXPECT_TRUE(equal_xyz(q.z, xyz(1., 2., 3.)));
	// The vector acts as a column, each result being a row times v: 1 − 3, 4 − 6, 7 − 10. As a row
	// vector it would give (−6, −6, −7).
	EXPECT_TRUE(equal_xyz(matrix_mul(xyz(1., 0., -1.), a), xyz(-2., -2., -3.)));
}
