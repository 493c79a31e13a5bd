/*
 * Works on polynomials held as coefficient arrays indexed by power, in one and two variables. The
 * error measures sample a function and its polynomial at the same points, the latter through the
 * Horner evaluators, and fold the pointwise errors into one worst value in which NaN sticks. The
 * algebra rests on the multiplication routines, which add into their output: powers and
 * substitutions call them repeatedly with two buffers, clearing the target before each product and
 * swapping afterwards. No state survives a call, and returned strings and arrays belong to the
 * caller.
 */
#include "vantorlib/math/polynomial.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vantorlib/core/memory.h"

// ---- Evaluation ----

double eval_polynomial(const double *c, int n, double x)
{
	// A negative degree means the empty polynomial, worth 0; without this test c[n] would be read
	// before the array.
	if (n < 0) return 0.;
	double r = c[n];
	// With c = {1, -2, 3} and x = 2, r goes 3, then 3·2 - 2 = 4, then 4·2 + 1 = 9.
	for (int k = n - 1; k >= 0; k--) r = r * x + c[k];
	return r;
}

double eval_polynomial_unrolled(const double *c, int n, double x)
{
	if (n < 0) return 0.;
	// The switch has entries for degrees 1 to 19 only; a larger one would match no case and return
	// c[n] alone. Raise this limit only together with the list of steps.
	if (n > 19) return eval_polynomial(c, n, x);

	// Horner steps entered at the degree and falling through to c[0]
	double r = c[n];
	switch (n)
	{
// The label is k + 1 because r already holds c[k + 1] on entry: degree 2 enters at HORNER_STEP(1),
// adds c[1], then falls into HORNER_STEP(0) for c[0].
#define HORNER_STEP(k)                                                                                                 \
	case k + 1:                                                                                                    \
		r = r * x + c[k];                                                                                      \
		[[fallthrough]];
		HORNER_STEP(18)
		HORNER_STEP(17)
		HORNER_STEP(16)
		HORNER_STEP(15)
		HORNER_STEP(14)
		HORNER_STEP(13)
		HORNER_STEP(12)
		HORNER_STEP(11)
		HORNER_STEP(10)
		HORNER_STEP(9)
		HORNER_STEP(8)
		HORNER_STEP(7)
		HORNER_STEP(6)
		HORNER_STEP(5)
		HORNER_STEP(4)
		HORNER_STEP(3)
		HORNER_STEP(2)
		HORNER_STEP(1)
		HORNER_STEP(0)
#undef HORNER_STEP
	default:
		break;
	}
	return r;
}

xy_t eval_polynomial_xy(const xy_t *c, int n, xy_t x)
{
	if (n < 0) return {0., 0.};
	xy_t r = c[n];
	for (int k = n - 1; k >= 0; k--) r = {r.x * x.x + c[k].x, r.y * x.y + c[k].y};
	return r;
}

xy_t eval_polynomial_unrolled_xy(const xy_t *c, int n, xy_t x) { return eval_polynomial_xy(c, n, x); }

ddouble_t eval_polynomial_q(const ddouble_t *c, int n, ddouble_t x)
{
	if (n < 0) return {0., 0.};
	ddouble_t r = c[n];
	for (int k = n - 1; k >= 0; k--) r = add_qq(mul_qq(r, x), c[k]);
	return r;
}

double eval_polynomial_2d(double **c, xyi_t degrees, double x, double y)
{
	if (degrees.y < 0) return 0.;
	double r = eval_polynomial(c[degrees.y], degrees.x, x);
	// Horner in y, where each row's value in x plays the part of a coefficient.
	for (int j = degrees.y - 1; j >= 0; j--) r = r * y + eval_polynomial(c[j], degrees.x, x);
	return r;
}

// ---- Error measures ----

