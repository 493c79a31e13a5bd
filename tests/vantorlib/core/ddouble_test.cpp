/*
 * Checks arithmetic on numbers held as an unevaluated sum of two doubles, hi + lo, against 113-bit
 * quad values. Random normalised operands run through a table that pairs each operation with its
 * quad counterpart, while signs, comparisons and rounding use hand-picked edge cases. Text
 * conversion is compared with strtod for the high part and with exact residuals for the low part.
 * The quad conversion, the relative error and the test for a normalised pair are shared by several
 * tests.
 */
#include <gtest/gtest.h>
#include "vantorlib/core/ddouble.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

// __float128 (113-bit mantissa) serves as the reference for 106-bit arithmetic.
typedef __float128 f128;

// The parts are widened before they are added; a sum taken in double would round the low part of a
// normalised pair away. The quad sum is exact while both parts together span at most 113 bits.
static f128 to_f128(ddouble_t q) { return (f128)q.hi + (f128)q.lo; }

// The difference is taken in quad and only the quotient is narrowed, since both values would
// usually be the same double. A zero reference would divide by zero, so callers must leave it out.
static double rel_err(ddouble_t r, f128 want)
{
	f128 e = (to_f128(r) - want) / want;
	return std::fabs((double)e);
}

// hi alone is the value rounded to a double.
static bool normalised(ddouble_t q) { return q.hi + q.lo == q.hi; }

// Random normalised values with magnitudes in 2^±40 and a full low part.
static ddouble_t random_q(std::mt19937_64 &rng)
{
	std::uniform_real_distribution<double> m(1., 2.), u(0.5, 1.);
	std::uniform_int_distribution<int> e(-40, 40), sign(0, 1);
	double hi = std::ldexp(m(rng), e(rng)) * (sign(rng) ? -1. : 1.);
	// The low part is 2^-55 to 2^-54 of hi, which never exceeds half a unit in the last place of
	// hi. The pair is therefore already normalised and adding the parts does not change hi. For hi
	// = 1.5 the low part is below 1.5 * 2^-54, while half a unit is 2^-53.
	double lo = hi * std::ldexp(u(rng), -54) * (sign(rng) ? -1. : 1.);
	return add_dd_q_quick(hi, lo);
}

TEST(Ddouble, ExactTwoDoubleOperations)
{
	ddouble_t s = add_dd_q(1., 1e-20);
	EXPECT_EQ(s.hi, 1.);
	EXPECT_EQ(s.lo, 1e-20);
	s = sub_dd_q(1., 1e-20);
	EXPECT_EQ(s.hi, 1.);
	EXPECT_EQ(s.lo, -1e-20);
	// With e = 2^-52 the square of 1 + e is 1 + 2e + e^2. The first two terms fit in hi, and e^2 =
	// 2^-104 has to appear in lo.
	double x = 1. + DBL_EPSILON;
	ddouble_t p = mul_dd_q(x, x);
	EXPECT_EQ(p.hi, 1. + 2. * DBL_EPSILON);
	EXPECT_EQ(p.lo, std::ldexp(1., -104));

	std::mt19937_64 rng(1);
	std::uniform_real_distribution<double> m(-1e6, 1e6);
	for (int i = 0; i < 2000; i++)
	{
		double a = m(rng), b = m(rng) * 1e-3;
		EXPECT_TRUE(to_f128(add_dd_q(a, b)) == (f128)a + b) << a << " " << b;
		EXPECT_TRUE(to_f128(add_dd_q(b, a)) == (f128)a + b) << a << " " << b;
		// The quick sum needs the operand of larger magnitude first, so the pair is sorted for it.
		// The plain sum above is run in both orders because it must not depend on that.
		double big = std::fabs(a) >= std::fabs(b) ? a : b, small = big == a ? b : a;
		EXPECT_TRUE(to_f128(add_dd_q_quick(big, small)) == (f128)a + b) << a << " " << b;
		EXPECT_TRUE(to_f128(sub_dd_q(b, a)) == (f128)b - a) << a << " " << b;
		EXPECT_TRUE(to_f128(mul_dd_q(a, b)) == (f128)a * b) << a << " " << b;
	}
}

