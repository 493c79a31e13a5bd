// vnip: the first byte chooses what the rest of the input is.
//   0  an infix expression evaluated in doubles (directly and through the cache)
//   1  an infix expression evaluated in double-double reals
//   2  the symbols and the listings (double and real) of an infix expression, and their calls checked
//   3  lines of the vnip line language compiled against the built-ins and listed; run when it has no jump
//   4  the same against the double-double real rows
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_common.h"
#include "vantorlib/vnip/builtins.h"
#include "vantorlib/vnip/compilation.h"
#include "vantorlib/vnip/expression.h"
#include "vantorlib/vnip/infix.h"
#include "vantorlib/vnip/program.h"
#include "vantorlib/vnip/real_q.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("expression");
	return 0;
}

// 1 when the words hold a jump, which could loop for ever.
static int has_jump(const vnip_t *prog)
{
	for (int i = 0; i < prog->op_count;)
	{
		int w = prog->op[i];
		if (w == op_jmp || w == op_jmp_cond) return 1;
		int len = vnip_op_length(w);
		if (len < 1) return 1;
		i += len;
	}
	return 0;
}

static void compile_lines(const char *text, const vnip_input_t *inputs, int input_count, int return_count)
{
	buffer_t err = {}, listing = {};
	vnip_t prog = {};
	vnip_compile(&prog, text, inputs, input_count, return_count, &err);
	vnip_decompile(&listing, &prog);
	if (prog.valid && !has_jump(&prog))
	{
		std::atomic<int> run{1};
		prog.run = &run;
		vnip_execute_opcode(&prog);
	}
	free_vnip(&prog);
	free_buf(&listing);
	free_buf(&err);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1) return 0;
	std::string text((const char *)data + 1, size - 1); // a zero byte ends the text early
	const char *t = text.c_str();
	buffer_t err = {};

	switch (data[0] % 5)
	{
	case 0:
	{
		// The cache gives what the evaluation gives, the first time and the second
		double v = vnip_expression_interp_double(t, &err);
		for (int i = 0; i < 2; i++)
		{
			double c = vnip_expression_interp_double_cached(t);
			if (memcmp(&v, &c, sizeof v) != 0 && !(std::isnan(v) && std::isnan(c))) abort();
		}
		break;
	}
	case 1:
		vnip_expression_interp_ddouble(t, &err);
		break;
	case 2:
	{
		int max_depth = 0, count = 0;
		size_t allocated = 0;
		vnip_symbol_t *sym = expression_to_symbol_list(t, &err, 1, &max_depth, &count, &allocated);
		free_symbol_list(sym, count);
		for (int real = 0; real < 2; real++)
		{
			buffer_t listing = {};
			expression_to_vnip_listing(&listing, t, real ? "_" : "", "t", real ? NULL : "result", real,
			                           &err, 0);
			if (listing.buf)
				vnip_listing_check_calls(listing.buf, real ? real_q_inputs : vnip_builtin_inputs,
				                         real ? REAL_Q_INPUT_COUNT : VNIP_BUILTIN_COUNT, &err);
			free_buf(&listing);
		}
		break;
	}
	case 3:
		compile_lines(t, vnip_builtin_inputs, VNIP_BUILTIN_COUNT, 8);
		break;
	case 4:
		compile_lines(t, real_q_inputs, REAL_Q_INPUT_COUNT, 2);
		break;
	}
	free_buf(&err);
	return 0;
}
