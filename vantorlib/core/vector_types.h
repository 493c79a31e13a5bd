// Small vector value types: 2-D and 3-D vectors of doubles, floats, ints and double-doubles.
// Every operation is a small pure function taking and returning values; integer operations on
// xyi_t wrap in 32-bit two's complement and integer division truncates toward zero.
// Index: Wrapping int32 helpers (no signed overflow), Constructors and conversions, Component-wise arithmetic,
//   Function appliers (components evaluated in the order x, y, z), Whole-vector predicates and reductions, Scalar
//   swaps and limits, Type-specific operations, Double-double basics used by the vector types, 3×3 matrices.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

typedef struct
{
	double hi, lo;
} ddouble_t;

typedef struct
{
	double x, y;
} xy_t;
typedef struct
{
	float x, y;
} xyf_t;
typedef struct
{
	double x, y, z;
} xyz_t;
typedef struct
{
	int32_t x, y;
} xyi_t;
typedef struct
{
	ddouble_t x, y;
} xyq_t;
typedef struct
{
	xyz_t x, y, z;
} matrix_t;

static inline ddouble_t ddouble(double v) { return {v, 0.}; }
static inline xy_t xy(double x, double y) { return {x, y}; }
static inline xyf_t xyf(float x, float y) { return {x, y}; }
static inline xyz_t xyz(double x, double y, double z) { return {x, y, z}; }
static inline xyi_t xyi(int32_t x, int32_t y) { return {x, y}; }
static inline xyq_t xyq(ddouble_t x, ddouble_t y) { return {x, y}; }

// ---- Wrapping int32 helpers (no signed overflow) ----

static inline int32_t vt_wrap_add_i32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
static inline int32_t vt_wrap_sub_i32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
static inline int32_t vt_wrap_mul_i32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
static inline int32_t vt_wrap_div_i32(int32_t a, int32_t b) { return b == -1 ? vt_wrap_sub_i32(0, a) : a / b; }

// ---- Constructors and conversions ----

static inline xy_t set_xy(double v) { return {v, v}; }
static inline xyf_t set_xyf(float v) { return {v, v}; }
static inline xyz_t set_xyz(double v) { return {v, v, v}; }
static inline xyi_t set_xyi(int32_t v) { return {v, v}; }
static inline xyq_t set_xyq(ddouble_t v) { return {v, v}; }

static inline xyf_t xy_to_xyf(xy_t v) { return {(float)v.x, (float)v.y}; }
static inline xy_t xyf_to_xy(xyf_t v) { return {v.x, v.y}; }
static inline xy_t xyz_to_xy(xyz_t v) { return {v.x, v.y}; }
static inline xyz_t xy_to_xyz(xy_t v) { return {v.x, v.y, 0.}; }
static inline xyz_t xyi_to_xyz(xyi_t v) { return {(double)v.x, (double)v.y, 0.}; }
static inline xy_t xyi_to_xy(xyi_t v) { return {(double)v.x, (double)v.y}; }
static inline xyi_t xy_to_xyi(xy_t v) { return {(int32_t)v.x, (int32_t)v.y}; } // truncates toward zero
static inline xy_t xyq_to_xy(xyq_t v) { return {v.x.hi, v.y.hi}; }
static inline xyq_t xy_to_xyq(xy_t v) { return {{v.x, 0.}, {v.y, 0.}}; }

static inline void xy_to_v(xy_t v, double *x, double *y)
{
	*x = v.x;
	*y = v.y;
}
static inline void xyz_to_v(xyz_t v, double *x, double *y, double *z)
{
	*x = v.x;
	*y = v.y;
	*z = v.z;
}
static inline void xyi_to_v(xyi_t v, int32_t *x, int32_t *y)
{
	*x = v.x;
	*y = v.y;
}
static inline void xyq_to_v(xyq_t v, ddouble_t *x, ddouble_t *y)
{
	*x = v.x;
	*y = v.y;
}

// ---- Component-wise arithmetic ----

static inline xy_t add_xy(xy_t a, xy_t b) { return {a.x + b.x, a.y + b.y}; }
static inline xy_t sub_xy(xy_t a, xy_t b) { return {a.x - b.x, a.y - b.y}; }
static inline xy_t mul_xy(xy_t a, xy_t b) { return {a.x * b.x, a.y * b.y}; }
static inline xy_t div_xy(xy_t a, xy_t b) { return {a.x / b.x, a.y / b.y}; }