TEST(Ddouble, ArithmeticMatchesQuadReference)
{
	struct Op
	{
		const char *name;
		// Each entry takes all three operands and ignores those it does not need, so one loop can
		// drive the one, two and three operand forms.
		std::function<ddouble_t(ddouble_t, ddouble_t, ddouble_t)> q;
		std::function<f128(f128, f128, f128, f128)> ref; // a, b, b.hi as a double, c
	};
	// The forms with a plain double get b.hi, and their reference uses d, not b. Taking b there
	// would leave an error of about 2^-54, far above the tolerance.
	const Op ops[] = {
	    {"add_qq", [](ddouble_t a, ddouble_t b, ddouble_t) { return add_qq(a, b); },
	     [](f128 a, f128 b, f128, f128) { return a + b; }},
	    {"sub_qq", [](ddouble_t a, ddouble_t b, ddouble_t) { return sub_qq(a, b); },
	     [](f128 a, f128 b, f128, f128) { return a - b; }},
	    {"add_qd", [](ddouble_t a, ddouble_t b, ddouble_t) { return add_qd(a, b.hi); },
	     [](f128 a, f128, f128 d, f128) { return a + d; }},
	    {"sub_qd", [](ddouble_t a, ddouble_t b, ddouble_t) { return sub_qd(a, b.hi); },
	     [](f128 a, f128, f128 d, f128) { return a - d; }},
	    {"sub_dq", [](ddouble_t a, ddouble_t b, ddouble_t) { return sub_dq(b.hi, a); },
	     [](f128 a, f128, f128 d, f128) { return d - a; }},
	    {"mul_qd", [](ddouble_t a, ddouble_t b, ddouble_t) { return mul_qd(a, b.hi); },
	     [](f128 a, f128, f128 d, f128) { return a * d; }},
	    {"mul_qq", [](ddouble_t a, ddouble_t b, ddouble_t) { return mul_qq(a, b); },
	     [](f128 a, f128 b, f128, f128) { return a * b; }},
	    {"mul_qq_quick", [](ddouble_t a, ddouble_t b, ddouble_t) { return mul_qq_quick(a, b); },
	     [](f128 a, f128 b, f128, f128) { return a * b; }},
	    {"sq_q", [](ddouble_t a, ddouble_t, ddouble_t) { return sq_q(a); },
	     [](f128 a, f128, f128, f128) { return a * a; }},
	    {"mad_qqq", [](ddouble_t a, ddouble_t b, ddouble_t c) { return mad_qqq(a, b, c); },
	     [](f128 a, f128 b, f128, f128 c) { return a * b + c; }},
	    {"div_qd", [](ddouble_t a, ddouble_t b, ddouble_t) { return div_qd(a, b.hi); },
	     [](f128 a, f128, f128 d, f128) { return a / d; }},
	    {"div_qq", [](ddouble_t a, ddouble_t b, ddouble_t) { return div_qq(a, b); },
	     [](f128 a, f128 b, f128, f128) { return a / b; }},
	    {"recip_q", [](ddouble_t a, ddouble_t, ddouble_t) { return recip_q(a); },
	     [](f128 a, f128, f128, f128) { return 1 / a; }},
	    {"div_dq", [](ddouble_t a, ddouble_t b, ddouble_t) { return div_dq(b.hi, a); },
	     [](f128 a, f128, f128 d, f128) { return d / a; }},
	};
	std::mt19937_64 rng(7);
	// About 8e-31, which leaves some six bits of slack below the 106 bits that two mantissas hold.
	const double tol = std::ldexp(1., -100);
	for (int i = 0; i < 3000; i++)
	{
		ddouble_t a = random_q(rng), b = random_q(rng), c = random_q(rng);
		// Every tenth draw b nearly cancels a: the sums must keep the low parts.
		if (i % 10 == 0) b = add_qd(neg_q(a), std::ldexp(a.hi, -70));
		for (const Op &op : ops)
		{
			f128 want = op.ref(to_f128(a), to_f128(b), (f128)b.hi, to_f128(c));
			// A relative error has no meaning against zero, so such a draw is skipped for this
			// operation only.
			if (want == 0) continue;
			ddouble_t r = op.q(a, b, c);
			// ASSERT ends the test at the first miss; otherwise one broken operation could report
			// thousands of times.
			ASSERT_LT(rel_err(r, want), tol)
			    << op.name << " a=" << a.hi << "," << a.lo << " b=" << b.hi << "," << b.lo;
			ASSERT_TRUE(normalised(r)) << op.name;
		}
	}
}

