// A headless input fixture: a fake pointer poll, window rectangle and clock, a 180 x 90 framebuffer and a view.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "vantorlib/gui/ctrl_id.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/keyboard.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/zoom.h"

// What the installed input callbacks read and record. Tests change it between frames, and SetUp
// resets it.
struct fake_sys_t
{
	int gx = 50, gy = 40; // desktop pointer
	uint32_t mask = 0;    // polled buttons
	recti_t win = recti(xyi(0, 0), xyi(179, 89));
	int mods = 0;
	double now = 100.;
	int relative = 0, warps = 0;
};
// The callbacks capture nothing, so they reach their data through this global, which is inline so
// that files including the header share one object.
inline fake_sys_t fake;

class InputTest : public ::testing::Test
{
      public:
	framebuffer_t f{}, *saved_fb = nullptr;
	input_sys_t saved_sys{};

	void SetUp() override
	{
		fake = fake_sys_t{};
		// Kept so that TearDown can put the real callbacks back.
		saved_sys = input_sys;
		input_sys.global_mouse_state = [](int *x, int *y) -> uint32_t
		{
			*x = fake.gx;
			*y = fake.gy;
			return fake.mask;
		};
		input_sys.window_rect = []() { return fake.win; };
		input_sys.mod_state = []() { return fake.mods; };
		input_sys.set_relative_mode = [](int on) { fake.relative = on; };
		// Warps are counted, but the fake pointer stays where it is.
		input_sys.warp_in_window = [](int, int) { fake.warps++; };
		input_sys.show_cursor = [](int) {};
		input_sys.raise_window = []() {};
		// Time stands still until a test changes now.
		input_sys.time = []() { return fake.now; };

		saved_fb = fb;
		f = init_framebuffer(xyi(180, 90), xyi(0, 0), RASTER_MODE_LRGB);
		fb = &f;
		zc = init_zoom(&mouse, 0.8);
		calc_screen_limits(&zc);
		init_mouse();
		// focus and pointer settled before the cases start
		mouse.window_focus = 1;
		mouse.window_inside = 1;
	}

	void TearDown() override
	{
		input_sys = saved_sys;
		fb = saved_fb;
		// Freed after fb points elsewhere, so fb is not left on a released raster.
		free_raster(&f.r);
	}

	// One frame of input with the given events.
	void frame(std::vector<vn_event_t> events = {})
	{
		// The order matters: per-frame preparation, then the events, then the mouse update that
		// follows them.
		mouse_pre_event_proc(&mouse);
		keyboard_pre_event_proc(&mouse);
		for (const vn_event_t &e : events)
		{
			sdl_mouse_event_proc(&mouse, &zc, e);
			sdl_keyboard_event_proc(&mouse, e);
		}
		mouse_post_event_proc(&mouse, &zc);
	}

	// Does not touch fake.mask, which the caller sets to match: button 1 goes with mask 1, button
	// 3 with mask 4.
	static vn_event_t button(int down, int b, int clicks = 1)
	{
		vn_event_t e{};
		e.type = down ? VN_EV_BUTTON_DOWN : VN_EV_BUTTON_UP;
		e.button = b;
		e.clicks = clicks;
		return e;
	}
	static vn_event_t key(int down, int sc, int repeat = 0)
	{
		vn_event_t e{};
		e.type = down ? VN_EV_KEY_DOWN : VN_EV_KEY_UP;
		e.scancode = sc;
		e.repeat = repeat;
		return e;
	}
	static vn_event_t window(int which)
	{
		vn_event_t e{};
		e.type = VN_EV_WINDOW;
		e.window_event = which;
		return e;
	}
	// Relative movement alone; the polled position is unchanged.
	static vn_event_t motion(int dx, int dy)
	{
		vn_event_t e{};
		e.type = VN_EV_MOTION;
		e.xrel = dx;
		e.yrel = dy;
		return e;
	}
};
