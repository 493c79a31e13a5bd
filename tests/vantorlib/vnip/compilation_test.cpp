// The compiler: golden listings, small programs run to their results, the error table, the operand limits and
// hostile input.
#include <gtest/gtest.h>

#include "test_real_double.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vantorlib/vnip/compilation.h"
#include "vantorlib/vnip/program.h"

namespace
{
const std::string RED = "\xEE\x80\x83", GREY = "\xEE\x80\x89";
// Searching for a message together with its frame matches it from its first to its last character,
// so a longer or shorter wording doesn't pass.
std::string framed(const std::string &msg) { return RED + msg + GREY + "\n"; }

double f_neg(double a) { return -a; }
double f_sum6(double a, double b, double c, double d, double e, double f) { return a + b + c + d + e + f; }
double f_sum7(double a, double b, double c, double d, double e, double f, double g)
{
	return a + b + c + d + e + f + g;
}
int64_t f_xor(int64_t a, int64_t b) { return a ^ b; }
double f_mixed(int64_t a, double b, double c, int64_t d) { return (double)a * b + c * (double)d; }
double f_atan2(double y, double x) { return atan2(y, x); }
double f_sin(double x) { return sin(x); }

// A function's type string is an f, the result type and then the argument types: fdiddi returns a
// double and takes an integer, two doubles and an integer. bad5 has a signature the compiler
// refuses, so its mismatched pointer is not called. nullf has no pointer, which is an error only
// for a program that uses it, so both can stay in the table that valid programs share.
std::vector<vnip_input_t> base_inputs()
{
	return {
	    {"sin", (void *)f_sin, "fdd"},        {"atan2", (void *)f_atan2, "fddd"},    {"neg", (void *)f_neg, "fdd"},
	    {"sum6", (void *)f_sum6, "fddddddd"}, {"sum7", (void *)f_sum7, "fdddddddd"}, {"xor", (void *)f_xor, "fiii"},
	    {"mixed", (void *)f_mixed, "fdiddi"}, {"bad5", (void *)f_neg, "fdiii"},      {"nullf", NULL, "fdd"},
	};
}

// Compiles in the constructor and frees the program and its error text in the destructor, so a
// failed assertion leaks nothing. The input table is gone once the constructor returns, but
// variables behind pointer inputs are read at each run and must outlive the last one. The atomic
// member also rules out copying, which would free the program twice.
struct compiled
{
	vnip_t p = {};
	buffer_t err = {};
	// A program runs while this is 1; another thread can store 0 to stop it, and exec then returns
	// 0.
	std::atomic<int> run{1};

	compiled(const std::string &text, std::vector<vnip_input_t> in = base_inputs(), int return_count = 1)
	{
		vnip_compile(&p, text.c_str(), in.data(), (int)in.size(), return_count, &err);
		// Set after compiling, because vnip_compile fills in the whole struct and accepts one that
		// was never initialised.
		p.run = &run;
	}
	~compiled()
	{
		free_vnip(&p);
		free_buf(&err);
	}
	std::string errors() const { return err.buf ? err.buf : ""; }
	std::string listing() const
	{
		// The buffer starts out empty and belongs to this function, so its text is copied into a
		// string before it is freed.
		buffer_t out = {};
		vnip_decompile(&out, &p);
		std::string s = out.buf ? out.buf : "";
		free_buf(&out);
		return s;
	}
	int exec() { return vnip_execute_opcode(&p); }
};

// The listing line of one instruction.
std::string ins(const char *name, std::vector<int> operands = {})
{
	std::string s = std::string(name) + "\t";
	char b[16];
	for (int v : operands)
	{
		snprintf(b, sizeof(b), "%6d\t", v);
		s += b;
	}
	return s + "\n";
}
} // namespace

