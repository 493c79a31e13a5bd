// Resolving the words of vnip lines to registers: named values, pointer inputs loaded at the start,
// constants made from text, and the conversions between the register types.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/vnip/compile_internal.h"
#include "vantorlib/vnip/expression.h"
#include "vantorlib/vnip/infix.h"
#if __has_include("vantorlib/vnip/real_q.h")
#include "vantorlib/vnip/real_q.h"
#else
// Declared by hand when the header isn't found, so a definition must still be linked in.
// real_constant takes a zero return as failure.
int vnip_expression_interp_real(void *result, const char *expr, const vnip_input_t *inputs, int input_count,
                                buffer_t *err);
#endif

// Rewrites the value row in place, so the index the caller holds stays good. Once the row is a
// register, vnip_find_convert_value returns it as it is, and a second use of the name adds no
// second load.
int convert_pointer_to_variable(int index, vnip_compilation_t *ctx)
{
	vnip_value_t *v = &ctx->value[index];
	char type = v->sig[1];
	if (type == 'r' && !ctx->real_enabled)
	{
		vnip_error(ctx, "Real-type conversion without valid functions (vnip_real_functions_t) provided in "
		                "vnip_compile()'s inputs\n");
		return -1;
	}
	// The input slot has to be saved here, because v->index is overwritten with the register
	// number below while the load still needs the slot.
	int slot = v->index;
	if (ctx->prog->in[slot] == NULL)
	{
		vnip_error(ctx, "Input '%s' of type '%s' has no pointer\n", v->name, v->sig);
		return -1;
	}
	// The register is requested before the load is emitted, so a failure leaves no load behind and
	// the row's kind and signature as they were.
	int reg = vnip_new_register(type, ctx);
	if (reg < 0) return -1;

	prepend_opcode(ctx, 3);
	ctx->op[0] = type == 'd' ? op_load_d : type == 'i' ? op_load_i : op_load_r;
	ctx->op[1] = (int16_t)reg;
	ctx->op[2] = (int16_t)slot;

	// Looked up again because the calls above work on ctx, and a pointer into ctx->value is good
	// only while that array stays in place.
	v = &ctx->value[index];
	v->kind = type == 'd' ? vnip_kind_double : type == 'i' ? vnip_kind_int : vnip_kind_real;
	v->index = reg;
	// The signature shrinks from "pd" to "d", so sig[0] now holds the register type. The old
	// string is freed, so it must come from malloc.
	char sig[2] = {type, 0};
	free(v->sig);
	v->sig = strdup(sig);
	return index;
}

// The input rows without the pointer inputs, for evaluating constant text in the real type.
static std::vector<vnip_input_t> inputs_without_pointers(const vnip_compilation_t *ctx)
{
	std::vector<vnip_input_t> rows;
	for (int i = 0; i < ctx->input_count; i++)
	{
		const char *sig = ctx->inputs[i].sig;
		// A row with a NULL signature is kept. Function rows must stay too, since the nested
		// evaluation gets its functions from these rows.
		if (sig && sig[0] == 'p') continue;
		rows.push_back(ctx->inputs[i]);
	}
	return rows;
}

// 1 when strtod reads the whole text.
static int read_whole_double(const char *text, double *v)
{
	char *end = NULL;
	*v = strtod(text, &end);
	// "2.5" passes, while "2*3" stops at the '*' and is left to the expression evaluator.
	return end != text && *end == '\0';
}

// Checks a constant text with the tokeniser before it is evaluated: no symbols, or a single symbol that is an
// unknown name or the whole text itself, cannot give a value (and evaluating it would only compile the same word
// again). 0, or -1 after a message.
static int check_constant_text(const char *text, vnip_compilation_t *ctx)
{
	int max_depth = 0, count = 0;
	size_t allocated = 0;
	vnip_symbol_t *sym = expression_to_symbol_list(text, ctx->err, 0, &max_depth, &count, &allocated);
	int verdict = 0;
	if (sym == NULL || count == 0)
	{
		vnip_error(ctx, "Expression '%s' couldn't be interpreted\n", text);
		verdict = -1;
	}
	else if (count == 1 && sym[0].type == vnip_sym_variable)
	{
		vnip_error(ctx, "Symbol '%.*s' unknown\n", sym[0].len, sym[0].text);
		verdict = -1;
	}
	else if (count == 1 && (size_t)sym[0].len == strlen(text) && strncmp(sym[0].text, text, sym[0].len) == 0)
	{
		// The caller's number reader has already refused this same text. A dozenal number gets
		// past this test: "1;6" becomes the symbol "1+6/12", which differs from the text and
		// evaluates to 1.5.
		vnip_error(ctx, "Expression '%s' couldn't be interpreted\n", text);
		verdict = -1;
	}
	// Freed only after the messages, which print from the symbols. A NULL list is accepted.
	free_symbol_list(sym, count);
	return verdict;
}

