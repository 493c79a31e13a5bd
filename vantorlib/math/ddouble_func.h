// Elementary functions of double-double numbers, accurate to about 32 significant digits (absolute for the
// periodic functions and erf, relative for sqrt and the exponentials). Arguments are reduced exactly in
// double-double and a Chebyshev series of double-double coefficients is evaluated, or a double estimate is
// refined by Halley steps. Pure functions over constant tables.
#pragma once

#include "vantorlib/core/ddouble.h"

// Double-double constants used by the reductions
static const ddouble_t DDOUBLE_PI = {3.141592653589793, 1.2246467991473532e-16};
static const ddouble_t DDOUBLE_1_2PI = {0.15915494309189535, -9.839338337591243e-18};
static const ddouble_t DDOUBLE_LOG2E = {1.4426950408889634, 2.0355273740931033e-17};

ddouble_t sqrt_q(ddouble_t x);     // √x; 0 for 0, +inf for +inf, (NaN, NaN) for x < 0 or NaN
ddouble_t cos_tr_q(ddouble_t t);   // cos(2π·t), t in turns; NaN for a non-finite t
ddouble_t sin_tr_q(ddouble_t t);   // sin(2π·t) = cos_tr_q(t − 0.25)
ddouble_t cos_q(ddouble_t x);      // cos(x), x in radians
ddouble_t sin_q(ddouble_t x);      // sin(x), x in radians
ddouble_t asin_q(ddouble_t x);     // arcsin(x) in radians; (NaN, NaN) for abs(x) > 1
ddouble_t exp2_q(ddouble_t x);     // 2^x; 0 (or a subnormal) far below −1022, +inf from 1024 on, NaN for NaN
ddouble_t exp_q(ddouble_t x);      // e^x = exp2_q(x·log2(e))
ddouble_t gaussian_q(ddouble_t x); // e^(−x²)
ddouble_t erf_q(ddouble_t x);      // the error function, odd in x, ±1 for large abs(x)