TEST(Ddouble, MulQqSplitsFullMantissas)
{
	// All 53 mantissa bits set: the split's rounding carries into the exponent.
	double all = std::nextafter(2., 0.);
	// The low part of a is a quarter of the unit in the last place of hi, so the pair is
	// normalised with both mantissas full. The bound of 2^-104 is tighter than the one for the
	// random operands.
	ddouble_t a = {all, std::ldexp(all, -54)}, b = {-all, 0.};
	f128 want = to_f128(a) * to_f128(b);
	EXPECT_LT(rel_err(mul_qq(a, b), want), std::ldexp(1., -104));
	EXPECT_LT(rel_err(sq_q(a), to_f128(a) * to_f128(a)), std::ldexp(1., -104));
	// Doubling only changes the exponents, so both parts must come out exactly, without a carry
	// from one to the other.
	ddouble_t s = mul_qd_simple({3., 1e-17}, 2.);
	EXPECT_EQ(s.hi, 6.);
	EXPECT_EQ(s.lo, 2e-17);
}

TEST(Ddouble, SignsAndComparisons)
{
	// The value is a little above -2, so its absolute value is a little below 2: the sign of both
	// parts has to flip, not only that of hi.
	ddouble_t q = {-2., 1e-17};
	EXPECT_EQ(abs_q(q).hi, 2.);
	EXPECT_EQ(abs_q(q).lo, -1e-17);
	// The result takes the sign of s, but a zero s counts as positive even when it is -0, where
	// std::copysign would give -2. The last row accepts either zero, because EXPECT_EQ holds 0 and
	// -0 equal.
	struct
	{
		double hi, s, want_hi;
	} cs[] = {{2., -1., -2.}, {-2., 1., 2.}, {2., 1., 2.}, {-2., -3., -2.},
	          {2., 0., 2.},   {2., -0., 2.}, {0., -1., 0.}};
	for (auto &c : cs) EXPECT_EQ(copysign_q({c.hi, c.hi * 1e-17}, c.s).hi, c.want_hi) << c.hi << " " << c.s;

	// The low part settles the order when hi equals d: 1 - 1e-20 is below 1 although its hi is
	// not. Where hi differs from d, hi decides, as for (2, -1e-10) against 1. A NaN in the low
	// part gives -1.
	struct
	{
		ddouble_t q;
		double d;
		int want;
	} cd[] = {{{1., -1e-20}, 1., -1}, {{1., 1e-20}, 1., 1},  {{1., 0.}, 1., 0},
	          {{1., NAN}, 1., -1},    {{2., -1e-10}, 1., 1}, {{0.5, 0.1}, 1., -1}};
	for (auto &c : cd) EXPECT_EQ(cmp_qd(c.q, c.d), c.want) << c.q.hi << "," << c.q.lo << " vs " << c.d;

	ddouble_t up = {1., 1e-20}, down = {1., -1e-20};
	EXPECT_EQ(min_qq(up, down).lo, -1e-20);
	EXPECT_EQ(max_qq(up, down).lo, 1e-20);
	EXPECT_EQ(min_qq({0.5, 0.1}, down).hi, 0.5);
	// On a full tie the second operand is returned (visible through the sign of zero).
	EXPECT_TRUE(std::signbit(min_qq({0., 0.}, {-0., 0.}).hi));
	EXPECT_FALSE(std::signbit(max_qq({-0., 0.}, {0., 0.}).hi));

	// A limit replaces the whole pair, so (2, 1e-16) becomes (2, 0) and does not keep its low
	// part. (1, 1e-20) lies inside the range and keeps it.
	ddouble_t lo_lim = {1., 0.}, hi_lim = {2., 0.};
	EXPECT_EQ(rangelimit_qqq({0.5, 0.}, lo_lim, hi_lim).hi, 1.);
	EXPECT_EQ(rangelimit_qqq({2., 1e-16}, lo_lim, hi_lim).lo, 0.);
	EXPECT_EQ(rangelimit_qqq({1., 1e-20}, lo_lim, hi_lim).lo, 1e-20);
	EXPECT_EQ(rangelimit_qqq({5., 0.}, hi_lim, lo_lim).hi, 1.); // min above max: the upper limit wins
}

