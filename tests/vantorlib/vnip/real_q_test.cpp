/*
 * Checks the double-double real type, a pair whose value is hi + lo, in two ways. The first tests
 * hand expression text to the interpreter, which finds the type's functions in a table of named
 * rows, and compare the result with pair arithmetic or known values. The later ones call the
 * real_q_ functions directly through void pointers. Many exact results are compared bit by bit,
 * because a lost low part wouldn't show in the high one; rounded results are held to a relative
 * error instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vantorlib/core/ddouble.h"
#include "vantorlib/math/ddouble_func.h"
#include "vantorlib/vnip/real_q.h"

namespace
{
ddouble_t q(double hi, double lo = 0.) { return {hi, lo}; }

// Stricter than ==: 0 and -0 differ, and a NaN equals one with the same bits.
bool same(ddouble_t a, ddouble_t b)
{
	return std::bit_cast<uint64_t>(a.hi) == std::bit_cast<uint64_t>(b.hi) &&
	       std::bit_cast<uint64_t>(a.lo) == std::bit_cast<uint64_t>(b.lo);
}

bool is_nan_q(ddouble_t a) { return std::isnan(a.hi) && std::isnan(a.lo); }

// |a - b| relative to |b|
double rel_err(ddouble_t a, ddouble_t b)
{
	// Subtracting as pairs keeps a difference far below double precision, which the high parts
	// alone would round to 0. b must not be zero.
	ddouble_t d = sub_qq(a, b);
	return std::fabs(d.hi) / std::fabs(b.hi);
}

ddouble_t pi_q()
{
	ddouble_t r;
	real_q_pi(&r);
	return r;
}
} // namespace

TEST(RealQExpression, DoubleDoublePrecision)
{
	ddouble_t third = vnip_expression_interp_ddouble("1/3", NULL);
	EXPECT_EQ(third.hi, 0.3333333333333333);
	EXPECT_TRUE(same(third, div_qq(q(1.), q(3.))));
	EXPECT_NEAR(third.lo, 1.85e-17, 0.01e-17);

	EXPECT_TRUE(same(vnip_expression_interp_ddouble("pi", NULL), pi_q()));
	ddouble_t two_pi = vnip_expression_interp_ddouble("2*pi", NULL);
	// Doubling is exact in binary, so both halves of pi double without rounding.
	EXPECT_EQ(two_pi.hi, 2. * pi_q().hi);
	EXPECT_EQ(two_pi.lo, 2. * pi_q().lo);

	// well beyond double precision
	ddouble_t tenth = string_to_ddouble("0.3", NULL);
	// tenth holds 0.3. Plain double addition gives 0.30000000000000004, off by about 1.5e-16
	// relative, so this bound fails if the sum falls back to double.
	EXPECT_LT(rel_err(vnip_expression_interp_ddouble("0.1+0.2", NULL), tenth), 1e-31);
	EXPECT_LT(rel_err(vnip_expression_interp_ddouble("sqrt(2)*sqrt(2)", NULL), q(2.)), 1e-31);
	EXPECT_LT(rel_err(vnip_expression_interp_ddouble("asin(1)*2", NULL), pi_q()), 1e-31);
	ddouble_t e;
	real_q_e(&e);
	EXPECT_LT(rel_err(vnip_expression_interp_ddouble("exp(1)", NULL), e), 1e-30);
	EXPECT_LT(rel_err(vnip_expression_interp_ddouble("sin(pi/6)", NULL), q(0.5)), 1e-31);
	EXPECT_LT(rel_err(vnip_expression_interp_ddouble("cos(pi/3)", NULL), q(0.5)), 1e-31);
	// Semicolons separate base-12 places: 1;6;3 is 1 + 6/12 + 3/144.
	EXPECT_LT(rel_err(vnip_expression_interp_ddouble("1;6;3", NULL), add_qq(q(1.5), div_qq(q(3.), q(144.)))),
	          1e-31);

	// power and tangent work on the high parts only
	EXPECT_TRUE(same(vnip_expression_interp_ddouble("sqrt(2)^2", NULL), q(2.0000000000000004)));
	EXPECT_TRUE(same(vnip_expression_interp_ddouble("tan(1)", NULL), q(tan(1.))));
}

TEST(RealQExpression, EveryFunctionByName)
{
	struct
	{
		// clamp limits to 0..1, a tie like 2.5 rounds to even, and 7-2-1 groups from the left: (7
		// - 2) - 1 = 4.
		const char *expr;
		ddouble_t value;
	} cases[] = {
	    {"1 < 2", q(1.)},
	    {"2 < 1", q(0.)},
	    {"abs(-2)", q(2.)},
	    {"sign(-3)", q(-1.)},
	    {"nearbyint(2.5)", q(2.)},
	    {"floor(-2.5)", q(-3.)},
	    {"ceil(2.1)", q(3.)},
	    {"trunc(-2.7)", q(-2.)},
	    {"clamp(2)", q(1.)},
	    {"erf(0)", q(0.)},
	    {"min(1, 2)", q(1.)},
	    {"max(1, 2)", q(2.)},
	    {"pow(2, 3)", q(8.)},
	    {"copysign(2, -1)", q(-2.)},
	    {"rangelimit(5, 0, 2)", q(2.)},
	    {"-4/2", q(-2.)},
	    {"7-2-1", q(4.)},
	    {"e()", q(std::bit_cast<double>(0x4005BF0A8B145769ull), std::bit_cast<double>(0x3CA4D57EE2B1013Aull))},
	};
	for (auto &c : cases)
	{
		buffer_t err{};
		ddouble_t v = vnip_expression_interp_ddouble(c.expr, &err);
		EXPECT_TRUE(v.hi == c.value.hi && v.lo == c.value.lo)
		    << c.expr << ": " << v.hi << " " << v.lo << " " << (err.buf ? err.buf : "");
		free_buf(&err);
	}
}

TEST(RealQExpression, FailuresGiveNaN)
{
	// there is no mod_ or atan2_; unknown names; text the front end rejects
	for (const char *bad : {"7 % 2", "atan2(1, 2)", "foo(1)", "(1,", "", "2*", "x+1", "sqrt(1, 2)", "e(1)"})
	{
		buffer_t err{};
		EXPECT_TRUE(is_nan_q(vnip_expression_interp_ddouble(bad, &err))) << bad;
		// Empty text gives NaN without a message; the other texts must leave one in err.
		EXPECT_EQ(err.len > 0, bad[0] != 0) << bad;
		free_buf(&err);
	}

	// without a usable real type nothing is evaluated and the result stays as it was
	ddouble_t r = q(5.);
	vnip_input_t none[] = {{"sin_", (void *)real_q_sin, "frr"}};
	EXPECT_EQ(vnip_expression_interp_real(&r, "1", none, 1, NULL), 0);
	// Changes a copy, since other tests share real_q_functions. Without cmp the type is refused
	// before r is touched.
	vnip_real_functions_t broken = real_q_functions;
	broken.cmp = NULL;
	vnip_input_t partial[] = {{"vnip_real_functions", &broken, ""}};
	EXPECT_EQ(vnip_expression_interp_real(&r, "1", partial, 1, NULL), 0);
	EXPECT_EQ(vnip_expression_interp_real(&r, "1", real_q_inputs, 0, NULL), 0);
	EXPECT_TRUE(same(r, q(5.)));

	// the front end's rejection leaves the caller's value; a failed compilation writes NaN
	std::vector<vnip_input_t> rows(real_q_inputs, real_q_inputs + REAL_Q_INPUT_COUNT);
	EXPECT_EQ(vnip_expression_interp_real(&r, "(1,", rows.data(), (int)rows.size(), NULL), 0);
	EXPECT_TRUE(same(r, q(5.)));
	EXPECT_EQ(vnip_expression_interp_real(&r, "foo(1)", rows.data(), (int)rows.size(), NULL), 0);
	// r was 5 until here. foo(1) gets past the front end but names no known function, so the
	// failure writes NaN over it.
	EXPECT_TRUE(is_nan_q(r));
	EXPECT_EQ(vnip_expression_interp_real(&r, "1+1", rows.data(), (int)rows.size(), NULL), 1);
	EXPECT_TRUE(same(r, q(2.)));
}

TEST(RealQExpression, CompileOnceRunWithPointerInputs)
{
	double x = 3.;
	std::vector<vnip_input_t> rows = {{"x", &x, "pd"}, {"sin", (void *)(double (*)(double))::sin, "fdd"}};
	vnip_t prog;
	vnip_expression_compile(&prog, "x*2+sin(0)", rows.data(), (int)rows.size(), 0, NULL);
	ASSERT_TRUE(prog.valid);
	std::atomic<int> run{1};
	// The caller supplies the flag; with a null pointer the interpreter would return 0 without
	// running the program.
	prog.run = &run;
	EXPECT_EQ(vnip_execute_opcode(&prog), 1);
	EXPECT_EQ(prog.ret_d[0], 6.);
	x = -1.5;
	EXPECT_EQ(vnip_execute_opcode(&prog), 1);
	EXPECT_EQ(prog.ret_d[0], -3.);
	free_vnip(&prog);

	vnip_expression_compile(&prog, "(1,", rows.data(), (int)rows.size(), 0, NULL);
	EXPECT_FALSE(prog.valid);
	EXPECT_EQ(prog.op, nullptr);
	free_vnip(&prog);

	// the real type, with a real pointer input
	ddouble_t y = q(1., 1e-20);
	std::vector<vnip_input_t> qrows(real_q_inputs, real_q_inputs + REAL_Q_INPUT_COUNT);
	qrows.push_back({"y", &y, "pr"});
	// 1 + 1e-20 rounds to 1 in a double, so the low part of y must survive both the load and the
	// subtraction for 1e-20 to remain. The argument 1 asks for a real result, read from ret_r
	// below.
	vnip_expression_compile(&prog, "y-1", qrows.data(), (int)qrows.size(), 1, NULL);
	ASSERT_TRUE(prog.valid);
	prog.run = &run;
	EXPECT_EQ(vnip_execute_opcode(&prog), 1);
	ddouble_t out;
	real_q_set(&out, prog.ret_r);
	EXPECT_TRUE(same(out, q(1e-20)));
	free_vnip(&prog);
}

TEST(RealQFunctions, RoundingsSeeTheLowPart)
{
	typedef void (*f_t)(void *, void *);
	struct
	{
		// When hi is already whole, lo decides: 3 - 1e-20 floors to 2, and 2^60 - 0.5 truncates to
		// 2^60 - 1, held as the pair (2^60, -1). At a tie in hi, lo breaks it: 2.5 + 1e-20 rounds
		// to 3, while exactly 2.5 goes to the even 2.
		const char *name;
		f_t f;
		ddouble_t in, out;
	} cases[] = {
	    {"floor", real_q_floor, q(3., -1e-20), q(2.)},
	    {"floor", real_q_floor, q(3., 1e-20), q(3.)},
	    {"floor", real_q_floor, q(-2.5), q(-3.)},
	    {"ceil", real_q_ceil, q(3., 1e-20), q(4.)},
	    {"ceil", real_q_ceil, q(-3., -1e-20), q(-3.)},
	    {"trunc", real_q_trunc, q(3., -1e-20), q(2.)},
	    {"trunc", real_q_trunc, q(-3., 1e-20), q(-2.)},
	    {"trunc", real_q_trunc, q(-3., -1e-20), q(-3.)},
	    {"trunc", real_q_trunc, q(0x1p60, -1.), q(0x1p60, -1.)},
	    {"trunc", real_q_trunc, q(0x1p60, -0.5), q(0x1p60, -1.)},
	    {"nearbyint", real_q_nearbyint, q(2.5, 1e-20), q(3.)},
	    {"nearbyint", real_q_nearbyint, q(2.5, -1e-20), q(2.)},
	    {"nearbyint", real_q_nearbyint, q(3., -1e-20), q(3.)},
	    {"nearbyint", real_q_nearbyint, q(2.5), q(2.)},
	};
	for (auto &c : cases)
	{
		ddouble_t in = c.in, out;
		c.f(&out, &in);
		EXPECT_TRUE(same(out, c.out))
		    << c.name << "(" << c.in.hi << ", " << c.in.lo << ") = (" << out.hi << ", " << out.lo << ")";
	}
	ddouble_t n = q(NAN), out;
	real_q_floor(&out, &n);
	EXPECT_TRUE(std::isnan(out.hi));

	struct
	{
		// 2^63 - 1 fits although its high part alone, 2^63, doesn't, so the range test has to see
		// both parts. NaN, infinity and 2^63 itself give INT64_MIN.
		ddouble_t in;
		int64_t out;
	} ints[] = {
	    {q(3., -1e-20), 2},
	    {q(-3., 1e-20), -2},
	    {q(2.9), 2},
	    {q(-2.9), -2},
	    {q(0x1p60, -1.), (1ll << 60) - 1},
	    {q(0x1p63, -1.), INT64_MAX},
	    {q(-0x1p63), INT64_MIN},
	    {q(0x1p63), INT64_MIN},
	    {q(NAN), INT64_MIN},
	    {q(INFINITY), INT64_MIN},
	};
	for (auto &c : ints) EXPECT_EQ(real_q_cvt_r_i(&c.in), c.out) << c.in.hi << " " << c.in.lo;
}

TEST(RealQFunctions, ClampMinMaxSignsAndConstants)
{
	struct
	{
		// A low part alone can cross a limit: 1 + 1e-20 becomes 1 and 0 - 1e-30 becomes 0. NaN
		// becomes 0 as well.
		ddouble_t in, out;
	} clamp[] = {
	    {q(1., -1e-20), q(1., -1e-20)}, {q(1.), q(1.)},  {q(1., 1e-20), q(1.)}, {q(0., -1e-30), q(0.)},
	    {q(0., 1e-30), q(0., 1e-30)},   {q(-2.), q(0.)}, {q(NAN), q(0.)},       {q(0.25), q(0.25)},
	};
	for (auto &c : clamp)
	{
		ddouble_t out;
		real_q_clamp(&out, &c.in);
		EXPECT_TRUE(same(out, c.out)) << c.in.hi << " " << c.in.lo;
	}

	// Both have the high part 1, so min, max and cmp can order them only by the low part.
	ddouble_t a = q(1., 1e-20), b = q(1., -1e-20), r;
	real_q_min(&r, &a, &b);
	EXPECT_TRUE(same(r, b));
	real_q_max(&r, &a, &b);
	EXPECT_TRUE(same(r, a));
	real_q_min(&r, &a, &a);
	EXPECT_TRUE(same(r, a));
	ddouble_t m = q(-2., 1e-17), z = q(0.), neg = q(-1.);
	real_q_abs(&r, &m);
	// Negation flips both parts: -(-2 + 1e-17) = 2 - 1e-17.
	EXPECT_TRUE(same(r, q(2., -1e-17)));
	real_q_copysign(&r, &a, &neg);
	EXPECT_TRUE(same(r, q(-1., -1e-20)));
	real_q_copysign(&r, &a, &z); // zero sign keeps the value
	EXPECT_TRUE(same(r, a));
	real_q_sign(&r, &z);
	EXPECT_TRUE(same(r, q(0.)));
	EXPECT_LT(real_q_functions.cmp(&b, &a), 0);
	EXPECT_EQ(real_q_functions.size, 16);

	ddouble_t p = pi_q();
	EXPECT_EQ(std::bit_cast<uint64_t>(p.hi), 0x400921FB54442D18ull);
	EXPECT_EQ(std::bit_cast<uint64_t>(p.lo), 0x3CA1A62633145C07ull);
	real_q_nan(&r);
	EXPECT_EQ(std::bit_cast<uint64_t>(r.hi), 0x7FF8000000000000ull);
	EXPECT_EQ(std::bit_cast<uint64_t>(r.lo), 0x7FF8000000000000ull);
	char *end = NULL;
	const char *text = "0.1xyz";
	real_q_ator(&r, text, &end);
	EXPECT_EQ(end, text + 3);
	EXPECT_TRUE(same(r, string_to_ddouble("0.1", NULL)));
	// 0.1 isn't exact in binary, so a low part of 0 would mean the digits went through a plain
	// double.
	EXPECT_NE(r.lo, 0.);
}
