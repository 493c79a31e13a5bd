/*
 * Exercises overlap, containment, collision and clipping, mostly at the borders where a comparison
 * decides the result. Many rectangles are passed with swapped corners, since these functions have
 * to accept either order. The clipping functions and the box keeper change their arguments in
 * place, so the tests set up fresh values before each call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vantorlib/geometry/intersection.h"

static rect_t R(double x0, double y0, double x1, double y1) { return rect(xy(x0, y0), xy(x1, y1)); }

TEST(Intersection, Rectangles)
{
	// Rectangles that share only a corner give a rectangle of size zero, not NaN; NaN is kept for
	// disjoint or NaN input.
	rect_t i = rect_intersection(R(0, 0, 1, 1), R(2, 2, 1, 1));
	EXPECT_TRUE(equal_rect(i, R(1, 1, 1, 1)));
	EXPECT_TRUE(isnan_rect(rect_intersection(R(0, 0, 1, 1), R(2, 2, 3, 3))));
	EXPECT_TRUE(isnan_rect(rect_intersection(R(0, 0, 1, 1), R(NAN, 0, 1, 1))));

	// Integers have no NaN, so the empty result is (0, 0) to (-1, -1), whose inclusive size is -1
	// - 0 + 1 = 0.
	recti_t e = recti_intersection(recti(xyi(0, 0), xyi(3, 3)), recti(xyi(5, 5), xyi(6, 6)));
	EXPECT_TRUE(equal_xyi(e.p0, xyi(0, 0)) && equal_xyi(e.p1, xyi(-1, -1)));
	EXPECT_TRUE(is0_xyi(get_recti_dim(e)));
	recti_t g = recti_intersection(recti(xyi(3, 0), xyi(0, 3)), recti(xyi(2, 1), xyi(6, 6)));
	EXPECT_TRUE(equal_xyi(g.p0, xyi(2, 1)) && equal_xyi(g.p1, xyi(3, 3)));

	EXPECT_TRUE(equal_rect(rect_boolean_union(R(0, 0, 1, 1), R(3, 3, 2, -1)), R(0, -1, 3, 3)));
	// This variant marks an empty result by crossed corners, here 2 > 1. A caller must test that
	// before sorting them.
	rect_t b = rect_boolean_intersection(R(0, 0, 1, 1), R(2, 2, 3, 3));
	EXPECT_GT(b.p0.x, b.p1.x);
}

TEST(Intersection, PointsAndCircles)
{
	for (rect_t box : {R(0, 0, 1, 1), R(1, 1, 0, 0)})
	{
		// Returns 2 on the border, 1 inside and 0 outside; NaN counts as outside.
		EXPECT_EQ(check_point_within_box(xy(1, 0.5), box), 2);
		EXPECT_EQ(check_point_within_box(xy(0.5, 0.5), box), 1);
		EXPECT_EQ(check_point_within_box(xy(1.5, 0.5), box), 0);
		EXPECT_EQ(check_point_within_box(xy(NAN, 0.5), box), 0);
	}
	EXPECT_EQ(check_point_within_box_int(xyi(3, 1), recti(xyi(3, 3), xyi(0, 0))), 2);
	EXPECT_EQ(check_point_within_box_int(xyi(4, 1), recti(xyi(3, 3), xyi(0, 0))), 0);
	EXPECT_TRUE(check_point_within_circle(xy(1, 0), xy(0, 0), 1));
	EXPECT_FALSE(check_pixel_within_image(xyi(4, 0), xyi(4, 4)));

	// The nearest box point (1, 0.5) is exactly one radius away, and touching counts. In the next
	// cases the nearest corner is sqrt(2), about 1.414, away.
	EXPECT_TRUE(check_box_circle_intersection(xy(2, 0.5), 1, R(0, 0, 1, 1)));
	EXPECT_FALSE(check_box_circle_intersection(xy(2, 2), 1, R(0, 0, 1, 1)));
	EXPECT_TRUE(check_box_circle_intersection(xy(2, 2), 1.5, R(1, 1, 0, 0)));
	EXPECT_TRUE(check_box_circle_intersection(xy(0.5, -0.9), 1, R(0, 0, 1, 1)));
	EXPECT_FALSE(check_box_wholly_inside_circle(xy(0, 0), 1.4, R(-1, -1, 1, 1)));
	EXPECT_TRUE(check_box_wholly_inside_circle(xy(0, 0), 1.5, R(-1, -1, 1, 1)));
	EXPECT_FALSE(check_box_wholly_inside_circle(xy(0, 0), 5, R(3, 4, 0, 0))); // corner on the circle
}

TEST(Intersection, SegmentsAndClipping)
{
	double u = -1;
	EXPECT_TRUE(check_line_collision(xy(0, 0), xy(2, 0), xy(1, -1), xy(1, 1), &u, 1));
	EXPECT_DOUBLE_EQ(u, 0.5);
	// The lines meet at u = 1, the end of the first segment: flag 0 accepts that, flag 1 rejects
	// it.
	EXPECT_TRUE(check_line_collision(xy(0, 0), xy(1, 0), xy(1, -1), xy(1, 1), &u, 0));
	EXPECT_FALSE(check_line_collision(xy(0, 0), xy(1, 0), xy(1, -1), xy(1, 1), &u, 1));
	// A segment without length has no usable u, so the output must keep its old value.
	u = 7;
	EXPECT_FALSE(check_line_collision(xy(0, 0), xy(0, 0), xy(1, -1), xy(1, 1), &u, 0));
	EXPECT_EQ(u, 7);

	xy_t x = line_line_intersection(xy(0, 0), xy(2, 2), xy(0, 2), xy(2, 0));
	EXPECT_TRUE(equal_xy(x, xy(1, 1)));
	EXPECT_DOUBLE_EQ(pos_on_line(xy(0, 0), xy(4, 0), xy(1, 5)), 0.25);

	xy_t a = xy(-1, 0.5), b = xy(0.5, 0.5);
	line_rect_clip(&a, &b, R(1, 1, 0, 0));
	EXPECT_TRUE(equal_xy(a, xy(0, 0.5)) && equal_xy(b, xy(0.5, 0.5)));
	a = xy(-10, -10), b = xy(20, 20);
	// The border of 1 widens the range 0..9 to -1..10 on both axes.
	border_clip(&a, &b, xy(9, 9), 1);
	EXPECT_TRUE(equal_xy(a, xy(-1, -1)) && equal_xy(b, xy(10, 10)));

	xyz_t p1 = xyz(0, 0, -1), p2 = xyz(2, 4, 1);
	// The end below z = 0 moves to the crossing halfway along. With both ends below, nothing
	// remains and the return value is 0.
	EXPECT_EQ(plane_line_clip_far_z(&p1, &p2, 0), 1);
	EXPECT_TRUE(equal_xyz(p1, xyz(1, 2, 0)));
	p1 = xyz(0, 0, -1), p2 = xyz(0, 0, -2);
	EXPECT_EQ(plane_line_clip_far_z(&p1, &p2, 0), 0);
}

TEST(Intersection, KeepBoxInsideArea)
{
	rect_t box = R(9, 0, 11, 1);
	EXPECT_EQ(keep_box_inside_area(&box, R(0, 0, 10, 10)), 1);
	EXPECT_TRUE(equal_rect(box, R(8, 0, 10, 1)));
	// A box of width 20 can't fit into 10: its right side is aligned and the excess hangs out on
	// the left.
	box = R(-5, 0, 15, 1);
	EXPECT_EQ(keep_box_inside_area(&box, R(0, 0, 10, 10)), 1);
	EXPECT_TRUE(equal_rect(box, R(-10, 0, 10, 1)));
	box = R(3, 3, 2, 2);
	EXPECT_EQ(keep_box_inside_area(&box, R(0, 0, 10, 10)), 0);
	EXPECT_TRUE(equal_xy(box.p0, xy(3, 3))); // untouched, corners as given
}
