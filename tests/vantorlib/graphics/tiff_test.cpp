// Float TIFF writing and TIFF reading: round trips, the written layout, fixtures made by Debian's tools, LZW.
#include <gtest/gtest.h>

#include "image_test_helpers.h"
#include "support/lzw_encode.h"
#include "vantorlib/files/byte_order.h"
#include "vantorlib/graphics/icc_profile.h"
#include "vantorlib/graphics/image_write.h"
#include "vantorlib/graphics/tiff_read.h"
#include "vantorlib/graphics/transfer.h"

// Floats of every kind: ordinary, signed zeros, infinities, denormals and NaNs with payloads
static std::vector<float> odd_floats(size_t n)
{
	// Given as bit patterns, because a float literal cannot express a NaN payload and arithmetic
	// on a signalling NaN could alter it.
	static const uint32_t special[] = {0x7FC00001, 0x7F800123, 0xFFC0BEEF, 0x80000000, 0x00000001,
	                                   0x7F800000, 0xFF800000, 0x3F800000, 0x00000000, 0x807FFFFF};
	std::vector<float> v(n);
	uint32_t s = 12345;
	for (size_t i = 0; i < n; i++)
	{
		// A linear congruential step with defined unsigned wraparound, so the data is the same on
		// each run. Every seventh value comes from the list instead: index 0 takes entry 0, index
		// 7 entry 1, and the list restarts at index 70.
		s = s * 1664525u + 1013904223u;
		v[i] = i % 7 == 0 ? bitsf(special[(i / 7) % 10]) : bitsf(s);
	}
	return v;
}

TEST(TiffWrite, RoundTripIsBitExact)
{
	const std::string dir = vn_test_tmpdir("tiff");
	const xyi_t dim = {13, 7};
	for (int last : {1, 0})
		for (int ch : {1, 3, 4})
		{
			SCOPED_TRACE(testing::Message() << ch << " channels, pixels last " << last);
			// Three channels are taken from pixels of four floats, as save_image does
			const int stride = ch == 3 ? 4 : ch;
			// With three channels each pixel still occupies four floats, and the fourth must be
			// skipped by the writer.
			std::vector<float> px = odd_floats((size_t)dim.x * dim.y * stride);
			const std::string path = dir + "/rt.tif";
			// A global switch for where the samples go in the file. It is put back to 1 after the
			// save so that other tests get the layout they expect.
			tiff_store_pixels_last = last;
			ASSERT_EQ(save_image_tiff(path.c_str(), px.data(), dim, stride, ch, 32), 1);
			tiff_store_pixels_last = 1;

			xyi_t got;
			int channels = 0;
			float *back = load_tiff_file(path.c_str(), &got, &channels);
			ASSERT_NE(back, nullptr);
			EXPECT_EQ(got.x, dim.x);
			EXPECT_EQ(got.y, dim.y);
			ASSERT_EQ(channels, ch);
			int diff = 0;
			// Compares bits, not values: a NaN never equals itself and -0 equals +0, so a float
			// comparison would report false differences and miss real ones. The source index uses
			// the stride, the loaded one the channel count.
			for (int i = 0; i < dim.x * dim.y; i++)
				for (int c = 0; c < ch; c++)
					diff += fbits(back[i * ch + c]) != fbits(px[i * stride + c]);
			EXPECT_EQ(diff, 0);
			free(back);
		}
}

