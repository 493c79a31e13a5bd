// Rectangles and triangles as plain value types: constructors, conversions to pixel bounds, corners, measures,
// builders, transformations and tests.
//
// Corners are opposite but not sorted; operations that need bounds take the per-axis minimum and maximum
// themselves unless they say they use the corners as given. A rect_t of NaN is the unset rectangle. recti_t
// holds inclusive pixel bounds: (0,0)-(9,4) is 10 pixels wide and 5 high.
//
// Sections: types; constructors and conversions; corners; measures; builders; transformations; tests.
#pragma once

#include <cmath>
#include <cstdint>

#include "vantorlib/core/vector_types.h"

// ---- Types ----

typedef struct
{
	xy_t p0, p1;
} rect_t;

typedef struct
{
	xyi_t p0, p1;
} recti_t;

typedef struct
{
	xyq_t p0, p1;
} rectq_t;

typedef struct
{
	xy_t a, b, c;
} triangle_t;

// ---- Constructors and conversions ----

static inline rect_t rect(xy_t p0, xy_t p1) { return {p0, p1}; }
static inline recti_t recti(xyi_t p0, xyi_t p1) { return {p0, p1}; }
static inline rectq_t rectq(xyq_t p0, xyq_t p1) { return {p0, p1}; }
static inline triangle_t triangle(xy_t a, xy_t b, xy_t c) { return {a, b, c}; }

// x + 0.5 for x >= 0 or NaN, x - 0.5 for negative x: truncating the result rounds half away from zero.
static inline double roundaway(double x) { return x < 0. ? x - 0.5 : x + 0.5; }

// Truncation toward zero into int32, saturating at the int32 limits; NaN gives 0.
static inline int32_t double_to_i32_sat(double v)
{
	if (!(v == v)) return 0;
	if (v >= 2147483647.) return INT32_MAX;
	if (v <= -2147483648.) return INT32_MIN;
	return (int32_t)v;
}

static inline recti_t rect_to_recti(rect_t r)
{
	return {{double_to_i32_sat(r.p0.x), double_to_i32_sat(r.p0.y)},
	        {double_to_i32_sat(r.p1.x), double_to_i32_sat(r.p1.y)}};
}

// Rounded in the current rounding mode (ties to even by default).
static inline recti_t rect_to_recti_round(rect_t r)
{
	return {{double_to_i32_sat(nearbyint(r.p0.x)), double_to_i32_sat(nearbyint(r.p0.y))},
	        {double_to_i32_sat(nearbyint(r.p1.x)), double_to_i32_sat(nearbyint(r.p1.y))}};
}

// Each coordinate times scale, rounded half away from zero (fixed-point pixel bounds).
static inline recti_t rect_to_recti_fixedpoint(rect_t r, double scale)
{
	return {{double_to_i32_sat(roundaway(r.p0.x * scale)), double_to_i32_sat(roundaway(r.p0.y * scale))},
	        {double_to_i32_sat(roundaway(r.p1.x * scale)), double_to_i32_sat(roundaway(r.p1.y * scale))}};
}

static inline rect_t recti_to_rect(recti_t r) { return {xyi_to_xy(r.p0), xyi_to_xy(r.p1)}; }

// ---- Corners ----

static inline xy_t rect_p01(rect_t r) { return xy(r.p0.x, r.p1.y); }
static inline xyi_t recti_p01(recti_t r) { return xyi(r.p0.x, r.p1.y); }
static inline xy_t rect_p10(rect_t r) { return xy(r.p1.x, r.p0.y); }
static inline xyi_t recti_p10(recti_t r) { return xyi(r.p1.x, r.p0.y); }

static inline void rect_set_p01(rect_t *r, xy_t p)
{
	r->p0.x = p.x;
	r->p1.y = p.y;
}

static inline void rect_set_p10(rect_t *r, xy_t p)
{
	r->p1.x = p.x;
	r->p0.y = p.y;
}

