// Index: Interpolation, Chebyshev analysis, Fits in x, Two dimensions, Minimax refinement, Digit reduction.
#include "vantorlib/math/polyfit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/math/chebyshev.h"
#include "vantorlib/math/ddouble_func.h"
#include "vantorlib/math/debug_graph.h"
#include "vantorlib/math/polynomial.h"
#include "vantorlib/math/scalar_math.h"

// Position of sample i of N on [a, b]
static double node_x(int N, int i, double a, double b) { return (chebyshev_node(N, i) * 0.5 + 0.5) * (b - a) + a; }

// [a, b] widened about its middle to undo the node stretch of the edge mode
static void undo_edge_stretch(double *a, double *b)
{
	// A factor of 1 returns early, so plain nodes keep their interval bit for bit, free of
	// rounding.
	double f = chebyshev_node_edge_factor();
	if (f == 1.) return;
	// The midpoint is taken before either end is overwritten, as both new ends depend on it. With
	// f = 0.5, [0, 4] has h = 2 and becomes [-2, 6].
	double h = (*a + *b) * 0.5;
	*a = h + (*a - h) / f;
	*b = h + (*b - h) / f;
}

// ---- Interpolation ----

void polynomial_fit_on_points(const xy_t *points, double *c, int n)
{
	if (n < 0) return;
	memset(c, 0, ((size_t)n + 1) * sizeof(double));

	// Lagrange: the basis polynomial of point i is the product of (x − x_j)/(x_i − x_j) over j ≠ i, each factor
	// held as the pair (−x_j/(x_i − x_j), 1/(x_i − x_j)) and multiplied out one factor at a time
	std::vector<double> basis((size_t)n + 1), next((size_t)n + 1);
	for (int i = 0; i <= n; i++)
	{
		std::fill(basis.begin(), basis.end(), 0.);
		basis[0] = 1.;
		int deg = 0;
		for (int j = 0; j <= n; j++)
		{
			if (j == i) continue;
			// The x values must be distinct: two equal ones make d zero and the factors
			// non-finite.
			double d = points[i].x - points[j].x;
			double factor[2] = {-points[j].x / d, 1. / d};
			std::fill(next.begin(), next.end(), 0.);
			// Skipping j == i leaves n factors, so deg is at most n - 1 here and next[k + 1] stays
			// within the n + 1 elements.
			for (int k = 0; k <= deg; k++)
			{
				next[k] += basis[k] * factor[0];
				next[k + 1] += basis[k] * factor[1];
			}
			deg++;
			basis.swap(next);
		}
		// For the points (1, 3) and (2, 5) the bases are 2 - x and x - 1, so c collects 6 - 3x and
		// then 5x - 5, giving 1 + 2x.
		for (int k = 0; k <= n; k++) c[k] += points[i].y * basis[k];
	}
}

// Samples f at exactly n + 1 nodes, so the result passes through every sample, unlike the
// cosine-sum fits below, which may use many more samples than coefficients.
void polynomial_fit_on_function(double (*f)(double), double *c, int n, double a, double b)
{
	if (n < 0) return;
	std::vector<xy_t> p((size_t)n + 1);
	for (int i = 0; i <= n; i++)
	{
		p[i].x = node_x(n + 1, i, a, b);
		p[i].y = f(p[i].x);
	}
	polynomial_fit_on_points(p.data(), c, n);
}

// ---- Chebyshev analysis ----

double chebyshev_multiplier_by_dct(const double *s, int N, int k, polyfit_cos_func_t cos_func)
{
	if (N < 1) return 0.;
	double sum = 0.;
	// cos_func takes its angle in turns: k(i + 0.5)/(2N) turns is πk(i + 0.5)/N radians, where the
	// cosine equals T_k at node i.
	for (int i = 0; i < N; i++) sum += cos_func((double)k * (i + 0.5) / (2. * N)) * s[i];
	sum /= N;
	// The squared cosine averages 1/2 over the nodes for 0 < k < N, hence the doubling; for k = 0
	// it is 1 and the plain mean is the coefficient.
	return k >= 1 ? 2. * sum : sum;
}

