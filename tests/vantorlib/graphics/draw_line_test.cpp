/*
 * Checks thin lines by the weight recorded for each pixel against a formula in double precision,
 * then the entry points built on the direct line function. The sweep covers the fixed-point path,
 * and the fallback cases leave its working range on purpose. Wrappers such as the shortened,
 * clipped and focus-adjusted lines are compared with a direct call given the resulting ends,
 * radius and intensity. The plain pixel-stepping line is tested separately, without the shared
 * frame.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "draw_test_helpers.h"
#include "vantorlib/graphics/draw_line.h"
#include "vantorlib/graphics/draw_primitives.h"

class DrawLine : public DrawFrame
{
};

static const lrgb_t white = {32768, 32768, 32768, 32768};

TEST_F(DrawLine, HorizontalWeights)
{
	draw_line_thin_lrgb(xy(10, 10), xy(20, 10), 1, white, blend_record, 1);
	std::vector<double> m = take_map("horizontal");
	// Full weight along the middle, one half at both end points, and exp(-1) one radius to the
	// side.
	EXPECT_NEAR(m[10 * w + 15], 1, 8 / 32768.);
	EXPECT_NEAR(m[10 * w + 10], 0.5, 0.005);
	EXPECT_NEAR(m[10 * w + 20], 0.5, 0.005);
	EXPECT_NEAR(m[11 * w + 15], exp(-1), 0.005);
	check_law(
	    m, [](int x, int y) { return line_law(x, y, xy(10, 10), xy(20, 10), 1, 1); }, 0.01, 8 / 32768., "law");
}

TEST_F(DrawLine, NothingForEmptySegments)
{
	// In order: zero length, entirely off the frame, an end that is not a number, zero radius, and
	// an intensity that is not a number.
	draw_line_thin_lrgb(xy(5, 5), xy(5, 5), 1, white, blend_record, 1);
	draw_line_thin_lrgb(xy(-50, -50), xy(-40, -60), 1, white, blend_record, 1); // merged by clipping
	draw_line_thin_lrgb(xy(NAN, 5), xy(5, 5), 1, white, blend_record, 1);
	draw_line_thin_lrgb(xy(1, 5), xy(9, 5), 0, white, blend_record, 1);
	draw_line_thin_lrgb(xy(1, 5), xy(9, 5), 1, white, blend_record, NAN);
	EXPECT_TRUE(draw_recs.empty());
}

// Lines at every half degree with fractional ends, some crossing the frame's edges: each pixel at most once,
// inside the frame, within 0.01 of the law, none of weight 8/32768 or more missed, swapped ends alike.
TEST_F(DrawLine, SweepOfAnglesAndRadii)
{
	int bad = 0;
	for (double r : {0.6, 0.8, 2.})
		for (int a = 0; a < 720; a++)
		{
			// Steps of half a degree over a full turn, with lengths from 6 to 6 + 6 * 2.3 = 19.8.
			// Every third centre sits at x = 2.3 so that many of those lines run over the left
			// edge.
			double th = a * M_PI / 360., len = 6 + (a % 7) * 2.3;
			xy_t c = xy(a % 3 == 0 ? 2.3 : 15.37 + 0.11 * (a % 5), 13.71 - 0.07 * (a % 4));
			xy_t p1 = xy(c.x - 0.5 * len * cos(th), c.y - 0.5 * len * sin(th));
			xy_t p2 = xy(c.x + 0.5 * len * cos(th), c.y + 0.5 * len * sin(th));
			auto law = [&](int x, int y) { return line_law(x, y, p1, p2, r, 1); };

			draw_line_thin_lrgb(p1, p2, r, white, blend_record, 1);
			std::vector<double> m = take_map("line");
			bad += check_law(m, law, 0.01, 8 / 32768., "line");
			// Swapping the ends may change the path taken through the code but must still match
			// the same law.
			draw_line_thin_lrgb(p2, p1, r, white, blend_record, 1);
			std::vector<double> sw = take_map("swapped");
			bad += check_law(sw, law, 0.01, 8 / 32768., "swapped");
			// Stops at the first bad line, as a fault would otherwise be reported for up to
			// thousands of lines.
			if (bad) FAIL() << "radius " << r << " angle " << a / 2.;
		}
}

TEST_F(DrawLine, FloatBackEndAgreesWithDirect)
{
	struct
	{
		xy_t p1, p2;
		double r, intensity;
	} cases[] = {
	    {{3.2, 4.7}, {27.1, 20.3}, 0.8, 1}, {{16, 2}, {16.4, 25}, 2, 0.7}, {{-5, 14}, {40, 9.5}, 0.6, 1.5}};
	for (auto &c : cases)
	{
		make(RASTER_MODE_LRGB);
		draw_line_thin_lrgb(c.p1, c.p2, c.r, white, blend_record, c.intensity);
		std::vector<double> direct = take_map("direct");
		// The frame is made again for each back end because its mode decides which pixel plane
		// exists.
		make(RASTER_MODE_FRGB);
		draw_line_thin_frgb(blend_record_fl, c.p1, c.p2, c.r, {1, 1, 1, 1}, c.intensity);
		std::vector<double> fl = take_map("float");
		for (size_t i = 0; i < direct.size(); i++)
		{
			// The two back ends need not visit the same faint pixels, so an unvisited pixel counts
			// as weight 0 instead of failing on NaN.
			double a = std::isnan(direct[i]) ? 0 : direct[i], b = std::isnan(fl[i]) ? 0 : fl[i];
			EXPECT_NEAR(a, b, 0.01) << "pixel " << i % w << "," << i / w;
		}
	}
}

// Outside the fixed-point working range the same law is drawn in double.
TEST_F(DrawLine, FallbackFollowsTheLaw)
{
	struct
	{
		xy_t p1, p2;
		double r, intensity;
		int w, h;
	} cases[] = {{{2.5, 3}, {28, 21.2}, 0.4, 1, 32, 28},
	             {{4, 20}, {25, 6}, 1, 3, 32, 28},
	             {{5, 5}, {20, 9}, 0.8, 1e6, 32, 28},
	             {{-100, 1.5}, {40500, 3.5}, 0.8, 1, 40000, 5}}; // clipped ends beyond 32767 pixels
	for (auto &c : cases)
	{
		// The frame size is part of the case: only a frame 40000 pixels wide lets the clipped ends
		// go past 32767. The other three leave the range by a small radius, by intensity 3 and by
		// intensity 1e6.
		w = c.w, h = c.h;
		make(RASTER_MODE_LRGB);
		draw_line_thin_lrgb(c.p1, c.p2, c.r, white, blend_record, c.intensity);
		std::vector<double> m = take_map("fallback");
		auto law = [&](int x, int y)
		{
			double v = line_law(x, y, c.p1, c.p2, c.r, c.intensity);
			return v > 1 ? 1 : v; // ratios above full count as full
		};
		for (double &v : m)
			if (v > 1) v = 1;
		// Drawing in double is held to 1.5 / 32768, far tighter than the 0.01 allowed to the
		// fixed-point path.
		check_law(m, law, 1.5 / 32768., 2e-4 * c.intensity, "fallback");
	}
}

TEST_F(DrawLine, DispatchFocusAndShortLines)
{
	draw_line_thin(xy(3, 4), xy(25, 17), 0.8, white, blend_record, 1);
	std::vector<double> plain = take_map("plain");
	draw_line_thin_lrgb(xy(3, 4), xy(25, 17), 0.8, white, blend_record, 1);
	EXPECT_TRUE(same_map(take_map("direct"), plain)) << "the initial focus changes nothing";
	// The two numbers are fractions along the line, so 0 to 1 is the whole of it and equal
	// fractions leave nothing to draw.
	draw_line_thin_short(xy(3, 4), xy(25, 17), 0, 1, 0.8, white, blend_record, 1);
	EXPECT_TRUE(same_map(take_map("short"), plain));
	draw_line_thin_short(xy(3, 4), xy(25, 17), 0.5, 0.5, 0.8, white, blend_record, 1);
	EXPECT_TRUE(draw_recs.empty());
	draw_line_thin_short(xy(3, 4), xy(25, 17), 0.25, 0.75, 0.8, white, blend_record, 1);
	std::vector<double> part = take_map("part");
	// A quarter of the way is 3 + 0.25 * 22 = 8.5 and 4 + 0.25 * 13 = 7.25; three quarters is 19.5
	// and 13.75.
	draw_line_thin_lrgb(xy(8.5, 7.25), xy(19.5, 13.75), 0.8, white, blend_record, 1);
	EXPECT_TRUE(same_map(take_map("part direct"), part));
	// The clipping corners are given with x unsorted, and the line from -10 to 30 must still be
	// cut to 5 to 20.
	draw_line_thin_rectclip(xy(-10, 4), xy(30, 4), xy(20, 0), xy(5, 10), 0.8, white, blend_record, 1);
	std::vector<double> clipped = take_map("clipped");
	draw_line_thin_lrgb(xy(5, 4), xy(20, 4), 0.8, white, blend_record, 1);
	EXPECT_TRUE(same_map(take_map("clipped direct"), clipped));

	focus_t saved = focus_vng;
	struct
	{
		// Once out of focus, the blur of 7.5 combines with the radius as a root of squares, giving
		// 7.54. The intensity drops by 0.8 / 7.54 = 0.106, so the wider line carries the same
		// light.
		double draw_dist, radius, factor;
	} table[] = {{0, 0.8, 1}, {0.8, 0.8, 1}, {0.4, hypot(7.5, 0.8), 0.8 / hypot(7.5, 0.8)}};
	for (auto &t : table)
	{
		focus_vng.draw_dist = t.draw_dist;
		double in = 1, in2 = 1;
		EXPECT_DOUBLE_EQ(drawing_focus_adjust(focus_vng, &in, 0, 0.8), t.radius);
		EXPECT_DOUBLE_EQ(in, t.factor);
		// With the flag set the factor is squared, as for a spot that spreads in two directions
		// instead of one.
		drawing_focus_adjust(focus_vng, &in2, 1, 0.8);
		EXPECT_DOUBLE_EQ(in2, t.factor * t.factor);

		draw_line_thin(xy(3, 4), xy(25, 17), 0.8, white, blend_record, 1);
		std::vector<double> focused = take_map("focused");
		draw_line_thin_lrgb(xy(3, 4), xy(25, 17), t.radius, white, blend_record, t.factor);
		EXPECT_TRUE(same_map(take_map("adjusted"), focused));
	}
	// The focus is a global used by other drawing calls, so it has to be put back. The checks
	// above are EXPECTs, which do not return early and skip this.
	focus_vng = saved;

	frame.minimised = 1;
	draw_line_thin(xy(3, 4), xy(25, 17), 0.8, white, blend_record, 1);
	EXPECT_TRUE(draw_recs.empty());
}

TEST_F(DrawLine, FloatPlaneThroughTheDispatch)
{
	make(RASTER_MODE_FRGB);
	draw_line_thin(xy(2, 14), xy(30, 14), 0.8, {16384, 0, 32768, 32768}, blend_record, 1);
	EXPECT_TRUE(draw_recs.empty()) << "the float plane takes its own blend";
	// 16384 / 32768 = 0.5. The pixel is on the line and far from its ends, so it gets the full
	// colour.
	EXPECT_NEAR(frame.r.frgb[14 * w + 16].r, 0.5, 1e-3);
	EXPECT_NEAR(frame.r.frgb[14 * w + 16].b, 1, 1e-3);
}

TEST(Bresenham, VisitsEveryPixelOnce)
{
	std::vector<xyi_t> seen;
	// The callback is a plain function pointer and cannot capture, so the vector travels through
	// the first user pointer.
	auto rec = [](xyi_t p, void *a, void *, void *, void *) { ((std::vector<xyi_t> *)a)->push_back(p); };
	bresenham_line_core(xyi(0, 0), xyi(3, 1), rec, &seen, NULL, NULL, NULL);
	const xyi_t want[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
	ASSERT_EQ(seen.size(), 4u);
	for (int i = 0; i < 4; i++) EXPECT_TRUE(equal_xyi(seen[i], want[i])) << i;
	seen.clear();
	// A line of no length still visits its single pixel once.
	bresenham_line_core(xyi(2, 2), xyi(2, 2), rec, &seen, NULL, NULL, NULL);
	EXPECT_EQ(seen.size(), 1u);

	raster_t r = make_raster(NULL, xyi(4, 3), xyi(0, 0), RASTER_MODE_LRGB);
	lrgb_t c = {1, 2, 3, 4};
	// The line starts and ends outside the raster, so bres_func_lrgb has to drop those pixels
	// itself: x = 4 in row 1 would otherwise land on index 8, the start of row 2.
	bresenham_line_core(xyi(-2, 1), xyi(6, 1), bres_func_lrgb, &r, &c, NULL, NULL);
	for (int x = 0; x < 4; x++) EXPECT_EQ(r.lrgb[4 + x].b, 3);
	EXPECT_EQ(r.lrgb[0].b, 0);
	free_raster(&r);
}
