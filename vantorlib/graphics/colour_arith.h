// Channel-wise arithmetic on frgb_t and lrgb_t colours, channel access by number, colours as (r, g, b)
// triples, luma and differences, BT.601 studio-range YUV, and float arrays wrapped into float rasters.
#pragma once

#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/raster.h"

// ---- Float colours; "alpha is a's" where only r, g, b are combined ----
frgb_t add_frgb(frgb_t a, frgb_t b);
frgb_t sub_frgb(frgb_t a, frgb_t b);
frgb_t mul_frgb(frgb_t a, frgb_t b);
frgb_t div_frgb(frgb_t a, frgb_t b);
frgb_t add_frgba(frgb_t a, frgb_t b); // all four channels
frgb_t mul_scalar_frgb(frgb_t c, float k);
frgb_t mul_scalar_frgba(frgb_t c, float k);
float min_of_frgb(frgb_t c);
float max_of_frgb(frgb_t c);
void rangelimit_frgb(frgb_t *c);                 // r, g, b limited to 0 to 1
frgb_t frgb_diff(frgb_t a, frgb_t b);            // |a - b| in all four channels
frgb_t frgb_perceptual_diff(frgb_t a, frgb_t b); // |L*(a) - L*(b)| in all four channels
frgb_t func1_frgb(float (*f)(float), frgb_t c);  // f of r, g, b
double frgb_to_grey_level(frgb_t c);             // 0.16 r + 0.73 g + 0.11 b

// ---- 1.15 colours ----
lrgb_t add_lrgb(lrgb_t a, lrgb_t b); // all four, each capped at 32768
int min_of_lrgb(lrgb_t c);
int max_of_lrgb(lrgb_t c);
lrgb_t mul_scalar_lrgb(lrgb_t c, int32_t k);  // k in 1.15, rounded, saturated to 16 bits; alpha unchanged
lrgb_t mul_scalar_lrgba(lrgb_t c, int32_t k); // the same for all four
int is0_col(lrgb_t c);

// ---- Channels by number (0 r, 1 g, 2 b, 3 a; others read 0 and write nothing) ----
double get_lrgb_channel(lrgb_t c, int i); // x 2^-15
double get_frgb_channel(int i, frgb_t c);
void set_lrgb_channel(lrgb_t *c, int i, double v);
void set_frgb_channel(frgb_t *c, int i, double v);

// ---- Triples ----
void lrgb_to_rgb(lrgb_t c, double *r, double *g, double *b);
void frgb_to_rgb(double *r, double *g, double *b, frgb_t c);
xyz_t lrgb_to_xyz(lrgb_t c);
xyz_t frgb_to_xyz(frgb_t c);
lrgb_t xyz_to_col(xyz_t v); // alpha 32768
lrgb_t xyz_to_lrgb(xyz_t v);
frgb_t xyz_to_frgb(xyz_t v); // alpha 1

// ---- YUV, BT.601 studio range; the colour channels here are encoded levels 0 to 255 ----
double frgb_to_yuv_y(frgb_t c);
double frgb_to_yuv_u(frgb_t c);
double frgb_to_yuv_v(frgb_t c);
xyz_t frgb_to_yuv(frgb_t c);
frgb_t yuv_to_frgb(xyz_t yuv); // to linear light, alpha 1
// Two linear pixels of a row and the two below them: four Y (row 0 left, right, row 1 left, right), one U, one V.
void frgb_2x2_to_yuv420(const frgb_t *row0, const frgb_t *row1, float *y, float *u, float *v);

// A float raster holding (v, v, v, 1) for each value of a dim.x * dim.y array. old, when given, is reused
// when it has a float plane of the same size; otherwise it is freed and replaced by the new raster.
raster_t convert_float_array_to_frgb(const float *values, xyi_t dim, raster_t *old);