// Error of p against f at one point; NaN when either is NaN
static double point_error(double f, double p, int mode)
{
	// Taking the larger of both ratios treats over- and undershoot alike: for f = 2, both p = 1
	// and p = 4 give 2 - 1 = 1. Without the equality test 0/0 would give NaN, which keep_largest
	// never lets go.
	if (mode == 1) return p == f ? 0. : fmax(p / f, f / p) - 1.; // an exact zero of both is no error
	return fabs(f - p);
}

// Largest of the errors, NaN as soon as one is NaN
static void keep_largest(double *worst, double e)
{
	// A plain comparison with NaN is false and would silently drop the bad point, so NaN is tested
	// first.
	if (e != e || *worst != *worst)
		*worst = NAN;
	else if (e > *worst)
		*worst = e;
}

double get_polynomial_error(double (*f)(double), const double *c, int n, int mode, double a, double b)
{
	double worst = 0.;
	for (int k = 0; k <= 1000; k++)
	{
		// Each x is computed from the index, so rounding does not build up along the interval.
		double x = a + k * (b - a) / 1000.;
		double fv = f(x), p = eval_polynomial(c, n, x);
		keep_largest(&worst, fv != fv || p != p ? NAN : point_error(fv, p, mode));
	}
	return worst;
}

double get_polynomial_error_2d(double (*f)(double, double), double **c, xyi_t degrees, int mode, double x0, double y0,
                               double x1, double y1)
{
	double worst = 0.;
	for (int j = 0; j <= 200; j++)
	{
		double y = y0 + j * (y1 - y0) / 200.;
		for (int i = 0; i <= 200; i++)
		{
			double x = x0 + i * (x1 - x0) / 200.;
			double fv = f(x, y), p = eval_polynomial_2d(c, degrees, x, y);
			keep_largest(&worst, fv != fv || p != p ? NAN : point_error(fv, p, mode));
		}
	}
	return worst;
}

double get_polynomial_error_from_points(const double *xs, const double *ys, int count, const double *c, int n, int mode)
{
	double worst = 0.;
	for (int i = 0; i < count; i++)
	{
		double p = eval_polynomial(c, n, xs[i]);
		keep_largest(&worst, ys[i] != ys[i] || p != p ? NAN : point_error(ys[i], p, mode));
	}
	return worst;
}

// ---- Printing ----

char *print_polynomial(const double *c, int n, const char *name)
{
	if (n < 0) return NULL;
	std::string s;
	char buf[64];
	for (int k = n; k >= 0; k--)
	{
		double v = c[k];
		if (!(fabs(v) >= 1e-12)) continue; // also skips NaN

		// The first printed term carries its own sign through %g; later ones get a spaced sign
		// followed by the magnitude. Testing s rather than k == n keeps this right when leading
		// coefficients are skipped.
		if (s.empty())
			snprintf(buf, sizeof buf, "%g", v);
		else
			snprintf(buf, sizeof buf, " %c %g", v < 0. ? '-' : '+', fabs(v));
		s += buf;
		if (k >= 1)
		{
			s += "*";
			s += name;
		}
		if (k >= 2)
		{
			snprintf(buf, sizeof buf, "^%d", k);
			s += buf;
		}
	}
	if (s.empty()) return NULL;
	return strdup(s.c_str());
}

// ---- Algebra ----

int polynomial_addition(const double *a, int na, const double *b, int nb, double *out)
{
	int n = na > nb ? na : nb;
	for (int i = 0; i <= n; i++) out[i] = (i <= na ? a[i] : 0.) + (i <= nb ? b[i] : 0.);
	return n;
}

int polynomial_subtraction(const double *a, int na, const double *b, int nb, double *out)
{
	int n = na > nb ? na : nb;
	for (int i = 0; i <= n; i++)
	{
		// Past the end of a the result is the negated b[i], and neither array is read beyond its
		// degree.
		if (i <= na && i <= nb)
			out[i] = a[i] - b[i];
		else
			out[i] = i <= na ? a[i] : -b[i];
	}
	return n;
}

