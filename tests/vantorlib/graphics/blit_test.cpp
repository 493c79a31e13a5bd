#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "draw_test_helpers.h"
#include "vantorlib/geometry/view.h"
#include "vantorlib/graphics/blit.h"
#include "vantorlib/graphics/blit_scale.h"

// A float screen, so the blit adds unclamped, and a 100 x 50 image whose pixels tell their position.
class BlitInRect : public DrawFrame
{
      protected:
	raster_t img{};
	zoom_t saved_zc{};

	void SetUp() override
	{
		w = 220, h = 210;
		make(RASTER_MODE_FRGB);
		img = make_raster(NULL, xyi(100, 50), xyi(0, 0), RASTER_MODE_FRGB);
		for (int y = 0; y < 50; y++)
			for (int x = 0; x < 100; x++) img.frgb[y * 100 + x] = {(float)x, (float)y, 1.f, 1.f};
		saved_zc = zc;
		zc.scrscale = 2.;
		zc.iscrscale = 0.5;
		zc.offset_u = xy(10., -3.);
	}
	void TearDown() override
	{
		zc = saved_zc;
		free_raster(&img);
		DrawFrame::TearDown();
	}
	std::vector<frgb_t> screen() { return std::vector<frgb_t>(frame.r.frgb, frame.r.frgb + (size_t)w * h); }
	void clear() { blank_raster(frame.r, 0); }
	xy_t world(xy_t p) { return xy((p.x - w / 2. + 0.5) * 0.5 + 10., -(p.y - h / 2. + 0.5) * 0.5 - 3.); }
};

static bool same_pixels(const std::vector<frgb_t> &a, const std::vector<frgb_t> &b)
{
	for (size_t i = 0; i < a.size(); i++)
		if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b || a[i].a != b[i].a) return false;
	return true;
}

TEST_F(BlitInRect, FittedBoxTable)
{
	struct
	{
		int keep;
		xy_t off;
		rect_t fitted; // as the screen box is turned into: (x0, y0)-(x1, y1)
		xy_t scale, pos;
	} cases[] = {
	    {1, {0.5, 0.5}, {{0, 150}, {200, 50}}, {2, 2}, {1, 51}},
	    {1, {0, 0}, {{0, 100}, {200, 0}}, {2, 2}, {1, 1}},
	    {1, {1, 1}, {{0, 200}, {200, 100}}, {2, 2}, {1, 101}},
	    {0, {0.5, 0.5}, {{0, 200}, {200, 0}}, {2, 4}, {1, 2}},
	};
	for (auto &c : cases)
	{
		clear();
		rect_t res;
		EXPECT_EQ(
		    blit_in_rect_off_rotated(&res, &img, c.keep, 0, c.off, 0., 0., 0., rect(xy(0, 200), xy(200, 0))),
		    &res);
		std::vector<frgb_t> got = screen();
		clear();
		blit_scale(&img, 0, c.scale, c.pos);
		EXPECT_TRUE(same_pixels(got, screen())) << c.off.x << " keep " << c.keep;
		xy_t w0 = world(c.fitted.p0), w1 = world(c.fitted.p1);
		EXPECT_DOUBLE_EQ(res.p0.x, w0.x);
		EXPECT_DOUBLE_EQ(res.p0.y, w0.y);
		EXPECT_DOUBLE_EQ(res.p1.x, w1.x);
		EXPECT_DOUBLE_EQ(res.p1.y, w1.y);
	}

	// centred: source row 0 lands on y = 51, row 49 on y = 149, columns 0 and 99 on x = 1 and 199
	clear();
	rect_t res;
	blit_in_rect_rotated(&res, &img, 1, 0, 0., 0., 0., rect(xy(0, 200), xy(200, 0)));
	frgb_t p = frame.r.frgb[51 * w + 1], q = frame.r.frgb[149 * w + 199];
	EXPECT_FLOAT_EQ(p.r, 0.f);
	EXPECT_FLOAT_EQ(p.g, 0.f);
	EXPECT_FLOAT_EQ(p.b, 1.f);
	EXPECT_FLOAT_EQ(q.r, 99.f);
	EXPECT_FLOAT_EQ(q.g, 49.f);
	EXPECT_FLOAT_EQ(q.b, 1.f);
	EXPECT_EQ(frame.r.frgb[48 * w + 100].b, 0.f) << "above the fitted box";
}

