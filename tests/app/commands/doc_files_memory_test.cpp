// The document's image files under the memory rule: the colours and the image of a load, and the picture's saves,
// refused in words where their blocks pass what this process has left, freeing what they took and writing nothing;
// a PNG is saved a row at a time, the same file with room or without.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/commands/doc_files.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/graphics/image_stb.h"
#include "vantorlib/graphics/raster.h"

namespace
{

const char *const no_room = "1048576"; // a machine of 1 MB: no block of 4 MB or more fits

int files_in(const std::string &dir)
{
	int n = 0;
	if (DIR *d = opendir(dir.c_str()))
	{
		while (dirent *e = readdir(d)) n += e->d_name[0] != '.' || strncmp(e->d_name, ".vn-save-", 9) == 0;
		closedir(d);
	}
	return n;
}

// What f says on stderr, which must hold the refusal's words naming what
template <class F> void expect_said(const char *what, F f)
{
	testing::internal::CaptureStderr();
	f();
	const std::string said = testing::internal::GetCapturedStderr();
	EXPECT_NE(said.find(what), std::string::npos) << said;
	EXPECT_NE(said.find("this process has left."), std::string::npos) << said;
}

} // namespace

TEST(DocFilesMemory, LoadsAndSavesBeyondTheRoomAreRefusedInWords)
{
	const std::string dir = vn_test_tmpdir("doc_files_memory");
	const int w = 2048, h = 2048; // 16 MB of colours, 16 MB of image
	std::vector<srgb_t> px((size_t)w * h);
	for (size_t i = 0; i < px.size(); i++) px[i] = {(uint8_t)i, (uint8_t)(i >> 8), (uint8_t)(i >> 3), 255};
	raster_t r = make_raster_empty();
	r.dim = {w, h};
	r.srgb = px.data();
	const std::string png = dir + "/in.png";
	ASSERT_TRUE(save_image_srgb_libstb(png.c_str(), 90, r));
	int lw = 0, lh = 0;
	uint8_t *rgba = load_image_gq(png.c_str(), &lw, &lh, 0);
	ASSERT_NE(rgba, nullptr);
	EXPECT_EQ(memcmp(rgba, px.data(), px.size() * 4), 0);
	float **image = rgb_to_float(rgba, w, h);
	ASSERT_NE(image, nullptr);
	ASSERT_TRUE(save_image_gq(image, w, h, (dir + "/roomy.png").c_str()));
	const int before = files_in(dir);
	{
		vn_test_scoped_env machine("VN_PHYSICAL_MEMORY", no_room);
		expect_said("The image",
		            [&]()
		            {
			            int gw = -1, gh = -1;
			            EXPECT_EQ(load_image_gq(png.c_str(), &gw, &gh, 0), nullptr);
			            EXPECT_EQ(gw, 0);
			            EXPECT_EQ(gh, 0);
		            });
		expect_said("The image", [&]() { EXPECT_EQ(rgb_to_float(rgba, w, h), nullptr); });
		for (const char *name : {"out.bmp", "out.jpg", "out.tif"})
		{
			SCOPED_TRACE(name);
			expect_said("saved image",
			            [&]() { EXPECT_FALSE(save_image_gq(image, w, h, (dir + "/" + name).c_str())); });
		}
		EXPECT_EQ(files_in(dir), before) << "a refused save wrote a file";
		EXPECT_TRUE(save_image_gq(image, w, h, (dir + "/tight.png").c_str()));
	}
	EXPECT_EQ(vn_test_read_bytes(dir + "/tight.png"), vn_test_read_bytes(dir + "/roomy.png"));
	free_2d(image, 1);
	free(rgba);
}
