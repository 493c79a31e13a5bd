// A high-precision 2-D reference polynomial for the coverage of a gaussian-blurred polygon corner:
// F(x; y) = integral from 0 to x of erf(t y) e^(-t^2) / (2 sqrt(pi)) dt, computed in double-double on a
// 400 x 400 Chebyshev grid, normalised by type, and fitted by a 2-D Chebyshev series.
//   type 1: (F / y - G) / E, G = (1 - e^(-x^2)) / (2 pi), E = erf(x)^2 / 8 - G
//   type 2: ((type 1) / y^2 - 1) / x^2
//   type 3: F / (u^2 y), u = x / X the grid node
//   other:  F
#pragma once

#include "vantorlib/core/vector_types.h"

// A new contiguous 2-D array (free_2d(c, 1)) of Chebyshev coefficients c[ky][kx] up to degrees over
// [-X, X] x [-Y, Y]. Slow: 160,000 double-double erf and gaussian values.
double **erf_polygon_ref_polynomial(xyi_t degrees, int type, double X, double Y);
// The type's polynomial of degrees (40, 21) over [-3.1, 3.1] x [-1.1, 1.1] at (x, y); each type's polynomial is
// built once, on its first use (safe from any thread), and kept.
double eval_erf_polygon_ref_polynomial(int type, double x, double y);