TEST_F(BlitInRect, NothingDrawnButRectangleWritten)
{
	const struct
	{
		rect_t box;
		int empty_raster;
		double angle;
	} cases[] = {
	    {{{0, 0}, {200, 200}}, 0, 0.}, // y0 above y1: negative scale
	    {{{200, 200}, {0, 0}}, 0, 0.}, // x0 right of x1
	    {{{0, 200}, {200, 0}}, 1, 0.}, // empty raster
	    {{{5, 200}, {5, 100}}, 0, 0.}, // no width
	};
	raster_t empty = make_raster(NULL, xyi(0, 0), xyi(0, 0), RASTER_MODE_FRGB);
	for (auto &c : cases)
		for (int keep = 0; keep < 2; keep++)
		{
			clear();
			rect_t res = rect(xy(NAN, NAN), xy(NAN, NAN));
			blit_in_rect_rotated(&res, c.empty_raster ? &empty : &img, keep, 0, c.angle, 3., 4., c.box);
			for (int i = 0; i < w * h; i++)
				ASSERT_EQ(frame.r.frgb[i].b, 0.f) << c.box.p0.x << " keep " << keep;
			EXPECT_TRUE(std::isfinite(res.p0.x) && std::isfinite(res.p1.y)) << c.box.p0.x;
			if (c.empty_raster)
			{
				EXPECT_DOUBLE_EQ(res.p0.y, world(c.box.p0).y);
				EXPECT_DOUBLE_EQ(res.p1.x, world(c.box.p1).x);
			}
		}
}

TEST_F(BlitInRect, RotationZeroIsPlainBlit)
{
	blit_scale_rotated(&img, 0, xy(0.7, 1.3), xy(3.2, 8.9), 0., 50., 50.);
	std::vector<frgb_t> a = screen();
	clear();
	blit_scale(&img, 0, xy(0.7, 1.3), xy(3.2, 8.9));
	EXPECT_TRUE(same_pixels(a, screen()));
	frame.minimised = 1;
	clear();
	blit_scale(&img, 0, xy(1, 1), xy(0, 0));
	EXPECT_EQ(frame.r.frgb[0].b, 0.f);
	frame.minimised = 0;
}

// Direct drawing turns the image too: a quarter turn at scale 1 moves each pixel whole, and any turn keeps the
// image's light (the sum of its blue channel, 1 a source pixel, is its area on the screen).
TEST_F(BlitInRect, RotatedBlitsInDirectDrawing)
{
	const xy_t pivot = xy(103., 61.);
	blit_scale_rotated(&img, 0, xy(1, 1), xy(60, 40), M_PI / 2., pivot.x, pivot.y);
	int moved = 0;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			const frgb_t q = frame.r.frgb[y * w + x];
			if (q.b < 0.5f)
			{
				ASSERT_LT(q.b, 1e-6f) << x << ", " << y; // cos(pi/2) is not quite 0
				continue;
			}
			// (x, y) = pivot + R(pi/2) (source + (60, 40) - pivot)
			const double sx = (y - pivot.y) + pivot.x - 60., sy = -(x - pivot.x) + pivot.y - 40.;
			ASSERT_NEAR(q.b, 1.f, 1e-6) << x << ", " << y;
			ASSERT_NEAR(q.r, sx, 1e-4) << x << ", " << y;
			ASSERT_NEAR(q.g, sy, 1e-4) << x << ", " << y;
			moved++;
		}
	EXPECT_EQ(moved, 100 * 50);

	const struct
	{
		double scale, angle;
	} cases[] = {{1., 0.3}, {1.6, -1.1}, {0.6, 2.}, {1.3, M_PI}};
	for (const auto &c : cases)
	{
		// centred on the pivot, so that every turn stays on the screen; the y scale is not used
		clear();
		blit_scale_rotated(&img, 0, xy(c.scale, 5.), xy(110. - 49.5 * c.scale, 105. - 24.5 * c.scale), c.angle,
		                   110., 105.);
		double light = 0.;
		for (int i = 0; i < w * h; i++) light += frame.r.frgb[i].b;
		EXPECT_NEAR(light, 100. * 50. * c.scale * c.scale, 100. * 50. * c.scale * c.scale * 0.01)
		    << "scale " << c.scale << " angle " << c.angle;
	}
}