TEST(VnipCompiler, GoldenListings)
{
	{
		// Registers 0 to 7 of each type are reserved, so variables and constants are numbered from
		// 8 in the order they turn up.
		compiled c("return 7");
		ASSERT_TRUE(c.p.valid) << c.errors();
		// the constant lives in double register 8, after rd0 to rd7
		EXPECT_EQ(c.listing(), "op_ret1_d\t     8\t\nop_end\t\n");
		EXPECT_EQ(c.exec(), 1);
		EXPECT_EQ(c.p.ret_d[0], 7.);
	}
	{
		// a pointer input is loaded at the start and the loop's location moves past the load
		double x = 2;
		compiled c("i n = 3\nd acc = 1\ntop:\nacc = mul acc x\nn = subi n 1\nif n goto top\nreturn acc",
		           {{"x", &x, "pd"}});
		ASSERT_TRUE(c.p.valid) << c.errors();
		// The constants 3 and 1 take double registers 8 and 10, acc takes 9 and the loaded x takes
		// 11, while n is integer register 8. A jump counts words from its own op: the jump stands
		// at word 20 and the multiplication at word 9, hence -11. The constant 1 is a double, so
		// subi gets it through integer scratch register 2 on each pass.
		EXPECT_EQ(c.listing(), ins("op_load_d", {11, 0}) + ins("op_cvt_d_i", {8, 8}) +
		                           ins("op_set_d", {9, 10}) + ins("op_mul_dd", {9, 9, 11}) +
		                           ins("op_cvt_d_i", {2, 10}) + ins("op_sub_ii", {8, 8, 2}) +
		                           ins("op_jmp_cond", {8, -11}) + ins("op_ret1_d", {9}) + ins("op_end"));
		EXPECT_EQ(c.exec(), 1);
		// The body runs for n = 3, 2 and 1, so acc ends as x cubed.
		EXPECT_EQ(c.p.ret_d[0], 8.);
		x = 3; // read anew on the next run
		EXPECT_EQ(c.exec(), 1);
		EXPECT_EQ(c.p.ret_d[0], 27.);
	}
	{
		// a forward jump is resolved where its location is placed
		int64_t flag = 1;
		compiled c("i t = flag\nd r = 5\nif t goto done\nr = 6\ndone:\nreturn r", {{"flag", &flag, "pi"}});
		ASSERT_TRUE(c.p.valid) << c.errors();
		// The load and the two sets take three words each, which puts the jump at word 9. The
		// return stands at word 15, past the skipped set, so the distance is 6.
		EXPECT_EQ(c.listing(), ins("op_load_i", {9, 0}) + ins("op_set_i", {8, 9}) + ins("op_set_d", {8, 9}) +
		                           ins("op_jmp_cond", {8, 6}) + ins("op_set_d", {8, 10}) +
		                           ins("op_ret1_d", {8}) + ins("op_end"));
		c.exec();
		EXPECT_EQ(c.p.ret_d[0], 5.);
		flag = 0;
		c.exec();
		EXPECT_EQ(c.p.ret_d[0], 6.);
	}
	{
		// mismatched arguments go through scratch registers k + 1, a mismatched result through scratch 0
		compiled c("i a = 3\nd y = add a 0.5\nd c = cmp y < a\nreturn c");
		ASSERT_TRUE(c.p.valid) << c.errors();
		// In the add, a is argument 0 and is converted into double register 1; in the comparison
		// it is argument 1 and goes into register 2. The comparison yields an integer, which lands
		// in integer register 0 before it is converted for the double c in register 11.
		EXPECT_EQ(c.listing(), ins("op_cvt_d_i", {8, 8}) + ins("op_cvt_i_d", {1, 8}) +
		                           ins("op_add_dd", {9, 1, 10}) + ins("op_cvt_i_d", {2, 8}) +
		                           ins("op_cmp_dd_lt", {0, 9, 2}) + ins("op_cvt_i_d", {11, 0}) +
		                           ins("op_ret1_d", {11}) + ins("op_end"));
	}
	{
		// a call: [op][destination][input slot][arguments]; the function is argument 0
		compiled c("i k = 2\nd y = mixed k 1.5 2 k\nreturn y");
		ASSERT_TRUE(c.p.valid) << c.errors();
		// Slot 6 is the position of mixed in base_inputs, so reordering that table changes this
		// listing. The constant 2 is stored once, in double register 8, and serves both k's
		// initial value and the third argument. An 8 here means integer register 8 for k and
		// double register 8 for the constant, as the op's type letters tell.
		EXPECT_EQ(c.listing(), ins("op_cvt_d_i", {8, 8}) + ins("op_func4_diddi", {9, 6, 8, 10, 8, 8}) +
		                           ins("op_ret1_d", {9}) + ins("op_end"));
		c.exec();
		// 2 * 1.5 + 2 * 2 = 7.
		EXPECT_EQ(c.p.ret_d[0], 7.);
	}
}

