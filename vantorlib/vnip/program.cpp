// The program record's lifetime and its inspection: opcode names and decompilation.
#include "vantorlib/vnip/program.h"

#include <cstdlib>
#include <cstring>

namespace
{
struct op_name_t
{
	int word;
	const char *name;
};

constexpr op_name_t op_names[] = {
    {op_1word_ops, "op_1word_ops"},
    {op_end, "op_end"},
    {op_2word_ops, "op_2word_ops"},
    {op_ret1_d, "op_ret1_d"},
    {op_ret1_r, "op_ret1_r"},
    {op_jmp, "op_jmp"},
    {nop_jmp, "nop_jmp"},
    {op_set0_d, "op_set0_d"},
    {op_set0_i, "op_set0_i"},
    {op_inc1_d, "op_inc1_d"},
    {op_inc1_i, "op_inc1_i"},
    {op_3word_ops, "op_3word_ops"},
    {op_ret2_d, "op_ret2_d"},
    {op_ret2_r, "op_ret2_r"},
    {op_load_d, "op_load_d"},
    {op_load_i, "op_load_i"},
    {op_load_r, "op_load_r"},
    {op_set_d, "op_set_d"},
    {op_set_i, "op_set_i"},
    {op_set_r, "op_set_r"},
    {op_cvt_i_d, "op_cvt_i_d"},
    {op_cvt_d_i, "op_cvt_d_i"},
    {op_cvt_r_d, "op_cvt_r_d"},
    {op_cvt_d_r, "op_cvt_d_r"},
    {op_cvt_r_i, "op_cvt_r_i"},
    {op_cvt_i_r, "op_cvt_i_r"},
    {op_sq_d, "op_sq_d"},
    {op_sqrt_d, "op_sqrt_d"},
    {op_jmp_cond, "op_jmp_cond"},
    {nop_jmp_cond, "nop_jmp_cond"},
    {op_func0_d, "op_func0_d"},
    {op_func0_r, "op_func0_r"},
    {op_4word_ops, "op_4word_ops"},
    {op_ret3_d, "op_ret3_d"},
    {op_ret3_r, "op_ret3_r"},
    {op_add_dd, "op_add_dd"},
    {op_add_ii, "op_add_ii"},
    {op_sub_dd, "op_sub_dd"},
    {op_sub_ii, "op_sub_ii"},
    {op_mul_dd, "op_mul_dd"},
    {op_mul_ii, "op_mul_ii"},
    {op_div_dd, "op_div_dd"},
    {op_div_ii, "op_div_ii"},
    {op_mod_ii, "op_mod_ii"},
    {op_mod_dd, "op_mod_dd"},
    {op_sqadd_dd, "op_sqadd_dd"},
    {op_sqsub_dd, "op_sqsub_dd"},
    {op_diff_dd, "op_diff_dd"},
    {op_and_ii, "op_and_ii"},
    {op_or_ii, "op_or_ii"},
    {op_cmp_dd_eq, "op_cmp_dd_eq"},
    {op_cmp_ii_eq, "op_cmp_ii_eq"},
    {op_cmp_rr_eq, "op_cmp_rr_eq"},
    {op_cmp_dd_ne, "op_cmp_dd_ne"},
    {op_cmp_ii_ne, "op_cmp_ii_ne"},
    {op_cmp_rr_ne, "op_cmp_rr_ne"},
    {op_cmp_dd_lt, "op_cmp_dd_lt"},
    {op_cmp_ii_lt, "op_cmp_ii_lt"},
    {op_cmp_rr_lt, "op_cmp_rr_lt"},
    {op_cmp_dd_le, "op_cmp_dd_le"},
    {op_cmp_ii_le, "op_cmp_ii_le"},
    {op_cmp_rr_le, "op_cmp_rr_le"},
    {op_cmp_dd_gt, "op_cmp_dd_gt"},
    {op_cmp_ii_gt, "op_cmp_ii_gt"},
    {op_cmp_rr_gt, "op_cmp_rr_gt"},
    {op_cmp_dd_ge, "op_cmp_dd_ge"},
    {op_cmp_ii_ge, "op_cmp_ii_ge"},
    {op_cmp_rr_ge, "op_cmp_rr_ge"},
    {op_func1_dd, "op_func1_dd"},
    {op_func1_di, "op_func1_di"},
    {op_func1_ii, "op_func1_ii"},
    {op_func1_id, "op_func1_id"},
    {op_func1_rr, "op_func1_rr"},
    {op_5word_ops, "op_5word_ops"},
    {op_ret4_d, "op_ret4_d"},
    {op_ret4_r, "op_ret4_r"},
    {op_aad_ddd, "op_aad_ddd"},
    {op_mmul_ddd, "op_mmul_ddd"},
    {op_mad_ddd, "op_mad_ddd"},
    {op_adm_ddd, "op_adm_ddd"},
    {op_func2_ddd, "op_func2_ddd"},
    {op_func2_iii, "op_func2_iii"},
    {op_func2_rrr, "op_func2_rrr"},
    {op_func2_dii, "op_func2_dii"},
    {op_6word_ops, "op_6word_ops"},
    {op_ret5_d, "op_ret5_d"},
    {op_ret5_r, "op_ret5_r"},
    {op_func3_dddd, "op_func3_dddd"},
    {op_func3_dddi, "op_func3_dddi"},
    {op_func3_rrrr, "op_func3_rrrr"},
    {op_func3_diid, "op_func3_diid"},
    {op_7word_ops, "op_7word_ops"},
    {op_ret6_d, "op_ret6_d"},
    {op_ret6_r, "op_ret6_r"},
    {op_func4_ddddd, "op_func4_ddddd"},
    {op_func4_diddi, "op_func4_diddi"},
    {op_8word_ops, "op_8word_ops"},
    {op_ret7_d, "op_ret7_d"},
    {op_ret7_r, "op_ret7_r"},
    {op_func5_dddddd, "op_func5_dddddd"},
    {op_9word_ops, "op_9word_ops"},
    {op_ret8_d, "op_ret8_d"},
    {op_ret8_r, "op_ret8_r"},
    {op_func6_ddddddd, "op_func6_ddddddd"},
    {op_10word_ops, "op_10word_ops"},
    {op_func7_dddddddd, "op_func7_dddddddd"},
    {op_11word_ops, "op_11word_ops"},
    {op_func8_ddddddddd, "op_func8_ddddddddd"},
    {op_12word_ops, "op_12word_ops"},
    {op_func9_dddddddddd, "op_func9_dddddddddd"},
};
} // namespace

