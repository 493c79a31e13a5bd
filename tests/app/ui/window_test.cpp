// The editor's window and screen buffers on SDL's offscreen driver, and the pointer bridge with fake input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/ui/view_render.h"
#include "app/ui/window.h"
#include "tests/vantorlib/gui/input_fixture.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/ctrl_button.h"
#include "vantorlib/gui/sdl_window.h"

// SDL's offscreen driver loads Mesa's EGL, whose allocations are its own and which it unloads before the leak
// check could name it: leak checking pauses while the window exists.
extern "C" void __lsan_disable(void) __attribute__((weak));
extern "C" void __lsan_enable(void) __attribute__((weak));

TEST(EditorWindow, FirstStartSizesFromTheDisplayAndBuffersGrow)
{
	if (__lsan_disable) __lsan_disable();
	const char *driver = getenv("SDL_VIDEODRIVER");
	const std::string saved_driver = driver ? driver : "";
	setenv("SDL_VIDEODRIVER", "offscreen", 1);
	setenv("SDL_RENDER_DRIVER", "software", 1);
	const int w0 = SCRN_W, h0 = SCRN_H;
	SCRN_W = SCRN_H = 0; // no stored window dimensions
	fb = &fbs;
	void *a = NULL, *b = NULL;
	ASSERT_EQ(graphics_init_window_sdl(&a, &b), 1);
	EXPECT_GT(SCRN_W, 0);
	EXPECT_GT(SCRN_H, 0);
	EXPECT_EQ(a, sfb0);
	EXPECT_EQ(b, sfb1);
	EXPECT_GE(sfb_capacity, (int64_t)SCRN_W * SCRN_H);
	sfb0[sfb_capacity - 1] = 7; // the whole room is writable

	// a window larger than display 0
	const int64_t before = sfb_capacity;
	ASSERT_EQ(screen_buffers_fit(NULL, SCRN_W * 2, SCRN_H + 10), 1);
	EXPECT_GT(sfb_capacity, before);
	sfb1[sfb_capacity - 1] = 7;
	EXPECT_EQ(screen_buffers_fit(NULL, 10, 10), 1); // smaller: kept

	screen_buffers_free();
	sdl_quit_actions();
	free_raster(&fbs.r);
	fbs.w = fbs.h = 0;
	SCRN_W = w0;
	SCRN_H = h0;
	setenv("SDL_VIDEODRIVER", saved_driver.c_str(), 1);
	if (__lsan_enable) __lsan_enable();
}

class PointerBridge : public InputTest
{
      public:
	int x = 0, y = 0, buttons = 0, wheel = 0, middle = 0;
	// One frame: the bridge first, then a toolkit control over the pointer's area when control is set.
	void step(std::vector<vn_event_t> events, int control, int menu_open = -1)
	{
		frame(events);
		old_gui_input_surface_and_conversion(&x, &y, &buttons, menu_open, &wheel, &middle);
		if (control)
		{
			ctrl_button_state_t st{};
			ctrl_button_invis(&st, make_rect_centred(to_world_coord_xy(xy(50, 40)), xy(2, 2)));
		}
	}
};

TEST_F(PointerBridge, ReportsThePointerOnlyOffTheToolkitsControls)
{
	step({}, 0);
	step({}, 0);
	EXPECT_EQ(x, 50);
	EXPECT_EQ(y, 40);
	step({button(1, 1)}, 0);
	EXPECT_EQ(buttons & 1, 1);

	// a drag that began on the document keeps reporting while it crosses a control
	step({}, 1);
	step({}, 1);
	EXPECT_EQ(x, 50);
	EXPECT_EQ(buttons & 1, 1);
	step({button(0, 1)}, 1);
	step({}, 1);

	// over the control without a press: hidden from the editor
	EXPECT_EQ(x, -1000);
	EXPECT_EQ(y, -1000);
	EXPECT_EQ(buttons, 0);
	step({button(1, 1)}, 1);
	EXPECT_EQ(buttons, 0);
	step({button(0, 1)}, 1);

	// with a menu open the position is always reported
	step({}, 1, 0);
	EXPECT_EQ(x, 50);
	step({}, 0);
	step({}, 0);
	step({button(1, 3)}, 0);
	EXPECT_EQ(buttons, 2);
	step({button(0, 3)}, 0);
	EXPECT_EQ(buttons, 0);
}
