/*
 * Checks colour arithmetic, access to channels by number and conversions between float colours,
 * 16-bit fixed-point colours, triples, YUV and rasters. In the fixed-point type 32768 stands for
 * 1.0, so a channel reaches just under 2.0. Many inputs are binary fractions, which allows exact
 * comparison, and some checks add up channels with different weights to test them all in one line.
 */
#include "vantorlib/graphics/colour_arith.h"

#include <cmath>
#include <gtest/gtest.h>

#include "support/colour_compare.h"
#include "vantorlib/graphics/colour.h"
#include "vantorlib/graphics/pixel_convert.h"
#include "vantorlib/graphics/transfer.h"

TEST(ColourArith, FloatArithmeticKeepsAlphaWhereItShould)
{
	frgb_t a = {1.f, 2.f, 3.f, 0.5f}, b = {0.5f, 0.f, -1.f, 0.25f};
	frgb_t d = div_frgb(a, b);
	EXPECT_EQ(d.r, 2.f);
	// Division by a zero channel isn't caught: 2 / 0 gives infinity here and 0 / 0 gives NaN
	// below.
	EXPECT_TRUE(std::isinf(d.g));
	EXPECT_EQ(d.b, -3.f);
	EXPECT_EQ(d.a, 0.5f);
	EXPECT_TRUE(std::isnan(div_frgb({0.f, 0.f, 0.f, 1.f}, b).g));

	// Functions ending in frgb keep the alpha of the first colour, those ending in frgba work on
	// it too: add_frgb() leaves 0.5 where add_frgba() gives 0.5 + 0.25 = 0.75. func1_frgb()
	// likewise leaves alpha at 4 and doesn't take its root.
	struct
	{
		frgb_t got, want;
	} cases[] = {
	    {add_frgb(a, b), {1.5f, 2.f, 2.f, 0.5f}},
	    {sub_frgb(a, b), {0.5f, 2.f, 4.f, 0.5f}},
	    {mul_frgb(a, b), {0.5f, 0.f, -3.f, 0.5f}},
	    {add_frgba(a, b), {1.5f, 2.f, 2.f, 0.75f}},
	    {mul_scalar_frgb(a, 2.f), {2.f, 4.f, 6.f, 0.5f}},
	    {mul_scalar_frgba(a, 2.f), {2.f, 4.f, 6.f, 1.f}},
	    {frgb_diff(a, b), {0.5f, 2.f, 4.f, 0.25f}},
	    {func1_frgb(sqrtf, {4.f, 9.f, 16.f, 4.f}), {2.f, 3.f, 4.f, 4.f}},
	};
	for (auto &c : cases)
	{
		EXPECT_EQ(c.got.r, c.want.r);
		EXPECT_EQ(c.got.g, c.want.g);
		EXPECT_EQ(c.got.b, c.want.b);
		EXPECT_EQ(c.got.a, c.want.a);
	}
	EXPECT_EQ(min_of_frgb(b), -1.f);
	EXPECT_EQ(max_of_frgb(a), 3.f);
	frgb_t lim = {-1.f, 0.5f, 2.f, 7.f};
	rangelimit_frgb(&lim);
	// Red is raised to 0, green stays at 0.5, blue is cut to 1 and alpha stays at 7, outside the
	// limits: 0 + 5 + 100 + 7000.
	EXPECT_EQ(lim.r + lim.g * 10 + lim.b * 100 + lim.a * 1000, 0.f + 5.f + 100.f + 7000.f);
	EXPECT_DOUBLE_EQ(frgb_to_grey_level({1.f, 1.f, 1.f, 0.f}), 1.);

	frgb_t p = frgb_perceptual_diff({1.f, 0.18f, 0.f, 0.f}, {0.f, 0.f, 0.f, 1.f});
	// Red and alpha change in opposite directions and both give +1, so the sign of the difference
	// is dropped.
	EXPECT_FLOAT_EQ(p.r, 1.f);
	EXPECT_FLOAT_EQ(p.g, (float)linear_to_Lab_L(0.18));
	EXPECT_EQ(p.b, 0.f);
	EXPECT_FLOAT_EQ(p.a, 1.f);
}

