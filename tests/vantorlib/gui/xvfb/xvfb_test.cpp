// A real window on an X server of its own (Xvfb), driven by real input from xdotool.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/keyboard.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/sdl_display.h"
#include "vantorlib/gui/sdl_services.h"
#include "vantorlib/gui/sdl_window.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/platform/sdl_input.h"
#include "vantorlib/platform/sdl_events.h"
#include "vantorlib/platform/sdl_render.h"
#include "vantorlib/platform/sdl_system.h"
#include "support/test_env.h"
#include "support/wait.h"

extern char **environ;

// Leak checking is paused while SDL runs on X11: libraries it loads and unloads again keep one-time allocations.
// The window code's own memory is checked by the tests on the dummy driver.
extern "C" void __lsan_disable(void) __attribute__((weak));
extern "C" void __lsan_enable(void) __attribute__((weak));

static bool in_path(const char *prog)
{
	std::string cmd = std::string("command -v ") + prog + " >/dev/null 2>&1";
	return system(cmd.c_str()) == 0;
}

static int run(std::vector<const char *> argv)
{
	argv.push_back(nullptr);
	pid_t pid;
	if (posix_spawnp(&pid, argv[0], NULL, NULL, (char **)argv.data(), environ) != 0) return -1;
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class XvfbTest : public ::testing::Test
{
      protected:
	pid_t xvfb = -1;
	bool lsan_paused = false;

	void SetUp() override
	{
		if (!in_path("Xvfb") || !in_path("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
		int display = 0;
		xvfb = vn_test_start_xvfb("1920x1080x24", NULL, &display);
		ASSERT_GT(xvfb, 0) << "Xvfb did not start";
		setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
		setenv("SDL_VIDEODRIVER", "x11", 1);
		setenv("SDL_RENDER_DRIVER", "software", 1);

		fb = &fbs;
		if (__lsan_disable) __lsan_disable();
		lsan_paused = true;
		ASSERT_EQ(sdl_graphics_init_full("xvfb test", xyi(320, 240), xyi(0, 0), VN_WINDOW_RESIZABLE), 1);
		zc = init_zoom(&mouse, 0.8);
		calc_screen_limits(&zc);
		init_mouse();
		vn_window_set_pos(fbs.window, 0, 0);
		ASSERT_TRUE(wait_for([] { return sdl_get_window_rect(fbs.window).p0.x == 0; }));
	}

	void TearDown() override
	{
		if (fbs.window) sdl_quit_actions();
		free_raster(&fbs.r);
		if (lsan_paused && __lsan_enable) __lsan_enable();
		if (xvfb > 0)
		{
			kill(xvfb, SIGTERM);
			waitpid(xvfb, NULL, 0);
		}
	}

	// One frame of the input step.
	void frame()
	{
		mouse_pre_event_proc(&mouse);
		keyboard_pre_event_proc(&mouse);
		sdl_handle_window_resize(&zc);
		vn_event_t e;
		while (vn_poll_event(&e))
		{
			dropfile_event_proc(e);
			sdl_mouse_event_proc(&mouse, &zc, e);
			sdl_keyboard_event_proc(&mouse, e);
			vn_event_free(&e);
		}
		mouse_post_event_proc(&mouse, &zc);
	}

	// Frames until cond holds; false, failed at the caller's line, once the wait's bound passed.
	bool wait_for(const std::function<bool()> &cond,
	              const std::source_location &at = std::source_location::current())
	{
		frame();
		return vn_wait_until(
		    "the window system's events to bring the state", cond,
		    [this]()
		    {
			    vn_sdl_delay(10);
			    frame();
		    },
		    nullptr, vn_wait_bound_s, at);
	}
};

TEST_F(XvfbTest, PresentsResizesAndSeesRealInput)
{
	// a pattern presented reads back byte for byte
	std::vector<srgb_t> img((size_t)fbs.w * fbs.h);
	for (size_t i = 0; i < img.size(); i++)
		img[i] = srgb_t{(uint8_t)(i * 3), (uint8_t)(i >> 2), (uint8_t)(i >> 9), 255};
	sdl_flip_fb_srgb(img.data());
	std::vector<uint32_t> back(img.size());
	ASSERT_EQ(vn_render_read_pixels(fbs.renderer, fbs.w, fbs.h, back.data(), fbs.w * 4), 0);
	size_t wrong = 0;
	for (size_t i = 0; i < img.size(); i++)
		wrong += back[i] != (0xFF000000u | (uint32_t)img[i].r << 16 | (uint32_t)img[i].g << 8 | img[i].b);
	EXPECT_EQ(wrong, 0u);

	// a resize recreates the texture at the new size
	vn_window_set_size(fbs.window, 400, 300);
	ASSERT_TRUE(wait_for([] { return fbs.w == 400 && fbs.h == 300; }));
	int tw, th;
	vn_texture_get_size(fbs.texture, &tw, &th);
	EXPECT_EQ(tw, 400);
	EXPECT_EQ(th, 300);

	// the pointer and a click
	ASSERT_EQ(run({"xdotool", "mousemove", "100", "80"}), 0);
	ASSERT_TRUE(wait_for([] { return mouse.pos_px.x == 100. && mouse.pos_px.y == 80.; }))
	    << "pointer at " << mouse.pos_px.x << ", " << mouse.pos_px.y << ", window at "
	    << sdl_get_window_rect(fbs.window).p0.x << ", " << sdl_get_window_rect(fbs.window).p0.y;
	EXPECT_TRUE(wait_for([] { return mouse.window_inside == 1; }));
	ASSERT_EQ(run({"xdotool", "mousedown", "1"}), 0);
	ASSERT_TRUE(wait_for([] { return mouse.lmb == 2; }));
	frame();
	EXPECT_EQ(mouse.lmb, 1);
	ASSERT_EQ(run({"xdotool", "mouseup", "1"}), 0);
	ASSERT_TRUE(wait_for([] { return mouse.lmb == -2; }));
	frame();
	EXPECT_EQ(mouse.lmb, -1);

	// a key
	ASSERT_EQ(run({"xdotool", "keydown", "a"}), 0);
	ASSERT_TRUE(wait_for([] { return mouse.key_state[4] == 2; }));
	frame();
	EXPECT_EQ(mouse.key_state[4], 1);
	ASSERT_EQ(run({"xdotool", "keyup", "a"}), 0);
	ASSERT_TRUE(wait_for([] { return mouse.key_state[4] == -2; }));

	// full screen twice gives the window rectangle back
	const recti_t before = sdl_get_window_rect(fbs.window);
	EXPECT_EQ(sdl_toggle_borderless_fullscreen(), 1);
	EXPECT_TRUE(wait_for([] { return fbs.w == 1920 && fbs.h == 1080; }));
	EXPECT_EQ(sdl_toggle_borderless_fullscreen(), 0);
	EXPECT_TRUE(wait_for(
	    [&]
	    {
		    const recti_t r = sdl_get_window_rect(fbs.window);
		    return memcmp(&r, &before, sizeof r) == 0 && fbs.w == 400;
	    }));
}
