/*
 * Checks determinant, inverse and product of small row-major matrices in flat arrays, then one
 * force and one time step for point bodies. Expected values are worked by hand, except that the 4
 * x 4 inverse is verified by multiplying it back.
 */
#include "vantorlib/math/small_matrix.h"

#include <gtest/gtest.h>
#include <string>

TEST(SmallMatrix, TwoByTwo)
{
	const double m[4] = {1, 2, 3, 4};
	EXPECT_DOUBLE_EQ(matrix_determinant(m, 2, 2), -2.);
	double inv[4];
	matrix_inverse(m, inv, 2);
	const double want[4] = {-2, 1, 1.5, -0.5};
	for (int i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(inv[i], want[i]);
	// the top-left corner of a larger array
	const double big[9] = {1, 2, 99, 3, 4, 99, 99, 99, 99};
	// The last argument is the row stride, so the 99s are skipped.
	EXPECT_DOUBLE_EQ(matrix_determinant(big, 2, 3), -2.);
}

TEST(SmallMatrix, SingularGivesZerosAndMessage)
{
	const double m[4] = {1, 2, 2, 4};
	// The 7s show that the zeros are really written.
	double inv[4] = {7, 7, 7, 7};
	testing::internal::CaptureStderr();
	matrix_inverse(m, inv, 2);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Determinant of the matrix is 0\n"), std::string::npos);
	for (double v : inv) EXPECT_EQ(v, 0.);
}

TEST(SmallMatrix, FourByFourInverse)
{
	const double m[16] = {4, 7, 2, 3, 0, 5, 1, 8, 6, 2, 9, 1, 3, 3, 3, 10};
	double inv[16], prod[16];
	matrix_inverse(m, inv, 4);
	matrix_multiplication(m, inv, prod, 4, 4, 4);
	// In a flat 4 x 4 array the diagonal is at indices 0, 5, 10 and 15.
	for (int i = 0; i < 16; i++) EXPECT_NEAR(prod[i], (i % 5 == 0) ? 1. : 0., 1e-12) << i;
}

TEST(SmallMatrix, RectangularProduct)
{
	const double a[6] = {1, 2, 3, 4, 5, 6};    // 2 x 3
	const double b[6] = {7, 8, 9, 10, 11, 12}; // 3 x 2
	// The 100s would show up in the sums if the product were added to the output.
	double out[4] = {100, 100, 100, 100};
	matrix_multiplication(a, b, out, 2, 3, 2);
	const double want[4] = {58, 64, 139, 154};
	for (int i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(out[i], want[i]);
}

TEST(BodyPhysics, ForceAndStep)
{
	xy_t acc = {0, 0};
	// 4 / 2^2 = 1, directed toward the second position.
	add_body_force_xy(&acc, xy(0, 0), xy(2, 0), 4.);
	EXPECT_DOUBLE_EQ(acc.x, 1.);
	EXPECT_DOUBLE_EQ(acc.y, 0.);
	add_body_force_xy(&acc, xy(1, 1), xy(1, 1), 4.); // coincident bodies add nothing
	EXPECT_DOUBLE_EQ(acc.x, 1.);
	xyz_t acc3 = {0, 0, 0};
	add_body_force_xyz(&acc3, 4., xyz(0, 0, 0), xyz(0, 0, -2));
	EXPECT_DOUBLE_EQ(acc3.z, -1.);

	xy_t pos = {0, 0}, vel = {1, 0};
	// The velocity is updated first and the new one moves the position; with the old one pos.y
	// would stay 0.
	physical_integration_xy(&pos, &vel, xy(0, 1), 1.);
	EXPECT_DOUBLE_EQ(vel.x, 1.);
	EXPECT_DOUBLE_EQ(vel.y, 1.);
	EXPECT_DOUBLE_EQ(pos.x, 1.);
	EXPECT_DOUBLE_EQ(pos.y, 1.);
	xyz_t p3 = {0, 0, 0}, v3 = {0, 0, 1};
	physical_integration_xyz(&p3, &v3, xyz(0, 0, 1), 0.5);
	EXPECT_DOUBLE_EQ(v3.z, 1.5);
	EXPECT_DOUBLE_EQ(p3.z, 0.75);
}
