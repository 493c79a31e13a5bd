/*
 * Tests the flat-top resampling kernel on its own, then the scaled, nearest and unscaled blits
 * built for rasters and float images. The kernel is driven step by step through its parameter
 * struct: set up the scales, choose a destination pixel, compute the source bounds, then ask for
 * the row weight before the weights along that row. The last test uses the same sequence to
 * recompute a whole blit. Scaled blits add to the destination, so the tests first fill it with a
 * known value. The raster tests draw into the frame of their fixture, while the thread test gives
 * each thread its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "draw_test_helpers.h"
#include "vantorlib/graphics/blit_scale.h"
#include "vantorlib/graphics/blit_sprite.h"

// Weights of the source pixels around phase t for scale s, through the resampler itself.
static std::vector<std::pair<int, double>> kernel_taps(double s, double phase)
{
	flattop_param_t p;
	flattop_init_param(&p, xyi(1000, 1), xyi(1000, 1), xy(s, 1), xy(0, 0));
	// destination pixel X samples source position X / s; pick X and a position offset giving the phase
	double src = 100. + phase;
	// Solves (50 - pos.x) / s = src for the position. For s = 0.5 and phase 0.5, src is 100.5 and
	// pos.x is -0.25; going back, 50.25 / 0.5 = 100.5.
	xy_t pos = xy(50. - src * s, 0);
	p.i = xyi(50, 0);
	flattop_calc_j_bounds(&p, pos);
	std::vector<std::pair<int, double>> taps;
	p.j.y = 0;
	// The row weight has to be ready before flattop_calc_weight is called. With y scale 1 and no
	// offset it is 1, so the products are the pure x weights.
	flattop_calc_weight_y(&p);
	for (p.j.x = p.jstart.x; p.j.x < p.jend.x; p.j.x++) taps.push_back({p.j.x - 100, flattop_calc_weight(&p)});
	return taps;
}

TEST(FlatTop, WeightsSumToOneAtEveryPhase)
{
	// Mixes whole reductions, whose kernel is a tent, with fractional ones, whose kernel has a
	// flat top.
	for (double s : {1., 0.5, 1. / 1.5, 1. / 2.3, 0.37, 0.25, 1. / 3.7})
		for (int ph = 0; ph < 16; ph++)
		{
			double sum = 0.;
			for (auto &t : kernel_taps(s, ph / 16.))
			{
				EXPECT_GE(t.second, 0.) << s << " " << ph;
				sum += t.second;
			}
			EXPECT_NEAR(sum, 1., 1e-12) << "scale " << s << " phase " << ph;
		}
}

TEST(FlatTop, WorkedValues)
{
	flattop_axis_t a;
	// The kernel is h up to |t| = c and m * |t| + o beyond: flat at 0.5 up to 0.5, then 0.75 - 0.5
	// * |t| down to zero at 1.5. At t = 1 this gives 0.25, the outer weights at phase 0.
	calc_interp_param_modlin(&a, 1. / 1.5);
	EXPECT_EQ(a.linear, 0);
	EXPECT_NEAR(a.h, 0.5, 1e-12);
	EXPECT_NEAR(a.c, 0.5, 1e-12);
	EXPECT_NEAR(a.m, -0.5, 1e-12);
	EXPECT_NEAR(a.o, 0.75, 1e-12);

	auto t0 = kernel_taps(1. / 1.5, 0.);
	ASSERT_EQ(t0.size(), 3u);
	EXPECT_NEAR(t0[0].second, 0.25, 1e-12);
	EXPECT_NEAR(t0[1].second, 0.5, 1e-12);
	EXPECT_NEAR(t0[2].second, 0.25, 1e-12);
	// phase 0.25: pixels at t = -1.25, -0.25, 0.75
	auto t1 = kernel_taps(1. / 1.5, 0.25);
	ASSERT_EQ(t1.size(), 3u);
	EXPECT_EQ(t1[0].first, -1);
	EXPECT_NEAR(t1[0].second, 0.125, 1e-12);
	EXPECT_NEAR(t1[1].second, 0.5, 1e-12);
	EXPECT_NEAR(t1[2].second, 0.375, 1e-12);

	// Here the slope starts at 0.3 and ends at 2.3, so two pixels on each side contribute: 0.3846
	// + 2 * 0.25 + 2 * 0.0577 is 1 up to rounding.
	calc_interp_param_modlin(&a, 1. / 2.3);
	EXPECT_NEAR(a.h, 0.3846154, 1e-7);
	EXPECT_NEAR(a.c, 0.3, 1e-12);
	EXPECT_NEAR(a.m, -0.1923077, 1e-7);
	auto t2 = kernel_taps(1. / 2.3, 0.);
	ASSERT_EQ(t2.size(), 5u);
	const double want[] = {0.0577, 0.25, 0.3846, 0.25, 0.0577};
	for (int i = 0; i < 5; i++) EXPECT_NEAR(t2[i].second, want[i], 1e-4);

	// whole reductions are tents: (1 - |t|/2)/2 for scale 0.5
	calc_interp_param_modlin(&a, 0.5);
	EXPECT_EQ(a.linear, 1);
	auto t3 = kernel_taps(0.5, 0.5);
	ASSERT_EQ(t3.size(), 4u);
	EXPECT_DOUBLE_EQ(t3[0].second, 0.125);
	EXPECT_DOUBLE_EQ(t3[1].second, 0.375);
	double ck;
	// A reduction by 2 leaves no flat part, so c is 0 and the slope is that of the tent, -1/4.
	EXPECT_DOUBLE_EQ(calc_flattop_slope(2., &ck), -0.25);
	EXPECT_EQ(ck, 0.);
}

// Channels are interleaved and rows follow each other without padding. The generator is a plain
// function pointer, so only lambdas without captures can be passed.
static std::vector<float> make_image(int w, int h, int ch, float (*f)(int, int, int))
{
	std::vector<float> v((size_t)w * h * ch);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			for (int c = 0; c < ch; c++) v[((size_t)y * w + x) * ch + c] = f(x, y, c);
	return v;
}

TEST(BlitScaleFloat, ConstantStaysConstantUnderReduction)
{
	const int W = 97, H = 61;
	std::vector<float> src = make_image(W, H, 2, [](int, int, int c) { return c ? 0.25f : 0.7f; });
	for (double s : {0.5, 1. / 1.5, 1. / 2.3, 0.37})
	{
		const int dw = 40, dh = 30;
		// Has to start at zero, since the blit adds its result.
		std::vector<float> dst((size_t)dw * dh * 2, 0.f);
		blit_scale_float(dst.data(), xyi(dw, dh), src.data(), xyi(W, H), 2, get_pixel_address_contig, xy(s, s),
		                 xy(0.3, -0.2));
		// pixels whose whole kernel lies on the image
		int checked = 0;
		for (int y = 0; y < dh; y++)
			for (int x = 0; x < dw; x++)
			{
				// Maps the pixel back into the source and skips it if the kernel, 1 / s wide on
				// each side, reaches past the border. There part of the weight is lost and the
				// constant isn't kept.
				double px = (x - 0.3) / s, py = (y + 0.2) / s, k = 1. / s;
				if (px - k < 0 || py - k < 0 || px + k > W - 1 || py + k > H - 1) continue;
				checked++;
				ASSERT_NEAR(dst[((size_t)y * dw + x) * 2], 0.7f, 2e-6) << s << " " << x << "," << y;
				ASSERT_NEAR(dst[((size_t)y * dw + x) * 2 + 1], 0.25f, 2e-6);
			}
		// Guards against a test that passes because the loop skipped nearly everything.
		EXPECT_GT(checked, 100) << s;
	}
}

TEST(BlitScaleFloat, ScaleOneAtIntegerPositionAddsExactly)
{
	const int W = 13, H = 9, dw = 20, dh = 16;
	std::vector<float> src = make_image(W, H, 3, [](int x, int y, int c) { return x * 0.37f + y * 1.3f + c; });
	// The 0.5 background shows both that the blit adds and that pixels outside the image stay
	// untouched.
	std::vector<float> dst((size_t)dw * dh * 3, 0.5f);
	blit_scale_float(dst.data(), xyi(dw, dh), src.data(), xyi(W, H), 3, get_pixel_address_contig, xy(1, 1),
	                 xy(4, 5));
	for (int y = 0; y < dh; y++)
		for (int x = 0; x < dw; x++)
			for (int c = 0; c < 3; c++)
			{
				int sx = x - 4, sy = y - 5;
				float want = 0.5f;
				// Done in float like the blit, so the comparison can be exact.
				if (sx >= 0 && sx < W && sy >= 0 && sy < H) want += src[((size_t)sy * W + sx) * 3 + c];
				ASSERT_EQ(dst[((size_t)y * dw + x) * 3 + c], want) << x << "," << y;
			}
}

TEST(BlitScaleFloat, BadArgumentsDrawNothing)
{
	std::vector<float> src(16, 1.f), dst(64, 0.f);
	// 1e-320 is positive and finite, but its reciprocal overflows to infinity, so a check for s >
	// 0 alone wouldn't catch it.
	const xy_t bad_scales[] = {xy(0, 1), xy(-1, 1), xy(NAN, 1), xy(1, INFINITY), xy(1e-320, 1)};
	for (xy_t s : bad_scales)
		blit_scale_float(dst.data(), xyi(8, 8), src.data(), xyi(4, 4), 1, get_pixel_address_contig, s,
		                 xy(1, 1));
	blit_scale_float(dst.data(), xyi(8, 8), src.data(), xyi(4, 4), 1, get_pixel_address_contig, xy(1, 1),
	                 xy(NAN, 0));
	// Five channels would need 80 source floats where only 16 exist, so the call must be turned
	// down before any pixel is read.
	blit_scale_float(dst.data(), xyi(8, 8), src.data(), xyi(4, 4), 5, get_pixel_address_contig, xy(1, 1), xy(0, 0));
	blit_scale_float(dst.data(), xyi(8, 8), src.data(), xyi(4, 4), 1, get_pixel_address_contig, xy(1, 1),
	                 xy(1e300, -1e300));
	// One check covers all calls: the source is 1 everywhere and the weights aren't negative, so
	// anything drawn would remain visible.
	for (float v : dst) ASSERT_EQ(v, 0.f);
}

// Adds nothing to DrawFrame; it only gives these tests their own suite name. Tests that need
// another frame size set w and h before calling make.
class BlitScale : public DrawFrame
{
};

TEST_F(BlitScale, LrgbSaturatesAndCopies)
{
	make(RASTER_MODE_LRGB);
	raster_t r = make_raster(NULL, xyi(6, 5), xyi(0, 0), RASTER_MODE_LRGB);
	for (int i = 0; i < 30; i++) r.lrgb[i] = {(uint16_t)(i * 1000), 32768, (uint16_t)(30000 - i * 7), 32768};

	// scale 1 at an integer position copies onto black
	blit_scale_lrgb(r, xy(1, 1), xy(3, 2));
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			lrgb_t p = frame.r.lrgb[y * w + x];
			int sx = x - 3, sy = y - 2;
			if (sx >= 0 && sx < 6 && sy >= 0 && sy < 5)
			{
				lrgb_t q = r.lrgb[sy * 6 + sx];
				ASSERT_TRUE(p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a) << x << "," << y;
			}
			else
				ASSERT_TRUE(p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0) << x << "," << y;
		}

	// white opaque over white saturates at 32768
	const lrgb_t white = {32768, 32768, 32768, 32768};
	for (int i = 0; i < 30; i++) r.lrgb[i] = white;
	for (int i = 0; i < w * h; i++) frame.r.lrgb[i] = white;
	// A fractional scale gives partly covered edges, and even there the sum over white must
	// neither exceed 32768 nor wrap.
	blit_scale_lrgb(r, xy(2.5, 1.7), xy(4.2, 3.1));
	for (int i = 0; i < w * h; i++) ASSERT_EQ(frame.r.lrgb[i].g, 32768);
	free_raster(&r);
}

TEST_F(BlitScale, SqrgbAndFrgbSources)
{
	make(RASTER_MODE_LRGB);
	raster_t r = make_raster(NULL, xyi(1, 1), xyi(0, 0), RASTER_MODE_SQRGB);
	// Channels hold square roots: 2046 stands for 0.5 in the wider green field, and 0.5 squared is
	// 0.25, or 8192.
	r.sqrgb[0] = 1023u | (2046u << 10) | (0u << 22); // r 1, g 0.25, b 0
	blit_scale_lrgb(r, xy(1, 1), xy(2, 2));
	lrgb_t p = frame.r.lrgb[2 * w + 2];
	EXPECT_EQ(p.r, 32768);
	EXPECT_NEAR(p.g, 8192, 1);
	EXPECT_EQ(p.b, 0);
	// This format carries no alpha, so the pixel arrives opaque.
	EXPECT_EQ(p.a, 32768);
	free_raster(&r);

	r = make_raster(NULL, xyi(1, 1), xyi(0, 0), RASTER_MODE_FRGB);
	r.frgb[0] = {2.f, -1.f, 0.5f, 1.f}; // clamped to 0..1
	blit_scale_lrgb(r, xy(1, 1), xy(5, 2));
	p = frame.r.lrgb[2 * w + 5];
	EXPECT_EQ(p.r, 32768);
	EXPECT_EQ(p.g, 0);
	EXPECT_EQ(p.b, 16384);
	free_raster(&r);
}

TEST_F(BlitScale, NearestColumnTableIsPerThread)
{
	// two threads blit into frames of different widths at once
	auto run = [](int fw, int *bad)
	{
		framebuffer_t f = init_framebuffer(xyi(fw, 8), xyi(0, 0), RASTER_MODE_LRGB);
		// Both threads set fb at the same time, which works only if each thread has its own copy
		// of it.
		fb = &f;
		std::vector<lrgb_t> src(4 * 2);
		// Red holds the pixel's own index, so a wrong row or column shows up as a wrong number.
		for (int i = 0; i < 8; i++) src[i] = {(uint16_t)i, 0, 0, 0};
		for (int rep = 0; rep < 200; rep++)
		{
			// The bounds reach past the frame on purpose, so the blit has to clip them to fw by 8.
			blit_scale_nearest(xyi(0, 0), xyi(fw + 5, 9), xy(0, 0), xy(4. / fw, 0.25), xyi(4, 2),
			                   src.data());
			for (int y = 0; y < 8; y++)
				for (int x = 0; x < fw; x++)
				{
					// Rounds to the nearest source pixel and clamps to the last one: for width 40,
					// x = 39 gives 3.9, rounded to 4 and limited to 3.
					int sx = (int)nearbyint(x * (4. / fw)), sy = (int)nearbyint(y * 0.25);
					sx = sx > 3 ? 3 : sx;
					sy = sy > 1 ? 1 : sy;
					if (f.r.lrgb[y * fw + x].r != sy * 4 + sx) (*bad)++;
				}
		}
		free_raster(&f.r);
	};
	int bad1 = 0, bad2 = 0;
	// The widths differ by a factor of ten, so a column table shared by the threads would give
	// wrong columns in at least one of them.
	std::thread a(run, 40, &bad1), b(run, 400, &bad2);
	a.join();
	b.join();
	// The counters may be read only after both joins.
	EXPECT_EQ(bad1, 0);
	EXPECT_EQ(bad2, 0);
}

TEST_F(BlitScale, SpritesOverlayAndBounds)
{
	xyi_t pos, start, end;
	w = 40, h = 30;
	make(RASTER_MODE_LRGB);
	// Centred on the corner pixel: the sprite begins at -5, so its first 5 columns and rows are
	// skipped. start and end are sprite coordinates, with end exclusive.
	EXPECT_EQ(sprite_offsets(xyi(0, 0), &pos, &start, &end, 0, 0, xyi(10, 10)), 0);
	EXPECT_TRUE(pos.x == -5 && pos.y == -5 && start.x == 5 && start.y == 5 && end.x == 10 && end.y == 10);
	// Aligned by its last pixel: 39 - 9 = 30 and 29 - 9 = 20, so the sprite just fits.
	EXPECT_EQ(sprite_offsets(xyi(39, 29), &pos, &start, &end, 2, 4, xyi(10, 10)), 0);
	EXPECT_TRUE(pos.x == 30 && pos.y == 20 && end.x == 10 && end.y == 10);
	// The sprite would begin at column 40 of a frame 40 wide; the return value 1 means there is
	// nothing to draw.
	EXPECT_EQ(sprite_offsets(xyi(40, 3), &pos, &start, &end, 1, 1, xyi(10, 10)), 1);
	int ox, oy, sx, sy, ex, ey;
	xyi_t p = xyi(0, 0);
	EXPECT_EQ(sprite_offsets_old(xyi(40, 30), xyi(10, 10), &p, &ox, &oy, &sx, &sy, &ex, &ey, 0, 0), 0);
	EXPECT_TRUE(ox == -5 && oy == -5 && sx == 5 && sy == 5 && ex == 10 && ey == 10);

	raster_t s = make_raster(NULL, xyi(3, 2), xyi(0, 0), RASTER_MODE_LRGB);
	for (int i = 0; i < 6; i++) s.lrgb[i] = {(uint16_t)(1000 + i), 0, 0, 32768};
	blit_sprite(xyi(38, 0), blend_solid, 1, 1, s); // clipped to two columns
	EXPECT_EQ(frame.r.lrgb[38].r, 1000);
	EXPECT_EQ(frame.r.lrgb[39].r, 1001);
	// Index 4 is the second pixel of the sprite's second row, so clipping must still advance by
	// the full sprite width.
	EXPECT_EQ(frame.r.lrgb[w + 39].r, 1004);
	EXPECT_EQ(frame.r.lrgb[w].r, 0) << "no wrap to the next row";
	blit_sprite(xyi(38, 0), blend_add, 1, 1, s);
	EXPECT_EQ(frame.r.lrgb[38].r, 2000);
	free_raster(&s);

	raster_t o = make_raster(NULL, xyi(w, h), xyi(0, 0), RASTER_MODE_LRGB);
	for (int i = 0; i < w * h; i++) frame.r.lrgb[i] = {32768, 0, 1000, 777};
	// Three alphas take three paths: 16384 mixes the colours, (1000 + 3000) / 2 = 2000 for blue,
	// and keeps the frame's alpha. 32768 copies the whole pixel with its alpha, and 0 leaves the
	// frame alone.
	o.lrgb[0] = {0, 32768, 3000, 16384};
	o.lrgb[1] = {0, 32768, 3000, 32768};
	o.lrgb[2] = {0, 32768, 3000, 0};
	blit_overlay(o);
	lrgb_t m = frame.r.lrgb[0];
	EXPECT_TRUE(m.r == 16384 && m.g == 16384 && m.b == 2000 && m.a == 777);
	m = frame.r.lrgb[1];
	EXPECT_TRUE(m.r == 0 && m.g == 32768 && m.b == 3000 && m.a == 32768);
	EXPECT_EQ(frame.r.lrgb[2].r, 32768);
	free_raster(&o);
	o = make_raster(NULL, xyi(w - 1, h), xyi(0, 0), RASTER_MODE_LRGB); // wrong size: nothing
	// Opaque black, so red would drop to 0 if the overlay were drawn despite its size.
	o.lrgb[2] = {0, 0, 0, 32768};
	blit_overlay(o);
	EXPECT_EQ(frame.r.lrgb[2].r, 32768);
	free_raster(&o);

	recti_t b;
	// The bounds are in source coordinates with an exclusive end. At x = -3 the first 3 columns
	// are cut off, while 2 + 8 = 10 rows just fit.
	EXPECT_EQ(calc_blit_bounds(xyi(8, 8), xyi(10, 10), xyi(-3, 2), &b), 0);
	EXPECT_TRUE(b.p0.x == 3 && b.p0.y == 0 && b.p1.x == 8 && b.p1.y == 8);
	EXPECT_EQ(calc_blit_bounds(xyi(8, 8), xyi(10, 10), xyi(10, 0), &b), 1);
}

// The blit against the resampler's own per-pixel evaluation, for reductions, magnifications and offsets.
TEST(BlitScaleFloat, MatchesPerPixelEvaluation)
{
	const int W = 23, H = 17, dw = 31, dh = 19;
	std::vector<float> src =
	    make_image(W, H, 2, [](int x, int y, int c) { return (float)((x * 7 + y * 13 + c) % 11); });
	// The scales cover reduction on one axis with magnification on the other, both ways round, and
	// scale 1 at a fractional position.
	const xy_t cases[][2] = {{{0.37, 1.3}, {2.2, -1.7}}, {{2.5, 0.5}, {-3.1, 0.4}}, {{1, 1}, {0.5, 0.25}}};
	for (auto &c : cases)
	{
		std::vector<float> dst((size_t)dw * dh * 2, 0.f);
		blit_scale_float(dst.data(), xyi(dw, dh), src.data(), xyi(W, H), 2, get_pixel_address_contig, c[0],
		                 c[1]);
		flattop_param_t p;
		flattop_init_param(&p, xyi(dw, dh), xyi(W, H), c[0], c[1]);
		for (int y = 0; y < dh; y++)
			for (int x = 0; x < dw; x++)
			{
				float sum[2] = {0.f, 0.f};
				// Outside this range no source pixel contributes, so the sum stays 0 and must
				// match the untouched destination.
				if (x >= p.istart.x && x < p.iend.x && y >= p.istart.y && y < p.iend.y)
				{
					p.i = xyi(x, y);
					flattop_calc_j_bounds(&p, c[1]);
					for (p.j.y = p.jstart.y; p.j.y < p.jend.y; p.j.y++)
					{
						flattop_calc_weight_y(&p);
						for (p.j.x = p.jstart.x; p.j.x < p.jend.x; p.j.x++)
						{
							double w = flattop_calc_weight(&p);
							// Each product is cast to float before it is added, rows outside and
							// columns inside. The exact comparison below depends on this rounding
							// and order.
							for (int k = 0; k < 2; k++)
								sum[k] +=
								    (float)(w *
								            src[((size_t)p.j.y * W + p.j.x) * 2 + k]);
						}
					}
				}
				for (int k = 0; k < 2; k++)
					ASSERT_EQ(dst[((size_t)y * dw + x) * 2 + k], sum[k]) << x << "," << y;
			}
	}
}