TEST(Ddouble, RoundingToIntegers)
{
	// Doubles near 2^60 are 256 apart, so an expected value such as 2^60 - 1 exists only in quad;
	// that is why the result columns are f128.
	const double p60 = std::ldexp(1., 60), p52 = std::ldexp(1., 52);
	const f128 P60 = p60, P52 = p52;
	// Both parts decide the result: (5, -1e-16) lies just below 5, so its floor is 4 although the
	// floor of hi is 5. For (2^60, -0.5) the floor is 2^60 - 1, held as hi = 2^60 and lo = -1. The
	// nearby column assumes the default mode, nearest with ties to even.
	struct
	{
		ddouble_t q;
		f128 floor, ceil, trunc, nearby;
	} cases[] = {
	    // An integer high part with a low part of the other sign.
	    {{5., -1e-16}, 4., 5., 4., 5.},
	    {{-5., 1e-16}, -5., -4., -4., -5.},
	    {{5., 1e-16}, 5., 6., 5., 5.},
	    {{-5., -1e-16}, -6., -5., -5., -5.},
	    // A half in the high part is decided by the low part's sign.
	    {{3.5, -1e-17}, 3., 4., 3., 3.},
	    {{3.5, 1e-17}, 3., 4., 3., 4.},
	    {{2.5, 0.}, 2., 3., 2., 2.},
	    {{-2.5, 1e-17}, -3., -2., -2., -2.},
	    {{-2.5, -1e-17}, -3., -2., -2., -3.},
	    // Not normalised on input.
	    {{5., -0.25}, 4., 5., 4., 5.},
	    {{4.5, 1e-17}, 4., 5., 4., 5.},
	    {{0.3, -0.1}, 0., 1., 0., 0.},
	    // Low parts of their own magnitude beyond 2^53.
	    {{p60, -0.5}, P60 - 1, P60, P60 - 1, P60},
	    {{p60, 3.75}, P60 + 3, P60 + 4, P60 + 3, P60 + 4},
	    {{-p60, 0.5}, -P60, -P60 + 1, -P60 + 1, -P60},
	    // Ties go to the even integer even when the tie sits in the low part.
	    {{p52 + 2., -0.5}, P52 + 1, P52 + 2, P52 + 1, P52 + 2},
	    {{p52 + 4., -0.5}, P52 + 3, P52 + 4, P52 + 3, P52 + 4},
	};
	// The right sum alone is not enough, as (4.5, -0.5) also adds up to 4. The pair must be
	// normalised and hi must be a whole number itself.
	auto check = [](const char *what, ddouble_t got, f128 want, ddouble_t in)
	{
		EXPECT_TRUE(to_f128(got) == want)
		    << what << " of (" << in.hi << ", " << in.lo << ") gave (" << got.hi << ", " << got.lo << ")";
		EXPECT_TRUE(normalised(got)) << what;
		EXPECT_EQ(got.hi, std::floor(got.hi)) << what;
	};
	for (auto &c : cases)
	{
		check("floor_q", floor_q(c.q), c.floor, c.q);
		check("ceil_q", ceil_q(c.q), c.ceil, c.q);
		check("trunc_q", trunc_q(c.q), c.trunc, c.q);
		check("nearbyint_q", nearbyint_q(c.q), c.nearby, c.q);
	}
	// floor of (4.5, 1e-17) is exactly (4, 0).
	ddouble_t f = floor_q({4.5, 1e-17});
	EXPECT_EQ(f.hi, 4.);
	EXPECT_EQ(f.lo, 0.);

	// Any rounding function works, e.g. half away from zero.
	auto rnd = [](double x) { return std::round(x); };
	// The tie at -2.5 goes away from zero to -3. The next two values lie just inside their ties,
	// so the low part pulls them to 2 and 0, where rounding hi alone would give 3 and -1.
	EXPECT_EQ(floorceiltrunc_q(rnd, {-2.5, 0.}).hi, -3.);
	EXPECT_EQ(floorceiltrunc_q(rnd, {2.5, -1e-17}).hi, 2.);
	EXPECT_EQ(floorceiltrunc_q(rnd, {-0.5, 1e-17}).hi, 0.);

	// Zero keeps the operand's sign; non-finite values pass through.
	EXPECT_TRUE(std::signbit(trunc_q({-0.3, 0.}).hi));
	EXPECT_TRUE(std::signbit(ceil_q({-0.9, 1e-18}).hi));
	EXPECT_FALSE(std::signbit(floor_q({0.3, 0.}).hi));
	EXPECT_EQ(floor_q({-INFINITY, 0.}).hi, -INFINITY);
	EXPECT_TRUE(std::isnan(ceil_q({NAN, 0.}).hi));
}

// The residual that the text leaves after its nearest double, computed from integer text exactly.
static f128 f128_from_integer_text(const char *s)
{
	// Takes an optional minus and then digits only; adding neg to the pointer steps over the sign.
	// The result is exact up to 2^113, about 1e34, and the longest text used here has 32 digits.
	f128 v = 0;
	bool neg = *s == '-';
	for (s += neg; *s; s++) v = v * 10 + (*s - '0');
	return neg ? -v : v;
}