TEST(TiffWrite, LayoutOfGreyAndRgbFiles)
{
	const std::string dir = vn_test_tmpdir("tiff");
	// These two sizes fix the layouts below. Grey: profile at 198, samples at 198 + 308 = 506, and
	// 16 bytes of samples make 522. Three channels: 210 + 524 = 734.
	EXPECT_EQ(get_icc_profile_size(1), 308);
	EXPECT_EQ(get_icc_profile_size(3), 524);

	const float grey[4] = {0.f, 0.25f, 0.5f, 1.f};
	const std::string g = dir + "/g.tif";
	ASSERT_EQ(save_image_tiff(g.c_str(), grey, {2, 2}, 1, 1, 32), 1);
	bytes_t b = read_bytes(g);
	ASSERT_EQ(b.size(), 522u);
	const uint8_t *p = b.data();
	EXPECT_EQ(memcmp(p, "II*\0", 4), 0);
	EXPECT_EQ(read_LE32(p + 4, NULL), 8u);
	// Fourteen entries of 12 bytes start at offset 10, so entry i is at 10 + 12 * i with its value
	// or offset 8 bytes further in. They end at 178, where the four-byte link to the next
	// directory is 0.
	EXPECT_EQ(read_LE16(p + 8, NULL), 14u);
	// Entries: BitsPerSample (third) and SampleFormat (thirteenth) inline, each value followed by two zero bytes
	EXPECT_EQ(read_LE16(p + 10 + 2 * 12, NULL), 258u);
	EXPECT_EQ(read_LE32(p + 10 + 2 * 12 + 8, NULL), 32u);
	EXPECT_EQ(read_LE16(p + 10 + 12 * 12, NULL), 339u);
	EXPECT_EQ(read_LE32(p + 10 + 12 * 12 + 8, NULL), 3u);
	EXPECT_EQ(read_LE32(p + 10 + 5 * 12 + 8, NULL), 506u); // StripOffsets
	EXPECT_EQ(read_LE32(p + 10 + 8 * 12 + 8, NULL), 16u);  // StripByteCounts
	EXPECT_EQ(read_LE32(p + 10 + 9 * 12 + 8, NULL), 182u); // XResolution
	EXPECT_EQ(read_LE32(p + 10 + 10 * 12 + 8, NULL), 190u);
	EXPECT_EQ(read_LE32(p + 10 + 13 * 12 + 8, NULL), 198u); // the profile
	EXPECT_EQ(read_LE32(p + 178, NULL), 0u);
	// Resolutions are rationals of two 32-bit numbers, 72 / 1 here, which is why the two offsets
	// are 8 bytes apart.
	EXPECT_EQ(read_LE32(p + 182, NULL), 72u);
	EXPECT_EQ(read_LE32(p + 186, NULL), 1u);
	// The embedded profile is big-endian whatever the byte order of the TIFF around it, hence the
	// change of reader.
	EXPECT_EQ(read_BE32(p + 198, NULL), 308u);
	EXPECT_EQ(memcmp(p + 198 + 4, "lcms", 4), 0);
	EXPECT_EQ(read_BE32(p + 198 + 8, NULL), 0x04400000u);
	EXPECT_EQ(memcmp(p + 198 + 16, "GRAY", 4), 0);
	// Tag table: desc 180, cprt 240, wtpt 272, kTRC 292
	const uint8_t *icc = p + 198;
	// The tag count is followed by 12-byte records of signature, offset and size. Four of them end
	// at 132 + 48 = 180, and from there each block starts where the previous one stops: 180 + 60 =
	// 240, + 32 = 272, + 20 = 292, + 16 = 308, the profile's size.
	EXPECT_EQ(read_BE32(icc + 128, NULL), 4u);
	const char *sig[4] = {"desc", "cprt", "wtpt", "kTRC"};
	const uint32_t at[4] = {180, 240, 272, 292}, size[4] = {60, 32, 20, 16};
	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(memcmp(icc + 132 + 12 * i, sig[i], 4), 0);
		EXPECT_EQ(read_BE32(icc + 136 + 12 * i, NULL), at[i]);
		EXPECT_EQ(read_BE32(icc + 140 + 12 * i, NULL), size[i]);
	}
	EXPECT_EQ(memcmp(icc + 180, "mluc", 4), 0);
	EXPECT_EQ(memcmp(icc + 292, "para", 4), 0);
	// The curve's exponent in 16.16 fixed point: 0x10000 is 1.0, so the samples are declared
	// linear.
	EXPECT_EQ(read_BE32(icc + 292 + 12, NULL), 0x10000u);
	for (int i = 0; i < 4; i++) EXPECT_EQ(fbits(bitsf(read_LE32(p + 506 + 4 * i, NULL))), fbits(grey[i]));

	// Three channels: BitsPerSample 182, resolutions 188 and 196, SampleFormat 204, profile 210, samples 734
	const float rgb[12] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
	const std::string c = dir + "/c.tif";
	// Pixels of four floats written as three channels: 3 pixels x 3 samples x 4 bytes = 36 bytes
	// after offset 734, without the zeros in the fourth place.
	ASSERT_EQ(save_image_tiff(c.c_str(), rgb, {3, 1}, 4, 3, 32), 1);
	b = read_bytes(c);
	p = b.data();
	ASSERT_EQ(b.size(), 734u + 36);
	// Three 16-bit values take 6 bytes and no longer fit in an entry's four-byte field, so the
	// entry holds an offset. This moves the resolutions to 182 + 6 = 188.
	EXPECT_EQ(read_LE32(p + 10 + 2 * 12 + 8, NULL), 182u);
	for (int i = 0; i < 3; i++)
	{
		EXPECT_EQ(read_LE16(p + 182 + 2 * i, NULL), 32u);
		EXPECT_EQ(read_LE16(p + 204 + 2 * i, NULL), 3u);
	}
	EXPECT_EQ(read_LE32(p + 10 + 9 * 12 + 8, NULL), 188u);
	EXPECT_EQ(read_LE32(p + 10 + 10 * 12 + 8, NULL), 196u);
	EXPECT_EQ(read_LE32(p + 10 + 12 * 12 + 8, NULL), 204u);
	EXPECT_EQ(read_LE32(p + 10 + 13 * 12 + 8, NULL), 210u);
	EXPECT_EQ(read_LE32(p + 10 + 5 * 12 + 8, NULL), 734u);
	EXPECT_EQ(read_BE32(p + 210, NULL), 524u);
	EXPECT_EQ(read_BE32(p + 210 + 128, NULL), 11u);
	// The three tone curves share one
	const uint8_t *rgb_icc = p + 210;
	EXPECT_EQ(read_BE32(rgb_icc + 132 + 12 * 7 + 4, NULL), 472u);
	EXPECT_EQ(read_BE32(rgb_icc + 132 + 12 * 8 + 4, NULL), 472u);
	EXPECT_EQ(read_BE32(rgb_icc + 132 + 12 * 9 + 4, NULL), 472u);
	EXPECT_EQ(read_BE32(rgb_icc + 132 + 12 * 10 + 4, NULL), 488u);
	EXPECT_EQ(memcmp(rgb_icc + 488, "chrm", 4), 0);

	// The byte checks have all run by now; a missing tool skips only the cross-check by an
	// independent reader.
	if (!have_tool("tiffinfo")) GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed";
	for (const std::string &f : {g, c})
	{
		const std::string cmd = "tiffinfo " + f + " 2>&1";
		FILE *pp = popen(cmd.c_str(), "r");
		ASSERT_NE(pp, nullptr);
		std::string out;
		char line[512];
		while (fgets(line, sizeof line, pp)) out += line;
		EXPECT_EQ(pclose(pp), 0) << out;
		// Matches both "Error" and "error"; the command sends stderr into the same pipe so that
		// messages are seen.
		EXPECT_EQ(out.find("rror"), std::string::npos) << out;
		EXPECT_NE(out.find("IEEE floating point"), std::string::npos) << out;
		EXPECT_NE(out.find("ICC Profile"), std::string::npos) << out;
	}
}

