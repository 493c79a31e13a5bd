// The tent filter against a direct evaluation of its definition, its variants, and rescaling the document.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/document/resample.h"
#include "doc_fixture.h"
#include "support/test_env.h"

// The filter's definition, summed in two dimensions in double precision.
static std::vector<double> tent_reference(const std::vector<float> &src, int w, int h, int nw, int nh, double sx,
                                          double sy)
{
	const double rx = std::max(1.0, sx), ry = std::max(1.0, sy);
	std::vector<double> out((size_t)nw * nh);
	for (int i = 0; i < nh; i++)
		for (int j = 0; j < nw; j++)
		{
			const double u = i * sy, v = j * sx;
			double sum = 0, wsum = 0;
			for (int r = std::max((int)ceil(u - ry), 0); r < std::min((int)ceil(u + ry), h); r++)
				for (int c = std::max((int)ceil(v - rx), 0); c < std::min((int)ceil(v + rx), w); c++)
				{
					const double wt = (1 - fabs(r - u) / ry) * (1 - fabs(c - v) / rx);
					sum += wt * src[(size_t)r * w + c];
					wsum += wt;
				}
			out[(size_t)i * nw + j] = rx == 1 && ry == 1 ? sum : sum / wsum;
		}
	return out;
}

static std::vector<float> test_pattern(int w, int h)
{
	std::vector<float> v((size_t)w * h);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) v[(size_t)y * w + x] = sinf(0.7f * x + 1.3f * y) + 0.1f * x * y;
	return v;
}

TEST(Tent, AllFloatVariantsMatchTheDefinition)
{
	struct size_case
	{
		int w, h, nw, nh;
	};
	const size_case cases[] = {
	    {7, 5, 3, 2},     // reduce both
	    {5, 4, 11, 9},    // enlarge both: unnormalised sums
	    {10, 1, 4, 1},    // one row
	    {1, 6, 3, 3},     // one column
	    {8, 8, 8, 8},     // same size
	    {20, 3, 6, 7},    // reduce across, enlarge down
	    {300, 40, 97, 5}, // wide radius
	    {2, 5000, 3, 7},  // a tall strip: each row reaches one or two outputs
	};
	for (const size_case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.nw << "x" << c.nh);
		std::vector<float> src = test_pattern(c.w, c.h);
		std::vector<float *> rows((size_t)c.h);
		for (int y = 0; y < c.h; y++) rows[(size_t)y] = &src[(size_t)y * c.w];
		const std::vector<double> ref =
		    tent_reference(src, c.w, c.h, c.nw, c.nh, (double)(float)((c.w - 1.f) / c.nw),
		                   (double)(float)((c.h - 1.f) / c.nh));

		float **vesk = resize_vesk(rows.data(), c.w, c.h, c.nw, c.nh);
		ASSERT_NE(vesk, nullptr);
		std::vector<float> flat((size_t)c.nw * c.nh, 7.f), from_rows((size_t)c.nw * c.nh, 7.f);
		resize_float(src.data(), flat.data(), c.w, c.h, c.nw, c.nh);
		resize_float_2Din(rows.data(), from_rows.data(), c.w, c.h, c.nw, c.nh);
		for (int i = 0; i < c.nh; i++)
			for (int j = 0; j < c.nw; j++)
			{
				const double want = ref[(size_t)i * c.nw + j];
				EXPECT_NEAR(vesk[i][j], want, 1e-5 * (1 + fabs(want))) << i << "," << j;
				EXPECT_EQ(flat[(size_t)i * c.nw + j], vesk[i][j]);
				EXPECT_EQ(from_rows[(size_t)i * c.nw + j], vesk[i][j]);
			}
		free_2d(vesk, 1);
	}
}

TEST(Tent, EnlargingKeepsTheSamplesAtTheirPositions)
{
	// 5 -> 10 columns: the step is 0.4, so outputs 0, 5 sit on inputs 0, 2; 3 -> 6 rows: outputs 0, 3 on 0, 1
	std::vector<float> src = test_pattern(5, 3);
	std::vector<float> out(10 * 6);
	resize_float(src.data(), out.data(), 5, 3, 10, 6);
	for (int i : {0, 3})
		for (int j : {0, 5}) EXPECT_NEAR(out[(size_t)i * 10 + j], src[(size_t)(i / 3) * 5 + j * 2 / 5], 1e-5);
	EXPECT_EQ(resize_vesk(NULL, 5, 3, 2, 2), nullptr);
	float *row = src.data();
	EXPECT_EQ(resize_vesk(&row, 5, 1, 0, 1), nullptr);
}

TEST(Tent, NearestNeighbourPicksRoundedPositions)
{
	std::vector<float> src = test_pattern(9, 4);
	std::vector<float> out(4 * 3);
	resize_float_nearest(src.data(), out.data(), 9, 4, 4, 3);
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 4; j++)
			EXPECT_EQ(out[(size_t)i * 4 + j],
			          src[(size_t)(int)(3.f / 3 * i + 0.5f) * 9 + (int)(8.f / 4 * j + 0.5f)]);
}

