// The image readers and writers under the memory rule: a decode or a save whose large blocks pass what this process
// has left is refused in the rule's words, frees what it took (the leak checker sees the rest) and writes nothing.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image_test_helpers.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/graphics/image_decode.h"
#include "vantorlib/graphics/image_stb.h"
#include "vantorlib/graphics/image_write.h"
#include "vantorlib/graphics/raster.h"

namespace
{

const char *const no_room = "1048576"; // a machine of 1 MB: no block of 4 MB or more fits

// The names in dir, sorted
std::vector<std::string> names_in(const std::string &dir)
{
	std::vector<std::string> n;
	if (DIR *d = opendir(dir.c_str()))
	{
		while (dirent *e = readdir(d))
			if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) n.push_back(e->d_name);
		closedir(d);
	}
	std::sort(n.begin(), n.end());
	return n;
}

// The refusal's words, naming what, in the last error and in what was said on stderr
void expect_refused_in_words(const char *what, const std::string &said)
{
	EXPECT_EQ(vn_last_error_class(), VN_ERR_TOO_LARGE) << vn_last_error_text();
	EXPECT_NE(strstr(vn_last_error_text(), what), nullptr) << vn_last_error_text();
	EXPECT_NE(strstr(vn_last_error_text(), "this process has left."), nullptr) << vn_last_error_text();
	EXPECT_NE(said.find(vn_last_error_text()), std::string::npos) << said;
}

srgb_t pattern(int x, int y) { return {(uint8_t)(x * 7), (uint8_t)(y * 3), (uint8_t)(x ^ y), 255}; }

} // namespace

// Files of 2048 x 2048 pixels (16 MB decoded) in each format that takes a large block: decoded where there is room,
// refused in words on a machine without any.
TEST(ImageMemory, ADecodeBeyondTheRoomIsRefusedInWords)
{
	const std::string dir = vn_test_tmpdir("image_memory_decode");
	const int w = 2048, h = 2048;
	std::vector<srgb_t> px((size_t)w * h);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) px[(size_t)y * w + x] = pattern(x, y);
	raster_t r = make_raster_empty();
	r.dim = {w, h};
	r.srgb = px.data();
	std::vector<float> grey((size_t)w * h, 0.25f);
	for (const char *name : {"a.png", "a.jpg", "a.bmp"})
		ASSERT_TRUE(save_image_srgb_libstb((dir + "/" + name).c_str(), 90, r));
	ASSERT_TRUE(save_image_tiff((dir + "/a.tif").c_str(), grey.data(), {w, h}, 1, 1, 32));
	write_bytes(dir + "/a16.ppm", make_ppm(w, h, 16, [](int x, int y, int c) { return (unsigned)(x * 31 + c); }));
	bytes_t fits_data((size_t)w * h * 2, 0);
	write_bytes(dir + "/a.fits",
	            make_fits({"SIMPLE  =                    T", fits_int_card("BITPIX", 16), fits_int_card("NAXIS", 2),
	                       fits_int_card("NAXIS1", w), fits_int_card("NAXIS2", h)},
	                      fits_data));
	// the file, and the start of the refusal's words
	std::vector<std::pair<std::string, std::string>> cases = {
	    {"a.png", "The image"},   {"a.jpg", "The JPEG image"}, {"a.bmp", "The image"},
	    {"a16.ppm", "The image"}, {"a.tif", "The TIFF image"}, {"a.fits", "The FITS image"},
	};
	// a progressive JPEG's coefficients, which the decoder keeps for the whole image
	if (have_tool("convert") && run_quiet("convert '" + dir + "/a.png' -interlace JPEG '" + dir + "/p.jpg'"))
		cases.push_back({"p.jpg", "The JPEG image's decoding would take more memory"});
	for (const auto &[file, what] : cases)
	{
		SCOPED_TRACE(file);
		const std::string path = dir + "/" + file;
		raster_t ok = load_image_lib(NULL, path.c_str(), RASTER_MODE_SRGB);
		EXPECT_EQ(ok.dim.x, w);
		EXPECT_NE(ok.srgb, nullptr);
		free_raster(&ok);
		vn_test_scoped_env machine("VN_PHYSICAL_MEMORY", no_room);
		vn_clear_last_error();
		testing::internal::CaptureStderr();
		raster_t refused = load_image_lib(NULL, path.c_str(), RASTER_MODE_SRGB);
		const std::string said = testing::internal::GetCapturedStderr();
		EXPECT_EQ(refused.srgb, nullptr);
		expect_refused_in_words(what.c_str(), said);
		free_raster(&refused);
	}
}