void polynomial_scalar_mul(const double *c, int n, double *out, double k)
{
	for (int i = 0; i <= n; i++) out[i] = c[i] * k;
}

void polynomial_scalar_mul_2d(double **c, xyi_t degrees, double **out, double k)
{
	for (int j = 0; j <= degrees.y; j++)
		for (int i = 0; i <= degrees.x; i++) out[j][i] = c[j][i] * k;
}

void polynomial_scalar_muladd_2d(double **c, xyi_t degrees, double **out, double k)
{
	for (int j = 0; j <= degrees.y; j++)
		for (int i = 0; i <= degrees.x; i++) out[j][i] += c[j][i] * k;
}

int polynomial_multiplication(const double *a, int na, const double *b, int nb, double *out, int cap)
{
	// Terms above cap are dropped, not folded back. As out is written while a and b are still
	// being read, it must not overlap them.
	for (int i = 0; i <= na && i <= cap; i++)
		for (int j = 0; j <= nb && i + j <= cap; j++) out[i + j] += a[i] * b[j];

	// The degree is read from the stored values, so cancellation lowers it: (1 + x)(1 - x) with
	// cap 1 leaves {1, 0} and returns 0, while cap 2 returns 2.
	for (int i = cap; i > 0; i--)
		if (out[i] != 0.) return i; // NaN counts as non-zero
	return 0;
}

xyi_t polynomial_multiplication_2d(double **a, xyi_t da, double **b, xyi_t db, double **out, xyi_t cap)
{
	for (int ja = 0; ja <= da.y && ja <= cap.y; ja++)
		for (int jb = 0; jb <= db.y && ja + jb <= cap.y; jb++)
			for (int ia = 0; ia <= da.x && ia <= cap.x; ia++)
				for (int ib = 0; ib <= db.x && ia + ib <= cap.x; ib++)
					out[ja + jb][ia + ib] += a[ja][ia] * b[jb][ib];

	// The two maxima are independent and may come from different terms: x^3 + y^2 gives {3, 2}.
	xyi_t top = {0, 0};
	for (int j = 0; j <= cap.y; j++)
		for (int i = 0; i <= cap.x; i++)
			if (out[j][i] != 0.)
			{
				if (i > top.x) top.x = i;
				if (j > top.y) top.y = j;
			}
	return top;
}

double *polynomial_power(const double *c, int n, int p, int *degree)
{
	if (p < 0) p = 0;
	int cap = n > 0 ? n * p : 0;
	size_t count = (size_t)cap + 1;
	double *r = (double *)calloc(count, sizeof(double));
	double *t = (double *)calloc(count, sizeof(double));
	if (r == NULL || t == NULL)
	{
		free(r);
		free(t);
		return NULL;
	}

	int deg = 0;
	r[0] = 1.;
	if (n < 0) // the empty polynomial is 0
	{
		r[0] = p == 0 ? 1. : 0.;
		p = 0;
	}
	// Multiplies by c once per round, p times in all: for 1 + x and p = 3, r goes {1}, {1, 1}, {1,
	// 2, 1}, {1, 3, 3, 1}. After each swap r holds the newest power and t the one to overwrite.
	for (int it = 0; it < p; it++)
	{
		memset(t, 0, count * sizeof(double));
		deg = polynomial_multiplication(r, deg, c, n, t, cap);
		double *s = r;
		r = t;
		t = s;
	}
	free(t);
	if (degree) *degree = deg;
	return r;
}

