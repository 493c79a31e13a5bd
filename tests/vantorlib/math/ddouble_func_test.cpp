/*
 * Measures the double-double functions against binary128 references built in the anonymous
 * namespace. Random arguments get a non-zero low part from make_q, pass through both the tested
 * function and its reference, and the worst error over the loop is compared with a bound. Where
 * rounding of the argument matters, the error is first divided by a tolerance that grows with the
 * argument, so the limit becomes 1. Exact values, symmetry, range ends and NaN are checked
 * separately.
 */
#include "vantorlib/math/ddouble_func.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>

#include "support/test_env.h"

// References in binary128 (113-bit mantissa) from plain series; only the compiler's soft-float arithmetic is used.
namespace
{
typedef __float128 quad;

// A pair whose parts adjoin spans about 106 bits and fits the 113-bit mantissa; a wide gap between
// hi and lo makes this sum round.
quad Q(ddouble_t v) { return (quad)v.hi + (quad)v.lo; }
double qd(quad v) { return (double)v; }
quad qabs(quad v) { return v < 0 ? -v : v; }

// Each term shrinks by n², so n = 5 needs about 29 terms to get under 1e-40.
quad atan_inv(int n) // atan(1/n) by its series
{
	quad x = (quad)1 / n, x2 = x * x, term = x, sum = 0;
	for (int k = 0; qabs(term) > 1e-40; k++)
	{
		sum += (k & 1 ? -term : term) / (2 * k + 1);
		term *= x2;
	}
	return sum;
}

// Machin's formula, π/4 = 4·atan(1/5) − atan(1/239).
const quad PI = 16 * atan_inv(5) - 4 * atan_inv(239);

// ln 2 = Σ 1/(k·2^k); what is left after 139 terms is far below the last bit of a quad.
quad ln2_series()
{
	quad sum = 0, p = 0.5;
	for (int k = 1; k < 140; k++, p /= 2) sum += p / k;
	return sum;
}

const quad LN2 = ln2_series();

// Newton's iteration from the double root. Correct bits about double per step, 53 to 106 to full
// width, so three steps are enough. x must also be representable as a non-zero double, or the
// start value is useless.
quad qsqrt(quad x)
{
	if (x <= 0) return 0;
	quad y = sqrt((double)x);
	for (int i = 0; i < 3; i++) y = (y + x / y) / 2;
	return y;
}

// Splits x into k·ln 2 + r and scales e^r by 2^k. For x = 1, k is 1 and r is 0.30685, giving
// 1.35914 · 2 = 2.71828. The factor 2^k is a double, so k must stay within the double exponent
// range.
quad qexp(quad x)
{
	quad k = (quad)nearbyint((double)(x / LN2));
	quad r = x - k * LN2, term = 1, sum = 1; // abs(r) ≤ ln(2)/2
	for (int n = 1; n < 45; n++) sum += term *= r / n;
	return sum * (quad)ldexp(1., (int)k);
}

// cos(2π·t) and sin(2π·t): t reduced to [−0.5, 0.5], then the Taylor series
quad qcos_tr(quad t, int want_sin)
{
	t -= (quad)nearbyint((double)t);
	// The first pass rounds a copy of t narrowed to double; the second removes any whole turn that
	// this left behind.
	t -= (quad)nearbyint((double)t);
	// The sine starts at n = 1 with th and the cosine at n = 0 with 1; both then advance two
	// powers at a time.
	quad th = 2 * PI * t, th2 = th * th, term = want_sin ? th : 1, sum = 0;
	for (int n = want_sin; n < 80; n += 2)
	{
		sum += term;
		term *= -th2 / ((n + 1) * (n + 2));
	}
	return sum;
}

// Newton's iteration on sin(y) = x, with the sine written as a cosine a quarter turn earlier. The
// divisor cos(y) vanishes at x = ±1, so those ends are compared with PI / 2 instead of this
// function.
quad qasin(quad x)
{
	quad y = asin((double)x);
	for (int i = 0; i < 4; i++) y -= (qcos_tr(y / (2 * PI) - 0.25, 0) - x) / qcos_tr(y / (2 * PI), 0);
	return y;
}

// erf(x) = 2/√π·e^(−x²)·Σ 2^n·x^(2n+1)/(1·3·…·(2n+1)), positive terms only; from 3 on 1 − erfc(x) with
// erfc(x) = e^(−x²)/√π / (x + (1/2)/(x + (2/2)/(x + (3/2)/(x + …))))
quad qerf(quad x)
{
	if (x < 0) return -qerf(-x);
	quad x2 = x * x;
	if (x >= 3)
	{
		quad t = x;
		// The fraction is evaluated from its innermost level outwards, starting with t = x as the
		// tail.
		for (int n = 400; n >= 1; n--) t = x + (quad)n / 2 / t;
		return 1 - qexp(-x2) / (qsqrt(PI) * t);
	}
	quad term = x, sum = 0;
	// Stops when a term no longer changes the sum. For x = 0 the condition fails at once and the
	// result is 0.
	for (int n = 0; n < 400 && term > sum * 1e-36; n++)
	{
		sum += term;
		term *= 2 * x2 / (2 * n + 3);
	}
	return 2 / qsqrt(PI) * qexp(-x2) * sum;
}

// A double-double with a random low part
ddouble_t make_q(double hi, std::mt19937_64 &rng)
{
	// The low part scales with hi and is at most 2^-53 of it, with either sign, so it stays
	// meaningful for very large and very small values.
	std::uniform_real_distribution<double> u(-0.5, 0.5);
	ddouble_t v = add_dd_q_quick(hi, hi * u(rng) * 0x1p-52);
	return v;
}

// The subtraction happens in quad; narrowing either side to double first would erase the digits
// being measured.
double abs_err(ddouble_t v, quad ref) { return qd(qabs(Q(v) - ref)); }
double rel_err(ddouble_t v, quad ref) { return qd(qabs(Q(v) - ref) / qabs(ref)); }
} // namespace