TEST(ColourArith, FixedPointArithmeticCapsAndRounds)
{
	// Sums stop at 32768, that is 1.0, not at the top of the 16-bit range: 30000 + 10000 would be
	// 40000. The next line would wrap if it were added in 16 bits.
	expect_lrgb(add_lrgb({30000, 0, 0, 32768}, {10000, 0, 0, 32768}), 32768, 0, 0, 32768);
	expect_lrgb(add_lrgb({65535, 100, 200, 0}, {65535, 1, 2, 3}), 32768, 101, 202, 3);
	// A factor of 16384 is one half, and halves round up: 1 becomes 0.5 and then 1, 3 becomes 1.5
	// and then 2.
	expect_lrgb(mul_scalar_lrgb({1, 3, 32768, 1234}, 16384), 1, 2, 16384, 1234);
	expect_lrgb(mul_scalar_lrgba({1, 3, 32768, 32768}, 16384), 1, 2, 16384, 16384);
	// large factors saturate instead of wrapping, negative ones give black
	expect_lrgb(mul_scalar_lrgb({32768, 16384, 0, 9}, 5 * 32768), 65535, 65535, 0, 9);
	expect_lrgb(mul_scalar_lrgb({32768, 16384, 0, 9}, -32768), 0, 0, 0, 9);
	EXPECT_EQ(min_of_lrgb({5, 3, 9, 0}), 3);
	EXPECT_EQ(max_of_lrgb({5, 3, 9, 60000}), 9);
	EXPECT_EQ(is0_col({0, 0, 0, 0}), 1);
	// Alpha counts here, whereas the minimum and maximum above ignore it.
	EXPECT_EQ(is0_col({0, 0, 0, 1}), 0);
}

TEST(ColourArith, ChannelsByNumber)
{
	lrgb_t l = {32768, 16384, 8192, 4096};
	frgb_t f = {0.1f, 0.2f, 0.3f, 0.4f};
	const double lw[] = {1., 0.5, 0.25, 0.125};
	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(get_lrgb_channel(l, i), lw[i]);
		EXPECT_EQ(get_frgb_channel(i, f), (double)(&f.r)[i]);
	}
	// Indices just before, just after and far past the four channels: reading gives 0.
	for (int i : {-1, 4, 100})
	{
		EXPECT_EQ(get_lrgb_channel(l, i), 0.);
		EXPECT_EQ(get_frgb_channel(i, f), 0.);
		// other indices write nothing, not even next to the colour
		struct
		{
			float guard0;
			frgb_t c;
			float guard1;
		} fg = {-7.f, f, -7.f};
		set_frgb_channel(&fg.c, i, 9.);
		set_lrgb_channel(&l, i, 0.5);
		EXPECT_EQ(fg.guard0 + fg.guard1, -14.f);
		EXPECT_EQ(fg.c.r + fg.c.g + fg.c.b + fg.c.a, f.r + f.g + f.b + f.a);
		expect_lrgb(l, 32768, 16384, 8192, 4096);
	}
	set_lrgb_channel(&l, 2, 0.75);
	// 2.5 * 32768 = 81920 doesn't fit into 16 bits and becomes 65535, while the float colour below
	// keeps 2.5.
	set_lrgb_channel(&l, 3, 2.5); // saturated
	set_frgb_channel(&f, 3, 2.5);
	expect_lrgb(l, 32768, 16384, 24576, 65535);
	EXPECT_EQ(f.a, 2.5f);
}

TEST(ColourArith, Triples)
{
	double r, g, b;
	lrgb_to_rgb({32768, 16384, 0, 0}, &r, &g, &b);
	EXPECT_EQ(r + g * 10 + b * 100, 1. + 5.);
	frgb_to_rgb(&r, &g, &b, {0.25f, 0.5f, 2.f, 0.f});
	EXPECT_EQ(b, 2.);
	// The triple is a plain carrier with red in x, green in y and blue in z; no colour space
	// conversion takes place.
	xyz_t v = lrgb_to_xyz({16384, 0, 65535, 0});
	EXPECT_EQ(v.x, 0.5);
	EXPECT_EQ(v.z, 65535. / 32768.);
	EXPECT_EQ(frgb_to_xyz({0.25f, 0.5f, 2.f, 0.f}).y, 0.5);
	expect_lrgb(xyz_to_col(xyz(1., 0.5, 3.)), 32768, 16384, 65535, 32768);
	// Negative values become 0, and 1 / 65536 is half a fixed-point step, which rounds up to 1.
	// Alpha is set to 1.0, as a triple has none.
	expect_lrgb(xyz_to_lrgb(xyz(-1., 1. / 65536., 0.)), 0, 1, 0, 32768);
	frgb_t f = xyz_to_frgb(xyz(0.25, 0.5, 2.));
	EXPECT_EQ(f.b, 2.f);
	EXPECT_EQ(f.a, 1.f);
}

