/*
 * Checks soft-edged rectangles, their darkening variants and the sector box used by the draw
 * queue. Most tests draw through a recording blend callback and compare the weights by pixel with
 * a product of two blurred edges per axis. Darkening takes no callback, so those tests fill the
 * frame first and read it back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "draw_test_helpers.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/draw_rect.h"

class DrawRect : public DrawFrame
{
};

static const lrgb_t white = {32768, 32768, 32768, 32768};

TEST_F(DrawRect, WeightTable)
{
	w = 40, h = 30;
	make(RASTER_MODE_LRGB);
	draw_rect_full_lrgb(rect(xy(10, 10), xy(30, 20)), 0.5, white, blend_record, 1);
	std::vector<double> m = take_map("rect");
	// Far inside the weight must be exactly full; on a side it is a half and on a corner 0.5 *
	// 0.5.
	EXPECT_EQ(m[15 * w + 20], 1);
	EXPECT_NEAR(m[15 * w + 10], 0.5, 0.005);
	EXPECT_NEAR(m[10 * w + 10], 0.25, 0.005);
	EXPECT_NEAR(m[20 * w + 30], 0.25, 0.005);
	// Column 33 is 3 pixels past the side, 6 radii at r 0.5.
	EXPECT_TRUE(std::isnan(m[15 * w + 33])) << "beyond the reach";
}

// Wide boxes take the nine regions, narrow ones the two-edge product; both follow the law, and swapped
// corners draw the same.
TEST_F(DrawRect, FollowsTheLaw)
{
	// Besides wide and narrow boxes there are one larger than the frame, one of zero size and one
	// wholly left of it; the last two have a law of 0 everywhere. The 1 x 1 box peaks at about
	// 0.27 * 1.9 = 0.51, so an intensity above 1 need not saturate.
	struct
	{
		double x0, y0, x1, y1, r, intensity;
	} cases[] = {
	    {3.3, 4.6, 27.2, 22.9, 0.8, 1}, {12.2, 5.5, 14.1, 22.5, 0.8, 0.6},
	    {-8, -3.5, 9.7, 40, 2, 1},      {20.5, 10.5, 21.5, 11.5, 1, 1.9},
	    {4, 4, 4, 4, 0.6, 1},           {-60, 3, -20, 9, 1, 1},
	};
	for (auto &c : cases)
	{
		auto law = [&](int x, int y) { return rect_law(x, y, c.x0, c.y0, c.x1, c.y1, c.r, c.intensity); };
		draw_rect_full_lrgb(rect(xy(c.x0, c.y0), xy(c.x1, c.y1)), c.r, white, blend_record, c.intensity);
		std::vector<double> m = take_map("rect");
		check_law(m, law, 0.01, 2e-4, "rect");
		// Passing the opposite corner first must give identical weights, not merely close ones.
		draw_rect_full_lrgb(rect(xy(c.x1, c.y1), xy(c.x0, c.y0)), c.r, white, blend_record, c.intensity);
		EXPECT_TRUE(same_map(take_map("swapped"), m)) << c.x0;
	}
}

TEST_F(DrawRect, FallbackAndDegenerateInput)
{
	// intensity 3 is beyond the 1.15 products: the law in double, ratios above full saturate
	draw_rect_full_lrgb(rect(xy(5.5, 6.5), xy(20, 12)), 0.7, white, blend_record, 3);
	std::vector<double> m = take_map("fallback");
	for (double &v : m)
		if (v > 1) v = 1;
	check_law(
	    m, [](int x, int y) { return fmin(1, rect_law(x, y, 5.5, 6.5, 20, 12, 0.7, 3)); }, 1.5 / 32768., 2e-4,
	    "fallback");

	// 32768 / 70000 is 0.47, less than half a step of the blend ratio, so no pixel gets any
	// weight.
	draw_rect_full_lrgb(rect(xy(5, 5), xy(9, 9)), 0.7, white, blend_record, 1. / 70000);
	draw_rect_full_lrgb(rect(xy(5, 5), xy(NAN, 9)), 0.7, white, blend_record, 1);
	draw_rect_full_lrgb(rect(xy(5, 5), xy(9, 9)), 0, white, blend_record, 1);
	draw_rect_full_lrgb(rect(xy(100, 5), xy(109, 9)), 1, white, blend_record, 1);
	EXPECT_TRUE(draw_recs.empty());
}

TEST_F(DrawRect, DarkeningAndDispatch)
{
	for (int i = 0; i < w * h; i++) frame.r.lrgb[i] = {20000, 10000, 5000, 32768};
	draw_black_rect(rect(xy(2, 2), xy(20, 20)), 0.8, 1);
	EXPECT_EQ(frame.r.lrgb[10 * w + 10].r, 0);
	EXPECT_EQ(frame.r.lrgb[10 * w + 10].g, 0);
	EXPECT_EQ(frame.r.lrgb[10 * w + 25].r, 20000);
	// Column 20 lies on the side, where half the light remains: 20000 becomes about 10000.
	EXPECT_LT(frame.r.lrgb[10 * w + 20].r, 11000);
	EXPECT_GT(frame.r.lrgb[10 * w + 20].r, 9000);

	lrgb_t before = frame.r.lrgb[25 * w + 25];
	draw_black_rect_inverted(rect(xy(2, 2), xy(20, 20)), 0.8, 1);
	EXPECT_EQ(frame.r.lrgb[25 * w + 25].r, before.r) << "direct drawing has nothing to invert";

	draw_rect_full(rect(xy(2, 2), xy(12, 12)), 0.8, white, blend_record, 1);
	std::vector<double> m = take_map("entry");
	draw_rect_full_lrgb(rect(xy(2, 2), xy(12, 12)), 0.8, white, blend_record, 1);
	EXPECT_TRUE(same_map(take_map("direct"), m));

	make(RASTER_MODE_FRGB);
	draw_rect_full(rect(xy(2, 2), xy(12, 12)), 0.8, white, blend_record, 1);
	draw_black_rect(rect(xy(2, 2), xy(12, 12)), 0.8, 1);
	EXPECT_TRUE(draw_recs.empty());
	EXPECT_EQ(frame.r.frgb[5 * w + 5].r, 0) << "rectangles draw nothing on a float plane";
}

TEST_F(DrawRect, InnerSectorBox)
{
	frame.sector_size = 2;
	// The corners come in reverse order and reach past the left side, yet the box must be ordered
	// and start at sector 0.
	recti_t b = drawq_get_inner_box(rect(xy(30, 27), xy(-3, 1.5)), 2, 1);
	EXPECT_TRUE(equal_xyi(b.p0, xyi(0, 0)));
	EXPECT_TRUE(equal_xyi(b.p1, xyi((w - 1) >> 2, 26 >> 2)));
	// Sector size 2 is a shift, so a sector is 4 pixels wide. The far side moves inwards from 20,
	// whose sector would be 5, to 19, whose sector is 4.
	b = drawq_get_inner_box(rect(xy(4, 8), xy(20, 20)), 1.5, 1.5);
	EXPECT_TRUE(equal_xyi(b.p0, xyi(5 >> 2, 9 >> 2)));
	EXPECT_TRUE(equal_xyi(b.p1, xyi(19 >> 2, 19 >> 2)));
}
