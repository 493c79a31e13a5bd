// Damaged and hostile image files: every truncation, seeded byte mutations, flipped header bytes and huge sizes
// must give a message and an empty or black raster, never a crash (the suite runs under the sanitizers).
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>

#include "image_test_helpers.h"
#include "support/hostile_inputs.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/graphics/fits_read.h"
#include "vantorlib/graphics/image_decode.h"
#include "vantorlib/graphics/image_write.h"
#include "vantorlib/graphics/tiff_read.h"

// Decodes data into every plane; the raster is either empty or complete
static void decode_and_check(const bytes_t &d, size_t size)
{
	raster_t r;
	load_image_mem_builtin(&r, d.data(), size,
	                       RASTER_MODE_SRGB | RASTER_MODE_LRGB | RASTER_MODE_FRGB | RASTER_MODE_SQRGB);
	if (r.dim.x > 0 && r.dim.y > 0)
	{
		EXPECT_NE(r.srgb, nullptr);
		EXPECT_NE(r.sqrgb, nullptr);
		EXPECT_LE(raster_pixel_count(r.dim), RASTER_MAX_PIXELS);
	}
	else
		EXPECT_EQ(get_raster_buffer(r), nullptr);
	free_raster(&r);

	// The raw TIFF reader as well
	tiff_info_t info;
	free(load_tiff_mem_raw(d.data(), size, &info));
}

// The small files every damage is tried on
static std::vector<std::pair<std::string, bytes_t>> small_files()
{
	std::vector<std::pair<std::string, bytes_t>> files;
	const std::string dir = vn_test_tmpdir("hostile");

	// Written by the library: float TIFF, PNG, JPEG, BMP
	raster_t img = make_raster(NULL, {9, 6}, {0, 0}, RASTER_MODE_SRGB);
	for (int i = 0; i < 54; i++)
		img.srgb[i] = {(uint8_t)(i * 37), (uint8_t)(i * 11), (uint8_t)(i * 5), (uint8_t)(255 - i)};
	for (const char *name : {"f.tif", "p.png", "j.jpg", "b.bmp"})
		if (save_image((dir + "/" + name).c_str(), 80, img))
			files.push_back({name, read_bytes(dir + "/" + name)});
	free_raster(&img);

	// FITS of both sample sizes
	bytes_t data(9 * 6 * 4);
	for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 29);
	for (int bitpix : {16, 32})
		files.push_back(
		    {"fits" + std::to_string(bitpix),
		     make_fits({"SIMPLE  =                    T", fits_int_card("BITPIX", bitpix),
		                fits_int_card("NAXIS1", 9), fits_int_card("NAXIS2", 6), fits_real_card("BZERO", 32768)},
		               bytes_t(data.begin(), data.begin() + 9 * 6 * bitpix / 8), false)});

	// Made by ImageMagick: an LZW TIFF with the predictor, big-endian, 16-bit; GIF, PNM, TGA, PSD
	if (have_tool("convert"))
	{
		const std::string src = dir + "/src.ppm";
		write_bytes(src,
		            make_ppm(9, 6, 8, [](int x, int y, int c) { return (x * 23 + y * 41 + c * 70) % 256; }));
		const char *conv[][2] = {
		    {"lzw.tif", "-depth 16 -endian MSB -compress lzw -define tiff:predictor=2"},
		    {"lzw8.tif", "-compress lzw -define tiff:predictor=2 -define tiff:rows-per-strip=2"},
		    {"g.gif", ""},
		    {"p16.ppm", "-depth 16"},
		    {"t.tga", ""},
		    {"s.psd", ""},
		    {"p16.png", "-depth 16"}};
		for (auto &c : conv)
			if (run_quiet("convert " + src + " " + c[1] + " " + dir + "/" + c[0]))
				files.push_back({c[0], read_bytes(dir + "/" + c[0])});
	}
	return files;
}

