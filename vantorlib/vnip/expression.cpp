// Evaluation of infix expressions in doubles: front end, compiler against the built-in table, one run.
#include "vantorlib/vnip/expression.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "vantorlib/core/sorting.h"
#include "vantorlib/vnip/builtins.h"
#include "vantorlib/vnip/compilation.h"
#include "vantorlib/vnip/infix.h"
#include "vantorlib/vnip/program.h"

double vnip_expression_interp_double(const char *expr, buffer_t *err)
{
	buffer_t listing{};
	expression_to_vnip_listing(&listing, expr, "", "", NULL, 0, err, 0);
	if (listing.len == 0)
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
	if (expr == NULL)
		return NAN;
	size_t len = strlen(expr);
	if (len > VNIP_EXPRESSION_CACHE_MAX_TEXT)
		return vnip_expression_interp_double(expr, NULL);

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
