// The standard main loop, the zoom overlay and the OpenCL/GL options dialog.
#include "vantorlib/gui/main_loop.h"

#include <cmath>

#include "vantorlib/core/timing.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/flwindow.h"
#include "vantorlib/gui/keyboard.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/layout_editor.h"
#include "vantorlib/gui/layouts/small_dialog_layouts.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/mouse_cursor.h"
#include "vantorlib/gui/sdl_services.h"
#include "vantorlib/gui/sdl_window.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/platform/sdl_events.h"
#include "vantorlib/platform/sdl_window.h"

// Runs a program frame by frame: the input step gathers events into the global mouse record, the
// program's function draws, and the frame end handles windows, the cursor and presentation. The
// zoom overlay and the options dialog are called while a frame is being drawn; they rebuild their
// controls on each call and act on the results at once. The overlay changes a view through the
// global zc, and the dialog edits flags in fb. Both keep their layout in static storage between
// calls.
#define COUNT_OF(a) ((int)(sizeof(a) / sizeof((a)[0])))

enum
{
	SC_RETURN = 40,
	SC_F6 = 63,
	SC_LALT = 226,
	SC_RALT = 230,
};

// Ageing comes before polling, so an edge (2 or -2) set by an event lasts until the next frame's
// ageing. The post-event step comes last, because it turns the motion and presses gathered by the
// loop into world positions.
int vn_standard_input_step(void)
{
	int quit = 0;
	mouse_pre_event_proc(&mouse);
	keyboard_pre_event_proc(&mouse);
	sdl_handle_window_resize(&zc);
	vn_event_t ev;
	while (vn_poll_event(&ev))
	{
		dropfile_event_proc(ev);
		sdl_mouse_event_proc(&mouse, &zc, ev);
		sdl_keyboard_event_proc(&mouse, ev);
		if (ev.type == VN_EV_QUIT) quit = 1;
		vn_event_free(&ev);
	}
	// Testing for 2 makes the toggle happen on the press itself; a held key reads 1 and a
	// repeating one 3.
	if (mouse.key_state[SC_RETURN] == 2 && get_key_state_fusion(SC_LALT, SC_RALT, 0) != -1)
		sdl_toggle_borderless_fullscreen();
	textedit_add(cur_textedit, NULL);
	mouse_post_event_proc(&mouse, &zc);
	return quit;
}

void vn_standard_frame_end(int gui_toolbar, int use_system_cursor)
{
	if (gui_toolbar) gui_layout_edit_toolbar(mouse.key_state[SC_F6] == 2);
	window_manager();
	// mouse_post_event_proc puts cursor_mode back to 0 unless hide_on_move is set, so the request
	// is renewed each frame, before the cursor step reads it.
	if (use_system_cursor) mouse.cursor_mode = 1;
	mousecursor_logic_and_draw();
	sdl_flip_fb();
}

void vn_sdl_standard_main_loop(vn_main_loop_settings_t s)
{
	static volatile int internal_exit;
	static int initialised;
	// The internal flag is static: once a quit has set it, later calls that pass no flag return at
	// once.
	volatile int *exit_flag = s.exit_flag ? s.exit_flag : &internal_exit;
	if (*exit_flag) return;

	// Set-up is attempted once per process, so later calls ignore title, wind_dim, maximise and
	// drawing_mode.
	if (!initialised)
	{
		initialised = 1;
		fb->use_drawq = s.drawing_mode;
		int ok;
		if (s.wind_dim.x == 0 && s.wind_dim.y == 0)
			ok = sdl_graphics_init_autosize(s.title, VN_WINDOW_RESIZABLE, 0);
		else
			ok = sdl_graphics_init_full(s.title, s.wind_dim, xyi(0, 0), VN_WINDOW_RESIZABLE);
		if (!ok)
		{
			*exit_flag = 1;
			return;
		}
		if (s.maximise) vn_window_maximise(fb->window);
		zc = init_zoom(&mouse, drawing_thickness);
		calc_screen_limits(&zc);
		init_mouse();
		if (font == NULL) vector_font_load_from_header();
	}

	while (*exit_flag == 0)
	{
		// The flag is tested between frames, so the frame that receives the quit is still drawn
		// and presented.
		if (vn_standard_input_step()) *exit_flag = 1;
		if (s.func) s.func();
		vn_standard_frame_end(s.gui_toolbar, s.use_system_cursor);
	}
}

// ---- Zoom overlay ----

