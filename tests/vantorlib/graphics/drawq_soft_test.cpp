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
#include "vantorlib/graphics/screen_convert.h"

static const int W = 83, H = 61; // sectors cropped at the right and the bottom

// Scenes drawn through the public entry points, so through whichever back-end the current framebuffer uses.
static void scene(int kind, raster_t *img)
{
	const lrgb_t c = {9000, 5000, 2500, 32768}, d = {3000, 7000, 12000, 32768};
	switch (kind)
	{
	case 0: // lines
		for (int i = 0; i < 12; i++)
		{
			const double a = i * 0.55, x = 10 + (i % 4) * 20, y = 12 + (i / 4) * 18;
			draw_line_thin(xy(x, y), xy(x + 25 * cos(a), y + 25 * sin(a)), i % 2 ? 0.8 : 1.6, c, blend_add,
			               1.);
		}
		break;
	case 1: // points
		for (int i = 0; i < 20; i++)
			draw_point(d, blend_add, 5 + i * 3.9, 8 + (i * 7) % 50, 0.6 + (i % 3) * 0.7, 1.);
		break;
	case 2: // rectangles, the large one with an interior of plain fill
		draw_rect_full(rect(xy(3, 4), xy(80, 58)), 0.8, c, blend_add, 1.);
		draw_rect_full(rect(xy(20.5, 10.25), xy(27, 13)), 1.3, d, blend_add, 1.);
		break;
	case 3: // darkening over a light area
		draw_rect_full(rect(xy(0, 0), xy(82, 60)), 1., d, blend_add, 1.);
		draw_black_rect(rect(xy(10, 10), xy(50, 40)), 2., 0.8);
		break;
	case 4: // flat-top blits, magnified and reduced
		blit_scale(img, 0, xy(3, 3), xy(5, 6));
		blit_scale(img, 0, xy(0.75, 0.75), xy(50, 40));
		break;
	default: // a mixed GUI-like frame
		draw_rect_full(rect(xy(2, 2), xy(78, 56)), 0.8, d, blend_add, 1.);
		draw_black_rect(rect(xy(30, 20), xy(70, 50)), 3., 0.5);
		for (int i = 0; i < 8; i++) draw_line_thin(xy(5 + i * 9, 5), xy(5 + i * 9, 50), 0.8, c, blend_add, 1.);
		draw_point(c, blend_add, 40, 30, 1.5, 1.);
		draw_rect_full(rect(xy(60, 8), xy(75, 20)), 0.5, c, blend_add, 1.);
	}
}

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
			if (x >= W || y >= H) ASSERT_EQ(wide_out[y * 96 + x], 0xABABABABu) << x << "," << y;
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
