// The window's drawing modes on SDL's dummy (headless) driver: the frame each mode presents, read back from the
// renderer, against the same screen drawn directly into an offscreen framebuffer; resizes in a queue mode; the
// background image of sdl_flip_fb_srgb under the queued drawing; minimising.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/core/log.h"
#include "vantorlib/graphics/blit.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/opencl_context.h"
#include "vantorlib/graphics/screen_convert.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/sdl_window.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/platform/sdl_render.h"
#include "vantorlib/platform/sdl_window.h"

#include "vantorlib/graphics/drawq_scenes.h"

enum
{
	MODE_DIRECT = 0,
	MODE_OPENCL = 1,
	MODE_SOFTWARE = 2,
};

class Presentation : public ::testing::Test
{
      protected:
	raster_t img;

	void SetUp() override
	{
		setenv("SDL_RENDER_DRIVER", "software", 1);
		img = make_raster(NULL, xyi(7, 5), xyi(0, 0), RASTER_MODE_LRGB);
		for (int i = 0; i < 35; i++)
			img.lrgb[i] = {(uint16_t)(i * 300), (uint16_t)(9000 - i * 200), 4000, 32768};
	}
	void TearDown() override
	{
		if (fbs.window) close();
		free_raster(&img);
	}

	// A window of w x h in mode; false when the mode could not be had (it fell back to direct drawing).
	bool open(int mode, int w, int h)
	{
		fb = &fbs;
		fbs.use_drawq = mode;
		if (sdl_graphics_init_full("test", xyi(w, h), xyi(0, 0), VN_WINDOW_RESIZABLE) != 1) return false;
		zc = init_zoom(NULL, 0.8);
		calc_screen_limits(&zc);
		return fbs.use_drawq == mode;
	}
	void close()
	{
		sdl_quit_actions();
		free_raster(&fbs.r);
		fbs.pixel_ratio = fbs.new_pixel_ratio = 0;
		fbs.w = fbs.h = 0;
		fbs.use_drawq = 0;
		fbs.maxdim = xyi(0, 0);
	}
	// The presented pixels as ARGB words.
	std::vector<uint32_t> read_back()
	{
		std::vector<uint32_t> px((size_t)fbs.w * fbs.h);
		EXPECT_EQ(vn_render_read_pixels(fbs.renderer, fbs.w, fbs.h, px.data(), fbs.w * 4), 0);
		return px;
	}
	// Draws the scene into the window and presents it; the queues show a frame at the call after its run.
	std::vector<uint32_t> present(int kind)
	{
		scene(kind, &img);
		sdl_flip_fb();
		if (fbs.use_drawq) sdl_flip_fb();
		return read_back();
	}
	// The scene drawn directly into an offscreen framebuffer of w x h, as ARGB words.
	std::vector<uint32_t> reference(int kind, int w, int h)
	{
		framebuffer_t *saved = fb;
		framebuffer_t d = init_framebuffer(xyi(w, h), xyi(0, 0), RASTER_MODE_LRGB);
		d.r.srgb = (srgb_t *)calloc((size_t)w * h, sizeof(srgb_t));
		fb = &d;
		scene(kind, &img);
		convert_linear_rgb_to_srgb(0);
		std::vector<uint32_t> px((size_t)w * h);
		memcpy(px.data(), d.r.srgb, px.size() * 4); // bytes b, g, r, a: ARGB words
		fb = saved;
		free_raster(&d.r);
		return px;
	}
};

// The largest difference of red, green and blue between two frames, and how many pixels of a are lit.
static int worst_difference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int *lit)
{
	int worst = 0;
	*lit = 0;
	for (size_t i = 0; i < a.size() && i < b.size(); i++)
	{
		for (int sh = 0; sh <= 16; sh += 8)
			worst = std::max(worst, abs((int)((a[i] >> sh) & 255) - (int)((b[i] >> sh) & 255)));
		*lit += (a[i] & 0xFFFFFF) != 0;
	}
	return worst;
}

static bool opencl_device(void) { return check_opencl() != 0; }

TEST_F(Presentation, EveryModePresentsTheDirectlyDrawnFrame)
{
	struct
	{
		int mode, kind;
	} cases[] = {
	    {MODE_DIRECT, 5},   {MODE_DIRECT, 4}, {MODE_SOFTWARE, 5}, {MODE_SOFTWARE, 4},
	    {MODE_SOFTWARE, 3}, {MODE_OPENCL, 5}, {MODE_OPENCL, 4},   {MODE_OPENCL, 3},
	};
	for (const auto &c : cases)
	{
		if (c.mode == MODE_OPENCL && !opencl_device())
		{
			wrfprintf(stdout, "no OpenCL device: the OpenCL draw queue is not tried\n");
			continue;
		}
		ASSERT_TRUE(open(c.mode, W, H)) << "mode " << c.mode;
		ASSERT_EQ(fbs.w, W);
		const std::vector<uint32_t> want = reference(c.kind, W, H);
		const std::vector<uint32_t> got = present(c.kind);
		int lit;
		// direct drawing's conversion and the OpenCL kernel dither by one level
		EXPECT_LE(worst_difference(want, got, &lit), c.mode == MODE_SOFTWARE ? 2 : 3)
		    << "mode " << c.mode << " scene " << c.kind;
		EXPECT_GT(lit, 100) << "mode " << c.mode << " scene " << c.kind;
		close();
	}
}

