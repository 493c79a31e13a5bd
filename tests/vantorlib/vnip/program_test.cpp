// The interpreter run on hand-built programs: every opcode's edge behaviour, the run flag, calls, the real
// type's paths, decompilation and freeing.
#include <gtest/gtest.h>

#include "test_real_double.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "vantorlib/vnip/program.h"

namespace
{
// A hand-built program: 16 registers of each kind, four returns, words given in order.
struct hand_prog
{
	vnip_t p = {};
	// The flag sits in the same object as p, which points at it, so a test stops the interpreter
	// with h.run = 0. An atomic can't be copied, which also keeps hand_prog from being copied and
	// its arrays from being freed twice.
	std::atomic<int> run{1};

	hand_prog(std::initializer_list<int> words, int real_size = 0)
	{
		p.op = (int16_t *)calloc(words.size(), sizeof(int16_t));
		int k = 0;
		for (int w : words) p.op[k++] = (int16_t)w;
		p.op_count = (int)words.size();
		p.vd = (double *)calloc(16, sizeof(double));
		p.vi = (int64_t *)calloc(16, sizeof(int64_t));
		p.vd_count = p.vi_count = 16;
		p.ret_d = (double *)calloc(4, sizeof(double));
		p.ret_d_count = 4;
		p.in = (void **)calloc(8, sizeof(void *));
		p.in_count = 8;
		if (real_size)
		{
			p.real_size = real_size;
			p.vr = (uint8_t *)calloc(16, real_size);
			p.vr_count = 16;
			p.ret_r = (uint8_t *)calloc(4, real_size);
			p.ret_r_count = 4;
		}
		p.valid = 1;
		p.run = &run;
	}
	~hand_prog() { free_vnip(&p); }
	int exec() { return vnip_execute_opcode(&p); }
};

void r_neg(void *d, void *a) { rput(d, -rget(a)); }
void r_three(void *d) { rput(d, 3.); }
void r_fma(void *d, void *a, void *b, void *c) { rput(d, rget(a) * rget(b) + rget(c)); }

// Hooks the 8-byte double type into a program built with real_size 8. The free pointer stays null;
// the test that needs it sets it afterwards.
void use_real(vnip_t &p)
{
	p.set = r_set;
	p.cvt_r_d = r_cvt_r_d;
	p.cvt_d_r = r_cvt_d_r;
	p.cvt_r_i = r_cvt_r_i;
	p.cvt_i_r = r_cvt_i_r;
	p.cmp = r_cmp;
}
} // namespace

// Covers four results of exec(): 1 when op_end is reached, 0 when the run flag stops the program,
// -1 when it isn't valid and -2 at a word that is no instruction.
TEST(VnipInterpreter, EndFlagAndValidity)
{
	{
		hand_prog h({op_end});
		EXPECT_EQ(h.exec(), 1);
		EXPECT_EQ(h.p.ret_d[0], 0.);
	}
	{
		// a cleared flag stops before the first instruction
		hand_prog h({op_inc1_d, 0, op_ret1_d, 0, op_end});
		h.run = 0;
		EXPECT_EQ(h.exec(), 0);
		EXPECT_EQ(h.p.vd[0], 0.);
		EXPECT_EQ(h.p.ret_d[0], 0.);
	}
	{
		hand_prog h({op_inc1_d, 0, op_ret1_d, 0, op_end});
		h.p.valid = 0;
		EXPECT_EQ(h.exec(), -1);
		// An invalid program still writes its return value, as NaN, so a caller that ignores the
		// status doesn't read a stale number.
		EXPECT_TRUE(std::isnan(h.p.ret_d[0]));
		EXPECT_EQ(h.p.vd[0], 0.);
	}
	{
		hand_prog h({op_end});
		h.p.run = NULL;
		EXPECT_EQ(h.exec(), 0);
	}
	// words that are no instruction: unresolved jumps, length markers and unknown words
	for (int bad : {(int)nop_jmp_cond, (int)nop_jmp, (int)op_4word_ops, 999, 4137, -5})
	{
		// The increment in front shows that the words before the bad one ran, as I0 ends at 1.
		// 4137 is the number right after op_func1_rr (4136).
		hand_prog h({op_inc1_i, 0, bad, 0, 0, op_end});
		EXPECT_EQ(h.exec(), -2) << bad;
		EXPECT_EQ(h.p.vi[0], 1) << bad;
	}
}