ddouble_t chebyshev_multiplier_by_dct_q(const ddouble_t *s, int N, int k)
{
	if (N < 1) return {0., 0.};
	// k·0.5 is exact in a double, so the division by N is the first rounding and it happens in
	// double-double precision.
	ddouble_t step = div_qd({k * 0.5, 0.}, N), sum = {0., 0.};
	for (int i = 0; i < N; i++) sum = add_qq(sum, mul_qq(cos_tr_q(mul_qd(step, i + 0.5)), s[i]));
	sum = div_qd(sum, N);
	return k >= 1 ? mul_qd(sum, 2.) : sum;
}

// The caller frees the returned block. NULL means N < 1 or a failed allocation, and f is not
// called in either case.
double *polynomial_function_to_points(double (*f)(double), int N, double a, double b)
{
	if (N < 1) return NULL;
	double *s = (double *)malloc((size_t)N * sizeof(double));
	for (int i = 0; s && i < N; i++) s[i] = f(node_x(N, i, a, b));
	return s;
}

// f itself works in double, so each low word starts at zero; the extra precision only benefits the
// sums formed from these samples.
ddouble_t *polynomial_function_to_points_dq(double (*f)(double), int N, double a, double b)
{
	if (N < 1) return NULL;
	ddouble_t *s = (ddouble_t *)malloc((size_t)N * sizeof(ddouble_t));
	for (int i = 0; s && i < N; i++) s[i] = {f(node_x(N, i, a, b)), 0.};
	return s;
}

void chebyshev_analysis_on_function(double (*f)(double), double *out, int n, int N, polyfit_cos_func_t cos_func,
                                    double a, double b)
{
	double *s = polynomial_function_to_points(f, N, a, b);
	// Without samples every coefficient becomes NaN, so a failure can't pass for a fit that is
	// truly zero.
	for (int k = 0; k <= n; k++) out[k] = s ? chebyshev_multiplier_by_dct(s, N, k, cos_func) : NAN;
	free(s);
}

void chebyshev_analysis_on_function_dq(double (*f)(double), ddouble_t *out, int n, int N, double a, double b)
{
	ddouble_t *s = polynomial_function_to_points_dq(f, N, a, b);
	for (int k = 0; k <= n; k++) out[k] = s ? chebyshev_multiplier_by_dct_q(s, N, k) : ddouble_t{NAN, NAN};
	free(s);
}

// ---- Fits in x ----

void polynomial_fit_on_points_by_dct(const double *s, int N, double *c, int n, polyfit_cos_func_t cos_func, double a,
                                     double b)
{
	// Kept between calls and only ever grown, one per thread, so repeated fits avoid allocating
	// and concurrent ones don't share it.
	thread_local std::vector<double> scratch;
	if (n < 0) return;
	memset(c, 0, ((size_t)n + 1) * sizeof(double));
	if (scratch.size() < (size_t)n + 1) scratch.resize((size_t)n + 1);

	// Must come before sub is formed: the samples lie on stretched nodes, so u = ±1 belongs to the
	// adjusted ends and not to the a and b passed in.
	undo_edge_stretch(&a, &b);
	// For [0, 4] this is {-1, 0.5}: x = 0 gives u = -1 and x = 4 gives u = 1.
	const double sub[2] = {-1. - 2. * a / (b - a), 2. / (b - a)}; // u as a polynomial in x

	// Asking for the highest degree first makes the cache grow before any tk is held. On failure c
	// stays all zero.
	if (chebyshev_coefs_cached(n) == NULL) return; // grown once, so the pointers below stay valid
	for (int k = 0; k <= n; k++)
	{
		double ck = chebyshev_multiplier_by_dct(s, N, k, cos_func);
		const double *tk = chebyshev_coefs_cached(k);
		for (int i = 0; i <= k; i++) scratch[i] = tk[i] * ck;
		// c was zeroed once above and gathers the terms of all k, so it must not be cleared inside
		// the loop.
		polynomial_x_substitution(scratch.data(), k, sub, 1, c);
	}
}

void polynomial_fit_on_function_by_dct_count(double (*f)(double), double *c, int n, int N, polyfit_cos_func_t cos_func,
                                             double a, double b)
{
	double *s = polynomial_function_to_points(f, N, a, b);
	if (s)
		polynomial_fit_on_points_by_dct(s, N, c, n, cos_func, a, b);
	else
		for (int i = 0; i <= n; i++) c[i] = NAN;
	free(s);
}

