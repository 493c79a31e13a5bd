// Decoding by content into the planes of the mode bits, conversions out of rasters, tile grids.
#include <gtest/gtest.h>

#include "image_test_helpers.h"
#include "vantorlib/core/cpu_features.h"
#include "vantorlib/graphics/fits_read.h"
#include "vantorlib/graphics/image_decode.h"
#include "vantorlib/graphics/image_jpeg.h"
#include "vantorlib/graphics/image_write.h"
#include "vantorlib/graphics/pixel_convert.h"
#include "vantorlib/graphics/tiff_read.h"
#include "vantorlib/graphics/transfer.h"

static std::string png_fixture(const std::string &dir, int bits)
{
	const std::string ppm = dir + "/p" + std::to_string(bits) + ".ppm";
	write_bytes(ppm, make_ppm(5, 3, bits,
	                          [&](int x, int y, int c)
	                          {
		                          const unsigned v = (unsigned)(x * 50 + y * 7 + c * 20);
		                          return bits == 16 ? (v * 256 + 0xFF) : v;
	                          }));
	const std::string png = dir + "/p" + std::to_string(bits) + ".png";
	if (!run_quiet("convert " + ppm + " -depth " + std::to_string(bits) + " " + png)) return "";
	return png;
}

TEST(ImageDecode, ModeBitsGiveExactlyTheirPlanes)
{
	if (!have_tool("convert")) GTEST_SKIP() << "convert (imagemagick) is not installed";
	const std::string dir = vn_test_tmpdir("decode");
	const std::string png = png_fixture(dir, 8);
	ASSERT_NE(png, "");

	for (int mode = 1; mode < 16; mode++)
	{
		SCOPED_TRACE(mode);
		raster_t r = load_image_lib(NULL, png.c_str(), mode);
		ASSERT_EQ(r.dim.x, 5);
		ASSERT_EQ(r.dim.y, 3);
		EXPECT_EQ(r.srgb != NULL, (mode & 1) != 0);
		EXPECT_EQ(r.lrgb != NULL, (mode & 2) != 0);
		EXPECT_EQ(r.frgb != NULL, (mode & 4) != 0);
		EXPECT_EQ(r.sqrgb != NULL, (mode & 8) != 0);
		const unsigned v = 4 * 50 + 2 * 7 + 2 * 20; // blue of the last pixel
		if (r.srgb)
		{
			EXPECT_EQ(r.srgb[14].b, v);
		}
		if (r.lrgb)
		{
			EXPECT_EQ(r.lrgb[14].b, (unsigned)get_lut_slrgb().lut[v]);
			EXPECT_EQ(r.lrgb[14].a, 32768); // sRGB byte 255
		}
		if (r.frgb)
		{
			EXPECT_EQ(r.frgb[14].b, get_lut_slrgb().flut[v]);
		}
		if (r.sqrgb)
		{
			EXPECT_EQ(r.sqrgb[14] >> 22, (unsigned)get_lut_ssqrgb().lut[v] >> 2);
		}
		free_raster(&r);
	}

	// 16-bit samples: the sRGB plane takes their high bytes
	const std::string png16 = png_fixture(dir, 16);
	raster_t r = load_image_lib(NULL, png16.c_str(), RASTER_MODE_SRGB | RASTER_MODE_FRGB);
	ASSERT_NE(r.srgb, nullptr);
	for (int i = 0; i < 15; i++) EXPECT_EQ(r.srgb[i].r, (unsigned)((i % 5) * 50 + (i / 5) * 7));
	EXPECT_EQ(r.frgb[0].g, s16lrgb(20 * 256 + 0xFF));
	free_raster(&r);
}