TEST(VnipInterpreter, IntegerOpcodeEdges)
{
	const int64_t MIN = INT64_MIN, MAX = INT64_MAX;
	struct row
	{
		// a goes to I1, b to I2 and the result comes from I0. Sums and products wrap modulo 2^64,
		// so MAX * 2 gives -2. Division truncates toward zero (-7 / 2 is -3) and the remainder
		// takes the sign of a. Two cases that are undefined in plain C++ have fixed results: a
		// zero divisor gives 0, and MIN / -1 gives MIN with remainder 0.
		int op;
		int64_t a, b, expect;
	} rows[] = {
	    {op_add_ii, MAX, 1, MIN}, {op_add_ii, -5, 3, -2},    {op_sub_ii, MIN, 1, MAX},    {op_sub_ii, 0, MIN, MIN},
	    {op_mul_ii, MAX, 2, -2},  {op_mul_ii, MIN, -1, MIN}, {op_mul_ii, -4, 5, -20},     {op_div_ii, 7, 0, 0},
	    {op_div_ii, -7, 2, -3},   {op_div_ii, 7, -2, -3},    {op_div_ii, MIN, -1, MIN},   {op_div_ii, MIN, 1, MIN},
	    {op_mod_ii, 7, 0, 0},     {op_mod_ii, 7, -2, 1},     {op_mod_ii, -7, 2, -1},      {op_mod_ii, MIN, -1, 0},
	    {op_mod_ii, MIN, 3, -2},  {op_and_ii, 12, 10, 8},    {op_or_ii, 12, 10, 14},      {op_and_ii, -1, MIN, MIN},
	    {op_cmp_ii_eq, 3, 3, 1},  {op_cmp_ii_ne, 3, 3, 0},   {op_cmp_ii_lt, MIN, MAX, 1}, {op_cmp_ii_le, 3, 3, 1},
	    {op_cmp_ii_gt, -1, 0, 0}, {op_cmp_ii_ge, 0, -1, 1},
	};
	for (const row &r : rows)
	{
		hand_prog h({r.op, 0, 1, 2, op_end});
		h.p.vi[1] = r.a;
		h.p.vi[2] = r.b;
		// Many rows expect 0 or 1, so I0 starts at a value no row expects and a missing write
		// shows up.
		h.p.vi[0] = 12345;
		ASSERT_EQ(h.exec(), 1);
		EXPECT_EQ(h.p.vi[0], r.expect) << vnip_get_op_name(r.op) << " " << r.a << " " << r.b;
	}

	hand_prog h({op_inc1_i, 0, op_set0_i, 1, op_end});
	h.p.vi[0] = MAX;
	h.p.vi[1] = 77;
	h.exec();
	EXPECT_EQ(h.p.vi[0], MIN);
	EXPECT_EQ(h.p.vi[1], 0);
}