// ---- Measures (on the corners as given) ----

static inline xy_t get_rect_centre(rect_t r) { return xy((r.p0.x + r.p1.x) * 0.5, (r.p0.y + r.p1.y) * 0.5); }

// (p0 + p1) >> 1 per axis: a half rounds toward minus infinity.
static inline xyi_t get_recti_centre(recti_t r)
{
	return xyi((int32_t)(((int64_t)r.p0.x + r.p1.x) >> 1), (int32_t)(((int64_t)r.p0.y + r.p1.y) >> 1));
}

static inline xy_t get_rect_dim(rect_t r) { return abs_xy(sub_xy(r.p1, r.p0)); }

// p1 - p0 + 1 per axis, signed.
static inline xyi_t get_recti_dim(recti_t r) { return add_xyi(sub_xyi(r.p1, r.p0), xyi(1, 1)); }

static inline double get_rect_area(rect_t r) { return fabs((r.p1.x - r.p0.x) * (r.p1.y - r.p0.y)); }
static inline double rect_min_side(rect_t r) { return min_of_xy(get_rect_dim(r)); }
static inline double rect_max_side(rect_t r) { return max_of_xy(get_rect_dim(r)); }
static inline double rect_height_width_ratio(rect_t r) { return fabs((r.p1.y - r.p0.y) / (r.p1.x - r.p0.x)); }

// p0 holds the centre, p1 the absolute dimensions.
static inline rect_t get_rect_centred_coord(rect_t r) { return {get_rect_centre(r), get_rect_dim(r)}; }
static inline recti_t get_recti_centred_coord(recti_t r) { return {get_recti_centre(r), get_recti_dim(r)}; }

// p0 + (p1 - p0) * ratio per axis.
static inline xy_t get_rect_coord(rect_t r, xy_t ratio) { return add_xy(r.p0, mul_xy(sub_xy(r.p1, r.p0), ratio)); }
static inline xy_t pos_in_rect_by_ratio(rect_t r, xy_t ratio) { return get_rect_coord(r, ratio); }
static inline xy_t pos_to_rect_ratio(rect_t r, xy_t pos) { return div_xy(sub_xy(pos, r.p0), sub_xy(r.p1, r.p0)); }

// *dim = p1 - p0 (signed), *pos = p0 + ratio * dim; returns pos.
static inline xy_t rect_to_pos_dim(rect_t r, xy_t *pos, xy_t *dim, xy_t ratio)
{
	*dim = sub_xy(r.p1, r.p0);
	*pos = add_xy(r.p0, mul_xy(ratio, *dim));
	return *pos;
}

// ---- Builders ----

static inline rect_t make_rect_centred(xy_t centre, xy_t dim)
{
	xy_t h = mul_xy(dim, set_xy(0.5));
	return {sub_xy(centre, h), add_xy(centre, h)};
}

// off says where pos lies in the rectangle: 0 at p0, 1 at p1, 0.5 in the middle (per axis).
static inline rect_t make_rect_off(xy_t pos, xy_t dim, xy_t off)
{
	return {sub_xy(pos, mul_xy(dim, off)), add_xy(pos, mul_xy(dim, sub_xy(set_xy(1.), off)))};
}

static inline recti_t make_recti_off(xyi_t pos, xyi_t dim, xyi_t off)
{
	return {sub_xyi(pos, mul_xyi(dim, off)), add_xyi(pos, mul_xyi(dim, sub_xyi(xyi(1, 1), off)))};
}

// corner is the upper-left corner in a y-up world; the result is sorted.
static inline rect_t make_rect_ulcorner(xy_t corner, xy_t dim)
{
	dim = abs_xy(dim);
	return {xy(corner.x, corner.y - dim.y), xy(corner.x + dim.x, corner.y)};
}

// corner is the upper-right corner; the result is sorted.
static inline rect_t make_rect_urcorner(xy_t corner, xy_t dim) { return {sub_xy(corner, abs_xy(dim)), corner}; }