TEST_F(Presentation, QueueModesDrawRightAfterResizes)
{
	for (int mode : {MODE_SOFTWARE, MODE_OPENCL})
	{
		if (mode == MODE_OPENCL && !opencl_device()) continue;
		ASSERT_TRUE(open(mode, 40, 30));
		present(5);
		// larger, then smaller than at first; the scene is laid out for W x H and cropped or padded
		for (xyi_t size : {xyi(W + 45, H + 37), xyi(W, H), xyi(31, 23)})
		{
			vn_window_set_size(fbs.window, size.x, size.y);
			EXPECT_EQ(sdl_handle_window_resize(&zc), 1);
			ASSERT_EQ(fbs.w, size.x);
			ASSERT_EQ(fbs.h, size.y);
			const std::vector<uint32_t> got = present(5), want = reference(5, size.x, size.y);
			int lit;
			EXPECT_LE(worst_difference(want, got, &lit), mode == MODE_OPENCL ? 3 : 2)
			    << "mode " << mode << " at " << size.x << " x " << size.y;
			EXPECT_GT(lit, 100);
		}
		close();
	}
}

// The editor's picture goes under the drawing the frame queued before it: a darkening queued earlier darkens it.
TEST_F(Presentation, TheImageGoesUnderTheQueuedDrawing)
{
	std::vector<srgb_t> image((size_t)W * H);
	for (int i = 0; i < W * H; i++)
		image[i] = srgb_t{(uint8_t)(60 + (i % W) * 2), (uint8_t)(200 - (i / W) * 2), 140, 255};
	const rect_t box = rect(xy(10, 8), xy(50, 40));

	// direct drawing: the darkening in the GUI layer composited over the picture
	auto composite = [&]()
	{
		std::vector<uint32_t> want((size_t)W * H);
		framebuffer_t *saved = fb;
		framebuffer_t d = init_framebuffer(xyi(W, H), xyi(0, 0), RASTER_MODE_LRGB);
		fb = &d;
		draw_black_rect(box, 2., 0.8);
		std::vector<srgb_t> out((size_t)W * H);
		blit_lrgb_on_srgb(image.data(), out.data());
		for (size_t i = 0; i < out.size(); i++)
			want[i] = (uint32_t)out[i].r << 16 | (uint32_t)out[i].g << 8 | out[i].b;
		fb = saved;
		free_raster(&d.r);
		return want;
	};

	for (int mode : {MODE_SOFTWARE, MODE_OPENCL})
	{
		if (mode == MODE_OPENCL && !opencl_device()) continue;
		ASSERT_TRUE(open(mode, W, H));
		for (int frame = 0; frame < 2; frame++)
		{
			// the same buffer with a new picture is copied afresh
			for (auto &p : image) p.b = frame ? 30 : 140;
			const std::vector<uint32_t> want = composite();
			draw_black_rect(box, 2., 0.8);
			sdl_flip_fb_srgb(image.data());
			int lit;
			const std::vector<uint32_t> got = read_back();
			EXPECT_LE(worst_difference(want, got, &lit), mode == MODE_OPENCL ? 3 : 2)
			    << "mode " << mode << " frame " << frame << std::hex << " " << want[0] << " " << got[0]
			    << " " << want[30 * W + 30] << " " << got[30 * W + 30];
			EXPECT_EQ(lit, W * H);
		}
		// a picture a frame is copied afresh each time, in room that is used again
		for (int frame = 0; frame < 30; frame++) sdl_flip_fb_srgb(image.data());
		EXPECT_LE(fbs.data_cl_as, (size_t)(4 << 20)) << "mode " << mode;
		close();
	}
}

// While minimised the queue modes drop their data buffer and draw nothing; restored, they draw again.
TEST_F(Presentation, MinimisedQueueDropsItsDataAndComesBack)
{
	ASSERT_TRUE(open(MODE_SOFTWARE, W, H));
	init_mouse();
	mouse.window_minimised = 2;
	mouse_post_event_proc(&mouse, &zc);
	EXPECT_EQ(fbs.minimised, 1);
	EXPECT_EQ(fbs.data, nullptr);
	const int32_t entries = fbs.entry_count;
	scene(5, &img); // refused
	EXPECT_EQ(fbs.entry_count, entries);
	sdl_flip_fb();

	mouse.window_minimised = -2;
	mouse_post_event_proc(&mouse, &zc);
	EXPECT_EQ(fbs.minimised, 0);
	EXPECT_NE(fbs.data, nullptr);
	EXPECT_GT(fbs.drawq_background_pos, 0); // the frame has its background placeholder again
	int lit;
	EXPECT_LE(worst_difference(reference(4, W, H), present(4), &lit), 2);
	EXPECT_GT(lit, 100);
}
