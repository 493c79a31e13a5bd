// Compiling one vnip line: locations, returns, conditional jumps, set0/inc1 and assignments from commands,
// function calls and values.
// Index: Locations, returns and jumps, Commands and calls, Assignments, Lines.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "vantorlib/vnip/compile_internal.h"

namespace
{
// Compiles a single line of the line language into instruction words. The first word selects the
// form: a location, a return, a conditional jump, set0 or inc1, and otherwise an assignment if the
// line has that shape. The right side of an assignment is tried as a command, then as a call of an
// input function, then as a single value. Commands and calls share one path that resolves the
// arguments to value indices, emits the instruction and converts the result when the destination
// has another type. Problems go through vnip_error, whose flag the caller checks after each line.
struct command_t
{
	const char *name;
	char result;
	// One type letter per argument; its length also sets how many argument words are emitted.
	const char *args;
	// For the three cmp rows this is the "==" form, from which compile_command derives the other
	// comparators.
	int op;
};

// These names are matched before inputs and variables, so an input function called add can't be
// reached from the right side of an assignment.
constexpr command_t commands[] = {
    {"sq", 'd', "d", op_sq_d},         {"sqrt", 'd', "d", op_sqrt_d},     {"add", 'd', "dd", op_add_dd},
    {"addi", 'i', "ii", op_add_ii},    {"sub", 'd', "dd", op_sub_dd},     {"subi", 'i', "ii", op_sub_ii},
    {"mul", 'd', "dd", op_mul_dd},     {"muli", 'i', "ii", op_mul_ii},    {"div", 'd', "dd", op_div_dd},
    {"divi", 'i', "ii", op_div_ii},    {"mod", 'd', "dd", op_mod_dd},     {"modi", 'i', "ii", op_mod_ii},
    {"sqadd", 'd', "dd", op_sqadd_dd}, {"sqsub", 'd', "dd", op_sqsub_dd}, {"diff", 'd', "dd", op_diff_dd},
    {"and", 'i', "ii", op_and_ii},     {"or", 'i', "ii", op_or_ii},       {"aad", 'd', "ddd", op_aad_ddd},
    {"mmul", 'd', "ddd", op_mmul_ddd}, {"mad", 'd', "ddd", op_mad_ddd},   {"adm", 'd', "ddd", op_adm_ddd},
    {"cmp", 'i', "dd", op_cmp_dd_eq},  {"cmpi", 'i', "ii", op_cmp_ii_eq}, {"cmpr", 'i', "rr", op_cmp_rr_eq},
};

// Ties a complete signature, result letter first after the f, to the instruction that performs
// such a call.
struct function_form_t
{
	const char *sig;
	int op;
};

// A function input with another signature is accepted as an input, but calling it is an error. The
// longest form has nine arguments, which sets the size of indices in compile_call.
constexpr function_form_t function_forms[] = {
    {"fd", op_func0_d},
    {"fr", op_func0_r},
    {"fdd", op_func1_dd},
    {"fdi", op_func1_di},
    {"fii", op_func1_ii},
    {"fid", op_func1_id},
    {"frr", op_func1_rr},
    {"fddd", op_func2_ddd},
    {"fiii", op_func2_iii},
    {"frrr", op_func2_rrr},
    {"fdii", op_func2_dii},
    {"fdddd", op_func3_dddd},
    {"frrrr", op_func3_rrrr},
    {"fdddi", op_func3_dddi},
    {"fdiid", op_func3_diid},
    {"fddddd", op_func4_ddddd},
    {"fdiddi", op_func4_diddi},
    {"fdddddd", op_func5_dddddd},
    {"fddddddd", op_func6_ddddddd},
    {"fdddddddd", op_func7_dddddddd},
    {"fddddddddd", op_func8_ddddddddd},
    {"fdddddddddd", op_func9_dddddddddd},
};

// The order matters: compile_command turns the position in this list into an opcode offset.
constexpr const char *comparators[] = {"==", "!=", "<", "<=", ">", ">="};

const char *real_missing = "Real type used without valid functions (vnip_real_functions_t) provided in "
                           "vnip_compile()'s inputs\n";

std::vector<const char *> word_pointers(const std::vector<std::string> &words, size_t from)
{
	// The pointers borrow from words, which must stay alive and unchanged while they are used.
	std::vector<const char *> p;
	for (size_t k = from; k < words.size(); k++) p.push_back(words[k].c_str());
	return p;
}

// ---- Locations, returns and jumps ----

// Scratch register 0 of a type as a value index.
int scratch0(char type, const vnip_compilation_t *ctx)
{
	// This is a value index, not a register number. rr[0] is -1 while reals are disabled, so a
	// result of type 'r' may be asked for only after that check.
	return type == 'd' ? ctx->rd[0] : type == 'i' ? ctx->ri[0] : ctx->rr[0];
}

void compile_location(const std::string &word, vnip_compilation_t *ctx)
{
	std::string name = word.substr(0, word.size() - 1);
	int index = vnip_find_value(name.c_str(), ctx);
	// An earlier forward jump may already have created the location; then that one is found and
	// placed, which resolves the jump.
	if (index < 0) index = vnip_add_value(name.c_str(), NULL, "l", ctx);
	if (ctx->error || index < 0) return;
	if (ctx->value[index].kind != vnip_kind_location)
	{
		vnip_error(ctx, "Location '%s' used in line %d: '%s' is already declared as a type '%s'\n",
		           name.c_str(), ctx->line, ctx->line_text, ctx->value[index].sig);
		return;
	}
	vnip_place_location(index, ctx);
}

void compile_return(const std::vector<std::string> &words, int real, vnip_compilation_t *ctx)
{
	int n = (int)words.size() - 1, max = ctx->prog->ret_d_count;
	if (max == 0)
	{
		vnip_error(ctx, "Number of return arguments is %d when it should be 0, in line %d: '%s'\n", n,
		           ctx->line, ctx->line_text);
		return;
	}
	// Fewer values than the program has slots are allowed. As vnip_compile limits the slots to 8,
	// n also fits the indices array below.
	if (n < 1 || n > max)
	{
		vnip_error(ctx,
		           "Number of return arguments is %d when it should be between 1 and %d, in line %d: '%s'\n", n,
		           max, ctx->line, ctx->line_text);
		return;
	}
	if (real && !ctx->real_enabled)
	{
		vnip_error(ctx, "%s", real_missing);
		return;
	}
	std::vector<const char *> args = word_pointers(words, 1);
	std::string types(n, real ? 'r' : 'd');
	int indices[8];
	if (vnip_get_arguments(args.data(), n, types.c_str(), 0, indices, ctx) < 0) return;
	size_t pos = alloc_opcode(ctx, 1 + n);
	// The count is packed above the low ten bits of the opcode: three doubles give op_ret1_d +
	// 2048.
	ctx->op[pos] = (int16_t)((real ? op_ret1_r : op_ret1_d) + 1024 * (n - 1));
	for (int k = 0; k < n; k++) ctx->op[pos + 1 + k] = (int16_t)vnip_register_operand(indices[k], ctx);
	// With several return lines, the one compiled last sets this count.
	ctx->prog->ret_count = n;
}

void compile_if(const std::vector<std::string> &words, vnip_compilation_t *ctx)
{
	if (words.size() != 4 || words[2] != "goto")
	{
		vnip_error(ctx, "Incorrect 'if <integer variable> goto <loc>' command in line %d: '%s'\n", ctx->line,
		           ctx->line_text);
		return;
	}
	const char *var = words[1].c_str(), *loc_name = words[3].c_str();
	int vi = vnip_find_value(var, ctx);
	if (vi < 0)
	{
		vnip_error(ctx, "Variable '%s' not found in line %d: '%s'\n", var, ctx->line, ctx->line_text);
		return;
	}
	// The condition must itself be an integer register; an input read through a pointer or a
	// double isn't converted here.
	if (strcmp(ctx->value[vi].sig, "i") != 0 || ctx->value[vi].kind != vnip_kind_int)
	{
		vnip_error(ctx, "Not an integer variable '%s' in line %d: '%s'\n", var, ctx->line, ctx->line_text);
		return;
	}
	int li = vnip_find_value(loc_name, ctx);
	// An unknown name is taken as a location further down. If it never appears, vnip_compile
	// reports the jump as unresolved.
	if (li < 0) li = vnip_add_value(loc_name, NULL, "l", ctx);
	if (ctx->error || li < 0) return;
	if (ctx->value[li].kind != vnip_kind_location)
	{
		vnip_error(ctx, "Not a location '%s' in line %d: '%s'\n", loc_name, ctx->line, ctx->line_text);
		return;
	}

	int loc = ctx->value[li].index;
	int target = ctx->loc_pos[loc];
	// This will be the jump's own position, because alloc_opcode returns the current op_count.
	int64_t here = (int64_t)ctx->op_count;
	if (target >= 0)
	{
		// Negative for a location already passed: from a jump at 20 back to 5 the stored distance
		// is -15.
		int64_t dist = target - here;
		if (!vnip_fits_operand(dist))
		{
			vnip_error(ctx, "Jump distance %lld doesn't fit in an operand in line %d: '%s'\n",
			           (long long)dist, ctx->line, ctx->line_text);
			return;
		}
		size_t pos = alloc_opcode(ctx, 3);
		ctx->op[pos] = op_jmp_cond;
		ctx->op[pos + 1] = (int16_t)vnip_register_operand(vi, ctx);
		ctx->op[pos + 2] = (int16_t)dist;
	}
	else
	{
		size_t pos = alloc_opcode(ctx, 3);
		// The placeholder has the same three words as the final jump, so patching it later moves
		// nothing.
		ctx->op[pos] = nop_jmp_cond;
		ctx->op[pos + 1] = (int16_t)vnip_register_operand(vi, ctx);
		ctx->op[pos + 2] = (int16_t)(vnip_fits_operand(li) ? li : -1); // the pending list does the resolving
		vnip_add_pending_jump(loc, pos, ctx);
	}
}

void compile_set0_inc1(const std::vector<std::string> &words, vnip_compilation_t *ctx)
{
	const char *cmd = words[0].c_str();
	int index = words.size() < 2 ? -1 : vnip_find_value(words[1].c_str(), ctx);
	if (index < 0)
	{
		vnip_error(ctx, "Value not found for command '%s' in line %d: '%s'\n", cmd, ctx->line, ctx->line_text);
		return;
	}
	const vnip_value_t *v = &ctx->value[index];
	// Both signature and kind are tested because a declaration that failed keeps its signature but
	// has kind 0 and no register.
	int is_d = strcmp(v->sig, "d") == 0 && v->kind == vnip_kind_double;
	int is_i = strcmp(v->sig, "i") == 0 && v->kind == vnip_kind_int;
	if (!is_d && !is_i)
	{
		vnip_error(ctx, "Command '%s' can't use type '%s' in line %d: '%s'\n", cmd, v->sig, ctx->line,
		           ctx->line_text);
		return;
	}
	int set0 = words[0] == "set0";
	size_t pos = alloc_opcode(ctx, 2);
	ctx->op[pos] = (int16_t)(set0 ? (is_d ? op_set0_d : op_set0_i) : (is_d ? op_inc1_d : op_inc1_i));
	ctx->op[pos + 1] = (int16_t)vnip_register_operand(index, ctx);
}

// ---- Commands and calls ----

// Emits the instruction of a command or call into dest, through scratch register 0 of the result type when
// dest has another type. operands: the words after the destination (a call's input slot first).
void emit_with_result(int op, char result, int dest, const std::vector<int> &operands, const int *args, int nargs,
                      vnip_compilation_t *ctx)
{
	char dtype = vnip_value_type(ctx, dest);
	// In "d y = addi a b" the sum is an integer and y a double, so the sum goes to ri0 first and
	// the copy at the end converts it into y.
	int dreg = dtype == result ? dest : scratch0(result, ctx);
	// The two fixed words are the opcode and the destination. A call with two arguments takes
	// five: opcode, destination, input slot and both arguments.
	size_t pos = alloc_opcode(ctx, 2 + (int)operands.size() + nargs);
	ctx->op[pos] = (int16_t)op;
	ctx->op[pos + 1] = (int16_t)vnip_register_operand(dreg, ctx);
	size_t k = pos + 2;
	for (int o : operands) ctx->op[k++] = (int16_t)o;
	for (int a = 0; a < nargs; a++) ctx->op[k++] = (int16_t)vnip_register_operand(args[a], ctx);
	if (dreg != dest) vnip_emit_copy(dest, dreg, ctx);
}

void compile_command(const command_t &cmd, const std::vector<std::string> &rw, int dest, vnip_compilation_t *ctx)
{
	int op = cmd.op;
	std::vector<const char *> args;
	if (strncmp(cmd.name, "cmp", 3) == 0)
	{
		// The comparator stands between the operands, as in "cmp a < b", so it is taken out and
		// only words 1 and 3 are passed on as arguments.
		if (rw.size() < 4)
		{
			vnip_error(ctx, "Argument missing (%d arguments expected) in line %d: '%s'\n", 2, ctx->line,
			           ctx->line_text);
			return;
		}
		int c = -1;
		for (int k = 0; k < 6; k++)
			if (rw[2] == comparators[k]) c = k;
		if (c < 0)
		{
			vnip_error(ctx, "Comparator invalid in line %d: '%s'\n", ctx->line, ctx->line_text);
			return;
		}
		// Comparators of one operand type lie three opcodes apart: "<" is at position 2 and adds 6
		// to the "==" form.
		op += 3 * c;
		args = {rw[1].c_str(), rw[3].c_str()};
	}
	else
		args = word_pointers(rw, 1);

	// Room for the three arguments of the longest commands, such as mad.
	int indices[3];
	if (vnip_get_arguments(args.data(), (int)args.size(), cmd.args, 0, indices, ctx) < 0) return;
	emit_with_result(op, cmd.result, dest, {}, indices, (int)strlen(cmd.args), ctx);
}

void compile_call(int func, const std::vector<std::string> &rw, int dest, vnip_compilation_t *ctx)
{
	const vnip_value_t *f = &ctx->value[func];
	int op = -1;
	for (const function_form_t &form : function_forms)
		if (strcmp(form.sig, f->sig) == 0) op = form.op;
	if (op < 0)
	{
		vnip_error(ctx, "Function type '%s' not implemented in line %d: '%s'\n", f->sig, ctx->line,
		           ctx->line_text);
		return;
	}
	if (strchr(f->sig, 'r') && !ctx->real_enabled)
	{
		vnip_error(ctx, "%s", real_missing);
		return;
	}
	// A function row without a pointer is accepted as an input and becomes an error only when a
	// line calls it.
	if (ctx->prog->in[f->index] == NULL)
	{
		vnip_error(ctx, "Input '%s' of type '%s' has no pointer\n", f->name, f->sig);
		return;
	}
	// Copied out before the arguments are resolved, since adding a value there could move
	// ctx->value and leave f dangling.
	std::string types = f->sig + 2;
	char result = f->sig[1];
	int slot = f->index;
	std::vector<const char *> args = word_pointers(rw, 1);
	int indices[9];
	if (vnip_get_arguments(args.data(), (int)args.size(), types.c_str(), 1, indices, ctx) < 0) return;
	emit_with_result(op, result, dest, {slot}, indices, (int)types.size(), ctx);
}

// ---- Assignments ----

void compile_assignment(char type, const std::string &name, const char *right, vnip_compilation_t *ctx)
{
	int dest;
	if (type)
	{
		if (type == 'r' && !ctx->real_enabled)
		{
			vnip_error(ctx,
			           "Real-type variable declaration without valid functions (vnip_real_functions_t) "
			           "provided in vnip_compile()'s inputs\n");
			return;
		}
		char sig[2] = {type, 0};
		// If the name already exists its index comes back with the old type, and the value is then
		// converted to that type.
		dest = vnip_add_value(name.c_str(), NULL, sig, ctx);
		if (ctx->error || dest < 0) return;
	}
	else
	{
		dest = vnip_find_value(name.c_str(), ctx);
		if (dest < 0)
		{
			vnip_error(ctx, "Undeclared variable '%s' used in line %d: '%s'\n", name.c_str(), ctx->line,
			           ctx->line_text);
			return;
		}
	}
	const vnip_value_t *d = &ctx->value[dest];
	// strchr also finds the terminating zero of "dir", so an empty signature needs its own test.
	if (vnip_value_type(ctx, dest) == 0 || strchr("dir", d->sig[0]) == NULL || d->sig[0] == '\0')
	{
		vnip_error(ctx, "Assignment to variable '%s' of invalid type '%s' used in line %d: '%s'\n",
		           name.c_str(), d->sig, ctx->line, ctx->line_text);
		return;
	}

	std::vector<std::string> rw = vnip_split_words(right);
	// A line such as "d x =" ends here: the register exists and no instruction is emitted.
	if (rw.empty()) return; // a declaration only

	for (const command_t &cmd : commands)
		if (rw[0] == cmd.name)
		{
			compile_command(cmd, rw, dest, ctx);
			return;
		}

	int func = vnip_find_value(rw[0].c_str(), ctx);
	if (func >= 0 && ctx->value[func].kind == vnip_kind_input && ctx->value[func].sig[0] == 'f')
	{
		compile_call(func, rw, dest, ctx);
		return;
	}

	// Only the first word of the right side is used; words after a plain value are ignored.
	int src = vnip_find_convert_value(rw[0].c_str(), ctx);
	if (src < 0 || vnip_value_type(ctx, src) == 0)
	{
		vnip_error(ctx, "Unidentified '%s' in line %d: '%s'\n", rw[0].c_str(), ctx->line, ctx->line_text);
		return;
	}
	vnip_emit_copy(dest, src, ctx);
}

// Finds the assignment form [TYPE ...] NAME = RIGHT; 0 when the line has none.
int parse_assignment(const char *text, char *type, std::string *name, const char **right)
{
	struct token_t
	{
		size_t start, len;
	};
	std::vector<token_t> tokens;
	for (size_t i = 0; text[i];)
	{
		while (text[i] && isspace((unsigned char)text[i])) i++;
		if (text[i] == '\0') break;
		size_t start = i;
		while (text[i] && !isspace((unsigned char)text[i])) i++;
		tokens.push_back({start, i - start});
	}
	// The first token starting with '=' decides, so the "==" in "i c = cmp a == b" stays part of
	// the right side. An '=' glued to the name, as in "x=5", starts no token and the line isn't an
	// assignment.
	for (size_t k = 1; k < tokens.size(); k++)
	{
		if (text[tokens[k].start] != '=') continue;
		*type = 0;
		// Covers the tokens before the name. In "d y = 3" that is just d, giving type 'd', name y
		// and the right side " 3"; with several letters the last one counts.
		for (size_t j = 0; j + 1 < k; j++)
		{
			// Any other leading word means the line is no assignment, and it is then skipped
			// without a message.
			if (tokens[j].len != 1 || strchr("dir", text[tokens[j].start]) == NULL) return 0;
			*type = text[tokens[j].start];
		}
		*name = std::string(text + tokens[k - 1].start, tokens[k - 1].len);
		*right = text + tokens[k].start + 1;
		return 1;
	}
	return 0;
}
} // namespace

