// The vnip interpreter: one dispatch on the whole instruction word, the run flag read every 64 instructions.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "vantorlib/core/log.h"
#include "vantorlib/vnip/program.h"

namespace
{
// Integer arithmetic wraps in two's complement; it is done in unsigned arithmetic so no case is undefined.
inline int64_t wrap_add(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }
inline int64_t wrap_sub(int64_t a, int64_t b) { return (int64_t)((uint64_t)a - (uint64_t)b); }
inline int64_t wrap_mul(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }

// Quotient truncated toward zero; 0 for a zero divisor; INT64_MIN / -1 wraps to INT64_MIN.
inline int64_t int_div(int64_t a, int64_t b)
{
	if (b == 0) return 0;
	// Kept apart from the division below because INT64_MIN / -1 does not fit in 64 bits and is
	// undefined in C++; subtracting from 0 with wrapping gives the same quotient for every other
	// a.
	if (b == -1) return wrap_sub(0, a);
	return a / b;
}

// Remainder with the dividend's sign; 0 for a zero divisor and for -1 (INT64_MIN % -1 is 0).
inline int64_t int_mod(int64_t a, int64_t b)
{
	if (b == 0 || b == -1) return 0;
	return a % b;
}

// Truncation toward zero; NaN and values outside the 64-bit range give INT64_MIN.
inline int64_t double_to_int(double v)
{
	// The upper bound is strict because 2^63 is a double but one more than INT64_MAX. NaN fails
	// both comparisons and so takes the fallback. 3.9 gives 3, -3.9 gives -3.
	if (v >= -9223372036854775808.0 && v < 9223372036854775808.0) return (int64_t)v;
	return INT64_MIN;
}

// In these names the first letter is the result and the rest are the parameters: d double, i
// int64_t. f_di_t takes an integer and returns a double. f_d5_t to f_d9_t give the number of
// double parameters instead. The f_r types return nothing and receive the destination as their
// first pointer.
typedef double (*f_d_t)();
typedef double (*f_dd_t)(double);
typedef double (*f_di_t)(int64_t);
typedef int64_t (*f_ii_t)(int64_t);
typedef int64_t (*f_id_t)(double);
typedef double (*f_ddd_t)(double, double);
typedef int64_t (*f_iii_t)(int64_t, int64_t);
typedef double (*f_dii_t)(int64_t, int64_t);
typedef double (*f_dddd_t)(double, double, double);
typedef double (*f_dddi_t)(double, double, int64_t);
typedef double (*f_diid_t)(int64_t, int64_t, double);
typedef double (*f_ddddd_t)(double, double, double, double);
typedef double (*f_diddi_t)(int64_t, double, double, int64_t);
typedef double (*f_d5_t)(double, double, double, double, double);
typedef double (*f_d6_t)(double, double, double, double, double, double);
typedef double (*f_d7_t)(double, double, double, double, double, double, double);
typedef double (*f_d8_t)(double, double, double, double, double, double, double, double);
typedef double (*f_d9_t)(double, double, double, double, double, double, double, double, double);
typedef void (*f_r_t)(void *);
typedef void (*f_rr_t)(void *, void *);
typedef void (*f_rrr_t)(void *, void *, void *);
typedef void (*f_rrrr_t)(void *, void *, void *, void *);
} // namespace