static inline xyf_t add_xyf(xyf_t a, xyf_t b) { return {a.x + b.x, a.y + b.y}; }
static inline xyf_t sub_xyf(xyf_t a, xyf_t b) { return {a.x - b.x, a.y - b.y}; }
static inline xyf_t mul_xyf(xyf_t a, xyf_t b) { return {a.x * b.x, a.y * b.y}; }
static inline xyf_t div_xyf(xyf_t a, xyf_t b) { return {a.x / b.x, a.y / b.y}; }

static inline xyz_t add_xyz(xyz_t a, xyz_t b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
static inline xyz_t sub_xyz(xyz_t a, xyz_t b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
static inline xyz_t mul_xyz(xyz_t a, xyz_t b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
static inline xyz_t div_xyz(xyz_t a, xyz_t b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }

static inline xyi_t add_xyi(xyi_t a, xyi_t b) { return {vt_wrap_add_i32(a.x, b.x), vt_wrap_add_i32(a.y, b.y)}; }
static inline xyi_t sub_xyi(xyi_t a, xyi_t b) { return {vt_wrap_sub_i32(a.x, b.x), vt_wrap_sub_i32(a.y, b.y)}; }
static inline xyi_t mul_xyi(xyi_t a, xyi_t b) { return {vt_wrap_mul_i32(a.x, b.x), vt_wrap_mul_i32(a.y, b.y)}; }
static inline xyi_t div_xyi(xyi_t a, xyi_t b) { return {vt_wrap_div_i32(a.x, b.x), vt_wrap_div_i32(a.y, b.y)}; }

static inline xy_t neg_xy(xy_t a) { return {-a.x, -a.y}; }
static inline xyz_t neg_xyz(xyz_t a) { return {-a.x, -a.y, -a.z}; }
static inline xyi_t neg_xyi(xyi_t a) { return {vt_wrap_sub_i32(0, a.x), vt_wrap_sub_i32(0, a.y)}; }

static inline xy_t inv_xy(xy_t a) { return {1. / a.x, 1. / a.y}; }
static inline xyz_t inv_xyz(xyz_t a) { return {1. / a.x, 1. / a.y, 1. / a.z}; }
// 1.0/a truncated back to int32: only ±1 give a non-zero component (0 gives 0).
static inline int32_t vt_inv_i32(int32_t a) { return a == 0 ? 0 : (int32_t)(1. / a); }
static inline xyi_t inv_xyi(xyi_t a) { return {vt_inv_i32(a.x), vt_inv_i32(a.y)}; }

static inline xy_t abs_xy(xy_t a) { return {std::fabs(a.x), std::fabs(a.y)}; }
static inline xyf_t abs_xyf(xyf_t a) { return {std::fabs(a.x), std::fabs(a.y)}; }
static inline xyz_t abs_xyz(xyz_t a) { return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)}; }

// −1, 0 or +1; NaN gives 0.
static inline double vt_sign_d(double v) { return (double)((v > 0.) - (v < 0.)); }
static inline xy_t sign_xy(xy_t a) { return {vt_sign_d(a.x), vt_sign_d(a.y)}; }
static inline xyz_t sign_xyz(xyz_t a) { return {vt_sign_d(a.x), vt_sign_d(a.y), vt_sign_d(a.z)}; }

// a < b ? a : b, so a NaN in a yields b's component.
static inline xy_t min_xy(xy_t a, xy_t b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y}; }
static inline xy_t max_xy(xy_t a, xy_t b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y}; }
static inline xyz_t min_xyz(xyz_t a, xyz_t b)
{
	return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
static inline xyz_t max_xyz(xyz_t a, xyz_t b)
{
	return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}
static inline xyi_t min_xyi(xyi_t a, xyi_t b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y}; }
static inline xyi_t max_xyi(xyi_t a, xyi_t b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y}; }

// a·b + c with two roundings (the build never contracts into a fused multiply-add).
static inline xy_t mad_xy(xy_t a, xy_t b, xy_t c) { return {a.x * b.x + c.x, a.y * b.y + c.y}; }
static inline xyz_t mad_xyz(xyz_t a, xyz_t b, xyz_t c) { return {a.x * b.x + c.x, a.y * b.y + c.y, a.z * b.z + c.z}; }
static inline xyi_t mad_xyi(xyi_t a, xyi_t b, xyi_t c)
{
	return {vt_wrap_add_i32(vt_wrap_mul_i32(a.x, b.x), c.x), vt_wrap_add_i32(vt_wrap_mul_i32(a.y, b.y), c.y)};
}

// ---- Function appliers (components evaluated in the order x, y, z) ----