static int real_constant(const char *text, vnip_compilation_t *ctx)
{
	vnip_t *prog = ctx->prog;
	std::vector<uint8_t> tmp(prog->real_size, 0);
	void *q = tmp.data();
	// init and free are optional, but e, pi and ator are called without a test and must be set
	// whenever real_enabled is.
	if (prog->init) prog->init(q);

	int ok = 1;
	char *end = NULL;
	if (strcmp(text, "e") == 0)
		prog->e(q);
	else if (strcmp(text, "pi") == 0)
		prog->pi(q);
	else
	{
		prog->ator(q, text, &end);
		// An end left at NULL counts as unread, just like trailing characters, and sends the text
		// to the expression evaluator.
		if (end == NULL || end == text || *end != '\0')
		{
			if (check_constant_text(text, ctx) < 0)
			{
				if (prog->free) prog->free(q);
				return -1;
			}
			std::vector<vnip_input_t> rows = inputs_without_pointers(ctx);
			if (!vnip_expression_interp_real(q, text, rows.data(), (int)rows.size(), ctx->err))
			{
				vnip_error(ctx, "Expression '%s' couldn't be interpreted\n", text);
				ok = 0;
			}
		}
	}

	// The value is added while q is still alive. Once init has run, both ways out of this function
	// release q.
	int index = ok ? vnip_add_value(text, q, "r", ctx) : -1;
	if (prog->free) prog->free(q);
	return index;
}

int convert_expression_to_variable(const char *text, vnip_compilation_t *ctx)
{
	if (text == NULL || text[0] == '\0') return -1;
	if (ctx->real_enabled) return real_constant(text, ctx);

	double v;
	if (strcmp(text, "e") == 0)
		v = 2.718281828459045;
	else if (strcmp(text, "pi") == 0)
		v = 3.141592653589793;
	else if (!read_whole_double(text, &v))
	{
		if (check_constant_text(text, ctx) < 0) return -1;
		// For "2*pi" the listing is "d v0 = mul 2 pi" and "return v0", which gives about 6.28319
		// as the constant.
		v = vnip_expression_interp_double(text, ctx->err);
	}

	// The evaluator reports failure as NaN, so a NaN result is refused unless the text is exactly
	// "0/0", the one spelling that may produce it. Even "nan", which strtod reads, is refused.
	if (std::isnan(v) && strcmp(text, "0/0") != 0)
	{
		vnip_error(ctx, "Invalid expression '%s'\n", text);
		return -1;
	}
	return vnip_add_value(text, &v, "d", ctx);
}

// Existing values are searched first, so an input named "e" hides the constant. The index returned
// may still be a function or location, which callers needing a number must rule out.
int vnip_find_convert_value(const char *text, vnip_compilation_t *ctx)
{
	int index = vnip_find_value(text, ctx);
	if (index >= 0)
	{
		const vnip_value_t *v = &ctx->value[index];
		if (v->kind == vnip_kind_input && v->sig[0] == 'p') return convert_pointer_to_variable(index, ctx);
		return index;
	}
	index = convert_expression_to_variable(text, ctx);
	if (index >= 0 && ctx->value[index].kind == 0) return -1; // the register could not be made
	return index;
}

// The table covers all nine pairs of d, i and r, so op_end can only mean that one of the letters
// is something else.
int vnip_find_cvt_opcode(char from, char to)
{
	static const struct
	{
		char from, to;
		int op;
	} table[] = {
	    {'d', 'd', op_set_d},   {'i', 'i', op_set_i},   {'r', 'r', op_set_r},
	    {'i', 'd', op_cvt_i_d}, {'d', 'i', op_cvt_d_i}, {'r', 'd', op_cvt_r_d},
	    {'d', 'r', op_cvt_d_r}, {'r', 'i', op_cvt_r_i}, {'i', 'r', op_cvt_i_r},
	};
	for (const auto &t : table)
		if (t.from == from && t.to == to) return t.op;
	return op_end;
}