// The two directions use different units: frgb_to_yuv() takes encoded levels from 0 to 255, but
// yuv_to_frgb() returns linear light from 0 to 1. A round trip therefore needs lsrgb() and a
// factor of 255 before the values can be compared.
TEST(ColourArith, YuvStudioRange)
{
	EXPECT_DOUBLE_EQ(frgb_to_yuv_y({255.f, 255.f, 255.f, 0.f}), 235.096);
	EXPECT_DOUBLE_EQ(frgb_to_yuv_y({0.f, 0.f, 0.f, 0.f}), 16.);
	xyz_t grey = frgb_to_yuv({100.f, 100.f, 100.f, 0.f});
	EXPECT_NEAR(grey.y, 128., 1e-9);
	EXPECT_NEAR(grey.z, 128., 1e-9);

	frgb_t k = yuv_to_frgb(xyz(16., 128., 128.)), w = yuv_to_frgb(xyz(235., 128., 128.));
	EXPECT_EQ(k.r + k.g + k.b, 0.f);
	EXPECT_EQ(k.a, 1.f);
	EXPECT_NEAR(w.r, 1.f, 1e-6);
	EXPECT_NEAR(w.g, 1.f, 1e-6);
	EXPECT_NEAR(w.b, 1.f, 1e-6);

	// encoded levels to YUV and back to linear light, within a level
	for (int r = 0; r < 256; r += 51)
		for (int g = 0; g < 256; g += 51)
			for (int b = 0; b < 256; b += 51)
			{
				frgb_t back = yuv_to_frgb(frgb_to_yuv({(float)r, (float)g, (float)b, 0.f}));
				EXPECT_NEAR(lsrgb(back.r) * 255., r, 1.) << r << " " << g << " " << b;
				EXPECT_NEAR(lsrgb(back.g) * 255., g, 1.) << r << " " << g << " " << b;
				EXPECT_NEAR(lsrgb(back.b) * 255., b, 1.) << r << " " << g << " " << b;
			}

	// 4:2:0: every pixel its own Y, the block's linear mean for U and V
	frgb_t row0[2] = {{0.5f, 0.5f, 0.5f, 1.f}, {1.f, 0.f, 0.f, 1.f}},
	       row1[2] = {{0.f, 0.f, 1.f, 1.f}, {0.f, 1.f, 0.f, 1.f}};
	float y[4], u, v;
	// Each channel of the block holds 0.5, 1, 0 and 0 in some order, so each averages 1.5 / 4 =
	// 0.375. Y is expected from the encoded pixels, one value each, in the order of row0 and then
	// row1.
	frgb_2x2_to_yuv420(row0, row1, y, &u, &v);
	const frgb_t *px[4] = {&row0[0], &row0[1], &row1[0], &row1[1]};
	for (int i = 0; i < 4; i++)
	{
		frgb_t e = lsrgb_fast_frgb(*px[i]);
		EXPECT_FLOAT_EQ(y[i], (float)frgb_to_yuv_y({e.r * 255.f, e.g * 255.f, e.b * 255.f, 0.f})) << i;
	}
	// the mean (0.375, 0.375, 0.375) is a grey: no chroma
	EXPECT_NEAR(u, 128., 1e-4);
	EXPECT_NEAR(v, 128., 1e-4);
}

TEST(ColourArith, FloatArrayToRaster)
{
	float values[6] = {0.f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
	raster_t r = convert_float_array_to_frgb(values, xyi(3, 2), NULL);
	ASSERT_NE(r.frgb, nullptr);
	EXPECT_EQ(r.dim.x, 3);
	EXPECT_EQ(r.as, 6u);
	EXPECT_EQ(r.table_index, -1);
	EXPECT_EQ(r.frgb[5].r, 0.5f);
	EXPECT_EQ(r.frgb[5].b, 0.5f);
	EXPECT_EQ(r.frgb[5].a, 1.f);

	// the same size reuses the plane
	frgb_t *plane = r.frgb;
	values[5] = 0.9f;
	// The returned raster and r share one plane, so it must be freed through only one of them.
	raster_t again = convert_float_array_to_frgb(values, xyi(3, 2), &r);
	EXPECT_EQ(again.frgb, plane);
	EXPECT_EQ(r.frgb, plane);
	EXPECT_EQ(again.frgb[5].g, 0.9f);

	// another size replaces it (the old plane is freed) and writes the new raster back
	raster_t other = convert_float_array_to_frgb(values, xyi(2, 3), &r);
	EXPECT_EQ(r.frgb, other.frgb);
	EXPECT_EQ(r.dim.y, 3);
	EXPECT_EQ(other.frgb[4].r, 0.4f);
	free_raster(&r);
}