// Uses 1000 samples whatever n is, so f is called 1000 times per fit.
void polynomial_fit_on_function_by_dct(double (*f)(double), double *c, int n, polyfit_cos_func_t cos_func, double a,
                                       double b)
{
	polynomial_fit_on_function_by_dct_count(f, c, n, 1000, cos_func, a, b);
}

// ---- Two dimensions ----

// cos(π·k·(i + 0.5)/N) for i < N
static std::vector<double> dct_row(int k, int N)
{
	std::vector<double> r((size_t)N);
	for (int i = 0; i < N; i++) r[i] = cos(M_PI * k * (i + 0.5) / N);
	return r;
}

double chebyshev_multiplier_by_dct_2d(double **s, xyi_t counts, xyi_t k)
{
	if (counts.x < 1 || counts.y < 1) return 0.;
	std::vector<double> cx = dct_row(k.x, counts.x), cy = dct_row(k.y, counts.y);
	double sum = 0.;
	for (int j = 0; j < counts.y; j++)
	{
		// Each row is summed over x first and then weighted once by its y cosine, since the
		// product of cosines separates.
		double row = 0.;
		for (int i = 0; i < counts.x; i++) row += cx[i] * s[j][i];
		sum += cy[j] * row;
	}
	// This is the 2/N of each axis multiplied together. Each zero index takes back its factor of
	// 2, so k = {0, 0} gives the plain mean.
	sum *= 4. / ((double)counts.x * counts.y);
	if (k.y == 0) sum *= 0.5;
	if (k.x == 0) sum *= 0.5;
	return sum;
}

double **chebyshev_fit_on_points_by_dct_2d(double **s, xyi_t counts, xyi_t degrees)
{
	if (degrees.x < 0 || degrees.y < 0) return NULL;
	// Indexed [ky][kx]; the caller releases it with free_2d(out, 1). With no samples it is
	// returned without anything added.
	double **out = (double **)calloc_2d_contig((size_t)degrees.y + 1, (size_t)degrees.x + 1, sizeof(double));
	if (out == NULL || counts.x < 1 || counts.y < 1) return out;

	std::vector<std::vector<double>> cx, cy;
	for (int k = 0; k <= degrees.x; k++) cx.push_back(dct_row(k, counts.x));
	for (int k = 0; k <= degrees.y; k++) cy.push_back(dct_row(k, counts.y));

	std::vector<double> row((size_t)degrees.x + 1);
	for (int j = 0; j < counts.y; j++)
	{
		// Reducing a row to its x sums before spreading them over ky saves most of the work: for
		// 1000 x 1000 samples and degrees {5, 5}, about 6 million sample products instead of 36
		// million.
		for (int kx = 0; kx <= degrees.x; kx++)
		{
			double r = 0.;
			for (int i = 0; i < counts.x; i++) r += cx[kx][i] * s[j][i];
			row[kx] = r;
		}
		for (int ky = 0; ky <= degrees.y; ky++)
			for (int kx = 0; kx <= degrees.x; kx++) out[ky][kx] += cy[ky][j] * row[kx];
	}

	double scale = 4. / ((double)counts.x * counts.y);
	for (int ky = 0; ky <= degrees.y; ky++)
		for (int kx = 0; kx <= degrees.x; kx++)
			out[ky][kx] *= scale * (ky == 0 ? 0.5 : 1.) * (kx == 0 ? 0.5 : 1.);
	return out;
}

