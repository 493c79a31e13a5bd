// FITS reading: signed samples with BZERO and BSCALE, the DATAMIN/DATAMAX range, damaged headers and data.
#include <gtest/gtest.h>

#include "image_test_helpers.h"
#include "vantorlib/graphics/fits_read.h"
#include "vantorlib/graphics/image_decode.h"

static bytes_t be_samples(const std::vector<int64_t> &v, int bytes)
{
	bytes_t b;
	for (int64_t s : v)
		for (int i = bytes - 1; i >= 0; i--) b.push_back((uint8_t)((uint64_t)s >> (8 * i)));
	return b;
}

static std::vector<std::string> fits_cards(int bitpix, int w, int h, double bzero, double lo, double hi)
{
	std::vector<std::string> c = {"SIMPLE  =                    T", fits_int_card("BITPIX", bitpix),
	                              fits_int_card("NAXIS", 2), fits_int_card("NAXIS1", w),
	                              fits_int_card("NAXIS2", h)};
	if (bzero != 0.) c.push_back(fits_real_card("BZERO", bzero));
	if (!std::isnan(lo)) c.push_back(fits_real_card("DATAMIN", lo));
	if (!std::isnan(hi)) c.push_back(fits_real_card("DATAMAX", hi));
	return c;
}

TEST(FitsRead, SignedSamplesWithOffsetAndRange)
{
	struct
	{
		int bitpix;
		double bzero, lo, hi;
		std::vector<int64_t> stored;
		std::vector<float> grey;
	} cases[] = {
	    // 0x8000 is -32768; the first sample begins with a blank byte (0x2000)
	    {16, 0, -32768, 32767, {0x2000, -32768, 32767}, {(0x2000 + 32768) / 65535.f, 0.f, 1.f}},
	    // With BZERO 32768 the stored 0x8000 is 0
	    {16, 32768, 0, 65535, {-32768, 0, 32767}, {0.f, 32768 / 65535.f, 1.f}},
	    {32, 0, -1000, 1000, {-1000, 0, 1000}, {0.f, 0.5f, 1.f}},
	    {32, 2147483648., 0, 4294967295., {INT32_MIN, -1, INT32_MAX}, {0.f, 0.5f, 1.f}},
	    // No range given: the samples' own
	    {16, 0, NAN, NAN, {-10, 0, 10}, {0.f, 0.5f, 1.f}},
	    {32, 0, 5, 5, {100, 200, 300}, {0.f, 0.5f, 1.f}}, // an empty range
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "BITPIX " << c.bitpix << " BZERO " << c.bzero);
		const bytes_t f =
		    make_fits(fits_cards(c.bitpix, 3, 1, c.bzero, c.lo, c.hi), be_samples(c.stored, c.bitpix / 8));
		xyi_t dim;
		int ch = 4;
		float *px = load_fts_mem(f.data(), f.size(), &dim, &ch);
		ASSERT_NE(px, nullptr);
		EXPECT_EQ(dim.x, 3);
		EXPECT_EQ(dim.y, 1);
		for (int i = 0; i < 3; i++)
		{
			EXPECT_NEAR(px[4 * i], c.grey[i], 1e-6) << i;
			EXPECT_EQ(px[4 * i], px[4 * i + 2]);
			EXPECT_EQ(px[4 * i + 3], 1.f);
		}
		free(px);
	}
}

TEST(FitsRead, DamagedFiles)
{
	const bytes_t data = be_samples({1, 2, 3, 4, 5, 6}, 2);
	const bytes_t good = make_fits(fits_cards(16, 3, 2, 0, 0, 6), data);
	xyi_t dim;
	int ch = 1;

	// No END card: no pixels
	bytes_t no_end = good;
	const size_t e = std::string(no_end.begin(), no_end.end()).find("END ");
	no_end[e] = 'X';
	testing::internal::CaptureStderr();
	EXPECT_EQ(load_fts_mem(no_end.data(), no_end.size(), &dim, &ch), nullptr);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("no END card"), std::string::npos);
	EXPECT_EQ(dim.x, 0);

	// Cut inside the data: refused before anything is allocated
	bytes_t cut(good.begin(), good.begin() + 2880 + 7);
	testing::internal::CaptureStderr();
	float *px = load_fts_mem(cut.data(), cut.size(), &dim, &ch);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("announces 6 samples but the file holds 3"),
	          std::string::npos);
	EXPECT_EQ(px, nullptr);

	// A header without padding blocks: the data follow the blanks after END
	bytes_t tight = make_fits(fits_cards(16, 3, 2, 0, 0, 6), data, false);
	px = load_fts_mem(tight.data(), tight.size(), &dim, &ch);
	ASSERT_NE(px, nullptr);
	EXPECT_NEAR(px[5], 1.f, 1e-6);
	free(px);

	// BITPIX -32 and 8 are sample formats the reader does not know: refused with a message
	for (int bitpix : {-32, 8})
	{
		bytes_t f = make_fits(fits_cards(bitpix, 3, 3, 0, 0, 1), bytes_t(36, 0x3F));
		testing::internal::CaptureStderr();
		px = load_fts_mem(f.data(), f.size(), &dim, &ch);
		EXPECT_NE(testing::internal::GetCapturedStderr().find("BITPIX " + std::to_string(bitpix)),
		          std::string::npos);
		EXPECT_EQ(px, nullptr);
		EXPECT_EQ(dim.x, 0);
	}

	// Sizes no raster holds, or far beyond the data, are refused; so is a missing NAXIS2
	for (auto cards : {fits_cards(16, 1 << 20, 1 << 20, 0, 0, 1), fits_cards(16, 30000, 30000, 0, 0, 1),
	                   std::vector<std::string>{"SIMPLE  =                    T", fits_int_card("NAXIS1", 4)}})
	{
		bytes_t f = make_fits(cards, data);
		testing::internal::CaptureStderr();
		EXPECT_EQ(load_fts_mem(f.data(), f.size(), &dim, &ch), nullptr);
		EXPECT_NE(testing::internal::GetCapturedStderr(), "");
		EXPECT_EQ(dim.x, 0);
	}

	// The keyword search stops at the buffer's end, not at a zero byte or past the header
	EXPECT_EQ(fts_read_int("NAXIS1  = 12", 12, "NAXIS1"), 12);
	EXPECT_EQ(fts_read_int("NAXIS1  = 12", 6, "NAXIS1"), -1);
	EXPECT_TRUE(std::isnan(fts_read_double("DATAMIN =", 9, "DATAMIN")));
}

TEST(FitsRead, ImageMagickFits)
{
	if (!have_tool("convert")) GTEST_SKIP() << "convert (imagemagick) is not installed";
	const std::string dir = vn_test_tmpdir("fits");
	const std::string f = dir + "/g.fits";
	ASSERT_TRUE(run_quiet("convert -size 4x5 gradient:black-white -depth 16 " + f));
	raster_t r = load_image_lib(NULL, f.c_str(), RASTER_MODE_FRGB);
	ASSERT_NE(r.frgb, nullptr);
	ASSERT_EQ(r.dim.x, 4);
	ASSERT_EQ(r.dim.y, 5);
	// A vertical gradient from black to white, each row even
	const float first = r.frgb[0].r, last = r.frgb[19].r;
	EXPECT_NEAR(fminf(first, last), 0.f, 1e-6);
	EXPECT_NEAR(fmaxf(first, last), 1.f, 1e-6);
	for (int y = 0; y < 5; y++)
		for (int x = 1; x < 4; x++) EXPECT_EQ(r.frgb[y * 4 + x].r, r.frgb[y * 4].r);
	free_raster(&r);
}