TEST(ImageHostile, TruncationsMutationsAndFlippedHeaders)
{
	const auto files = small_files();
	ASSERT_GE(files.size(), 6u);
	testing::internal::CaptureStderr();
	for (const auto &f : files)
	{
		SCOPED_TRACE(f.first);
		const bytes_t &good = f.second;
		ASSERT_FALSE(good.empty());

		// The intact file decodes
		raster_t r;
		load_image_mem_builtin(&r, good.data(), good.size(), RASTER_MODE_SRGB);
		EXPECT_EQ(r.dim.x, 9);
		EXPECT_EQ(r.dim.y, 6);
		free_raster(&r);

		// A file cut in half says why it failed
		vn_clear_last_error();
		decode_and_check(bytes_t(good.begin(), good.begin() + good.size() / 2), good.size() / 2);
		EXPECT_NE(vn_last_error_class(), VN_ERR_NONE);

		// Every truncation, each in a buffer of exactly that size
		for (size_t n = 0; n < good.size(); n++)
		{
			bytes_t cut(good.begin(), good.begin() + n);
			cut.shrink_to_fit();
			decode_and_check(cut, n);
		}

		// Each of the first 64 bytes flipped
		for (size_t i = 0; i < 64 && i < good.size(); i++)
		{
			bytes_t d = good;
			d[i] ^= 0xFF;
			decode_and_check(d, d.size());
		}

		// Seeded mutations of a few bytes each
		uint32_t s = 2024;
		auto next = [&]() { return s = s * 1103515245u + 12345u, s >> 8; };
		for (int k = 0; k < 300; k++)
		{
			bytes_t d = good;
			const int m = 1 + (int)(next() % 8);
			for (int j = 0; j < m; j++)
			{
				const uint32_t at = next() % d.size();
				d[at] = next() % 4 == 0 ? (uint8_t)0xFF : (uint8_t)(d[at] ^ (1 + next() % 255));
			}
			decode_and_check(d, d.size());
		}
	}
	testing::internal::GetCapturedStderr();
}

TEST(ImageHostile, HugeSizesAreRefused)
{
	testing::internal::CaptureStderr();
	// TIFF: a width of 2^31 - 1, then a size a raster could hold but the file could never describe
	for (uint32_t w : {0x7FFFFFFFu, 30000u})
	{
		bytes_t t = make_grey8_tiff(1, 1, bytes_t{7});
		t[8 + 2 + 8] = (uint8_t)w, t[8 + 2 + 9] = (uint8_t)(w >> 8), t[8 + 2 + 10] = (uint8_t)(w >> 16),
		          t[8 + 2 + 11] = (uint8_t)(w >> 24);
		t[8 + 2 + 12 + 8] = 0x30, t[8 + 2 + 12 + 9] = 0x75; // height 30000
		raster_t r;
		load_image_mem_builtin(&r, t.data(), t.size(), RASTER_MODE_FRGB);
		EXPECT_EQ(r.dim.x, 0);
		EXPECT_EQ(r.frgb, nullptr);
	}

	// PNG and BMP headers announcing 100000 x 100000 pixels
	bytes_t png = {0x89, 'P',  'N',  'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
	               1,    0x86, 0xA0, 0,   1,    0x86, 0xA0, 8,    6, 0, 0, 0,  0,   0,   0,   0};
	bytes_t bmp = {'B',  'M',  0, 0, 0,    0,    0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
	               0xA0, 0x86, 1, 0, 0xA0, 0x86, 1, 0, 1, 0, 24, 0, 0, 0, 0,  0, 0, 0,
	               0,    0,    0, 0, 0,    0,    0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0};
	// A JPEG whose frame libjpeg accepts but no raster holds
	const std::string dir = vn_test_tmpdir("hostile");
	raster_t small = make_raster(NULL, {8, 8}, {0, 0}, RASTER_MODE_SRGB);
	ASSERT_EQ(save_image((dir + "/s.jpg").c_str(), 90, small), 1);
	free_raster(&small);
	bytes_t jpg = read_bytes(dir + "/s.jpg");
	for (size_t i = 0; i + 8 < jpg.size(); i++)
		if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0)
		{
			jpg[i + 5] = jpg[i + 7] = 0xFF, jpg[i + 6] = jpg[i + 8] = 0; // 65280 x 65280
			break;
		}
	for (const bytes_t *b : {&png, &bmp, &jpg})
	{
		raster_t r;
		load_image_mem_builtin(&r, b->data(), b->size(), RASTER_MODE_SRGB);
		EXPECT_EQ(r.dim.x, 0);
		EXPECT_EQ(r.srgb, nullptr);
	}
	const std::string msg = testing::internal::GetCapturedStderr();
	EXPECT_EQ(vn_last_error_class(), VN_ERR_TOO_LARGE);
	EXPECT_NE(msg.find("too large"), std::string::npos) << msg;
	EXPECT_NE(msg.find("refused"), std::string::npos) << msg;
}