static inline xy_t func1_xy(xy_t a, double (*f)(double))
{
	xy_t r;
	r.x = f(a.x);
	r.y = f(a.y);
	return r;
}
static inline xyf_t func1_xyf(xyf_t a, float (*f)(float))
{
	xyf_t r;
	r.x = f(a.x);
	r.y = f(a.y);
	return r;
}
static inline xyz_t func1_xyz(xyz_t a, double (*f)(double))
{
	xyz_t r;
	r.x = f(a.x);
	r.y = f(a.y);
	r.z = f(a.z);
	return r;
}
static inline xyi_t func1_xyi(xyi_t a, int32_t (*f)(int32_t))
{
	xyi_t r;
	r.x = f(a.x);
	r.y = f(a.y);
	return r;
}
static inline xyq_t func1_xyq(xyq_t a, ddouble_t (*f)(ddouble_t))
{
	xyq_t r;
	r.x = f(a.x);
	r.y = f(a.y);
	return r;
}

static inline xy_t func2_xy(xy_t a, xy_t b, double (*f)(double, double))
{
	xy_t r;
	r.x = f(a.x, b.x);
	r.y = f(a.y, b.y);
	return r;
}
static inline xyz_t func2_xyz(xyz_t a, xyz_t b, double (*f)(double, double))
{
	xyz_t r;
	r.x = f(a.x, b.x);
	r.y = f(a.y, b.y);
	r.z = f(a.z, b.z);
	return r;
}
static inline xyi_t func2_xyi(xyi_t a, xyi_t b, int32_t (*f)(int32_t, int32_t))
{
	xyi_t r;
	r.x = f(a.x, b.x);
	r.y = f(a.y, b.y);
	return r;
}
static inline xyq_t func2_xyq(xyq_t a, xyq_t b, ddouble_t (*f)(ddouble_t, ddouble_t))
{
	xyq_t r;
	r.x = f(a.x, b.x);
	r.y = f(a.y, b.y);
	return r;
}

static inline xy_t func3_xy(xy_t a, xy_t b, xy_t c, double (*f)(double, double, double))
{
	xy_t r;
	r.x = f(a.x, b.x, c.x);
	r.y = f(a.y, b.y, c.y);
	return r;
}
static inline xyz_t func3_xyz(xyz_t a, xyz_t b, xyz_t c, double (*f)(double, double, double))
{
	xyz_t r;
	r.x = f(a.x, b.x, c.x);
	r.y = f(a.y, b.y, c.y);
	r.z = f(a.z, b.z, c.z);
	return r;
}
static inline xyi_t func3_xyi(xyi_t a, xyi_t b, xyi_t c, int32_t (*f)(int32_t, int32_t, int32_t))
{
	xyi_t r;
	r.x = f(a.x, b.x, c.x);
	r.y = f(a.y, b.y, c.y);
	return r;
}
static inline xyq_t func3_xyq(xyq_t a, xyq_t b, xyq_t c, ddouble_t (*f)(ddouble_t, ddouble_t, ddouble_t))
{
	xyq_t r;
	r.x = f(a.x, b.x, c.x);
	r.y = f(a.y, b.y, c.y);
	return r;
}

// ---- Whole-vector predicates and reductions ----

static inline int is0_xy(xy_t v) { return v.x == 0. && v.y == 0.; }
static inline int is0_xyz(xyz_t v) { return v.x == 0. && v.y == 0. && v.z == 0.; }
static inline int is0_xyi(xyi_t v) { return v.x == 0 && v.y == 0; }
static inline int is0_xyq(xyq_t v) { return v.x.hi == 0. && v.x.lo == 0. && v.y.hi == 0. && v.y.lo == 0.; }

