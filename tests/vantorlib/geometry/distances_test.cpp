/*
 * Checks distances, triangle and polygon measures and the pixel weights of a sharp polygon, then
 * builds Bezier segments from points and evaluates them by x. The polygon checks run one square in
 * both vertex orders, because the sign of the results depends on winding. The Bezier tests share a
 * fixture that owns the segment array which the conversion function fills.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "vantorlib/geometry/bezier.h"
#include "vantorlib/geometry/distances.h"

TEST(Distances, PointsAndLines)
{
	EXPECT_DOUBLE_EQ(point_line_distance(xy(-1, 0), xy(1, 0), xy(0, 1)), 1);
	EXPECT_DOUBLE_EQ(point_line_distance2(xy(-1, 0), xy(1, 0), xy(0, 3)), 9);
	EXPECT_TRUE(equal_xy(point_on_line_closest_to_origin(xy(1, 0), xy(0, 1)), xy(0.5, 0.5)));
	EXPECT_DOUBLE_EQ(hypot_xy(xy(1, 1), xy(4, 5)), 5);
	EXPECT_DOUBLE_EQ(hypot_xyz(xyz(0, 0, 0), xyz(2, 3, 6)), 7);
	// The result is 4 away from xy(1, 1) and 2 away from xy(3, 1), so the last argument isn't the
	// new distance from xy(1, 1).
	EXPECT_TRUE(equal_xy(set_new_distance_from_point(xy(3, 1), xy(1, 1), 2), xy(5, 1)));
	EXPECT_TRUE(equal_xy(normalise_vector_xy(xy(0, -3)), xy(0, -1)));
}

TEST(Distances, TrianglesAndPolygons)
{
	triangle_t t = triangle(xy(0, 0), xy(1, 0), xy(0, 1));
	triangle_t same = triangle_dilate(t, 0);
	EXPECT_NEAR(hypot_xy(same.b, t.b), 0, 1e-15);
	double r = triangle_find_incircle_radius(t);
	EXPECT_NEAR(r, 1 - M_SQRT1_2, 1e-15);
	xy_t c = triangle_find_incentre(t);
	// Moving each edge outwards by the incircle radius doubles that radius, which equals scaling
	// the triangle by 2 about its incentre.
	triangle_t big = triangle_dilate(t, r);
	EXPECT_NEAR(big.c.x, c.x + 2 * (t.c.x - c.x), 1e-15);
	EXPECT_NEAR(big.c.y, c.y + 2 * (t.c.y - c.y), 1e-15);

	// With y up, sq runs counter-clockwise and has negative area; rev lists the same corners the
	// other way round.
	const xy_t sq[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, rev[] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
	EXPECT_DOUBLE_EQ(polygon_signed_area(sq, 4), -1);
	EXPECT_DOUBLE_EQ(polygon_signed_area(rev, 4), 1);
	EXPECT_EQ(polygon_signed_area(sq, 0), 0);

	EXPECT_NEAR(calc_sharp_polygon_pixel_weight(sq, 4, xy(0.5, 0.5)), -1.0548, 1e-4);
	EXPECT_NEAR(calc_sharp_polygon_pixel_weight(sq, 4, xy(0.9, 0.2)), -1, 1e-2);
	EXPECT_NEAR(calc_sharp_polygon_pixel_weight(sq, 4, xy(2, 2)), -0.0274, 1e-4);
	EXPECT_NEAR(calc_sharp_polygon_pixel_weight(rev, 4, xy(0.5, 0.5)), 1.0548, 1e-4);
	// The approximation itself yields NaN here, whereas the weights below have to stay finite.
	EXPECT_TRUE(std::isnan(subtriangle_angle_approx(1, 0)));
	// points on an edge's line: that edge adds nothing, the sum stays a number
	for (xy_t p : {xy(0.5, 0), xy(2, 0), xy(0, 0), xy(1, 0.5)})
		EXPECT_TRUE(std::isfinite(calc_sharp_polygon_pixel_weight(sq, 4, p))) << p.x << "," << p.y;
	EXPECT_EQ(calc_sharp_subtriangle_pixel_weight(xy(1, 0), xy(3, 0)), 0);
	EXPECT_NEAR(calc_sharp_polygon_pixel_weight(sq, 4, xy(0.5, 0)), -0.5, 0.05);
}

class Bezier : public ::testing::Test
{
      protected:
	bezier_seg_t *segs = NULL;
	size_t alloc = 0;
	// Runs after a failed ASSERT too, and free accepts the initial NULL.
	void TearDown() override { free(segs); }
};

TEST_F(Bezier, ThreePointsOpen)
{
	const xy_t p[] = {{2, 0}, {0, 0}, {1, 1}}; // sorted by x inside
	ASSERT_EQ(xy_array_to_bezier_seg_array(p, 3, &segs, &alloc, 0), 2);
	// The slope at the middle point is 0, so p2.y equals 1. With p1.y = 0.5 the heights 0, 0.5, 1
	// are evenly spaced, which means no curvature at the open end.
	EXPECT_NEAR(segs[0].p2.x, 2. / 3, 1e-15);
	EXPECT_DOUBLE_EQ(segs[0].p2.y, 1);
	EXPECT_NEAR(segs[0].p1.x, 1. / 3, 1e-15);
	EXPECT_DOUBLE_EQ(segs[0].p1.y, 0.5);

	for (const xy_t &q : p) EXPECT_NEAR(bezier_seg_array_eval_x(segs, 2, q.x, 0), q.y, 1e-12);
	// Left of the first point, flag 0 returns the end value and flag 1 returns NaN. Without
	// segments even flag 0 gives NaN.
	EXPECT_DOUBLE_EQ(bezier_seg_array_eval_x(segs, 2, -1, 0), 0);
	EXPECT_TRUE(std::isnan(bezier_seg_array_eval_x(segs, 2, -1, 1)));
	EXPECT_TRUE(std::isnan(bezier_seg_array_eval_x(segs, 2, 3, 1)));
	EXPECT_TRUE(std::isnan(bezier_seg_array_eval_x(segs, 0, 1, 0)));
	EXPECT_EQ(xy_array_to_bezier_seg_array(p, 1, &segs, &alloc, 0), 0);

	// Works on the two segments built above, so the one-point call before it must leave them in
	// place. The outer control points take the height of their end points.
	bezier_seg_array_flatten_slopes(segs, 2);
	EXPECT_EQ(segs[0].p1.y, 0);
	EXPECT_EQ(segs[1].p2.y, 0);
}

TEST_F(Bezier, ParameterOfCurvedSegments)
{
	// x control points at 0.5 and 0.25 of the way: whole bit patterns differ, so the curve is solved for t
	bezier_seg_t s = {{0, 0}, {0.5, 0}, {0.25, 0}, {1, 1}};
	for (double t : {0.1, 0.3, 0.5, 0.8})
	{
		// The cubic Bezier polynomial for x; the p0 term drops out because p0.x is 0. For t = 0.5
		// it gives 0.1875 + 0.09375 + 0.125 = 0.40625.
		double it = 1 - t, x = 3 * it * it * t * 0.5 + 3 * it * t * t * 0.25 + t * t * t;
		EXPECT_NEAR(bezier_seg_x_to_t(x, s), t, 1e-9) << t;
	}
	// Evenly spaced x control points make x linear in t: (2.5 - 1) / (4 - 1) = 0.5.
	bezier_seg_t straight = {{1, 0}, {2, 0}, {3, 0}, {4, 1}};
	EXPECT_DOUBLE_EQ(bezier_seg_x_to_t(2.5, straight), 0.5);

	const xy_t p[] = {{0, 0}, {1, 1}, {2, 0}, {3, 0}};
	ASSERT_EQ(xy_array_to_bezier_seg_array(p, 4, &segs, &alloc, 1), 3);
	EXPECT_NEAR(bezier_seg_array_eval_x(segs, 3, 1, 0), 1, 1e-12);
	EXPECT_NEAR(bezier_seg_array_eval_x(segs, 3, 3, 0), 0, 1e-12);
}
