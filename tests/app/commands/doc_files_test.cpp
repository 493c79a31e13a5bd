#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/commands/doc_files.h"
#include "support/interp_fixture.h"
#include "support/test_files.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/sound_read.h"
#include "vantorlib/graphics/tiff_read.h"

TEST(DocFiles, FileTypeByExtension)
{
	const struct
	{
		const char *path;
		int type;
	} cases[] = {{"noextension", 1}, {"a/b.JPG", 1},   {"x.tiff", 1}, {"x.png", 1}, {"p.gqa", 3},
	             {"s.wav", 2},       {"s.unknown", 2}, {"s.flac", 2}, {NULL, 0}};
	for (auto &c : cases) EXPECT_EQ(file_type(c.path), c.type) << (c.path ? c.path : "NULL");
}

TEST(DocFiles, RecolouringAndNormalising)
{
	uint8_t px[4 * 4] = {0, 0, 0, 7, 255, 0, 0, 255, 100, 50, 50, 255, 10, 5, 0, 255};
	rgb_no_luminosity(px, 4, 1);
	EXPECT_EQ(px[0], 85);
	EXPECT_EQ(px[1], 85);
	EXPECT_EQ(px[2], 85);
	EXPECT_EQ(px[3], 7); // alpha kept
	EXPECT_EQ(px[4], 255);
	EXPECT_EQ(px[5], 0);
	EXPECT_EQ(px[6], 0);
	EXPECT_EQ(px[8], 128); // 255 x 100 / 200, rounded
	EXPECT_EQ(px[9], 64);

	float **im = (float **)calloc_2d_contig(2, 3, sizeof(float));
	normi(im, 3, 2, 1.f);
	for (int i = 0; i < 6; i++) EXPECT_EQ(im[0][i], 0.f);
	im[1][2] = -4.f;
	im[0][0] = 2.f;
	normi(im, 3, 2, 1.f);
	EXPECT_FLOAT_EQ(im[1][2], -1.f);
	EXPECT_FLOAT_EQ(im[0][0], 0.5f);
	free_2d(im, 1);
}

TEST(DocFiles, ResampleFft)
{
	size_t n = 48000;
	float *x = (float *)malloc(n * sizeof(float));
	for (size_t i = 0; i < n; i++) x[i] = 0.25f;
	float *y = resample_fft(x, &n, 48000, 44100);
	ASSERT_NE(y, nullptr);
	EXPECT_EQ(n, 44100u);
	for (size_t i = 2000; i < 42000; i += 1000) EXPECT_NEAR(y[i], 0.25f * sqrtf(48000.f / 44100.f), 1e-3) << i;
	free(y);

	// A sound of 1.5 s keeps its tail: round(1.5 x 22050)
	n = 66150;
	x = (float *)calloc(n, sizeof(float));
	y = resample_fft(x, &n, 44100, 22050);
	EXPECT_EQ(n, 33075u);
	free(y);

	n = 10;
	EXPECT_EQ(resample_fft((float *)calloc(10, 4), &n, 0, 44100), nullptr);
	EXPECT_EQ(n, 0u);
	EXPECT_EQ(resample_fft((float *)calloc(10, 4), NULL, 48000, 44100), nullptr);
}

TEST(DocFiles, ImageSavesReadBack)
{
	const std::string dir = vn_test_tmpdir("docfiles");
	float **im = (float **)calloc_2d_contig(3, 4, sizeof(float));
	im[0][0] = 4.f;
	im[1][1] = 1.f;
	ASSERT_EQ(save_image_gq(im, 4, 3, (dir + "/a.png").c_str()), 1);
	int w = 0, h = 0;
	uint8_t *px = load_image_gq((dir + "/a.png").c_str(), &w, &h, 1);
	ASSERT_NE(px, nullptr);
	EXPECT_EQ(w, 4);
	EXPECT_EQ(h, 3);
	EXPECT_EQ(px[0], 255);
	EXPECT_EQ(px[4 + 1], 127); // floor(255 sqrt(1/4))
	EXPECT_EQ(px[2], 0);
	free(px);

	ASSERT_EQ(save_image_gq(im, 4, 3, (dir + "/a.tif").c_str()), 1);
	xyi_t dim = {0, 0};
	int ch = 1;
	float *t = load_tiff_file((dir + "/a.tif").c_str(), &dim, &ch);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(dim.x, 4);
	EXPECT_FLOAT_EQ(t[0], 1.f);
	EXPECT_FLOAT_EQ(t[5], 0.25f);
	free(t);

	// All zero: black; unknown formats write nothing
	float **zero = (float **)calloc_2d_contig(2, 2, sizeof(float));
	ASSERT_EQ(save_image_gq(zero, 2, 2, (dir + "/z.bmp").c_str()), 1);
	px = load_image_gq((dir + "/z.bmp").c_str(), &w, &h, 1);
	ASSERT_NE(px, nullptr);
	EXPECT_EQ(px[0] + px[1] + px[2] + px[3], 0);
	free(px);
	testing::internal::CaptureStderr();
	EXPECT_EQ(save_image_gq(im, 4, 3, (dir + "/a.gif").c_str()), 0);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("TIFF, PNG, JPEG or BMP"), std::string::npos);
	EXPECT_FALSE(vn_test_file_exists(dir + "/a.gif"));
	free_2d(im, 1);
	free_2d(zero, 1);
}

TEST(DocFiles, SoundSavesThroughTheInterpreter)
{
	interp_fixture f(8000);
	f.run("Frequency range 100 Hz - 3000 Hz");
	f.run("Time resolution 50 px/s");
	f.run("Dimensions 2 sec x 40 px");
	f.run("New layer \"tone\"");
	for (int x = 0; x < f.doc.width; x++) f.layer(0)->data[20][x] = 1.f;
	f.doc.layers_dirty = 1;
	key[KEY_LIVE_SYNTH] = 0;
	for (const char *name : {"s.wav", "s.aiff"})
	{
		f.run(std::string("Save \"") + name + "\"");
		size_t frames = 0;
		int ch = 0, rate = 0;
		float *x = load_sound_fl32_select_chan((f.dir + "/" + name).c_str(), &frames, &ch, &rate, 0);
		ASSERT_NE(x, nullptr) << name;
		EXPECT_EQ(rate, 8000);
		EXPECT_NEAR((double)frames, 101 * 8000 / 50., 200.) << name;
		float peak = 0.f;
		for (size_t i = 0; i < frames; i++) peak = fmaxf(peak, fabsf(x[i]));
		EXPECT_GT(peak, 0.1f);
		free(x);
	}
	// An unknown sound extension renders nothing and writes nothing
	testing::internal::CaptureStderr();
	f.run("Save \"s.xyz\"");
	EXPECT_NE(testing::internal::GetCapturedStderr().find("WAV or AIFF only"), std::string::npos);
	EXPECT_FALSE(vn_test_file_exists(f.dir + "/s.xyz"));
}
