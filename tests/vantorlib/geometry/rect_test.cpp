/*
 * Covers measuring, converting, comparing and building rectangles in double and integer form.
 * Corners may come in any order, and the functions differ in whether they sort them or keep the
 * sign, so most cases use swapped corners. Integer rectangles include both bounds, which adds 1 to
 * their sizes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vantorlib/geometry/rect.h"

static rect_t R(double x0, double y0, double x1, double y1) { return rect(xy(x0, y0), xy(x1, y1)); }
static recti_t RI(int x0, int y0, int x1, int y1) { return recti(xyi(x0, y0), xyi(x1, y1)); }
// Compares corner by corner, which also checks the order of the corners; equal_rect accepts them
// swapped.
static void expect_rect(rect_t r, double x0, double y0, double x1, double y1)
{
	EXPECT_DOUBLE_EQ(r.p0.x, x0);
	EXPECT_DOUBLE_EQ(r.p0.y, y0);
	EXPECT_DOUBLE_EQ(r.p1.x, x1);
	EXPECT_DOUBLE_EQ(r.p1.y, y1);
}

TEST(Rect, IntegerMeasures)
{
	xyi_t d = get_recti_dim(RI(3, 3, 3, 3));
	EXPECT_TRUE(equal_xyi(d, xyi(1, 1)));
	// The size is p1 - p0 + 1 without sorting: 2 - 5 + 1 = -2, so swapped corners don't give a
	// pixel count.
	d = get_recti_dim(RI(5, 0, 2, 0));
	EXPECT_TRUE(equal_xyi(d, xyi(-2, 1)));
	// Halves round down, also below zero: 1.5 becomes 1 and -1.5 becomes -2.
	EXPECT_TRUE(equal_xyi(get_recti_centre(RI(0, 0, 3, 3)), xyi(1, 1)));
	EXPECT_TRUE(equal_xyi(get_recti_centre(RI(-3, -3, 0, 0)), xyi(-2, -2)));
	// the centre of bounds near the int32 limits does not wrap
	EXPECT_TRUE(equal_xyi(get_recti_centre(RI(INT32_MAX - 2, 0, INT32_MAX, 0)), xyi(INT32_MAX - 1, 0)));
}

TEST(Rect, ConversionsRoundAndSaturate)
{
	// Three roundings differ at halves: fixed point rounds away from zero (-2.5 to -3),
	// rect_to_recti_round goes to the even neighbour (2.5 to 2, 3.5 to 4), and rect_to_recti cuts
	// off the fraction.
	recti_t f = rect_to_recti_fixedpoint(R(-2.5, 2.5, 0.49, -0.5), 1.);
	EXPECT_TRUE(equal_xyi(f.p0, xyi(-3, 3)));
	EXPECT_TRUE(equal_xyi(f.p1, xyi(0, -1)));
	EXPECT_EQ(rect_to_recti_round(R(2.5, 3.5, 0, 0)).p0.x, 2);
	EXPECT_EQ(rect_to_recti_round(R(2.5, 3.5, 0, 0)).p0.y, 4);
	EXPECT_EQ(rect_to_recti(R(-2.7, 2.7, 0, 0)).p0.x, -2);
	EXPECT_EQ(rect_to_recti(R(-2.7, 2.7, 0, 0)).p0.y, 2);
	EXPECT_EQ(rect_to_recti_fixedpoint(R(1.25, 0, 0, 0), 65536.).p0.x, 81920);

	// NaN gives 0, values beyond the int32 range saturate, in every conversion
	const double inf = std::numeric_limits<double>::infinity();
	rect_t bad = R(NAN, 1e300, -1e300, inf);
	for (recti_t r : {rect_to_recti(bad), rect_to_recti_round(bad), rect_to_recti_fixedpoint(bad, 65536.)})
	{
		EXPECT_EQ(r.p0.x, 0);
		EXPECT_EQ(r.p0.y, INT32_MAX);
		EXPECT_EQ(r.p1.x, INT32_MIN);
		EXPECT_EQ(r.p1.y, INT32_MAX);
	}
	// 40000 * 65536 = 2621440000, above the int32 maximum of 2147483647.
	EXPECT_EQ(rect_to_recti_fixedpoint(R(40000, 0, 0, 0), 65536.).p0.x, INT32_MAX);
}

TEST(Rect, EqualityWithAndWithoutTolerance)
{
	rect_t a = R(0, 0, 1, 1), b = R(1, 1, 0, 0);
	EXPECT_TRUE(equal_rect(a, b));
	EXPECT_TRUE(equal_ulp_rect(a, b, 1));
	// The difference has to be below the tolerance, not equal to it, so 0 accepts nothing and a
	// gap of one ulp needs a tolerance of 2.
	EXPECT_FALSE(equal_ulp_rect(a, b, 0));

	rect_t c = a;
	c.p1.y = std::nextafter(1., 2.);
	EXPECT_TRUE(equal_ulp_rect(a, c, 2));
	EXPECT_FALSE(equal_ulp_rect(a, c, 1));
	EXPECT_FALSE(equal_rect(a, c));

	// opposite signs are far apart in ulps, and a difference of the patterns never wraps into "close"
	EXPECT_FALSE(equal_ulp_rect(R(-0., 0, 1, 1), R(0., 0, 1, 1), 4));
	// Negating a double flips only its top bit. Taken as integers, the two patterns are 2^63
	// apart, one more than INT64_MAX can hold.
	EXPECT_FALSE(equal_ulp_rect(R(-1e300, 0, 1e301, 1), R(1e300, 0, 1e301, 1), INT64_MAX));
	EXPECT_FALSE(equal_ulp_rect(R(-1e300, 0, 1e301, 1), R(1e300, 0, 1e301, 1), 4));
	EXPECT_FALSE(equal_ulp_rect(R(-NAN, 0, 1, 1), R(NAN, 0, 1, 1), INT64_MAX));
	EXPECT_TRUE(equal_ulp_rect(R(-2, -3, 4, 5), R(4, 5, -2, -3), 1));
}

TEST(Rect, BuildersAndTransformations)
{
	// Negating y swaps which side is lower, so the result is put back in order: 1..5 becomes
	// -5..-1.
	rect_t r = rect_neg_y(R(0, 1, 2, 5));
	expect_rect(r, 0, -5, 2, -1);

	EXPECT_TRUE(equal_rect(make_rect_off(xy(3, 4), xy(2, 6), xy(0.5, 0.5)), make_rect_centred(xy(3, 4), xy(2, 6))));
	r = make_rect_off(xy(3, 4), xy(2, 6), xy(0, 1));
	expect_rect(r, 3, -2, 5, 4); // pos is the upper-left corner in y-up
	// Negative sizes count by their magnitude.
	expect_rect(make_rect_ulcorner(xy(3, 4), xy(-2, 6)), 3, -2, 5, 4);
	expect_rect(make_rect_urcorner(xy(3, 4), xy(2, -6)), 1, -2, 3, 4);

	expect_rect(rect_add_margin(R(4, 4, 0, 0), set_xy(1)), -1, -1, 5, 5);
	// The total growth of 2 per axis is shared out by the offset: 0 keeps the low x side, 1 keeps
	// the high y side.
	expect_rect(rect_add_margin_offset(R(4, 4, 0, 0), set_xy(1), xy(0, 1)), 0, -2, 6, 4);
	expect_rect(rect_size_mul(R(4, 4, 0, 0), xy(2, 0.5)), -2, 1, 6, 3);
	// The point at the given ratio stays fixed, here x = 0 and y = 1, so y becomes 1 - 4 to 1 + 4.
	expect_rect(resize_rect_around_offset(R(0, 0, 4, 2), xy(8, 8), xy(0, 0.5)), 0, -3, 8, 5);
	recti_t m = recti_add_margin(RI(4, 0, 0, 4), xyi(1, 2));
	EXPECT_TRUE(equal_xyi(m.p0, xyi(-1, -2)) && equal_xyi(m.p1, xyi(5, 6)));

	xy_t pos, dim;
	// Corners aren't sorted here: the width is 0 - 2 = -2, while the centre is the same in either
	// order.
	rect_to_pos_dim(R(2, 2, 0, 4), &pos, &dim, xy(0.5, 0.5));
	EXPECT_TRUE(equal_xy(dim, xy(-2, 2)) && equal_xy(pos, xy(1, 3)));
	EXPECT_TRUE(
	    equal_xy(pos_to_rect_ratio(R(2, 2, 0, 4), get_rect_coord(R(2, 2, 0, 4), xy(0.25, 0.75))), xy(0.25, 0.75)));
	// The result is no pair of corners: p0 holds the centre and p1 the size.
	rect_t cc = get_rect_centred_coord(R(4, 0, 0, 2));
	expect_rect(cc, 2, 1, 4, 2);
	EXPECT_DOUBLE_EQ(rect_height_width_ratio(R(4, 0, 0, 2)), 0.5);
	EXPECT_DOUBLE_EQ(get_rect_area(R(4, 0, 0, 2)), 8.);

	EXPECT_TRUE(isnan_rect(R(0, 0, 0, NAN)));
	// Negative zero counts as zero, but there is no tolerance for tiny values.
	EXPECT_TRUE(is0_rect(R(-0., 0, 0, -0.)));
	EXPECT_FALSE(is0_rect(R(0, 0, 0, 1e-300)));
}