TEST(TiffWrite, RefusesWhatItCannotWrite)
{
	const std::string dir = vn_test_tmpdir("tiff");
	const std::string path = dir + "/old.tif";
	// An existing file at the target path shows whether a refused save had already opened and
	// truncated it.
	write_bytes(path, bytes_t{'o', 'l', 'd'});
	const float px[4] = {};
	struct
	{
		xyi_t dim;
		int bits;
		const char *message;
	} cases[] = {
	    {{2, 2}, 16, "only 32-bit float samples"},
	    {{65536, 32768}, 32, "exceed the format's size limit"}, // 8 GiB of samples
	};
	// The second case announces 65536 x 32768 x 4 bytes = 2^33 while px holds four floats, so the
	// refusal has to come before any sample is read.
	for (auto &c : cases)
	{
		testing::internal::CaptureStderr();
		EXPECT_EQ(save_image_tiff(path.c_str(), px, c.dim, 1, 1, c.bits), 0);
		const std::string msg = testing::internal::GetCapturedStderr();
		EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
		EXPECT_EQ(read_bytes(path), (bytes_t{'o', 'l', 'd'}));
	}
	EXPECT_EQ(save_image_tiff(path.c_str(), NULL, {2, 2}, 1, 1, 32), 0);
	EXPECT_EQ(save_image_tiff(path.c_str(), px, {0, 0}, 1, 1, 32), 0);
}

