// A dialog in the library's main loop on an X server of its own (Xvfb), clicked, dragged and typed into by
// xdotool; the frame read back shows the checked box, the moved window and the typed text.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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
#include "vantorlib/gui/flwindow.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/main_loop.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/sdl_display.h"
#include "vantorlib/gui/sdl_window.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/platform/sdl_system.h"
#include "vantorlib/platform/sdl_window.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "../main_loop_dialog.h"

// Passed to the spawned xdotool so that it sees the DISPLAY set by the test.
extern char **environ;
// Weak, so its address is null in a build without the leak checker; test it before calling.
extern "C" void __lsan_disable(void) __attribute__((weak));

static bool have(const char *prog)
{
	return system((std::string("command -v ") + prog + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs xdotool and waits for it to end. Its exit status is not looked at: input that never arrives
// shows up as a script step that times out. The program name goes in before the pointers are
// taken, as an insert afterwards would move the strings.
static void xdo(std::vector<std::string> a)
{
	std::vector<char *> argv;
	a.insert(a.begin(), "xdotool");
	for (std::string &s : a) argv.push_back(&s[0]);
	argv.push_back(nullptr);
	pid_t pid;
	if (posix_spawnp(&pid, "xdotool", NULL, NULL, argv.data(), environ) == 0) waitpid(pid, NULL, 0);
}

// Shared by the dialog, the per-frame script and the test body, since the main loop calls plain
// functions without a context.
static gui_layout_t layout;
static flwindow_t win;
static int state = 1, check = 0, step = 0, waited = 0;
static double knob = 0.5;
static volatile int exit_flag = 0;
static xy_t start_offset;
static std::vector<uint8_t> shot;
static std::string failure;
static std::chrono::steady_clock::time_point step_start;

// Builds and draws the dialog in each frame. The script and the final checks find the controls by
// the element ids used here: 11 is the checkbox, 13 the text field.
static void dialog_window(void *const *args, int argc)
{
	gui_layout_init_pos_scale(&layout, xy(-6, 4), 1., xy(0, 0), 0);
	make_gui_layout(&layout, dialog_src, sizeof(dialog_src) / sizeof(dialog_src[0]), "Test dialog");
	flwindow_init_defaults(&win);
	draw_dialog_window_fromlayout(&win, cur_wind_on, NULL, &layout, 0);
	ctrl_button_fromlayout(&layout, 10);
	ctrl_checkbox_fromlayout(&check, &layout, 11);
	ctrl_knob_fromlayout(&knob, &layout, 12);
	ctrl_textedit_fromlayout(&layout, 13);
	gui_layout_selmenu_set_count(3, &layout, 14);
	ctrl_selmenu_fromlayout(&layout, 14);
}

// Copies the frame as raw bytes in whichever pixel format the raster uses. The reader has to pick
// the same format, again by whether frgb is set. It is registered late so that the dialog is
// already drawn.
static void capture_window(void *const *args, int argc)
{
	const size_t n = (size_t)fb->w * fb->h;
	if (fb->r.frgb)
		shot.assign((uint8_t *)fb->r.frgb, (uint8_t *)(fb->r.frgb + n));
	else
		shot.assign((uint8_t *)fb->r.lrgb, (uint8_t *)(fb->r.lrgb + n));
}

static rect_t area(int id) { return sort_rect(gui_layout_elem_comp_area_os(&layout, id, xy(0, 0))); }
// Window pixels serve as X screen positions here, which holds because the first script step puts
// the window at 0, 0.
static std::vector<std::string> at(xy_t w)
{
	const xy_t s = to_screen_coord_xy(w);
	return {"mousemove", std::to_string((int)lrint(s.x)), std::to_string((int)lrint(s.y))};
}

// Each step acts once, then waits (within the tests' wait bound) for what it should cause.
struct script_step_t
{
	std::function<void()> act;
	std::function<bool()> done;
	// Goes into the failure text when the step times out.
	const char *name;
};
static std::vector<script_step_t> script;

// Called by the main loop once a frame; it advances the script by at most one step. A step acts
// when waited is 0, and its condition is checked in that same frame and the following ones.
// Success resets waited, so the next step acts in the next frame.
static void program_frame(void)
{
	window_register(1, dialog_window, NULL, &state, 0, rect(xy(NAN, NAN), xy(NAN, NAN)));
	vn_sdl_delay(5);
	// Kept before any dragging, as the base for the distance moved.
	if (step == 0 && layout.made) start_offset = layout.offset;
	if (step >= (int)script.size())
	{
		// All steps are done: this ends the main loop with failure left empty.
		exit_flag = 1;
		return;
	}
	if (waited == 0)
	{
		script[step].act();
		step_start = std::chrono::steady_clock::now();
	}
	// No step passes before the layout is made, so the later steps can ask for element areas. The
	// first step, which acts without this guard, uses the window alone.
	if (layout.made && script[step].done())
		step++, waited = 0;
	else if (++waited,
	         std::chrono::steady_clock::now() - step_start > std::chrono::duration<double>(vn_wait_bound_s))
	{
		failure = std::string(script[step].name) + " (waited " + std::to_string(waited) + " frames)";
		exit_flag = 1;
	}
}

TEST(XvfbMainLoop, DialogClickedDraggedAndTypedInto)
{
	if (!have("Xvfb") || !have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
	int display = 0;
	const pid_t xvfb = vn_test_start_xvfb("640x480x24", NULL, &display);
	ASSERT_GT(xvfb, 0) << "Xvfb did not start";
	// DISPLAY and the SDL drivers must be set before the main loop starts SDL.
	setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
	setenv("SDL_VIDEODRIVER", "x11", 1);
	setenv("SDL_RENDER_DRIVER", "software", 1);
	if (__lsan_disable) __lsan_disable();
	fb = &fbs;

	// Set by the "field focused" condition and read by the "typed" one. The lambdas hold it by
	// reference, so it must live until the main loop returns.
	textedit_t *te = nullptr;
	script = {
	    {[] { vn_window_set_pos(fbs.window, 0, 0); }, [] { return sdl_get_window_rect(fbs.window).p0.x == 0; },
	     "window placed"},
	    {[] { xdo(at(get_rect_centre(area(11)))); }, [] { return mouse.window_inside == 1; }, "pointer in"},
	    {[] {
		     xdo({"click", "1"});
	     },
	     [] { return check == 1; }, "checkbox clicked"},
	    {[]
	     {
		     xdo(at(get_rect_centre(area(13))));
		     xdo({"click", "1"});
	     },
	     [&] { return (te = get_textedit_fromlayout(&layout, 13)) && cur_textedit == te; }, "field focused"},
	    {[] {
		     xdo({"type", "hi"});
	     },
	     [&] { return te->string && strcmp(te->string, "hi") == 0; }, "typed"},
	    {[]
	     {
		     // Grabs the title 3 right of the left edge and 0.25 below the top. The next step goes
		     // to 5 and 1.25, a drag of 2 right and 1 down.
		     xdo(at(xy(area(0).p0.x + 3, area(0).p1.y - 0.25)));
		     xdo({"mousedown", "1"});
	     },
	     [] { return mouse.lmb == 1; }, "title pressed"},
	    {[] { xdo(at(xy(area(0).p0.x + 5, area(0).p1.y - 1.25))); },
	     [] { return fabs(layout.offset.x - start_offset.x - 2) < 0.2; }, "window dragged"},
	    {[] {
		     // Released only after the drag has shown in the layout, so the button is held for the
		     // whole move.
		     xdo({"mouseup", "1"});
	     },
	     [] { return mouse.lmb == -1; }, "title released"},
	    {[] { window_late_register(capture_window, NULL, 0); }, [] { return !shot.empty(); }, "frame read"},
	};

	vn_main_loop_settings_t st{};
	st.exit_flag = &exit_flag;
	st.title = "main loop on Xvfb";
	st.func = program_frame;
	st.gui_toolbar = 1;
	st.wind_dim = xyi(320, 240);
	// Blocks until program_frame() sets the exit flag, after the last step or a timeout.
	vn_sdl_standard_main_loop(st);
	EXPECT_EQ(failure, "");
	EXPECT_EQ(check, 1);
	ASSERT_FALSE(shot.empty());

	// lit pixels of the frame inside world rectangles
	const bool f = fbs.r.frgb != NULL;
	// Counts the pixels in a world rectangle whose first channel is above a small threshold. The
	// rectangle is clipped to the frame, so one that lies outside gives 0. Pixels have four
	// channels, hence the index times 4.
	auto lit = [&](rect_t r)
	{
		const rect_t s = sort_rect(to_screen_coord_rect(r));
		long k = 0;
		for (int y = std::max(0, (int)s.p0.y); y < std::min(fbs.h, (int)s.p1.y); y++)
			for (int x = std::max(0, (int)s.p0.x); x < std::min(fbs.w, (int)s.p1.x); x++)
			{
				const size_t i = (size_t)y * fbs.w + x;
				k += f ? ((const float *)shot.data())[i * 4] > 0.01f
				       : ((const uint16_t *)shot.data())[i * 4] > 300;
			}
		return k;
	};
	const xy_t moved = sub_xy(layout.offset, start_offset);
	// The box is looked for in the left end of the element, from 0.15 to 0.85, with a margin that
	// keeps its surroundings out.
	const rect_t b = area(11);
	EXPECT_GT(lit(rect(add_xy(b.p0, xy(0.15, 0.15)), xy(b.p0.x + 0.85, b.p1.y - 0.15))), 0); // the checked box
	EXPECT_GT(lit(area(13)), 0);                                                             // the typed text
	// Taking the drag off the present corner gives the place where the window began, which must be
	// dark now.
	EXPECT_EQ(lit(make_rect_centred(sub_xy(xy(area(0).p0.x, area(0).p1.y), moved), xy(0.6, 0.6))), 0);
	EXPECT_GT(lit(make_rect_centred(xy(area(0).p0.x, area(0).p1.y), xy(0.6, 0.6))), 0); // the moved window's corner

	// SDL closes its window and connection while the X server still runs; the server is stopped
	// last.
	sdl_quit_actions();
	free_gui_layout(&layout);
	window_manager_free();
	kill(xvfb, SIGTERM);
	// Collects the ended server so that no zombie process stays behind.
	waitpid(xvfb, NULL, 0);
}