TEST(VnipInterpreter, DoubleOpcodesAndComparisons)
{
	const double nan = NAN;
	struct row
	{
		// With 2, 3 and 4, op_mad_ddd gives 2 * 3 + 4 = 10 and op_adm_ddd gives (2 + 3) * 4 = 20,
		// so the values tell the two orders apart. op_diff_dd is the absolute difference, 3 for 2
		// and 5 either way round.
		int op;
		double a, b, c, expect;
	} rows[] = {
	    {op_add_dd, 1.5, 2.25, 0, 3.75}, {op_sub_dd, 1, 3, 0, -2},       {op_mul_dd, 1.5, -2, 0, -3},
	    {op_div_dd, 1, 4, 0, 0.25},      {op_div_dd, 1, 0, 0, INFINITY}, {op_mod_dd, 7, 2, 0, 1},
	    {op_mod_dd, -7.5, 2, 0, -1.5},   {op_sqadd_dd, 3, 4, 0, 25},     {op_sqsub_dd, 3, 4, 0, -7},
	    {op_diff_dd, 2, 5, 0, 3},        {op_diff_dd, 5, 2, 0, 3},       {op_aad_ddd, 1, 2, 4, 7},
	    {op_mmul_ddd, 2, 3, 4, 24},      {op_mad_ddd, 2, 3, 4, 10},      {op_adm_ddd, 2, 3, 4, 20},
	};
	for (const row &r : rows)
	{
		// The length counts the opcode word too: 5 means a destination and three sources, 4 a
		// destination and two. With the wrong count, op_end would be read as an operand or an
		// operand as an opcode.
		int len = vnip_op_length(r.op);
		hand_prog h(len == 5 ? std::initializer_list<int>{r.op, 0, 1, 2, 3, op_end}
		                     : std::initializer_list<int>{r.op, 0, 1, 2, op_end});
		h.p.vd[1] = r.a;
		h.p.vd[2] = r.b;
		h.p.vd[3] = r.c;
		ASSERT_EQ(h.exec(), 1);
		EXPECT_EQ(h.p.vd[0], r.expect) << vnip_get_op_name(r.op);
	}

	{
		hand_prog h({op_sq_d, 0, 2, op_sqrt_d, 1, 3, op_set_d, 4, 2, op_inc1_d, 4, op_set0_d, 5, op_end});
		h.p.vd[2] = -3;
		h.p.vd[3] = 2.25;
		h.p.vd[5] = 9;
		h.exec();
		EXPECT_EQ(h.p.vd[0], 9.);
		EXPECT_EQ(h.p.vd[1], 1.5);
		EXPECT_EQ(h.p.vd[4], -2.);
		EXPECT_EQ(h.p.vd[5], 0.);
	}

	// IEEE comparisons: with a NaN only ne holds
	struct cmp_row
	{
		int c;
		double a, b;
		int expect;
	} cmps[] = {
	    {0, nan, nan, 0}, {1, nan, 1, 1}, {2, nan, 1, 0},  {3, 1, nan, 0}, {4, nan, 0, 0},
	    {5, 0, nan, 0},   {0, 2, 2, 1},   {1, 2, 2, 0},    {2, 1, 2, 1},   {3, 2, 2, 1},
	    {4, 2, 1, 1},     {5, 1, 2, 0},   {0, 0., -0., 1},
	};
	for (const cmp_row &r : cmps)
	{
		// c picks the comparison: 0 eq, 1 ne, 2 lt, 3 le, 4 gt, 5 ge. The double comparisons lie
		// three apart from op_cmp_dd_eq (4114), so c = 5 gives 4129; renumbering the opcodes
		// breaks this sum.
		int op = op_cmp_dd_eq + 3 * r.c;
		hand_prog h({op, 0, 1, 2, op_end});
		h.p.vd[1] = r.a;
		h.p.vd[2] = r.b;
		h.p.vi[0] = 7;
		h.exec();
		EXPECT_EQ(h.p.vi[0], r.expect) << vnip_get_op_name(op) << " " << r.a << " " << r.b;
	}
}

TEST(VnipInterpreter, ConversionsAndLoads)
{
	struct row
	{
		// Conversion truncates toward zero. NaN, infinities and values outside int64_t give
		// INT64_MIN, which is also the right result for exactly -2^63, so that result alone
		// doesn't prove an error. The largest double below 2^63, 2^63 - 1024, still converts
		// exactly.
		double d;
		int64_t expect;
	} rows[] = {
	    {2.9, 2},
	    {-2.9, -2},
	    {NAN, INT64_MIN},
	    {INFINITY, INT64_MIN},
	    {-INFINITY, INT64_MIN},
	    {9223372036854775808.0, INT64_MIN},
	    {-9223372036854775808.0, INT64_MIN},
	    {9223372036854774784.0, 9223372036854774784LL},
	    {1e300, INT64_MIN},
	};
	for (const row &r : rows)
	{
		hand_prog h({op_cvt_d_i, 0, 1, op_end});
		h.p.vd[1] = r.d;
		h.exec();
		EXPECT_EQ(h.p.vi[0], r.expect) << r.d;
	}

	double x = 2.5;
	int64_t n = -9;
	// A load's second operand is an index into p.in, where a pointer to the value lies. I4 gets -9
	// through in[1] and is then converted into D5 and copied to I6.
	hand_prog h({op_load_d, 3, 0, op_load_i, 4, 1, op_cvt_i_d, 5, 4, op_set_i, 6, 4, op_end});
	h.p.in[0] = &x;
	h.p.in[1] = &n;
	h.exec();
	EXPECT_EQ(h.p.vd[3], 2.5);
	EXPECT_EQ(h.p.vi[4], -9);
	EXPECT_EQ(h.p.vd[5], -9.);
	EXPECT_EQ(h.p.vi[6], -9);
	// pointer inputs are read anew each run; registers keep what the last run left
	x = 4;
	h.p.vi[4] = 100;
	h.exec();
	EXPECT_EQ(h.p.vd[3], 4.);
	EXPECT_EQ(h.p.vi[4], -9);
}

