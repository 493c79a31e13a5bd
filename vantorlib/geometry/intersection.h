// Intersections, clipping and containment between points, segments, rectangles and circles.
// Rectangles are sorted per axis by each operation itself; everything is pure unless it takes a pointer to modify.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"

// ---- Rectangles ----
// Per axis the larger minimum and the smaller maximum, with no emptiness test (disjoint inputs give p0 > p1).
rect_t rect_boolean_intersection(rect_t a, rect_t b);
recti_t recti_boolean_intersection(recti_t a, recti_t b);
// Per axis the smallest minimum and the largest maximum.
rect_t rect_boolean_union(rect_t a, rect_t b);
// The intersection when the two overlap or touch on both axes, else four NaN.
rect_t rect_intersection(rect_t a, rect_t b);
// The intersection when the two overlap or touch on both axes, else (0,0)-(-1,-1).
recti_t recti_intersection(recti_t a, recti_t b);
// True when they overlap or touch on both axes.
int check_box_box_intersection(rect_t a, rect_t b);
int check_box_box_intersection_int(recti_t a, recti_t b);

// ---- Points ----
// 0 outside (or NaN), 2 on the border, 1 strictly inside.
int check_point_within_box(xy_t p, rect_t box);
int check_point_within_box_int(xyi_t p, recti_t box);
// True when the squared distance is at most r^2.
int check_point_within_circle(xy_t p, xy_t centre, double r);
// True when 0 <= p < dim on both axes.
int check_pixel_within_image(xyi_t p, xyi_t dim);

// ---- Circles ----
// True when the box and the disc meet.
int check_box_circle_intersection(xy_t centre, double r, rect_t box);
// True when the box corner farthest from the centre lies strictly inside the circle.
int check_box_wholly_inside_circle(xy_t centre, double r, rect_t box);

// ---- Lines and segments ----
// Intersection of the two infinite lines; parallel lines give infinities or NaN.
xy_t line_line_intersection(xy_t a1, xy_t a2, xy_t b1, xy_t b2);
// Parameter of the projection of p on the line (0 at l1, 1 at l2).
double pos_on_line(xy_t l1, xy_t l2, xy_t p);
// Whether segments a and b cross (ends touching count unless strict); *u gets the position along a. False,
// with u untouched, when either segment has equal ends.
int check_line_collision(xy_t a1, xy_t a2, xy_t b1, xy_t b2, double *u, int strict);
// Moves both ends into the sorted rectangle along the segment; a segment that misses it ends on its border.
void line_rect_clip(xy_t *l1, xy_t *l2, rect_t r);
// line_rect_clip against (-radius, -radius)-(dim + radius).
void border_clip(xy_t *l1, xy_t *l2, xy_t dim, double radius);
// Clips to the half-space z >= the plane's z; 0 when both ends lie below it, else 1.
int plane_line_clip_far_z(xyz_t *p1, xyz_t *p2, double z);

// ---- Areas ----
// Moves the box, size kept, to lie inside the area (a larger box gets its maximum edge on the area's);
// 1 when it moved.
int keep_box_inside_area(rect_t *box, rect_t area);