void chebyshev_coefs_to_polynomial_2d(double **ch, xyi_t degrees, double **out, double x0, double y0, double x1,
                                      double y1)
{
	if (degrees.x < 0 || degrees.y < 0) return;
	// Both branches below add into out, so it must start at zero; it also stays zero if the
	// scratch array can't be allocated.
	for (int j = 0; j <= degrees.y; j++) memset(out[j], 0, ((size_t)degrees.x + 1) * sizeof(double));

	double **t = (double **)calloc_2d_contig((size_t)degrees.y + 1, (size_t)degrees.x + 1, sizeof(double));
	if (t == NULL) return;

	// Both axes must be exactly centred, because only then does the constant term -1 - 2·x0/(x1 -
	// x0) vanish on each.
	if (x0 == -x1 && y0 == -y1)
	{
		// centred intervals: u = x·2/(x1 − x0), v likewise, so only the powers are scaled
		std::vector<double> px((size_t)degrees.x + 1), py((size_t)degrees.y + 1);
		px[0] = py[0] = 1.;
		// On [-2, 2] the powers are 1, 0.5, 0.25, so T_2 = 2u² - 1 becomes 0.5x² - 1.
		for (int i = 1; i <= degrees.x; i++) px[i] = px[i - 1] * (2. / (x1 - x0));
		for (int j = 1; j <= degrees.y; j++) py[j] = py[j - 1] * (2. / (y1 - y0));

		for (int ky = 0; ky <= degrees.y; ky++)
			for (int kx = 0; kx <= degrees.x; kx++)
			{
				// t is reused for every term; only its part up to (kx, ky) is read, so entries
				// left over from larger terms don't matter.
				chebyshev_coefs_2d(xyi(kx, ky), t);
				for (int j = 0; j <= ky; j++)
					for (int i = 0; i <= kx; i++) out[j][i] += t[j][i] * ch[ky][kx] * px[i] * py[j];
			}
	}
	else
	{
		const double sx[2] = {-1. - 2. * x0 / (x1 - x0), 2. / (x1 - x0)};
		const double sy[2] = {-1. - 2. * y0 / (y1 - y0), 2. / (y1 - y0)};
		for (int ky = 0; ky <= degrees.y; ky++)
			for (int kx = 0; kx <= degrees.x; kx++)
			{
				xyi_t d = xyi(kx, ky);
				chebyshev_coefs_2d(d, t);
				// Scaled in place, which is fine because t is filled afresh for the next term.
				polynomial_scalar_mul_2d(t, d, t, ch[ky][kx]);
				polynomial_x_substitution_2d(t, d, sx, sy, xyi(1, 1), out);
			}
	}
	free_2d(t, 1);
}

double **polynomial_fit_on_points_by_dct_2d(double **s, xyi_t counts, double **out, xyi_t degrees, double x0, double y0,
                                            double x1, double y1)
{
	// out may be NULL, in which case an array is allocated and passes to the caller; otherwise the
	// caller's own array is filled and returned.
	if (degrees.x < 0 || degrees.y < 0) return out;
	if (out == NULL)
		out = (double **)calloc_2d_contig((size_t)degrees.y + 1, (size_t)degrees.x + 1, sizeof(double));
	double **ch = chebyshev_fit_on_points_by_dct_2d(s, counts, degrees);
	if (out && ch)
	{
		// As in the 1-D fit, each axis is adjusted separately before the change of variable; the
		// coefficients themselves don't depend on the interval.
		undo_edge_stretch(&x0, &x1);
		undo_edge_stretch(&y0, &y1);
		chebyshev_coefs_to_polynomial_2d(ch, degrees, out, x0, y0, x1, y1);
	}
	if (ch) free_2d(ch, 1);
	return out;
}

double **polynomial_function_to_point_2d(double (*f)(double, double), xyi_t counts, double x0, double y0, double x1,
                                         double y1)
{
	if (counts.x < 1 || counts.y < 1) return NULL;
	double **s = (double **)calloc_2d_contig((size_t)counts.y, (size_t)counts.x, sizeof(double));
	if (s == NULL) return NULL;
	// The x positions are the same in every row, so they are worked out once.
	std::vector<double> xs((size_t)counts.x);
	for (int i = 0; i < counts.x; i++) xs[i] = node_x(counts.x, i, x0, x1);
	for (int j = 0; j < counts.y; j++)
	{
		double y = node_x(counts.y, j, y0, y1);
		for (int i = 0; i < counts.x; i++) s[j][i] = f(xs[i], y);
	}
	return s;
}

double **polynomial_fit_on_function_by_dct_2d(double (*f)(double, double), double **out, xyi_t degrees, double x0,
                                              double y0, double x1, double y1)
{
	// A million calls of f and 8 MB of samples per fit.
	xyi_t counts = {1000, 1000};
	double **s = polynomial_function_to_point_2d(f, counts, x0, y0, x1, y1);
	// The caller's out comes back untouched here, or NULL if none was given.
	if (s == NULL) return out;
	out = polynomial_fit_on_points_by_dct_2d(s, counts, out, degrees, x0, y0, x1, y1);
	free_2d(s, 1);
	return out;
}

// ---- Minimax refinement ----

