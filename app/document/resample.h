// One separable tent (linear) filter for all of the document's resampling: its radius grows with the reduction
// factor, so enlarging interpolates linearly and reducing averages. Variants for row arrays, contiguous arrays and
// 8-bit RGBA rasters, a nearest-neighbour twin, and the rescaling of the whole document.
//
// Tent rule, for a w x h source and a new_w x new_h result: steps s_x = (w - 1) / new_w, s_y = (h - 1) / new_h,
// radii r = max(1, s); output (i, j) is centred at source (i * s_y, j * s_x) and sums the source pixels within the
// radii, weighted (1 - |row - u| / r_y) * (1 - |col - v| / r_x). With both radii exactly 1 the sum is stored as
// it is (enlarging reproduces the samples at their positions); otherwise it is divided by the sum of the weights.
// Every size must be at least 1; other sizes do nothing (or give NULL).
#pragma once

#include <cstdint>

#include "app/engine/layered_image.h"

// A new new_h x new_w row array (calloc_2d_contig; the caller frees it with free_2d(a, 1)) resampled from the
// h x w row array rows; NULL when a size is below 1 or memory runs out.
float **resize_vesk(float **rows, int w, int h, int new_w, int new_h);
// The same from a contiguous w x h array into a contiguous new_w x new_h array.
void resize_float(const float *src, float *dst, int w, int h, int new_w, int new_h);
// From a row array into a contiguous array.
void resize_float_2Din(float **rows, float *dst, int w, int h, int new_w, int new_h);
// Contiguous nearest neighbour: dst[i][j] = src[(int)((h - 1) / new_h * i + 0.5)][(int)((w - 1) / new_w * j + 0.5)].
void resize_float_nearest(const float *src, float *dst, int w, int h, int new_w, int new_h);
// 8-bit RGBA w x h into new_w x new_h by the tent rule with the vertical step (h - 1) / (new_h - 1) (a result of
// one row takes the first row); the first three channels are stored truncated, the fourth is not written.
void resize_raster(const uint8_t *src, uint8_t *dst, int w, int h, int new_w, int new_h);

// Resamples the whole document to new_w x new_h: every layer's pixels, and its original image from its own size;
// the layers' convolution centres scale with the size. The colours go, the composite, group, transposed and undo
// buffers are made anew, the view is reset and a full restart is requested. Nothing without a composite, for a
// size below 1 or the same size; when memory runs out the document is left as it was (with a message) and the
// result is 0, else 1. Takes layers_mutex, transposed_mutex and playback_mutex itself (the interpreter may hold them
// already).
int rescale_image(layered_image_t *doc, int new_w, int new_h);
