// The software renderer of the draw queue against the direct back-ends, its cropping, its handshake, and its SIMD
// code against the scalar twin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "drawq_test_helpers.h"
#include "vantorlib/graphics/blit.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/drawq_soft.h"
#include "vantorlib/graphics/mipmap.h"
#include "vantorlib/graphics/screen_convert.h"

#include "drawq_scenes.h"

class DrawqSoft : public ::testing::Test
{
      protected:
	framebuffer_t direct, queue, *prev = NULL;
	raster_t img;

	void SetUp() override
	{
		prev = fb;
		direct = init_framebuffer(xyi(W, H), xyi(0, 0), RASTER_MODE_LRGB);
		direct.r.srgb = (srgb_t *)calloc((size_t)W * H, sizeof(srgb_t));
		drawq_test_frame_make(&queue, W, H, 2, 0);
		queue.r.srgb = (srgb_t *)calloc((size_t)W * H, sizeof(srgb_t));
		queue.pixel_order = 2; // b, g, r, a as the direct conversion writes
		img = make_raster(NULL, xyi(7, 5), xyi(0, 0), RASTER_MODE_LRGB);
		for (int i = 0; i < 35; i++)
			img.lrgb[i] = {(uint16_t)(i * 300), (uint16_t)(9000 - i * 200), 4000, 32768};
	}
	void TearDown() override
	{
		drawq_soft_finish();
		fb = &queue;
		free_raster(&img);
		free(queue.r.srgb);
		queue.r.srgb = NULL;
		drawq_test_frame_free(&queue);
		free_raster(&direct.r);
		fb = prev;
		dqs_set_scalar(0);
	}

	void render_direct(int kind)
	{
		fb = &direct;
		memset(direct.r.lrgb, 0, (size_t)W * H * sizeof(lrgb_t));
		scene(kind, &img);
		convert_linear_rgb_to_srgb(0);
	}
	void render_queue(int kind)
	{
		fb = &queue;
		scene(kind, &img);
		drawq_run();
		drawq_soft_finish();
	}
};

TEST_F(DrawqSoft, FramesAgreeWithTheDirectBackEnds)
{
	for (int kind = 0; kind < 6; kind++)
	{
		render_direct(kind);
		render_queue(kind);
		int worst = 0, lit = 0;
		for (int i = 0; i < W * H; i++)
		{
			const uint8_t *a = (const uint8_t *)&direct.r.srgb[i], *b = (const uint8_t *)&queue.r.srgb[i];
			for (int ch = 0; ch < 3; ch++) worst = std::max(worst, abs(a[ch] - b[ch]));
			lit += a[0] + a[1] + a[2] > 0;
		}
		EXPECT_LE(worst, 2) << "scene " << kind;
		EXPECT_GT(lit, 100) << "scene " << kind;
	}
}

// A tiled mipmap drawn through the queue shows what drawing it directly shows, at its own size and reduced.
TEST_F(DrawqSoft, MipmapsDrawAsDirectly)
{
	raster_t r = make_raster(NULL, xyi(40, 30), xyi(0, 0), RASTER_MODE_FRGB);
	for (int i = 0; i < 40 * 30; i++) r.frgb[i] = {0.02f * (i % 40), 0.03f * (i / 40), 0.4f, 1.f};
	mipmap_t m = raster_to_mipmap_then_free(&r, RASTER_MODE_FRGB);
	ASSERT_GT(m.lvl_count, 1);
	auto draw = [&]()
	{
		blit_mipmap_rotated(0, xy(1, 1), xy(30, 25), 0., 0., 0., m.lvl, m.lvl_count, 0);
		blit_mipmap_rotated(0, xy(0.5, 0.5), xy(70, 45), 0., 0., 0., m.lvl, m.lvl_count, 0);
	};
	fb = &direct;
	memset(direct.r.lrgb, 0, (size_t)W * H * sizeof(lrgb_t));
	draw();
	convert_linear_rgb_to_srgb(0);
	fb = &queue;
	draw();
	drawq_run();
	drawq_soft_finish();
	int worst = 0, lit = 0;
	for (int i = 0; i < W * H; i++)
	{
		const uint8_t *a = (const uint8_t *)&direct.r.srgb[i], *b = (const uint8_t *)&queue.r.srgb[i];
		for (int ch = 0; ch < 3; ch++) worst = std::max(worst, abs(a[ch] - b[ch]));
		lit += a[0] + a[1] + a[2] > 0;
	}
	EXPECT_LE(worst, 2);
	EXPECT_GT(lit, 500);
	cl_unref_mipmap(RASTER_MODE_FRGB, m.lvl, m.lvl_count);
	free_mipmap(&m);
}

