// vnip programs: the opcode set, the program record, the interpreter and its inspection helpers.
//
// A program is a flat array of 16-bit words over three register files (doubles, 64-bit integers and
// values of a pluggable real type). An instruction word is (L << 10) | n: L (1 to 12) is the
// instruction's length in words, the word itself included; the operand words after it are signed
// 16-bit register numbers, real-register byte offsets, input slots or jump distances (in words,
// from the jump's own opcode word).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vantorlib/core/buffer.h"

// The callbacks of a real type. Every callback receives pointers to real values of `size` bytes.
// init and free are optional; all others are required for the type to be accepted.
typedef struct
{
	int size; // bytes of one real value
	void (*set)(void *dst, const void *src);
	double (*cvt_r_d)(const void *src);
	void (*cvt_d_r)(void *dst, double v);
	int64_t (*cvt_r_i)(const void *src);
	void (*cvt_i_r)(void *dst, int64_t v);
	int (*cmp)(const void *a, const void *b); // negative, 0 or positive as a is below, equal to or above b
	void (*ator)(void *dst, const char *text, char **end); // reads a real, end past what was read
	void (*pi)(void *dst);
	void (*e)(void *dst);
	void (*nan)(void *dst);
	void (*init)(void *dst); // optional: every new real register and return slot
	void (*free)(void *dst); // optional: every real register and return slot when the program is freed
} vnip_real_functions_t;

// 1 when the table can serve as a real type: non-zero size and every callback but init and free given.
int vnip_real_functions_usable(const vnip_real_functions_t *rf);

// Opcode words. op_Nword_ops are length markers, never executed.
enum
{
	op_1word_ops = 1024,
	op_end,

	op_2word_ops = 2048,
	op_ret1_d,
	op_ret1_r,
	op_jmp,
	nop_jmp,
	op_set0_d,
	op_set0_i,
	op_inc1_d,
	op_inc1_i,

	op_3word_ops = 3072,
	op_ret2_d,
	op_ret2_r,
	op_load_d,
	op_load_i,
	op_load_r,
	op_set_d,
	op_set_i,
	op_set_r,
	op_cvt_i_d,
	op_cvt_d_i,
	op_cvt_r_d,
	op_cvt_d_r,
	op_cvt_r_i,
	op_cvt_i_r,
	op_sq_d,
	op_sqrt_d,
	op_jmp_cond,
	nop_jmp_cond,
	op_func0_d,
	op_func0_r,

	op_4word_ops = 4096,
	op_ret3_d,
	op_ret3_r,
	op_add_dd,
	op_add_ii,
	op_sub_dd,
	op_sub_ii,
	op_mul_dd,
	op_mul_ii,
	op_div_dd,
	op_div_ii,
	op_mod_ii,
	op_mod_dd,
	op_sqadd_dd,
	op_sqsub_dd,
	op_diff_dd,
	op_and_ii,
	op_or_ii,
	op_cmp_dd_eq, // 4114 + 3·c + t; c: eq ne lt le gt ge, t: dd ii rr
	op_cmp_ii_eq,
	op_cmp_rr_eq,
	op_cmp_dd_ne,
	op_cmp_ii_ne,
	op_cmp_rr_ne,
	op_cmp_dd_lt,
	op_cmp_ii_lt,
	op_cmp_rr_lt,
	op_cmp_dd_le,
	op_cmp_ii_le,
	op_cmp_rr_le,
	op_cmp_dd_gt,
	op_cmp_ii_gt,
	op_cmp_rr_gt,
	op_cmp_dd_ge,
	op_cmp_ii_ge,
	op_cmp_rr_ge,
	op_func1_dd,
	op_func1_di,
	op_func1_ii,
	op_func1_id,
	op_func1_rr,

	op_5word_ops = 5120,
	op_ret4_d,
	op_ret4_r,
	op_aad_ddd,
	op_mmul_ddd,
	op_mad_ddd,
	op_adm_ddd,
	op_func2_ddd,
	op_func2_iii,
	op_func2_rrr,
	op_func2_dii,

	op_6word_ops = 6144,
	op_ret5_d,
	op_ret5_r,
	op_func3_dddd,
	op_func3_dddi,
	op_func3_rrrr,
	op_func3_diid,

	op_7word_ops = 7168,
	op_ret6_d,
	op_ret6_r,
	op_func4_ddddd,
	op_func4_diddi,

	op_8word_ops = 8192,
	op_ret7_d,
	op_ret7_r,
	op_func5_dddddd,

	op_9word_ops = 9216,
	op_ret8_d,
	op_ret8_r,
	op_func6_ddddddd,

	op_10word_ops = 10240,
	op_func7_dddddddd,

	op_11word_ops = 11264,
	op_func8_ddddddddd,

	op_12word_ops = 12288,
	op_func9_dddddddddd,
};

// Length in words of an instruction word (bits 10-15).
static inline int vnip_op_length(int word) { return (word >> 10) & 63; }

// The program record. It owns every array; free it with free_vnip.
typedef struct vnip_t
{
	std::atomic<int> *run; // caller's run flag: the program runs while it is non-zero
	int valid;             // set by the compiler when the program compiled without error
	int16_t *op;           // opcode and operand words
	double *vd;            // double registers
	int64_t *vi;           // integer registers
	uint8_t *vr;           // real registers, real_size bytes each

	int real_size; // 0 without the real type
	void (*set)(void *dst, const void *src);
	double (*cvt_r_d)(const void *src);
	void (*cvt_d_r)(void *dst, double v);
	int64_t (*cvt_r_i)(const void *src);
	void (*cvt_i_r)(void *dst, int64_t v);
	int (*cmp)(const void *a, const void *b);
	void (*ator)(void *dst, const char *text, char **end);
	void (*pi)(void *dst);
	void (*e)(void *dst);
	void (*nan)(void *dst);
	void (*init)(void *dst);
	void (*free)(void *dst);

	void **in;      // inputs by slot: functions and the pointers of pointer inputs
	double *ret_d;  // double returns (ret_d_count of them)
	uint8_t *ret_r; // real returns, slot k at byte offset k * real_size

	int vr_count;    // real registers
	int ret_count;   // values of the last compiled return line
	int ret_r_count; // real return slots

	int op_count;    // words in op, the final op_end included
	int vd_count;    // double registers
	int vi_count;    // integer registers
	int in_count;    // input slots
	int ret_d_count; // double return slots
} vnip_t;

// Runs the program from its first word. The caller sets prog->run and the flag first.
// Returns 1 when op_end was reached, 0 when the run flag was found cleared (or prog->run is NULL),
// -1 for an invalid program (its first double return, when there is one, becomes NaN), -2 for a word that is
// no instruction.
int vnip_execute_opcode(vnip_t *prog);

// Frees everything the program owns (calling the real type's free on every real register and return slot)
// and zeroes the record. Safe on a zeroed record and on a program that failed to compile.
void free_vnip(vnip_t *prog);

// The instruction's name ("op_add_dd", markers included), or "Unknown op".
const char *vnip_get_op_name(int word);

// Empties out, then lists every instruction: its name and a tab, each operand as "%6d\t", a line feed.
// Stops after op_end, or after "Unknown op" and its tab. Returns out.
buffer_t *vnip_decompile(buffer_t *out, const vnip_t *prog);
