/*
 * Checks polygon coverage and polygon drawing against reference integrals and the law of a blurred
 * rectangle. The first tests call the coverage and fast maths functions directly; the fixture
 * tests draw into a small frame and compare the recorded blend weights. Vertex order runs through
 * all of it: counter-clockwise on the screen gives positive coverage, the reverse gives negative
 * coverage and so nothing visible. World coordinates have y up, and the world test lists its drawn
 * shapes clockwise in that system.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "draw_test_helpers.h"
#include "polygon_law.h"
#include "vantorlib/geometry/view.h"
#include "vantorlib/graphics/draw_polygon.h"
#include "vantorlib/math/erf_polygon_ref.h"

static const lrgb_t white = {32768, 32768, 32768, 32768};
static const xy_t square[4] = {{0, 10}, {10, 10}, {10, 0}, {0, 0}};

TEST(PolygonCoverage, SquareTableAndLaw)
{
	const struct
	{
		// On a side half of the blur lies inside, at a corner a quarter, and one radius outside a
		// side (1 - erf(1)) / 2 = 0.0787.
		double x, y, want;
	} table[] = {{5, 5, 0.9999}, {0, 5, 0.5}, {0, 0, 0.25}, {-1, 5, 0.0787}, {-3, 5, 0.}};
	for (auto &c : table) EXPECT_NEAR(eval_polygon_at_pos(square, 4, 1., xy(c.x, c.y)), c.want, 1e-3) << c.x;

	xy_t rev[4] = {square[3], square[2], square[1], square[0]};
	EXPECT_NEAR(eval_polygon_at_pos(rev, 4, 1., xy(5, 5)), -0.9999, 1e-3);
	EXPECT_EQ(eval_polygon_at_pos(square, 0, 1., xy(5, 5)), 0.f);

	// against the blurred square and the double law, over the whole reach
	for (double r : {0.6, 1., 2.5})
		for (double y = -8; y <= 18; y += 0.75)
			for (double x = -8; x <= 18; x += 0.75)
			{
				// The grid goes 8 pixels past each side, which is 3.2 radii at r 2.5, where the
				// law has dropped to about 3e-6.
				double got = eval_polygon_at_pos(square, 4, r, xy(x, y));
				ASSERT_NEAR(got, rect_law(x, y, 0, 0, 10, 10, r, 1), 1e-3)
				    << x << "," << y << " r " << r;
				if (fmod(x, 3) == 0 && fmod(y, 3) == 0)
				{
					ASSERT_NEAR(polygon_law(square, 4, r, x, y), rect_law(x, y, 0, 0, 10, 10, r, 1),
					            1e-6);
				}
			}
}

TEST(PolygonCoverage, FastFunctions)
{
	EXPECT_NEAR(erf_fastf(1.f), 0.8427008f, 1e-6);
	// Exact equality: past the end of the approximation the result must be the limit itself, not a
	// value near it.
	EXPECT_EQ(erf_fastf(4.5f), 1.f);
	EXPECT_EQ(erf_fastf(-7.f), -1.f);
	double worst = 0.;
	for (float x = -5.f; x <= 5.f; x += 0.01f) worst = fmax(worst, fabs(erf_fastf(x) - erf(x)));
	EXPECT_LT(worst, 1e-5);
	worst = 0.;
	// The function returns turns rather than radians, so t = 1 gives 0.125.
	for (float t = -1.f; t <= 1.f; t += 0.01f)
		worst = fmax(worst, fabs(fast_atan2pi_unitrange(t) - atan(t) / (2 * M_PI)));
	EXPECT_LT(worst, 2e-5);
	xyf_t u = fast_normalise(xyf(3.f, -4.f));
	EXPECT_NEAR(u.x, 0.6f, 1e-6);
	EXPECT_NEAR(u.y, -0.8f, 1e-6);
	// right triangles against the integral, acute and obtuse, near and far
	for (double x : {-4., -2.2, -0.7, 0.3, 1.5, 2.9, 5.})
		for (double y : {-6., -1.1, -0.2, 0.4, 2., 3.5})
			EXPECT_NEAR(calc_right_triangle_pixel_weight(xyf((float)x, (float)y)), law_right_triangle(x, y),
			            1e-3)
			    << x << "," << y;
}

class DrawPolygon : public DrawFrame
{
};

TEST_F(DrawPolygon, TrianglesMatchLawAndShareEdgesWithoutSeam)
{
	// SetUp has already built a 32 x 28 frame, too small for this quad, so the size is changed and
	// the frame made again.
	w = 40, h = 36;
	make(RASTER_MODE_LRGB);
	const xy_t quad[4] = {{5.3, 30.1}, {33.8, 27.4}, {28.2, 4.6}, {9.1, 8.7}}; // counter-clockwise on screen
	for (double r : {0.7, 1.6})
	{
		draw_polygon_lrgb(quad, 4, white, blend_record, r, 1.);
		std::vector<double> whole = take_map("quad");
		check_law(
		    whole, [&](int x, int y) { return polygon_law(quad, 4, r, x, y); }, 2e-3, 2e-4, "quad");

		// Both triangles keep the quad's vertex order, so both have positive coverage, and they
		// meet along the diagonal from quad[0] to quad[2].
		triangle_t t1 = triangle(quad[0], quad[1], quad[2]), t2 = triangle(quad[0], quad[2], quad[3]);
		draw_triangle(white, blend_record, r, 1., t1);
		std::vector<double> a = take_map("t1");
		draw_triangle(white, blend_record, r, 1., t2);
		std::vector<double> b = take_map("t2");
		int seams = 0;
		for (int i = 0; i < w * h; i++)
		{
			// On the shared diagonal each triangle gives only part of the weight, about half right
			// on the line, and the parts must add up to the undivided quad.
			double sum = (std::isnan(a[i]) ? 0 : a[i]) + (std::isnan(b[i]) ? 0 : b[i]);
			double u = std::isnan(whole[i]) ? 0 : whole[i];
			// Each triangle's weight is rounded to 1/32768 by itself, so the sum may be off by a
			// step or two.
			if (fabs(sum - u) > 2. / 32768.) seams++;
		}
		EXPECT_EQ(seams, 0) << r;
	}
}

TEST_F(DrawPolygon, WindingScreenEdgesAndBadInput)
{
	xy_t rev[4] = {square[3], square[2], square[1], square[0]};
	draw_polygon(rev, 4, white, blend_record, 1., 1.);
	for (const draw_rec_t &r : draw_recs) ASSERT_LE(r.weight, 2. / 32768.);
	draw_recs.clear();

	// a box touching the last column and row is drawn up to them
	const xy_t corner[3] = {{w - 1., h - 8.}, {w - 1., h - 1.}, {w - 8., h - 1.}};
	// The corner points go down the last column and then left, which is clockwise, so they are
	// reversed to be drawn at all.
	xy_t ccw[3] = {corner[2], corner[1], corner[0]};
	draw_polygon(ccw, 3, white, blend_record, 0.8, 1.);
	std::vector<double> m = take_map("corner");
	// A right-angled corner has weight about 0.25 on its vertex.
	EXPECT_GT(m[(size_t)(h - 1) * w + (w - 1)], 0.1);

	const xy_t bad[3] = {{1, 1}, {NAN, 5}, {9, 3}};
	draw_polygon(bad, 3, white, blend_record, 1., 1.);
	// The repeated vertex makes an edge of length zero, which has no direction to normalise.
	const xy_t dup[4] = {{4, 4}, {4, 4}, {4, 14}, {14, 4}}; // repeated vertex
	draw_polygon(dup, 4, white, blend_record, 1., 1.);
	for (const draw_rec_t &r : draw_recs) ASSERT_TRUE(r.weight >= 0. && r.weight <= 1.);
	draw_polygon(square, 4, white, blend_record, 0., 1.);
	draw_polygon(square, 4, white, blend_record, NAN, 1.);
	draw_polygon(square, 2, white, blend_record, 1., 1.);
	// Records of the draws since the last clear are still held, so this also fails if one of the
	// later calls touches a pixel already drawn, or one outside the frame.
	take_map("bad input");
}

TEST_F(DrawPolygon, WorldCoordinates)
{
	zoom_t saved = zc;
	// With the frame centre at (15.5, 13.5), world (0, 0) lands at x = 15.5 + (0 - 1) * 4 = 11.5
	// and y = 13.5 - (0 - 2) * 4 = 21.5. The two scales are inverses and must change together.
	zc.scrscale = 4.;
	zc.iscrscale = 0.25;
	zc.offset_u = xy(1., 2.);
	// clockwise in the world (y up): lands on (11.5, 13.5)-(19.5, 21.5)
	const xy_t cw[4] = {{0, 0}, {0, 2}, {2, 2}, {2, 0}}, ccw[4] = {{2, 0}, {2, 2}, {0, 2}, {0, 0}};
	auto law = [](int x, int y) { return rect_law(x, y, 11.5, 13.5, 19.5, 21.5, 0.9, 1); };
	draw_polygon_wc(cw, 4, white, blend_record, 0.9, 1.);
	std::vector<double> m = take_map("wc");
	check_law(m, law, 2e-3, 2e-4, "wc");
	draw_polygon_wc(ccw, 4, white, blend_record, 0.9, 1.);
	for (const draw_rec_t &r : draw_recs) ASSERT_LE(r.weight, 2. / 32768.) << "reversed winding";
	draw_recs.clear();
	draw_polygon_bothsides_wc(cw, 4, white, blend_record, 0.9, 1.);
	std::vector<double> b1 = take_map("both");
	draw_polygon_bothsides_wc(ccw, 4, white, blend_record, 0.9, 1.);
	std::vector<double> b2 = take_map("both reversed");
	check_law(b1, law, 2e-3, 2e-4, "both");
	check_law(b2, law, 2e-3, 2e-4, "both reversed");

	// more points than a fixed buffer would hold
	std::vector<xy_t> ring;
	// Sine in x and cosine in y run clockwise in the world, the order that draws. The radius of
	// 1.5 is 6 pixels on the screen.
	for (int i = 0; i < 300; i++)
		ring.push_back(xy(1. + 1.5 * sin(i * 2 * M_PI / 300), 2. + 1.5 * cos(i * 2 * M_PI / 300)));
	draw_polygon_wc(ring.data(), (int)ring.size(), white, blend_record, 0.9, 1.);
	m = take_map("ring");
	EXPECT_NEAR(m[(size_t)13 * w + 15], 1., 2e-3) << "centre of the disc, at (15.5, 13.5)";
	zc = saved;
}

// The corner term is the blurred corner integral F(x; slope) of the high-precision reference.
TEST(DrawPolygonReference, AcuteIntegralIsCornerIntegral)
{
	// Steps of 0.25 and 0.125 are exact in binary, so both ends of each range are tested.
	double worst = 0.;
	for (double x = -3.; x <= 3.; x += 0.25)
		for (double s = -1.; s <= 1.; s += 0.125)
			worst = fmax(worst, fabs(erf_right_triangle_acute_integral((float)x, (float)s) -
			                         eval_erf_polygon_ref_polynomial(0, x, s)));
	EXPECT_LT(worst, 5e-5);
}