// Chebyshev coefficients 0 … n of N samples on the standard nodes d_i = cos(π(i + 0.5)/N), T_k(d_i) by recurrence
static void dct_coefs(const double *v, int N, int n, double *out)
{
	for (int k = 0; k <= n; k++) out[k] = 0.;
	for (int i = 0; i < N; i++)
	{
		// One cosine per sample is enough, as the recurrence T_k = 2d·T_(k-1) - T_(k-2) supplies
		// the rest: d = 0.5 gives T_2 = 2·0.5·0.5 - 1 = -0.5.
		double d = cos(M_PI * (i + 0.5) / N), t0 = 1., t1 = d;
		out[0] += v[i];
		if (n >= 1) out[1] += d * v[i];
		for (int k = 2; k <= n; k++)
		{
			double t2 = 2. * d * t1 - t0;
			out[k] += t2 * v[i];
			t0 = t1;
			t1 = t2;
		}
	}
	for (int k = 0; k <= n; k++) out[k] *= (k == 0 ? 1. : 2.) / N;
}

// The series resynthesised on the same nodes
static void dct_synthesis(const double *coefs, int n, int N, double *out)
{
	for (int i = 0; i < N; i++) out[i] = eval_chebyshev_polynomial(coefs, n, cos(M_PI * (i + 0.5) / N));
}

static double largest_abs_diff(const double *a, const double *b, int N)
{
	double m = 0.;
	// fmax returns its other argument when one is NaN, so NaN differences are passed over.
	for (int i = 0; i < N; i++) m = fmax(m, fabs(a[i] - b[i]));
	return m;
}

void error_curve_transform(double (*f)(double), int N, const double *c, int n, const double *err, double *env, double a,
                           double b, double *weight, double *bcurve, const double *xs, int iteration)
{
	char name[64];
	for (int j = 0; j < N; j++) env[j] = 0.;
	wrfprintf(stdout, "ye coefs:\n");

	// the conjugate series of the error curve: Σ E_k·sin(kθ_j) for E_k the Chebyshev coefficients, θ_j the node
	// angles; cos(kθ) and sin(kθ) by rotation
	int K = std::min(8 * (n + 1), N);
	// The cap at N keeps k below the sample count, as the scaling by 2/N requires. With n = 5
	// harmonics 0 to 47 are kept and finer detail of the error is dropped.
	std::vector<double> E((size_t)K, 0.);
	for (int i = 0; i < N; i++)
	{
		double th = M_PI * (i + 0.5) / N, c1 = cos(th), s1 = sin(th), ck = 1., sk = 0.;
		for (int k = 0; k < K; k++)
		{
			E[k] += ck * err[i];
			// The new cosine waits in cn because the sine update still needs the old ck.
			double cn = ck * c1 - sk * s1;
			sk = sk * c1 + ck * s1;
			ck = cn;
		}
	}
	for (int k = 0; k < K; k++)
	{
		E[k] *= (k == 0 ? 1. : 2.) / N;
		// The threshold only limits what is printed; smaller coefficients still take part in the
		// sum below.
		if (fabs(E[k]) > 1e-4) wrfprintf(stdout, "cos(acos(x)*%3d)*%g+\n", k, E[k]);
	}
	for (int j = 0; j < N; j++)
	{
		double th = M_PI * (j + 0.5) / N, c1 = cos(th), s1 = sin(th), ck = 1., sk = 0., sum = 0.;
		for (int k = 0; k < K; k++)
		{
			sum += E[k] * sk;
			double cn = ck * c1 - sk * s1;
			sk = sk * c1 + ck * s1;
			ck = cn;
		}
		// For err = A·cos(kθ) this is A·sin(kθ), so the root of the summed squares is the constant
		// A, even where err crosses zero.
		env[j] = sum;
	}

	// the envelope
	for (int j = 0; j < N; j++) env[j] = sqrt(env[j] * env[j] + err[j] * err[j]);
	snprintf(name, sizeof name, "Envelope #%d", iteration);
	math_graph_add(xs, env, N, name);

	// weights, then the correction curve at the positions that spread the weights evenly in angle
	double sum = 0.;
	for (int j = 0; j < N; j++)
	{
		// Up to iteration 20 the weights are flattened towards the envelope at the first node:
		// with env[0] = 1 and env[j] = 5 the weight is 1.5, later the full 5.
		weight[j] = iteration > 20 ? env[j] : 0.1 * env[j] + env[0];
		sum += weight[j];
	}
	double before = 0.;
	for (int j = 0; j < N; j++)
	{
		// Half of its own weight puts each position in the middle of its share. Equal weights give
		// π(j + 0.5)/N, the node's own angle, so only an uneven envelope moves the positions.
		double th = (before + weight[j] * 0.5) / sum * M_PI;
		double z = (cos(th) * 0.5 + 0.5) * (b - a) + a;
		bcurve[j] = (eval_polynomial(c, n, z) - f(z)) / env[j];
		before += weight[j];
	}
	snprintf(name, sizeof name, "B curve #%d", iteration);
	math_graph_add(xs, bcurve, N, name);
}