// Run-length HDR data that ends inside a scanline (stb_image would read zeros without end) is refused; the same
// file complete decodes.
TEST(ImageHostile, HdrEndingInsideAScanline)
{
	const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 16\n";
	std::string rows;
	for (int y = 0; y < 2; y++)
	{
		rows += std::string("\x02\x02\x00\x10", 4);
		for (int k = 0; k < 4; k++) rows += std::string("\x90") + (char)(k == 3 ? 0x80 : 0x40 + 0x20 * k);
	}
	const int mode = RASTER_MODE_SRGB | RASTER_MODE_FRGB;
	for (size_t cut : {rows.size(), (size_t)4, (size_t)6, (size_t)18})
	{
		const std::string f = head + rows.substr(0, cut);
		raster_t r;
		testing::internal::CaptureStderr();
		load_image_mem_builtin(&r, (const uint8_t *)f.data(), f.size(), mode);
		const std::string said = testing::internal::GetCapturedStderr();
		if (cut == rows.size())
		{
			EXPECT_EQ(r.dim.x, 16);
			EXPECT_EQ(r.dim.y, 2);
			ASSERT_NE(r.srgb, nullptr);
			EXPECT_GT(r.srgb[31].b, r.srgb[31].r);
		}
		else
		{
			EXPECT_EQ(r.dim.x, 0) << cut;
			EXPECT_NE(said.find("ends inside a scanline"), std::string::npos) << cut << ": " << said;
		}
		free_raster(&r);
	}
}

// A PNM header number of more digits than an int holds is refused before stb_image's header reader overflows;
// comments and blanks between the numbers are read as before.
TEST(ImageHostile, PnmHeaderNumbersTooLong)
{
	const std::string pixels(18, '\x7f');
	raster_t r;
	for (const std::string &head : {std::string("P6") + std::string(40, '1') + "\n2 3\n255\n",
	                                std::string("P6\n3 # w\n#\n") + std::string(12, '9') + "\n255\n"})
	{
		const std::string f = head + pixels;
		testing::internal::CaptureStderr();
		load_image_mem_builtin(&r, (const uint8_t *)f.data(), f.size(), RASTER_MODE_SRGB);
		EXPECT_NE(testing::internal::GetCapturedStderr().find("too large"), std::string::npos) << head;
		EXPECT_EQ(r.dim.x, 0);
		free_raster(&r);
	}
	const std::string ok = "P6\n# comment\n3 2\n255\n" + pixels;
	load_image_mem_builtin(&r, (const uint8_t *)ok.data(), ok.size(), RASTER_MODE_SRGB);
	EXPECT_EQ(r.dim.x, 3);
	EXPECT_EQ(r.dim.y, 2);
	free_raster(&r);
}

// A PNG whose first IDAT chunk is empty (stb_image copies it to a buffer not yet allocated) decodes in full.
TEST(ImageHostile, PngWithAnEmptyFirstIdat)
{
	const bytes_t f = read_bytes(vn_test_source_dir() + "/tests/fixtures/hostile/png-empty-first-idat.png");
	ASSERT_FALSE(f.empty());
	raster_t r;
	load_image_mem_builtin(&r, f.data(), f.size(), RASTER_MODE_SRGB);
	ASSERT_EQ(r.dim.x, 2);
	ASSERT_EQ(r.dim.y, 2);
	ASSERT_NE(r.srgb, nullptr);
	const uint8_t grey[4] = {0x10, 0x20, 0x30, 0x40};
	for (int i = 0; i < 4; i++) EXPECT_EQ(r.srgb[i].g, grey[i]) << i;
	free_raster(&r);
}

