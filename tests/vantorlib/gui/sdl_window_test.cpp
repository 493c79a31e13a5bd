/*
 * Opens a real but headless window for each fixture test and checks presenting, resizing, full
 * screen, dropped files and the clipboard through it. The tests work on the global fbs and zc, so
 * setup builds both and teardown clears the framebuffer state before the next window opens. The
 * last test needs no window, as it only does rectangle arithmetic.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/keyboard.h"
#include "vantorlib/gui/sdl_display.h"
#include "vantorlib/gui/sdl_services.h"
#include "vantorlib/gui/sdl_window.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/platform/sdl_events.h"
#include "vantorlib/platform/sdl_input.h"
#include "vantorlib/platform/sdl_render.h"

// A window on SDL's dummy driver with the software renderer.
class SdlWindowTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		// SDL reads this variable when a renderer is created, so it must be set before the window
		// is initialised.
		setenv("SDL_RENDER_DRIVER", "software", 1);
		fb = &fbs;
		ASSERT_EQ(sdl_graphics_init_full("test", xyi(64, 40), xyi(0, 0), VN_WINDOW_RESIZABLE), 1);
		zc = init_zoom(NULL, 0.8);
		calc_screen_limits(&zc);
	}
	void TearDown() override
	{
		sdl_quit_actions();
		free_raster(&fbs.r);
		// fbs outlives the fixture: a ratio of 2 left by the resize test would otherwise carry
		// over into the next window.
		fbs.pixel_ratio = fbs.new_pixel_ratio = 0;
		fbs.w = fbs.h = 0;
	}
};

TEST_F(SdlWindowTest, PresentedPatternReadsBackExactly)
{
	EXPECT_EQ(fbs.w, 64);
	EXPECT_EQ(fbs.h, 40);
	EXPECT_EQ(fbs.r.dim.x, 64);
	EXPECT_GE(fbs.r.as, (uint64_t)fbs.maxdim.x * fbs.maxdim.y);

	std::vector<srgb_t> img(64 * 40);
	// The channels wrap at 256 at different rates, so swapped channels or shifted rows show up.
	// Pixel 300 gets r 44, g 37 and b 2100 % 256 = 52, which reads back as 0xFF2C2534.
	for (size_t i = 0; i < img.size(); i++) img[i] = srgb_t{(uint8_t)i, (uint8_t)(i >> 3), (uint8_t)(i * 7), 255};
	sdl_flip_fb_srgb(img.data());

	std::vector<uint32_t> back(64 * 40);
	ASSERT_EQ(vn_render_read_pixels(fbs.renderer, 64, 40, back.data(), 64 * 4), 0);
	for (size_t i = 0; i < img.size(); i++)
	{
		const uint32_t want = 0xFF000000u | (uint32_t)img[i].r << 16 | (uint32_t)img[i].g << 8 | img[i].b;
		ASSERT_EQ(back[i], want) << "pixel " << i;
	}
}

TEST_F(SdlWindowTest, ResizeArithmeticAndTexture)
{
	EXPECT_EQ(sdl_handle_window_resize(&zc), 1); // the first call settles the ratio
	EXPECT_EQ(sdl_handle_window_resize(&zc), 0);

	fbs.new_pixel_ratio = 2;
	vn_window_set_size(fbs.window, 1001, 601);
	EXPECT_EQ(sdl_handle_window_resize(&zc), 1);
	// Halving rounds up, so the last odd pixel stays covered: 1001 gives 501 and 601 gives 301,
	// while real_dim keeps the unscaled size.
	EXPECT_EQ(fbs.w, 501);
	EXPECT_EQ(fbs.h, 301);
	EXPECT_EQ(fbs.real_dim.x, 1001);
	int tw, th;
	vn_texture_get_size(fbs.texture, &tw, &th);
	EXPECT_EQ(tw, 501);
	EXPECT_EQ(th, 301);
	EXPECT_DOUBLE_EQ(zc.scrscale, 301. / 18.);
	EXPECT_EQ(sdl_handle_window_resize(&zc), 0);

	// The flip takes no dimensions, so the image must have the reduced size, not the 1001 x 601 of
	// the window.
	std::vector<srgb_t> img(501 * 301, srgb_t{1, 2, 3, 255});
	sdl_flip_fb_srgb(img.data());
}

TEST_F(SdlWindowTest, FullScreenTwiceGivesTheWindowBack)
{
	// Full screen moves the window, so a known position beforehand lets the final comparison show
	// that the place came back as well as the size.
	vn_window_set_pos(fbs.window, 10, 20);
	const recti_t before = sdl_get_window_rect(fbs.window);
	EXPECT_EQ(sdl_toggle_borderless_fullscreen(), 1);
	const recti_t d = sdl_get_display_rect(0);
	EXPECT_EQ(sdl_get_window_rect(fbs.window).p1.x, d.p1.x);
	EXPECT_EQ(sdl_toggle_borderless_fullscreen(), 0);
	const recti_t after = sdl_get_window_rect(fbs.window);
	EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
	EXPECT_TRUE(vn_window_get_flags(fbs.window) & VN_WINDOW_RESIZABLE);
}

TEST_F(SdlWindowTest, DropQueueOldestFirstAndDroppedTextFreed)
{
	vn_event_t e{};
	auto drop = [&](int type, const char *path)
	{
		vn_event_t d{};
		d.type = type;
		d.file = (char *)path;
		ASSERT_EQ(vn_push_event(&d), 0);
	};
	drop(VN_EV_DROP_FILE, "/a");
	drop(VN_EV_DROP_TEXT, "some text"); // freed by the conversion, never queued
	drop(VN_EV_DROP_FILE, "/b");
	drop(VN_EV_DROP_FILE, "/c");
	while (vn_poll_event(&e))
	{
		// The event goes in by value and is freed on the next line, so the queue cannot rely on
		// the event's own string for the paths popped later.
		dropfile_event_proc(e);
		vn_event_free(&e);
	}
	ASSERT_EQ(dropfile_get_count(), 3);
	char *p = dropfile_pop_first();
	EXPECT_STREQ(p, "/a");
	free(p);
	EXPECT_EQ(dropfile_get_count(), 2);

	e = vn_event_t{};
	e.type = VN_EV_DROP_FILE;
	e.file = (char *)"/d";
	dropfile_event_proc(e);
	// Popping does not renumber the entries: /a had index 0, so /d gets 3 although only two paths
	// are waiting. Once the queue has been emptied, numbering starts again at 0.
	EXPECT_EQ(dropfile_last, 3);
	for (const char *want : {"/b", "/c", "/d"})
	{
		p = dropfile_pop_first();
		EXPECT_STREQ(p, want);
		free(p);
	}
	EXPECT_EQ(dropfile_pop_first(), nullptr);
	dropfile_event_proc(e);
	EXPECT_EQ(dropfile_last, 0);
	dropfile_free_all();
}

TEST_F(SdlWindowTest, ClipboardLineEnds)
{
	ASSERT_EQ(vn_clipboard_set("one\r\ntwo\rthree"), 0);
	char *t = sdl_get_clipboard_dos_conv();
	// Only the pair CR LF is turned into a line feed; a lone CR stays.
	EXPECT_STREQ(t, "one\ntwo\rthree");
	free(t);
	EXPECT_EQ(get_scancode_by_key_name("F3"), 60);
}

TEST(SdlDisplay, RectanglesAndOverlap)
{
	// The corners come in swapped order and are both inclusive: x runs from 5 to 10, which makes 6
	// columns, and y from 8 to 20, which makes 13 rows.
	const vn_sdl_rect_t r = recti_to_sdl_rect(recti(xyi(10, 20), xyi(5, 8)));
	EXPECT_EQ(r.x, 5);
	EXPECT_EQ(r.y, 8);
	EXPECT_EQ(r.w, 6);
	EXPECT_EQ(r.h, 13);

	const recti_t two[2] = {recti(xyi(0, 0), xyi(1919, 1079)), recti(xyi(1920, 0), xyi(3839, 1079))};
	struct
	{
		recti_t window;
		int display;
	} cases[] = {
	    {recti(xyi(1800, 100), xyi(2199, 500)), 1}, // more on the second
	    {recti(xyi(1720, 100), xyi(2119, 500)), 0}, // an equal overlap
	    {recti(xyi(5000, 0), xyi(5100, 100)), 0},   // on none
	    {recti(xyi(100, 100), xyi(50, 50)), 0},     // corners swapped
	};
	// The first window has 120 columns on display 0 (1800 to 1919) and 280 on display 1, so 1
	// wins. The second has 200 on each, and a tie goes to the lower index.
	for (auto &c : cases) EXPECT_EQ(find_display_with_most_overlap(c.window, two, 2), c.display);
}
