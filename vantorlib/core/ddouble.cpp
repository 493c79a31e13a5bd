// Double-double rounding and exact decimal parsing.
#include "vantorlib/core/ddouble.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

ddouble_t floorceiltrunc_q(double (*f)(double), ddouble_t q)
{
	// Renormalise first: afterwards |lo| is at most half an ulp of hi.
	q = add_dd_q(q.hi, q.lo);
	if (!std::isfinite(q.hi)) return {f(q.hi), 0.};

	// q = N + frac with N an integer carried as base_hi + base_lo and 0 <= frac < 1.
	// frac is only classified: 0, below half (0.25), exactly half (0.5), above half (0.75).
	double base_hi, base_lo, frac;
	double fh = std::floor(q.hi);
	if (fh != q.hi)
	{
		// hi has a fraction, so |hi| < 2^52 and lo cannot carry q across an integer;
		// only an exact half in hi is decided by the sign of lo.
		double mid = fh + 0.5;
		base_hi = fh;
		base_lo = 0.;
		if (q.hi != mid)
			frac = q.hi < mid ? 0.25 : 0.75;
		else
			frac = q.lo > 0. ? 0.75 : q.lo < 0. ? 0.25 : 0.5;
	}
	else
	{
		// hi is an integer: the fraction is lo's, measured from floor(lo), whatever lo's sign.
		double fl = std::floor(q.lo);
		base_hi = q.hi;
		base_lo = fl;
		if (q.lo == fl)
			frac = 0.;
		else
		{
			double mid = fl + 0.5;
			frac = q.lo < mid ? 0.25 : q.lo > mid ? 0.75 : 0.5;
		}
	}

	// A small stand-in integer p with N's sign and parity: f(N + frac) − N = f(p + frac) − p.
	int negative = base_hi + base_lo < 0.;
	int odd = (std::fabs(std::fmod(base_hi, 2.)) == 1.) != (std::fabs(std::fmod(base_lo, 2.)) == 1.);
	double p = negative ? (odd ? -1. : -2.) : (odd ? 1. : 0.);
	double adj = f(p + frac) - p;

	ddouble_t r = add_dd_q(base_hi, base_lo + adj);
	if (r.hi == 0.) r = {std::copysign(0., q.hi), 0.}; // a zero result keeps the operand's sign, as libm does
	return r;
}

ddouble_t floor_q(ddouble_t q)
{
	return floorceiltrunc_q([](double x) { return std::floor(x); }, q);
}

ddouble_t ceil_q(ddouble_t q)
{
	return floorceiltrunc_q([](double x) { return std::ceil(x); }, q);
}

ddouble_t trunc_q(ddouble_t q)
{
	return floorceiltrunc_q([](double x) { return std::trunc(x); }, q);
}

ddouble_t nearbyint_q(ddouble_t q)
{
	return floorceiltrunc_q([](double x) { return std::nearbyint(x); }, q);
}

const char *skip_whitespace(const char *text)
{
	if (text == nullptr) return nullptr;
	while (std::isspace((unsigned char)*text)) text++;
	return text;
}

// Layout of the "%+0635.324f" buffers: sign, 309 integer digits, the point, 324 fraction digits.
enum
{
	DDP_INT_DIGITS = 309,
	DDP_FRAC_DIGITS = 324,
	DDP_POINT = 1 + DDP_INT_DIGITS,
	DDP_LEN = DDP_POINT + 1 + DDP_FRAC_DIGITS,
	DDP_BUFSIZE = DDP_LEN + 2,
};

// Index in the buffer of the digit of weight 10^w, or −1 when it has no place.
static int64_t ddp_index_of_weight(int64_t w)
{
	if (w >= 0 && w < DDP_INT_DIGITS) return DDP_INT_DIGITS - w;
	if (w < 0 && w >= -DDP_FRAC_DIGITS) return DDP_POINT - w;
	return -1;
}

ddouble_t string_to_ddouble(const char *text, char **end)
{
	if (text == nullptr)
	{
		if (end) *end = nullptr;
		return {NAN, 0.};
	}

	char *num_end;
	double hi = strtod(text, &num_end);
	if (end) *end = num_end;
	if (hi == 0. || !std::isfinite(hi)) return {hi, 0.};

	const char *p = skip_whitespace(text);
	int negative = 0;
	if (*p == '+' || *p == '-')
	{
		negative = *p == '-';
		p++;
	}
	// Hexadecimal text is binary already: strtod's double is all there is.
	if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return {hi, 0.};

	// Mantissa digits and the decimal exponent, all within what strtod read.
	const char *int_start = p;
	while (p < num_end && std::isdigit((unsigned char)*p)) p++;
	int64_t int_count = p - int_start;
	const char *frac_start = p, *frac_end = p;
	if (p < num_end && *p == '.')
	{
		frac_start = ++p;
		while (p < num_end && std::isdigit((unsigned char)*p)) p++;
		frac_end = p;
	}
	int64_t exponent = 0;
	if (p < num_end && (*p == 'e' || *p == 'E'))
	{
		p++;
		int exp_negative = 0;
		if (p < num_end && (*p == '+' || *p == '-'))
		{
			exp_negative = *p == '-';
			p++;
		}
		// Saturated: anything this large only moves every digit out of the buffer.
		for (; p < num_end && std::isdigit((unsigned char)*p); p++)
			if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
		if (exp_negative) exponent = -exponent;
	}

	char buf_a[DDP_BUFSIZE], buf_b[DDP_BUFSIZE];
	snprintf(buf_a, sizeof buf_a, "%+0635.324f", 0.);
	snprintf(buf_b, sizeof buf_b, "%+0635.324f", std::fabs(hi)); // exact expansion to 324 places

	// The text's digits at the places of their weights; those without a place are dropped.
	for (int64_t i = 0; i < int_count; i++)
	{
		int64_t idx = ddp_index_of_weight(int_count - 1 - i + exponent);
		if (idx >= 0) buf_a[idx] = int_start[i];
	}
	for (int64_t j = 0; j < frac_end - frac_start; j++)
	{
		int64_t idx = ddp_index_of_weight(-(j + 1) + exponent);
		if (idx >= 0) buf_a[idx] = frac_start[j];
	}

	// buf_a − buf_b, digit by digit from the last place.
	int borrow = 0;
	for (int i = DDP_LEN - 1; i >= 1; i--)
	{
		if (i == DDP_POINT) continue;
		int d = (buf_a[i] - '0') - (buf_b[i] - '0') - borrow;
		borrow = d < 0;
		buf_a[i] = (char)('0' + (borrow ? d + 10 : d));
	}
	// The text is below |hi|: negate the residual (ten's complement).
	if (borrow)
	{
		buf_a[0] = buf_a[0] == '-' ? '+' : '-';
		for (int i = 1; i < DDP_LEN; i++)
			if (i != DDP_POINT) buf_a[i] = (char)('9' - buf_a[i] + '0');
		for (int i = DDP_LEN - 1; i >= 1; i--)
		{
			if (i == DDP_POINT) continue;
			if (buf_a[i] != '9')
			{
				buf_a[i]++;
				break;
			}
			buf_a[i] = '0';
		}
	}

	double lo = strtod(buf_a, nullptr);
	hi = std::fabs(hi);
	if (negative) return {-hi, -lo};
	return {hi, lo};
}
