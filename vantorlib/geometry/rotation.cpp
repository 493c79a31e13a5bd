/*
 * Turns points by angles or by ready cosines and sines, in the plane or about one axis at a time.
 * The angle versions compute the cosines and sines and pass them to the _pre versions, which suit
 * many points sharing one angle. The combined rotation chains z, x and y, and the matrix holds
 * that chain multiplied out.
 */
#include "vantorlib/geometry/rotation.h"

#include <cmath>

xy_t rotate_xy2_pre(xy_t p, double c, double s) { return xy(p.x * c - p.y * s, p.x * s + p.y * c); }

xy_t rotate_xy2(xy_t p, double angle) { return rotate_xy2_pre(p, cos(angle), sin(angle)); }

xy_t rotate_xy2_pre_around_point(xy_t p, xy_t centre, double c, double s)
{
	return add_xy(centre, rotate_xy2_pre(sub_xy(p, centre), c, s));
}

xyz_t rotate_z_pre(xyz_t p, double c, double s) { return xyz(p.x * c - p.y * s, p.x * s + p.y * c, p.z); }

xyz_t rotate_xy(xyz_t p, double angle) { return rotate_z_pre(p, cos(angle), sin(angle)); }

xyz_t rotate_x_pre(xyz_t p, double c, double s) { return xyz(p.x, p.y * c - p.z * s, p.y * s + p.z * c); }

xyz_t rotate_y_pre(xyz_t p, double c, double s) { return xyz(p.x * c + p.z * s, p.y, p.z * c - p.x * s); }

xyz_t rotate_zxy_pre(xyz_t p, xyz_t c, xyz_t s)
{
	// The order matters: with quarter turns about z and x, (1,0,0) goes to (0,1,0) and then
	// (0,0,1); x first would end at (0,1,0).
	p = rotate_z_pre(p, c.z, s.z);
	p = rotate_x_pre(p, c.x, s.x);
	return rotate_y_pre(p, c.y, s.y);
}

xyz_t rotate_zxy(xyz_t p, xyz_t a)
{
	return rotate_zxy_pre(p, xyz(cos(a.x), cos(a.y), cos(a.z)), xyz(sin(a.x), sin(a.y), sin(a.z)));
}

matrix_t rotation_matrix_zxy(xyz_t a)
{
	double cx = cos(a.x), sx = sin(a.x), cy = cos(a.y), sy = sin(a.y), cz = cos(a.z), sz = sin(a.z);
	matrix_t m;
	// Rows of Ry * Rx * Rz, with z rightmost because it acts first; a change of order in
	// rotate_zxy_pre must be repeated here.
	m.x = xyz(cy * cz + sy * sx * sz, -cy * sz + sy * sx * cz, sy * cx);
	m.y = xyz(cx * sz, cx * cz, -sx);
	m.z = xyz(cy * sx * sz - sy * cz, cy * sx * cz + sy * sz, cy * cx);
	return m;
}

xyz_t rotate_pt_matrix(xyz_t p, matrix_t m) { return matrix_mul(p, m); }

xyz_t cross_product_xyz(xyz_t a, xyz_t b)
{
	return xyz(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double angular_radius_of_circle(xyz_t eye, double r, xyz_t centre)
{
	xyz_t d = sub_xyz(centre, eye);
	double dist = sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
	// Inside the sphere the ratio exceeds 1 and asin would give NaN. For r = 1 at distance 2 the
	// result is pi / 6.
	if (r > dist) return M_PI;
	return asin(r / dist);
}