TEST(ImageDecode, DispatchByContent)
{
	const std::string dir = vn_test_tmpdir("decode");
	// A FITS file named .png and a TIFF named .fits
	const bytes_t fits =
	    make_fits({"SIMPLE  =                    T", fits_int_card("BITPIX", 16), fits_int_card("NAXIS1", 2),
	               fits_int_card("NAXIS2", 1), fits_real_card("BZERO", 32768), fits_real_card("DATAMIN", 0),
	               fits_real_card("DATAMAX", 65535)},
	              bytes_t{0x80, 0x00, 0x7F, 0xFF});
	write_bytes(dir + "/f.png", fits);
	raster_t r = load_image_lib(NULL, (dir + "/f.png").c_str(), RASTER_MODE_FRGB);
	ASSERT_EQ(r.dim.x, 2);
	EXPECT_EQ(r.frgb[0].r, 0.f);
	EXPECT_EQ(r.frgb[1].g, 1.f);
	free_raster(&r);

	const bytes_t tif = make_grey8_tiff(2, 1, bytes_t{0, 255});
	write_bytes(dir + "/t.fits", tif);
	r = load_image_lib(NULL, (dir + "/t.fits").c_str(), RASTER_MODE_SRGB);
	ASSERT_EQ(r.dim.x, 2);
	EXPECT_EQ(r.frgb, nullptr); // the decoder's float plane is dropped
	EXPECT_EQ(r.srgb[1].r, 255);
	EXPECT_EQ(r.srgb[1].a, 255);
	free_raster(&r);
	r = load_image_lib(NULL, (dir + "/t.fits").c_str(), RASTER_MODE_SRGB | RASTER_MODE_FRGB);
	EXPECT_NE(r.frgb, nullptr);
	EXPECT_NE(r.srgb, nullptr);
	free_raster(&r);

	// "MM\0" is taken for TIFF; a bare "SIMPLE  =" for FITS; a short buffer for neither
	const uint8_t mm[] = {'M', 'M', 0};
	EXPECT_EQ(is_file_tiff_mem(mm, 3), 1);
	EXPECT_EQ(is_file_tiff_mem(mm, 2), 0);
	EXPECT_EQ(is_file_fts_mem((const uint8_t *)"SIMPLE  =", 9), 1);
	EXPECT_EQ(is_file_fts_mem((const uint8_t *)"SIMPLE  =", 8), 0);

	// A PNG named .tif goes to the PNG decoder
	if (have_tool("convert"))
	{
		const std::string png = png_fixture(dir, 8);
		ASSERT_TRUE(run_quiet("cp " + png + " " + dir + "/png.tif"));
		r = load_image_lib(NULL, (dir + "/png.tif").c_str(), RASTER_MODE_SRGB);
		EXPECT_EQ(r.dim.x, 5);
		free_raster(&r);
	}

	// A file that does not exist: both messages and a size of 0
	testing::internal::CaptureStderr();
	r = load_image_lib(NULL, (dir + "/none.png").c_str(), RASTER_MODE_SRGB);
	const std::string msg = testing::internal::GetCapturedStderr();
	EXPECT_NE(msg.find("not found"), std::string::npos) << msg;
	EXPECT_NE(msg.find("Could not open image"), std::string::npos) << msg;
	EXPECT_EQ(r.dim.x, 0);
	EXPECT_EQ(r.srgb, nullptr);
}