// Expected linear values of the fixture pixels
static unsigned fixture_value(int x, int y, int c, int bits)
{
	// At x = y = c = 1 this gives 37 + 101 + 59 = 197, and for 16 bits 197 * 251 + 2 = 49449. The
	// largest possible result, 255 * 251 + 199 = 64204, still fits in 16 bits.
	const unsigned v = (unsigned)(x * 37 + y * 101 + c * 59) % 256;
	return bits == 16 ? v * 251 + (unsigned)(x + y) % 200 : v;
}

TEST(TiffRead, FixturesFromDebianTools)
{
	if (!have_tool("convert")) GTEST_SKIP() << "convert (imagemagick) is not installed";
	const std::string dir = vn_test_tmpdir("tiff");
	// 29 rows in strips of 5 leave a last strip of 4 rows, so the short final strip is covered as
	// well.
	const int w = 61, h = 29;
	for (int bits : {8, 16})
	{
		const std::string ppm = dir + "/src" + std::to_string(bits) + ".ppm";
		write_bytes(ppm,
		            make_ppm(w, h, bits, [&](int x, int y, int c) { return fixture_value(x, y, c, bits); }));
		// The reader is expected to go through this same table, which is why the floats can be
		// compared for exact equality below.
		const float *lut = bits == 8 ? get_lut_slrgb().flut : get_lut_s16lrgb().flut;

		struct
		{
			const char *name, *options;
		} variants[] = {
		    {"le", "-endian LSB -compress none"},
		    {"be", "-endian MSB -compress none"},
		    {"le_lzw", "-endian LSB -compress lzw"},
		    {"be_lzw", "-endian MSB -compress lzw"},
		    {"le_lzw_p2", "-endian LSB -compress lzw -define tiff:predictor=2"},
		    {"be_lzw_p2", "-endian MSB -compress lzw -define tiff:predictor=2"},
		};
		std::vector<std::string> files;
		for (auto &v : variants)
		{
			const std::string out = dir + "/" + std::to_string(bits) + v.name + ".tif";
			// A failed conversion ends the test here, before a missing file could be mistaken for
			// a reader error.
			ASSERT_TRUE(run_quiet("convert " + ppm + " -depth " + std::to_string(bits) + " " + v.options +
			                      " -define tiff:rows-per-strip=5 " + out))
			    << v.name;
			files.push_back(out);
		}
		if (have_tool("tiffcp"))
		{
			// Recompresses the uncompressed little-endian file, giving LZW data with predictor 2
			// from a second encoder.
			const std::string out = dir + "/" + std::to_string(bits) + "tiffcp_lzw2.tif";
			ASSERT_TRUE(run_quiet("tiffcp -c lzw:2 " + files[0] + " " + out));
			files.push_back(out);
		}

		for (const std::string &f : files)
		{
			SCOPED_TRACE(f);
			xyi_t dim;
			int ch = 0;
			// Captured so that a file which loads but prints a warning also fails: the expected
			// output is empty.
			testing::internal::CaptureStderr();
			float *px = load_tiff_file(f.c_str(), &dim, &ch);
			const std::string msg = testing::internal::GetCapturedStderr();
			ASSERT_NE(px, nullptr) << msg;
			EXPECT_EQ(msg, "");
			ASSERT_EQ(dim.x, w);
			ASSERT_EQ(dim.y, h);
			ASSERT_EQ(ch, 3);
			int wrong = 0;
			for (int y = 0; y < h; y++)
				for (int x = 0; x < w; x++)
					for (int c = 0; c < 3; c++)
						wrong += px[(y * w + x) * 3 + c] != lut[fixture_value(x, y, c, bits)];
			EXPECT_EQ(wrong, 0);
			free(px);
		}
	}
}

