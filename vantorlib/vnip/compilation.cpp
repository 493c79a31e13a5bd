// The vnip compiler's context: named values, registers, opcode words and locations, and the driver that
// expands embedded expressions and compiles the lines.
// Index: Values, Opcode words, Locations and jumps, The driver.
#include "vantorlib/vnip/compilation.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "vantorlib/core/memory.h"
#include "vantorlib/core/sorting.h"
#include "vantorlib/text/string_parse.h"
#include "vantorlib/vnip/compile_internal.h"
#include "vantorlib/vnip/infix.h"

// Turns a text of lines into the word array of a program. One context carries the growing words,
// the named values and the locations, while registers, input slots and return slots are built
// straight into the caller's program. vnip_compile names the scratch registers and inputs, expands
// the expr lines, compiles line by line, appends op_end and then checks the words. Forward jumps
// are written as placeholders and patched when their location is placed. An error sets a flag that
// skips the remaining work, yet the program is still handed over in a state that can be freed.
struct vnip_compile_index_t
{
	// Maps a name's hash to indices in ctx->value. Different names may share a hash, so a hit
	// still needs a strcmp.
	std::unordered_multimap<uint64_t, int> by_hash;
	std::vector<std::vector<size_t>> pending; // per location: positions of jumps waiting for it
};

// Kept per thread, so compilations running side by side don't count towards each other's nesting.
static thread_local int compile_depth = 0;

void vnip_error(vnip_compilation_t *ctx, const char *format, ...)
{
	// Set before the buffer test, so a caller that passes no buffer still ends up with an invalid
	// program.
	ctx->error = 1;
	if (ctx->err == NULL) return;
	va_list args;
	va_start(args, format);
	va_list copy;
	va_copy(copy, args);
	// The first pass only measures the text. It consumes its va_list, so it gets a copy and args
	// stays usable for the second pass.
	int n = vsnprintf(NULL, 0, format, copy);
	va_end(copy);
	std::string msg(n > 0 ? (size_t)n : 0, '\0');
	if (n > 0) vsnprintf(msg.data(), (size_t)n + 1, format, args);
	va_end(args);
	// One trailing newline is cut so that the grey code ends the same line; the format below adds
	// the newline back.
	if (!msg.empty() && msg.back() == '\n') msg.pop_back();
	bufprintf(ctx->err, "%s%s%s\n", VNIP_RED, msg.c_str(), VNIP_GREY);
}

// ---- Values ----

int vnip_find_value(const char *name, vnip_compilation_t *ctx)
{
	uint64_t h = get_string_hash(name);
	auto range = ctx->index->by_hash.equal_range(h);
	int found = -1;
	// Entries with equal hashes come in no order to rely on, so the lowest matching value index is
	// chosen; -1 means no match.
	for (auto it = range.first; it != range.second; ++it)
		if (strcmp(ctx->value[it->second].name, name) == 0 && (found < 0 || it->second < found))
			found = it->second;
	return found;
}

char vnip_value_type(const vnip_compilation_t *ctx, int index)
{
	// Out-of-range indices give 0, so the result of a failed lookup can be passed in directly.
	if (index < 0 || (size_t)index >= ctx->value_count) return 0;
	switch (ctx->value[index].kind)
	{
	case vnip_kind_double:
		return 'd';
	case vnip_kind_int:
		return 'i';
	case vnip_kind_real:
		return 'r';
	default:
		return 0;
	}
}

// A new register of type 'd', 'i' or 'r'; its number (a byte offset for reals), or -1 after a message when
// it would not fit in an operand word.
int vnip_new_register(char type, vnip_compilation_t *ctx)
{
	vnip_t *prog = ctx->prog;
	if (type == 'd')
	{
		// Operands are signed 16-bit words, so register numbers run from 0 to 32767.
		if (ctx->vd_count > INT16_MAX)
		{
			vnip_error(ctx, "Too many double registers, at most %d fit in an operand\n", INT16_MAX + 1);
			return -1;
		}
		// Growing may move the array, so pointers into prog->vd must not be kept across a new
		// register.
		ctx->vd_as = alloc_enough_pattern(&prog->vd, ctx->vd_count + 1, ctx->vd_as, sizeof(double), 0, 1.5);
		return ctx->vd_count++;
	}
	if (type == 'i')
	{
		if (ctx->vi_count > INT16_MAX)
		{
			vnip_error(ctx, "Too many integer registers, at most %d fit in an operand\n", INT16_MAX + 1);
			return -1;
		}
		ctx->vi_as = alloc_enough_pattern(&prog->vi, ctx->vi_count + 1, ctx->vi_as, sizeof(int64_t), 0, 1.5);
		return ctx->vi_count++;
	}
	if (type == 'r' && ctx->real_enabled)
	{
		// Reals are addressed by byte offset. With a real_size of 16 the fourth register is at 48,
		// and the last that fits is at 32752, which allows 2048 registers.
		int64_t offset = (int64_t)ctx->vr_count * prog->real_size;
		if (offset > INT16_MAX)
		{
			vnip_error(ctx, "Too many real registers, their byte offsets exceed %d\n", INT16_MAX);
			return -1;
		}
		ctx->vr_as = alloc_enough_pattern(&prog->vr, ctx->vr_count + 1, ctx->vr_as, prog->real_size, 0, 1.5);
		if (prog->init) prog->init(&prog->vr[offset]);
		ctx->vr_count++;
		// Kept in step with each initialised register, whereas the d and i counts reach the
		// program only at the end of vnip_compile.
		prog->vr_count = ctx->vr_count;
		return (int)offset;
	}
	vnip_error(ctx, "Real type used without valid functions (vnip_real_functions_t) provided in vnip_compile()'s "
	                "inputs\n");
	return -1;
}