// Returns 1 when op_end is reached, 0 when the run flag is missing or found cleared, -1 for a NULL
// or invalid program and -2 for a word it cannot execute. Results are left in prog->ret_d and
// prog->ret_r.
int vnip_execute_opcode(vnip_t *prog)
{
	if (prog == NULL) return -1;
	if (!prog->valid)
	{
		// Only the first double result is marked; other results keep what they held.
		if (prog->ret_d) prog->ret_d[0] = NAN;
		return -1;
	}
	std::atomic<int> *run = prog->run;
	if (run == NULL) return 0;

	const int16_t *op = prog->op;
	double *vd = prog->vd;
	int64_t *vi = prog->vi;
	uint8_t *vr = prog->vr;
	void **in = prog->in;
	double *ret_d = prog->ret_d;
	uint8_t *ret_r = prog->ret_r;
	const size_t rs = prog->real_size;
	size_t i = 0;

#define W(k) (w[k])
#define D(k) vd[w[k]]
#define I(k) vi[w[k]]
#define Q(k) ((void *)&vr[w[k]])
#define FN(type) ((type)in[w[2]])

	// Relaxed order is enough because the flag only asks for a stop and no other data is published
	// through it. A function called by an instruction is not interrupted.
	while (run->load(std::memory_order_relaxed))
	{
		// Jumps count towards the 64 too, so a program that loops forever still gets back to the
		// flag.
		for (int batch = 0; batch < 64; batch++)
		{
			const int16_t *w = &op[i];
			// Worked out before the dispatch because the op_ret cases derive their operand count
			// from next - i.
			const size_t next = i + vnip_op_length((uint16_t)w[0]);

			// clang-format off
			switch (w[0])
			{
			case op_end:
				return 1;

			case op_ret1_d: case op_ret2_d: case op_ret3_d: case op_ret4_d:
			case op_ret5_d: case op_ret6_d: case op_ret7_d: case op_ret8_d:
				// One loop serves all eight lengths: op_ret3_d has 4 words, so k runs from 1 to 3
				// and fills ret_d[0] to ret_d[2]. Execution then goes on; only op_end finishes the
				// program.
				for (size_t k = 1; k < next - i; k++)
					ret_d[k - 1] = D(k);
				break;
			case op_ret1_r: case op_ret2_r: case op_ret3_r: case op_ret4_r:
			case op_ret5_r: case op_ret6_r: case op_ret7_r: case op_ret8_r:
				// The size of a real is known only at run time, so result k - 1 sits at byte (k -
				// 1) * rs and is copied by the program's own set function.
				for (size_t k = 1; k < next - i; k++)
					prog->set(&ret_r[(k - 1) * rs], Q(k));
				break;

			case op_jmp:
				// The offset counts words from the jump's own first word, not from the next
				// instruction: at i = 20 an offset of -8 leads to 12.
				i = (size_t)((ptrdiff_t)i + W(1));
				// Goes to the next turn of the batch loop and so skips i = next, which would
				// overwrite the target.
				continue;
			case op_jmp_cond:
				// Any nonzero integer takes the jump; zero falls through to the following
				// instruction.
				if (I(1))
				{
					i = (size_t)((ptrdiff_t)i + W(2));
					continue;
				}
				break;

			case op_set0_d: D(1) = 0.; break;
			case op_set0_i: I(1) = 0; break;
			case op_inc1_d: D(1) = D(1) + 1.; break;
			case op_inc1_i: I(1) = wrap_add(I(1), 1); break;

			// The slot of in holds an address, which is read each time the instruction runs.
			case op_load_d: D(1) = *(const double *)in[w[2]]; break;
			case op_load_i: I(1) = *(const int64_t *)in[w[2]]; break;
			case op_load_r: prog->set(Q(1), in[w[2]]); break;
			case op_set_d: D(1) = D(2); break;
			case op_set_i: I(1) = I(2); break;
			case op_set_r: prog->set(Q(1), Q(2)); break;
			// Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
			case op_cvt_i_d: D(1) = (double)I(2); break;
			case op_cvt_d_i: I(1) = double_to_int(D(2)); break;
			case op_cvt_r_d: D(1) = prog->cvt_r_d(Q(2)); break;
			case op_cvt_d_r: prog->cvt_d_r(Q(1), D(2)); break;
			case op_cvt_r_i: I(1) = prog->cvt_r_i(Q(2)); break;
			case op_cvt_i_r: prog->cvt_i_r(Q(1), I(2)); break;
			case op_sq_d: D(1) = D(2) * D(2); break;
			case op_sqrt_d: D(1) = std::sqrt(D(2)); break;
			case op_func0_d: D(1) = FN(f_d_t)(); break;
			case op_func0_r: FN(f_r_t)(Q(1)); break;

			case op_add_dd: D(1) = D(2) + D(3); break;
			case op_add_ii: I(1) = wrap_add(I(2), I(3)); break;
			case op_sub_dd: D(1) = D(2) - D(3); break;
			case op_sub_ii: I(1) = wrap_sub(I(2), I(3)); break;
			case op_mul_dd: D(1) = D(2) * D(3); break;
			case op_mul_ii: I(1) = wrap_mul(I(2), I(3)); break;
			case op_div_dd: D(1) = D(2) / D(3); break;
			case op_div_ii: I(1) = int_div(I(2), I(3)); break;
			case op_mod_ii: I(1) = int_mod(I(2), I(3)); break;
			// The result has the dividend's sign, so -7 and 3 give -1. A zero divisor gives NaN
			// here, while op_mod_ii gives 0.
			case op_mod_dd: D(1) = std::fmod(D(2), D(3)); break;
			// 3 and 4 give 25; op_sqsub_dd turns 5 and 3 into 16.
			case op_sqadd_dd: D(1) = D(2) * D(2) + D(3) * D(3); break;
			case op_sqsub_dd: D(1) = D(2) * D(2) - D(3) * D(3); break;
			case op_diff_dd: D(1) = std::fabs(D(2) - D(3)); break;
			case op_and_ii: I(1) = I(2) & I(3); break;
			case op_or_ii: I(1) = I(2) | I(3); break;

			// Comparisons store 1 or 0 in an integer variable, the form op_jmp_cond tests. With a
			// NaN operand only the ne form of the double comparisons gives 1.
			case op_cmp_dd_eq: I(1) = D(2) == D(3); break;
			case op_cmp_dd_ne: I(1) = D(2) != D(3); break;
			case op_cmp_dd_lt: I(1) = D(2) < D(3); break;
			case op_cmp_dd_le: I(1) = D(2) <= D(3); break;
			case op_cmp_dd_gt: I(1) = D(2) > D(3); break;
			case op_cmp_dd_ge: I(1) = D(2) >= D(3); break;
			case op_cmp_ii_eq: I(1) = I(2) == I(3); break;
			case op_cmp_ii_ne: I(1) = I(2) != I(3); break;
			case op_cmp_ii_lt: I(1) = I(2) < I(3); break;
			case op_cmp_ii_le: I(1) = I(2) <= I(3); break;
			case op_cmp_ii_gt: I(1) = I(2) > I(3); break;
			case op_cmp_ii_ge: I(1) = I(2) >= I(3); break;
			// All six real comparisons read the sign of one cmp call, which has to be negative,
			// zero or positive for less, equal or greater.
			case op_cmp_rr_eq: I(1) = prog->cmp(Q(2), Q(3)) == 0; break;
			case op_cmp_rr_ne: I(1) = prog->cmp(Q(2), Q(3)) != 0; break;
			case op_cmp_rr_lt: I(1) = prog->cmp(Q(2), Q(3)) < 0; break;
			case op_cmp_rr_le: I(1) = prog->cmp(Q(2), Q(3)) <= 0; break;
			case op_cmp_rr_gt: I(1) = prog->cmp(Q(2), Q(3)) > 0; break;
			case op_cmp_rr_ge: I(1) = prog->cmp(Q(2), Q(3)) >= 0; break;

			// In the calls word 1 is the result, word 2 the function and the arguments start at
			// word 3. The function must really have the signature of the cast, since nothing
			// checks it here.
			case op_func1_dd: D(1) = FN(f_dd_t)(D(3)); break;
			case op_func1_di: D(1) = FN(f_di_t)(I(3)); break;
			case op_func1_ii: I(1) = FN(f_ii_t)(I(3)); break;
			case op_func1_id: I(1) = FN(f_id_t)(D(3)); break;
			// Real functions write through their first pointer, so the destination is passed as an
			// argument instead of being assigned.
			case op_func1_rr: FN(f_rr_t)(Q(1), Q(3)); break;

			case op_aad_ddd: D(1) = D(2) + D(3) + D(4); break;
			case op_mmul_ddd: D(1) = D(2) * D(3) * D(4); break;
			// With 2, 3 and 4 this gives 2 * 3 + 4 = 10, and op_adm_ddd gives (2 + 3) * 4 = 20.
			case op_mad_ddd: D(1) = D(2) * D(3) + D(4); break;
			case op_adm_ddd: D(1) = (D(2) + D(3)) * D(4); break;
			case op_func2_ddd: D(1) = FN(f_ddd_t)(D(3), D(4)); break;
			case op_func2_iii: I(1) = FN(f_iii_t)(I(3), I(4)); break;
			case op_func2_rrr: FN(f_rrr_t)(Q(1), Q(3), Q(4)); break;
			case op_func2_dii: D(1) = FN(f_dii_t)(I(3), I(4)); break;

			case op_func3_dddd: D(1) = FN(f_dddd_t)(D(3), D(4), D(5)); break;
			case op_func3_dddi: D(1) = FN(f_dddi_t)(D(3), D(4), I(5)); break;
			case op_func3_rrrr: FN(f_rrrr_t)(Q(1), Q(3), Q(4), Q(5)); break;
			case op_func3_diid: D(1) = FN(f_diid_t)(I(3), I(4), D(5)); break;
			case op_func4_ddddd: D(1) = FN(f_ddddd_t)(D(3), D(4), D(5), D(6)); break;
			case op_func4_diddi: D(1) = FN(f_diddi_t)(I(3), D(4), D(5), I(6)); break;
			case op_func5_dddddd: D(1) = FN(f_d5_t)(D(3), D(4), D(5), D(6), D(7)); break;
			case op_func6_ddddddd: D(1) = FN(f_d6_t)(D(3), D(4), D(5), D(6), D(7), D(8)); break;
			case op_func7_dddddddd: D(1) = FN(f_d7_t)(D(3), D(4), D(5), D(6), D(7), D(8), D(9)); break;
			case op_func8_ddddddddd: D(1) = FN(f_d8_t)(D(3), D(4), D(5), D(6), D(7), D(8), D(9), D(10)); break;
			case op_func9_dddddddddd:
				// Nine arguments fill words 3 to 11, making this a 12-word instruction.
				D(1) = FN(f_d9_t)(D(3), D(4), D(5), D(6), D(7), D(8), D(9), D(10), D(11));
				break;

			default: // markers, unresolved jumps and unknown words
				// Results stored by earlier instructions stay in place.
				wrfprintf(stderr, "Invalid opcode '%d' at op[%zu]\n", w[0], i);
				return -2;
			}
			// clang-format on
			i = next;
		}
	}
#undef W
#undef D
#undef I
#undef Q
#undef FN
	// Reached when the flag was found cleared, so the result arrays may be only partly filled.
	return 0;
}
