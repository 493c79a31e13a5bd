/*
 * Checks discs, rings, arcs and rounded rectangles by the weight each pixel receives instead of by
 * the finished picture. The drawing calls get blend_record as their blend function, which leaves
 * records in draw_recs. take_map() turns these into one weight per pixel, with NaN where nothing
 * was drawn, and take_sum() adds up repeated visits. The results are compared with the same shapes
 * computed in double precision.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "draw_test_helpers.h"
#include "vantorlib/graphics/draw_circle.h"
#include "vantorlib/graphics/draw_primitives.h"

class DrawCircle : public DrawFrame
{
};

static const lrgb_t white = {32768, 32768, 32768, 32768};

// t is the distance inside the outline in units of r, negative outside. Mode 0 is a soft step that
// passes 0.5 at the outline; the other modes are a Gaussian with its peak on it.
static double circle_law(int mode, double x, double y, double cx, double cy, double R, double r, double in)
{
	double d = hypot(x - cx, y - cy), t = (R - d) / r;
	return in * (mode == 0 ? law_erfr(t) : exp(-t * t));
}

TEST_F(DrawCircle, DiscAndRingWeights)
{
	w = h = 30;
	make(RASTER_MODE_LRGB);
	draw_circle_lrgb(0, white, blend_record, 15, 15, 10, 0.5, 1);
	std::vector<double> m = take_map("disc");
	EXPECT_EQ(m[15 * w + 15], 1);
	// Pixel 25 lies exactly on the outline, hence one half. Pixel 27 is 2 beyond it, which is 4
	// times r, and is not visited at all.
	EXPECT_NEAR(m[15 * w + 25], 0.5, 0.005);
	EXPECT_TRUE(std::isnan(m[15 * w + 27]));

	draw_circle_lrgb(2, white, blend_record, 15, 15, 10, 1, 1);
	m = take_map("ring");
	EXPECT_NEAR(m[15 * w + 25], 1, 0.001);
	// One pixel outside with r = 1 gives t = -1 and a weight of exp(-1), about 0.37.
	EXPECT_NEAR(m[15 * w + 26], exp(-1), 0.005);
	EXPECT_TRUE(std::isnan(m[15 * w + 15])) << "the inside of a ring is not visited";
}

TEST_F(DrawCircle, FollowsTheLaw)
{
	struct
	{
		int mode;
		double cx, cy, R, r, intensity;
	} cases[] = {{0, 15.3, 12.7, 6.2, 0.8, 1}, {0, 2.5, 25.1, 9, 2, 0.5},   {1, 16.1, 14.4, 7.5, 0.6, 1.2},
	             {2, 10.8, 13.3, 12, 0.8, 1},  {2, 31.5, 2.2, 3.5, 1.5, 1}, {0, 14, 14, 0.5, 0.8, 1},
	             {0, 15, 14, 5, 0.6, 3},       {2, 15, 14, 5, 0.6, 2.5}}; // the last two beyond the 1.15 range
	for (auto &c : cases)
	{
		draw_circle_lrgb(c.mode, white, blend_record, c.cx, c.cy, c.R, c.r, c.intensity);
		std::vector<double> m = take_map("circle");
		// Weights above full are cut to 1 on both sides before comparing. Unvisited pixels stay
		// NaN, as a comparison with NaN is false.
		for (double &v : m)
			if (v > 1) v = 1;
		// The first limit is the largest error allowed, the second the weight above which a pixel
		// may not be missed. The second grows with the intensity because the faint rim is scaled
		// up with it.
		check_law(
		    m,
		    [&](int x, int y) { return fmin(1, circle_law(c.mode, x, y, c.cx, c.cy, c.R, c.r, c.intensity)); },
		    0.01, 2.5e-4 * c.intensity, "circle");
	}
}

TEST_F(DrawCircle, DispatchAndDegenerateInput)
{
	draw_circle(0, white, blend_record, 10, 10, 5, 0.8, 1);
	std::vector<double> m = take_map("entry");
	draw_circle_lrgb(0, white, blend_record, 10, 10, 5, 0.8, 1);
	EXPECT_TRUE(same_map(take_map("direct"), m));

	// In turn: too faint to show, a centre that is not a number, zero softness, and a disc
	// entirely left of the frame.
	draw_circle_lrgb(0, white, blend_record, 10, 10, 5, 0.8, 1e-6);
	draw_circle_lrgb(0, white, blend_record, NAN, 10, 5, 0.8, 1);
	draw_circle_lrgb(0, white, blend_record, 10, 10, 5, 0, 1);
	draw_circle_lrgb(0, white, blend_record, -50, 10, 5, 0.8, 1);
	draw_black_circle(xy(10, 10), 5, 0.8, 1);
	EXPECT_TRUE(draw_recs.empty());

	make(RASTER_MODE_FRGB);
	draw_circle(0, white, blend_record, 10, 10, 5, 0.8, 1);
	EXPECT_TRUE(draw_recs.empty());
	// The float frame is left untouched by this call, so the pixel at the centre is still 0.
	EXPECT_EQ(frame.r.frgb[10 * w + 10].r, 0);
}

TEST_F(DrawCircle, ArcsAreThinLineSegments)
{
	w = h = 30;
	make(RASTER_MODE_LRGB);
	// Angles are in turns, clockwise from the top, so this arc runs from (15, 5) to (25, 15).
	draw_circle_arc(white, blend_record, xy(15, 15), xy(10, 10), 0, 0.25, 1, 1);
	// Neighbouring segments share an end point and visit the same pixels twice, so the weights are
	// summed. Each segment gives one half there and the two halves make up a full line.
	std::vector<double> arc = take_sum();
	for (int i = 1; i <= 16; i++)
	{
		// A quarter turn in 16 segments: 16 * pi / 32 = pi / 2. Y grows downwards, hence the minus
		// before the cosine.
		double a0 = (i - 1) * M_PI / 32, a1 = i * M_PI / 32;
		draw_line_thin(xy(15 + 10 * sin(a0), 15 - 10 * cos(a0)), xy(15 + 10 * sin(a1), 15 - 10 * cos(a1)), 1,
		               white, blend_record, 1);
	}
	std::vector<double> lines = take_sum();
	for (size_t i = 0; i < arc.size(); i++) EXPECT_NEAR(arc[i], lines[i], 1e-12) << i;
	EXPECT_NEAR(arc[5 * w + 15], 0.5, 0.02); // the ends of the arc
	EXPECT_NEAR(arc[15 * w + 25], 0.5, 0.02);

	draw_circle_arc(white, blend_record, xy(15, 15), xy(10, 10), 0, 0.01, 1, 1); // n rounds to 1: two segments
	std::vector<double> tiny = take_sum();
	for (int i = 1; i <= 2; i++)
	{
		// 0.01 turns are 0.02 * pi radians, split into two steps of 0.01 * pi.
		double a0 = (i - 1) * 0.01 * M_PI, a1 = i * 0.01 * M_PI;
		draw_line_thin(xy(15 + 10 * sin(a0), 15 - 10 * cos(a0)), xy(15 + 10 * sin(a1), 15 - 10 * cos(a1)), 1,
		               white, blend_record, 1);
	}
	EXPECT_EQ(take_sum(), tiny);

	// An empty span, an absurdly long one and NaN must all draw nothing; 1e12 turns must not start
	// an endless run of segments.
	draw_circle_arc(white, blend_record, xy(15, 15), xy(10, 10), 0.3, 0.3, 1, 1);
	draw_circle_arc(white, blend_record, xy(15, 15), xy(10, 10), 0, 1e12, 1, 1);
	draw_circle_arc(white, blend_record, xy(15, 15), xy(10, 10), 0, NAN, 1, 1);
	EXPECT_TRUE(draw_recs.empty());

	draw_circle_with_lines(white, blend_record, xy(15, 15), 8, 0.8, 1);
	std::vector<double> ring = take_sum();
	EXPECT_NEAR(ring[7 * w + 15], 1, 0.02);
	EXPECT_NEAR(ring[15 * w + 7], 1, 0.02);
	EXPECT_EQ(ring[15 * w + 15], 0);
}

TEST(RoundRect, Distance)
{
	// Coordinates are fixed point with 65536 to the pixel. The rectangle passed in is the shape
	// shrunk by the corner radius, so the result is the distance to it minus c.
	const int64_t u = 65536, c = 4 * u;
	recti_t inner = recti(xyi(10 * u, 10 * u), xyi(20 * u, 16 * u));
	// Anywhere within the inner rectangle the result stays at -c and does not go deeper towards
	// the middle.
	EXPECT_EQ(get_dist_to_roundrect(inner, c, xyi(15 * u, 13 * u)), -c);
	EXPECT_EQ(get_dist_to_roundrect(inner, c, xyi(7 * u, 12 * u)), 3 * u - c);
	EXPECT_EQ(get_dist_to_roundrect(inner, c, xyi(23 * u, 12 * u)), 3 * u - c);
	// Past the corner by 3 and 4 pixels, so the distance is 5. The tolerance is 3 units of 1/65536
	// pixel.
	EXPECT_NEAR((double)get_dist_to_roundrect(inner, c, xyi(23 * u, 20 * u)), 5. * u - c, 3);
}

TEST_F(DrawCircle, RoundedRectangles)
{
	w = 40, h = 30;
	make(RASTER_MODE_LRGB);
	// The same distance in double, taking the outer corners and shrinking them by c itself. It is
	// negative inside, so the laws below negate it.
	auto dist = [](double x, double y, double x0, double y0, double x1, double y1, double c)
	{
		double dx = fmax(fmax(x0 + c - x, x - (x1 - c)), 0), dy = fmax(fmax(y0 + c - y, y - (y1 - c)), 0);
		return hypot(dx, dy) - c;
	};
	struct
	{
		// The second box sticks out of the frame on both sides, the third has square corners and
		// the last is brighter than full.
		double x0, y0, x1, y1, c, r, intensity;
	} cases[] = {{5.2, 4.7, 33.1, 25.5, 6, 0.8, 1},
	             {-5, 10, 50, 20, 3.5, 1.5, 0.7},
	             {12, 8, 20, 14, 0, 0.8, 1},
	             {10, 10, 30, 20, 4, 0.8, 3}};
	for (auto &q : cases)
	{
		draw_roundrect(white, blend_record, q.c, q.r, q.intensity, rect(xy(q.x0, q.y0), xy(q.x1, q.y1)));
		std::vector<double> m = take_map("roundrect");
		for (double &v : m)
			if (v > 1) v = 1;
		auto law = [&](int x, int y)
		{ return fmin(1, q.intensity * law_erfr(-dist(x, y, q.x0, q.y0, q.x1, q.y1, q.c) / q.r)); };
		check_law(m, law, 0.01, 2.5e-4 * q.intensity, "roundrect");
	}
	// corner radius 0: inside the box the distance is 0, half the intensity
	draw_roundrect(white, blend_record, 0, 0.8, 1, rect(xy(12, 8), xy(20, 14)));
	EXPECT_NEAR(take_map("zero corner")[11 * w + 16], 0.5, 0.005);

	rect_t out = rect(xy(4, 4), xy(34, 26)), in = rect(xy(8, 8), xy(30, 22));
	// The frame is the outer shape minus the inner one, each with its own corner radius, 6 and 3.
	draw_roundrect_frame(white, blend_record, 6, 3, 0.8, 1, out, in);
	std::vector<double> m = take_map("frame");
	check_law(
	    m,
	    [&](int x, int y)
	    { return law_erfr(-dist(x, y, 4, 4, 34, 26, 6) / 0.8) - law_erfr(-dist(x, y, 8, 8, 30, 22, 3) / 0.8); },
	    0.01, 2.5e-4, "frame");

	// The first box has its x values swapped, the second call has only its inner box reversed.
	draw_roundrect(white, blend_record, 2, 0.8, 1, rect(xy(20, 8), xy(10, 14)));
	draw_roundrect_frame(white, blend_record, 6, 3, 0.8, 1, out, rect(in.p1, in.p0));
	EXPECT_TRUE(draw_recs.empty()) << "unsorted boxes draw nothing";
}