// Scratch register k of a type, as a value index (-1 when the type has none).
static int scratch_value(char type, int k, const vnip_compilation_t *ctx)
{
	if (k < 0 || k > 7) return -1;
	return type == 'd' ? ctx->rd[k] : type == 'i' ? ctx->ri[k] : type == 'r' ? ctx->rr[k] : -1;
}

// Emits [op][dst register][src register] for two register values. 0, or -1 after a message.
int vnip_emit_copy(int dst, int src, vnip_compilation_t *ctx)
{
	char from = vnip_value_type(ctx, src), to = vnip_value_type(ctx, dst);
	if ((from == 'r' || to == 'r') && !ctx->real_enabled)
	{
		vnip_error(ctx, "Real type used without valid functions (vnip_real_functions_t) provided in "
		                "vnip_compile()'s inputs\n");
		return -1;
	}
	int op = vnip_find_cvt_opcode(from, to);
	if (op == op_end)
	{
		vnip_error(ctx, "No conversion from type '%c' to type '%c' in line %d: '%s'\n", from ? from : '?',
		           to ? to : '?', ctx->line, ctx->line_text);
		return -1;
	}
	// Space is reserved only after the type checks, so a refused copy leaves no partial
	// instruction in the program.
	size_t pos = alloc_opcode(ctx, 3);
	ctx->op[pos] = (int16_t)op;
	ctx->op[pos + 1] = (int16_t)vnip_register_operand(dst, ctx);
	ctx->op[pos + 2] = (int16_t)vnip_register_operand(src, ctx);
	return 0;
}

int vnip_convert_mismatched_var_to_register(int *index, char type, int position, vnip_compilation_t *ctx)
{
	char from = vnip_value_type(ctx, *index);
	if (from == type) return 0;
	if ((from == 'r' || type == 'r') && !ctx->real_enabled)
	{
		vnip_error(ctx, "Real type used without valid functions (vnip_real_functions_t) provided in "
		                "vnip_compile()'s inputs\n");
		return -1;
	}
	// Position 0 takes scratch 1 and position 6 takes scratch 7; position 7 would need 8 and is
	// refused. A register per position keeps the conversions of one line from overwriting each
	// other.
	int scratch = scratch_value(type, position + 1, ctx);
	if (scratch < 0)
	{
		vnip_error(ctx,
		           "Value '%s' needs a type conversion, which only the first 7 values of a line can have, in "
		           "line %d: '%s'\n",
		           ctx->value[*index].name, ctx->line, ctx->line_text);
		return -1;
	}
	if (vnip_emit_copy(scratch, *index, ctx) < 0) return -1;
	*index = scratch;
	return 0;
}

// Conversions are emitted while the words are being resolved, so the caller must emit its own
// instruction afterwards. Words beyond the length of types are ignored, and indices needs room for
// one entry per type letter.
int vnip_get_arguments(const char *const *words, int count, const char *types, int first_position, int *indices,
                       vnip_compilation_t *ctx)
{
	int expected = (int)strlen(types);
	for (int k = 0; k < expected; k++)
	{
		if (k >= count)
		{
			vnip_error(ctx, "Argument missing (%d arguments expected) in line %d: '%s'\n", expected,
			           ctx->line, ctx->line_text);
			return -1;
		}
		int index = vnip_find_convert_value(words[k], ctx);
		if (index < 0)
		{
			vnip_error(ctx, "Argument '%s' unidentified in line %d: '%s'\n", words[k], ctx->line,
			           ctx->line_text);
			return -1;
		}
		int kind = ctx->value[index].kind;
		// Pointer inputs have already become registers by now, so an input still of this kind is
		// reported as a function.
		if (kind == vnip_kind_input || kind == vnip_kind_location)
		{
			vnip_error(ctx, "Argument '%s' is a %s, not a number, in line %d: '%s'\n", words[k],
			           kind == vnip_kind_location ? "location" : "function", ctx->line, ctx->line_text);
			return -1;
		}
		if (vnip_convert_mismatched_var_to_register(&index, types[k], first_position + k, ctx) < 0) return -1;
		indices[k] = index;
	}
	// An error already recorded in ctx fails the call even when every word gave an index.
	return ctx->error ? -1 : 0;
}
