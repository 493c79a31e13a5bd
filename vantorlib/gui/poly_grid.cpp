// Polynomial grids.
#include "vantorlib/gui/poly_grid.h"

#include <cmath>

#include "vantorlib/graphics/draw_common.h"
#include "vantorlib/graphics/framebuffer.h"

// Draws a surface made of polynomial pieces into the linear raster: each pixel picks a grid cell,
// evaluates that cell's polynomial relative to the cell's origin and blends by the squared value.
// Evaluation nests Horner's scheme, u inside v, over rows of degree.x + 1 coefficients; with
// degree (1, 1), the values 1, 2, 3, 4 mean 1 + 2u + 3v + 4uv.
double eval_polynomial_2d_flat_array(const double *c, xyi_t degree, double u, double v)
{
	if (c == NULL || degree.x < 0 || degree.y < 0) return 0.;
	const int row = degree.x + 1;
	double acc = 0.;
	for (int j = degree.y; j >= 0; j--)
	{
		const double *r = &c[(size_t)j * row];
		double p = 0.;
		for (int i = degree.x; i >= 0; i--) p = p * u + r[i];
		acc = acc * v + p;
	}
	return acc;
}

// The negated test also sends NaN to cell 0, and clamping before the cast avoids overflow. With
// count 4, 3.7 and 9 both give 3.
static int clamp_cell(double v, int count)
{
	if (!(v >= 0.)) return 0;
	if (v >= count - 1) return count - 1;
	return (int)v;
}

void draw_polynomial_grid_lrgb(const poly_grid_t *grid, lrgb_t colour, blend_func_t blend, double x, double y,
                               double scale)
{
	framebuffer_t *f = direct_lrgb_target();
	if (f == NULL || grid == NULL || grid->cell == NULL || grid->cells_x < 1 || grid->cells_y < 1 || blend == NULL)
		return;
	if (!(scale > 0.)) return;
	const double s = scale;
	double x0 = floor(x + grid->x0 * s), x1 = ceil(x + grid->x1 * s);
	// Raster y runs down, so the grid's upper edge y1 gives the first row: y 100, y1 2 and scale
	// 10 start at row 80.
	double y0 = floor(y - grid->y1 * s), y1 = ceil(y - grid->y0 * s);
	x0 = fmax(x0, 0.), y0 = fmax(y0, 0.);
	x1 = fmin(x1, f->w - 1.), y1 = fmin(y1, f->h - 1.);
	// Nothing remains when the grid lies wholly outside the raster.
	if (!(x0 <= x1 && y0 <= y1)) return;

	for (int py = (int)y0; py <= (int)y1; py++)
		for (int px = (int)x0; px <= (int)x1; px++)
		{
			const double u = (px - x) / s, v = (y - py) / s;
			const int col = clamp_cell((u - grid->x0) * grid->cells_per_unit_x, grid->cells_x);
			const int row = clamp_cell((v - grid->y0) * grid->cells_per_unit_y, grid->cells_y);
			const poly_grid_cell_t *cell = &grid->cell[row][col];
			const double value = eval_polynomial_2d_flat_array(cell->c, cell->degree, u - cell->origin.x,
			                                                   v - cell->origin.y);
			// Squaring makes -0.5 and 0.5 both weigh 0.25.
			blend(&f->r.lrgb[(size_t)py * f->w + px], colour, weight_to_ratio(value * value));
		}
}

void draw_polynomial_grid(const poly_grid_t *grid, lrgb_t colour, blend_func_t blend, double x, double y, double scale)
{
	if (fb == NULL || fb->use_drawq || fb->use_dqnq || fb->r.use_frgb) return;
	draw_polynomial_grid_lrgb(grid, colour, blend, x, y, scale);
}
