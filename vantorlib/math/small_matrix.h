// Determinant, inverse and product of small dense matrices (arrays of doubles in row order), and the
// inverse-square pull between bodies with a semi-implicit Euler step.
#pragma once

#include "vantorlib/core/vector_types.h"

// Determinant of the n x n matrix whose rows start every stride elements, by cofactor expansion along the first
// row (cost n!); m[0] when n is 1, 1 for n below 1 (the empty matrix).
double matrix_determinant(const double *m, int n, int stride);
// out = inverse of the n x n matrix m (transposed cofactors over the determinant). A zero determinant fills out
// with zeros and prints "Determinant of the matrix is 0".
void matrix_inverse(const double *m, double *out, int n);
// out (rows x cols) = a (rows x inner) * b (inner x cols)
void matrix_multiplication(const double *a, const double *b, double *out, int rows, int inner, int cols);

// acc += strength / d^2 * (q - p) / d with d = |q - p|; nothing when p and q coincide
void add_body_force_xy(xy_t *acc, xy_t p, xy_t q, double strength);
void add_body_force_xyz(xyz_t *acc, double strength, xyz_t p, xyz_t q);
// vel += acc dt, then pos += vel dt
void physical_integration_xy(xy_t *pos, xy_t *vel, xy_t acc, double dt);
void physical_integration_xyz(xyz_t *pos, xyz_t *vel, xyz_t acc, double dt);