TEST(VnipCompiler, ProgramsRunToTheirResults)
{
	// Several rows pin down rules that are easy to break. Conversion to an integer truncates
	// towards zero, as does divi, and modi by zero gives 0 instead of trapping. A word must start
	// with the equals sign for an assignment: "x =1" assigns, while "x=1" is one unknown word and
	// the line is skipped, as is whatever follows a label on its line. A return doesn't end the
	// program, so the last one decides the result. Of several type letters in a declaration the
	// last one counts, and a declared pi hides the constant.
	struct row
	{
		const char *text;
		double expect;
	} rows[] = {
	    {"d x = 3\nreturn x", 3},
	    {"i n = 5\nloop:\nn = subi n 1\nif n goto loop\nreturn n", 0},
	    {"i n = 5\nd c = 0\nloop:\ninc1 c\nn = subi n 1\nif n goto loop\nreturn c", 5},
	    {"i k = 2.5\nreturn k", 2},
	    {"i k = -2.5\nreturn k", -2},
	    {"d w = mod 7 2\nreturn w", 1},
	    {"i w = modi 7 0\nreturn w", 0},
	    {"i w = modi -7 2\nreturn w", -1},
	    {"i w = divi -7 2\nreturn w", -3},
	    {"d y = sin 1\nreturn y", sin(1.)},
	    {"d y = atan2 1 2\nreturn y", atan2(1., 2.)},
	    {"i a = 3\nd y = add a 0.5\nreturn y", 3.5},
	    {"i c = cmp 1 < 2\nreturn c", 1},
	    {"d c = cmp 2 <= 1\nreturn c", 0},
	    {"i c = cmpi 3 != 3\nreturn c", 0},
	    {"i c = cmp 1 >= 1\nreturn c", 1},
	    {"d x = 2\nx =1\nreturn x", 1},
	    {"d x = 2\nx=1\nreturn x", 2},
	    {"d x = 2\nlabel: x = 1\nreturn x", 2},
	    {"d x = 2\nfoo bar = 5\nwhatever\n\n\t \nreturn x", 2},
	    {"return e", 2.718281828459045},
	    {"return pi", 3.141592653589793},
	    {"d pi = 3\nreturn pi", 3},
	    {"d x = 4\nset0 x\nreturn x", 0},
	    {"i n = 4\ninc1 n\nreturn n", 5},
	    {"d y = mad 2 3 4\nreturn y", 10},
	    {"d y = adm 2 3 4\nreturn y", 20},
	    {"d y = sqrt 2.25\nreturn y", 1.5},
	    {"d y = sq -3\nreturn y", 9},
	    {"d y = sqadd 3 4\nreturn y", 25},
	    {"d y = diff 3 7\nreturn y", 4},
	    {"i a = and 12 10\nreturn a", 8},
	    {"i a = xor 12 10\nreturn a", 6},
	    {"d y = sum6 1 2 3 4 5 6\nreturn y", 21},
	    {"d x = 1\nreturn x\nx = 2\nreturn x", 2},
	    {"d y = neg 2 extra words\nreturn y", -2},
	    {"d i = 1\ni d = 2\nd r = add i d\nreturn r", 3},
	    {"d i x = 2.75\nreturn x", 2},
	    {"d y = 1e3\nreturn y", 1000},
	    {"d y = -inf\nreturn y", -INFINITY},
	    {"d x = 1\r\nx = add x 1\r\nreturn x\r\n", 2},
	    // constant texts and embedded expressions go through the infix front end
	    {"d y = 2*pi\nreturn y", 2 * 3.141592653589793},
	    {"return 1+6/12", 1.5},
	    {"d x =\nexpr x = 2*3+1\nreturn x", 7},
	    {"d a = 2\nd x = 0\nexpr x = (a<3)+1\nreturn x", 2},
	    {"d a = 3\nd x = 0\nexpr x = atan2(a, 4) + sin(a)\nreturn x", atan2(3., 4.) + sin(3.)},
	};
	for (const row &r : rows)
	{
		compiled c(r.text);
		ASSERT_TRUE(c.p.valid) << r.text << "\n" << c.errors();
		// Skipped lines leave no message behind either, so an ignored typing mistake is silent.
		EXPECT_EQ(c.errors(), "") << r.text;
		ASSERT_EQ(c.exec(), 1) << r.text;
		// Exact equality is meant: the sines and arctangents are expected from the same library
		// functions on the same doubles, with no tolerance to hide a changed order of operations.
		EXPECT_EQ(c.p.ret_d[0], r.expect) << r.text;
	}

	{
		// Kept out of the table because NaN is unequal to itself and would fail the comparison
		// there.
		compiled c("d z = 0/0\nreturn z");
		ASSERT_TRUE(c.p.valid) << c.errors();
		c.exec();
		EXPECT_TRUE(std::isnan(c.p.ret_d[0]));
	}
	{
		// Return slots are doubles, so the integer n is converted on its way into the first one.
		compiled c("i n = 4\nd x = 0.5\nreturn n x", base_inputs(), 2);
		ASSERT_TRUE(c.p.valid) << c.errors();
		c.exec();
		EXPECT_EQ(c.p.ret_d[0], 4.);
		EXPECT_EQ(c.p.ret_d[1], 0.5);
		EXPECT_EQ(c.p.ret_count, 2);
	}
	{
		// constant inputs are copied at compile time, pointer inputs read at every run
		double k = 2, v = 10;
		int64_t n = 7;
		compiled c("d y = mul k v\ny = add y n\nreturn y", {{"k", &k, "d"}, {"v", &v, "pd"}, {"n", &n, "i"}});
		ASSERT_TRUE(c.p.valid) << c.errors();
		k = 100;
		v = 3;
		c.exec();
		// 2 * 3 + 7: the k of compile time, the v of this run. Reading k at run time would give
		// 307, and copying v at compile time would give 27.
		EXPECT_EQ(c.p.ret_d[0], 13.);
	}
	{
		// an empty text is a valid program that only ends
		compiled c("", {}, 0);
		EXPECT_TRUE(c.p.valid);
		EXPECT_EQ(c.listing(), "op_end\t\n");
		EXPECT_EQ(c.exec(), 1);
	}
}

