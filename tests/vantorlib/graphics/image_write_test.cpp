// Image writers: extensions, exact read-back, the BMP layout, failures that keep the old file.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "image_test_helpers.h"
#include "vantorlib/files/byte_order.h"
#include "vantorlib/graphics/image_decode.h"
#include "vantorlib/graphics/image_write.h"
#include "vantorlib/graphics/pixel_convert.h"
#include "vantorlib/graphics/tiff_read.h"

// Red and green come from the high bits of a generator with a fixed seed and blue steps by 3,
// wrapping at 256, so a given size yields the same pixels on each run. Alpha stays 255, which lets
// a format without alpha match byte for byte. The caller frees the raster.
static raster_t test_image(int w, int h)
{
	raster_t r = make_raster(NULL, {w, h}, {0, 0}, RASTER_MODE_SRGB);
	uint32_t s = 99;
	for (int i = 0; i < w * h; i++)
	{
		s = s * 1664525u + 1013904223u;
		r.srgb[i] = {(uint8_t)(s >> 24), (uint8_t)(s >> 16), (uint8_t)(i * 3), 255};
	}
	return r;
}

// Counts visible names and hidden ones containing ".tmp", so a temporary file left under a dot
// name raises the count while "." and ".." don't. A directory that can't be opened gives 0.
static int count_files(const std::string &dir)
{
	int n = 0;
	DIR *d = opendir(dir.c_str());
	while (struct dirent *e = d ? readdir(d) : NULL) n += e->d_name[0] != '.' || strstr(e->d_name, ".tmp");
	if (d) closedir(d);
	return n;
}

TEST(ImageWrite, ByExtensionAndReadBack)
{
	const std::string dir = vn_test_tmpdir("write");
	raster_t img = test_image(7, 5);

	// PNG and BMP come back exactly; JPEG close
	for (const char *name : {"a.png", "a.bmp", "a.JPG"})
	{
		SCOPED_TRACE(name);
		const std::string path = dir + "/" + name;
		ASSERT_EQ(save_image(path.c_str(), 92, img), 1);
		raster_t back = load_image_lib(NULL, path.c_str(), RASTER_MODE_SRGB);
		ASSERT_EQ(back.dim.x, 7);
		ASSERT_EQ(back.dim.y, 5);
		int err = 0;
		for (int i = 0; i < 35; i++)
			err = std::max({err, abs(back.srgb[i].r - img.srgb[i].r), abs(back.srgb[i].g - img.srgb[i].g),
			                abs(back.srgb[i].b - img.srgb[i].b)});
		// The third letter singles out a.JPG, whose lossy channels may be off by up to 40; PNG and
		// BMP may not differ at all.
		EXPECT_LE(err, name[2] == 'J' ? 40 : 0);
		free_raster(&back);
	}

	// A PNG wider than 65535 columns (a long sound's picture) comes back exactly
	raster_t wide = test_image(70000, 2);
	const std::string wide_path = dir + "/wide.png";
	ASSERT_EQ(save_image(wide_path.c_str(), 92, wide), 1);
	raster_t wide_back = load_image_lib(NULL, wide_path.c_str(), RASTER_MODE_SRGB);
	ASSERT_EQ(wide_back.dim.x, 70000);
	ASSERT_EQ(wide_back.dim.y, 2);
	EXPECT_EQ(memcmp(wide_back.srgb, wide.srgb, 70000 * 2 * 4), 0);
	free_raster(&wide_back);
	free_raster(&wide);

	// Own BMP writer: 24 bits, rows padded
	const std::string bmp = dir + "/own.bmp";
	ASSERT_EQ(save_raster_bmp(bmp.c_str(), img), 1);
	raster_t back = load_image_lib(NULL, bmp.c_str(), RASTER_MODE_SRGB);
	ASSERT_EQ(back.dim.x, 7);
	EXPECT_EQ(memcmp(back.srgb, img.srgb, 35 * 4), 0);
	free_raster(&back);
	raster_t one = test_image(1, 1);
	ASSERT_EQ(save_raster_bmp(bmp.c_str(), one), 1);
	const bytes_t b = read_bytes(bmp);
	// One pixel makes 60 bytes, 54 of headers and 6 of image data, and the fields at 2, 10 and 34
	// must agree. BMP stores blue first, so red is the third data byte.
	ASSERT_EQ(b.size(), 60u);
	EXPECT_EQ(read_LE32(&b[2], NULL), 60u);
	EXPECT_EQ(read_LE32(&b[10], NULL), 54u);
	EXPECT_EQ(read_LE32(&b[34], NULL), 6u);
	EXPECT_EQ(b[54], one.srgb[0].b);
	EXPECT_EQ(b[56], one.srgb[0].r);
	free_raster(&one);

	// .TIFF is a float TIFF of three channels made from the sRGB pixels
	const std::string tif = dir + "/a.TIFF";
	ASSERT_EQ(save_image(tif.c_str(), 92, img), 1);
	xyi_t dim;
	int ch = 0;
	float *f = load_tiff_file(tif.c_str(), &dim, &ch);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(ch, 3);
	EXPECT_EQ(f[3 * 34 + 2], get_raster_pixel_in_frgb(34, img).b);
	free(f);

	// An extension no writer knows writes nothing
	testing::internal::CaptureStderr();
	EXPECT_EQ(save_image((dir + "/a.gif").c_str(), 92, img), 0);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("no image writer knows"), std::string::npos);
	EXPECT_FALSE(access((dir + "/a.gif").c_str(), F_OK) == 0);
	free_raster(&img);
}