TEST(ImageDecode, JpegCheckAndEntryPoint)
{
	const struct
	{
		bytes_t data;
		int jpeg;
	} heads[] = {
	    {{0xFF, 0xD8, 0xFF}, 1},
	    {{0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, 1},
	    {{0xFF, 0xD8}, 0},
	    {{0xFF, 0xD8, 0xFE}, 0},
	    {{0xFF, 0xD9, 0xFF, 0xE0}, 0},
	    {{0x89, 'P', 'N', 'G', '\r', '\n'}, 0},
	    {{}, 0},
	};
	for (const auto &h : heads)
		EXPECT_EQ(check_data_is_jpeg(h.data.data(), h.data.size()), h.jpeg) << h.data.size();
	EXPECT_EQ(check_data_is_jpeg(NULL, 3), 0);

	// Left half red, right half blue, written as JPEG and PNG
	const std::string dir = vn_test_tmpdir("jpeg");
	raster_t src = make_raster(NULL, {16, 8}, {0, 0}, RASTER_MODE_SRGB);
	for (int i = 0; i < 16 * 8; i++) src.srgb[i] = i % 16 < 8 ? srgb_t{220, 30, 30, 255} : srgb_t{30, 30, 220, 255};
	ASSERT_EQ(save_image((dir + "/a.jpg").c_str(), 95, src), 1);
	ASSERT_EQ(save_image((dir + "/a.png").c_str(), 95, src), 1);
	const bytes_t jpg = read_bytes(dir + "/a.jpg"), png = read_bytes(dir + "/a.png");
	ASSERT_EQ(check_data_is_jpeg(jpg.data(), jpg.size()), 1);

	raster_t r = load_image_lib(load_image_mem_libjpeg_if_possible, (dir + "/a.jpg").c_str(), RASTER_MODE_SRGB);
	ASSERT_EQ(r.dim.x, 16);
	ASSERT_EQ(r.dim.y, 8);
	for (int i : {0, 7 * 16 + 3, 12, 7 * 16 + 14})
	{
		EXPECT_NEAR(r.srgb[i].r, src.srgb[i].r, 12) << i;
		EXPECT_NEAR(r.srgb[i].b, src.srgb[i].b, 12) << i;
		EXPECT_EQ(r.srgb[i].a, 255) << i;
	}
	free_raster(&r);
	// Any other format goes through the built-in decoders; the record is filled afresh
	r.dim = {3, 3};
	load_image_mem_libjpeg_if_possible(&r, png.data(), png.size(), RASTER_MODE_SRGB | RASTER_MODE_FRGB);
	ASSERT_EQ(r.dim.x, 16);
	EXPECT_EQ(memcmp(r.srgb, src.srgb, 16 * 8 * sizeof(srgb_t)), 0);
	EXPECT_NE(r.frgb, nullptr);
	free_raster(&r);
	free_raster(&src);

	// A marker and garbage, a cut header, text: a message and nothing decoded
	testing::internal::CaptureStderr();
	bytes_t garbage = {0xFF, 0xD8, 0xFF};
	for (int i = 0; i < 200; i++) garbage.push_back((uint8_t)(i * 37 + 11));
	const bytes_t cut(jpg.begin(), jpg.begin() + 40), text = {'h', 'e', 'l', 'l', 'o'};
	for (const bytes_t *b : std::initializer_list<const bytes_t *>{&garbage, &cut, &text})
	{
		load_image_mem_libjpeg_if_possible(&r, b->data(), b->size(), RASTER_MODE_SRGB);
		EXPECT_EQ(r.dim.x, 0);
		EXPECT_EQ(r.dim.y, 0);
		EXPECT_EQ(r.srgb, nullptr);
	}
	const std::string msg = testing::internal::GetCapturedStderr();
	EXPECT_NE(msg.find("JPEG decoding failed"), std::string::npos) << msg;
	// Cut inside the scan: what was decoded is kept, the size is the frame's
	size_t sos = 0;
	while (sos + 1 < jpg.size() && !(jpg[sos] == 0xFF && jpg[sos + 1] == 0xDA)) sos++;
	ASSERT_LT(sos + 16, jpg.size());
	const bytes_t half(jpg.begin(), jpg.begin() + (long)(sos + 16 + (jpg.size() - sos - 16) / 2));
	load_image_mem_libjpeg_if_possible(&r, half.data(), half.size(), RASTER_MODE_SRGB);
	EXPECT_EQ(r.dim.x, 16);
	EXPECT_EQ(r.dim.y, 8);
	free_raster(&r);
}

TEST(ImageDecode, FloatToSrgbSimdMatchesScalar)
{
	const int n = 4096;
	std::vector<frgb_t> f(n);
	for (int i = 0; i < n; i++)
	{
		const float v = (i - 100) / 3800.f;
		f[i] = {v, 1.f - v, v * v, i % 3 ? v : NAN};
	}
	raster_t a = make_raster_empty(), b = make_raster_empty();
	a.dim = b.dim = {n, 1};
	convert_image_frgb(&a, f.data(), RASTER_MODE_SRGB);
	cpuinfo_disable_mask.store(1u << CPU_HAS_SSE41);
	convert_image_frgb(&b, f.data(), RASTER_MODE_SRGB);
	cpuinfo_disable_mask.store(0);
	int off = 0;
	for (int i = 0; i < n; i++) off += memcmp(&a.srgb[i], &b.srgb[i], 4) != 0;
	EXPECT_EQ(off, 0);
	free_raster(&a);
	free_raster(&b);
}

TEST(ImageDecode, ConversionsOutOfRasters)
{
	// Square-root pixels give linear 16-bit values: half-intensity grey is about 32768
	sqrgb_t sq = frgb_to_sqrgb({0.5f, 0.5f, 0.5f, 1.f});
	raster_t r = make_raster(&sq, {1, 1}, {0, 0}, RASTER_MODE_SQRGB);
	uint16_t out[4];
	convert_image_to_srgb16(r, out, RASTER_MODE_SQRGB, 4);
	for (int c = 0; c < 3; c++) EXPECT_NEAR(out[c], 32768, 40);
	EXPECT_EQ(out[3], 65535);

	// Later bits overwrite earlier ones; float values outside 0-1 are clamped
	srgb_t s = {10, 20, 30, 255};
	frgb_t fl = {2.f, -1.f, NAN, 1.f};
	r = make_raster_empty();
	r.dim = {1, 1};
	r.srgb = &s;
	r.frgb = &fl;
	convert_image_to_srgb16(r, out, RASTER_MODE_SRGB, 3);
	EXPECT_EQ(out[0], 10 * 257);
	convert_image_to_srgb16(r, out, RASTER_MODE_SRGB | RASTER_MODE_FRGB, 3);
	EXPECT_EQ(out[0], 65535);
	EXPECT_EQ(out[1], 0);
	EXPECT_EQ(out[2], 0);
}

TEST(ImageDecode, UnevenTileGrid)
{
	if (!have_tool("convert")) GTEST_SKIP() << "convert (imagemagick) is not installed";
	const std::string dir = vn_test_tmpdir("tiles");
	// Row 0: 3x2 and 2x4 tiles; row 1: one 4x1 tile. Each tile is filled with its own grey level.
	struct
	{
		int row, col, w, h, level;
	} tiles[] = {{0, 0, 3, 2, 40}, {0, 1, 2, 4, 80}, {1, 0, 4, 1, 120}};
	for (auto &t : tiles)
	{
		const std::string name = dir + "/t_" + std::to_string(t.row) + "_" + std::to_string(t.col) + ".png",
		                  grey = std::to_string(t.level);
		const std::string cmd = "convert -size " + std::to_string(t.w) + "x" + std::to_string(t.h) +
		                        " xc:'rgb(" + grey + "," + grey + "," + grey + ")' 'PNG24:" + name + "'";
		ASSERT_TRUE(run_quiet(cmd)) << cmd;
	}
	testing::internal::CaptureStderr();
	raster_t r;
	load_file_tiles_to_raster(&r, dir.c_str(), "t_%d_%d.png", 0, RASTER_MODE_SRGB);
	testing::internal::GetCapturedStderr();
	ASSERT_EQ(r.dim.x, 5);
	ASSERT_EQ(r.dim.y, 5);
	auto at = [&](int x, int y) { return (int)r.srgb[y * r.dim.x + x].r; };
	EXPECT_EQ(at(0, 0), 40);
	EXPECT_EQ(at(3, 3), 80);
	EXPECT_EQ(at(0, 2), 0);   // below the short tile
	EXPECT_EQ(at(0, 4), 120); // the second row starts under the tallest tile
	EXPECT_EQ(at(3, 4), 120);
	EXPECT_EQ(at(4, 4), 0);
	free_raster(&r);
}

// A Softimage PIC of 4 x 2 pixels, its RGB in one uncompressed packet (ImageMagick does not write the format)
static bytes_t make_pic(void)
{
	bytes_t b = {0x53, 0x80, 0xF6, 0x34, 0x40, 0x6D, 0x70, 0xA4}; // the magic, version 3.71
	b.resize(b.size() + 80, 0);
	// "PICT", 4 x 2, ratio 1.0, both fields, then one channel packet: last, 8 bits, uncompressed, R G B
	const bytes_t head = {'P', 'I', 'C', 'T', 0, 4, 0, 2, 0x3F, 0x80, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0xE0};
	b.insert(b.end(), head.begin(), head.end());
	for (int i = 0; i < 4 * 2 * 3; i++) b.push_back((uint8_t)(i * 10));
	return b;
}

// Every format of the table decodes by content, a sample named by its first extension; EXR, which the table leaves
// out, does not.
TEST(ImageDecode, TheTableOfFormatsIsWhatDecodes)
{
	if (!have_tool("convert")) GTEST_SKIP() << "convert (imagemagick) is not installed";
	const std::string dir = vn_test_tmpdir("decode_formats");
	ASSERT_TRUE(run_quiet("convert -size 5x3 gradient:red-blue -depth 8 " + dir + "/a.png"));
	std::string said; // what the loader said of the last sample
	auto decoded_size = [&](const std::string &ext)
	{
		const std::string path = dir + "/sample." + ext;
		if (ext == "pic") write_bytes(path, make_pic());
		// RGB, 16-bit FITS and uncompressed TIFF, the kinds the own readers take
		else if (!run_quiet("convert " + dir + "/a.png -type TrueColor " +
		                    (ext == "fits"  ? "-depth 16 "
		                     : ext == "tif" ? "-compress none "
		                                    : "") +
		                    path))
			return std::string("not written");
		testing::internal::CaptureStderr();
		raster_t r = load_image_lib(NULL, path.c_str(), RASTER_MODE_SRGB);
		said = testing::internal::GetCapturedStderr();
		const std::string size = std::to_string(r.dim.x) + "x" + std::to_string(r.dim.y);
		free_raster(&r);
		return size;
	};
	int n = 0;
	for (const image_format_t &f : image_decoded_formats)
	{
		EXPECT_EQ(decoded_size(f.extensions[0]), f.extensions[0] == std::string("pic") ? "4x2" : "5x3")
		    << f.name << ": " << said;
		n++;
	}
	EXPECT_GE(n, 10);
	if (run_quiet("convert -list format | grep -q '^ *EXR'"))
	{
		EXPECT_EQ(decoded_size("exr"), "0x0");
	}
}