static int new_input_slot(void *ptr, vnip_compilation_t *ctx)
{
	if (ctx->in_count > INT16_MAX)
	{
		vnip_error(ctx, "Too many inputs, at most %d fit in an operand\n", INT16_MAX + 1);
		return -1;
	}
	ctx->in_as = alloc_enough_pattern(&ctx->prog->in, ctx->in_count + 1, ctx->in_as, sizeof(void *), 0, 1.5);
	// The pointer itself is stored, not what it points to, so the target must outlive the
	// program's runs.
	ctx->prog->in[ctx->in_count] = ptr;
	return ctx->in_count++;
}

static int new_location(int pos, vnip_compilation_t *ctx)
{
	ctx->loc_as = alloc_enough_pattern(&ctx->loc_pos, ctx->loc_count + 1, ctx->loc_as, sizeof(int), 0, 1.5);
	ctx->loc_pos[ctx->loc_count] = pos;
	// Every location needs its own list here, because loc_pos and pending are indexed by the same
	// location number.
	ctx->index->pending.emplace_back();
	return (int)ctx->loc_count++;
}

// Enables the real type from a callback table; an unusable table is ignored.
static void enable_real_type(const vnip_real_functions_t *rf, vnip_compilation_t *ctx)
{
	// The first usable table wins. Later calls end here, so vnip_compile can scan for the table
	// early and meet the same row again in its normal input pass.
	if (ctx->real_enabled || !vnip_real_functions_usable(rf)) return;
	vnip_t *p = ctx->prog;
	p->real_size = rf->size;
	p->set = rf->set;
	p->cvt_r_d = rf->cvt_r_d;
	p->cvt_d_r = rf->cvt_d_r;
	p->cvt_r_i = rf->cvt_r_i;
	p->cvt_i_r = rf->cvt_i_r;
	p->cmp = rf->cmp;
	p->ator = rf->ator;
	p->pi = rf->pi;
	p->e = rf->e;
	p->nan = rf->nan;
	p->init = rf->init;
	p->free = rf->free;
	ctx->real_enabled = 1;
}

// Fills the already allocated value slot at index, which is a value index and not a register
// number. The index is returned even on failure, so callers must look at ctx->error.
int vnip_add_value_at_reg_index(int index, const char *name, void *ptr, const char *sig, vnip_compilation_t *ctx)
{
	vnip_value_t *v = &ctx->value[index];
	v->name = make_string_copy(name);
	v->hash = get_string_hash(name);
	v->sig = make_string_copy(sig);
	// Kind 0 and index -1 mark the value as unusable until a register, slot or location has been
	// obtained.
	v->kind = 0;
	v->index = -1;
	ctx->index->by_hash.emplace(v->hash, index);
	vnip_t *prog = ctx->prog;

	if (strcmp(sig, "d") == 0 || strcmp(sig, "i") == 0 || strcmp(sig, "r") == 0)
	{
		if (sig[0] == 'r' && !ctx->real_enabled)
		{
			vnip_error(ctx,
			           "Real-type variable declaration without valid functions (vnip_real_functions_t) "
			           "provided in vnip_compile()'s inputs\n");
			return index;
		}
		int reg = vnip_new_register(sig[0], ctx);
		if (reg < 0) return index;
		v = &ctx->value[index];
		v->index = reg;
		if (sig[0] == 'd')
		{
			v->kind = vnip_kind_double;
			if (ptr) memcpy(&prog->vd[reg], ptr, sizeof(double));
		}
		else if (sig[0] == 'i')
		{
			v->kind = vnip_kind_int;
			if (ptr) memcpy(&prog->vi[reg], ptr, sizeof(int64_t));
		}
		else
		{
			v->kind = vnip_kind_real;
			if (ptr) prog->set(&prog->vr[reg], ptr);
		}
	}
	else if (strcmp(sig, "pd") == 0 || strcmp(sig, "pi") == 0 || strcmp(sig, "pr") == 0 || sig[0] == 'f')
	{
		int slot = new_input_slot(ptr, ctx);
		if (slot < 0) return index;
		v->kind = vnip_kind_input;
		v->index = slot;
	}
	else if (strcmp(sig, "l") == 0)
	{
		v->kind = vnip_kind_location;
		// A position supplied by the caller makes the location count as placed from the start, so
		// jumps to it are resolved at once.
		v->index = new_location(ptr ? *(const int *)ptr : -1, ctx);
	}
	else
		vnip_error(ctx, "Input '%s' has the invalid signature '%s'\n", name, sig);
	return index;
}

