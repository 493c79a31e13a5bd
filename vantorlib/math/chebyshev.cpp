/*
 * Evaluates Chebyshev series by Clenshaw's downward recurrence, in double, double-double,
 * per-component and two-variable form, integrates them coefficient by coefficient, and supplies
 * T_n in powers of x and the nodes. Evaluation and integration depend on their arguments alone.
 * Two pieces of state exist: the process-wide edge mode, which scales the results of
 * chebyshev_node, and a per-thread cache that chebyshev_coefs_cached fills from chebyshev_coefs
 * and chebyshev_coefs_2d reads.
 */
#include "vantorlib/math/chebyshev.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "vantorlib/core/memory.h"
#include "vantorlib/math/ddouble_func.h"
#include "vantorlib/math/polynomial.h"

std::atomic<double> chebyshev_node_edge_mode_degree{0.};

double chebyshev_node_edge_factor(void)
{
	double m = chebyshev_node_edge_mode_degree.load(std::memory_order_relaxed);
	// Mode 1 gives cos(π/4) ≈ 0.7071, the outer node of a two-node set, so dividing by it moves
	// that node to 1.
	return m != 0. ? cos(M_PI / 2. / (m + 1.)) : 1.;
}

// ---- Evaluation ----

// b_k = 2u·b_(k+1) − b_(k+2) + c_k for k = n … 1, result u·b_1 + c_0 − b_2
template <typename T> static double clenshaw(const T *c, int n, double u)
{
	// A negative degree is the empty series; c is not read then.
	if (n < 0) return 0.;
	double b1 = 0., b2 = 0., u2 = 2. * u;
	for (int k = n; k >= 1; k--)
	{
		// For c = {1, 2, 3} and u = 0.5 this yields 3, then 1·3 − 0 + 2 = 5; the return line gives
		// 0.5·5 + 1 − 3 = 0.5.
		double b0 = u2 * b1 - b2 + (double)c[k];
		b2 = b1;
		b1 = b0;
	}
	// The last step takes u, not 2u, because c_0 counts in full. With n = 0 the loop is skipped
	// and this is c[0].
	return u * b1 + (double)c[0] - b2;
}

double eval_chebyshev_polynomial(const double *c, int n, double u) { return clenshaw(c, n, u); }

double eval_chebyshev_polynomial_float_coefs(const float *c, int n, double u) { return clenshaw(c, n, u); }

// T_2k(u) = T_k(T_2(u)), T_2(u) = 2u² − 1
double eval_chebyshev_polynomial_even(const double *c, int n, double u) { return clenshaw(c, n, 2. * u * u - 1.); }

ddouble_t eval_chebyshev_polynomial_q(const ddouble_t *c, int n, ddouble_t u)
{
	if (n < 0) return {0., 0.};
	ddouble_t b1 = {0., 0.}, b2 = {0., 0.}, u2 = mul_qd(u, 2.);
	for (int k = n; k >= 1; k--)
	{
		ddouble_t b0 = add_qq(sub_qq(mul_qq(u2, b1), b2), c[k]);
		b2 = b1;
		b1 = b0;
	}
	return sub_qq(add_qq(mul_qq(u, b1), c[0]), b2);
}

ddouble_t eval_chebyshev_polynomial_even_q(const ddouble_t *c, int n, ddouble_t u)
{
	// The mapped argument is formed in double-double as well; rounding it to double would cost the
	// result its extra digits.
	return eval_chebyshev_polynomial_q(c, n, sub_qd(mul_qd(sq_q(u), 2.), 1.));
}

xy_t eval_chebyshev_polynomial_xy(const xy_t *c, int n, xy_t u)
{
	if (n < 0) return {0., 0.};
	xy_t b1 = {0., 0.}, b2 = {0., 0.};
	for (int k = n; k >= 1; k--)
	{
		xy_t b0 = {2. * u.x * b1.x - b2.x + c[k].x, 2. * u.y * b1.y - b2.y + c[k].y};
		b2 = b1;
		b1 = b0;
	}
	return {u.x * b1.x + c[0].x - b2.x, u.y * b1.y + c[0].y - b2.y};
}

double eval_chebyshev_polynomial_2d(double **c, xyi_t degrees, double u, double v)
{
	// Only the row degree needs a check here: with a negative degrees.x each row evaluates to 0.
	if (degrees.y < 0) return 0.;
	// Clenshaw in v over the rows, each row's value by Clenshaw in u
	double b1 = 0., b2 = 0., v2 = 2. * v;
	for (int j = degrees.y; j >= 1; j--)
	{
		double b0 = v2 * b1 - b2 + eval_chebyshev_polynomial(c[j], degrees.x, u);
		b2 = b1;
		b1 = b0;
	}
	return v * b1 + eval_chebyshev_polynomial(c[0], degrees.x, u) - b2;
}

// ---- Integration ----

void integrate_chebyshev_coefs(const double *c, int n, double *out, double width)
{
	if (n < 0) return;
	double h = width * 0.5;
	// Coefficients above degree n read as 0, so the formulas below also hold for the top two
	// outputs.
	auto C = [&](int k) { return k <= n ? c[k] : 0.; };

	// T_0 integrates to T_1 with factor 1, not 1/2, hence the separate line. For c = {1} and width
	// 2, h is 1 and out[1] is 1.
	out[1] = h * C(0) - h * C(2) / 2.;
	// T_k integrates to T_(k+1)/(2(k+1)) − T_(k−1)/(2(k−1)), so out[k] collects from both
	// neighbours. out must not overlap c: out[k] is written before the next step reads c[k].
	for (int k = 2; k <= n + 1; k++) out[k] = h * (C(k - 1) - C(k + 1)) / (2. * k);
}