// The errors are measured against a bound of about 32 digits plus the rounding of the reduced argument, which
// grows with the argument's size (an argument t is itself only known to about 2^-106·abs(t)).
TEST(DdoubleFunc, CosineAndSineMatchReference)
{
	std::mt19937_64 rng(1);
	std::uniform_real_distribution<double> ut(-3., 3.), ux(-10., 10.);
	double worst_exact = 0., worst_tr = 0., worst_rad = 0.;
	for (int i = 0; i < 1500; i++)
	{
		double t0 = ut(rng);
		worst_exact = fmax(worst_exact, abs_err(cos_tr_q({t0, 0.}), qcos_tr(t0, 0)));
		ddouble_t t = make_q(t0, rng);
		// At t0 = 3 this allows 4e-32 + 3e-31 = 3.4e-31.
		double tol = 4e-32 + 1e-31 * fabs(t0);
		worst_tr = fmax(worst_tr, abs_err(cos_tr_q(t), qcos_tr(Q(t), 0)) / tol);
		worst_tr = fmax(worst_tr, abs_err(sin_tr_q(t), qcos_tr(Q(t), 1)) / tol);

		ddouble_t x = make_q(ux(rng), rng);
		quad xt = Q(x) / (2 * PI);
		tol = 4e-32 + 4e-32 * fabs(x.hi);
		worst_rad = fmax(worst_rad, abs_err(cos_q(x), qcos_tr(xt, 0)) / tol);
		worst_rad = fmax(worst_rad, abs_err(sin_q(x), qcos_tr(xt, 1)) / tol);
	}
	EXPECT_LT(worst_exact, 4e-32); // whole-double turns reduce exactly
	EXPECT_LT(worst_tr, 1.);
	EXPECT_LT(worst_rad, 1.);

	// quadrant ends, periodicity and a near-integer low part
	EXPECT_LT(qd(qabs(Q(cos_tr_q({0.25, 0.})))), 1e-30);
	EXPECT_LT(abs_err(cos_tr_q({0.5, 0.}), -1), 1e-30);
	EXPECT_LT(abs_err(cos_q(DDOUBLE_PI), -1), 1e-30);
	// Three whole turns drop out, leaving only the low part as the angle. The next check does the
	// same with a million turns and 1e-12.
	EXPECT_LT(abs_err(cos_tr_q({3., -1e-20}), qcos_tr(-1e-20, 0)), 1e-32);
	EXPECT_LT(abs_err(sin_tr_q({1e6, 1e-12}), qcos_tr(1e-12, 1)), 1e-31);
	for (double t : {0.1, 0.3, 0.7})
	{
		ddouble_t a = cos_tr_q({t, 0.}), b = cos_tr_q(add_qd({t, 0.}, 3.));
		EXPECT_LT(fabs(qd(Q(a) - Q(b))), 1e-31) << t;
	}
	EXPECT_TRUE(std::isnan(cos_tr_q({INFINITY, 0.}).hi));
	EXPECT_TRUE(std::isnan(sin_q({NAN, 0.}).hi));
}