TEST(Ddouble, StringToDdoubleKnownResiduals)
{
	char *end;
	// The high part is the double nearest to the text and the low part is what that double leaves
	// over. The double for 0.1 is slightly too large, so the low part is negative.
	ddouble_t q = string_to_ddouble("0.1", &end);
	EXPECT_EQ(q.hi, 0.1);
	// 0.1 − double(0.1), the exact residual, rounded once.
	EXPECT_EQ(q.lo, strtod("-5.5511151231257827021181583404541015625e-18", nullptr));
	EXPECT_EQ(*end, '\0');

	ddouble_t n = string_to_ddouble("-0.1", nullptr);
	EXPECT_EQ(n.hi, -q.hi);
	EXPECT_EQ(n.lo, -q.lo);

	// Two spellings of one value must give the same two parts, bit for bit: blanks, a plus sign, a
	// capital E, the place of the point and zeros in the exponent make no difference.
	const char *same[][2] = {{"1e-3", "0.001"},      {"1.5e-3", "0.0015"},
	                         {"  +0.0015", "15E-4"}, {"0.0000000001e10", "1"},
	                         {"12.5e1", "125"},      {"1e+0000000000000000000000003", "1000"}};
	for (auto &s : same)
	{
		ddouble_t a = string_to_ddouble(s[0], nullptr), b = string_to_ddouble(s[1], nullptr);
		EXPECT_EQ(a.hi, b.hi) << s[0] << " vs " << s[1];
		EXPECT_EQ(a.lo, b.lo) << s[0] << " vs " << s[1];
	}
	EXPECT_EQ(string_to_ddouble("0.001", nullptr).lo,
	          strtod("-2.0816681711721685132943093776702880859375e-20", nullptr));

	// 1e23 is 99999999999999991611392 + 8388608.
	ddouble_t big = string_to_ddouble("-1e23", nullptr);
	EXPECT_EQ(big.hi, -1e23);
	EXPECT_EQ(big.lo, -8388608.);

	// Integers beyond 2^53, against the exact quad value.
	const char *ints[] = {"123456789012345678901234567890", "-9007199254740993", "18446744073709551617",
	                      "99999999999999999999999999999999"};
	// For -9007199254740993, which is -(2^53 + 1), the nearest double is -2^53 and the low part is
	// -1. The subtraction below is done in quad, so the expected residual is rounded only once, on
	// the way to double.
	for (const char *s : ints)
	{
		ddouble_t r = string_to_ddouble(s, nullptr);
		f128 exact = f128_from_integer_text(s);
		EXPECT_EQ(r.hi, strtod(s, nullptr)) << s;
		EXPECT_EQ(r.lo, (double)(exact - (f128)r.hi)) << s;
	}

	// One third to 40 places is one third to about 32 digits.
	ddouble_t third = string_to_ddouble("0.3333333333333333333333333333333333333333", nullptr);
	EXPECT_LT(rel_err(third, (f128)1 / 3), 1e-32);
}

TEST(Ddouble, StringToDdoubleSpecialAndBadText)
{
	char *end;
	// The last column counts the characters consumed, leading blanks included: "  1.5xyz" uses 5.
	// An exponent mark without digits is not part of the number, so "2e+" uses 1, and text without
	// a number uses 0. Overflow gives infinity with a zero low part, not the NaN that infinity
	// minus infinity would leave.
	struct
	{
		const char *text;
		double hi, lo;
		ptrdiff_t used;
	} cases[] = {
	    {"0.5", 0.5, 0., 3},        {"0", 0., 0., 1},
	    {"-0.0e5", -0., 0., 6},     {"1e-400", 0., 0., 6},
	    {"1e400", INFINITY, 0., 5}, {"-inf", -INFINITY, 0., 4},
	    {"abc", 0., 0., 0},         {"", 0., 0., 0},
	    {"-", 0., 0., 0},           {"  1.5xyz", 1.5, 0., 5},
	    {"2e", 2., 0., 1},          {"2e+", 2., 0., 1},
	    {"7.", 7., 0., 2},          {".25", 0.25, 0., 3},
	    {"0x1.8p1", 3., 0., 7},     {"1e-99999999999999999999999", 0., 0., 26},
	};
	for (auto &c : cases)
	{
		ddouble_t q = string_to_ddouble(c.text, &end);
		EXPECT_EQ(q.hi, c.hi) << c.text;
		EXPECT_EQ(q.lo, c.lo) << c.text;
		EXPECT_EQ(end - c.text, c.used) << c.text;
	}
	EXPECT_TRUE(std::isnan(string_to_ddouble("nan", nullptr).hi));
	// Null text is accepted: it gives NaN and sets the end pointer to null.
	EXPECT_TRUE(std::isnan(string_to_ddouble(nullptr, &end).hi));
	EXPECT_EQ(end, nullptr);
}

