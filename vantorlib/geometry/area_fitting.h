// Placing one area inside another: scale and offset mappings between rectangles, fitting an aspect ratio into or
// around an area, grids of n equal squares or rectangles, edge tiles, and the Hilbert curve over an n x n grid.
// A scale and offset pair maps q of the source frame to q * scale + offset in the destination, per axis.
#pragma once

#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"

// ---- Mapping one rectangle onto another ----
// b onto a, centre to centre: scale = abs(a size) / abs(b size) (0 where b has no extent), with keep_aspect
// the smaller on both axes; offset = centre(a) - centre(b) * scale. Writes what is asked; returns the offset.
xy_t area_to_area_transform(xy_t *scale, xy_t *offset, int keep_aspect, rect_t a, rect_t b);
// area_to_area_transform with keep_aspect; writes the single scale when asked, returns the offset.
xy_t fit_unscaled_rect(double *scale, rect_t a, rect_t b);
// b grown by margin on every side, fitted into a keeping its aspect, centred; writes the scale when asked.
xy_t fit_into_area(double *scale, double margin, rect_t a, rect_t b);
// b onto a corner to corner, signs kept: scale = (a.p1 - a.p0) / (b.p1 - b.p0), offset = a.p0 - scale b.p0.
void rect_mapping_scale_offset(xy_t *scale, xy_t *offset, rect_t a, rect_t b);
// The inverse mapping, in place.
void inverse_scale_offset(xy_t *scale, xy_t *offset);
// Pixel coordinates of an image of size dim to the world rectangle range, y flipped; with centres the range
// spans the centres of the first and last pixels, else their outer edges.
void rect_range_and_dim_to_scale_offset(xyi_t dim, xy_t *scale, xy_t *offset, int centres, rect_t range);
void rect_range_and_dim_to_scale_offset_inv(xyi_t dim, xy_t *scale, xy_t *offset, int centres, rect_t range);

// ---- Fitting an aspect ratio ----
// The largest rectangle of the aspect of dim inside area, placed at off (0.5 centres); sorted.
rect_t fit_rect_in_area(xy_t dim, xy_t off, rect_t area);
// The smallest rectangle of the aspect of dim that covers area.
rect_t fit_rect_containing_area(xy_t dim, xy_t off, rect_t area);
// The rectangle of size frac * abs(area size) placed inside area at off.
rect_t get_subdiv_area(rect_t area, xy_t frac, xy_t off);
// (w, h) with w h = area and w / h = ratio.x / ratio.y.
xy_t make_dim_from_area_and_aspect_ratio(double area, xy_t ratio);

// ---- Grids and tiles ----
// Side of the largest equal squares of which at least n fit in a grid in the size area; the grid's columns and
// rows are written when grid is given. An empty area gives a 1 x 1 grid and the smaller side.
double fit_n_squares_in_area(int n, xyi_t *grid, xy_t area);
// The same, preferring grids whose columns fill the width.
double fit_n_squares_in_area_fill_x(int n, xyi_t *grid, xy_t area);
// The same for rectangles of the aspect rect_dim; the result is their size.
xy_t fit_n_rects_in_area(int n, xyi_t *grid, xy_t area, xy_t rect_dim);
xy_t fit_n_rects_in_area_fill_x(int n, xyi_t *grid, xy_t area, xy_t rect_dim);
// Size of tile index of a grid of tile_dim tiles over dim (edge tiles are cut).
xyi_t get_dim_of_tile(xyi_t dim, xyi_t tile_dim, xyi_t index);

// ---- Hilbert curve (n a power of two) ----
// Position along the curve of cell p; 0 when n < 2.
int64_t hilbert_curve_coord_to_index(int32_t n, xyi_t p);
// Cell at position d.
xyi_t hilbert_curve_index_to_coord(int32_t n, int64_t d);
// The quadrant turn: when r.y is 0, mirror p in an s-sized quadrant if r.x is 1, then swap its coordinates.
void hilbert_curve_rotate(int32_t s, xyi_t *p, xyi_t r);
