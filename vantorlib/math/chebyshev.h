// Chebyshev series: evaluation, integration, the monomial coefficients of T_n and the Chebyshev nodes.
// A series of degree n is c[0..n] meaning c0 + Σ c_k·T_k(u) (constant term not halved), u in [−1, 1];
// an even series c[0..n] means Σ c_k·T_2k(u). 2-D series c[j][i] are coefficients of T_i(u)·T_j(v).
#pragma once

#include <atomic>

#include "vantorlib/core/ddouble.h"
#include "vantorlib/core/vector_types.h"

// When non-zero, every Chebyshev node (except chebyshev_node_q's) is divided by cos(π/2 / (mode + 1)), which
// puts the outermost node of a (mode + 1)-node set on ±1. 0 by default; set it before fitting starts.
extern std::atomic<double> chebyshev_node_edge_mode_degree;
// cos(π/2 / (mode + 1)) for the current edge mode, 1 when it is 0
double chebyshev_node_edge_factor(void);

// ---- Evaluation (Clenshaw) ----
double eval_chebyshev_polynomial(const double *c, int n, double u);
double eval_chebyshev_polynomial_float_coefs(const float *c, int n, double u);
double eval_chebyshev_polynomial_even(const double *c, int n, double u); // Σ c_k·T_2k(u)
ddouble_t eval_chebyshev_polynomial_q(const ddouble_t *c, int n, ddouble_t u);
ddouble_t eval_chebyshev_polynomial_even_q(const ddouble_t *c, int n, ddouble_t u);
xy_t eval_chebyshev_polynomial_xy(const xy_t *c, int n, xy_t u); // per component
double eval_chebyshev_polynomial_2d(double **c, xyi_t degrees, double u, double v);

// ---- Integration ----
// The antiderivative over an interval of the given width, a series of degree n + 1 written to out[1 .. n + 1];
// out[0], the integration constant, is left as it is.
void integrate_chebyshev_coefs(const double *c, int n, double *out, double width);
void integrate_chebyshev_coefs_q(const ddouble_t *c, int n, ddouble_t *out, ddouble_t width);

// ---- Monomial coefficients of T_n ----
double *chebyshev_coefs(int n); // a new array (free with free) of the n + 1 coefficients of T_n
// The n + 1 coefficients of T_n in the calling thread's cache; valid until a call in the same thread grows it
const double *chebyshev_coefs_cached(int n);
// out[j][i] = coefficient j of T_ny times coefficient i of T_nx; out is allocated (contiguous, free with
// free_2d(out, 1)) when NULL. Returns out.
double **chebyshev_coefs_2d(xyi_t degrees, double **out);

// ---- Nodes ----
// cos((k + 0.5)·π/count), divided by the edge factor when the edge mode is set; 0 when count < 1,
// k + 0.5 < 0 or k + 0.5 > count
double chebyshev_node(double count, double k);
// The same in double-double, without the edge mode
ddouble_t chebyshev_node_q(double count, double k);
