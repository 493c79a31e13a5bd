/*
 * Drives the view overlay and the CL/GL options dialog with simulated clicks. The click helper
 * runs the drawing callback in three frames (hover, press, release), since the widgets act on
 * state carried between frames. State lives in the globals zc, mouse and fb, so the expected
 * values build on the clicks before them.
 */
#include <cmath>
#include <cstring>

#include "big_input_fixture.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/main_loop.h"
#include "vantorlib/gui/window_manager.h"

class OverlayTest : public BigInputTest
{
      public:
	void click(xy_t p, const std::function<void()> &f)
	{
		move_to(p);
		step(), f();
		press(), step(), f();
		release(), step(), f();
	}
};

TEST_F(OverlayTest, ZoomButtonsPanAndZoom)
{
	auto run = [] { zoom_overlay_control(&zc); };
	run(); // hidden: nothing registers
	EXPECT_EQ(mouse.ctrl_id->stack_count, 0);
	zc.overlay_on = 1;
	// At zoom 1 one click pans by 5/3; after the + click the same step is divided by the new
	// scale, √2.
	click(xy(3, 0), run); // the right arrow
	EXPECT_NEAR(zc.offset_u.x, 5. / 3., 1e-12);
	EXPECT_NEAR(zc.offset_u.y, 0, 1e-12);
	EXPECT_NEAR(zc.zoomscale, 1, 0);
	// the overlay follows the view: its + button is at (2, 3) from the centre at scale 1/zoom
	click(add_xy(zc.offset_u, xy(2, 3)), run);
	EXPECT_NEAR(zc.zoomscale, sqrt(2.), 1e-12);
	EXPECT_NEAR(zc.offset_u.x, 5. / 3., 1e-12);
	click(add_xy(zc.offset_u, xy(0, -3. / zc.zoomscale)), run); // down arrow, placed at the new scale
	EXPECT_NEAR(zc.offset_u.y, -(5. / 3.) / sqrt(2.), 1e-12);
	// The pointer's world position must follow the moved view although its pixel position did not
	// change.
	EXPECT_NEAR(mouse.pos.x, to_world_coord_x(mouse.pos_px.x), 1e-9);
}

static void clgl_window(void *const *, int) { dialog_cl_gl_interop_options(); }

TEST_F(OverlayTest, InteropOptionsSetTheFramebufferFlags)
{
	int on = 1;
	gui_layout_t *shown = nullptr;
	auto run = [&]
	{
		window_register(1, clgl_window, NULL, &on, 0, rect(xy(NAN, NAN), xy(NAN, NAN)));
		window_manager();
		for (int i = 0; i < layout_reg.count; i++)
			if (strcmp(layout_reg.entry[i].name, "CL/GL options") == 0) shown = layout_reg.entry[i].layout;
	};
	gui_layout_registry_reset();
	run();
	run();
	ASSERT_NE(shown, nullptr);
	EXPECT_NE(strstr(shown->elem[20]->label, " FPS"), nullptr);
	EXPECT_STREQ(shown->elem[21]->label, "CL_DEVICE_PREFERRED_INTEROP_USER_SYNC is false");
	// Saved first so that the toggle check works from either starting value.
	const int before = fb->opt_clfinish;
	click(get_rect_centre(gui_layout_elem_comp_area_os(shown, 10, xy(0, 0))), run);
	EXPECT_EQ(fb->opt_clfinish, !before);
	window_manager_free();
}
