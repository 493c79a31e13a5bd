// Rotations of 2-D and 3-D points by angles (radians) or by precomputed cosine and sine, as a 3x3 matrix, the
// cross product and the angular radius of a circle. A positive angle turns counter-clockwise in a y-up frame:
// x' = x cos - y sin, y' = x sin + y cos. The _pre forms take the cosine, then the sine.
#pragma once

#include "vantorlib/core/vector_types.h"

xy_t rotate_xy2(xy_t p, double angle);
xy_t rotate_xy2_pre(xy_t p, double cos_a, double sin_a);
// centre + the rotation of p - centre
xy_t rotate_xy2_pre_around_point(xy_t p, xy_t centre, double cos_a, double sin_a);

// About the z axis (x and y turn, z stays).
xyz_t rotate_xy(xyz_t p, double angle);
xyz_t rotate_z_pre(xyz_t p, double cos_a, double sin_a);
// About the x axis: y' = y cos - z sin, z' = y sin + z cos.
xyz_t rotate_x_pre(xyz_t p, double cos_a, double sin_a);
// About the y axis: x' = x cos + z sin, z' = z cos - x sin.
xyz_t rotate_y_pre(xyz_t p, double cos_a, double sin_a);
// About z by angles.z, then about x by angles.x, then about y by angles.y.
xyz_t rotate_zxy(xyz_t p, xyz_t angles);
xyz_t rotate_zxy_pre(xyz_t p, xyz_t cos3, xyz_t sin3);

// M such that rotate_pt_matrix(p, M) equals rotate_zxy(p, angles).
matrix_t rotation_matrix_zxy(xyz_t angles);
// M p: each component the dot product of p with one row.
xyz_t rotate_pt_matrix(xyz_t p, matrix_t m);

xyz_t cross_product_xyz(xyz_t a, xyz_t b);
// Half angle under which a circle of radius r about centre is seen from eye: asin(r / d), pi when r > d.
double angular_radius_of_circle(xyz_t eye, double r, xyz_t centre);
