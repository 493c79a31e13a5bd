/*
 * Runs expressions from text to number and compares the results exactly. A shared table of texts
 * and expected values goes through the plain call, the cached call and several threads at once, so
 * all three are held to the same answers. Input that fails must give NaN, with a message if the
 * caller passed a buffer. The cache is not tied to a single test, so the test that fills it clears
 * it before and after. The last test calls the built-in functions directly to fix their treatment
 * of NaN, sign bits, shift counts and scaling.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/colour.h"
#include "vantorlib/graphics/transfer.h"
#include "vantorlib/math/fft_sizes.h"
#include "vantorlib/math/scalar_math.h"
#include "vantorlib/vnip/builtins.h"
#include "vantorlib/vnip/expression.h"

using ::testing::HasSubstr;

namespace
{
// Exact comparisons below build each expected message as RED, the bare text, GREY and a newline.
const std::string RED = "\xEE\x80\x83", GREY = "\xEE\x80\x89";

struct eval_case
{
	const char *expr;
	double value;
};

// Precedence, notation and every built-in with its arity; each value is what the same arithmetic gives in C.
const std::vector<eval_case> &eval_cases()
{
	// Built once, on the first call; C++ makes the initialisation of a local static thread-safe,
	// and the threads below only read it. A built-in's entry must begin with its name and '(',
	// because the coverage loop looks only at the start of the text: "1+erf(0.5)" would not count
	// as a use of erf.
	static const std::vector<eval_case> cases = {
	    {"2*pi*440", 2. * M_PI * 440.},
	    {"e", M_E},
	    {"1;6", 1.5},
	    {"1;6;3", (1. + 6. / 12.) + 3. / 144.},
	    {"2^-1", 0.5},
	    {"-2^2", -4.},
	    {"2^3^2", 512.},
	    {"2 ^ -1", 0.5},
	    {"2^ -3", 0.125},
	    {"2^--3", 8.},
	    {"2*--3", 6.},
	    {"1+2*3", 7.},
	    {"(1+2)*3", 9.},
	    {"10-4-3", 3.},
	    {"8/2/2", 2.},
	    {"2*3%4", 2.},
	    {"-7%3", -1.},
	    {"3 4", 12.},
	    {"2(3+1)", 8.},
	    {"2pi", 2. * M_PI},
	    {"0x10", 16.},
	    {"1e3", 1000.},
	    {"-inf", -INFINITY},
	    {"1<2", 1.},
	    {"2<1", 0.},
	    {"1+1==2", 1.},
	    {"1<=1", 1.},
	    {"2>=3", 0.},
	    {"1!=1", 0.},
	    {"(1<2)+(2<3)", 2.},
	    {"440*2^(7/12)", 440. * pow(2., 7. / 12.)},

	    {"abs(-2.5)", 2.5},
	    {"acos(0.5)", acos(0.5)},
	    {"asin(0.5)", asin(0.5)},
	    {"atan(2)", atan(2.)},
	    {"atan2(1, -2)", atan2(1., -2.)},
	    {"ceil(1.2)", 2.},
	    {"cos(1)", cos(1.)},
	    {"cosh(1)", cosh(1.)},
	    {"exp(1)", exp(1.)},
	    {"floor(-1.5)", -2.},
	    {"log(10)", log(10.)},
	    {"log10(1000)", 3.},
	    {"log2(8)", 3.},
	    {"pow(2, 0.5)", pow(2., 0.5)},
	    {"copysign(3, -1)", -3.},
	    {"sin(1)", sin(1.)},
	    {"sinh(1)", sinh(1.)},
	    {"tan(1)", tan(1.)},
	    {"tanh(1)", tanh(1.)},
	    {"gaussian(0.5)", gaussian(0.5)},
	    {"erf(0.5)", erf(0.5)},
	    {"erfr(0.5)", erfr(0.5)},
	    {"erfinv(0.5)", erfinv(0.5)},
	    {"integral_erfr(0.5)", integral_of_erfr(0.5)},
	    {"short_gauss(0.3, 1, 2, 3)", short_gaussian_window(0.3, 1., 2., 3.)},
	    {"short_erf(0.3, 2)", short_erf(0.3, 2.)},
	    {"sinc(0.3, 2)", sinc(0.3, 2.)},
	    {"lab_to_linear(0.5)", Lab_L_to_linear(0.5)},
	    {"linear_to_lab(0.5)", linear_to_Lab_L(0.5)},
	    {"lab_invert(0.2)", Lab_L_invert(0.2)},
	    {"lsrgb(0.5)", lsrgb(0.5)},
	    {"slrgb(0.5)", slrgb(0.5)},
	    {"db_to_vol(-6)", db_to_vol(-6.)},
	    {"vol_to_db(0.5)", vol_to_db(0.5)},
	    {"nearbyint(2.5)", 2.},
	    {"min(1, 2)", 1.},
	    {"max(3;6, 2^-1)", 3.5},
	    {"clamp(1.7)", 1.},
	    {"clamp(-1)", 0.},
	    {"rangelimit(5, 0, 2)", 2.},
	    {"rangelimit(5, 3, 2)", 2.},
	    {"rangewrap(7, 0, 5)", 2.},
	    {"mix(1, 3, 0.25)", 1.5},
	    {"sign(-3)", -1.},
	    {"sign(-0)", 0.},
	    {"trunc(-2.7)", -2.},
	    {"isnan(0/0)", 1.},
	    {"isnan(1)", 0.},
	    {"isfinite(1/0)", 0.},
	    {"isfinite(1)", 1.},
	    {"float_as_u32(1)", 1065353216.},
	    {"double_as_u64(1)", 4607182418800017408.},
	    {"u32_as_float(1065353216)", 1.},
	    {"u64_as_double(4607182418800017408)", 1.},
	    {"xor(6, 3)", 5.},
	    {"shl(1, 65)", 2.},
	    {"shr(-8, 1)", -4.},
	    {"neg(0)", -1.},
	    {"rand01(7)", vnip_builtin_rand01(7)},
	};
	return cases;
}

// NaN never equals itself, so an expected NaN needs its own branch. Other values are compared
// without a tolerance, and since -0. == 0. the sign of a zero goes unchecked.
void expect_same(double got, double want, const char *expr)
{
	if (std::isnan(want))
		EXPECT_TRUE(std::isnan(got)) << expr;
	else
		EXPECT_EQ(got, want) << expr;
}
} // namespace

TEST(ExpressionInterpDouble, ValuesOfPrecedenceNotationAndEveryBuiltin)
{
	for (const eval_case &c : eval_cases())
	{
		buffer_t err{};
		expect_same(vnip_expression_interp_double(c.expr, &err), c.value, c.expr);
		EXPECT_EQ(err.buf, nullptr) << c.expr << ": " << err.buf;
		free_buf(&err);
	}

	// the table holds each name once, and every one of them is used above
	for (int i = 0; i < VNIP_BUILTIN_COUNT; i++)
	{
		// The character after the name must be '(' so that a longer name can't stand in for a
		// shorter one: for log, "log10(1000)" matches three characters but has '1' next. The index
		// stays inside the text because && reaches it only after the whole name has matched.
		bool used = false;
		for (const eval_case &c : eval_cases())
			used |=
			    strncmp(c.expr, vnip_builtin_inputs[i].name, strlen(vnip_builtin_inputs[i].name)) == 0 &&
			    c.expr[strlen(vnip_builtin_inputs[i].name)] == '(';
		EXPECT_TRUE(used) << vnip_builtin_inputs[i].name;
		for (int j = 0; j < i; j++) EXPECT_STRNE(vnip_builtin_inputs[i].name, vnip_builtin_inputs[j].name);
	}
}

TEST(ExpressionInterpDouble, MalformedTextGivesNaNAndMessage)
{
	// front-end failures, with their exact message
	struct
	{
		// In the text with 5000 '(' and 4000 ')', 1000 brackets stay open and the message names
		// the first of them, at position 0.
		std::string expr, err;
	} front[] = {
	    {"3)", "Unmatched ')' at position 1"},
	    {"sin(1", "Unmatched '(' at position 1"},
	    {"(1,2)", "Bracket '(1,2)' doesn't reduce to one symbol, an operator must be missing."},
	    {"2*", "Operator '*' is the final symbol."},
	    {"(2*)+1", "Operator '*' is missing an operand."},
	    {"max(1,)", "Function 'max' has an empty or malformed argument."},
	    {std::string(10000, '#'), "Character '#' (0x23) unidentified"},
	    {std::string(5000, '(') + "1" + std::string(4000, ')'), "Unmatched '(' at position 0"},
	    {std::string(70000, '1'), "Expression too long (70000 bytes, at most 65536)"},
	};
	for (auto &c : front)
	{
		buffer_t err{};
		EXPECT_TRUE(std::isnan(vnip_expression_interp_double(c.expr.c_str(), &err))) << c.expr.substr(0, 40);
		// ASSERT leaves the test on null, because building a std::string from a null pointer is
		// undefined.
		ASSERT_NE(err.buf, nullptr);
		EXPECT_EQ(std::string(err.buf), RED + c.err + GREY + "\n") << c.expr.substr(0, 40);
		free_buf(&err);
	}

	// no text at all: NaN, no message
	for (const char *blank : {"", "  \t "})
	{
		buffer_t err{};
		// Blank text fails by its value but not by a message, so an empty buffer alone doesn't
		// mean success.
		EXPECT_TRUE(std::isnan(vnip_expression_interp_double(blank, &err)));
		EXPECT_EQ(err.len, 0u);
		free_buf(&err);
	}
	EXPECT_TRUE(std::isnan(vnip_expression_interp_double(NULL, NULL)));

	// unknown names and wrong arity fail in the compiler
	struct
	{
		// Only a part of each message is fixed here, so the words around it may change. Although
		// "-inf" evaluates in the table above, "nan" is refused.
		std::string expr, part;
	} compile[] = {
	    {"2x", "'x'"},
	    {"a<b", "'a'"},
	    {"foo(1)", "'foo'"},
	    {"atan2(1)", "Argument missing (2 arguments expected)"},
	    {"sin()", "Argument missing (1 arguments expected)"},
	    {"rangelimit(1, 2)", "Argument missing (3 arguments expected)"},
	    {"nan", "Invalid expression 'nan'"},
	};
	for (auto &c : compile)
	{
		buffer_t err{};
		EXPECT_TRUE(std::isnan(vnip_expression_interp_double(c.expr.c_str(), &err))) << c.expr;
		ASSERT_NE(err.buf, nullptr) << c.expr;
		EXPECT_THAT(std::string(err.buf), HasSubstr(c.part)) << c.expr;
		free_buf(&err);
	}
	// a call given more arguments than its function takes, or arguments to a constant
	struct
	{
		const char *expr, *err;
	} extra[] = {
	    {"sin(1,2)", "Too many arguments (1 arguments expected) in line 0: 'd v0 = sin 1 2'"},
	    {"1+max(1,2,3)", "Too many arguments (2 arguments expected) in line 0: 'd v0 = max 1 2 3'"},
	    {"sqrt(4, 9)", "Too many arguments (1 arguments expected) in line 0: 'd v0 = sqrt 4 9'"},
	    {"2*e(1)", "Too many arguments (0 arguments expected) in line 0: 'd v0 = e 1'"},
	};
	for (auto &c : extra)
	{
		buffer_t err{};
		EXPECT_TRUE(std::isnan(vnip_expression_interp_double(c.expr, &err))) << c.expr;
		ASSERT_NE(err.buf, nullptr) << c.expr;
		EXPECT_EQ(std::string(err.buf), RED + c.err + GREY + "\n");
		free_buf(&err);
	}
	EXPECT_EQ(vnip_expression_interp_double("sqrt(4)+pi()", NULL), 2. + M_PI);

	// without a buffer the caller only sees NaN
	EXPECT_TRUE(std::isnan(vnip_expression_interp_double("2x", NULL)));
}

TEST(ExpressionInterpDouble, LongAndDeepExpressions)
{
	// Growing by two from one character, the text stops at 10001 characters with 5000 additions,
	// hence 5001.
	std::string sum = "1";
	while (sum.size() < 10000) sum += "+1";
	EXPECT_EQ(vnip_expression_interp_double(sum.c_str(), NULL), 5001.);

	std::string deep = std::string(3000, '(') + "2" + std::string(3000, ')') + "^2";
	EXPECT_EQ(vnip_expression_interp_double(deep.c_str(), NULL), 4.);

	// Each level negates and then takes the absolute value, so 3 turns into -3 and back at all 500
	// levels.
	std::string calls;
	for (int i = 0; i < 500; i++) calls += "abs(-";
	calls += "3" + std::string(500, ')');
	EXPECT_EQ(vnip_expression_interp_double(calls.c_str(), NULL), 3.);
}

TEST(ExpressionInterpDouble, CachedValuesMatchAndThreadsAgree)
{
	// Starting empty makes the first round compute its values; the second repeats the same texts,
	// which may then come from the cache.
	vnip_expression_cache_clear();
	for (int round = 0; round < 2; round++)
		for (const eval_case &c : eval_cases())
			expect_same(vnip_expression_interp_double_cached(c.expr), c.value, c.expr);

	// far more texts than entries: every answer stays the text's own
	char text[64];
	// The texts are distinct and three times as many as the entries, so they can't all be held at
	// once. Each i has its own product, so an answer taken from another text would show.
	for (int i = 0; i < 3 * VNIP_EXPRESSION_CACHE_SIZE; i++)
	{
		snprintf(text, sizeof text, "%d*2", i);
		ASSERT_EQ(vnip_expression_interp_double_cached(text), 2. * i) << text;
	}
	for (int i = 0; i < 3 * VNIP_EXPRESSION_CACHE_SIZE; i += 7)
	{
		snprintf(text, sizeof text, "%d*2", i);
		ASSERT_EQ(vnip_expression_interp_double_cached(text), 2. * i) << text;
	}
	// One character longer than the cache's text limit. If it were cut to the limit only blanks
	// would remain, giving NaN instead of 3.
	std::string long_text = std::string(VNIP_EXPRESSION_CACHE_MAX_TEXT, ' ') + "3";
	EXPECT_EQ(vnip_expression_interp_double_cached(long_text.c_str()), 3.);
	EXPECT_TRUE(std::isnan(vnip_expression_interp_double_cached("2*")));
	EXPECT_TRUE(std::isnan(vnip_expression_interp_double_cached(NULL)));

	// several threads evaluating at once, cached and not
	std::vector<std::thread> threads;
	// Each thread writes only its own element and the vector keeps its size, so the counters need
	// no lock.
	std::vector<int> wrong(4, 0);
	for (int t = 0; t < 4; t++)
		threads.emplace_back(
		    [t, &wrong]
		    {
			    for (int round = 0; round < 5; round++)
				    for (const eval_case &c : eval_cases())
				    {
					    // The parity sends two of the four threads through the cache in each round
					    // and swaps the pairs in the next: threads 1 and 3 in round 0, threads 0
					    // and 2 in round 1.
					    double v = (round + t) & 1 ? vnip_expression_interp_double_cached(c.expr)
					                               : vnip_expression_interp_double(c.expr, NULL);
					    if (!(v == c.value || (std::isnan(v) && std::isnan(c.value)))) wrong[t]++;
				    }
			    // A thread that finishes early clears the cache while others may still be using
			    // it, so clearing is exercised concurrently too.
			    vnip_expression_cache_clear();
		    });
	for (auto &th : threads) th.join();
	for (int t = 0; t < 4; t++) EXPECT_EQ(wrong[t], 0) << t;
	vnip_expression_cache_clear();
}

TEST(ExpressionBuiltins, BitsAndRoundingRules)
{
	// With a NaN the result depends on the argument order, as in a < b ? a : b, where the
	// comparison is false and the second argument is returned.
	EXPECT_EQ(vnip_builtin_min(NAN, 2.), 2.);
	EXPECT_TRUE(std::isnan(vnip_builtin_min(2., NAN)));
	EXPECT_EQ(vnip_builtin_max(NAN, 2.), 2.);
	EXPECT_TRUE(std::isnan(vnip_builtin_clamp(NAN)));
	EXPECT_EQ(vnip_builtin_sign(NAN), 0.);
	EXPECT_EQ(vnip_builtin_isfinite(-INFINITY), 0);
	EXPECT_EQ(vnip_builtin_isfinite(-NAN), 0);
	EXPECT_EQ(vnip_builtin_isfinite(-1e308), 1);
	// The 32 bits come back as a positive 64-bit number, without sign extension, although the
	// float is negative.
	EXPECT_EQ(vnip_builtin_float_as_u32(-1.), 0xBF800000ll);
	// Bit 32 is set as well and must be ignored; the low half, 0xBF800000, is -1.
	EXPECT_EQ(vnip_builtin_u32_as_float(0x1BF800000ll), -1.);
	EXPECT_EQ(vnip_builtin_bit_shl(1, 63), INT64_MIN);
	// The count is taken modulo 64, so 127 shifts by 63, and the sign bit is copied in, leaving
	// -1. In the table, shl(1, 65) likewise shifts by 1.
	EXPECT_EQ(vnip_builtin_bit_shr(INT64_MIN, 127), -1);
	EXPECT_EQ(vnip_builtin_copysign(2., -0.), -2.);
	// A comparison can't see the sign of a NaN, so the sign bit is read directly.
	EXPECT_TRUE(std::signbit(vnip_builtin_copysign(NAN, -1.)));

	// rand01: fixed values in [0, 1], 0 and 1 both reachable by the scale
	EXPECT_EQ(vnip_builtin_rand01(0), vnip_builtin_rand01(0));
	EXPECT_EQ(vnip_builtin_rand01(5), vnip_builtin_rand01(5 + (1ll << 32))); // low 32 bits only
	// As a double these bits are 2^-32 * (1 + 2^-32). Multiplied by 2^32 - 1 that is 1 - 2^-64,
	// which rounds to exactly 1, so the largest 32-bit value reaches 1 and doesn't pass it.
	EXPECT_EQ(4294967295. * std::bit_cast<double>(0x3DF0000000100000ull), 1.);
	double lo = 1., hi = 0.;
	for (int64_t k = -5000; k < 5000; k++)
	{
		double v = vnip_builtin_rand01(k);
		ASSERT_TRUE(v >= 0. && v <= 1.) << k;
		lo = std::min(lo, v);
		hi = std::max(hi, v);
	}
	EXPECT_LT(lo, 0.01);
	EXPECT_GT(hi, 0.99);
}