double **polynomial_power_2d(double **c, xyi_t degrees, int p, xyi_t *degrees_out)
{
	if (p < 0) p = 0;
	xyi_t cap = {degrees.x > 0 ? degrees.x * p : 0, degrees.y > 0 ? degrees.y * p : 0};
	double **r = (double **)calloc_2d_contig((size_t)cap.y + 1, (size_t)cap.x + 1, sizeof(double));
	double **t = (double **)calloc_2d_contig((size_t)cap.y + 1, (size_t)cap.x + 1, sizeof(double));
	if (r == NULL || t == NULL)
	{
		if (r) free_2d(r, 1);
		if (t) free_2d(t, 1);
		return NULL;
	}

	size_t bytes = ((size_t)cap.y + 1) * ((size_t)cap.x + 1) * sizeof(double);
	xyi_t deg = {0, 0};
	r[0][0] = 1.;
	for (int it = 0; it < p; it++)
	{
		// Clearing everything through t[0] relies on the rows being one contiguous block.
		memset(t[0], 0, bytes);
		deg = polynomial_multiplication_2d(r, deg, c, degrees, t, cap);
		double **s = r;
		r = t;
		t = s;
	}
	free_2d(t, 1);
	if (degrees_out) *degrees_out = deg;
	return r;
}

void polynomial_x_substitution(const double *c, int n, const double *s, int ns, double *out)
{
	if (n < 0) return;

	// When s is exactly x, possibly with zero higher coefficients, the result is c itself and no
	// powers are needed. The ns >= 1 test comes first because it guards s[1].
	int identity = ns >= 1 && s[0] == 0. && s[1] == 1.;
	for (int i = 2; identity && i <= ns; i++) identity = s[i] == 0.;
	if (identity)
	{
		for (int i = 0; i <= n; i++) out[i] += c[i];
		return;
	}
	if (ns < 0) return;

	// s^i by successive products, as polynomial_power forms it
	int cap = n * ns;
	std::vector<double> pw((size_t)cap + 1, 0.), next((size_t)cap + 1, 0.);
	pw[0] = 1.;
	int deg = 0;
	for (int i = 0; i <= n; i++)
	{
		// Skipped for i = 0, so pw is s^0 = 1 there and s^i at each later addition. For c = {1, 2,
		// 3} and s = x - 1, out starting at zero becomes {1, 0, 0}, {-1, 2, 0}, {2, -4, 3}.
		if (i > 0)
		{
			std::fill(next.begin(), next.end(), 0.);
			deg = polynomial_multiplication(pw.data(), deg, s, ns, next.data(), cap);
			pw.swap(next);
		}
		for (int j = 0; j <= deg; j++) out[j] += pw[j] * c[i];
	}
}

void polynomial_x_substitution_2d(double **c, xyi_t degrees, const double *sx, const double *sy, xyi_t sdeg,
                                  double **out)
{
	if (degrees.x < 0 || degrees.y < 0 || sdeg.x < 0 || sdeg.y < 0) return;

	// every power of sx and sy that a term needs
	std::vector<double *> px((size_t)degrees.x + 1), py((size_t)degrees.y + 1);
	std::vector<int> dx((size_t)degrees.x + 1), dy((size_t)degrees.y + 1);
	int ok = 1;
	// The &= does not stop at a failed allocation, so each slot gets a pointer or NULL and the
	// final loops can free them all. If any fails, ok keeps the sum from starting and out stays
	// unchanged.
	for (int i = 0; i <= degrees.x; i++) ok &= (px[i] = polynomial_power(sx, sdeg.x, i, &dx[i])) != NULL;
	for (int j = 0; j <= degrees.y; j++) ok &= (py[j] = polynomial_power(sy, sdeg.y, j, &dy[j])) != NULL;

	// term c[j][i]: the product of the row sx^i and the column sy^j, scaled by c[j][i]
	for (int j = 0; ok && j <= degrees.y; j++)
		for (int i = 0; i <= degrees.x; i++)
			for (int jj = 0; jj <= dy[j]; jj++)
				for (int ii = 0; ii <= dx[i]; ii++) out[jj][ii] += py[j][jj] * px[i][ii] * c[j][i];

	for (double *p : px) free(p);
	for (double *p : py) free(p);
}
