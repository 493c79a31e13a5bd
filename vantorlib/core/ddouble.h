// Double-double numbers: a value carried as the unevaluated sum hi + lo of two doubles (about
// 106 bits of mantissa). Names carry q for a ddouble_t operand and d for a double, in argument
// order (sub_qd is ddouble minus double). add_qq and cmp_qq live with the vector types.
// Every arithmetic result is renormalised by a final fast two-sum of the high part and the
// accumulated low part.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "vantorlib/core/vector_types.h"

// ---- Exact operations on two doubles ----

// Exact sum (two-sum).
static inline ddouble_t add_dd_q(double a, double b)
{
	double s = a + b, v = s - a;
	return {s, (b - v) + (a - (s - v))};
}

// Exact sum when |a| >= |b| (fast two-sum).
static inline ddouble_t add_dd_q_quick(double a, double b)
{
	double s = a + b;
	return {s, b - (s - a)};
}

// Exact difference a − b.
static inline ddouble_t sub_dd_q(double a, double b)
{
	double s = a - b, v = s - a;
	return {s, (-b - v) + (a - (s - v))};
}

// Exact product.
static inline ddouble_t mul_dd_q(double a, double b)
{
	double p = a * b;
	return {p, std::fma(a, b, -p)};
}

// ---- Arithmetic ----

// The accurate difference: the sum with b negated (negation is exact, so every step is the same)
static inline ddouble_t sub_qq(ddouble_t a, ddouble_t b) { return add_qq(a, ddouble_t{-b.hi, -b.lo}); }

static inline ddouble_t add_qd(ddouble_t q, double d)
{
	ddouble_t s = add_dd_q(q.hi, d);
	return add_dd_q_quick(s.hi, s.lo + q.lo);
}

static inline ddouble_t sub_qd(ddouble_t q, double d)
{
	ddouble_t s = sub_dd_q(q.hi, d);
	return add_dd_q_quick(s.hi, s.lo + q.lo);
}

static inline ddouble_t sub_dq(double d, ddouble_t q)
{
	ddouble_t s = sub_dd_q(d, q.hi);
	return add_dd_q_quick(s.hi, s.lo - q.lo);
}

static inline ddouble_t neg_q(ddouble_t q) { return {-q.hi, -q.lo}; }

static inline ddouble_t mul_qd(ddouble_t q, double d)
{
	double p = q.hi * d;
	return add_dd_q_quick(p, std::fma(q.lo, d, std::fma(q.hi, d, -p)));
}

// (hi·d, lo·d), not renormalised.
static inline ddouble_t mul_qd_simple(ddouble_t q, double d) { return {q.hi * d, q.lo * d}; }

// High half of x for exact products without fma: its bit pattern plus 2^26 with the low 27 bits
// cleared, i.e. the top 26 mantissa bits rounded to nearest. x minus it is exact.
static inline double ddouble_split_hi(double x)
{
	uint64_t b = std::bit_cast<uint64_t>(x);
	b = (b + (1ull << 26)) & ~((1ull << 27) - 1ull);
	return std::bit_cast<double>(b);
}

// Exact error of the double product a·b = p, from the four partial products of the halves.
static inline double ddouble_mul_err(double a, double b, double p)
{
	double ah = ddouble_split_hi(a), al = a - ah;
	double bh = ddouble_split_hi(b), bl = b - bh;
	return (((ah * bh - p) + ah * bl) + al * bh) + al * bl;
}

// Product without fused multiply-add.
static inline ddouble_t mul_qq(ddouble_t a, ddouble_t b)
{
	double p = a.hi * b.hi;
	double lo = a.lo * b.hi + b.lo * a.hi + ddouble_mul_err(a.hi, b.hi, p);
	return add_dd_q_quick(p, lo);
}

// Product with fused multiply-add.
static inline ddouble_t mul_qq_quick(ddouble_t a, ddouble_t b)
{
	double p = a.hi * b.hi;
	return add_dd_q_quick(p, std::fma(a.lo, b.hi, std::fma(a.hi, b.lo, std::fma(a.hi, b.hi, -p))));
}

