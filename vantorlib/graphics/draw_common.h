// Shared pieces of the antialiased primitives: the drawing focus, the 1.15 table ramps, conversions of a
// double weight to a blend ratio and the direct target check.
#pragma once

#include <cmath>
#include <cstdint>

#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/math/fixed_point.h"

// The library's drawing focus: a depth-of-field blur of what is drawn at draw_dist (0 switches it off).
typedef struct
{
	double focal_dist; // distance that is in focus, 0.8
	double aperture;   // blur per unit of defocus, 6
	double draw_dist;  // distance of what is being drawn, 0
} focus_t;

extern focus_t focus_vng;

// The radius blurred by the focus, hypot((1/draw_dist - 1/focal_dist) aperture, radius), or radius when
// draw_dist is 0. With an intensity pointer the intensity is multiplied by radius / new radius, once more
// with flag set.
double drawing_focus_adjust(focus_t focus, double *intensity, int flag, double radius);

// erfr of a 16.16 argument as a 1.15 value from the d0 table: 32768 above 0x3ffff, 0 below -0x3ffff.
static inline int32_t fp_erfr15(int64_t t)
{
	if (t > 0x3ffff) return 32768;
	if (t < -0x3ffff) return 0;
	return fperfr_lut_d0[(t + 0x40000) >> 9];
}

// e^(-t^2) of a 16.16 argument as a 1.15 value from the d0 table, 0 beyond 0x3ffff.
static inline int32_t fp_gauss15(int64_t t)
{
	if (t < 0) t = -t;
	if (t > 0x3ffff) return 0;
	return fpgauss_lut_d0[t >> 8];
}

// A weight of 1.0 full as a blend ratio: rounded, limited to the int32 range, NaN as 0.
static inline int32_t weight_to_ratio(double w)
{
	double v = w * 32768. + 0.5;
	if (!(v == v)) return 0;
	if (v >= 2147483647.) return INT32_MAX;
	if (v <= -2147483648.) return INT32_MIN;
	return (int32_t)floor(v);
}

// trunc(intensity * 32768 + 0.5) limited to the int32 range (NaN as 0).
static inline int32_t intensity_to_fp15(double intensity)
{
	double v = intensity * 32768. + 0.5;
	if (!(v == v)) return 0;
	if (v >= 2147483647.) return INT32_MAX;
	if (v <= -2147483648.) return INT32_MIN;
	return (int32_t)v;
}

// The current framebuffer when it has an lrgb plane to draw into, else null.
static inline framebuffer_t *direct_lrgb_target(void)
{
	framebuffer_t *f = fb;
	if (f == NULL || f->r.lrgb == NULL || f->w <= 0 || f->h <= 0) return NULL;
	return f;
}

static inline framebuffer_t *direct_frgb_target(void)
{
	framebuffer_t *f = fb;
	if (f == NULL || f->r.frgb == NULL || f->w <= 0 || f->h <= 0) return NULL;
	return f;
}
