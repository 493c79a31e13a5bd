// The 8x8 discrete cosine transform of type II and its inverse (type III) of block image codecs, with the level
// shift of 128. A block is 64 doubles in row order, element (x, y) at y * 8 + x; frequencies (u, v) alike.
#pragma once

#include "vantorlib/core/vector_types.h"

// cos((2 n.x + 1) k.x pi / 16) * cos((2 n.y + 1) k.y pi / 16), computed directly
double dct_type_II_8x8_coef(xyi_t k, xyi_t n);
// The same product from a cosine table built once on first use (safe from any thread)
double dct_type_II_8x8_coef_lut(xyi_t k, xyi_t n);
// The product times 1/sqrt(2) when k.x is 0 and again when k.y is 0
double dct_type_III_8x8_coef(xyi_t k, xyi_t n);
// F(u, v) = 0.25 a(u) a(v) sum of (block(x, y) - 128) * coefficient; a(0) = 1/sqrt(2), else 1
double dct_type_II_cell(const double *block, xyi_t k);
// f(x, y) = 128 + 0.25 sum of a(u) a(v) coefs(u, v) * coefficient
double dct_type_III_cell(const double *coefs, xyi_t n);
void dct_type_II_8x8(const double *block, double *out);
void dct_type_III_8x8(const double *coefs, double *out);
