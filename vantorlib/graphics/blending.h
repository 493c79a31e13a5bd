// Blending functions: how a drawing primitive combines a colour at a coverage ratio with a pixel.
#pragma once

#include <cstdint>

#include "vantorlib/graphics/raster.h"

// ratio is 1.15 (32768 full coverage) for lrgb_t blends, 1.0 full for float blends.
typedef void (*blend_func_t)(lrgb_t *, lrgb_t, int32_t);
typedef void (*blend_func_fl_t)(frgb_t *, frgb_t, float);

// The current lrgb_t blending function, blend_add at start.
extern blend_func_t cur_blend;

// Colour channels and ratios are taken as non-negative; ratios above 32768 are treated as 32768 and the
// colour alpha is capped at 32768 where it weights a blend, so no product can wrap.
void blend_add(lrgb_t *d, lrgb_t col, int32_t ratio);
void blend_solid(lrgb_t *d, lrgb_t col, int32_t ratio);
void blend_sub(lrgb_t *d, lrgb_t col, int32_t ratio);
void blend_mul(lrgb_t *d, lrgb_t col, int32_t ratio);
void blend_mul4(lrgb_t *d, lrgb_t col, int32_t ratio);
void blend_blend(lrgb_t *d, lrgb_t col, int32_t ratio);
void blend_alphablendfg(lrgb_t *d, lrgb_t col, int32_t ratio);
void blend_blendalphaonly(lrgb_t *d, lrgb_t col, int32_t ratio);
void blend_alphablend(lrgb_t *d, lrgb_t col, int32_t ratio);
void blend_alphablend_behind(lrgb_t *d, lrgb_t col, int32_t ratio);

void blend_add_fl(frgb_t *d, frgb_t col, float ratio);
void blend_add_limit_fl(frgb_t *d, frgb_t col, float ratio);

// Over operation on two un-premultiplied colours with separate 1.15 alphas (each clamped to 0..32768).
lrgb_t blend_alphablend_sep_alpha(lrgb_t bg, lrgb_t fg, int32_t bg_alpha, int32_t fg_alpha);
// min(32768, ((fg * f + ((bg * t) >> 15)) * inv) >> 30) in 64 bits
int32_t alphablend_one_channel(int32_t bg, int32_t fg, int32_t t, int32_t f, int32_t inv);

// The float blend standing for an lrgb_t one (always blend_add_limit_fl).
blend_func_fl_t get_blend_fl_equivalent(blend_func_t func);