double minmax_find_k(int N, const double *fs, const double *ps, const double *bcurve, double *candidate,
                     double *projected, int n)
{
	// the projection on degree n is linear: project ps and B once, then each candidate is P + k·Q
	std::vector<double> coefs((size_t)n + 1);
	// coefs serves both projections in turn. The caller's buffers end up holding the projected ps
	// in projected and the projected B in candidate.
	dct_coefs(ps, N, n, coefs.data());
	dct_synthesis(coefs.data(), n, N, projected);
	dct_coefs(bcurve, N, n, coefs.data());
	dct_synthesis(coefs.data(), n, N, candidate);

	double A = largest_abs_diff(fs, ps, N);
	// K is the last accepted k with error A, D and Q the pair accepted before it, and e the factor
	// between trials. K = 0 stands for no correction.
	double k = 1., e = 4., Q = A, K = 0., D = 0.;
	for (int step = 0; step < 200; step++)
	{
		double o = 0.;
		for (int i = 0; i < N; i++) o = fmax(o, fabs(fs[i] - (projected[i] + k * candidate[i])));

		// Stops once the last two accepted errors and the trial agree to about 1e-8. Q != A keeps
		// a poor first trial, when both still hold the starting error, from ending the search at
		// once.
		if (Q / A - 1. < 1e-8 && A / o - 1. < 1e-8 && Q != A) return K;
		if (o <= A)
		{
			D = K;
			Q = A;
			A = o;
			K = k;
			k *= e;
		}
		else
		{
			// The minimum may lie on either side of K, so the search restarts from D with a finer
			// factor: after 1 and 4 are accepted and 16 rejected, e drops to 2 and the next trial
			// is 2·1 = 2.
			K = D;
			A = Q;
			e = sqrt(e);
			// With no earlier accepted k to return to, the trial shrinks instead: a rejected first
			// k = 1 is followed by 2·1/8 = 0.25.
			k = e * (D != 0. ? D : k / 8.);
		}
	}
	return k;
}

// format must hold exactly one %s. The text from print_polynomial is owned here and freed after
// printing.
static void print_coefs(const char *format, const double *c, int n)
{
	char *s = print_polynomial(c, n, "x");
	wrfprintf(stdout, format, s ? s : "0");
	free(s);
}

void polynomial_fit_on_function_by_dct_minmax(double (*f)(double), double *c, int n, double a, double b)
{
	const int N = 10000;
	char name[96];
	if (n < 0) return;
	std::vector<double> xs(N), fs(N), ps(N), err(N), env(N), weight(N), bcurve(N), cand(N), proj(N);
	// Clears the stored graphs first, so those added below belong to this run alone.
	free_math_graph_array();

	for (int i = 0; i < N; i++)
	{
		xs[i] = node_x(N, i, a, b);
		fs[i] = f(xs[i]);
	}
	math_graph_add(xs.data(), fs.data(), N, "Original curve to fit");

	// The truncated Chebyshev series is the starting point that the passes below refine.
	polynomial_fit_on_points_by_dct(fs.data(), N, c, n, cos_tr, a, b);
	print_coefs("c = %s\n", c, n);
	math_graph_add_y(c, n + 1, "Original polynomial coefs");
	for (int i = 0; i < N; i++) ps[i] = eval_polynomial(c, n, xs[i]);
	wrfprintf(stdout, "Preoptimisation error %g\n", largest_abs_diff(fs.data(), ps.data(), N));

	for (int it = 0; it < 60; it++)
	{
		// ps has to be evaluated again from c, because the previous pass left its corrected curve
		// there, which need not be a polynomial of degree n.
		for (int i = 0; i < N; i++)
		{
			ps[i] = eval_polynomial(c, n, xs[i]);
			err[i] = fs[i] - ps[i];
		}
		wrfprintf(stdout, "%d\terror %g\n", it, largest_abs_diff(fs.data(), ps.data(), N));
		snprintf(name, sizeof name, "Polynomial curve #%d", it);
		math_graph_add(xs.data(), ps.data(), N, name);
		snprintf(name, sizeof name, "Error curve #%d", it);
		math_graph_add(xs.data(), err.data(), N, name);

		error_curve_transform(f, N, c, n, err.data(), env.data(), a, b, weight.data(), bcurve.data(), xs.data(),
		                      it);
		double k = minmax_find_k(N, fs.data(), ps.data(), bcurve.data(), cand.data(), proj.data(), n);
		wrfprintf(stdout, "\tk = %g\n", k);

		// Only a tenth of the k found is applied, so k = 2 adds 0.2·B; the next pass then measures
		// a fresh error curve.
		for (int i = 0; i < N; i++) ps[i] += 0.1 * k * bcurve[i];
		snprintf(name, sizeof name, "a' = a + %.4g*b curve #%d", 0.1 * k, it);
		math_graph_add(xs.data(), ps.data(), N, name);

		// Brings the corrected samples back to degree n. All 60 passes run, and c finally holds
		// the refit of the last one.
		polynomial_fit_on_points_by_dct(ps.data(), N, c, n, cos_tr, a, b);
		print_coefs("\tc = %s\n", c, n);
	}
}