namespace
{
void be16(bytes_t &b, unsigned v)
{
	b.push_back((uint8_t)(v >> 8));
	b.push_back((uint8_t)v);
}
void be32(bytes_t &b, uint32_t v)
{
	be16(b, v >> 16);
	be16(b, v & 0xFFFF);
}
void append(bytes_t &b, const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }

// A BMP of w x h pixels of bpp bits (an OS/2 header of 12 bytes when os2), a grey palette of 256 entries below 16
// bits, every byte of the rows fill, the last row without its padding
bytes_t bmp(bool os2, int w, int h, int bpp, uint8_t fill = 0x4D)
{
	const uint32_t hsz = os2 ? 12 : 40, entry = os2 ? 3 : 4, palette = bpp < 16 ? 256 : 0;
	bytes_t b = {'B', 'M'};
	le32(b, 0), le32(b, 0), le32(b, 14 + hsz + palette * entry), le32(b, hsz);
	if (os2)
		le16(b, w), le16(b, h), le16(b, 1), le16(b, bpp);
	else
	{
		le32(b, w), le32(b, h), le16(b, 1), le16(b, bpp);
		b.resize(b.size() + 24, 0);
	}
	for (uint32_t i = 0; i < palette; i++) b.resize(b.size() + entry, (uint8_t)i);
	const int stride = (w * bpp + 31) / 32 * 4;
	b.resize(b.size() + stride * (h - 1) + (w * bpp + 7) / 8, fill);
	return b;
}

// An RGB PSD of w x h 8-bit pixels of 0x4D, raw or as one PackBits run a row and channel (w of 2 to 128)
bytes_t psd(int w, int h, bool rle)
{
	bytes_t b;
	append(b, "8BPS");
	be16(b, 1), b.resize(b.size() + 6, 0), be16(b, 3), be32(b, h), be32(b, w), be16(b, 8), be16(b, 3);
	be32(b, 0), be32(b, 0), be32(b, 0), be16(b, rle);
	if (!rle)
		b.resize(b.size() + w * h * 3, 0x4D);
	else
	{
		for (int k = 0; k < 3 * h; k++) be16(b, 2);
		for (int k = 0; k < 3 * h; k++) b.push_back((uint8_t)(257 - w)), b.push_back(0x4D);
	}
	return b;
}

// A 24-bit TGA of w x h pixels of 0x4D, raw or run-length in packets of 128 pixels at most
bytes_t tga(int w, int h, bool rle)
{
	bytes_t b = {0, 0, (uint8_t)(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
	le16(b, w), le16(b, h), b.push_back(24), b.push_back(0);
	if (!rle) b.resize(b.size() + w * h * 3, 0x4D);
	for (int left = w * h; rle && left > 0; left -= 128)
		b.insert(b.end(), {(uint8_t)(0x80 | ((left < 128 ? left : 128) - 1)), 0x4D, 0x4D, 0x4D});
	return b;
}

// A run-length HDR of 16 x 2 pixels; each channel of a row is one run, or a literal of 16 bytes when literal
bytes_t hdr(bool literal)
{
	bytes_t b;
	append(b, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 16\n");
	for (int y = 0; y < 2; y++)
	{
		b.insert(b.end(), {2, 2, 0, 16});
		for (int k = 0; k < 4; k++)
		{
			const uint8_t v = k == 3 ? 0x80 : 0x40;
			if (literal)
				b.push_back(16), b.resize(b.size() + 16, v);
			else
				b.push_back(0x90), b.push_back(v);
		}
	}
	return b;
}

// A 1 x 1 grey 8-bit PNG whose stream inflates to the filter byte, the pixel 0x4D and extra zero bytes, its zlib
// header's window field set to cinfo; when cinfo is -1, a CgBI chunk first and the stream without zlib's header
bytes_t png(size_t extra, int cinfo = 7)
{
	std::vector<uint8_t> raw(2 + extra, 0);
	raw[1] = 0x4D;
	uLongf n = compressBound(raw.size());
	bytes_t z(n);
	compress2(z.data(), &n, raw.data(), raw.size(), 9);
	z.resize(n);
	if (cinfo < 0)
		z.erase(z.begin(), z.begin() + 2); // the checksum stays: stb_image wants bytes after the last code
	else
	{
		z[0] = (uint8_t)(cinfo << 4 | 8);
		z[1] &= 0xE0;
		z[1] += (uint8_t)((31 - (z[0] * 256 + z[1]) % 31) % 31);
	}
	auto chunk = [](bytes_t &b, const char *type, const bytes_t &data)
	{
		be32(b, (uint32_t)data.size());
		const size_t at = b.size();
		append(b, type);
		b.insert(b.end(), data.begin(), data.end());
		be32(b, (uint32_t)crc32(0, b.data() + at, (uInt)(b.size() - at)));
	};
	bytes_t b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	bytes_t ihdr;
	be32(ihdr, 1), be32(ihdr, 1), ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
	if (cinfo < 0) chunk(b, "CgBI", {0x50, 0, 0x20, 6});
	chunk(b, "IHDR", ihdr);
	chunk(b, "IDAT", z);
	chunk(b, "IEND", {});
	return b;
}

bytes_t text(const std::string &s) { return bytes_t(s.begin(), s.end()); }

// What decoding data said: "" when it decoded to w x h pixels whose first is grey (any when -1), else the message
std::string decoded(const bytes_t &data, int w, int h, int grey)
{
	bytes_t d = data;
	d.shrink_to_fit();
	raster_t r;
	testing::internal::CaptureStderr();
	load_image_mem_builtin(&r, d.data(), d.size(), RASTER_MODE_SRGB);
	std::string said = testing::internal::GetCapturedStderr();
	if (r.dim.x == w && r.dim.y == h && r.srgb && (grey < 0 || (r.srgb[0].r == grey && r.srgb[0].g == grey)))
		said = "";
	else if (said.empty())
		said = "decoded to " + std::to_string(r.dim.x) + " x " + std::to_string(r.dim.y) + ", first red " +
		       std::to_string(r.srgb ? r.srgb[0].r : -1);
	free_raster(&r);
	return said;
}
} // namespace

// Each size check at its boundary: the file that holds exactly what its header declares opens with its pixels, the
// same file a byte shorter is refused with a message (stb_image would read zeros for what is missing).
TEST(ImageHostile, SizeChecksAtTheirBoundaries)
{
	const struct
	{
		const char *name;
		bytes_t file;
		int w, h;
		// of the first pixel (HDR through stb_image's gamma of 2.2: 0.5 gives 186, 0.25 gives 136)
		uint8_t grey;
	} cases[] = {
	    {"Windows BMP 24-bit", bmp(false, 3, 2, 24), 3, 2, 0x4D},
	    {"Windows BMP 8-bit", bmp(false, 3, 2, 8), 3, 2, 0x4D},
	    {"OS/2 BMP 24-bit", bmp(true, 3, 2, 24), 3, 2, 0x4D},
	    {"OS/2 BMP 8-bit", bmp(true, 301, 203, 8), 301, 203, 0x4D},
	    {"OS/2 BMP 8-bit, the last palette entry", bmp(true, 5, 3, 8, 0xFF), 5, 3, 0xFF},
	    {"PSD raw", psd(3, 2, false), 3, 2, 0x4D},
	    {"PSD PackBits", psd(3, 2, true), 3, 2, 0x4D},
	    {"PNM 8-bit", text("P6\n3 2\n255\n" + std::string(18, '\x4d')), 3, 2, 0x4D},
	    {"PNM 16-bit", text("P5\n# grey\n3 2\n65535\n" + std::string(12, '\x4d')), 3, 2, 0x4D},
	    {"TGA raw", tga(3, 2, false), 3, 2, 0x4D},
	    {"TGA run-length", tga(200, 2, true), 200, 2, 0x4D},
	    {"HDR flat", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n" + std::string(24, '\x80')), 3, 2,
	     186},
	    {"HDR runs", hdr(false), 16, 2, 136},
	    {"HDR literals", hdr(true), 16, 2, 136},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		EXPECT_EQ(decoded(c.file, c.w, c.h, c.grey), "");
		const std::string said = decoded(bytes_t(c.file.begin(), c.file.end() - 1), c.w, c.h, c.grey);
		EXPECT_NE(said.find(c.name[0] == 'H' ? "ends inside a scanline" : "holds less pixel data"),
		          std::string::npos)
		    << said;
	}
}

// A PNG's stream may inflate to 1024 bytes beyond its image and no more, whatever window its zlib header
// declares: the check inflates it as stb_image does, ignoring the window field, and without a header after a CgBI
// chunk.
TEST(ImageHostile, PngStreamBoundEveryWindowField)
{
	for (int cinfo = -1; cinfo < 16; cinfo++)
	{
		SCOPED_TRACE(cinfo);
		EXPECT_EQ(decoded(png(1024, cinfo), 1, 1, 0x4D), "");
		EXPECT_NE(decoded(png(1025, cinfo), 1, 1, 0x4D).find("holds more than its image"), std::string::npos);
		EXPECT_NE(decoded(png(1 << 20, cinfo), 1, 1, 0x4D).find("holds more than its image"),
		          std::string::npos);
	}
}

// Features the readers do not read are named, not called an unknown type; images without channels are refused.
TEST(ImageHostile, UnreadFeaturesAreNamed)
{
	auto with = [](bytes_t b, size_t at, std::initializer_list<uint8_t> bytes)
	{
		std::copy(bytes.begin(), bytes.end(), b.begin() + at);
		return b;
	};
	const bytes_t bmp8 = bmp(false, 3, 2, 8), psd3 = psd(3, 2, false);
	const struct
	{
		bytes_t file;
		const char *said;
	} cases[] = {
	    {with(bmp8, 30, {1}), "RLE-compressed BMP is not supported"},
	    {with(bmp8, 30, {2}), "RLE-compressed BMP is not supported"},
	    {with(bmp8, 30, {4}), "JPEG-compressed BMP is not supported"},
	    {with(bmp8, 14, {64}), "a BMP header of 64 bytes is not supported"},
	    {with(psd3, 24, {0, 1}), "greyscale PSD is not supported"},
	    {with(psd3, 24, {0, 4}), "CMYK PSD is not supported"},
	    {with(psd3, 22, {0, 32}), "32-bit PSD is not supported"},
	    {with(psd3, 4, {0, 2}), "the large-document PSB format is not supported"},
	    {with(psd3, 38, {0, 2}), "ZIP-compressed PSD is not supported"},
	    {with(psd(3, 2, true), 22, {0, 16}), "16-bit run-length compressed PSD is not supported"},
	    {with(psd3, 12, {0, 0}), "the PSD image has no channels"},
	    {with(psd(3, 2, true), 12, {0, 0}), "the PSD image has no channels"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.said);
		EXPECT_NE(decoded(c.file, 3, 2, 0x4D).find(c.said), std::string::npos) << decoded(c.file, 3, 2, 0x4D);
	}

	// A tiled TIFF, however large, says that tiles are not read
	bytes_t t = {'I', 'I', 42, 0};
	le32(t, 8);
	put_ifd(t,
	        {{256, 4, 1, 8192},
	         {257, 4, 1, 8192},
	         {258, 3, 1, 8},
	         {259, 3, 1, 1},
	         {262, 3, 1, 1},
	         {277, 3, 1, 1},
	         {322, 3, 1, 256},
	         {323, 3, 1, 256},
	         {324, 4, 1, 0},
	         {325, 4, 1, 0}},
	        0);
	vn_clear_last_error();
	EXPECT_NE(decoded(t, 8192, 8192, 0).find("tiled TIFF is not supported"), std::string::npos);
	EXPECT_EQ(vn_last_error_class(), VN_ERR_UNSUPPORTED);

	// JPEGs of four channels, plain or YCCK-coded, name their colour model
	if (!have_tool("convert")) GTEST_SKIP() << "ImageMagick's convert is missing";
	const std::string dir = vn_test_tmpdir("cmyk");
	for (bool ycck : {false, true})
	{
		const bytes_t j = text(cmyk_jpeg(dir, ycck));
		ASSERT_FALSE(j.empty());
		vn_clear_last_error();
		const std::string said = decoded(j, 16, 16, -1);
		EXPECT_NE(said.find(ycck ? "couldn't be decoded: YCCK (CMYK) JPEG is not supported"
		                         : "couldn't be decoded: CMYK JPEG is not supported"),
		          std::string::npos)
		    << said;
		EXPECT_EQ(vn_last_error_class(), VN_ERR_UNSUPPORTED);
	}
}

// The pixels of a raster's sRGB plane as bytes, r g b a
static bytes_t srgb_bytes(const bytes_t &file, int *w, int *h)
{
	bytes_t d = file;
	d.shrink_to_fit();
	raster_t r;
	load_image_mem_builtin(&r, d.data(), d.size(), RASTER_MODE_SRGB);
	*w = r.dim.x, *h = r.dim.y;
	bytes_t px;
	if (r.srgb) px.assign((const uint8_t *)r.srgb, (const uint8_t *)(r.srgb + raster_pixel_count(r.dim)));
	free_raster(&r);
	return px;
}

// A BMP of negative height stores its rows top-down: it decodes to the same pixels as the image stored bottom-up,
// row 0 at the top; its size checks count its rows, so a file short of a pixel byte is refused, and a height of
// -2^31 is too large rather than negated out of range.
TEST(ImageHostile, TopDownBmpDecodesTheRightWayUp)
{
	const int w = 301, h = 203;
	const bytes_t down = text(bmp24_pattern(w, h, true)), up = text(bmp24_pattern(w, h, false));
	int dw = 0, dh = 0, uw = 0, uh = 0;
	const bytes_t pd = srgb_bytes(down, &dw, &dh), pu = srgb_bytes(up, &uw, &uh);
	ASSERT_EQ(dw, w);
	ASSERT_EQ(dh, h);
	EXPECT_EQ(uw, w);
	EXPECT_EQ(uh, h);
	EXPECT_TRUE(pd == pu) << "the two storage orders decode alike";
	for (int y = 0; y < h; y += 101)
		for (int x = 0; x < w; x += 60)
		{
			const auto want = bmp_pattern_pixel(x, y, w, h);
			for (int c = 0; c < 3; c++)
				EXPECT_EQ(pd[4 * ((size_t)y * w + x) + c], want[c]) << x << "," << y;
		}

	// each row ends in a byte of padding, which the last row may lack
	int cw = 0, ch = 0;
	EXPECT_TRUE(srgb_bytes(bytes_t(down.begin(), down.end() - 1), &cw, &ch) == pd);
	EXPECT_NE(decoded(bytes_t(down.begin(), down.end() - 2), w, h, -1).find("holds less pixel data"),
	          std::string::npos);

	bytes_t huge = down;
	huge[22] = huge[23] = huge[24] = 0, huge[25] = 0x80;
	EXPECT_NE(decoded(huge, w, h, -1).find("pixels is refused"), std::string::npos) << decoded(huge, w, h, -1);
}

// A PNG cut before its IEND chunk opens when its image data is whole, as image editors open it, and says so; cut
// sooner it is refused with the reason, never an empty one.
TEST(ImageHostile, CutPngsOpenWholeOrSayWhy)
{
	int ww = 0, wh = 0;
	const bytes_t whole = text(cut_png(3)), pixels = srgb_bytes(whole, &ww, &wh);
	ASSERT_EQ(ww, 64);
	ASSERT_EQ(wh, 48);
	// the stream split over two IDAT chunks, the file ending after the first
	const uint32_t len =
	    (uint32_t)whole[33] << 24 | (uint32_t)whole[34] << 16 | (uint32_t)whole[35] << 8 | whole[36];
	bytes_t first_half(whole.begin(), whole.begin() + 33);
	be32(first_half, len / 2);
	const size_t at = first_half.size();
	append(first_half, "IDAT");
	first_half.insert(first_half.end(), whole.begin() + 41, whole.begin() + 41 + len / 2);
	be32(first_half, (uint32_t)crc32(0, first_half.data() + at, (uInt)(first_half.size() - at)));
	const struct
	{
		const char *name;
		bytes_t file;
		const char *said; // NULL: it opens
	} cases[] = {
	    {"after IHDR", text(cut_png(0)), "The image couldn't be decoded: the PNG file ends before its image data"},
	    {"after the first IDAT of two", first_half,
	     "The image couldn't be decoded: the PNG file ends inside its image data"},
	    {"inside the IDAT's data", bytes_t(whole.begin(), whole.end() - 20), "a PNG chunk runs past the end"},
	    {"before the IDAT's checksum", text(cut_png(1)), NULL},
	    {"before IEND", text(cut_png(2)), NULL},
	    {"inside IEND", bytes_t(whole.begin(), whole.end() - 6), NULL},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		testing::internal::CaptureStderr();
		int w = 0, h = 0;
		const bytes_t px = srgb_bytes(c.file, &w, &h);
		const std::string said = testing::internal::GetCapturedStderr();
		if (c.said)
		{
			EXPECT_NE(said.find(c.said), std::string::npos) << said;
			EXPECT_EQ(w, 0);
			continue;
		}
		EXPECT_TRUE(px == pixels);
		EXPECT_NE(said.find("Warning: the PNG file ends before its IEND chunk, after all of its image data"),
		          std::string::npos)
		    << said;
	}
}

// The run-length PSD seed of the fuzzing harness reaches its decoder: it reads as the raw seed of the same image
// (made from 16-bit samples, one of 8 bits less rounded).
TEST(ImageHostile, TheRunLengthPsdSeedDecodes)
{
	const std::string seeds = vn_test_source_dir() + "/fuzz/corpus/image_psd/";
	int rw = 0, rh = 0, pw = 0, ph = 0;
	const bytes_t rle = srgb_bytes(read_bytes(seeds + "rle.psd"), &rw, &rh),
	              raw = srgb_bytes(read_bytes(seeds + "rgb.psd"), &pw, &ph);
	ASSERT_EQ(rw, 5);
	ASSERT_EQ(rh, 3);
	ASSERT_EQ(raw.size(), rle.size());
	for (size_t i = 0; i < rle.size(); i++) EXPECT_NEAR(rle[i], raw[i], 1) << i;
}

// A JPEG may take 500 scans, and no more than 2^32 pixels' worth of scans (16 at least at any size), counted
// before anything is decoded: a few KB may declare 8192 x 8192 pixels that each scan passes over.
TEST(ImageHostile, JpegScansBoundedByTheirWork)
{
	if (!have_tool("convert")) GTEST_SKIP() << "ImageMagick's convert is missing";
	const std::string dir = vn_test_tmpdir("scans");
	const struct
	{
		int scans;
		uint32_t side; // 8 unless set
		const char *said;
	} cases[] = {
	    {500, 0, ""},
	    {501, 0, "more than 500 scans"},
	    {500, 1024, ""},
	    {65, 8192, "65 scans over 8192 x 8192 pixels are too many"},
	    {500, 8192, "500 scans over 8192 x 8192 pixels are too many"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(std::to_string(c.scans) + " scans of " + std::to_string(c.side));
		bytes_t f = text(jpeg_of_many_scans(dir, c.scans, c.side));
		ASSERT_FALSE(f.empty());
		// a comment of 4 KB after the start, that the file's size may hold its pixels
		bytes_t comment = {0xFF, 0xFE, 0x10, 0x02};
		comment.resize(0x1002 + 2, 'c');
		f.insert(f.begin() + 2, comment.begin(), comment.end());
		const int side = c.side ? (int)c.side : 8;
		const std::string said = decoded(f, side, side, -1);
		if (*c.said)
			EXPECT_NE(said.find(c.said), std::string::npos) << said;
		else
			EXPECT_EQ(said, "");
	}
}