// Each row names one message that must turn up whole among the errors, with program lines counted
// from 0.
TEST(VnipCompiler, ErrorTable)
{
	double px = 1;
	std::vector<vnip_input_t> with_ptrs = base_inputs();
	with_ptrs.push_back({"px", &px, "pd"});
	// Points at a plain double although its type says real. That does no harm, because the
	// conversion is refused at compile time when no real functions are given.
	with_ptrs.push_back({"pr_in", &px, "pr"});
	with_ptrs.push_back({"pnull", NULL, "pd"});

	struct row
	{
		const char *text;
		// The upper limit on the values of a return line; fewer are allowed, though at least one
		// is needed unless the limit is 0.
		int return_count;
		// One mistake can produce several messages, so a text may stand in more than one row, as
		// "d z = nan" does. For an embedded expression the quoted line can be the generated one:
		// "expr y = 1+2" is reported as "y = add 1 2".
		const char *message;
	} rows[] = {
	    {"d x = 1\nreturn x y", 1,
	     "Number of return arguments is 2 when it should be between 1 and 1, in line 1: "
	     "'return x y'"},
	    {"return", 2, "Number of return arguments is 0 when it should be between 1 and 2, in line 0: 'return'"},
	    {"d x = 1\nreturn x", 0, "Number of return arguments is 1 when it should be 0, in line 1: 'return x'"},
	    {"i n = 1\nif n goto end\nreturn n", 1, "There are 1 unresolved forward jumps"},
	    {"x = 1", 1, "Undeclared variable 'x' used in line 0: 'x = 1'"},
	    {"d y = atan2 1", 1, "Argument missing (2 arguments expected) in line 0: 'd y = atan2 1'"},
	    {"d y = add 1", 1, "Argument missing (2 arguments expected) in line 0: 'd y = add 1'"},
	    {"d z = nan", 1, "Invalid expression 'nan'"},
	    {"d z = nan", 1, "Unidentified 'nan' in line 0: 'd z = nan'"},
	    {"i n = 1\nif n", 1, "Incorrect 'if <integer variable> goto <loc>' command in line 1: 'if n'"},
	    {"i n = 1\nif n go end", 1,
	     "Incorrect 'if <integer variable> goto <loc>' command in line 1: 'if n go end'"},
	    {"if q goto a", 1, "Variable 'q' not found in line 0: 'if q goto a'"},
	    {"d q = 1\nif q goto a", 1, "Not an integer variable 'q' in line 1: 'if q goto a'"},
	    {"d a = 1\ni n = 1\nif n goto a", 1, "Not a location 'a' in line 2: 'if n goto a'"},
	    {"d a = 1\na:", 1, "Location 'a' used in line 1: 'a:' is already declared as a type 'd'"},
	    {"sin:", 1, "Location 'sin' used in line 0: 'sin:' is already declared as a type 'fdd'"},
	    {"set0 q", 1, "Value not found for command 'set0' in line 0: 'set0 q'"},
	    {"inc1", 1, "Value not found for command 'inc1' in line 0: 'inc1'"},
	    {"set0 sin", 1, "Command 'set0' can't use type 'fdd' in line 0: 'set0 sin'"},
	    {"inc1 px", 1, "Command 'inc1' can't use type 'pd' in line 0: 'inc1 px'"},
	    {"i c = cmp 1 2", 1, "Argument missing (2 arguments expected) in line 0: 'i c = cmp 1 2'"},
	    {"i c = cmp 1 <> 2", 1, "Comparator invalid in line 0: 'i c = cmp 1 <> 2'"},
	    {"d y = bad5 1 2 3", 1, "Function type 'fdiii' not implemented in line 0: 'd y = bad5 1 2 3'"},
	    {"d y = foo", 1, "Unidentified 'foo' in line 0: 'd y = foo'"},
	    {"d y = add 1 zork", 1, "Argument 'zork' unidentified in line 0: 'd y = add 1 zork'"},
	    {"r x = 1", 1,
	     "Real-type variable declaration without valid functions (vnip_real_functions_t) provided in "
	     "vnip_compile()'s inputs"},
	    {"return_real 1", 1,
	     "Real type used without valid functions (vnip_real_functions_t) provided in "
	     "vnip_compile()'s inputs"},
	    {"i c = cmpr 1 < 2", 1,
	     "Real type used without valid functions (vnip_real_functions_t) provided in "
	     "vnip_compile()'s inputs"},
	    {"d y = mul 2 pr_in", 1,
	     "Real-type conversion without valid functions (vnip_real_functions_t) provided in "
	     "vnip_compile()'s inputs"},
	    {"px = 1", 1, "Assignment to variable 'px' of invalid type 'pd' used in line 0: 'px = 1'"},
	    {"i n = 1\nloop:\nloop = 2", 1,
	     "Assignment to variable 'loop' of invalid type 'l' used in line 2: 'loop = 2'"},
	    {"expr = 3", 1, "Malformed expression in line 0: 'expr = 3'"},
	    {"expr x 3", 1, "Malformed expression in line 0: 'expr x 3'"},
	    {"d x = 0\nexpr x = (1", 1, "The above error comes from the expression in line 1: 'expr x = (1'"},
	    {"expr y = 1+2", 1, "Undeclared variable 'y' used in line 0: 'y = add 1 2'"},
	    {"d y = 1", 9, "Return count 9 should be between 0 and 8"},
	    {"d y = pnull", 1, "Input 'pnull' of type 'pd' has no pointer"},
	    {"d y = nullf 1", 1, "Input 'nullf' of type 'fdd' has no pointer"},
	    // a function or a location where a number is expected
	    {"d y = add sin 1", 1, "Argument 'sin' is a function, not a number, in line 0: 'd y = add sin 1'"},
	    {"i n = 1\nloop:\nd y = neg loop", 1,
	     "Argument 'loop' is a location, not a number, in line 2: "
	     "'d y = neg loop'"},
	    {"i n = 1\nloop:\nd y = loop", 1, "Unidentified 'loop' in line 2: 'd y = loop'"},
	    {"i n = 1\nloop:\nreturn loop", 1, "Argument 'loop' is a location, not a number, in line 2: 'return loop'"},
	    // conversions are possible only in argument positions 0 to 6
	    {"i k = 1\nd y = sum7 1 1 1 1 1 1 k", 1,
	     "Value 'k' needs a type conversion, which only the first 7 values of a line can have, in line 1: "
	     "'d y = sum7 1 1 1 1 1 1 k'"},
	    {"i k = 1\nd x = 1\nreturn x x x x x x x k", 8,
	     "Value 'k' needs a type conversion, which only the first 7 values of a line can have, in line 2: "
	     "'return x x x x x x x k'"},
	};
	for (const row &r : rows)
	{
		compiled c(r.text, with_ptrs, r.return_count);
		EXPECT_FALSE(c.p.valid) << r.text;
		// A search and not a comparison, since other messages may stand before or after the wanted
		// one.
		EXPECT_NE(c.errors().find(framed(r.message)), std::string::npos)
		    << r.text << "\ngot: " << c.errors() << "\nwanted: " << r.message;
		// an invalid program still ends in op_end, runs to -1 and is freed normally
		ASSERT_GT(c.p.op_count, 0);
		EXPECT_EQ(c.p.op[c.p.op_count - 1], op_end);
		EXPECT_EQ(c.exec(), -1);
	}

	// the conversion limit leaves the last convertible positions working
	compiled ok("i k = 1\nd y = sum7 1 1 1 1 1 k 1\nd x = 1\nreturn x x x x x x k x", base_inputs(), 8);
	EXPECT_TRUE(ok.p.valid) << ok.errors();

	// without an error buffer the messages are dropped
	vnip_t p;
	vnip_compile(&p, "x = 1", NULL, 0, 1, NULL);
	EXPECT_FALSE(p.valid);
	free_vnip(&p);
}