// ---- Digit reduction ----

// Rounds *coef to the fewest significant digits (from digits down) that keep error() within limit; error() is
// evaluated with the candidate stored in *coef. NaN errors count as too large.
template <typename E> static void reduce_one(double *coef, int digits, double limit, E error)
{
	double h = *coef;
	// Zero has no leading digit, and its logarithm would be -infinity.
	if (h == 0. || !std::isfinite(h)) return;
	// l is the unit of the last digit kept. For h = 123.456 and digits = 3 it is 0.1, so the first
	// try is 123.5, one significant digit more than digits.
	double l = pow(10., floor(log10(fabs(h))) - digits);
	if (!(l > 0.) || !std::isfinite(l)) return; // the step underflowed or overflowed

	*coef = nearbyint(h / l) * l;
	if (!(error() <= limit))
	{
		*coef = h;
		return;
	}

	// coarsen while the error allows; once l exceeds 2·abs(h) the rounding gives 0, which ends the loop
	double accepted = *coef;
	while (accepted != 0.)
	{
		// Each try rounds h itself and not the last accepted value, which avoids rounding twice:
		// 1.46 goes to 1.5 and then to 1, whereas rounding 1.5 again would give 2.
		l *= 10.;
		if (!std::isfinite(l)) break;
		*coef = nearbyint(h / l) * l;
		// The rejected candidate is still stored in *coef at this point; the assignment after the
		// loop puts the accepted one back.
		if (!(error() <= limit)) break;
		accepted = *coef;
	}
	*coef = accepted;
}

double reduce_digits(double (*f)(double), double *c, int n, double a, double b, double factor, int digits)
{
	// Captures by reference, so each call measures the whole polynomial with the candidate
	// currently in c.
	auto error = [&] { return get_polynomial_error(f, c, n, 0, a, b); };
	for (int i = 0; i <= n; i++)
	{
		if (c[i] == 0. || !std::isfinite(c[i])) continue;
		// The limit is taken from the error just before this coefficient changes, so the allowance
		// compounds: factor 1.01 over six coefficients permits up to 1.01^6, about 1.06 times the
		// starting error.
		reduce_one(&c[i], digits, error() * factor, error);
	}
	return error();
}

double reduce_digits_2d(double (*f)(double, double), double **c, xyi_t degrees, double x0, double y0, double x1,
                        double y1, double factor, int digits)
{
	auto error = [&] { return get_polynomial_error_2d(f, c, degrees, 0, x0, y0, x1, y1); };
	for (int j = 0; j <= degrees.y; j++)
		for (int i = 0; i <= degrees.x; i++)
		{
			if (c[j][i] == 0. || !std::isfinite(c[j][i])) continue;
			// The allowance compounds over the whole grid here: degrees {3, 3} have 16
			// coefficients, and a factor of 1.01 permits growth of about 1.17.
			reduce_one(&c[j][i], digits, error() * factor, error);
		}
	return error();
}
