/*
 * Checks blurring, box downscaling, per-pixel operations and bilinear sampling on images small
 * enough to work the results out by hand. The blur and the samplers take bare arrays with a size
 * and channel count, while the other functions take rasters whose mode bits name the planes to
 * process. Refused calls are recognised by their message on stderr and by output that keeps its
 * earlier contents. Each stderr capture has to be read before another one starts, and the rasters
 * made here are released by the tests themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vantorlib/graphics/float_image_proc.h"

TEST(GaussianBlur, ConstantImpulseAndInPlace)
{
	const int W = 37, H = 23, C = 3;
	for (double sigma : {0.6, 2., 8., 40.})
	{
		// A flat image must stay flat up to its edges, even with sigma 40, which is larger than
		// the whole image.
		std::vector<float> in((size_t)W * H * C, 0.4f), out(in.size());
		gaussian_blur(in.data(), out.data(), xyi(W, H), C, sigma);
		for (float v : out) ASSERT_NEAR(v, 0.4f, 2e-6) << sigma;

		// an impulse sums to 1 and in place equals out of place
		std::vector<float> imp((size_t)W * H * C, 0.f);
		// The impulse sits in channel 1 of the centre pixel, (18, 11) of 37 x 23.
		imp[((size_t)11 * W + 18) * C + 1] = 1.f;
		gaussian_blur(imp.data(), out.data(), xyi(W, H), C, sigma);
		double sum = 0.;
		for (size_t i = 1; i < out.size(); i += C) sum += out[i];
		// The centre is 11 rows from the top and bottom edges. That is 5.5 sigma at sigma 2 but
		// under 1.4 at sigma 8, where the edges affect the sum.
		if (sigma < 3)
		{
			EXPECT_NEAR(sum, 1., 1e-5) << sigma;
		}
		// Channel 0 was zero everywhere, so a value here would mean that channels mix.
		EXPECT_EQ(out[((size_t)11 * W + 18) * C], 0.f);
		// This overwrites the impulse, so it has to come after the checks that use it.
		gaussian_blur(imp.data(), imp.data(), xyi(W, H), C, sigma);
		EXPECT_EQ(imp, out) << sigma;
	}
}

TEST(GaussianBlur, SmallZeroAndBadSigma)
{
	std::vector<float> in = {1, 2, 3, 4, 5, 6}, out(6, -1.f);
	// The result must equal the input exactly. Sampled at sigma 0.2, a Gaussian would still give a
	// neighbour exp(-12.5), about 4e-6 of the centre's weight, which would show in these floats.
	gaussian_blur(in.data(), out.data(), xyi(3, 2), 1, 0.2);
	EXPECT_EQ(out, in);
	out.assign(6, -1.f);
	gaussian_blur(in.data(), out.data(), xyi(3, 2), 1, 0.);
	EXPECT_EQ(out, in) << "sigma 0 copies";
	for (double bad : {-1., (double)NAN})
	{
		out.assign(6, -1.f);
		testing::internal::CaptureStderr();
		gaussian_blur(in.data(), out.data(), xyi(3, 2), 1, bad);
		EXPECT_NE(testing::internal::GetCapturedStderr().find("gaussian_blur"), std::string::npos);
		EXPECT_EQ(out, std::vector<float>(6, -1.f)) << "nothing written";
	}
	testing::internal::CaptureStderr();
	gaussian_blur(NULL, out.data(), xyi(3, 2), 1, 2.);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("can't use NULL buffers"), std::string::npos);
}

TEST(DownscaleBox, SizesAlphaAndIntoItself)
{
	raster_t in = make_raster(NULL, xyi(9, 4), xyi(0, 0), RASTER_MODE_FRGB);
	for (int i = 0; i < 36; i++) in.frgb[i] = {1.f, (float)(i % 9), 0.5f, 7.f};
	raster_t out = make_raster_empty();
	// Sizes round up: 9 x 4 in boxes of 2 x 2 gives 5 x 2. The input alpha of 7 does not reach the
	// output, where a full box has alpha 1.
	image_downscale_fast_box(&out, xyi(2, 2), RASTER_MODE_FRGB, in);
	ASSERT_TRUE(out.frgb != NULL);
	EXPECT_EQ(out.dim.x, 5);
	EXPECT_EQ(out.dim.y, 2);
	EXPECT_FLOAT_EQ(out.frgb[0].r, 1.f);
	EXPECT_FLOAT_EQ(out.frgb[0].g, (0 + 1) * 2 / 4.f);
	EXPECT_FLOAT_EQ(out.frgb[0].a, 1.f);
	// The last box of the row covers one column of two, so 2 of its 4 pixels exist. The red sum 2
	// is divided by 4, giving 0.5, and alpha holds the inverse coverage 4 / 2 = 2, so colour times
	// alpha restores 1.
	EXPECT_FLOAT_EQ(out.frgb[4].a, 2.f) << "border box";
	EXPECT_FLOAT_EQ(out.frgb[4].r, 0.5f) << "sums over the full box area";

	// into itself: the input is read before it is replaced
	raster_t self = make_raster(NULL, xyi(9, 4), xyi(0, 0), RASTER_MODE_FRGB);
	for (int i = 0; i < 36; i++) self.frgb[i] = in.frgb[i];
	image_downscale_fast_box(&self, xyi(2, 2), RASTER_MODE_FRGB, self);
	ASSERT_EQ(self.dim.x, 5);
	for (int i = 0; i < 10; i++) EXPECT_EQ(memcmp(&self.frgb[i], &out.frgb[i], sizeof(frgb_t)), 0) << i;

	// mode 6 needs the float plane too
	raster_t l = make_raster(NULL, xyi(9, 4), xyi(0, 0), RASTER_MODE_LRGB);
	testing::internal::CaptureStderr();
	// Mode 6 is the LRGB and FRGB bits together, and this raster has only the first plane. The
	// next call fails on its box width of 0.
	image_downscale_fast_box(&out, xyi(2, 2), 6, l);
	image_downscale_fast_box(&out, xyi(0, 2), RASTER_MODE_FRGB, in);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("image_downscale_fast_box() can't process empty image.\n"), std::string::npos);
	EXPECT_NE(err.find("at least 1"), std::string::npos);
	EXPECT_EQ(out.dim.x, 5) << "output untouched";

	// mode 6 with both planes: the output gets both
	raster_t both = copy_raster(in);
	both.lrgb = (lrgb_t *)calloc(36, sizeof(lrgb_t));
	raster_t o6 = make_raster_empty();
	image_downscale_fast_box(&o6, xyi(3, 3), 6, both);
	EXPECT_TRUE(o6.lrgb && o6.frgb && o6.dim.x == 3 && o6.dim.y == 2);
	for (raster_t *r : {&in, &out, &self, &l, &both, &o6}) free_raster(r);
}

TEST(PixelProcess, PlanesChecked)
{
	raster_t r = make_raster(NULL, xyi(2, 1), xyi(0, 0), RASTER_MODE_FRGB);
	r.frgb[0] = {0.25f, 0.5f, 1.f, 0.5f};
	// The steps build on each other, so their order matters. Red goes from 0.25 to 0.75 by
	// inversion, to 1.5 by the ratio and back to 0.75 by the alpha of 0.5, which the first two
	// steps leave alone.
	image_pixel_process_arg0(RASTER_MODE_FRGB, pixel_invert_linear, r);
	EXPECT_FLOAT_EQ(r.frgb[0].r, 0.75f);
	EXPECT_FLOAT_EQ(r.frgb[0].a, 0.5f);
	image_pixel_process_arg1f(RASTER_MODE_FRGB, pixel_mul_by_ratio, r, 2.f);
	EXPECT_FLOAT_EQ(r.frgb[0].g, 1.f);
	image_pixel_process_arg0(RASTER_MODE_FRGB, pixel_mul_by_own_alpha, r);
	EXPECT_FLOAT_EQ(r.frgb[0].r, 0.75f);
	image_pixel_process_arg0(RASTER_MODE_FRGB, pixel_alpha_to_grey, r);
	EXPECT_FLOAT_EQ(r.frgb[0].g, 0.5f);

	raster_t l = make_raster(NULL, xyi(2, 1), xyi(0, 0), RASTER_MODE_LRGB);
	testing::internal::CaptureStderr();
	image_pixel_process_arg0(6, pixel_invert_linear, l);
	image_pixel_process_arg1f(6, pixel_mul_by_ratio, l, 2.f);
	// The planes are mismatched the other way round here: the raster has only a float plane, and
	// it must stay unchanged.
	image_pixel_process_arg0(RASTER_MODE_LRGB, pixel_invert_linear, r);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("image_pixel_process_arg0() can't process empty image.\n"), std::string::npos);
	EXPECT_NE(err.find("image_pixel_process_arg1f() can't process empty image.\n"), std::string::npos);
	EXPECT_FLOAT_EQ(r.frgb[0].g, 0.5f);
	free_raster(&r);
	free_raster(&l);
}

TEST(Bilinear, IntegersBordersAndRows)
{
	raster_t r = make_raster(NULL, xyi(3, 2), xyi(0, 0), RASTER_MODE_FRGB);
	for (int i = 0; i < 6; i++) r.frgb[i] = {(float)i, 1.f, 2.f, 1.f};
	// Whole coordinates fall on pixels, so the last pixel can be read exactly. Outside the image
	// counts as zero: at x = -0.5 half of pixel 3 remains, 1.5.
	EXPECT_FLOAT_EQ(get_raster_pixel_bilinear_frgb(2, 1, r).r, 5.f);
	EXPECT_FLOAT_EQ(get_raster_pixel_bilinear_frgb(0.5, 0, r).r, 0.5f);
	EXPECT_FLOAT_EQ(get_raster_pixel_bilinear_frgb(-0.5, 1, r).r, 1.5f) << "half the border pixel";
	EXPECT_FLOAT_EQ(get_raster_pixel_bilinear_frgb(-0.5, 1, r).g, 0.5f);
	free_raster(&r);

	double src[6 * 2], out[1];
	for (int i = 0; i < 6; i++) src[i * 2] = i, src[i * 2 + 1] = 99;
	// Pixels are 2 doubles apart but only 1 channel is read, so the 99s must not show. The point
	// lies midway between pixels 1, 2, 4 and 5, whose mean is 3.
	get_pixel_bilinear_double(out, src, xyi(3, 2), 2, 1, 1.5, 0.5);
	EXPECT_DOUBLE_EQ(out[0], 3.);

	float rows_data[6][3 * 7] = {};
	float *rows[6];
	for (int i = 0; i < 6; i++) rows[i] = rows_data[i];
	// Row 5 is found through the pointer table, then column 2 of 3 channels is 6 floats in.
	EXPECT_EQ(get_pixel_address_2d(rows, xyi(7, 6), xyi(2, 5), 3), rows[5] + 6);

	// autoscale: a constant source fills the destination, centre on centre
	std::vector<float> s(40 * 20, 1.f), d(10 * 5, 0.f);
	blit_scale_float_autoscale(d.data(), xyi(10, 5), s.data(), xyi(40, 20), 1, get_pixel_address_contig);
	// The outermost pixels are left out because they may blend with the outside. Equal opposite
	// corners show that the image is centred.
	for (int y = 1; y < 4; y++)
		for (int x = 1; x < 9; x++) EXPECT_NEAR(d[y * 10 + x], 1.f, 1e-6) << x << "," << y;
	EXPECT_NEAR(d[0 * 10 + 0], d[4 * 10 + 9], 1e-6) << "symmetric";
}
