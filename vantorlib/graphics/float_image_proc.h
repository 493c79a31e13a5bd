// Whole-image operations on float data: separable gaussian blur of interleaved images, box downscaling of a
// raster's float plane, bilinear sampling, per-pixel processing of a raster's planes and the pixel address of
// images stored as row pointers.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/blit_scale.h"
#include "vantorlib/graphics/raster.h"

// Blurs an interleaved image of dim x channels floats by exp(-(d/sigma)^2) (taps within 4 sigma), renormalised
// at the borders so flat images stay flat; input and output may be the same buffer. Sigma 0 copies the image;
// a negative or NaN sigma, a null buffer or an empty image is refused with a message and writes nothing.
void gaussian_blur(float *input, float *output, xyi_t dim, int channels, double sigma);

// rows[pos.y] + pos.x channels: the address function of an image given as an array of row pointers (float **).
float *get_pixel_address_2d(void *rows, xyi_t dim, xyi_t pos, int channels);

// blit_scale_float scaled so that the source fills the destination, centre on centre.
void blit_scale_float_autoscale(void *dst, xyi_t dst_dim, void *src, xyi_t src_dim, int channels,
                                pixel_address_func_t addr);

// Box downscaling of the input's float plane by whole factors into *out (ceil(w / fx) x ceil(h / fy)): r, g, b
// the box sums over fx fy, alpha fx fy over the pixels covered. The output gets a plane per bit of mode among
// 1, 2, 4, 8; only the float plane is computed, and only when mode holds 4. *out may be the input itself.
void image_downscale_fast_box(raster_t *out, xyi_t factor, int mode, raster_t in);

// Bilinear interpolation of the four neighbours, those outside the image counting as 0.
frgb_t get_raster_pixel_bilinear_frgb(double x, double y, raster_t r);
// The same on interleaved doubles of stride values a pixel, writing the first channels values of out.
void get_pixel_bilinear_double(double *out, const double *src, xyi_t dim, int stride, int channels, double x, double y);

// Pixel functions: source and destination pixel (the same when in place), and for the one-argument kind a float
// for frgb_t pixels or a 1.15 value for lrgb_t pixels.
typedef void (*pixel_func_arg0_t)(void *src, void *dst);
typedef void (*pixel_func_arg1f_t)(void *src, void *dst, float arg);
// Apply the function in place to every pixel of the float plane (mode bit 4), then of the lrgb plane (bit 2);
// a plane the mode selects that the raster lacks is refused with a message before anything is written.
void image_pixel_process_arg0(int mode, pixel_func_arg0_t f, raster_t r);
void image_pixel_process_arg1f(int mode, pixel_func_arg1f_t f, raster_t r, float arg);

// On frgb_t pixels.
void pixel_invert_linear(void *src, void *dst);             // 1 - r, 1 - g, 1 - b, a
void pixel_alpha_to_grey(void *src, void *dst);             // a, a, a, a
void pixel_mul_by_own_alpha(void *src, void *dst);          // r a, g a, b a, a
void pixel_mul_by_ratio(void *src, void *dst, float ratio); // r k, g k, b k, a