// A picture is saved as PNG a row at a time, so that no block is needed, and refused in words as a BMP, whose block
// passes the room: nothing is written, no temporary file is left, and an earlier file of that name stays as it was.
TEST(ImageMemory, ASaveBeyondTheRoomWritesNothingAndLeavesNoTemporaryFile)
{
	const std::string dir = vn_test_tmpdir("image_memory_save");
	const int w = 2048, h = 1024;
	auto rows = [](void *ctx, int y, srgb_t *scratch) -> const srgb_t *
	{
		for (int x = 0; x < 2048; x++) scratch[x] = pattern(x, y);
		return scratch;
	};
	const std::string before = "an earlier file";
	vn_test_write_file(dir + "/b.bmp", before);
	vn_test_write_file(dir + "/b.jpg", before);
	{
		vn_test_scoped_env machine("VN_PHYSICAL_MEMORY", no_room);
		EXPECT_TRUE(save_image_srgb_rows_libstb((dir + "/a.png").c_str(), 92, w, h, rows, NULL, 0));
		for (const char *name : {"b.bmp", "b.jpg"})
		{
			SCOPED_TRACE(name);
			vn_clear_last_error();
			testing::internal::CaptureStderr();
			EXPECT_FALSE(save_image_srgb_rows_libstb((dir + "/" + name).c_str(), 92, w, h, rows, NULL, 0));
			expect_refused_in_words("The saved image", testing::internal::GetCapturedStderr());
			EXPECT_EQ(vn_test_read_file(dir + "/" + name), before);
		}
	}
	EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.png", "b.bmp", "b.jpg"}));
	int dw = 0, dh = 0;
	const bytes_t png = read_bytes(dir + "/a.png");
	uint8_t *back = stb_image_decode_rgba8(png.data(), png.size(), &dw, &dh);
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(dw, w);
	EXPECT_EQ(dh, h);
	int wrong = 0;
	for (int y = 0; y < h; y += 97)
		for (int x = 0; x < w; x += 13)
		{
			const srgb_t p = pattern(x, y);
			wrong += memcmp(&back[((size_t)y * w + x) * 4], &p, 4) != 0;
		}
	EXPECT_EQ(wrong, 0);
	free(back);

	// a grey picture's JPEG, written from one channel, is the file its four channels give
	std::vector<srgb_t> px((size_t)w * h);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			const uint8_t g = (uint8_t)(x + 3 * y);
			px[(size_t)y * w + x] = {g, g, g, 255};
		}
	raster_t r = make_raster_empty();
	r.dim = {w, h};
	r.srgb = px.data();
	ASSERT_TRUE(save_image_srgb_libstb((dir + "/four.jpg").c_str(), 92, r));
	auto grey_rows = [](void *ctx, int y, srgb_t *scratch) -> const srgb_t *
	{ return (const srgb_t *)ctx + (size_t)y * 2048; };
	ASSERT_TRUE(save_image_srgb_rows_libstb((dir + "/one.jpg").c_str(), 92, w, h, grey_rows, px.data(), 1));
	EXPECT_EQ(read_bytes(dir + "/four.jpg"), read_bytes(dir + "/one.jpg"));
}
