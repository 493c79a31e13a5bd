// The editor opening large pictures and sounds in memory cgroups just large enough for them, and saving the picture:
// each is opened and saved, or refused in words with a status of failure, never killed; nothing half-written stays.
#include <gtest/gtest.h>

#include <dirent.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "stb_image.h"
#include "stb_image_write.h"
#include "support/editor_run.h"
#include "support/test_files.h"

namespace
{

// A w x h PNG of libpng's colour type and bit depth (a palette of 256 colours for PNG_COLOR_TYPE_PALETTE), of
// patterned rows that deflate to a few MB
bool write_png(const std::string &path, int w, int h, int type, int depth)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (f == NULL) return false;
	png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
	png_infop info = png_create_info_struct(p);
	if (setjmp(png_jmpbuf(p)))
	{
		png_destroy_write_struct(&p, &info);
		fclose(f);
		return false;
	}
	png_init_io(p, f);
	png_set_user_limits(p, 0x7fffffff, 0x7fffffff);
	png_set_IHDR(p, info, (png_uint_32)w, (png_uint_32)h, depth, type, PNG_INTERLACE_NONE,
	             PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_color palette[256];
	for (int k = 0; k < 256; k++) palette[k] = {(png_byte)k, (png_byte)(255 - k), (png_byte)(k * 7)};
	if (type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(p, info, palette, 256);
	png_set_compression_level(p, 1);
	png_write_info(p, info);
	const int channels = type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : type == PNG_COLOR_TYPE_RGB ? 3 : 1;
	std::vector<png_byte> row((size_t)w * channels * depth / 8);
	for (int y = 0; y < h; y++)
	{
		for (size_t x = 0; x < row.size(); x++) row[x] = (png_byte)((x * 3 + y * 5) ^ (x >> 5));
		png_write_row(p, row.data());
	}
	png_write_end(p, info);
	png_destroy_write_struct(&p, &info);
	return fclose(f) == 0;
}

// An 8192 x 8192 RGB picture as a JPEG or a BMP (by the extension)
bool write_stb_picture(const std::string &path)
{
	const int w = 8192, h = 8192;
	std::vector<unsigned char> px((size_t)w * h * 3);
	for (size_t i = 0; i < px.size(); i++) px[i] = (unsigned char)((i * 3 + i / 24576 * 5) ^ (i >> 7));
	return path.back() == 'g' ? stbi_write_jpg(path.c_str(), w, h, 3, px.data(), 90) != 0
	                          : stbi_write_bmp(path.c_str(), w, h, 3, px.data()) != 0;
}

// Names in dir beginning with prefix
std::vector<std::string> names_beginning(const std::string &dir, const std::string &prefix)
{
	std::vector<std::string> n;
	if (DIR *d = opendir(dir.c_str()))
	{
		while (dirent *e = readdir(d))
			if (std::string(e->d_name).rfind(prefix, 0) == 0) n.push_back(e->d_name);
		closedir(d);
	}
	return n;
}

} // namespace

// Pictures decoded, converted and saved, and long sounds analysed and their pictures saved, each in a fresh memory
// cgroup of the size in which the editor was killed before its large blocks asked the memory rule: opened and saved
// as a PNG of the document's size, or refused in words with a status of 1; never killed, no temporary file left
// beside the save. The 8192 x 8192 PNG is opened and saved at 1600 MB.
TEST(AllocationMemory, LargeOpensAndSavesInTightCgroupsAreNeverKilled)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP()
	    << "the sanitizers' shadow, which the cgroup counts, changes the peaks these limits were taken at; "
	       "make test runs this in a release tree of its own";
#endif
	const struct
	{
		const char *name, *file, *setting;
		int mb;            // the cgroup's limit
		bool must_open;    // else opened or refused in words
		int width, height; // of the saved picture, 0 for a sound's
	} cases[] = {
	    {"an 8192 x 8192 palette PNG", "pal.png", "", 1440, false, 8192, 8192},
	    {"an 8192 x 8192 RGBA PNG", "rgba.png", "", 1440, false, 8192, 8192},
	    {"an 8192 x 8192 RGBA PNG with room", "rgba.png", "", 1600, true, 8192, 8192},
	    {"an 8192 x 8192 JPEG", "big.jpg", "", 1440, false, 8192, 8192},
	    {"an 8192 x 8192 BMP", "big.bmp", "", 1440, false, 8192, 8192},
	    {"a 16-bit 8192 x 4096 PNG", "rgb16.png", "", 758, false, 8192, 4096},
	    {"a 1,000,000 x 16 PNG", "wide.png", "", 400, false, 1000000, 16},
	    {"10 minutes at 240 px/octave", "tone600.wav", "Analysis pitch resolution 240 px/octave\n", 2542, false, 0,
	     0},
	    {"10 minutes at 240 px/octave, more room", "tone600.wav", "Analysis pitch resolution 240 px/octave\n", 2600,
	     false, 0, 0},
	    {"a 10-minute stereo Ogg", "stereo.ogg", "", 848, false, 0, 0},
	    {"a 10-minute stereo Ogg, more room", "stereo.ogg", "", 870, false, 0, 0},
	};
	const std::string dir = vn_test_tmpdir("e2e_allocation_memory");
	const removed_at_end remove_dir{dir};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.name << " in " << c.mb << " MB");
		const memory_cgroup cg((int64_t)c.mb << 20);
		if (!cg.skip.empty()) GTEST_SKIP() << cg.skip;
		const std::string file = dir + "/" + c.file, name = c.file;
		if (!exists(file))
		{
			if (name == "pal.png")
				ASSERT_TRUE(write_png(file, 8192, 8192, PNG_COLOR_TYPE_PALETTE, 8));
			else if (name == "rgba.png")
				ASSERT_TRUE(write_png(file, 8192, 8192, PNG_COLOR_TYPE_RGB_ALPHA, 8));
			else if (name == "rgb16.png")
				ASSERT_TRUE(write_png(file, 8192, 4096, PNG_COLOR_TYPE_RGB, 16));
			else if (name == "wide.png")
				ASSERT_TRUE(write_png(file, 1000000, 16, PNG_COLOR_TYPE_GRAY, 8));
			else if (name == "big.jpg" || name == "big.bmp")
				ASSERT_TRUE(write_stb_picture(file));
			else if (name == "tone600.wav")
				ASSERT_EQ(make_tone(file, 1000., 600.), 0);
			else
				ASSERT_EQ(
				    system(("sox -n -r 44100 -c 2 -b 16 -t wav - synth 600 sine 440 sine 660 vol 0.5 | "
				            "oggenc -Q -q 3 -o '" +
				            file + "' -")
				               .c_str()),
				    0);
		}
		unlink((dir + "/out.png").c_str());
		vn_test_write_file(dir + "/run.gqa",
		                   std::string(c.setting) + "Open \"" + c.file + "\"\n\nSave \"out.png\"\nQuit\n");
		const run_result r = run_editor(dir, {"--script", "run.gqa"}, nullptr, "dummy", nullptr, {}, cg.enter(),
		                                5 * vn_wait_bound_s);
		RecordProperty(std::string(c.file) + " " + std::to_string(c.mb) + " MB peak_kib",
		               std::to_string(r.peak_kib));
		ASSERT_TRUE(r.status == 0 || r.status == 1) << "(128 + 9: killed by the cgroup)\n"
		                                            << r.err.substr(0, 3000);
		EXPECT_TRUE(names_beginning(dir, ".vn-save-").empty()) << "a temporary file of the save is left";
		if (r.status == 0)
		{
			int w = 0, h = 0, n = 0;
			ASSERT_TRUE(stbi_info((dir + "/out.png").c_str(), &w, &h, &n)) << r.err.substr(0, 3000);
			if (c.width)
			{
				EXPECT_EQ(w, c.width);
				EXPECT_EQ(h, c.height);
			}
		}
		else
		{
			EXPECT_FALSE(c.must_open) << r.err.substr(0, 3000);
			EXPECT_NE(r.err.find("this process has left"), std::string::npos) << "not said\n"
			                                                                  << r.err.substr(0, 3000);
			EXPECT_FALSE(exists(dir + "/out.png"));
		}
	}
}