std::vector<std::string> vnip_split_words(const char *line)
{
	std::vector<std::string> words;
	for (size_t i = 0; line[i];)
	{
		while (line[i] && isspace((unsigned char)line[i])) i++;
		size_t start = i;
		while (line[i] && !isspace((unsigned char)line[i])) i++;
		// Trailing blanks leave an empty stretch at the end, which must not become a word.
		if (i > start) words.emplace_back(line + start, i - start);
	}
	return words;
}

// ---- Lines ----

void vnip_compile_line(vnip_compilation_t *ctx)
{
	std::vector<std::string> words = vnip_split_words(ctx->line_text);
	if (words.empty()) return;
	const std::string &w0 = words[0];

	// Tested before the keywords, so any first word ending in ':' is a location; further words on
	// that line are ignored.
	if (w0.back() == ':')
		compile_location(w0, ctx);
	else if (w0 == "return" || w0 == "return_real")
		compile_return(words, w0 == "return_real", ctx);
	else if (w0 == "if")
		compile_if(words, ctx);
	else if (w0 == "set0" || w0 == "inc1")
		compile_set0_inc1(words, ctx);
	else
	{
		char type = 0;
		std::string name;
		const char *right = NULL;
		// A line that fits no form is dropped silently, as the line language allows.
		if (parse_assignment(ctx->line_text, &type, &name, &right)) compile_assignment(type, name, right, ctx);
	}
}