TEST(DdoubleFunc, SqrtAndExponentialsMatchReference)
{
	std::mt19937_64 rng(2);
	std::uniform_real_distribution<double> ue(-280., 280.), u2(-60., 60.);
	double worst_sqrt = 0., worst_exp2 = 0., worst_exp = 0., worst_gauss = 0.;
	for (int i = 0; i < 1000; i++)
	{
		// double-double keeps its full precision only while the low part is normal
		ddouble_t x = make_q(pow(10., ue(rng)), rng);
		worst_sqrt = fmax(worst_sqrt, rel_err(sqrt_q(x), qsqrt(Q(x))));

		ddouble_t e = make_q(u2(rng), rng);
		worst_exp2 = fmax(worst_exp2, rel_err(exp2_q(e), qexp(Q(e) * LN2)));
		// An absolute error in x becomes a relative error in e^x, so the exp and Gaussian
		// tolerances grow with the exponent. Base two gets a flat bound, because whole powers
		// split off without rounding.
		ddouble_t ee = mul_qd(e, 0.7);
		worst_exp = fmax(worst_exp, rel_err(exp_q(ee), qexp(Q(ee))) / (4e-32 + 2.5e-32 * fabs(ee.hi)));
		ddouble_t g = mul_qd(e, 0.1);
		quad g2 = Q(g) * Q(g);
		worst_gauss = fmax(worst_gauss, rel_err(gaussian_q(g), qexp(-g2)) / (4e-32 + 4e-32 * (double)g2));
	}
	EXPECT_LT(worst_sqrt, 2e-32);
	EXPECT_LT(worst_exp2, 4e-32);
	EXPECT_LT(worst_exp, 1.);
	EXPECT_LT(worst_gauss, 1.);

	for (double v : {1e-300, 1e300, 1.7976931348623157e308, 0x1p-1022})
		EXPECT_LT(rel_err(sqrt_q({v, 0.}), qsqrt(v)), 2e-32) << v;
	EXPECT_EQ(sqrt_q({INFINITY, 0.}).hi, INFINITY);
	EXPECT_LT(rel_err(sq_q(sqrt_q({2., 0.})), 2), 1e-31);
	EXPECT_TRUE(std::isnan(sqrt_q({-1., 0.}).hi));
	EXPECT_EQ(sqrt_q({0., 0.}).hi, 0.);
	EXPECT_LT(abs_err(exp2_q({10., 0.}), 1024), 1e-28);
	EXPECT_LT(rel_err(exp_q({1., 0.}), qexp(1)), 3e-32);
	EXPECT_LT(rel_err(gaussian_q({1., 0.}), qexp(-1)), 3e-32);

	// far out of range: 0 below, +inf above, never NaN; subnormal results keep their value
	struct
	{
		double x, expect;
	} ends[] = {{-1023., 0x1p-1023}, {-1074., 0x1p-1074}, {-1100., 0.},      {-1e300, 0.},
	            {-INFINITY, 0.},     {1024., INFINITY},   {1e300, INFINITY}, {INFINITY, INFINITY}};
	for (auto &c : ends)
	{
		// 2^-1074 is the smallest subnormal double and 2^1024 is just past the largest finite one.
		// The low part is checked too, since an infinity minus itself in a pair operation would
		// leave NaN there.
		EXPECT_EQ(exp2_q({c.x, 0.}).hi, c.expect) << c.x;
		EXPECT_FALSE(std::isnan(exp2_q({c.x, 0.}).lo)) << c.x;
	}
	EXPECT_EQ(exp_q({-1000., 0.}).hi, 0.);
	EXPECT_EQ(exp_q({1000., 0.}).hi, INFINITY);
	EXPECT_EQ(gaussian_q({40., 0.}).hi, 0.);
	EXPECT_TRUE(std::isnan(exp2_q({NAN, 0.}).hi));
}

