// Expressions over a pluggable real type, and the double-double instance of that type.
#include "vantorlib/vnip/real_q.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "vantorlib/core/ddouble.h"
#include "vantorlib/math/ddouble_func.h"
#include "vantorlib/vnip/expression.h"
#include "vantorlib/vnip/infix.h"

// ---- Evaluation over a real type ----

int vnip_expression_interp_real(void *result, const char *expr, const vnip_input_t *inputs, int input_count,
                                buffer_t *err)
{
	if (input_count <= 0 || inputs == NULL) return 0;

	// The first row with this name wins, and rows with a null name are skipped. Both ways out at
	// the check below happen before result is written, so the caller's value survives a missing or
	// unusable table.
	const vnip_real_functions_t *rf = NULL;
	for (int i = 0; i < input_count; i++)
		if (inputs[i].name && strcmp(inputs[i].name, "vnip_real_functions") == 0)
		{
			rf = (const vnip_real_functions_t *)inputs[i].ptr;
			break;
		}
	if (rf == NULL || !vnip_real_functions_usable(rf)) return 0;

	buffer_t listing{};
	// The "_" suffix and the real flag of 1 match what vnip_expression_compile passes when real is
	// set.
	expression_to_vnip_listing(&listing, expr, "_", "", NULL, 1, err, 0);
	if (listing.len == 0)
	{
		free_buf(&listing);
		return 0;
	}
	// A non-zero return refuses the listing. From here on the type's table is known to be usable,
	// so failures write NaN instead of leaving result alone.
	if (vnip_listing_check_calls(listing.buf, inputs, input_count, err))
	{
		rf->nan(result);
		free_buf(&listing);
		return 0;
	}

	vnip_t prog{};
	vnip_compile(&prog, listing.buf, inputs, input_count, 1, err);
	free_buf(&listing);

	// Starting at -1 sends a program that did not compile, or has no real return slot, down the
	// same failure path as one that stopped early.
	int status = -1;
	if (prog.valid && prog.ret_r)
	{
		// The interpreter gives up with 0 on a null or cleared flag, so a local flag set to 1 lets
		// it run to op_end. The flag outlives the run, which is all prog needs.
		std::atomic<int> run{1};
		prog.run = &run;
		status = vnip_execute_opcode(&prog);
	}
	if (status != 1)
	{
		rf->nan(result);
		free_vnip(&prog);
		return 0;
	}
	// Slot 0 starts at byte 0 of ret_r. Copy it out before free_vnip, which releases that array.
	rf->set(result, prog.ret_r);
	free_vnip(&prog);
	return 1;
}

ddouble_t vnip_expression_interp_ddouble(const char *expr, buffer_t *err)
{
	std::vector<vnip_input_t> rows(real_q_inputs, real_q_inputs + REAL_Q_INPUT_COUNT);
	ddouble_t r = {0., 0.};
	// The call can fail without touching r, which would leave a plausible 0, so NaN is written
	// here for every failure.
	if (!vnip_expression_interp_real(&r, expr, rows.data(), (int)rows.size(), err)) real_q_nan(&r);
	return r;
}

vnip_t *vnip_expression_compile(vnip_t *prog, const char *expr, const vnip_input_t *inputs, int input_count, int real,
                                buffer_t *err)
{
	*prog = vnip_t{};
	buffer_t listing{};
	expression_to_vnip_listing(&listing, expr, real ? "_" : "", "", NULL, real, err, 0);
	// Compiling is skipped when the listing is empty or its calls are refused, and prog then stays
	// zeroed, so valid is 0 and free_vnip still works on it.
	if (listing.len && vnip_listing_check_calls(listing.buf, inputs, input_count, err) == 0)
		vnip_compile(prog, listing.buf, inputs, input_count, 1, err);
	free_buf(&listing);
	return prog;
}

// ---- Double-double callbacks ----

