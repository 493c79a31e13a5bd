#include "vantorlib/math/ddouble_func.h"

#include <cmath>
#include <cstdint>

#include "vantorlib/math/chebyshev.h"
#include "vantorlib/math/generated/ddouble_tables.h"

static const ddouble_t nan_q = {NAN, NAN};

// t − n in [0, 1) for the integer n = floor(t), formed exactly. When t.hi is itself an integer the fraction comes
// from t.lo. *n receives n as a double when given (rounded when abs(t) is beyond 2^53).
static ddouble_t fractional_part_q(ddouble_t t, double *n)
{
	double n1 = floor(t.hi);
	if (n1 == t.hi)
	{
		double n2 = floor(t.lo);
		if (n) *n = n1 + n2;
		return sub_dd_q(t.lo, n2);
	}
	if (n) *n = n1;
	return add_qd(sub_dd_q(t.hi, n1), t.lo);
}

ddouble_t sqrt_q(ddouble_t x)
{
	if (!(x.hi >= 0.)) return nan_q;
	if (x.hi == 0.) return {0., 0.};
	if (std::isinf(x.hi)) return {x.hi, 0.};

	// scaled by an even power of 2 near 1 so that no intermediate overflows or underflows
	int e;
	frexp(x.hi, &e);
	int k = e / 2;
	x = {ldexp(x.hi, -2 * k), ldexp(x.lo, -2 * k)};

	// one Halley step from the double root: y = c − 2c·(c² − x)/(3c² + x)
	double c = sqrt(x.hi);
	ddouble_t c2 = mul_dd_q(c, c);
	ddouble_t num = mul_qd(sub_qq(c2, x), 2. * c);
	ddouble_t den = add_qq(mul_qd(c2, 3.), x);
	ddouble_t y = sub_dq(c, div_qq(num, den));
	return {ldexp(y.hi, k), ldexp(y.lo, k)};
}

ddouble_t cos_tr_q(ddouble_t t)
{
	if (!std::isfinite(t.hi)) return nan_q;

	ddouble_t r = fractional_part_q(t, NULL);
	int negative = 0;
	if (cmp_qd(r, 0.5) > 0) r = sub_dq(1., r);
	if (cmp_qd(r, 0.25) > 0)
	{
		r = sub_dq(0.5, r);
		negative = 1;
	}

	// the series is in u = 32r² − 1, r in [0, 0.25]
	ddouble_t u = sub_qd(mul_qd(sq_q(r), 32.), 1.);
	ddouble_t v = eval_chebyshev_polynomial_q(cos_tr_q_cm, 14, u);
	return negative ? neg_q(v) : v;
}

ddouble_t sin_tr_q(ddouble_t t) { return cos_tr_q(sub_qd(t, 0.25)); }

ddouble_t cos_q(ddouble_t x) { return cos_tr_q(mul_qq(x, DDOUBLE_1_2PI)); }

ddouble_t sin_q(ddouble_t x) { return cos_tr_q(sub_qd(mul_qq(x, DDOUBLE_1_2PI), 0.25)); }

// arcsin for x in [0, 0.5]: a polynomial estimate in d = 1 − √(1 − x), then two Halley steps on sin(y) = x
static ddouble_t asin_core(ddouble_t x)
{
	static const double p[12] = {0.1136485,  -0.73547003, 2.14575625, -3.76647442, 4.514331632, -4.03300466,
	                             2.93612186, -1.93150055, 1.32709065, -0.99969704, 1.99999412,  1.918e-8};
	if (x.hi == 0.) return x;

	double d = 1. - sqrt(1. - x.hi);
	double e = p[0];
	for (int i = 1; i < 12; i++) e = e * d + p[i];

	ddouble_t y = {e, 0.};
	for (int it = 0; it < 2; it++)
	{
		ddouble_t s = sin_q(y);
		ddouble_t c = sqrt_q(sub_dq(1., sq_q(s)));
		ddouble_t num = mul_qd(mul_qq(sub_qq(s, x), c), 2.);
		ddouble_t den = sub_dq(2., mul_qq(s, add_qq(s, x)));
		y = sub_qq(y, div_qq(num, den));
	}
	return y;
}

