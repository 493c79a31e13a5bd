/*
 * Tests and computes how points, segments, boxes and circles meet, and clips or moves them to fit.
 * The box operations sort their corners first, so the comparisons can rely on p0 being the
 * minimum. Segment collision solves for the crossing of the infinite lines, then checks its
 * position along both segments. The clipping functions and keep_box_inside_area write through
 * their pointers.
 */
#include "vantorlib/geometry/intersection.h"

#include <cmath>

rect_t rect_boolean_intersection(rect_t a, rect_t b)
{
	a = sort_rect(a);
	b = sort_rect(b);
	return {max_xy(a.p0, b.p0), min_xy(a.p1, b.p1)};
}

recti_t recti_boolean_intersection(recti_t a, recti_t b)
{
	a = sort_recti(a);
	b = sort_recti(b);
	return {max_xyi(a.p0, b.p0), min_xyi(a.p1, b.p1)};
}

rect_t rect_boolean_union(rect_t a, rect_t b)
{
	a = sort_rect(a);
	b = sort_rect(b);
	return {min_xy(a.p0, b.p0), max_xy(a.p1, b.p1)};
}

int check_box_box_intersection(rect_t a, rect_t b)
{
	a = sort_rect(a);
	b = sort_rect(b);
	return a.p0.x <= b.p1.x && b.p0.x <= a.p1.x && a.p0.y <= b.p1.y && b.p0.y <= a.p1.y;
}

int check_box_box_intersection_int(recti_t a, recti_t b)
{
	a = sort_recti(a);
	b = sort_recti(b);
	return a.p0.x <= b.p1.x && b.p0.x <= a.p1.x && a.p0.y <= b.p1.y && b.p0.y <= a.p1.y;
}

rect_t rect_intersection(rect_t a, rect_t b)
{
	if (check_box_box_intersection(a, b)) return rect_boolean_intersection(a, b);
	return {set_xy(NAN), set_xy(NAN)};
}

recti_t recti_intersection(recti_t a, recti_t b)
{
	if (check_box_box_intersection_int(a, b)) return recti_boolean_intersection(a, b);
	// Integers have no NaN, so the miss is an inverted rectangle; with inclusive bounds it is 0
	// pixels wide and high.
	return {xyi(0, 0), xyi(-1, -1)};
}

int check_point_within_box(xy_t p, rect_t box)
{
	box = sort_rect(box);
	// The negated form also sends NaN here. Rejecting outside points first keeps the border test
	// honest: for a box from (0,0) to (4,4), (0,9) shares an edge coordinate yet is outside.
	if (!(p.x >= box.p0.x && p.x <= box.p1.x && p.y >= box.p0.y && p.y <= box.p1.y)) return 0;
	if (p.x == box.p0.x || p.x == box.p1.x || p.y == box.p0.y || p.y == box.p1.y) return 2;
	return 1;
}

int check_point_within_box_int(xyi_t p, recti_t box)
{
	box = sort_recti(box);
	if (!(p.x >= box.p0.x && p.x <= box.p1.x && p.y >= box.p0.y && p.y <= box.p1.y)) return 0;
	if (p.x == box.p0.x || p.x == box.p1.x || p.y == box.p0.y || p.y == box.p1.y) return 2;
	return 1;
}

int check_point_within_circle(xy_t p, xy_t centre, double r)
{
	double dx = p.x - centre.x, dy = p.y - centre.y;
	return dx * dx + dy * dy <= r * r;
}

int check_pixel_within_image(xyi_t p, xyi_t dim) { return p.x >= 0 && p.x < dim.x && p.y >= 0 && p.y < dim.y; }

int check_box_circle_intersection(xy_t c, double r, rect_t box)
{
	box = sort_rect(box);
	xy_t m = box.p0, M = box.p1;
	// Each axis is below, within or above the box, giving nine regions: inside needs no radius, a
	// side compares one gap, a corner needs the full distance.
	int rx = c.x < m.x ? 0 : (c.x <= M.x ? 1 : 2);
	int ry = c.y < m.y ? 0 : (c.y <= M.y ? 1 : 2);

	if (rx == 1 && ry == 1) return 1;
	if (rx == 1) return ry == 0 ? r >= m.y - c.y : r >= c.y - M.y;
	if (ry == 1) return rx == 0 ? r >= m.x - c.x : r >= c.x - M.x;

	// With a box from (0,0) to (4,4), centre (7,8) and r = 5, the corner is 3 and 4 away: 25 <=
	// 25, so touching counts.
	double dx = (rx == 0 ? m.x : M.x) - c.x, dy = (ry == 0 ? m.y : M.y) - c.y;
	return dx * dx + dy * dy <= r * r;
}

int check_box_wholly_inside_circle(xy_t c, double r, rect_t box)
{
	box = sort_rect(box);
	xy_t mid = get_rect_centre(box);
	// Picks the farther edge on each axis; if that corner is inside, the other three are too.
	double fx = mid.x <= c.x ? box.p0.x : box.p1.x;
	double fy = mid.y <= c.y ? box.p0.y : box.p1.y;
	double dx = fx - c.x, dy = fy - c.y;
	return r * r > dx * dx + dy * dy;
}