TEST(VnipCompiler, LocationInputs)
{
	// a location given by an input: placed at its position, or left for a label line without a pointer
	int at_start = 0, beyond = 5000;
	{
		// n is 0, so the jump isn't taken and the program reaches its return.
		compiled c("i n = 0\nif n goto start\nreturn 1", {{"start", &at_start, "l"}});
		ASSERT_TRUE(c.p.valid) << c.errors();
		EXPECT_EQ(c.exec(), 1);
	}
	{
		// Jump targets are checked at compile time, so this fails although the jump would not be
		// taken. The conversion that sets n fills words 0 to 2, which places the jump at op[3].
		compiled c("i n = 0\nif n goto start\nreturn 1", {{"start", &beyond, "l"}});
		EXPECT_FALSE(c.p.valid);
		EXPECT_NE(c.errors().find(framed("Jump at op[3] leads to op[5000], which is no instruction")),
		          std::string::npos)
		    << c.errors();
	}
	{
		// With no pointer the input only makes the name known as a location, and the label line
		// fixes where it is. The jump is taken and skips the declaration of x.
		compiled c("i n = 1\nif n goto later\nd x = 1\nlater:\nreturn 2", {{"later", NULL, "l"}});
		ASSERT_TRUE(c.p.valid) << c.errors();
		c.exec();
		EXPECT_EQ(c.p.ret_d[0], 2.);
	}
}