// The first declaration of a name stands: a repeated name returns the existing index, and the new
// ptr and sig are ignored. Returns -1 without an error for a null name or the row that enables
// reals.
int vnip_add_value(const char *name, void *ptr, const char *sig, vnip_compilation_t *ctx)
{
	if (name == NULL) return -1;
	if (strcmp(name, "vnip_real_functions") == 0 && ptr)
	{
		enable_real_type((const vnip_real_functions_t *)ptr, ctx);
		return -1;
	}
	int existing = vnip_find_value(name, ctx);
	if (existing >= 0) return existing;
	int index = (int)ctx->value_count;
	ctx->value_as =
	    alloc_enough_pattern(&ctx->value, ctx->value_count + 1, ctx->value_as, sizeof(vnip_value_t), 0, 1.5);
	ctx->value_count++;
	// A null signature becomes an empty one, which is then reported as invalid.
	return vnip_add_value_at_reg_index(index, name, ptr, sig ? sig : "", ctx);
}

// ---- Opcode words ----

size_t alloc_opcode(vnip_compilation_t *ctx, int n)
{
	// Hands out a position rather than a pointer, because the next growth may move ctx->op.
	size_t pos = ctx->op_count;
	ctx->op_as = alloc_enough_pattern(&ctx->op, ctx->op_count + n, ctx->op_as, sizeof(int16_t), 0, 1.5);
	ctx->op_count += n;
	return pos;
}

// Opens n zeroed words at the front for the caller to fill. Jump distances already written stay
// right because both ends move together, but absolute positions must be shifted: with n = 3 a
// location at 10 moves to 13 and a pending jump at 20 to 23. Unplaced locations keep their -1.
void prepend_opcode(vnip_compilation_t *ctx, int n)
{
	alloc_opcode(ctx, n);
	memmove(&ctx->op[n], &ctx->op[0], (ctx->op_count - n) * sizeof(int16_t));
	memset(ctx->op, 0, n * sizeof(int16_t));
	for (size_t k = 0; k < ctx->loc_count; k++)
		if (ctx->loc_pos[k] >= 0) ctx->loc_pos[k] += n;
	for (auto &list : ctx->index->pending)
		for (size_t &p : list) p += n;
}

