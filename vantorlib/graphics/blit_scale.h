// Scaled blits with the flat-top kernel and a nearest-neighbour blit.
//
// An image of W x H pixels placed with scale s (destination pixels per source pixel) and position p puts the
// centre of source pixel (i, j) at (px + i sx, py + j sy). Per axis the kernel has the half-width k = 1/s when
// s < 1, else 1 (source pixels): a tent (1 - |t|/k)/k when k is whole, else a trapezoid with a flat top of
// half-width c (the distance from k to the nearest whole number) falling linearly to 0 at |t| = k, built so that
// the weights of any phase sum to 1. Scales that are not positive and finite draw nothing.
#pragma once

#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/raster.h"

// (1 - |t| ik) ik, ik = 1/k
static inline double blit_scale_func_linear(double t, double ik)
{
	double a = t < 0. ? -t : t;
	return (1. - a * ik) * ik;
}

// h for |t| < c, else m |t| + o
static inline double blit_scale_func_modlin(double t, double h, double c, double o, double m)
{
	double a = t < 0. ? -t : t;
	return a < c ? h : m * a + o;
}

// The kernel of one axis.
typedef struct
{
	double h, c, o, m; // height, knee, offset, slope of the trapezoid
	int linear;        // 1: blit_scale_func_linear(t, 1/k), 0: blit_scale_func_modlin(t, h, c, o, m)
} flattop_axis_t;

typedef struct
{
	xy_t iscale;        // 1/sx, 1/sy
	xy_t pos;           // source position of the current destination pixel
	xy_t k, ik;         // kernel half-width in source pixels and its inverse
	xy_t base_width;    // 1, 1
	double wy;          // kernel weight of the current source row
	xyi_t i, j;         // current destination and source pixel
	xyi_t istart, iend; // destination range, end exclusive
	xyi_t jstart, jend; // source range of the current destination pixel, end exclusive
	xyi_t src_dim;
	flattop_axis_t x, y;
} flattop_param_t;

// Fills the kernel of width k = 1/s for a scale s: the tent when k is whole, else the trapezoid.
void calc_interp_param_modlin(flattop_axis_t *a, double s);
// The trapezoid's slope for a half-width k (-1/k^2 for the tent); *ck gets c/k.
double calc_flattop_slope(double k, double *ck);

// Fills the record and the destination range (the image's extent widened by one source step on each side,
// clipped to the destination); an empty range for a scale that is not positive and finite, a position that is
// not finite or an empty source.
void flattop_init_param(flattop_param_t *p, xyi_t dst_dim, xyi_t src_dim, xy_t scale, xy_t pos);
// Source position and source range (every j with |j - p| < k) of the current destination pixel p->i.
void flattop_calc_j_bounds(flattop_param_t *p, xy_t pos);
// Ky of the current source row, stored in p->wy and returned.
double flattop_calc_weight_y(flattop_param_t *p);
// Kx of the current source pixel times the stored Ky.
double flattop_calc_weight(flattop_param_t *p);

// Address of a pixel: the function form blit_scale_float reads and writes both images through; the pixels of a
// row must follow each other.
typedef float *(*pixel_address_func_t)(void *buffer, xyi_t dim, xyi_t pos, int channels);
// buffer + channels (width y + x) floats
float *get_pixel_address_contig(void *buffer, xyi_t dim, xyi_t pos, int channels);

// Adds the scaled image (first present plane of sqrgb, frgb, lrgb) into the framebuffer's lrgb plane, every
// channel clamped to 0..1.
void blit_scale_lrgb(raster_t r, xy_t scale, xy_t pos);
// Adds the raster's frgb plane into the framebuffer's frgb plane when both exist.
void blit_scale_frgb(raster_t r, xy_t scale, xy_t pos);
// Adds the image scaled uniformly by scale, the centre of its first pixel at pos, turned by angle (radians) about
// pivot (screen pixels; a point q lands on pivot + R(angle) (q - pivot)), into the framebuffer's drawing plane:
// each screen pixel takes the flat-top resampling of the source at the point its inverse rotation lands on. The
// lrgb plane reads as blit_scale_lrgb does and is clamped; the frgb plane takes the raster's frgb plane unclamped.
void blit_scale_rotated_direct(raster_t r, double scale, xy_t pos, double angle, xy_t pivot);
// Adds a scaled image of 1 to 4 channels into a float image, unclamped; both addressed through addr.
void blit_scale_float(void *dst, xyi_t dst_dim, void *src, xyi_t src_dim, int channels, pixel_address_func_t addr,
                      xy_t scale, xy_t pos);

// Copies lrgb pixels into the framebuffer over [start, end): destination (x, y) takes the source pixel nearest to
// ((x - offset.x) iscale.x, (y - offset.y) iscale.y), clamped to the source. The range is clipped to the frame.
void blit_scale_nearest(xyi_t start, xyi_t end, xy_t offset, xy_t iscale, xyi_t src_dim, const lrgb_t *src);