static inline int equal_xy(xy_t a, xy_t b) { return a.x == b.x && a.y == b.y; }
static inline int equal_xyz(xyz_t a, xyz_t b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
static inline int equal_xyi(xyi_t a, xyi_t b) { return a.x == b.x && a.y == b.y; }
static inline int equal_xyq(xyq_t a, xyq_t b)
{
	return a.x.hi == b.x.hi && a.x.lo == b.x.lo && a.y.hi == b.y.hi && a.y.lo == b.y.lo;
}

static inline int isnan_xy(xy_t v) { return std::isnan(v.x) || std::isnan(v.y); }
static inline int isnan_xyz(xyz_t v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }
static inline int isfinite_xy(xy_t v) { return std::isfinite(v.x) && std::isfinite(v.y); }
static inline int isfinite_xyz(xyz_t v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

static inline double min_of_xy(xy_t v) { return v.x < v.y ? v.x : v.y; }
static inline double max_of_xy(xy_t v) { return v.x > v.y ? v.x : v.y; }
static inline double min_of_xyz(xyz_t v)
{
	double m = v.x < v.y ? v.x : v.y;
	return m < v.z ? m : v.z;
}
static inline double max_of_xyz(xyz_t v)
{
	double m = v.x > v.y ? v.x : v.y;
	return m > v.z ? m : v.z;
}
static inline int32_t min_of_xyi(xyi_t v) { return v.x < v.y ? v.x : v.y; }
static inline int32_t max_of_xyi(xyi_t v) { return v.x > v.y ? v.x : v.y; }

// ---- Scalar swaps and limits ----

static inline void swap_double(double *a, double *b)
{
	double t = *a;
	*a = *b;
	*b = t;
}

static inline void minmax_double(double *a, double *b)
{
	if (*a > *b) swap_double(a, b);
}

static inline void minmax_i32(int32_t *a, int32_t *b)
{
	if (*a > *b)
	{
		int32_t t = *a;
		*a = *b;
		*b = t;
	}
}

// Each component of a ends up not greater than b's; a pair is swapped only when a > b.
static inline void minmax_xy(xy_t *a, xy_t *b)
{
	minmax_double(&a->x, &b->x);
	minmax_double(&a->y, &b->y);
}
static inline void minmax_xyz(xyz_t *a, xyz_t *b)
{
	minmax_double(&a->x, &b->x);
	minmax_double(&a->y, &b->y);
	minmax_double(&a->z, &b->z);
}
static inline void minmax_xyi(xyi_t *a, xyi_t *b)
{
	minmax_i32(&a->x, &b->x);
	minmax_i32(&a->y, &b->y);
}

// v raised to min, then lowered to max (max wins when min > max); NaN stays NaN.
static inline double rangelimit(double v, double min, double max)
{
	if (v < min) v = min;
	if (v > max) v = max;
	return v;
}

// ---- Type-specific operations ----

// a/b per component, 0 where the divisor is 0.
static inline xy_t div_xy_0(xy_t a, xy_t b) { return {b.x == 0. ? 0. : a.x / b.x, b.y == 0. ? 0. : a.y / b.y}; }

static inline xy_t neg_x(xy_t v) { return {-v.x, v.y}; }
static inline xy_t neg_y(xy_t v) { return {v.x, -v.y}; }
static inline xyz_t neg_x_xyz(xyz_t v) { return {-v.x, v.y, v.z}; }
static inline xyz_t neg_y_xyz(xyz_t v) { return {v.x, -v.y, v.z}; }
static inline xyz_t neg_z_xyz(xyz_t v) { return {v.x, v.y, -v.z}; }
static inline xy_t swap_xy(xy_t v) { return {v.y, v.x}; }

static inline double mul_x_by_y_xy(xy_t v) { return v.x * v.y; }
static inline double div_x_by_y_xy(xy_t v) { return v.x / v.y; }
static inline double div_y_by_x_xy(xy_t v) { return v.y / v.x; }
// A pixel count: 64-bit so that large images do not overflow.
static inline int64_t mul_x_by_y_xyi(xyi_t v) { return (int64_t)v.x * v.y; }

// Bit pattern of a minus that of b, both read as signed 64-bit integers. The exact difference can
// exceed the int64 range when the signs differ; it is then saturated to ±INT64_MAX, so the result
// is never INT64_MIN and its absolute value is always safe to take. Values of opposite signs are
// at least 2^52 apart (2^63 for x and −x): they are never close in ulps.
static inline int64_t double_diff_ulp(double a, double b)
{
	int64_t ia = std::bit_cast<int64_t>(a), ib = std::bit_cast<int64_t>(b), d;
	if (__builtin_sub_overflow(ia, ib, &d) || d == INT64_MIN) return ia < ib ? -INT64_MAX : INT64_MAX;
	return d;
}

// 1 when both components are fewer than n units in the last place apart.
static inline int equal_ulp_xy(xy_t a, xy_t b, int64_t n)
{
	int64_t dx = double_diff_ulp(a.x, b.x), dy = double_diff_ulp(a.y, b.y);
	dx = dx < 0 ? -dx : dx;
	dy = dy < 0 ? -dy : dy;
	return (dx > dy ? dx : dy) < n;
}

static inline double get_xyz_index(xyz_t v, int i)
{
	switch (i)
	{
	case 0:
		return v.x;
	case 1:
		return v.y;
	case 2:
		return v.z;
	default:
		return 0.;
	}
}

// (a + b − 1) / b, for positive operands (computed in 64 bits so large a does not overflow).
static inline int32_t vt_div_round_up_i32(int32_t a, int32_t b) { return (int32_t)(((int64_t)a + b - 1) / b); }
static inline xyi_t div_round_up_xyi(xyi_t a, xyi_t b)
{
	return {vt_div_round_up_i32(a.x, b.x), vt_div_round_up_i32(a.y, b.y)};
}

// a/b truncated, plus 1 when b·q < a: the ceiling of a/b for positive b.
static inline int32_t idiv_ceil(int32_t a, int32_t b)
{
	int32_t q = vt_wrap_div_i32(a, b);
	if ((int64_t)b * q < a) q++;
	return q;
}
static inline xyi_t idiv_ceil_xyi(xyi_t a, xyi_t b) { return {idiv_ceil(a.x, b.x), idiv_ceil(a.y, b.y)}; }

static inline xyi_t lshift_xyi(xyi_t v, int n)
{
	return {(int32_t)((uint32_t)v.x << n), (int32_t)((uint32_t)v.y << n)};
}
static inline xyi_t rshift_xyi(xyi_t v, int n) { return {v.x >> n, v.y >> n}; }

// v >> n (arithmetic), plus 1 when any of the n low bits is set: the ceiling of v / 2^n.
static inline int32_t ceil_rshift(int32_t v, int n)
{
	uint32_t low = (uint32_t)v & ((1u << n) - 1u);
	return (v >> n) + (low != 0);
}
static inline xyi_t ceil_rshift_xyi(xyi_t v, int n) { return {ceil_rshift(v.x, n), ceil_rshift(v.y, n)}; }

static inline xyi_t and_xyi(xyi_t v, int m) { return {v.x & m, v.y & m}; }
static inline xyi_t cmp_ge_xyi(xyi_t a, xyi_t b) { return {a.x >= b.x, a.y >= b.y}; }

// ---- Double-double basics used by the vector types ----

// Three-way comparison for sorting (qsort-style pointers to ddouble_t): high parts first, then
// the low parts; a NaN low part gives −1.
static inline int cmp_qq(const void *pa, const void *pb)
{
	const ddouble_t *a = (const ddouble_t *)pa, *b = (const ddouble_t *)pb;
	if (a->hi > b->hi) return 1;
	if (a->hi < b->hi) return -1;
	if (a->lo == b->lo) return 0;
	return a->lo > b->lo ? 1 : -1;
}

// Accurate double-double sum.
static inline ddouble_t add_qq(ddouble_t a, ddouble_t b)
{
	double s, e1, t, e2, v, h, hi, lo;
	s = a.hi + b.hi;
	v = s - a.hi;
	e1 = (a.hi - (s - v)) + (b.hi - v);
	t = a.lo + b.lo;
	v = t - a.lo;
	e2 = (a.lo - (t - v)) + (b.lo - v);
	e1 += t;
	h = s + e1;
	e1 = e1 - (h - s);
	e1 += e2;
	hi = h + e1;
	lo = e1 - (hi - h);
	return {hi, lo};
}

// ---- 3×3 matrices ----

static inline matrix_t matrix_xyz(xyz_t r0, xyz_t r1, xyz_t r2) { return {r0, r1, r2}; }

static inline double vt_dot_xyz(xyz_t a, xyz_t b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// (v·row0, v·row1, v·row2)
static inline xyz_t matrix_mul(xyz_t v, matrix_t m)
{
	return {vt_dot_xyz(v, m.x), vt_dot_xyz(v, m.y), vt_dot_xyz(v, m.z)};
}

// The product a·b: element (i, j) is Σk a(i, k)·b(k, j).
static inline matrix_t matrices_mul(matrix_t a, matrix_t b)
{
	xyz_t c0 = {b.x.x, b.y.x, b.z.x}, c1 = {b.x.y, b.y.y, b.z.y}, c2 = {b.x.z, b.y.z, b.z.z};
	matrix_t r;
	r.x = {vt_dot_xyz(a.x, c0), vt_dot_xyz(a.x, c1), vt_dot_xyz(a.x, c2)};
	r.y = {vt_dot_xyz(a.y, c0), vt_dot_xyz(a.y, c1), vt_dot_xyz(a.y, c2)};
	r.z = {vt_dot_xyz(a.z, c0), vt_dot_xyz(a.z, c1), vt_dot_xyz(a.z, c2)};
	return r;
}