static inline ddouble_t sq_q(ddouble_t q)
{
	double p = q.hi * q.hi;
	double h = ddouble_split_hi(q.hi), l = q.hi - h;
	double err = ((h * h - p) + 2. * h * l) + l * l;
	return add_dd_q_quick(p, 2. * q.lo * q.hi + err);
}

// a·b + c
static inline ddouble_t mad_qqq(ddouble_t a, ddouble_t b, ddouble_t c) { return add_qq(mul_qq(a, b), c); }

static inline ddouble_t div_qd(ddouble_t q, double d)
{
	double h = q.hi / d, p = h * d, e = std::fma(h, d, -p);
	return add_dd_q_quick(h, ((q.lo - e) + (q.hi - p)) / d);
}

static inline ddouble_t div_qq(ddouble_t a, ddouble_t b)
{
	double h = a.hi / b.hi;
	ddouble_t p = mul_qd(b, h);
	return add_dd_q_quick(h, ((a.lo - p.lo) + (a.hi - p.hi)) / b.hi);
}

static inline ddouble_t recip_q(ddouble_t q)
{
	double r = 1. / q.hi;
	ddouble_t p = mul_qd(q, r);
	return add_dd_q_quick(r, ((1. - p.hi) - p.lo) / q.hi);
}

static inline ddouble_t div_dq(double d, ddouble_t q) { return mul_qd(recip_q(q), d); }

// ---- Signs and comparisons ----

static inline ddouble_t abs_q(ddouble_t q) { return q.hi < 0. ? neg_q(q) : q; }

// −q when q.hi and s have strictly opposite signs; a zero s or zero hi keeps q.
static inline ddouble_t copysign_q(ddouble_t q, double s)
{
	if ((q.hi > 0. && s < 0.) || (q.hi < 0. && s > 0.)) return neg_q(q);
	return q;
}

static inline int cmp_qd(ddouble_t q, double d)
{
	if (q.hi > d) return 1;
	if (q.hi < d) return -1;
	if (q.lo > 0.) return 1;
	if (q.lo == 0.) return 0;
	return -1;
}

// The smaller (larger) by hi, then by lo; on a full tie the second.
static inline ddouble_t min_qq(ddouble_t a, ddouble_t b)
{
	return (a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo)) ? a : b;
}
static inline ddouble_t max_qq(ddouble_t a, ddouble_t b)
{
	return (a.hi > b.hi || (a.hi == b.hi && a.lo > b.lo)) ? a : b;
}

static inline ddouble_t rangelimit_qqq(ddouble_t x, ddouble_t min, ddouble_t max)
{
	return min_qq(max_qq(x, min), max);
}

// ---- Rounding to integers ----

// f(hi + lo) for a rounding function f of doubles (floor, ceil, trunc, nearbyint, round, rint...),
// exact for any sign of lo. f is applied to a small stand-in value that has the same sign, the
// same integer parity and the same kind of fraction (none, below half, half, above half) as q.
ddouble_t floorceiltrunc_q(double (*f)(double), ddouble_t q);

ddouble_t floor_q(ddouble_t q);
ddouble_t ceil_q(ddouble_t q);
ddouble_t trunc_q(ddouble_t q);
ddouble_t nearbyint_q(ddouble_t q);

// ---- Text ----

// The decimal text as a ddouble_t: hi is strtod's correctly rounded double, lo the exact decimal
// residual (to 324 fraction places) rounded once. end, when given, receives the end of the number
// as for strtod. Text strtod reads as zero (including text that is no number) gives (0, 0),
// infinite and NaN text gives (hi, 0), a null text gives NaN. Safe to call from any thread.
ddouble_t string_to_ddouble(const char *text, char **end);

// The text after its leading white space (null stays null).
const char *skip_whitespace(const char *text);
