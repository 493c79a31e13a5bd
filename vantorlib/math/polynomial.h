// Ordinary polynomials: evaluation, error measures, printing and the algebra used to convert fits.
// A polynomial of degree n is the array c[0..n], c[k] the coefficient of x^k; functions take the degree.
// A 2-D polynomial is a 2-D array c[j][i], the coefficient of x^i·y^j, with its degrees as an xyi_t
// (x: degree in x, y: degree in y). Outputs are caller-provided arrays unless stated; degrees are trusted.
#pragma once

#include "vantorlib/core/ddouble.h"
#include "vantorlib/core/vector_types.h"

// ---- Evaluation (Horner) ----
double eval_polynomial(const double *c, int n, double x);
// The same, unrolled for n up to 19 (larger degrees fall back to the loop)
double eval_polynomial_unrolled(const double *c, int n, double x);
xy_t eval_polynomial_xy(const xy_t *c, int n, xy_t x);          // per component
xy_t eval_polynomial_unrolled_xy(const xy_t *c, int n, xy_t x); // per component, as eval_polynomial_xy
ddouble_t eval_polynomial_q(const ddouble_t *c, int n, ddouble_t x);
// Σ_j y^j·Σ_i c[j][i]·x^i; 0 when the y degree is negative
double eval_polynomial_2d(double **c, xyi_t degrees, double x, double y);

// ---- Error measures ----
// Largest error against f over 1001 evenly spaced points of [a, b]: mode 1 the relative error
// max(p/f, f/p) − 1, any other mode abs(f − p). NaN when any point gives NaN.
double get_polynomial_error(double (*f)(double), const double *c, int n, int mode, double a, double b);
// The same over a 201 × 201 grid of [x0, x1] × [y0, y1]
double get_polynomial_error_2d(double (*f)(double, double), double **c, xyi_t degrees, int mode, double x0, double y0,
                               double x1, double y1);
// The same over given points; 0 for count < 1
double get_polynomial_error_from_points(const double *xs, const double *ys, int count, const double *c, int n,
                                        int mode);

// ---- Printing ----
// A new string (free with free) of the polynomial in the variable name, highest power first, e.g.
// "3*x^2 - 2*x + 1". Coefficients with abs < 1e-12 and NaN are skipped; NULL when n < 0 or nothing is printed.
char *print_polynomial(const double *c, int n, const char *name);

// ---- Algebra ----
// a + b and a − b; out holds max(na, nb) + 1 values; returns that degree
int polynomial_addition(const double *a, int na, const double *b, int nb, double *out);
int polynomial_subtraction(const double *a, int na, const double *b, int nb, double *out);
void polynomial_scalar_mul(const double *c, int n, double *out, double k);           // out = c·k
void polynomial_scalar_mul_2d(double **c, xyi_t degrees, double **out, double k);    // out = c·k
void polynomial_scalar_muladd_2d(double **c, xyi_t degrees, double **out, double k); // out += c·k
// out[i + j] += a[i]·b[j] for i + j ≤ cap (zero out first for a plain product). Returns the highest index ≤ cap
// whose value is non-zero (or NaN), 0 if none.
int polynomial_multiplication(const double *a, int na, const double *b, int nb, double *out, int cap);
// The same in 2-D; returns the highest x and y indices holding a non-zero value
xyi_t polynomial_multiplication_2d(double **a, xyi_t da, double **b, xyi_t db, double **out, xyi_t cap);
// A new array (free with free) of n·p + 1 doubles holding c^p; p ≤ 0 gives {1}. The resulting degree is stored
// in *degree when degree is given.
double *polynomial_power(const double *c, int n, int p, int *degree);
// A new contiguous 2-D array (free with free_2d(array, 1)) of (p·ny + 1) × (p·nx + 1) holding c^p
double **polynomial_power_2d(double **c, xyi_t degrees, int p, xyi_t *degrees_out);
// out += c(s(x)) for a polynomial s of degree ns; out holds n·ns + 1 values
void polynomial_x_substitution(const double *c, int n, const double *s, int ns, double *out);
// out += c(sx(x), sy(y)) for 1-D polynomials sx, sy of degrees sdeg.x, sdeg.y; out holds
// (degrees.y·sdeg.y + 1) rows of (degrees.x·sdeg.x + 1) values
void polynomial_x_substitution_2d(double **c, xyi_t degrees, const double *sx, const double *sy, xyi_t sdeg,
                                  double **out);