TEST_F(DrawqSoft, ScalarAndSimdGiveTheSameBytes)
{
	std::vector<srgb_t> simd(W * H);
	for (int kind = 0; kind < 6; kind++)
	{
		dqs_set_scalar(0);
		render_queue(kind);
		memcpy(simd.data(), queue.r.srgb, simd.size() * 4);
		dqs_set_scalar(1);
		render_queue(kind);
		EXPECT_EQ(memcmp(simd.data(), queue.r.srgb, simd.size() * 4), 0) << "scene " << kind;
	}
}

// Output of 90 x 70 pixels with a pitch of 96, so that nothing beyond w and h may be written.
static std::vector<uint32_t> wide_out;
static int wide_output(framebuffer_t *, uint32_t **pixels, int *pitch)
{
	*pixels = wide_out.data();
	*pitch = 96;
	return 1;
}

TEST_F(DrawqSoft, CroppedSectorsAndEmptyOnes)
{
	wide_out.assign(96 * 70, 0xABABABABu);
	drawq_soft_output_hook = wide_output;
	render_queue(2);
	drawq_soft_output_hook = NULL;
	for (int y = 0; y < 70; y++)
		for (int x = 0; x < 96; x++)
			if (x >= W || y >= H)
			{
				ASSERT_EQ(wide_out[y * 96 + x], 0xABABABABu) << x << "," << y;
			}
	EXPECT_NE(wide_out[30 * 96 + 40] & 0xFFFFFF, 0u);
	EXPECT_EQ(wide_out[(H - 1) * 96 + W - 1], 0u); // a corner outside the rectangle's reach

	// a frame holding only a bracket: every sector has a list, all of it black with alpha 0
	std::fill(wide_out.begin(), wide_out.end(), 0xFFFFFFFFu);
	drawq_soft_output_hook = wide_output;
	fb = &queue;
	drawq_bracket_open_dq();
	drawq_bracket_close_dq(DQB_BLEND);
	drawq_run();
	drawq_soft_finish();
	drawq_soft_output_hook = NULL;
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++) ASSERT_EQ(wide_out[y * 96 + x], 0u) << x << "," << y;
}

TEST_F(DrawqSoft, HandshakeWaitsOnce)
{
	drawq_soft_finish(); // nothing pending
	render_queue(1);
	drawq_soft_finish(); // already waited
	drawq_soft_finish();
	drawq_soft_quit();
	drawq_soft_quit(); // not running any more
	render_queue(1);   // starts again
	EXPECT_NE(queue.r.srgb[8 * W + 5].r, 0);
	drawq_soft_quit();
}

TEST(DrawqSoftBlock, SixteenBitImagesAreRead)
{
	// format 3: channels x 2^-15, alpha 1
	lrgb_t px[4] = {
	    {16384, 8192, 32768, 0}, {16384, 8192, 32768, 0}, {16384, 8192, 32768, 0}, {16384, 8192, 32768, 0}};
	float p[DQW_BLIT_FLATTOP] = {};
	int32_t ints[4] = {0, 0, 2, 2}, fmt = 3;
	memcpy(p, ints, sizeof ints);
	memcpy(&p[DQP_BLIT_FORMAT], &fmt, 4);
	p[DQP_BLIT_SX] = p[DQP_BLIT_SY] = 1.f;
	p[DQP_BLIT_SLOPE_X] = p[DQP_BLIT_SLOPE_Y] = -1.f;
	std::vector<float> block(4 * 256, 0.f);
	dqsb_blit_sprite_flattop(p, block.data(), 16, 256, 0, 0, (const uint8_t *)px, sizeof px);
	EXPECT_FLOAT_EQ(block[0], 0.5f);
	EXPECT_FLOAT_EQ(block[256], 0.25f);
	EXPECT_FLOAT_EQ(block[512], 1.f);
	EXPECT_FLOAT_EQ(block[768], 1.f);
	EXPECT_FLOAT_EQ(block[17], 0.5f);
	EXPECT_EQ(block[2], 0.f); // beyond the image

	// an image that would reach past the data is not read
	std::fill(block.begin(), block.end(), 0.f);
	dqsb_blit_sprite_flattop(p, block.data(), 16, 256, 0, 0, (const uint8_t *)px, sizeof px - 1);
	EXPECT_EQ(block[0], 0.f);
}
