// Evaluation of infix expressions in doubles: front end, compiler against the built-in table, one run.
#include "vantorlib/vnip/expression.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vantorlib/core/sorting.h"
#include "vantorlib/vnip/builtins.h"
#include "vantorlib/vnip/compilation.h"
#include "vantorlib/vnip/infix.h"
#include "vantorlib/vnip/program.h"

namespace
{
// Operand counts of the line commands that a call in an expression may name.
struct command_arity
{
	const char *name;
	int args;
};
const command_arity commands[] = {
    {"sq", 1},  {"sqrt", 1}, {"add", 2},  {"addi", 2}, {"sub", 2},   {"subi", 2},  {"mul", 2},  {"muli", 2},
    {"div", 2}, {"divi", 2}, {"mod", 2},  {"modi", 2}, {"sqadd", 2}, {"sqsub", 2}, {"diff", 2}, {"and", 2},
    {"or", 2},  {"aad", 3},  {"mmul", 3}, {"mad", 3},  {"adm", 3},   {"cmp", 3},   {"cmpi", 3}, {"cmpr", 3},
};

// Arguments the callee takes: a command's operand count, a function row's argument count, 0 for another input
// or a constant; -1 for a name unknown here (left to the compiler to report).
int callee_arity(const std::string &name, const vnip_input_t *inputs, int input_count)
{
	for (const command_arity &c : commands)
		if (name == c.name) return c.args;
	for (int i = 0; i < input_count; i++)
		if (inputs[i].name && inputs[i].sig && name == inputs[i].name)
			return inputs[i].sig[0] == 'f' && inputs[i].sig[1] ? (int)strlen(inputs[i].sig) - 2 : 0;
	if (name == "e" || name == "pi") return 0;
	return -1;
}
} // namespace

int vnip_listing_check_calls(const char *listing, const vnip_input_t *inputs, int input_count, buffer_t *err)
{
	const char *RED = "\xEE\x80\x83", *GREY = "\xEE\x80\x89";
	int line = 0;
	for (const char *p = listing; p && *p; line++)
	{
		const char *eol = strchr(p, '\n');
		std::string text(p, eol ? (size_t)(eol - p) : strlen(p));
		p = eol ? eol + 1 : p + text.size();

		// "d NAME = CALLEE ARG ..." and "r NAME = CALLEE ARG ..."
		std::vector<std::string> words;
		for (size_t i = 0; i < text.size();)
		{
			size_t j = text.find(' ', i);
			if (j == std::string::npos) j = text.size();
			if (j > i) words.push_back(text.substr(i, j - i));
			i = j + 1;
		}
		if (words.size() < 4 || (words[0] != "d" && words[0] != "r") || words[2] != "=") continue;
		int given = (int)words.size() - 4;
		int takes = callee_arity(words[3], inputs, input_count);
		if (takes >= 0 && given > takes)
		{
			bufprintf(err, "%sToo many arguments (%d arguments expected) in line %d: '%s'%s\n", RED, takes,
			          line, text.c_str(), GREY);
			return -1;
		}
	}
	return 0;
}

double vnip_expression_interp_double(const char *expr, buffer_t *err)
{
	buffer_t listing{};
	expression_to_vnip_listing(&listing, expr, "", "", NULL, 0, err, 0);
	if (listing.len == 0 || vnip_listing_check_calls(listing.buf, vnip_builtin_inputs, VNIP_BUILTIN_COUNT, err))
	{
		free_buf(&listing);
		return NAN;
	}

	vnip_t prog{};
	vnip_compile(&prog, listing.buf, vnip_builtin_inputs, VNIP_BUILTIN_COUNT, 1, err);
	free_buf(&listing);

	std::atomic<int> run{1};
	prog.run = &run;
	int status = vnip_execute_opcode(&prog);
	double result = (prog.valid && status == 1 && prog.ret_d) ? prog.ret_d[0] : NAN;
	free_vnip(&prog);
	return result;
}

namespace
{
// Direct-mapped by hash; every entry keeps its full text so that a collision is never mistaken for a hit.
struct expression_cache
{
	struct entry
	{
		uint64_t hash = 0;
		bool used = false;
		std::string text;
		double value = 0.;
	} e[VNIP_EXPRESSION_CACHE_SIZE];
};

thread_local expression_cache cache;
} // namespace

double vnip_expression_interp_double_cached(const char *expr)
{
	if (expr == NULL) return NAN;
	size_t len = strlen(expr);
	if (len > VNIP_EXPRESSION_CACHE_MAX_TEXT) return vnip_expression_interp_double(expr, NULL);

	uint64_t h = get_string_hash(expr);
	expression_cache::entry &slot = cache.e[h % VNIP_EXPRESSION_CACHE_SIZE];
	if (slot.used && slot.hash == h && slot.text.size() == len && memcmp(slot.text.data(), expr, len) == 0)
		return slot.value;

	double v = vnip_expression_interp_double(expr, NULL);
	slot.used = true;
	slot.hash = h;
	slot.text.assign(expr, len);
	slot.value = v;
	return v;
}

void vnip_expression_cache_clear()
{
	for (auto &slot : cache.e)
	{
		slot.used = false;
		slot.text.clear();
		slot.text.shrink_to_fit();
	}
}