int vnip_fits_operand(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

int vnip_register_operand(int index, vnip_compilation_t *ctx) { return ctx->value[index].index; }

// ---- Locations and jumps ----

void vnip_add_pending_jump(int loc, size_t pos, vnip_compilation_t *ctx)
{
	ctx->index->pending[loc].push_back(pos);
	ctx->unresolved++;
}

// Fixes the location at the next word to be emitted and patches the jumps that were waiting for
// it.
void vnip_place_location(int value_index, vnip_compilation_t *ctx)
{
	int loc = ctx->value[value_index].index;
	int pos = (int)ctx->op_count;
	ctx->loc_pos[loc] = pos;
	std::vector<size_t> &list = ctx->index->pending[loc];
	for (size_t p : list)
	{
		// Distances count from the first word of the jump: a conditional jump at 10 to a location
		// placed at 25 stores 15 in op[12].
		int64_t dist = (int64_t)pos - (int64_t)p;
		if (!vnip_fits_operand(dist))
		{
			vnip_error(ctx, "Jump distance %lld doesn't fit in an operand in line %d: '%s'\n",
			           (long long)dist, ctx->line, ctx->line_text);
			return;
		}
		if (ctx->op[p] == nop_jmp_cond)
		{
			ctx->op[p] = op_jmp_cond;
			ctx->op[p + 2] = (int16_t)dist;
		}
		else
		{
			ctx->op[p] = op_jmp;
			ctx->op[p + 1] = (int16_t)dist;
		}
		ctx->unresolved--;
	}
	list.clear();
}

// Checks the finished words: every word an executable instruction and every jump landing on one.
static void verify_words(vnip_compilation_t *ctx)
{
	// The first pass marks where instructions start and proves that their operands lie inside the
	// array; the second pass depends on both.
	std::vector<char> starts(ctx->op_count + 1, 0);
	for (size_t i = 0; i < ctx->op_count;)
	{
		int word = ctx->op[i];
		int len = vnip_op_length((uint16_t)word);
		if (len < 1)
		{
			vnip_error(ctx, "op[%d] is %d\n", (int)i, word);
			return;
		}
		// A zero word, such as one left unfilled by prepend_opcode, is rejected here, and so is a
		// placeholder jump that was never patched.
		if (strcmp(vnip_get_op_name(word), "Unknown op") == 0 || (word & 1023) == 0 || word == nop_jmp ||
		    word == nop_jmp_cond || i + len > ctx->op_count)
		{
			vnip_error(ctx, "op[%d] is %d\n", (int)i, word);
			return;
		}
		starts[i] = 1;
		i += len;
	}
	for (size_t i = 0; i < ctx->op_count; i += vnip_op_length((uint16_t)ctx->op[i]))
	{
		int word = ctx->op[i];
		if (word != op_jmp && word != op_jmp_cond) continue;
		// A location after the last line points at op_end, so that word must already be appended
		// when this check runs.
		int64_t target = (int64_t)i + ctx->op[i + (word == op_jmp ? 1 : 2)];
		if (target < 0 || target >= (int64_t)ctx->op_count || !starts[target])
		{
			vnip_error(ctx, "Jump at op[%d] leads to op[%lld], which is no instruction\n", (int)i,
			           (long long)target);
			return;
		}
	}
}

// ---- The driver ----

static void split_lines(const char *text, std::vector<std::string> &lines)
{
	char *copy = make_string_copy(text);
	int count = 0;
	char **array = arrayise_text(copy, &count);
	for (int i = 0; i < count; i++)
	{
		std::string line = array[i];
		if (!line.empty() && line.back() == '\r') line.pop_back();
		lines.push_back(line);
	}
	// The copy is freed on its own only when no array came back; otherwise free_2d does the
	// releasing.
	if (array)
		free_2d(array, 1);
	else
		free(copy);
}

// Replaces every "expr NAME = INFIX" line by the lines of its expression. 0, or -1 after a message.
static int expand_expressions(std::vector<std::string> &lines, vnip_compilation_t *ctx)
{
	for (size_t i = 0; i < lines.size(); i++)
	{
		std::vector<std::string> words = vnip_split_words(lines[i].c_str());
		if (words.empty() || words[0] != "expr") continue;

		char name[31] = {0};
		int n = 0;
		// n stays 0 unless the '=' was matched, which also catches names longer than 30
		// characters, for which sscanf alone would still return 1.
		if (sscanf(lines[i].c_str(), " expr %30[^=]=%n", name, &n) < 1 || n == 0)
		{
			vnip_error(ctx, "Malformed expression in line %d: '%s'\n", (int)i, lines[i].c_str());
			return -1;
		}
		size_t name_len = strlen(name);
		if (name_len > 0 && name[name_len - 1] == ' ') name[name_len - 1] = '\0';

		buffer_t listing = {};
		expression_to_vnip_listing(&listing, lines[i].c_str() + n, "", "exprd_", name, 0, ctx->err, 0);
		// An empty listing is the sign of failure; the details are expected in ctx->err already,
		// hence the wording of the message below.
		if (listing.len == 0 || listing.buf == NULL)
		{
			free_buf(&listing);
			vnip_error(ctx, "The above error comes from the expression in line %d: '%s'\n", (int)i,
			           lines[i].c_str());
			return -1;
		}
		std::vector<std::string> sub;
		split_lines(listing.buf, sub);
		free_buf(&listing);
		lines.erase(lines.begin() + i);
		lines.insert(lines.begin() + i, sub.begin(), sub.end());
		i += sub.size();
		i--;
	}
	return 0;
}

// Leaves ctx->op alone, so vnip_compile must have moved the words into the program first.
static void free_context(vnip_compilation_t *ctx)
{
	for (size_t i = 0; i < ctx->value_count; i++)
	{
		free(ctx->value[i].name);
		free(ctx->value[i].sig);
	}
	free(ctx->value);
	free(ctx->loc_pos);
	delete ctx->index;
	memset(ctx, 0, sizeof(*ctx));
}

vnip_t *vnip_compile(vnip_t *prog, const char *text, const vnip_input_t *inputs, int input_count, int return_count,
                     buffer_t *err)
{
	if (prog == NULL) return NULL;
	// Overwrites whatever prog held without freeing it, so a program already in use must go
	// through free_vnip before it is compiled again.
	memset(prog, 0, sizeof(*prog));
	vnip_compilation_t ctx_s = {};
	vnip_compilation_t *ctx = &ctx_s;
	ctx->prog = prog;
	ctx->err = err;
	ctx->inputs = inputs;
	ctx->input_count = inputs ? input_count : 0;
	ctx->index = new vnip_compile_index_t;
	ctx->line = -1;
	ctx->line_text = "";

	compile_depth++;
	if (compile_depth > VNIP_MAX_COMPILE_DEPTH)
		vnip_error(ctx, "Expressions nested more than %d deep\n", VNIP_MAX_COMPILE_DEPTH);
	if (return_count < 0 || return_count > 8)
		vnip_error(ctx, "Return count %d should be between 0 and 8\n", return_count);

	if (!ctx->error)
	{
		// scratch registers, then the inputs (the real type may be enabled by any row), then the real scratch
		char name[16];
		// Created first, so rd0 to rd7 are double registers 0 to 7 and ri0 to ri7 are integer
		// registers 0 to 7. An input row with one of these names doesn't replace it.
		for (int k = 0; k < 8; k++)
		{
			snprintf(name, sizeof(name), "rd%d", k);
			ctx->rd[k] = vnip_add_value(name, NULL, "d", ctx);
		}
		for (int k = 0; k < 8; k++)
		{
			snprintf(name, sizeof(name), "ri%d", k);
			ctx->ri[k] = vnip_add_value(name, NULL, "i", ctx);
		}
		// A separate pass ahead of the inputs, so that an "r" row may come before the row that
		// enables reals.
		for (int i = 0; i < ctx->input_count; i++)
			if (inputs[i].name && strcmp(inputs[i].name, "vnip_real_functions") == 0 && inputs[i].ptr)
				enable_real_type((const vnip_real_functions_t *)inputs[i].ptr, ctx);
		for (int i = 0; i < ctx->input_count && !ctx->error; i++)
			if (inputs[i].name) vnip_add_value(inputs[i].name, inputs[i].ptr, inputs[i].sig, ctx);
		if (ctx->real_enabled)
			for (int k = 0; k < 8; k++)
			{
				snprintf(name, sizeof(name), "rr%d", k);
				ctx->rr[k] = vnip_add_value(name, NULL, "r", ctx);
			}
		else
			for (int k = 0; k < 8; k++) ctx->rr[k] = -1;
	}

	if (!ctx->error && return_count > 0)
	{
		prog->ret_d = (double *)calloc(return_count, sizeof(double));
		prog->ret_d_count = return_count;
		if (ctx->real_enabled)
		{
			prog->ret_r = (uint8_t *)calloc(return_count, prog->real_size);
			prog->ret_r_count = return_count;
			if (prog->init)
				for (int k = 0; k < return_count; k++)
					prog->init(&prog->ret_r[(size_t)k * prog->real_size]);
		}
	}

	std::vector<std::string> lines;
	if (!ctx->error && text)
	{
		split_lines(text, lines);
		// All expressions are expanded before any line is compiled, so line_text can point into
		// the vector without it changing. Reported line numbers count from 0 in the expanded list,
		// not in the original text.
		if (expand_expressions(lines, ctx) == 0)
			for (size_t i = 0; i < lines.size() && !ctx->error; i++)
			{
				ctx->line = (int)i;
				ctx->line_text = lines[i].c_str();
				vnip_compile_line(ctx);
			}
		ctx->line = -1;
		ctx->line_text = "";
	}

	// Done after errors too, so even an invalid program ends in op_end.
	size_t end = alloc_opcode(ctx, 1);
	ctx->op[end] = op_end;

	if (!ctx->error && ctx->unresolved > 0)
		vnip_error(ctx, "There are %d unresolved forward jumps\n", ctx->unresolved);
	if (!ctx->error) verify_words(ctx);

	prog->op = ctx->op;
	prog->op_count = (int)ctx->op_count;
	prog->vd_count = ctx->vd_count;
	prog->vi_count = ctx->vi_count;
	prog->vr_count = ctx->vr_count;
	prog->in_count = ctx->in_count;
	prog->valid = !ctx->error;
	// The program owns the words from here on.
	ctx->op = NULL;

	free_context(ctx);
	compile_depth--;
	return prog;
}
