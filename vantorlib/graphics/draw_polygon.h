// Filled antialiased polygons and triangles: the coverage of the polygon under the normalised gaussian
// e^(-(d/r)^2) / (pi r^2), a signed sum over the edges of the blurred coverage of the triangle each edge forms
// with the pixel. With y down, a polygon whose vertices run counter-clockwise on the screen has weight +1 inside;
// the other winding gives -1, which the direct back-end clamps to 0.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/raster.h"

// Entry point: minimised test, focus (radius only), then the queue or direct back-end; nothing on a float plane.
void draw_polygon(const xy_t *p, int count, lrgb_t colour, blend_func_t blend, double radius, double intensity);
// Direct back-end: every pixel of the points' box grown by 3 radius evaluates the sum.
void draw_polygon_lrgb(const xy_t *p, int count, lrgb_t colour, blend_func_t blend, double radius, double intensity);
void draw_triangle(lrgb_t colour, blend_func_t blend, double radius, double intensity, triangle_t t);
// World points (y up) through the view zc, stored in reverse order, so clockwise world polygons draw positive.
void draw_polygon_wc(const xy_t *p, int count, lrgb_t colour, blend_func_t blend, double radius, double intensity);
void draw_triangle_wc(lrgb_t colour, blend_func_t blend, double radius, double intensity, triangle_t t);
// Either winding draws with positive coverage.
void draw_polygon_bothsides_wc(const xy_t *p, int count, lrgb_t colour, blend_func_t blend, double radius,
                               double intensity);

// The coverage sum at a screen position; 0 for no points.
float eval_polygon_at_pos(const xy_t *p, int count, double radius, xy_t pos);
// One edge's term, the points in radius units relative to the pixel.
float calc_subtriangle_pixel_weight(xyf_t a, xyf_t b);
// T(x, y): the signed weight of the right triangle with legs x (along the normal) and y (along the edge).
float calc_right_triangle_pixel_weight(xyf_t p);
float erf_right_triangle_acute_integral(float x, float slope);
float expf_approx_for_acute_integral(float v);
float erf_fastf(float x);
float fast_atan2pi_unitrange(float t); // atan(t) / 2 pi for t in [-1, 1]
xyf_t fast_normalise(xyf_t v);

// The points' box grown by the margins and clamped to the screen in *box; 0 when it misses the screen.
int get_dq_bounding_box_for_polygon(const xy_t *p, int count, double mx, double my, recti_t *box);
// The same box in sectors.
int drawq_get_bounding_box_for_polygon(const xy_t *p, int count, double mx, double my, recti_t *box);
rect_t get_bounding_box_for_polygon(const xy_t *p, int count);
