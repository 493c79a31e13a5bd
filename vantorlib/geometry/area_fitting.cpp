/*
 * Places, scales and tiles rectangles inside one another, and derives the scale and offset pairs
 * that carry coordinates between them. A pair means result = scale * point + offset, taken per
 * axis. The fitting calls that return a rectangle share place_in_area, while the tiling calls
 * share one grid search, with rectangles first turned into unit squares. The Hilbert curve pair at
 * the end converts between a cell and its rank along the curve. Nothing is kept between calls.
 */
#include "vantorlib/geometry/area_fitting.h"

#include <cmath>

#include "vantorlib/math/bit_tricks.h"

// Maps b onto a, centre to centre. With keep_aspect the smaller ratio serves both axes: b of 10 x
// 10 into a of 100 x 50, both from the origin, gives scale 5 and offset (25, 0).
xy_t area_to_area_transform(xy_t *scale, xy_t *offset, int keep_aspect, rect_t a, rect_t b)
{
	xy_t s = div_xy_0(get_rect_dim(a), get_rect_dim(b));
	if (keep_aspect) s = set_xy(min_of_xy(s));
	xy_t o = sub_xy(get_rect_centre(a), mul_xy(get_rect_centre(b), s));
	if (scale) *scale = s;
	if (offset) *offset = o;
	return o;
}

xy_t fit_unscaled_rect(double *scale, rect_t a, rect_t b)
{
	xy_t s;
	xy_t o = area_to_area_transform(&s, NULL, 1, a, b);
	if (scale) *scale = s.x;
	return o;
}

xy_t fit_into_area(double *scale, double margin, rect_t a, rect_t b)
{
	// The margin is in b's units and so is scaled too: 8 x 8 with margin 1 in 100 x 100 gives
	// scale 10, leaving 10 on each side.
	xy_t s = div_xy_0(get_rect_dim(a), add_xy(get_rect_dim(b), set_xy(2. * margin)));
	double sc = min_of_xy(s);
	if (scale) *scale = sc;
	return sub_xy(get_rect_centre(a), mul_xy(set_xy(sc), get_rect_centre(b)));
}

void rect_mapping_scale_offset(xy_t *scale, xy_t *offset, rect_t a, rect_t b)
{
	// Corner differences keep their sign, so a mirrored range gives a negative scale: 0..10 onto
	// 100..0 is scale -10, offset 100.
	xy_t s = div_xy(sub_xy(a.p1, a.p0), sub_xy(b.p1, b.p0));
	*scale = s;
	*offset = sub_xy(a.p0, mul_xy(s, b.p0));
}

// The scale is inverted first because the new offset is -offset times the new scale: (4, 8)
// becomes (0.25, -2).
void inverse_scale_offset(xy_t *scale, xy_t *offset)
{
	*scale = inv_xy(*scale);
	*offset = neg_xy(mul_xy(*offset, *scale));
}

// Row 0 lies at the p1.y end, so y runs downwards. For 5 columns over 0..10, centres puts them at
// 0, 2.5 .. 10 and needs a dim of at least 2; otherwise they sit mid-cell at 1, 3 .. 9.
void rect_range_and_dim_to_scale_offset(xyi_t dim, xy_t *scale, xy_t *offset, int centres, rect_t range)
{
	xy_t s, o;
	if (centres)
	{
		s.x = (range.p1.x - range.p0.x) / (dim.x - 1.);
		s.y = (range.p0.y - range.p1.y) / (dim.y - 1.);
		o = xy(range.p0.x, range.p1.y);
	}
	else
	{
		s.x = (range.p1.x - range.p0.x) / dim.x;
		s.y = (range.p0.y - range.p1.y) / dim.y;
		o = xy(range.p0.x + 0.5 * s.x, range.p1.y + 0.5 * s.y);
	}
	*scale = s;
	*offset = o;
}

void rect_range_and_dim_to_scale_offset_inv(xyi_t dim, xy_t *scale, xy_t *offset, int centres, rect_t range)
{
	rect_range_and_dim_to_scale_offset(dim, scale, offset, centres, range);
	inverse_scale_offset(scale, offset);
}

// The rectangle of size size placed inside area at off.
static rect_t place_in_area(xy_t size, xy_t off, rect_t area)
{
	area = sort_rect(area);
	// off shares out the spare room: 0 is the p0 side, 0.5 centred, 1 the p1 side. A size larger
	// than the area makes that room negative and spreads the overhang likewise.
	xy_t p0 = add_xy(area.p0, mul_xy(off, sub_xy(get_rect_dim(area), size)));
	return sort_rect(rect(p0, add_xy(p0, size)));
}

rect_t fit_rect_in_area(xy_t dim, xy_t off, rect_t area)
{
	double s = min_of_xy(div_xy(get_rect_dim(area), dim));
	return place_in_area(mul_xy(set_xy(s), dim), off, area);
}

rect_t fit_rect_containing_area(xy_t dim, xy_t off, rect_t area)
{
	// The larger ratio covers the area: 4 x 3 over 8 x 3 becomes 8 x 6, where fit_rect_in_area
	// keeps 4 x 3.
	double s = max_of_xy(div_xy(get_rect_dim(area), dim));
	return place_in_area(mul_xy(set_xy(s), dim), off, area);
}

