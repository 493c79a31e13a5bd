// A ready-made main loop for programs built on the library, the on-screen zoom buttons and the options dialog of
// the OpenCL drawing mode. Main thread only.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/view.h"

typedef struct
{
	volatile int *exit_flag; // NULL: an internal flag
	const char *title;
	void (*func)(void); // the program's frame
	int drawing_mode;   // fb.use_drawq
	int maximise;
	int gui_toolbar; // the layout editor's toolbar
	int use_system_cursor;
	xyi_t wind_dim; // (0, 0): sized from display 0
} vn_main_loop_settings_t;

// Runs frames until the exit flag is set (SDL_QUIT sets it); returns at once when called again with it set.
void vn_sdl_standard_main_loop(vn_main_loop_settings_t settings);
// One frame of the loop's input step: pre-event ageing, every polled event, Alt+Return, typed text, post-event.
// Returns 1 when a quit event arrived.
int vn_standard_input_step(void);
// The frame's end: the toolbar when asked, the window manager, the cursor and the presentation.
void vn_standard_frame_end(int gui_toolbar, int use_system_cursor);

// The zoom overlay's buttons (the view's overlay flag shows them).
void zoom_overlay_control(zoom_t *z);
// The OpenCL/GL options dialog, a window function reading cur_wind_on.
void dialog_cl_gl_interop_options(void);
