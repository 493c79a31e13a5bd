/*
 * Checks point, outline, dash and light drawing against formulas evaluated in double. The fixture
 * makes a small frame current, the blend callback appends a (pixel, weight) record for each
 * blended pixel, and take_map or take_sum turns the records into a per-pixel grid and empties the
 * list. Tests that expect no drawing look at the list itself, so earlier records must be taken or
 * cleared first. Routines without a blend callback are judged by the pixels they leave in the
 * frame.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "draw_test_helpers.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/draw_primitives.h"

class DrawPoint : public DrawFrame
{
};

static void expect_near_map(const std::vector<double> &a, const std::vector<double> &b, const char *what)
{
	// A size mismatch returns from this helper only, before the loop could read past b; the
	// calling test goes on.
	ASSERT_EQ(a.size(), b.size());
	for (size_t i = 0; i < a.size(); i++) EXPECT_NEAR(a[i], b[i], 2 / 32768.) << what << " pixel " << i;
}

static const lrgb_t white = {32768, 32768, 32768, 32768};

static double point_law(double x, double y, double px, double py, double r, double in)
{
	// Gaussian falloff: at distance r from the centre the weight is in * exp(-1), about 0.37 * in.
	return in * exp(-((x - px) * (x - px) + (y - py) * (y - py)) / (r * r));
}

TEST_F(DrawPoint, FollowsTheLaw)
{
	struct
	{
		double px, py, r, intensity;
	} cases[] = {{10, 10, 1, 1},   {15.3, 12.8, 0.6, 0.8}, {1.2, 26.4, 2.5, 1.5}, {20.5, 6.25, 0.3, 1},
	             {16, 14, 0.2, 1}, {12.4, 13.6, 1.2, 3},   {30.7, 3.2, 1, 4000}}; // the last three beyond the range
	for (auto &c : cases)
	{
		draw_point_lrgb(white, blend_record, c.px, c.py, c.r, c.intensity);
		std::vector<double> m = take_map("point");
		// Intensities above 1 can record weights above full, so they are cut to match the fmin in
		// the law. Untouched pixels stay NaN, since NaN > 1 is false.
		for (double &v : m)
			if (v > 1) v = 1;
		// Half width of the box: radius 1 and intensity 1 give sqrt(ln 5000), about 2.92 pixels.
		double reach = c.r * sqrt(log(1 / (2e-4 * c.intensity)));
		check_law(
		    m,
		    [&](int x, int y)
		    {
			    // The axes are tested separately because the box is square. At intensity 1 the law
			    // is still about 4e-8 in its corners, above the 1e-9 miss limit, so a skipped
			    // pixel inside the box fails.
			    if (fabs(x - c.px) > reach || fabs(y - c.py) > reach) return 0.; // outside the point's box
			    return fmin(1, point_law(x, y, c.px, c.py, c.r, c.intensity));
		    },
		    0.01, 1e-9, "point");
	}
	draw_point_lrgb(white, blend_record, 10, 10, 1, 1);
	EXPECT_EQ(take_map("centre")[10 * w + 10], 1);
}

TEST_F(DrawPoint, NothingForDegeneratePoints)
{
	// 2e-4 * 5000.5 is 1.0001, so the logarithm is negative and its square root NaN.
	draw_point_lrgb(white, blend_record, 10, 10, 1, 5000.5); // reach not a number
	draw_point_lrgb(white, blend_record, 10, 10, 1, 1e300);
	draw_point_lrgb(white, blend_record, 10, 10, 1, 0);
	draw_point_lrgb(white, blend_record, 10, 10, 1, NAN);
	draw_point_lrgb(white, blend_record, -20, 10, 1, 1);
	draw_point_lrgb(white, blend_record, 10, 10, 0, 1);
	EXPECT_TRUE(draw_recs.empty());
}

TEST_F(DrawPoint, FocusAndFloatPlane)
{
	focus_t saved = focus_vng;
	focus_vng.draw_dist = 0.4;
	// Light is proportional to intensity * r^2. The radius grows from 0.8 to about 7.54, so the
	// intensity falls to k * k, about 0.011, and the product stays 0.64.
	double r = hypot(7.5, 0.8), k = 0.8 / r;
	draw_point(white, blend_record, 12, 13, 0.8, 1);
	std::vector<double> focused = take_map("focused");
	draw_point_lrgb(white, blend_record, 12, 13, r, k * k);
	EXPECT_TRUE(same_map(take_map("adjusted"), focused)) << "points keep their total light";
	focus_vng = saved;

	std::vector<double> direct;
	draw_point_lrgb(white, blend_record, 12.3, 13.6, 0.9, 1);
	direct = take_map("direct");
	// Rebuilds the frame with a float plane and drops the records, so the direct map has to be
	// taken before this.
	make(RASTER_MODE_FRGB);
	draw_point_frgb(blend_record_fl, 12.3, 13.6, 0.9, {1, 1, 1, 1}, 1);
	std::vector<double> fl = take_map("float");
	// Untouched counts as 0, so the two planes may stop at slightly different pixels in the faint
	// tail.
	for (size_t i = 0; i < fl.size(); i++)
		EXPECT_NEAR(std::isnan(direct[i]) ? 0 : direct[i], std::isnan(fl[i]) ? 0 : fl[i], 0.01) << i;
	draw_point(white, blend_record, 12, 13, 0.8, 1);
	EXPECT_NEAR(frame.r.frgb[13 * w + 12].g, 1, 1e-3);
}

TEST_F(DrawPoint, OneRowPoint)
{
	draw_point_on_row(white, blend_record, 10.5, 4, 1, 1);
	std::vector<double> m = take_map("row");
	for (int x = 0; x < w; x++)
	{
		double want = exp(-(x - 10.5) * (x - 10.5)), got = m[4 * w + x];
		// A skipped column is accepted only in the tail: 2.5 pixels away the law is 0.0019 and
		// must be drawn, 3.5 away it is about 5e-6 and may be left out.
		if (std::isnan(got))
			EXPECT_LT(want, 2.5e-4) << x;
		else
			EXPECT_NEAR(got, want, 0.01) << x;
	}
	draw_point_on_row(white, blend_record, 10.5, h, 1, 1);
	draw_point_on_row(white, blend_record, 10.5, -1, 1, 1);
	// 1e12 and NAN have no int value, so converting the row before checking its range would be
	// undefined.
	draw_point_on_row(white, blend_record, 10.5, 1e12, 1, 1);
	draw_point_on_row(white, blend_record, 10.5, NAN, 1, 1);
	EXPECT_TRUE(draw_recs.empty()) << "rows outside the frame draw nothing";
}

TEST_F(DrawPoint, LightAboveSurface)
{
	for (int i = 0; i < w * h; i++) frame.r.lrgb[i] = {20000, 10000, 30000, 12345};
	// The factor is height / d^3 * intensity: 2 / 8 * 4 = 1. The odd alpha 12345 shows whether
	// alpha is left alone.
	draw_light_above_surface_lrgb(8, 6, 2, 4); // factor 1 right under the light
	EXPECT_NEAR(frame.r.lrgb[6 * w + 8].r, 20000, 2);
	// Pixel (11, 10) is 3 and 4 away with height 2, so d2 is 29 and f about 0.051, turning green
	// 10000 into about 512.
	double d2 = 9 + 16 + 4, f = 2 / (d2 * sqrt(d2)) * 4;
	EXPECT_NEAR(frame.r.lrgb[10 * w + 11].g, 10000 * f, 2);
	EXPECT_EQ(frame.r.lrgb[10 * w + 11].a, 12345);

	// Under the light both height and distance are 0, so the plain formula would be 0 / 0 there.
	draw_light_above_surface_lrgb(8, 6, 0, 4);
	EXPECT_EQ(frame.r.lrgb[6 * w + 8].r, 0) << "height 0: factor 0 under the light";
	EXPECT_EQ(frame.r.lrgb[3 * w + 3].b, 0);
	for (int i = 0; i < w * h; i++) frame.r.lrgb[i] = {20000, 10000, 30000, 12345};
	// 1e-3 / 1e-9 is a factor of a million, far beyond 16 bits.
	draw_light_above_surface_lrgb(8, 6, 1e-3, 1);
	EXPECT_EQ(frame.r.lrgb[6 * w + 8].b, 65535) << "saturates instead of wrapping";
}

TEST_F(DrawPoint, OutlinesAreThinLines)
{
	// Segments share end pixels, so the weights are summed; take_map would report those pixels as
	// touched twice. Weights are whole multiples of 1/32768, so the sums are exact in any drawing
	// order.
	auto lines = [&](std::initializer_list<std::pair<xy_t, xy_t>> segs)
	{
		for (auto &s : segs) draw_line_thin(s.first, s.second, 0.8, white, blend_record, 1);
		return take_sum();
	};
	draw_rect(white, blend_record, 0.8, 1, rect(xy(3, 4), xy(20, 15)));
	std::vector<double> r = take_sum();
	EXPECT_EQ(r, lines({{{3, 4}, {3, 15}}, {{3, 15}, {20, 15}}, {{20, 15}, {20, 4}}, {{20, 4}, {3, 4}}}));
	EXPECT_NEAR(r[4 * w + 3], 1, 0.02) << "two half-weight ends make a full corner";

	// The offset is a quarter of the shorter side, 16, and takes the sign of the height in y
	// because the corners run upwards.
	draw_rect_chamfer(white, blend_record, 0.8, 1, 0.25, rect(xy(2, 20), xy(22, 4))); // o = 4, oy = -4
	std::vector<double> ch = take_sum();
	EXPECT_EQ(ch, lines({{{2, 16}, {2, 8}},
	                     {{6, 4}, {18, 4}},
	                     {{22, 8}, {22, 16}},
	                     {{18, 20}, {6, 20}},
	                     {{2, 8}, {6, 4}},
	                     {{18, 4}, {22, 8}},
	                     {{22, 16}, {18, 20}},
	                     {{6, 20}, {2, 16}}}));

	draw_triangle_thin(white, blend_record, 0.8, 1, triangle(xy(3, 3), xy(20, 5), xy(9, 22)));
	std::vector<double> tri = take_sum();
	expect_near_map(tri, lines({{{3, 3}, {9, 22}}, {{3, 3}, {20, 5}}, {{20, 5}, {9, 22}}}), "triangle");
}

TEST_F(DrawPoint, Dashes)
{
	auto lines = [&](std::initializer_list<std::pair<xy_t, xy_t>> segs)
	{
		for (auto &s : segs) draw_line_thin(s.first, s.second, 0.8, white, blend_record, 1);
		return take_sum();
	};
	// period 6, dash 0.5, phase -0.25: dashes [-1.5, 1.5] cut at p1, [4.5, 7.5], [10.5, 13.5], [16.5, 19.5] cut at
	// 18
	draw_line_dashed(xy(2, 10), xy(20, 10), 6, 0.5, -0.25, 0.8, white, blend_record, 1);
	std::vector<double> dashes = take_sum();
	// Adding the start x of 2 gives the columns: the dash [4.5, 7.5] runs from 6.5 to 9.5, and the
	// first one keeps only 2 to 3.5.
	expect_near_map(
	    dashes,
	    lines({{{2, 10}, {3.5, 10}}, {{6.5, 10}, {9.5, 10}}, {{12.5, 10}, {15.5, 10}}, {{18.5, 10}, {20, 10}}}),
	    "dashes");
	draw_line_dashed(xy(2, 10), xy(20, 10), 6, 0.5, -1e15, 0.8, white, blend_record, 1);
	EXPECT_GT(draw_recs.size(), 0u) << "a far phase still draws, without walking every dash before it";
	draw_recs.clear();

	// Stepping dash by dash with a period of 1e-300 along 18 pixels would practically never end.
	for (double period : {0., -3., (double)NAN, 1e-300})
		draw_line_dashed(xy(2, 10), xy(20, 10), period, 0.5, 0, 0.8, white, blend_record, 1);
	draw_line_dashed(xy(2, 10), xy(2, 10), 4, 0.5, 0, 0.8, white, blend_record, 1);
	EXPECT_TRUE(draw_recs.empty());
}

TEST_F(DrawPoint, QueueOnlyCallsDoNothingDirectly)
{
	lrgb_t before = frame.r.lrgb[5];
	draw_effect_noarg(3);
	drawq_bracket_close(1);
	EXPECT_EQ(frame.r.lrgb[5].r, before.r);

	frame.use_drawq = 1; // a queue mode without a queue set up: nothing is recorded, nothing drawn
	draw_point(white, blend_record, 12, 13, 0.8, 1);
	draw_line_thin(xy(1, 1), xy(9, 9), 0.8, white, blend_record, 1);
	draw_rect_full(rect(xy(1, 1), xy(9, 9)), 0.8, white, blend_record, 1);
	EXPECT_TRUE(draw_recs.empty());
	frame.use_drawq = 0;
}