rect_t get_subdiv_area(rect_t area, xy_t frac, xy_t off)
{
	return place_in_area(mul_xy(frac, get_rect_dim(area)), off, area);
}

xy_t make_dim_from_area_and_aspect_ratio(double area, xy_t ratio)
{
	// From w * h = area and w / h = ratio.x / ratio.y: area 48 at 4:3 gives h = 6, w = 8.
	double h = sqrt(ratio.y * area / ratio.x);
	return xy(area / h, h);
}

// Columns c0 and rows r0 of squares of side sqrt(w h / n), at least 1 and at most n each.
static void squares_start_grid(int n, xy_t area, int *c0, int *r0)
{
	double s0 = sqrt(area.x * area.y / n);
	double c = floor(area.x / s0), r = floor(area.y / s0);
	*c0 = c < 1. ? 1 : (c > n ? n : (int)c);
	*r0 = r < 1. ? 1 : (r > n ? n : (int)r);
}

static double fit_n_squares_fullarg(int n, xyi_t *grid, xy_t area, int fill_x)
{
	double smaller = min_of_xy(area);
	// The negated comparison also catches NaN.
	if (n <= 1 || !(area.x > 0. && area.y > 0.) || !isfinite_xy(area))
	{
		if (grid) *grid = xyi(1, 1);
		return smaller;
	}

	int c0, r0, taken = 0;
	squares_start_grid(n, area, &c0, &r0);
	double best = 0., min_width = u64_as_double(double_as_u64(area.x) - 40);
	xyi_t best_grid = xyi(1, 1);
	// Doubling each start count exceeds its unrounded value, so some grid in range holds n. Five
	// squares in 30 x 20 start at 2 x 1 and end at 3 x 2 with side 10.
	for (int64_t c = c0; c <= 2 * (int64_t)c0; c++)
		for (int64_t r = r0; r <= 2 * (int64_t)r0; r++)
		{
			if (c * r < n) continue;
			double side = fmin(area.x / c, area.y / r);
			int better = fill_x ? (!taken || (side > best && c * side >= min_width)) : side > best;
			if (better)
			{
				best = side;
				best_grid = xyi((int32_t)c, (int32_t)r);
				taken = 1;
			}
		}
	if (grid) *grid = best_grid;
	return best;
}

double fit_n_squares_in_area(int n, xyi_t *grid, xy_t area) { return fit_n_squares_fullarg(n, grid, area, 0); }

double fit_n_squares_in_area_fill_x(int n, xyi_t *grid, xy_t area) { return fit_n_squares_fullarg(n, grid, area, 1); }

xy_t fit_n_rects_in_area(int n, xyi_t *grid, xy_t area, xy_t rect_dim)
{
	// Dividing by rect_dim makes each rectangle a unit square; the side found then scales it back.
	return mul_xy(set_xy(fit_n_squares_in_area(n, grid, div_xy(area, rect_dim))), rect_dim);
}

xy_t fit_n_rects_in_area_fill_x(int n, xyi_t *grid, xy_t area, xy_t rect_dim)
{
	return mul_xy(set_xy(fit_n_squares_in_area_fill_x(n, grid, div_xy(area, rect_dim))), rect_dim);
}

xyi_t get_dim_of_tile(xyi_t dim, xyi_t tile_dim, xyi_t index)
{
	// Tiles at the far edge are cut: 100 wide in tiles of 32 leaves 4 for index 3.
	return min_xyi(tile_dim, sub_xyi(dim, mul_xyi(index, tile_dim)));
}

void hilbert_curve_rotate(int32_t s, xyi_t *p, xyi_t r)
{
	if (r.y != 0) return;
	if (r.x == 1) *p = xyi(s - 1 - p->x, s - 1 - p->y);
	*p = xyi(p->y, p->x);
}

// n must be a power of two. Each level adds s * s cells per quadrant passed; for n = 4, (3, 0)
// gives 12 + 3 = 15.
int64_t hilbert_curve_coord_to_index(int32_t n, xyi_t p)
{
	int64_t d = 0;
	if (n < 2) return 0;
	for (int32_t s = n / 2; s > 0; s /= 2)
	{
		xyi_t r = xyi((p.x & s) != 0, (p.y & s) != 0);
		d += (int64_t)s * s * ((3 * r.x) ^ r.y);
		// Bits of p at s and above are left in, since later levels test only lower bits, which s -
		// 1 - p still inverts correctly.
		hilbert_curve_rotate(s, &p, r);
	}
	return d;
}

xyi_t hilbert_curve_index_to_coord(int32_t n, int64_t d)
{
	xyi_t p = xyi(0, 0);
	int64_t t = d;
	for (int32_t s = 1; s < n; s *= 2)
	{
		xyi_t r;
		r.x = (int32_t)(1 & (t / 2));
		r.y = (int32_t)(1 & (t ^ r.x));
		// p still lies within the s-sized square here, so it must be turned before the quadrant's
		// offset is added.
		hilbert_curve_rotate(s, &p, r);
		p.x += s * r.x;
		p.y += s * r.y;
		t /= 4;
	}
	return p;
}
