// Distances between points and from points to lines, triangle incentres and dilation, signed polygon areas and
// the sharp coverage weight of a point by a polygon.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"

// ---- Distances ----
static inline double hypot_d_xy2(xy_t d) { return d.x * d.x + d.y * d.y; }
static inline double hypot_d_xy(xy_t d) { return sqrt(hypot_d_xy2(d)); }
static inline double hypot_xy2(xy_t a, xy_t b) { return hypot_d_xy2(sub_xy(b, a)); }
static inline double hypot_xy(xy_t a, xy_t b) { return sqrt(hypot_xy2(a, b)); }
static inline double hypot_d_xyz2(xyz_t d) { return d.x * d.x + d.y * d.y + d.z * d.z; }
static inline double hypot_d_xyz(xyz_t d) { return sqrt(hypot_d_xyz2(d)); }
static inline double hypot_xyz2(xyz_t a, xyz_t b) { return hypot_d_xyz2(sub_xyz(b, a)); }
static inline double hypot_xyz(xyz_t a, xyz_t b) { return sqrt(hypot_xyz2(a, b)); }

// Distance from p to the line through l1 and l2, and its square.
double point_line_distance(xy_t l1, xy_t l2, xy_t p);
double point_line_distance2(xy_t l1, xy_t l2, xy_t p);
// Foot of the perpendicular from the origin on the line through l1 and l2.
xy_t point_on_line_closest_to_origin(xy_t l1, xy_t l2);
// centre + factor (p - centre)
xy_t set_new_distance_from_point(xy_t p, xy_t centre, double factor);
xy_t normalise_vector_xy(xy_t v);
// a + t (b - a)
xy_t interpolate_xy(xy_t a, xy_t b, double t);

// ---- Triangles and polygons ----
// The vertices weighted by the lengths of the opposite sides.
xy_t triangle_find_incentre(triangle_t t);
double triangle_find_incircle_radius(triangle_t t);
// Scaled about the incentre so that every side moves outwards by d.
triangle_t triangle_dilate(triangle_t t, double d);
// Clockwise polygons (y up) positive, counter-clockwise negative; 0 for n < 1.
double polygon_signed_area(const xy_t *p, int n);
// Approximate angle in turns spanned by an edge; NaN when v is 0.
double subtriangle_angle_approx(double u, double v);
// Signed weight of the edge p0 -> p1, both relative to the point tested; 0 for an edge whose line passes
// through the point.
double calc_sharp_subtriangle_pixel_weight(xy_t p0, xy_t p1);
// Sum of the edge weights around p: about -1 inside a counter-clockwise polygon (y up), +1 inside a clockwise
// one, 0 outside; 0 for n < 1.
double calc_sharp_polygon_pixel_weight(const xy_t *p, int n, xy_t point);