namespace
{
// Counts of the real type's inits and frees.
int inits, frees;
// Follows strtod: end is left at the first character not read, which tells the compiler how much
// of the word was a number.
void r_ator(void *d, const char *text, char **end) { rput(d, strtod(text, end)); }
// Leaves end at the start of the text and writes no value, the sign that nothing could be read.
void r_ator_never(void *d, const char *text, char **end) { *end = (char *)text; }
void r_pi(void *d) { rput(d, 3.25); } // not π, so the test sees the callback at work
void r_e(void *d) { rput(d, 2.5); }
void r_nan(void *d) { rput(d, NAN); }
// Gives a fresh register a value that no row expects, so reading one before it is set fails the
// comparison.
void r_init(void *d) { inits++, rput(d, -1); }
void r_free(void *d) { frees++; }

// The entries are matched by position, so they must follow the order of the struct's fields.
vnip_real_functions_t test_real = {8,      r_set, r_cvt_r_d, r_cvt_d_r, r_cvt_r_i, r_cvt_i_r, r_cmp,
                                   r_ator, r_pi,  r_e,       r_nan,     r_init,    r_free};

std::vector<vnip_input_t> real_inputs(vnip_real_functions_t *rf)
{
	std::vector<vnip_input_t> in = base_inputs();
	in.push_back({"add_", (void *)r_add, "frrr"});
	in.push_back({"vnip_real_functions", rf, ""}); // may stand anywhere in the table
	return in;
}
} // namespace

TEST(VnipCompiler, RealType)
{
	// The counters are shared by the whole file and start afresh here. The block that follows
	// closes before they are compared, because the frees happen in the destructors of the programs
	// inside it.
	inits = frees = 0;
	{
		struct row
		{
			// The rows take a value through the conversions between real, double and integer in
			// both directions. 7.9 comes back as 7 since it passes through an integer, and pi and
			// e show the callbacks' values, not the built-in constants.
			const char *text;
			double expect;
		} rows[] = {
		    {"r a = 1.5\nr b = add_ a a\nreturn_real b", 3},
		    {"return_real pi", 3.25},
		    {"return_real e", 2.5},
		    {"d x = 0.5\nr y = x\nreturn_real y", 0.5},
		    {"r a = 2\ni c = cmpr a > 1\nr b = c\nreturn_real b", 1},
		    {"r a = 7.9\ni k = a\nr b = k\nreturn_real b", 7},
		    {"r a = 1.25\nd y = sin a\nr b = y\nreturn_real b", sin(1.25)},
		};
		for (const row &r : rows)
		{
			compiled c(r.text, real_inputs(&test_real));
			ASSERT_TRUE(c.p.valid) << r.text << "\n" << c.errors();
			ASSERT_EQ(c.exec(), 1);
			EXPECT_EQ(rget(c.p.ret_r), r.expect) << r.text;
		}
		// double returns work beside real ones
		compiled c("r a = 2\nd y = a\nreturn y", real_inputs(&test_real));
		ASSERT_TRUE(c.p.valid) << c.errors();
		c.exec();
		EXPECT_EQ(c.p.ret_d[0], 2.);
	}
	EXPECT_GT(inits, 0);
	EXPECT_EQ(inits, frees); // every register and return slot initialised is freed

	// a table lacking a required callback is ignored, so the r type stays disabled
	vnip_real_functions_t broken = test_real;
	broken.cmp = NULL;
	compiled c("r x = 1", real_inputs(&broken));
	EXPECT_FALSE(c.p.valid);
	EXPECT_NE(c.errors().find("Real-type variable declaration without valid functions"), std::string::npos);

	// real registers whose byte offsets no longer fit an operand word are refused
	vnip_real_functions_t wide = test_real;
	// One variable is enough to hit the limit: eight reserved registers of 4096 bytes fill 32768,
	// so the next one would start beyond 32767. init and free may be null; the table is still
	// accepted, and the error is about the offsets.
	wide.size = 4096;
	wide.init = NULL;
	wide.free = NULL;
	compiled w("r a = 1", real_inputs(&wide));
	EXPECT_FALSE(w.p.valid);
	EXPECT_NE(w.errors().find(framed("Too many real registers, their byte offsets exceed 32767")),
	          std::string::npos)
	    << w.errors();
}