xy_t line_line_intersection(xy_t a1, xy_t a2, xy_t b1, xy_t b2)
{
	double d = (a1.x - a2.x) * (b1.y - b2.y) - (a1.y - a2.y) * (b1.x - b2.x);
	double ca = a1.x * a2.y - a1.y * a2.x, cb = b1.x * b2.y - b1.y * b2.x;
	return xy((ca * (b1.x - b2.x) - cb * (a1.x - a2.x)) / d, (ca * (b1.y - b2.y) - cb * (a1.y - a2.y)) / d);
}

double pos_on_line(xy_t l1, xy_t l2, xy_t p)
{
	xy_t d = sub_xy(l2, l1), v = sub_xy(p, l1);
	return (v.x * d.x + v.y * d.y) / (d.x * d.x + d.y * d.y);
}

int check_line_collision(xy_t a1, xy_t a2, xy_t b1, xy_t b2, double *u, int strict)
{
	// A segment without length would make pos_on_line divide by zero.
	if (equal_xy(a1, a2) || equal_xy(b1, b2)) return 0;

	xy_t x = line_line_intersection(a1, a2, b1, b2);
	// Segments (0,0)-(4,0) and (1,-1)-(1,1) cross at (1,0), so ua = 0.25 and ub = 0.5. Parallel
	// lines give infinities or NaN, which fail the range tests: overlapping collinear segments
	// return 0, though *u has been written.
	double ua = pos_on_line(a1, a2, x), ub = pos_on_line(b1, b2, x);
	if (u) *u = ua;
	if (strict) return ua > 0. && ua < 1. && ub > 0. && ub < 1.;
	return ua >= 0. && ua <= 1. && ub >= 0. && ub <= 1.;
}

// Moves p onto each side of r it lies beyond, along the line through other.
static void clip_point_to_rect(xy_t *p, xy_t o, rect_t r)
{
	const double xs[2] = {r.p0.x, r.p1.x}, ys[2] = {r.p0.y, r.p1.y};
	for (int i = 0; i < 2; i++)
		if (i == 0 ? p->x < xs[0] : p->x > xs[1])
		{
			// y must be found before x is overwritten. From (-2,0) towards (2,4) with the left
			// side at 0, y = 4 - 4 * 0.5 = 2. A segment vertical in x has no slope to follow and
			// keeps its y.
			if (p->x - o.x != 0.) p->y = o.y + (p->y - o.y) * (xs[i] - o.x) / (p->x - o.x);
			p->x = xs[i];
		}
	for (int i = 0; i < 2; i++)
		if (i == 0 ? p->y < ys[0] : p->y > ys[1])
		{
			if (p->y - o.y != 0.) p->x = o.x + (p->x - o.x) * (ys[i] - o.y) / (p->y - o.y);
			p->y = ys[i];
		}
}

void line_rect_clip(xy_t *l1, xy_t *l2, rect_t r)
{
	r = sort_rect(r);
	clip_point_to_rect(l1, *l2, r);
	clip_point_to_rect(l2, *l1, r);
}

void border_clip(xy_t *l1, xy_t *l2, xy_t dim, double radius)
{
	line_rect_clip(l1, l2, rect(set_xy(-radius), add_xy(dim, set_xy(radius))));
}

// a moved along the segment to depth z, towards b.
static xyz_t point_at_depth(xyz_t a, xyz_t b, double z)
{
	// t is the weight of a. Callers pass one end below z and one not, so the depths differ; z is
	// stored as given, free of rounding.
	double t = (z - b.z) / (a.z - b.z);
	return xyz(b.x + t * (a.x - b.x), b.y + t * (a.y - b.y), z);
}

int plane_line_clip_far_z(xyz_t *p1, xyz_t *p2, double z)
{
	if (p1->z < z)
	{
		if (p2->z < z) return 0;
		*p1 = point_at_depth(*p1, *p2, z);
	}
	// p1 is at or above z by now, so the two depths differ here as well.
	if (p2->z < z) *p2 = point_at_depth(*p2, *p1, z);
	return 1;
}

int keep_box_inside_area(rect_t *box, rect_t area)
{
	xy_t c = get_rect_centre(*box), h = mul_xy(get_rect_dim(*box), set_xy(0.5));
	xy_t ac = get_rect_centre(area);
	xy_t s = mul_xy(sub_xy(get_rect_dim(area), mul_xy(h, set_xy(2.))), set_xy(0.5));
	// The minimum is applied last, so it wins when the box is too big: size 14 in 0..10 gives s =
	// -2 and centre 3, hence -4..10.
	xy_t nc = min_xy(add_xy(ac, s), max_xy(sub_xy(ac, s), c));
	if (equal_xy(nc, c)) return 0;
	*box = rect(sub_xy(nc, h), add_xy(nc, h));
	return 1;
}
