/*
 * Measures distances, triangles and polygons in the plane. Line distances come from a cross
 * product over the segment length, and dilation scales a triangle about its incentre using the
 * incircle radius. The polygon weight adds up, edge by edge, the approximate angle seen from the
 * point.
 */
#include "vantorlib/geometry/distances.h"

#include <cmath>

// Twice the signed area of the triangle l1, l2, p; divided by the base length it gives the height,
// which is the distance.
static double cross_at(xy_t l1, xy_t l2, xy_t p) { return (l1.x - p.x) * (l2.y - p.y) - (l1.y - p.y) * (l2.x - p.x); }

double point_line_distance(xy_t l1, xy_t l2, xy_t p) { return fabs(cross_at(l1, l2, p)) / hypot_xy(l1, l2); }

double point_line_distance2(xy_t l1, xy_t l2, xy_t p)
{
	double c = cross_at(l1, l2, p);
	return c * c / hypot_xy2(l1, l2);
}

xy_t point_on_line_closest_to_origin(xy_t l1, xy_t l2)
{
	double k = (l1.x * l2.y - l1.y * l2.x) / hypot_xy2(l1, l2);
	return xy(k * (l2.y - l1.y), k * (l1.x - l2.x));
}

xy_t set_new_distance_from_point(xy_t p, xy_t centre, double factor)
{
	return add_xy(centre, mul_xy(set_xy(factor), sub_xy(p, centre)));
}

xy_t normalise_vector_xy(xy_t v) { return div_xy(v, set_xy(hypot_d_xy(v))); }

xy_t interpolate_xy(xy_t a, xy_t b, double t) { return add_xy(a, mul_xy(set_xy(t), sub_xy(b, a))); }

xy_t triangle_find_incentre(triangle_t t)
{
	double la = hypot_xy(t.b, t.c), lb = hypot_xy(t.c, t.a), lc = hypot_xy(t.a, t.b), sum = la + lb + lc;
	return xy((la * t.a.x + lb * t.b.x + lc * t.c.x) / sum, (la * t.a.y + lb * t.b.y + lc * t.c.y) / sum);
}

double triangle_find_incircle_radius(triangle_t t) { return point_line_distance(t.a, t.b, triangle_find_incentre(t)); }

triangle_t triangle_dilate(triangle_t t, double d)
{
	xy_t c = triangle_find_incentre(t);
	// Scaling turns inradius r into r + d: with r = 2 and d = 1, f is 1.5.
	double r = triangle_find_incircle_radius(t), f = (r + d) / r;
	return triangle(set_new_distance_from_point(t.a, c, f), set_new_distance_from_point(t.b, c, f),
	                set_new_distance_from_point(t.c, c, f));
}

double polygon_signed_area(const xy_t *p, int n)
{
	if (n < 1) return 0.;
	double sum = 0.;
	for (int i = 0; i < n; i++)
	{
		xy_t prev = p[i == 0 ? n - 1 : i - 1];
		// Twice the signed trapezoid under the edge; the unit square (0,0), (1,0), (1,1), (0,1)
		// sums to -2, area -1.
		sum += (prev.y + p[i].y) * (p[i].x - prev.x);
	}
	return 0.5 * sum;
}

double subtriangle_angle_approx(double u, double v)
{
	if (v == 0.) return NAN;
	// Swapping the ratio keeps its magnitude at most 1; the quarter turn makes up for the swap.
	if (fabs(u) > fabs(v))
	{
		double q = v / u;
		return (q > 0. ? 0.25 : (q < 0. ? -0.25 : 0.)) - 0.13185 * q;
	}
	return 0.13185 * (u / v);
}

double calc_sharp_subtriangle_pixel_weight(xy_t p0, xy_t p1)
{
	xy_t d = sub_xy(p1, p0);
	// w and the u values all carry the edge length as a factor, which cancels in their ratios, so
	// d needs no normalising.
	double w = p0.y * d.x - p0.x * d.y;
	if (w == 0.) return 0.; // the point lies on the edge's line: no turn
	double u1 = p1.x * d.x + p1.y * d.y, u0 = p0.x * d.x + p0.y * d.y;
	return subtriangle_angle_approx(u1, w) - subtriangle_angle_approx(u0, w);
}

double calc_sharp_polygon_pixel_weight(const xy_t *p, int n, xy_t point)
{
	if (n < 1) return 0.;
	double sum = 0.;
	// From the centre of a counter-clockwise square each edge gives about -0.26, in total about
	// -1.05.
	for (int i = 0; i < n; i++)
		sum +=
		    calc_sharp_subtriangle_pixel_weight(sub_xy(p[i == 0 ? n - 1 : i - 1], point), sub_xy(p[i], point));
	return sum;
}