namespace
{
double f0() { return 42; }
double f_dd(double a) { return a * 10; }
double f_di(int64_t a) { return (double)a / 2; }
int64_t f_ii(int64_t a) { return a + 1; }
int64_t f_id(double a) { return (int64_t)(a * 3); }
double f_ddd(double a, double b) { return a - b; }
int64_t f_iii(int64_t a, int64_t b) { return a * b; }
double f_dii(int64_t a, int64_t b) { return (double)(a - b); }
// Weighting by powers of ten turns the argument order into digits: 1, 2, 3 gives 123, while a
// swapped pair gives another number.
double f_dddd(double a, double b, double c) { return a * 100 + b * 10 + c; }
double f_dddi(double a, double b, int64_t c) { return a * 100 + b * 10 + c; }
double f_diid(int64_t a, int64_t b, double c) { return a * 100 + b * 10 + c; }
double f_ddddd(double a, double b, double c, double d) { return a * 1000 + b * 100 + c * 10 + d; }
double f_diddi(int64_t a, double b, double c, int64_t d) { return a * 1000 + b * 100 + c * 10 + d; }
double f5(double a, double b, double c, double d, double e) { return (((a * 10 + b) * 10 + c) * 10 + d) * 10 + e; }
double f9(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
	return (((((((a * 10 + b) * 10 + c) * 10 + d) * 10 + e) * 10 + f) * 10 + g) * 10 + h) * 10 + i;
}
} // namespace

TEST(VnipInterpreter, FunctionCalls)
{
	// d registers 1..9 hold 1..9, i registers 1..9 hold 1..9; every call writes register 0
	struct row
	{
		// Opcode, destination register, index into p.in of the function, then the argument
		// registers. {op_func2_ddd, 0, 0, 5, 7} stores in[0](D5, D7) = 5 - 7 = -2 in D0.
		std::vector<int> words;
		// The pointer carries no type, so the opcode alone fixes the signature of the call; a
		// function that doesn't match its opcode is undefined behaviour.
		void *fn;
		int into_int;
		double expect;
	} rows[] = {
	    {{op_func0_d, 0, 0}, (void *)f0, 0, 42},
	    {{op_func1_dd, 0, 0, 2}, (void *)f_dd, 0, 20},
	    {{op_func1_di, 0, 0, 3}, (void *)f_di, 0, 1.5},
	    {{op_func1_ii, 0, 0, 4}, (void *)f_ii, 1, 5},
	    {{op_func1_id, 0, 0, 2}, (void *)f_id, 1, 6},
	    {{op_func2_ddd, 0, 0, 5, 7}, (void *)f_ddd, 0, -2},
	    {{op_func2_iii, 0, 0, 5, 7}, (void *)f_iii, 1, 35},
	    {{op_func2_dii, 0, 0, 5, 7}, (void *)f_dii, 0, -2},
	    {{op_func3_dddd, 0, 0, 1, 2, 3}, (void *)f_dddd, 0, 123},
	    {{op_func3_dddi, 0, 0, 1, 2, 3}, (void *)f_dddi, 0, 123},
	    {{op_func3_diid, 0, 0, 1, 2, 3}, (void *)f_diid, 0, 123},
	    {{op_func4_ddddd, 0, 0, 1, 2, 3, 4}, (void *)f_ddddd, 0, 1234},
	    {{op_func4_diddi, 0, 0, 1, 2, 3, 4}, (void *)f_diddi, 0, 1234},
	    {{op_func5_dddddd, 0, 0, 1, 2, 3, 4, 5}, (void *)f5, 0, 12345},
	    {{op_func9_dddddddddd, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1}, (void *)f9, 0, 987654321},
	};
	for (const row &r : rows)
	{
		hand_prog h({op_end});
		free(h.p.op);
		h.p.op = (int16_t *)calloc(r.words.size() + 1, sizeof(int16_t));
		for (size_t k = 0; k < r.words.size(); k++) h.p.op[k] = (int16_t)r.words[k];
		h.p.op[r.words.size()] = op_end;
		// The length covers opcode, destination, function index and arguments: op_func9_dddddddddd
		// has 1 + 1 + 1 + 9 = 12 words.
		ASSERT_EQ((size_t)vnip_op_length(r.words[0]), r.words.size()) << vnip_get_op_name(r.words[0]);
		for (int k = 1; k < 10; k++)
		{
			h.p.vd[k] = k;
			h.p.vi[k] = k;
		}
		h.p.in[0] = r.fn;
		ASSERT_EQ(h.exec(), 1);
		EXPECT_EQ(r.into_int ? (double)h.p.vi[0] : h.p.vd[0], r.expect) << vnip_get_op_name(r.words[0]);
	}
}