// Gives 1 only when the table exists, its size is positive and every function listed here is set;
// a NULL table gives 0.
int vnip_real_functions_usable(const vnip_real_functions_t *rf)
{
	return rf && rf->size > 0 && rf->set && rf->cvt_r_d && rf->cvt_d_r && rf->cvt_r_i && rf->cvt_i_r && rf->cmp &&
	       rf->ator && rf->pi && rf->e && rf->nan;
}

const char *vnip_get_op_name(int word)
{
	for (const op_name_t &o : op_names)
		if (o.word == word) return o.name;
	return "Unknown op";
}

// Replaces the contents of out with one line per instruction: its name, then its operands as raw
// numbers, separated by tabs. Returns out, or NULL when out is NULL.
buffer_t *vnip_decompile(buffer_t *out, const vnip_t *prog)
{
	if (out == NULL) return NULL;
	free_buf(out);
	bufprintf(out, "%s", ""); // an empty program still gives an empty text, not a NULL buffer
	if (prog == NULL || prog->op == NULL) return out;

	// op_count, when known, bounds the listing of a program that lacks its op_end
	size_t limit = prog->op_count > 0 ? (size_t)prog->op_count : SIZE_MAX;
	// The header has no step because instructions differ in length; i advances at the bottom by
	// the length of the one just printed. With an unknown op_count, only op_end or an unknown word
	// ends the loop.
	for (size_t i = 0; i < limit;)
	{
		int word = prog->op[i];
		const char *name = vnip_get_op_name(word);
		bufprintf(out, "%s\t", name);
		// Without a known length the start of the next instruction cannot be found, so the listing
		// ends after this name, without a newline.
		if (strcmp(name, "Unknown op") == 0) break;
		int len = vnip_op_length(word);
		// The second test cuts off operands past the limit: a 4-word instruction at i = 10 with a
		// limit of 12 prints only the operand at 11.
		for (int k = 1; k < len && i + k < limit; k++) bufprintf(out, "%6d\t", prog->op[i + k]);
		bufprintf(out, "\n");
		// Tested after the newline so that op_end gets a complete line of its own.
		if (word == op_end) break;
		i += len;
	}
	return out;
}

// Releases what the program holds but not the record itself, which stays with the caller. The run
// flag and whatever the entries of in point to are not freed, only forgotten.
void free_vnip(vnip_t *prog)
{
	if (prog == NULL) return;
	// Reals may hold memory of their own, so each is released before the array containing it. This
	// needs real_size to step through the bytes; without a free function the step is skipped.
	if (prog->free && prog->real_size > 0)
	{
		// With 16-byte reals and a vr_count of 3 the elements are at bytes 0, 16 and 32. The cast
		// makes the product size_t, so it cannot overflow an int.
		if (prog->vr)
			for (int k = 0; k < prog->vr_count; k++) prog->free(&prog->vr[(size_t)k * prog->real_size]);
		if (prog->ret_r)
			for (int k = 0; k < prog->ret_r_count; k++)
				prog->free(&prog->ret_r[(size_t)k * prog->real_size]);
	}
	// std::free ignores NULL, so a partly built program can be released too.
	std::free(prog->op);
	std::free(prog->vd);
	std::free(prog->vi);
	std::free(prog->vr);
	std::free(prog->in);
	std::free(prog->ret_d);
	std::free(prog->ret_r);
	// Clearing the pointers makes a second call harmless, and clearing valid makes
	// vnip_execute_opcode return -1 for this record.
	memset(prog, 0, sizeof(*prog));
}