TEST(VnipCompiler, RealConstantsCannotRecurseWithoutEnd)
{
	// a reader that never reads sends every constant to the real evaluator, which would compile the same word
	// again and again: it fails at once with one short report
	vnip_real_functions_t never = test_real;
	never.ator = r_ator_never;
	never.init = NULL;
	never.free = NULL;
	// The three texts reach the real evaluator by different ways: a plain constant, a sum that has
	// to be split up, and a bare name ending in an underscore.
	for (const char *text : {"r x = 5\nreturn_real x", "r x = 5+1\nreturn_real x", "r x = mod_\nreturn_real x"})
	{
		compiled c(text, real_inputs(&never));
		EXPECT_FALSE(c.p.valid);
		std::string e = c.errors();
		EXPECT_TRUE(e.find("couldn't be interpreted") != std::string::npos ||
		            e.find("unknown") != std::string::npos)
		    << e;
		// Each round of a recursion could add its own lines to the report, so a small line count
		// shows that it stopped early.
		EXPECT_LT(std::count(e.begin(), e.end(), '\n'), 8) << e;
	}
}

TEST(VnipCompiler, OperandLimits)
{
	{
		// more double registers than an operand word can number
		std::string text;
		// A declaration with nothing after the equals sign takes a register but no constant, so
		// the count grows by exactly one a line.
		for (int k = 0; k < 32770; k++) text += "d v" + std::to_string(k) + " =\n";
		compiled c(text);
		EXPECT_FALSE(c.p.valid);
		EXPECT_NE(c.errors().find(framed("Too many double registers, at most 32768 fit in an operand")),
		          std::string::npos);
		// The count stops at the limit instead of growing on: registers 0 to 32767 are what an
		// operand can number, the eight reserved ones included.
		EXPECT_EQ(c.p.vd_count, 32768);
	}
	{
		std::string text;
		for (int k = 0; k < 32770; k++) text += "i v" + std::to_string(k) + " =\n";
		compiled c(text);
		EXPECT_FALSE(c.p.valid);
		EXPECT_NE(c.errors().find(framed("Too many integer registers, at most 32768 fit in an operand")),
		          std::string::npos);
	}

	std::string body;
	// 8200 lines of 4 words make 32800, just beyond the 32768 that a backward jump can cover.
	for (int k = 0; k < 8200; k++) body += "x = add x 1\n"; // 4 words each
	{
		// a backward jump too far to fit
		compiled c("d x = 0\ni n = 0\ntop:\n" + body + "if n goto top\nreturn x");
		EXPECT_FALSE(c.p.valid);
		EXPECT_NE(c.errors().find(framed("Jump distance -32800 doesn't fit in an operand in line 8203: "
		                                 "'if n goto top'")),
		          std::string::npos)
		    << c.errors().substr(0, 300);
	}
	{
		// a forward jump too far to fit fails where its location is placed
		compiled c("d x = 0\ni n = 0\nif n goto end\n" + body + "end:\nreturn x");
		EXPECT_FALSE(c.p.valid);
		// The distance is the 32800 words of the body plus the 3 of the jump itself. The message
		// names the label's line, because the distance is known only once the label is reached.
		EXPECT_NE(c.errors().find(framed("Jump distance 32803 doesn't fit in an operand in line 8203: 'end:'")),
		          std::string::npos)
		    << c.errors().substr(0, 300);
	}
	{
		// just inside the limit the loop compiles and runs
		std::string shorter;
		for (int k = 0; k < 8000; k++) shorter += "x = add x 1\n";
		// 8000 lines give 32000 words, and the conversion and subtraction before the jump add 7,
		// so the distance of -32007 still fits. With n = 2 the body runs twice and adds 16000.
		compiled c("d x = 0\ni n = 2\ntop:\n" + shorter + "n = subi n 1\nif n goto top\nreturn x");
		ASSERT_TRUE(c.p.valid) << c.errors().substr(0, 300);
		c.exec();
		EXPECT_EQ(c.p.ret_d[0], 16000.);
	}
}