TEST(VnipInterpreter, RealTypePaths)
{
	// real registers are 8 bytes apart: register k at offset 8k
	// clang-format off
	hand_prog h({op_cvt_d_r, 8, 1,	       // Q1 = 1.5
		     op_cvt_i_r, 16, 2,	       // Q2 = 4
		     op_func2_rrr, 24, 0, 8, 16, // Q3 = Q1 + Q2
		     op_func1_rr, 32, 1, 24,   // Q4 = -Q3
		     op_func0_r, 40, 2,	       // Q5 = 3
		     op_func3_rrrr, 48, 3, 8, 16, 40, // Q6 = Q1 * Q2 + Q5
		     op_set_r, 56, 48,	       // Q7 = Q6
		     op_cvt_r_d, 3, 32,	       // D3 = Q4
		     op_cvt_r_i, 4, 24,	       // I4 = Q3 truncated
		     op_cmp_rr_lt, 5, 32, 24,  // I5 = Q4 < Q3
		     op_cmp_rr_eq, 6, 48, 56,  // I6 = Q6 == Q7
		     op_cmp_rr_ge, 7, 8, 16,   // I7 = Q1 >= Q2
		     op_load_r, 64, 4,	       // Q8 = *in[4]
		     op_ret2_r, 56, 64, op_end},
		    8);
	// Must come before exec(), since the conversions, comparisons and copies in this program go
	// through these pointers.
	use_real(h.p);
	double loaded = -0.25;
	h.p.in[0] = (void *)r_add;
	h.p.in[1] = (void *)r_neg;
	h.p.in[2] = (void *)r_three;
	h.p.in[3] = (void *)r_fma;
	h.p.in[4] = &loaded;
	h.p.vd[1] = 1.5;
	h.p.vi[2] = 4;
	ASSERT_EQ(h.exec(), 1);
	EXPECT_EQ(rget(&h.p.vr[24]), 5.5);
	EXPECT_EQ(h.p.vd[3], -5.5);
	EXPECT_EQ(h.p.vi[4], 5);
	EXPECT_EQ(h.p.vi[5], 1);
	EXPECT_EQ(h.p.vi[6], 1);
	EXPECT_EQ(h.p.vi[7], 0);
	EXPECT_EQ(rget(&h.p.ret_r[0]), 9.);
	EXPECT_EQ(rget(&h.p.ret_r[8]), -0.25);
}

TEST(VnipInterpreter, JumpsReturnsAndRegistersKept)
{
	// I0 counts down from 5 while D0 counts the passes; the last of several stored returns counts
	// clang-format off
	hand_prog h({op_ret2_d, 2, 2,	       // 0: an early return that is overwritten later
		     op_jmp, 4,		       // 3: skip the next instruction
		     op_inc1_d, 3,	       // 5: never runs
		     op_inc1_d, 0,	       // 7: loop:
		     op_sub_ii, 0, 0, 1,       // 9
		     op_jmp_cond, 0, -6,       // 13: back to 7 while I0 != 0
		     op_ret2_d, 0, 3, op_end});
	// clang-format on
	// clang-format on // 16
	h.p.vi[0] = 5;
	// I1 is the step that op_sub_ii takes off I0. Jump offsets count from the jump's own opcode
	// word: 3 + 4 = 7 and 13 - 6 = 7, both the loop start.
	h.p.vi[1] = 1;
	h.p.vd[2] = 99;
	ASSERT_EQ(h.exec(), 1);
	EXPECT_EQ(h.p.vd[0], 5.);
	EXPECT_EQ(h.p.vd[3], 0.);
	EXPECT_EQ(h.p.ret_d[0], 5.);
	// The early return had put 99 in both slots. The final op_ret2_d replaced them with D0 and D3,
	// and D3 is 0 because the jump skipped its increment.
	EXPECT_EQ(h.p.ret_d[1], 0.);
	// a second run starts from the registers as the first left them
	h.p.vi[0] = 2;
	ASSERT_EQ(h.exec(), 1);
	EXPECT_EQ(h.p.ret_d[0], 7.);
}