TEST(ImageWrite, FailuresKeepTheOldFile)
{
	raster_t img = test_image(64, 64);
	std::vector<float> px(64 * 64 * 4, 0.5f);
	const std::string dir = vn_test_tmpdir("write");
	// This device can be opened but fails writes for lack of space, so the error arises after the
	// open has succeeded.
	if (access("/dev/full", W_OK) == 0)
	{
		// Links named by extension lead the stb writers to the full device
		for (const char *name : {"full.png", "full.bmp", "full.jpg"})
		{
			const std::string link = dir + "/" + name;
			ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
			testing::internal::CaptureStderr();
			EXPECT_EQ(save_image(link.c_str(), 92, img), 0) << name;
			EXPECT_NE(testing::internal::GetCapturedStderr().find("couldn't write file"),
			          std::string::npos);
			unlink(link.c_str());
		}
		testing::internal::CaptureStderr();
		EXPECT_EQ(save_raster_bmp("/dev/full", img), 0);
		EXPECT_EQ(save_image_tiff("/dev/full", px.data(), {64, 64}, 4, 3, 32), 0);
		const std::string msg = testing::internal::GetCapturedStderr();
		EXPECT_NE(msg.find("save_raster_bmp() couldn't write file '/dev/full'"), std::string::npos) << msg;
		EXPECT_NE(msg.find("save_image_tiff() couldn't write file '/dev/full'"), std::string::npos) << msg;
	}

	// A write that fails half way (the file-size limit) leaves the old file and no temporary file behind
	struct
	{
		const char *name;
		// 0 is the TIFF writer, 3 is save_raster_bmp(), and 1 and 2 go through save_image(), which
		// chooses by extension.
		int which;
	} writers[] = {{"x.tif", 0}, {"x.png", 1}, {"x.bmp", 2}, {"y.bmp", 3}};
	for (auto &w : writers)
	{
		SCOPED_TRACE(w.name);
		const std::string path = dir + "/" + w.name;
		write_bytes(path, bytes_t{'o', 'l', 'd'});
		// Empties the stdio buffers before the fork, so the child holds no copy of pending output
		// that could appear twice.
		fflush(NULL);
		const pid_t pid = fork();
		if (pid == 0)
		{
			// By default this signal would kill the child at the limit; when it is ignored, the
			// write fails with EFBIG and the writer has to handle it.
			signal(SIGXFSZ, SIG_IGN);
			// The BMP pixels alone need 64 * 64 * 3 = 12288 bytes, far above 2000. The limit is
			// set in the child so that it doesn't bind the later tests.
			struct rlimit lim = {2000, 2000};
			setrlimit(RLIMIT_FSIZE, &lim);
			int ok = w.which == 0   ? save_image_tiff(path.c_str(), px.data(), {64, 64}, 4, 3, 32)
			         : w.which == 3 ? save_raster_bmp(path.c_str(), img)
			                        : save_image(path.c_str(), 92, img);
			// Status 0 means the save failed as expected. _exit() skips the exit handlers and
			// buffers inherited from the test process.
			_exit(ok ? 1 : 0);
		}
		int status = -1;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		EXPECT_TRUE(WIFEXITED(status));
		EXPECT_EQ(WEXITSTATUS(status), 0);
		EXPECT_EQ(read_bytes(path), (bytes_t{'o', 'l', 'd'}));
	}
	// The four old files alone; a leftover temporary file would make it 5.
	EXPECT_EQ(count_files(dir), 4);

	// A folder that does not exist
	testing::internal::CaptureStderr();
	EXPECT_EQ(save_image((dir + "/no/such/x.png").c_str(), 92, img), 0);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("couldn't open file"), std::string::npos);
	free_raster(&img);
}