// The point at off in r stays; the new size is dim.
static inline rect_t resize_rect_around_offset(rect_t r, xy_t dim, xy_t off)
{
	xy_t a = add_xy(r.p0, mul_xy(sub_xy(r.p1, r.p0), off));
	return make_rect_off(a, dim, off);
}

// ---- Transformations ----

static inline rect_t sort_rect(rect_t r)
{
	minmax_xy(&r.p0, &r.p1);
	return r;
}

static inline recti_t sort_recti(recti_t r)
{
	minmax_xyi(&r.p0, &r.p1);
	return r;
}

static inline rect_t mul_rect(rect_t r, xy_t m) { return {mul_xy(r.p0, m), mul_xy(r.p1, m)}; }
static inline triangle_t mul_triangle(triangle_t t, xy_t m) { return {mul_xy(t.a, m), mul_xy(t.b, m), mul_xy(t.c, m)}; }
static inline recti_t rshift_recti(recti_t r, int s) { return {rshift_xyi(r.p0, s), rshift_xyi(r.p1, s)}; }
static inline rect_t rect_move(rect_t r, xy_t o) { return {add_xy(r.p0, o), add_xy(r.p1, o)}; }
static inline rect_t add_rect_xy(rect_t r, xy_t o) { return rect_move(r, o); }
static inline rect_t mad_rect_xy(rect_t r, xy_t m, xy_t a) { return {mad_xy(r.p0, m, a), mad_xy(r.p1, m, a)}; }

// Sorted, y negated: turns a y-up rectangle into a y-down one and back.
static inline rect_t rect_neg_y(rect_t r)
{
	r = sort_rect(r);
	return {xy(r.p0.x, -r.p1.y), xy(r.p1.x, -r.p0.y)};
}

// Sorted, same centre, absolute dimensions times m.
static inline rect_t rect_size_mul(rect_t r, xy_t m)
{
	return make_rect_centred(get_rect_centre(r), mul_xy(get_rect_dim(r), m));
}

// Sorted, same centre, m added on every side (a negative m shrinks).
static inline rect_t rect_add_margin(rect_t r, xy_t m)
{
	r = sort_rect(r);
	return {sub_xy(r.p0, m), add_xy(r.p1, m)};
}

static inline recti_t recti_add_margin(recti_t r, xyi_t m)
{
	r = sort_recti(r);
	return {sub_xyi(r.p0, m), add_xyi(r.p1, m)};
}

// Sorted, grown by 2m per axis, 2m * off of it below the minimum and 2m * (1 - off) above the maximum.
static inline rect_t rect_add_margin_offset(rect_t r, xy_t m, xy_t off)
{
	r = sort_rect(r);
	xy_t m2 = mul_xy(m, set_xy(2.));
	return {sub_xy(r.p0, mul_xy(m2, off)), add_xy(r.p1, mul_xy(m2, sub_xy(set_xy(1.), off)))};
}

// ---- Tests ----

// Equal bounds: swapped corners compare equal.
static inline int equal_rect(rect_t a, rect_t b)
{
	a = sort_rect(a);
	b = sort_rect(b);
	return equal_xy(a.p0, b.p0) && equal_xy(a.p1, b.p1);
}

// Each sorted coordinate of a fewer than ulp units in the last place from b's; coordinates of opposite signs
// are never close.
static inline int equal_ulp_rect(rect_t a, rect_t b, int64_t ulp)
{
	a = sort_rect(a);
	b = sort_rect(b);
	return equal_ulp_xy(a.p0, b.p0, ulp) && equal_ulp_xy(a.p1, b.p1, ulp);
}

static inline int isnan_rect(rect_t r) { return isnan_xy(r.p0) || isnan_xy(r.p1); }
static inline int is0_rect(rect_t r) { return is0_xy(r.p0) && is0_xy(r.p1); }