namespace
{
// stopper receives just an integer from the interpreter, so its flag and limit travel through
// these file-level variables. A test must set both before it runs the program.
std::atomic<int> *stop_flag;
int64_t stop_at;
int64_t stopper(int64_t n)
{
	if (n == stop_at) stop_flag->store(0);
	return n;
}
} // namespace

TEST(VnipInterpreter, RunFlagStopsWithin64Instructions)
{
	// an endless loop of three instructions; the call clears the flag on pass 100
	hand_prog h({op_inc1_i, 0, op_func1_ii, 1, 0, 0, op_jmp_cond, 2, -6, op_end});
	h.p.vi[2] = 1;
	h.p.in[0] = (void *)stopper;
	stop_flag = &h.run;
	stop_at = 100;
	EXPECT_EQ(h.exec(), 0);
	int64_t passes = h.p.vi[0];
	EXPECT_GE(passes, 100);
	// Up to 64 more instructions may run after the flag is cleared. With three per pass that is 64
	// / 3 = 21 passes, plus one for a partial pass, so 122 is the highest count accepted.
	EXPECT_LE(passes, 100 + 64 / 3 + 1);

	// and a flag cleared by another thread ends an endless loop
	hand_prog loop({op_inc1_i, 0, op_jmp_cond, 1, -2, op_end});
	loop.p.vi[1] = 1;
	std::thread t(
	    [&]
	    {
		    std::this_thread::sleep_for(std::chrono::milliseconds(5));
		    loop.run.store(0);
	    });
	EXPECT_EQ(loop.exec(), 0);
	t.join();
}

TEST(VnipInterpreter, OpNamesAndDecompile)
{
	struct row
	{
		// For the named words here, dividing by 1024 gives the length: 7172 is 7 * 1024 + 4, and
		// op_func4_diddi takes seven words. 1024 and 12288, with remainder 0, are length markers.
		int word;
		const char *name;
	} rows[] = {
	    {1025, "op_end"},
	    {2049, "op_ret1_d"},
	    {9218, "op_ret8_r"},
	    {2052, "nop_jmp"},
	    {3090, "nop_jmp_cond"},
	    {4114, "op_cmp_dd_eq"},
	    {4131, "op_cmp_rr_ge"},
	    {4119, "op_cmp_rr_ne"},
	    {4136, "op_func1_rr"},
	    {7172, "op_func4_diddi"},
	    {12289, "op_func9_dddddddddd"},
	    {1024, "op_1word_ops"},
	    {12288, "op_12word_ops"},
	    {4137, "Unknown op"},
	    {0, "Unknown op"},
	    {-1, "Unknown op"},
	};
	for (const row &r : rows) EXPECT_STREQ(vnip_get_op_name(r.word), r.name) << r.word;

	buffer_t out = {};
	hand_prog h({op_add_ii, 1, -2, 300, op_jmp_cond, 4, -4, op_end, op_inc1_d, 1});
	vnip_decompile(&out, &h.p);
	// Operands print signed in six columns, and the listing stops at op_end, so the increment
	// behind it doesn't appear.
	EXPECT_STREQ(out.buf, "op_add_ii\t     1\t    -2\t   300\t\n"
	                      "op_jmp_cond\t     4\t    -4\t\n"
	                      "op_end\t\n");
	// decompiling again starts afresh; an unknown word ends the listing after its name
	hand_prog bad({op_set0_d, 3, 777, 5, op_end});
	vnip_decompile(&out, &bad.p);
	EXPECT_STREQ(out.buf, "op_set0_d\t     3\t\nUnknown op\t");
	free_buf(&out);
}

namespace
{
int freed_count;
void count_free(void *q) { freed_count++; }
} // namespace

TEST(VnipInterpreter, FreeCallsTheRealFreeAndZeroes)
{
	freed_count = 0;
	{
		hand_prog h({op_end}, 8);
		use_real(h.p);
		h.p.free = count_free;
		free_vnip(&h.p);
		EXPECT_EQ(freed_count, 16 + 4);
		vnip_t zero = {};
		// The comparison is bytewise, so a pointer or count left behind by free_vnip fails here.
		EXPECT_EQ(memcmp(&h.p, &zero, sizeof(zero)), 0);
		free_vnip(&h.p); // a zeroed record is safe, and so is the destructor's second free
	}
	free_vnip(NULL);
}