TEST(Ddouble, StringToDdoubleOverlongText)
{
	// A digit beyond the 324th fraction place has no place in the residual.
	std::string s = "1." + std::string(330, '0') + "1";
	// The true residual is 1e-331, below the smallest double of about 4.9e-324, so the low part
	// must be zero.
	ddouble_t q = string_to_ddouble(s.c_str(), nullptr);
	EXPECT_EQ(q.hi, 1.);
	EXPECT_EQ(q.lo, 0.);

	// Thousands of digits, leading zeros and exponents that move digits out of range.
	std::string thirds = "0." + std::string(5000, '3');
	EXPECT_LT(rel_err(string_to_ddouble(thirds.c_str(), nullptr), (f128)1 / 3), 1e-32);
	std::string zeros = std::string(2000, '0') + "2.5";
	q = string_to_ddouble(zeros.c_str(), nullptr);
	EXPECT_EQ(q.hi, 2.5);
	EXPECT_EQ(q.lo, 0.);
	// The 1 stands at the 500th fraction place and the exponent moves it back to exactly 1.
	// Neither 1e-500 nor 1e500 fits a double, so scaling in separate steps would lose the value.
	std::string shifted = "0." + std::string(499, '0') + "1e500";
	q = string_to_ddouble(shifted.c_str(), nullptr);
	EXPECT_EQ(q.hi, 1.);
	EXPECT_EQ(q.lo, 0.);
	// The value is about 1e-300, so its residual is around 1e-316 or smaller, where doubles lose
	// precision. Only a finite low part is asked for.
	std::string wide = std::string(300, '9') + "e-600";
	q = string_to_ddouble(wide.c_str(), nullptr);
	EXPECT_EQ(q.hi, strtod(wide.c_str(), nullptr));
	EXPECT_TRUE(std::isfinite(q.lo));
	std::string huge = "1" + std::string(400, '0') + "e-300";
	EXPECT_EQ(string_to_ddouble(huge.c_str(), nullptr).hi, 1e100);
	EXPECT_EQ(string_to_ddouble(huge.c_str(), nullptr).lo, string_to_ddouble("1e100", nullptr).lo);
}

TEST(Ddouble, StringToDdoubleFromManyThreads)
{
	const char *texts[] = {"0.1", "-1e23", "0.3333333333333333333333333333333", "123456789012345678901234567890",
	                       "2.5e-300"};
	const int count = 5;
	// The wanted values come from this thread before the others start, so a conversion that shares
	// state between threads shows up as a difference.
	ddouble_t want[count];
	for (int i = 0; i < count; i++) want[i] = string_to_ddouble(texts[i], nullptr);
	// Each thread counts in its own element, so no lock is needed; the counts are read after the
	// joins.
	std::vector<int> bad(4, 0);
	std::vector<std::thread> th;
	for (int t = 0; t < 4; t++)
		th.emplace_back(
		    [&, t]
		    {
			    for (int k = 0; k < 300; k++)
			    {
				    // The offset t lets the threads start on different texts, so that unequal
				    // conversions overlap.
				    int i = (k + t) % count;
				    ddouble_t q = string_to_ddouble(texts[i], nullptr);
				    bad[t] += q.hi != want[i].hi || q.lo != want[i].lo;
			    }
		    });
	for (auto &x : th) x.join();
	for (int t = 0; t < 4; t++) EXPECT_EQ(bad[t], 0) << t;
}

TEST(Ddouble, SkipWhitespace)
{
	// Holds the six characters that isspace accepts in the C locale. Only the leading ones are
	// skipped, so the blank before y stays, and null gives null.
	const char *s = " \t\r\n\v\fx y";
	EXPECT_STREQ(skip_whitespace(s), "x y");
	EXPECT_STREQ(skip_whitespace("abc"), "abc");
	EXPECT_STREQ(skip_whitespace(""), "");
	EXPECT_EQ(skip_whitespace(nullptr), nullptr);
}