TEST(TiffRead, LzwWithoutClearCodesStaysAtTwelveBits)
{
	// Enough varied bytes to fill the dictionary several times over
	bytes_t in(200000);
	uint32_t s = 7;
	for (size_t i = 0; i < in.size(); i++)
	{
		s = s * 1103515245u + 12345u;
		// Bytes stay between 0 and 24, and the range shifts every 5000 bytes so that old
		// dictionary entries stop matching well.
		in[i] = (uint8_t)((s >> 16) % 23 + (i / 5000) % 3);
	}
	for (bool end_code : {true, false})
	{
		// Encoded with and without the closing end code. In the second case the decoder must
		// finish from the end of its input or the expected length passed to it, still without an
		// error.
		const bytes_t z = lzw_encode(in, false, end_code);
		buffer_t out = {};
		EXPECT_EQ(tiff_lzw_decode(z.data(), z.size(), &out, in.size()), 0);
		ASSERT_EQ(out.len, in.size());
		EXPECT_EQ(memcmp(out.buf, in.data(), in.size()), 0);
		free_buf(&out);
	}

	// Inside a file, decoded strip by strip
	const int w = 400, h = 500;
	// 400 x 500 is exactly the 200000 bytes generated above, so the file holds the whole sequence.
	bytes_t px(in.begin(), in.begin() + w * h);
	bytes_t z = lzw_encode(px, false);
	bytes_t f = make_grey8_tiff(w, h, z, 5);
	xyi_t dim;
	int ch = 1;
	float *out = load_tiff_mem(f.data(), f.size(), &dim, &ch);
	ASSERT_NE(out, nullptr);
	int wrong = 0;
	for (int i = 0; i < w * h; i++) wrong += out[i] != get_lut_slrgb().flut[px[i]];
	EXPECT_EQ(wrong, 0);
	free(out);

	// A code beyond the next free entry stops the strip with a message
	const uint8_t bad[] = {0x80, 0x7F, 0xC0}; // clear, then code 511
	buffer_t o = {};
	testing::internal::CaptureStderr();
	// After the clear code the dictionary is back to its initial entries and the first free code
	// is 258, so 511 cannot have been defined. The nine-bit reads are 100000000 and 111111111.
	EXPECT_EQ(tiff_lzw_decode(bad, sizeof bad, &o, 100), -1);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Out of range code"), std::string::npos);
	free_buf(&o);
}

