// Polynomial grids: a glyph's intensity field, one 2-D polynomial per cell, drawn pixel by pixel.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/gui/vector_font.h"

// The sum of c[j][i] u^i v^j, coefficients row by row with degree.x + 1 per row (Horner's rule in both).
double eval_polynomial_2d_flat_array(const double *c, xyi_t degree, double u, double v);
// The grid at glyph origin (x, y) in pixels with scale s into the lrgb plane of fb: each pixel blended with colour
// at the square of its cell's value.
void draw_polynomial_grid_lrgb(const poly_grid_t *grid, lrgb_t colour, blend_func_t blend, double x, double y,
                               double scale);
// The same, nothing on a draw queue or a float plane.
void draw_polynomial_grid(const poly_grid_t *grid, lrgb_t colour, blend_func_t blend, double x, double y, double scale);
