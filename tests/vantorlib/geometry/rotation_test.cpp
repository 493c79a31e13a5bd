/*
 * Fixes the direction of the rotations with quarter turns, then checks the combined matrix against
 * the step-by-step rotation. Exact comparison is used only where sine and cosine are passed in as
 * 0 and 1, because M_PI / 2 is itself rounded.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vantorlib/geometry/rotation.h"
#include "vantorlib/math/random.h"

TEST(Rotation, QuarterTurns)
{
	xy_t p = rotate_xy2(xy(1, 0), M_PI / 2);
	EXPECT_NEAR(p.x, 0, 1e-15);
	EXPECT_NEAR(p.y, 1, 1e-15);
	EXPECT_TRUE(equal_xy(rotate_xy2_pre(xy(1, 0), 0, 1), xy(0, 1)));
	EXPECT_TRUE(equal_xy(rotate_xy2_pre_around_point(xy(2, 1), xy(1, 1), 0, 1), xy(1, 2)));

	xyz_t q = rotate_zxy(xyz(1, 0, 0), xyz(0, 0, M_PI / 2));
	EXPECT_NEAR(q.x, 0, 1e-15);
	EXPECT_NEAR(q.y, 1, 1e-15);
	q = rotate_zxy(xyz(0, 1, 0), xyz(M_PI / 2, 0, 0));
	EXPECT_NEAR(q.y, 0, 1e-15);
	EXPECT_NEAR(q.z, 1, 1e-15);
	q = rotate_y_pre(xyz(1, 0, 0), 0, 1);
	EXPECT_TRUE(equal_xyz(q, xyz(0, 0, -1)));
	EXPECT_TRUE(equal_xyz(cross_product_xyz(xyz(1, 0, 0), xyz(0, 1, 0)), xyz(0, 0, 1)));
}

TEST(Rotation, MatrixEqualsSequence)
{
	for (int i = 0; i < 200; i++)
	{
		xyz_t a = xyz((randrange(-4, 4)), randrange(-4, 4), randrange(-4, 4));
		xyz_t p = xyz(randrange(-10, 10), randrange(-10, 10), randrange(-10, 10));
		// Both must apply the axes in the same order; swapping two of them would show up at these
		// random angles.
		xyz_t m = rotate_pt_matrix(p, rotation_matrix_zxy(a)), s = rotate_zxy(p, a);
		EXPECT_NEAR(m.x, s.x, 1e-13);
		EXPECT_NEAR(m.y, s.y, 1e-13);
		EXPECT_NEAR(m.z, s.z, 1e-13);
	}
}

TEST(Rotation, AngularRadius)
{
	// From inside the sphere it fills all directions, so the angle is pi. On the surface it is pi
	// / 2, and outside it is asin(radius / distance), here asin(1 / 2).
	EXPECT_DOUBLE_EQ(angular_radius_of_circle(xyz(0, 0, 0), 2, xyz(1, 0, 0)), M_PI);
	EXPECT_DOUBLE_EQ(angular_radius_of_circle(xyz(0, 0, 0), 1, xyz(0, 1, 0)), M_PI / 2);
	EXPECT_NEAR(angular_radius_of_circle(xyz(0, 0, 0), 1, xyz(0, 0, 2)), M_PI / 6, 1e-15);
}
