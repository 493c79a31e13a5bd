// Polynomial fitting: interpolation through points, Chebyshev analysis by a discrete cosine transform on
// Chebyshev nodes (double and double-double), conversion of a series on [a, b] into coefficients in x (1-D and
// 2-D), a minimax refinement and digit reduction.
//
// Sample order: sample i of N is taken at d_i = chebyshev_node(N, i) mapped to x_i = (d_i·0.5 + 0.5)·(b − a) + a,
// so sample 0 lies next to b. Every function here that takes samples expects this order. 2-D sample grids are
// s[row j][column i], rows along y; counts and degrees are xyi_t.
// The cosine of the analysis is a parameter: a function of an angle in turns (cos_tr or a fast cosine).
#pragma once

#include "vantorlib/core/ddouble.h"
#include "vantorlib/core/vector_types.h"

typedef double (*polyfit_cos_func_t)(double turns);

// ---- Interpolation ----
// The polynomial of degree n (up to 30) through the n + 1 points (Lagrange's formula)
void polynomial_fit_on_points(const xy_t *points, double *c, int n);
// f sampled on the n + 1 Chebyshev nodes of [a, b], then polynomial_fit_on_points
void polynomial_fit_on_function(double (*f)(double), double *c, int n, double a, double b);

// ---- Chebyshev analysis ----
// c_k of N samples: (1/N)·Σ_i cos(k·(i + 0.5)/(2N) turns)·s[i], doubled when k ≥ 1
double chebyshev_multiplier_by_dct(const double *s, int N, int k, polyfit_cos_func_t cos_func);
ddouble_t chebyshev_multiplier_by_dct_q(const ddouble_t *s, int N, int k);             // in double-double with cos_tr_q
double *polynomial_function_to_points(double (*f)(double), int N, double a, double b); // new array (free)
ddouble_t *polynomial_function_to_points_dq(double (*f)(double), int N, double a, double b); // low parts 0
// out[0 .. n] = c_0 .. c_n of f on [a, b] from N samples
void chebyshev_analysis_on_function(double (*f)(double), double *out, int n, int N, polyfit_cos_func_t cos_func,
                                    double a, double b);
void chebyshev_analysis_on_function_dq(double (*f)(double), ddouble_t *out, int n, int N, double a, double b);

// ---- Fits in x ----
// c[0 .. n]: the polynomial in x equal to Σ_(k ≤ n) c_k·T_k(u), u = −1 + 2·(x − a)/(b − a), from N samples
void polynomial_fit_on_points_by_dct(const double *s, int N, double *c, int n, polyfit_cos_func_t cos_func, double a,
                                     double b);
void polynomial_fit_on_function_by_dct_count(double (*f)(double), double *c, int n, int N, polyfit_cos_func_t cos_func,
                                             double a, double b);
void polynomial_fit_on_function_by_dct(double (*f)(double), double *c, int n, polyfit_cos_func_t cos_func, double a,
                                       double b); // N = 1000

// ---- Two dimensions ----
// c_(kx,ky) of a sample grid (the standard cosine)
double chebyshev_multiplier_by_dct_2d(double **s, xyi_t counts, xyi_t k);
// A new contiguous 2-D array (free_2d(array, 1)) of c[ky][kx] for ky ≤ degrees.y, kx ≤ degrees.x
double **chebyshev_fit_on_points_by_dct_2d(double **s, xyi_t counts, xyi_t degrees);
// out (zeroed first, degrees.y + 1 rows of degrees.x + 1) receives the coefficients in x and y of
// Σ ch[ky][kx]·T_kx(u)·T_ky(v), u and v mapping [x0, x1] and [y0, y1] onto [−1, 1]
void chebyshev_coefs_to_polynomial_2d(double **ch, xyi_t degrees, double **out, double x0, double y0, double x1,
                                      double y1);
// The two steps above; out is allocated (contiguous) when NULL and returned
double **polynomial_fit_on_points_by_dct_2d(double **s, xyi_t counts, double **out, xyi_t degrees, double x0, double y0,
                                            double x1, double y1);
// A new contiguous grid s[j][i] = f(x_i, y_j) on Chebyshev nodes
double **polynomial_function_to_point_2d(double (*f)(double, double), xyi_t counts, double x0, double y0, double x1,
                                         double y1);
// f sampled on a 1000 × 1000 node grid, then polynomial_fit_on_points_by_dct_2d
double **polynomial_fit_on_function_by_dct_2d(double (*f)(double, double), double **out, xyi_t degrees, double x0,
                                              double y0, double x1, double y1);

// ---- Minimax refinement ----
// A degree-n fit of f on [a, b] refined towards the equal-ripple polynomial; progress on standard output, curves in
// the debug graphs (cleared first).
void polynomial_fit_on_function_by_dct_minmax(double (*f)(double), double *c, int n, double a, double b);
// One refinement step for the error curve err of N samples: the envelope env and the correction curve bcurve;
// weight is scratch of N values, xs the node positions
void error_curve_transform(double (*f)(double), int N, const double *c, int n, const double *err, double *env, double a,
                           double b, double *weight, double *bcurve, const double *xs, int iteration);
// The factor k for which fs − (ps + k·bcurve projected on degree n) has the smallest largest error; candidate and
// projected are scratch of N values
double minmax_find_k(int N, const double *fs, const double *ps, const double *bcurve, double *candidate,
                     double *projected, int n);

// ---- Digit reduction ----
// Rounds each coefficient to as few significant decimal digits (starting from digits) as keep the absolute error
// over [a, b] within factor times the error before that coefficient; returns the final error
double reduce_digits(double (*f)(double), double *c, int n, double a, double b, double factor, int digits);
double reduce_digits_2d(double (*f)(double, double), double **c, xyi_t degrees, double x0, double y0, double x1,
                        double y1, double factor, int digits);