TEST(TiffRead, LayoutsAndDirectoryChains)
{
	// One inline strip offset; a second IFD after a JPEG one keeps the first's fields it does not give
	bytes_t px = {10, 20, 30, 40, 50, 60};
	bytes_t b = {'I', 'I', 42, 0};
	le32(b, 8);
	// Header, entry count, seven entries and link: 8 + 2 + 84 + 4 = 98.
	const uint32_t second = 8 + 2 + 7 * 12 + 4;
	put_ifd(b,
	        {{256, 4, 1, 3},
	         {257, 4, 1, 2},
	         {258, 3, 1, 8},
	         {259, 3, 1, 7},
	         {262, 3, 1, 1},
	         {277, 3, 1, 1},
	         {278, 4, 1, 2}},
	        second);
	// Gives only compression 1 (none) and the strip offset, 98 + 2 + 24 + 4 = 128, which is where
	// the pixels are appended next. Width, height and sample layout must carry over from the first
	// directory, and neither directory gives strip byte counts.
	put_ifd(b, {{259, 3, 1, 1}, {273, 3, 1, second + 2 + 2 * 12 + 4}}, 0);
	b.insert(b.end(), px.begin(), px.end());
	xyi_t dim;
	int ch = 1;
	float *out = load_tiff_mem(b.data(), b.size(), &dim, &ch);
	ASSERT_NE(out, nullptr);
	EXPECT_EQ(dim.x, 3);
	EXPECT_EQ(dim.y, 2);
	for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], get_lut_slrgb().flut[px[i]]);
	free(out);

	// Strips stored out of order are each read at their own offset
	bytes_t t = {'I', 'I', 42, 0};
	le32(t, 8);
	// The pixel data begins right after the directory, at 8 + 2 + 96 + 4 = 110.
	const uint32_t data_at = 8 + 2 + 8 * 12 + 4;
	// Two 16-bit strip offsets share the four-byte field of tag 273: the low half is the first
	// strip, at 113, and the high half the second, at 110. With one row per strip, a reader that
	// ran on from one strip to the next would return the rows swapped.
	put_ifd(t,
	        {{256, 4, 1, 3},
	         {257, 4, 1, 2},
	         {258, 3, 1, 8},
	         {259, 3, 1, 1},
	         {262, 3, 1, 1},
	         {273, 3, 2, (data_at + 3) | data_at << 16},
	         {277, 3, 1, 1},
	         {278, 4, 1, 1}},
	        0);
	const bytes_t rows = {40, 50, 60, 10, 20, 30}; // the second row first
	t.insert(t.end(), rows.begin(), rows.end());
	out = load_tiff_mem(t.data(), t.size(), &dim, &ch);
	ASSERT_NE(out, nullptr);
	// Expects 10 to 60 in ascending order, that is, the rows in image order and not in file order.
	for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], get_lut_slrgb().flut[10 * (i + 1)]);
	free(out);

	// Palette and CMYK files are refused with a message
	for (int photometric : {3, 5})
	{
		// The pixel data is valid, so the photometric value alone must cause the refusal, which
		// returns null and leaves the width at 0.
		bytes_t f = make_grey8_tiff(3, 2, px, 1, photometric);
		testing::internal::CaptureStderr();
		out = load_tiff_mem(f.data(), f.size(), &dim, &ch);
		EXPECT_NE(testing::internal::GetCapturedStderr().find("doesn't handle"), std::string::npos);
		EXPECT_EQ(out, nullptr);
		EXPECT_EQ(dim.x, 0);
	}

	// A chain that loops back to its first IFD ends there
	bytes_t loop = {'I', 'I', 42, 0};
	le32(loop, 8);
	// The link of this directory is its own offset, 8. Without loop detection the reader would
	// follow it forever.
	put_ifd(loop, {{256, 4, 1, 3}, {257, 4, 1, 2}, {259, 3, 1, 7}}, 8);
	testing::internal::CaptureStderr();
	out = load_tiff_mem(loop.data(), loop.size(), &dim, &ch);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("loops"), std::string::npos);
	free(out);
}

// The raw reader gives the stored samples, and zero-fills only what the file could hold: a header announcing more
// samples than any layout of its size expands to is refused before anything is allocated.
TEST(TiffRead, RawSamplesAndTheirBound)
{
	const bytes_t px = {10, 20, 30, 40, 50, 60};
	bytes_t f = make_grey8_tiff(3, 2, px);
	tiff_info_t info;
	uint8_t *raw = load_tiff_mem_raw(f.data(), f.size(), &info);
	ASSERT_NE(raw, nullptr);
	// Bytes as stored, with no transfer table applied; the buffer belongs to the caller.
	EXPECT_EQ(bytes_t(raw, raw + 6), px);
	free(raw);

	// 1000 x 1000 pixels of 1000 samples in a JPEG-compressed file of a hundred bytes: 1 GB of zeros before
	bytes_t big = {'I', 'I', 42, 0};
	le32(big, 8);
	// The file is 8 + 2 + 84 + 4 = 98 bytes but claims 1000 x 1000 x 1000 one-byte samples.
	put_ifd(big,
	        {{256, 4, 1, 1000},
	         {257, 4, 1, 1000},
	         {258, 3, 1, 8},
	         {259, 3, 1, 7},
	         {262, 3, 1, 1},
	         {273, 4, 1, 8},
	         {277, 3, 1, 1000}},
	        0);
	testing::internal::CaptureStderr();
	raw = load_tiff_mem_raw(big.data(), big.size(), &info);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("too large"), std::string::npos);
	EXPECT_EQ(raw, nullptr);
	free(raw);
}