namespace
{
// Real registers are bytes in the program's block: read and write them without alignment assumptions.
inline ddouble_t ld(const void *p)
{
	ddouble_t q;
	memcpy(&q, p, sizeof q);
	return q;
}
inline void st(void *p, ddouble_t q) { memcpy(p, &q, sizeof q); }
inline ddouble_t from_bits(uint64_t hi, uint64_t lo) { return {std::bit_cast<double>(hi), std::bit_cast<double>(lo)}; }
} // namespace

void real_q_set(void *dst, const void *src) { memcpy(dst, src, sizeof(ddouble_t)); }
// In a normalized double-double the high part is already the whole value rounded to double.
double real_q_cvt_r_d(const void *src) { return ld(src).hi; }
void real_q_cvt_d_r(void *dst, double v) { st(dst, {v, 0.}); }

int64_t real_q_cvt_r_i(const void *src)
{
	// Truncate the whole value: an integer high part with a low part of the other sign is one less in magnitude.
	ddouble_t t = trunc_q(ld(src));
	// 2^63 is exact as a double while INT64_MAX is not, so the upper bound is tested with a strict
	// less-than.
	const double two63 = 9223372036854775808.0;
	if (t.hi == -two63 && t.lo < 0.) return INT64_MIN; // below the range
	// Adding the parts as integers keeps bits a double would lose: high 2^53 and low 1 give
	// 9007199254740993.
	if (t.hi >= -two63 && t.hi < two63) return (int64_t)t.hi + (int64_t)t.lo;
	// A high part of 2^63 does not fit int64_t, but a negative low part can bring the sum back in
	// range. The subtraction is done unsigned: a low part of -1 gives 2^63 - 1, which is
	// INT64_MAX.
	if (t.hi == two63 && t.lo < 0. && t.lo >= -two63) return (int64_t)((1ull << 63) - (uint64_t)(-t.lo));
	// NaN ends here too, since it fails every comparison above.
	return INT64_MIN;
}

void real_q_cvt_i_r(void *dst, int64_t v) { st(dst, {(double)v, 0.}); }
void real_q_ator(void *dst, const char *text, char **end) { st(dst, string_to_ddouble(text, end)); }
void real_q_pi(void *dst) { st(dst, from_bits(0x400921FB54442D18ull, 0x3CA1A62633145C07ull)); }
void real_q_e(void *dst) { st(dst, from_bits(0x4005BF0A8B145769ull, 0x3CA4D57EE2B1013Aull)); }
void real_q_nan(void *dst) { st(dst, from_bits(0x7FF8000000000000ull, 0x7FF8000000000000ull)); }

// The initializers are positional and must follow the member order of vnip_real_functions_t. The
// two NULLs are init and free: a ddouble_t is plain bytes and owns nothing.
const vnip_real_functions_t real_q_functions = {
    (int)sizeof(ddouble_t),
    real_q_set,
    real_q_cvt_r_d,
    real_q_cvt_d_r,
    real_q_cvt_r_i,
    real_q_cvt_i_r,
    cmp_qq,
    real_q_ator,
    real_q_pi,
    real_q_e,
    real_q_nan,
    NULL,
    NULL,
};

// ---- Double-double functions ----

void real_q_add(void *r, void *a, void *b) { st(r, add_qq(ld(a), ld(b))); }
// Operands are loaded by value before the result is stored, so r may be the same register as a or
// b.
void real_q_sub(void *r, void *a, void *b) { st(r, sub_qq(ld(a), ld(b))); }
void real_q_mul(void *r, void *a, void *b) { st(r, mul_qq(ld(a), ld(b))); }
void real_q_div(void *r, void *a, void *b) { st(r, div_qq(ld(a), ld(b))); }

void real_q_abs(void *r, void *a)
{
	ddouble_t q = ld(a);
	st(r, q.hi < 0. ? neg_q(q) : q);
}

void real_q_sign(void *r, void *a)
{
	double h = ld(a).hi;
	// Both zeros and NaN give 0, because neither comparison holds.
	st(r, {h < 0. ? -1. : h > 0. ? 1. : 0., 0.});
}