void zoom_overlay_control(zoom_t *z)
{
	static gui_layout_t layout;
	if (mouse.window_minimised > 0) return;
	if (z == NULL || z->overlay_on == 0) return;

	// Placing the layout at the view's centre and dividing its scale by the zoom cancels the view
	// transform, so the buttons keep their place and size on screen. At zoomscale 4 the layout
	// scale is 0.25.
	layout.offset = z->offset_u;
	layout.scale = 1. / z->zoomscale;
	make_gui_layout(&layout, zoom_overlay_layout_src, COUNT_OF(zoom_overlay_layout_src), "Zoom control overlay");

	// Opposite direction buttons add up to 0, while for zoom button 21 overrides 20.
	double x = 0., y = 0., zoom = 0.;
	if (ctrl_button_fromlayout(&layout, 10)) y += 1.;
	if (ctrl_button_fromlayout(&layout, 11)) y -= 1.;
	if (ctrl_button_fromlayout(&layout, 12)) x -= 1.;
	if (ctrl_button_fromlayout(&layout, 13)) x += 1.;
	if (ctrl_button_fromlayout(&layout, 20)) zoom = -1.;
	if (ctrl_button_fromlayout(&layout, 21)) zoom = 1.;

	if (x != 0. || y != 0. || zoom != 0.)
	{
		// Dividing by zoomscale keeps the step equal on screen: about 1.67 world units at
		// zoomscale 1, 0.83 at 2. A zoom step multiplies the scale by exp2(0.5), about 1.41, so
		// two steps double it.
		const double k = (5. / 3.) / z->zoomscale;
		const double nx = z->offset_u.x + x * k, ny = z->offset_u.y + y * k,
		             ns = z->zoomscale * exp2(zoom / 2.);
		if (z == &zc)
			change_zoom(nx, ny, ns);
		else
		{
			// change_zoom takes no view argument, so another view is swapped into zc for the call,
			// copied back with its changes, and zc is then restored.
			const zoom_t saved = zc;
			zc = *z;
			change_zoom(nx, ny, ns);
			*z = zc;
			zc = saved;
		}
		// The same pixel now lies over another world point, so both positions are recomputed from
		// pos_px.
		mouse.pos = mouse.press_pos = to_world_coord_xy(mouse.pos_px);
	}
}

// ---- OpenCL/GL options ----

void dialog_cl_gl_interop_options(void)
{
	static gui_layout_t layout;
	static flwindow_t win;
	static int test_pattern, counter;
	make_gui_layout(&layout, cl_gl_options_layout_src, COUNT_OF(cl_gl_options_layout_src), "CL/GL options");
	if (mouse.window_minimised > 0) return;

	flwindow_init_defaults(&win);
	draw_dialog_window_fromlayout(&win, cur_wind_on, NULL, &layout, 0);
	// in the direct mode these only set the framebuffer's flags
	ctrl_checkbox_fromlayout(&fb->opt_clfinish, &layout, 10);
	ctrl_checkbox_fromlayout(&fb->opt_glfinish, &layout, 11);
	ctrl_checkbox_fromlayout(&fb->opt_interop_sync, &layout, 12);
	ctrl_checkbox_fromlayout(&test_pattern, &layout, 13);

	double dt = 0.;
	// A frame time needs two presentation stamps; without them dt stays 0.
	if (fb->timing && fb->timing_as >= 2 && fb->timing_count >= 2)
	{
		// The double modulo keeps i within 0 to timing_as - 1 even for a negative index, and j is
		// the entry before it with wrap-around. With timing_as 8 and timing_index 16, i is 0 and j
		// is 7.
		const int i = ((fb->timing_index % fb->timing_as) + fb->timing_as) % fb->timing_as;
		const int j = (i + fb->timing_as - 1) % fb->timing_as;
		dt = fb->timing[i].t[FRAME_T_PRESENTED] - fb->timing[j].t[FRAME_T_PRESENTED];
	}
	const double period = fps_estimate_2speeds(0, dt);
	// The test avoids a division by zero; a period of 0.02 s prints 50.0 FPS.
	print_to_layout_label(&layout, 20, "%.1f FPS", period > 0. ? 1. / period : 0.);
	print_to_layout_label(&layout, 21, "CL_DEVICE_PREFERRED_INTEROP_USER_SYNC is %s",
	                      fb->interop_user_sync ? "true" : "false");
	draw_label_fromlayout(&layout, 20, 1);
	draw_label_fromlayout(&layout, 21, 1);

	if (test_pattern)
	{
		// Each call lights one cell of a 3 by 3 block, going through a column before moving to the
		// next: counter 5 gives column 1, row 2.
		counter = (counter + 1) % 9;
		const xy_t c = xy(counter / 3, counter % 3);
		const rect_t cell = rect(add_xy(layout.offset, mul_xy(c, set_xy(layout.scale))),
		                         add_xy(layout.offset, mul_xy(add_xy(c, set_xy(1.)), set_xy(layout.scale))));
		draw_rect_full(sort_rect(to_screen_coord_rect(cell)), drawing_thickness,
		               lrgb_t{16384, 16384, 16384, 32768}, blend_add, 1.);
	}
}