TEST(TiffTags, NamesAndEntryPrinter)
{
	// The table ends at the first row whose tag is below 1. Counting that end row gives 201, so
	// 200 rows can be looked up.
	int rows = 0;
	while (tifftag[rows].tag >= 1) rows++;
	EXPECT_EQ(rows + 1, 201);
	EXPECT_STREQ(find_tifftag_name(256), "IMAGEWIDTH (image width in pixels)");
	EXPECT_STREQ(find_tifftag_name(258), "BITSPERSAMPLE (bits per channel (sample))");
	EXPECT_STREQ(find_tifftag_name(34675), "ICCPROFILE (ICC profile data)");
	EXPECT_STREQ(find_tifftag_name(292), "GROUP3OPTIONS (32 flag bits)"); // the first of the aliases
	// Beyond the 16-bit range of tags in a file, so the lookup must not cut its argument down to
	// 16 bits.
	EXPECT_NE(find_tifftag_name(65537), nullptr);
	EXPECT_EQ(find_tifftag_name(12345), nullptr);
	EXPECT_EQ(tiff_tag_type_size(5), 8);
	// Type numbers without a known size report 0, which callers can tell apart from any real
	// element size.
	EXPECT_EQ(tiff_tag_type_size(14), 0);
	EXPECT_EQ(tiff_tag_type_size(19), 0);

	// A file holding a rational, a text and a long list; one entry points outside it
	bytes_t d(64, 0);
	d[0] = 'I', d[1] = 'I', d[2] = 42;
	tiff_info_t info;
	// Called for its side effect: the "II" signature makes later reads, including those in
	// print_tiff_tag, little-endian.
	load_tiff_info(&info, d.data(), d.size()); // little-endian readers
	const uint8_t rational[8] = {72, 0, 0, 0, 1, 0, 0, 0};
	memcpy(&d[16], rational, 8);
	memcpy(&d[24], "hello", 6);
	// The four-byte value field of an entry, holding offset 16 in little-endian order. Changing
	// its first byte moves the offset for each case below.
	uint8_t field[4] = {16, 0, 0, 0};
	testing::internal::CaptureStdout();
	print_tiff_tag(d.data(), d.size(), field, 282, 5, 1);
	field[0] = 24;
	print_tiff_tag(d.data(), d.size(), field, 270, 2, 6);
	field[0] = 0;
	// An unknown tag with 20 bytes at offset 0: the file's own start, 73 73 42, is printed and the
	// list is cut after ten values.
	print_tiff_tag(d.data(), d.size(), field, 999, 1, 20);
	field[0] = 60;
	// Two 4-byte values from offset 60 would end at 68, past the 64 bytes of data, so the printer
	// must report this instead of reading them.
	print_tiff_tag(d.data(), d.size(), field, 273, 4, 2);
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(
	    out.find("Tag XRESOLUTION (pixels/resolution in x) (282, type 5, count 1, offset 0x10):  72 (72/1)\n"),
	    std::string::npos)
	    << out;
	EXPECT_NE(out.find("(270, type 2, count 6, offset 0x18): \"hello\"\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Tag of unknown type (999, type 1, count 20, offset 0x0): 73 73 42 0 0 0 0 0 0 0...\n"),
	          std::string::npos)
	    << out;
	EXPECT_NE(out.find("offset 0x3C): (outside the file)"), std::string::npos) << out;
}