TEST(VnipCompiler, HostileTextFailsCleanly)
{
	// 10,000-character texts: deep brackets in a constant, a long embedded expression, long words and lines
	std::string deep = "d y = " + std::string(5000, '(') + "1" + std::string(5000, ')') + "\nreturn y";
	std::string long_expr = "d x = 0\nexpr x = 1";
	for (int k = 0; k < 2500; k++) long_expr += "+1.5";
	long_expr += "\nreturn x";
	std::string nested_expr = "d x = 0\nexpr x = " + std::string(5000, '(') + "2" + std::string(5000, ')');
	std::string long_word = "d y = " + std::string(10000, 'a');
	std::string long_if = "i n = 1\nif n goto " + std::string(10000, 'z');
	std::string many_labels;
	// The jumps all come before the first label, so 1500 of them are pending at the same time and
	// each must be matched to its own name.
	for (int k = 0; k < 1500; k++)
		many_labels +=
		    "i n" + std::to_string(k) + " = 1\nif n" + std::to_string(k) + " goto L" + std::to_string(k) + "\n";
	for (int k = 0; k < 1500; k++) many_labels += "L" + std::to_string(k) + ":\n";
	many_labels += "return 1";

	for (const std::string &text : {deep, long_expr, nested_expr, long_word, long_if, many_labels})
	{
		// Either outcome is accepted, but not a silent failure: a rejected text must leave a
		// message, and an accepted one must run to its end, since none of these texts loops.
		compiled c(text);
		if (c.p.valid)
			EXPECT_EQ(c.exec(), 1);
		else
			EXPECT_NE(c.errors(), "");
	}
	{
		compiled c(long_expr);
		ASSERT_TRUE(c.p.valid) << c.errors().substr(0, 300);
		c.exec();
		// 3751, which is exact because every partial sum is a multiple of one half.
		EXPECT_EQ(c.p.ret_d[0], 1 + 2500 * 1.5);
	}
	{
		compiled c(many_labels);
		ASSERT_TRUE(c.p.valid) << c.errors().substr(0, 300);
	}

	// token soup from the language's own words: every program compiles or fails with a message, and runs
	// safely (an endless loop is stopped through the run flag)
	const char *vocab[] = {"d",    "i",    "r",     "x",    "y",           "n",   "=",      "add",  "subi",
	                       "cmp",  "<",    "if",    "goto", "L",           "L:",  "return", "set0", "inc1",
	                       "1",    "2.5",  "0/0",   "sin",  "expr",        "2*x", "(",      ")",    "mul",
	                       "divi", "modi", "-1",    "pi",   "atan2",       "\n",  "\n",     "\n",   "rd0",
	                       "ri1",  "sum7", "mixed", "xor",  "return_real", "e",   "==",     "nan"};
	// A fixed seed gives the same 400 programs on each run, so a failure can be repeated from the
	// text it prints.
	uint32_t seed = 12345;
	auto next = [&]
	{
		seed = seed * 1664525u + 1013904223u;
		// The low bits of a generator that wraps at a power of two repeat after short periods, so
		// they are dropped before the remainders are taken.
		return seed >> 8;
	};
	int valid = 0;
	for (int prog = 0; prog < 400; prog++)
	{
		std::string text;
		// Between 5 and 64 words. The newline stands in the vocabulary three times, which breaks
		// the words into more and shorter lines.
		int words = 5 + next() % 60;
		for (int k = 0; k < words; k++)
			text += std::string(vocab[next() % (sizeof(vocab) / sizeof(vocab[0]))]) + " ";
		compiled c(text, base_inputs(), (int)(next() % 3));
		if (!c.p.valid)
		{
			EXPECT_NE(c.errors(), "") << text;
			continue;
		}
		valid++;
		// Random jumps can loop for ever, so a second thread clears the flag after 2 ms. A program
		// that has already finished is not affected.
		std::thread stop(
		    [&]
		    {
			    std::this_thread::sleep_for(std::chrono::milliseconds(2));
			    c.run.store(0);
		    });
		int r = c.exec();
		// The thread refers to c, so it must be joined before c is destroyed at the end of the
		// round.
		stop.join();
		// 1 is a normal end and 0 a stopped run. Either may occur, depending on whether the
		// program loops and on how the threads are scheduled.
		EXPECT_TRUE(r == 1 || r == 0) << text;
	}
	// Without a single valid program the loop above would have checked only error messages and run
	// nothing.
	EXPECT_GT(valid, 0);
}