TEST(DdoubleFunc, ArcsineMatchesReference)
{
	std::mt19937_64 rng(3);
	std::uniform_real_distribution<double> u(-0.999, 0.999);
	double worst = 0.;
	for (int i = 0; i < 600; i++)
	{
		ddouble_t x = make_q(u(rng), rng);
		worst = fmax(worst, abs_err(asin_q(x), qasin(Q(x))));
	}
	EXPECT_LT(worst, 1e-31);

	EXPECT_LT(abs_err(asin_q({0.5, 0.}), PI / 6), 5e-32);
	ddouble_t a = asin_q({0.5, 0.}), b = asin_q({-0.5, 0.});
	// Oddness must hold exactly in both parts, not just within the error bound.
	EXPECT_TRUE(a.hi == -b.hi && a.lo == -b.lo);
	EXPECT_LT(abs_err(asin_q({1., 0.}), PI / 2), 1e-31);
	EXPECT_LT(abs_err(asin_q({-1., 0.}), -PI / 2), 1e-31);
	EXPECT_LT(abs_err(asin_q({0.9999999, 0.}), qasin(0.9999999)), 1e-31);
	EXPECT_TRUE(std::isnan(asin_q({1.0000001, 0.}).hi));
	// hi is exactly 1 here, so only the low part shows that the argument is outside the domain.
	EXPECT_TRUE(std::isnan(asin_q({1., 1e-20}).hi));
	EXPECT_TRUE(std::isnan(asin_q({NAN, 0.}).hi));
}

TEST(DdoubleFunc, ErfMatchesReferenceAndSaturates)
{
	std::mt19937_64 rng(4);
	std::uniform_real_distribution<double> u(-9., 9.);
	double worst = 0.;
	for (int i = 0; i < 1500; i++)
	{
		ddouble_t x = make_q(u(rng), rng);
		worst = fmax(worst, abs_err(erf_q(x), qerf(Q(x))));
	}
	// each piece's end, from both sides
	for (double d : {0.5, 1., 2., 3.5, 6., 10.})
		for (double x : {nextafter(d, 0.), d, nextafter(d, 20.)})
			worst = fmax(worst, abs_err(erf_q({x, 0.}), qerf(x)));
	EXPECT_LT(worst, 4e-32);

	EXPECT_EQ(erf_q({0., 0.}).hi, 0.);
	EXPECT_EQ(erf_q({0.5, 0.}).hi, 0.5204998778130465);
	ddouble_t p = erf_q({1.7, 0.}), m = erf_q({-1.7, 0.});
	EXPECT_TRUE(p.hi == -m.hi && p.lo == -m.lo);

	// large arguments give ±1 (the low part holds what is left of erfc, never NaN)
	for (double x : {12., 20., 26.6, 27., 30., 39.9, 40., 100., 1e300, (double)INFINITY})
	{
		ddouble_t v = erf_q({x, 0.}), w = erf_q({-x, 0.});
		EXPECT_EQ(v.hi, 1.) << x;
		// erfc(12) is about 1.4e-64, so the remainder in the low part is tiny and, for positive x,
		// never above 0.
		EXPECT_TRUE(v.lo <= 0. && v.lo > -1e-60) << x << " " << v.lo;
		EXPECT_EQ(w.hi, -1.) << x;
	}
	ddouble_t far = erf_q({100., 0.});
	// erfc(100) is near 10^-4345, below any double, so the low part is exactly 0.
	EXPECT_TRUE(far.hi == 1. && far.lo == 0.);
	EXPECT_TRUE(std::isnan(erf_q({NAN, 0.}).hi));
}

TEST(DdoubleFunc, GeneratedTablesAreCurrent)
{
	std::string src = vn_test_source_dir();
	// Without the interpreter or mpmath the check is skipped, not failed.
	if (access("/usr/bin/python3", X_OK) != 0 || system("/usr/bin/python3 -c 'import mpmath' 2>/dev/null") != 0)
		GTEST_SKIP() << "needs /usr/bin/python3 with mpmath";
	std::string cmd = "/usr/bin/python3 '" + src + "/tools/gen_coefficients.py' --check ddouble_tables";
	EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
}