TEST(Tent, RasterStepsDownByRowsMinusOneAndTakesTheFirstRowForOne)
{
	// 4 x 3 RGBA, channel c of pixel (x, y) = 10 * x + 60 * y + c
	std::vector<uint8_t> src(4 * 3 * 4);
	for (int y = 0; y < 3; y++)
		for (int x = 0; x < 4; x++)
			for (int c = 0; c < 4; c++) src[(size_t)(y * 4 + x) * 4 + c] = (uint8_t)(10 * x + 60 * y + c);

	// Same height: the rows come out exactly (step 1); the fourth channel is not written
	std::vector<uint8_t> same(4 * 3 * 4, 0xAB);
	resize_raster(src.data(), same.data(), 4, 3, 4, 3);
	for (size_t p = 0; p < 12; p++)
	{
		const int x = (int)(p % 4), y = (int)(p / 4);
		// horizontal step 3/4: output x sits at 0.75 x, between columns
		const float u = 0.75f * x;
		const int x0 = (int)u;
		const float f = u - x0;
		for (int c = 0; c < 3; c++)
		{
			const float a = src[(size_t)(y * 4 + x0) * 4 + c],
			            b = x0 + 1 < 4 ? src[(size_t)(y * 4 + x0 + 1) * 4 + c] : 0.f;
			EXPECT_EQ(same[p * 4 + c], (uint8_t)(int)((1 - f) * a + f * b)) << p << " " << c;
		}
		EXPECT_EQ(same[p * 4 + 3], 0xAB);
	}

	// One row: the first row, resampled across; no division by zero
	std::vector<uint8_t> one(2 * 1 * 4, 0xAB), first(2 * 1 * 4, 0xAB);
	resize_raster(src.data(), one.data(), 4, 3, 2, 1);
	resize_raster(src.data(), first.data(), 4, 1, 2, 1);
	EXPECT_EQ(one, first);
	EXPECT_EQ(one[0], 2); // (0 * 1 + 10 * 1/3) / (4/3), truncated
}

TEST(RescaleImage, ResamplesLayersOriginalsAndCentres)
{
	fake_hooks hooks(300, 200, 30);
	test_doc t(5, 3);
	t.add_layer([](int x, int y) { return (float)x + 10.f * y; });
	layer_t *l = &t.doc.layers[0];
	l->conv_x = 4;
	l->conv_y = 2;
	l->orig = (float **)calloc_2d_contig(2, 3, sizeof(float));
	l->orig_w = 3;
	l->orig_h = 2;
	l->orig[1][2] = 6.f;
	t.add_constant(1.f);
	t.doc.layers[1].conv_x = t.doc.layers[1].conv_y = 0;
	t.doc.colour = (uint8_t *)calloc(5 * 3, 4);
	float **image = t.doc.image;
	const int zooms = hooks.ed.zooms;

	// The same size, a size below 1 or no composite: nothing
	rescale_image(&t.doc, 5, 3);
	rescale_image(&t.doc, 0, 3);
	EXPECT_EQ(t.doc.image, image);
	EXPECT_EQ(hooks.ed.zooms, zooms);
	const int64_t freed = layer_pixels_change(&t.doc);

	rescale_image(&t.doc, 9, 5);
	ASSERT_EQ(t.doc.width, 9);
	ASSERT_EQ(t.doc.height, 5);
	EXPECT_EQ(t.doc.colour, nullptr);
	EXPECT_EQ(t.doc.colour_w, 9);
	EXPECT_EQ(t.doc.orig_w, 9); // no original image: the size follows
	EXPECT_EQ(t.doc.orig_h, 5);
	EXPECT_EQ(t.doc.redraw_state, 1);
	EXPECT_EQ(t.doc.layers_dirty, 1);
	EXPECT_EQ(hooks.ed.zooms, zooms + 1);
	EXPECT_GT(layer_pixels_change(&t.doc), freed);
	EXPECT_EQ(l->conv_x, 8);
	EXPECT_EQ(l->conv_y, 4);
	EXPECT_EQ(t.doc.layers[1].conv_x, 0);
	EXPECT_EQ(t.doc.layers[1].conv_y, 0);
	// Enlarging 5 -> 9 is linear interpolation: column j sits at 0.444 j
	EXPECT_FLOAT_EQ(l->data[0][0], 0.f);
	EXPECT_NEAR(l->data[0][3], 4.f / 9 * 3, 1e-5);
	EXPECT_EQ(l->orig_w, 9);
	EXPECT_EQ(l->orig_h, 5);
	EXPECT_FLOAT_EQ(l->orig[0][0], 0.f);
	// The other planes are made again when first needed, at the new size
	EXPECT_EQ(t.doc.group_buf, nullptr);
	EXPECT_EQ(t.doc.transposed, nullptr);
	EXPECT_EQ(t.doc.undo, nullptr);
	float **undo = layer_undo_plane(&t.doc);
	ASSERT_NE(undo, nullptr);
	for (int y = 0; y < 5; y++)
		for (int x = 0; x < 9; x++) t.doc.image[y][x] = undo[y][x] = 1.f; // all of the new size (ASan)
}

// A resize whose image passes what this process has left is refused in words.
TEST(Resample, AResizeBeyondTheRoomIsRefusedInWords)
{
	std::vector<float> src(16 * 16, 0.5f);
	std::vector<float *> rows(16);
	for (int y = 0; y < 16; y++) rows[(size_t)y] = &src[(size_t)y * 16];
	vn_test_scoped_env machine("VN_PHYSICAL_MEMORY", "1048576");
	testing::internal::CaptureStderr();
	EXPECT_EQ(resize_vesk(rows.data(), 16, 16, 4096, 4096), nullptr);
	const std::string said = testing::internal::GetCapturedStderr();
	EXPECT_NE(said.find("The resized image would take 67.1 MB of memory, more than the "), std::string::npos)
	    << said;
}