void integrate_chebyshev_coefs_q(const ddouble_t *c, int n, ddouble_t *out, ddouble_t width)
{
	if (n < 0) return;
	ddouble_t h = mul_qd(width, 0.5);
	auto C = [&](int k) { return k <= n ? c[k] : ddouble_t{0., 0.}; };

	out[1] = sub_qq(mul_qq(h, C(0)), mul_qd(mul_qq(h, C(2)), 0.5));
	for (int k = 2; k <= n + 1; k++) out[k] = div_qd(mul_qq(h, sub_qq(C(k - 1), C(k + 1))), 2. * k);
}

// ---- Monomial coefficients of T_n ----

double *chebyshev_coefs(int n)
{
	if (n < 0) return NULL;
	size_t count = (size_t)n + 1;
	double *t0 = (double *)calloc(count, sizeof(double));
	double *t1 = (double *)calloc(count, sizeof(double));
	double *t2 = (double *)calloc(count, sizeof(double));
	if (t0 == NULL || t1 == NULL || t2 == NULL)
	{
		free(t0);
		free(t1);
		free(t2);
		return NULL;
	}

	static const double two_x[2] = {0., 2.};
	t0[0] = 1.;
	// For n = 0 the arrays hold one element, so index 1 exists only from n = 1 on.
	if (n >= 1) t1[1] = 1.;
	for (int k = 2; k <= n; k++)
	{
		// T_k = 2x·T_(k−1) − T_(k−2)
		memset(t2, 0, count * sizeof(double));
		polynomial_multiplication(t1, k - 1, two_x, 1, t2, k);
		// T_(k−2) ends at degree k − 2, so higher entries stay. For k = 2, {0, 0, 2} becomes {−1,
		// 0, 2}.
		for (int i = 0; i <= k - 2; i++) t2[i] -= t0[i];
		// Rotate the buffers: t1 holds the newest polynomial, t0 the one before, and the oldest
		// becomes scratch.
		double *t = t0;
		t0 = t1;
		t1 = t2;
		t2 = t;
	}

	double *result = n == 0 ? t0 : t1;
	free(n == 0 ? t1 : t0);
	free(t2);
	return result;
}

namespace
{
struct chebyshev_cache_t
{
	// Highest degree stored completely; −1 makes the first fill start at T_0.
	int degree = -1;
	std::vector<double> coefs;  // T_0, T_1, … back to back
	std::vector<size_t> offset; // where each T_k starts
};
thread_local chebyshev_cache_t chebyshev_cache;
} // namespace

const double *chebyshev_coefs_cached(int n)
{
	if (n < 0) return NULL;
	chebyshev_cache_t &cc = chebyshev_cache;
	if (n > cc.degree)
	{
		// T_0 to T_n take 1 + 2 + … + (n + 1) values, 10 for n = 3. Growing the buffer here can
		// move it, which invalidates pointers handed out earlier.
		cc.coefs.reserve(((size_t)n + 1) * ((size_t)n + 2) / 2);
		for (int k = cc.degree + 1; k <= n; k++)
		{
			double *t = chebyshev_coefs(k);
			if (t == NULL) return NULL;
			cc.offset.push_back(cc.coefs.size());
			cc.coefs.insert(cc.coefs.end(), t, t + k + 1);
			free(t);
			// Advanced after each stored polynomial, so when a later allocation fails the cache
			// stays consistent and the next call resumes from here.
			cc.degree = k;
		}
	}
	return &cc.coefs[cc.offset[n]];
}

double **chebyshev_coefs_2d(xyi_t degrees, double **out)
{
	if (degrees.x < 0 || degrees.y < 0) return out;
	if (out == NULL)
		out = (double **)calloc_2d_contig((size_t)degrees.y + 1, (size_t)degrees.x + 1, sizeof(double));
	if (out == NULL) return NULL;

	// grow the cache once so that both pointers stay valid
	if (chebyshev_coefs_cached(degrees.x > degrees.y ? degrees.x : degrees.y) == NULL) return out;
	const double *tx = chebyshev_coefs_cached(degrees.x), *ty = chebyshev_coefs_cached(degrees.y);
	for (int j = 0; j <= degrees.y; j++)
		for (int i = 0; i <= degrees.x; i++) out[j][i] = ty[j] * tx[i];
	return out;
}

// ---- Nodes ----

double chebyshev_node(double count, double k)
{
	// The comparisons are negated so that a NaN count or k also returns 0.
	if (!(count >= 1.) || !(k + 0.5 >= 0.) || k + 0.5 > count) return 0.;
	// Nodes descend from near 1 towards −1 as k grows. With the edge mode set, a count above mode
	// + 1 puts the outer ones beyond ±1.
	return cos((k + 0.5) * M_PI / count) / chebyshev_node_edge_factor();
}

ddouble_t chebyshev_node_q(double count, double k)
{
	if (!(count >= 1.) || !(k + 0.5 >= 0.) || k + 0.5 > count) return {0., 0.};
	return cos_q(div_qd(mul_qd(DDOUBLE_PI, k + 0.5), count));
}