// The roundings look at the whole value, so a low part of the other sign than an integer high part counts.
void real_q_nearbyint(void *r, void *a) { st(r, nearbyint_q(ld(a))); }
void real_q_floor(void *r, void *a) { st(r, floor_q(ld(a))); }
void real_q_ceil(void *r, void *a) { st(r, ceil_q(ld(a))); }
void real_q_trunc(void *r, void *a) { st(r, trunc_q(ld(a))); }

void real_q_clamp(void *r, void *a)
{
	ddouble_t q = ld(a);
	// Limits to 0..1, with the low part deciding at the edges: {1, -1e-20} is kept, {1, 1e-20}
	// becomes 1. NaN fails these tests and gives 0.
	if (q.hi > 0. || (q.hi == 0. && q.lo > 0.))
	{
		if (q.hi > 1. || (q.hi == 1. && q.lo >= 0.)) q = {1., 0.};
	}
	else
		q = {0., 0.};
	st(r, q);
}

void real_q_sqrt(void *r, void *a) { st(r, sqrt_q(ld(a))); }
void real_q_cos(void *r, void *a) { st(r, cos_q(ld(a))); }
void real_q_sin(void *r, void *a) { st(r, sin_q(ld(a))); }
void real_q_tan(void *r, void *a) { st(r, {tan(ld(a).hi), 0.}); }
void real_q_asin(void *r, void *a) { st(r, asin_q(ld(a))); }
void real_q_exp(void *r, void *a) { st(r, exp_q(ld(a))); }
void real_q_erf(void *r, void *a) { st(r, erf_q(ld(a))); }
void real_q_min(void *r, void *a, void *b) { st(r, min_qq(ld(a), ld(b))); }
void real_q_max(void *r, void *a, void *b) { st(r, max_qq(ld(a), ld(b))); }
void real_q_pow(void *r, void *a, void *b) { st(r, {pow(ld(a).hi, ld(b).hi), 0.}); }
void real_q_copysign(void *r, void *a, void *b) { st(r, copysign_q(ld(a), ld(b).hi)); }
void real_q_rangelimit(void *r, void *a, void *b, void *c) { st(r, rangelimit_qqq(ld(a), ld(b), ld(c))); }

namespace
{
// Lets functions of different signatures share the one untyped pointer field of a row. The
// compiler no longer checks them, so the row's type string must match the function.
template <typename F> void *fp(F f) { return reinterpret_cast<void *>(f); }
} // namespace

// In a type string, "f" is followed by one "r" for the result and one per argument, so "frrr"
// takes two arguments. "fr" takes none, which is why real_q_e serves both as callback and as
// function.
const vnip_input_t real_q_inputs[REAL_Q_INPUT_COUNT] = {
    {"vnip_real_functions", (void *)&real_q_functions, ""},
    {"add_", fp(real_q_add), "frrr"},
    {"sub_", fp(real_q_sub), "frrr"},
    {"mul_", fp(real_q_mul), "frrr"},
    {"div_", fp(real_q_div), "frrr"},
    {"e_", fp(real_q_e), "fr"},
    {"abs_", fp(real_q_abs), "frr"},
    {"sign_", fp(real_q_sign), "frr"},
    {"nearbyint_", fp(real_q_nearbyint), "frr"},
    {"floor_", fp(real_q_floor), "frr"},
    {"ceil_", fp(real_q_ceil), "frr"},
    {"trunc_", fp(real_q_trunc), "frr"},
    {"clamp_", fp(real_q_clamp), "frr"},
    {"sqrt_", fp(real_q_sqrt), "frr"},
    {"cos_", fp(real_q_cos), "frr"},
    {"sin_", fp(real_q_sin), "frr"},
    {"tan_", fp(real_q_tan), "frr"},
    {"asin_", fp(real_q_asin), "frr"},
    {"exp_", fp(real_q_exp), "frr"},
    {"erf_", fp(real_q_erf), "frr"},
    {"min_", fp(real_q_min), "frrr"},
    {"max_", fp(real_q_max), "frrr"},
    {"pow_", fp(real_q_pow), "frrr"},
    {"copysign_", fp(real_q_copysign), "frrr"},
    {"rangelimit_", fp(real_q_rangelimit), "frrrr"},
};