ddouble_t asin_q(ddouble_t x)
{
	ddouble_t ax = abs_q(x);
	if (!(ax.hi <= 1.) || cmp_qd(ax, 1.) > 0) return nan_q;

	ddouble_t y;
	if (cmp_qd(ax, 0.5) > 0)
	{
		// near 1 the Halley steps converge slowly: arcsin(x) = π/2 − 2·arcsin(√((1 − x)/2))
		ddouble_t h = sqrt_q(mul_qd(sub_dq(1., ax), 0.5));
		y = sub_qq(mul_qd(DDOUBLE_PI, 0.5), mul_qd(asin_core(h), 2.));
	}
	else
		y = asin_core(ax);

	return x.hi < 0. ? neg_q(y) : y;
}

ddouble_t exp2_q(ddouble_t x)
{
	if (x.hi != x.hi) return nan_q;
	if (x.hi >= 1024.) return {INFINITY, 0.};
	if (x.hi < -1100.) return {0., 0.};

	double n;
	ddouble_t f = fractional_part_q(x, &n);
	ddouble_t v = eval_chebyshev_polynomial_q(exp2_q_cm, 19, sub_qd(mul_qd(f, 2.), 1.));

	int e = (int)n;
	if (e >= -1022 && e <= 1023)
	{
		double m = std::bit_cast<double>((uint64_t)(e + 1023) << 52);
		v = {v.hi * m, v.lo * m};
	}
	else // subnormal results
		v = {ldexp(v.hi, e), ldexp(v.lo, e)};

	if (std::isinf(v.hi)) v.lo = 0.;
	return v;
}

ddouble_t exp_q(ddouble_t x)
{
	if (!std::isfinite(x.hi)) return exp2_q({x.hi, 0.});
	return exp2_q(mul_qq(x, DDOUBLE_LOG2E));
}

ddouble_t gaussian_q(ddouble_t x)
{
	if (!std::isfinite(x.hi)) return x.hi != x.hi ? nan_q : ddouble_t{0., 0.};
	return exp_q(neg_q(sq_q(x)));
}

ddouble_t erf_q(ddouble_t x)
{
	if (x.hi != x.hi) return nan_q;
	if (x.hi == 0.) return x; // exactly 0 (the series leaves a residue of about 1e-33 there)

	ddouble_t d = abs_q(x), v;
	if (cmp_qd(d, 0.5) <= 0)
		v = eval_chebyshev_polynomial_q(erf_q_cm1, 25, sub_qd(mul_qd(d, 4.), 1.));
	else if (cmp_qd(d, 1.) <= 0)
		v = eval_chebyshev_polynomial_q(erf_q_cm2, 25, sub_qd(mul_qd(d, 4.), 3.));
	else
	{
		// the series are of ln(erfc(d))
		ddouble_t L;
		if (cmp_qd(d, 2.) <= 0)
			L = eval_chebyshev_polynomial_q(erf_q_cm3, 27, sub_qd(mul_qd(d, 2.), 3.));
		else if (cmp_qd(d, 3.5) <= 0)
			L = eval_chebyshev_polynomial_q(erf_q_cm4, 27, div_qd(mul_qd(sub_qd(d, 2.75), 4.), 3.));
		else if (cmp_qd(d, 6.) <= 0)
			L = eval_chebyshev_polynomial_q(erf_q_cm5, 25, div_qd(mul_qd(sub_qd(d, 4.75), 4.), 5.));
		else if (cmp_qd(d, 10.) <= 0)
			L = eval_chebyshev_polynomial_q(erf_q_cm6, 17, mul_qd(sub_qd(d, 8.), 0.5));
		else
		{
			// beyond 20 erfc is far below the resolution; exp_q of the extended series gives 0 there
			if (d.hi > 40.) d = {40., 0.};
			L = eval_chebyshev_polynomial_q(erf_q_cm7, 20, div_qd(sub_qd(d, 15.), 5.));
		}
		v = sub_dq(1., exp_q(L));
	}

	return x.hi < 0. ? neg_q(v) : v;
}
