// What the input state asks of the system and hands on to the rest of the toolkit, as replaceable functions:
// the pointer poll, the window's rectangle, the modifiers, the pointer lock and warp, the cursor, the clock, and
// the hooks that take typed text, the loss of text focus and the per-frame reset of text inserts.
// Tests swap input_sys for fakes; the defaults call SDL through the platform layer.
#pragma once

#include <cstdint>

#include "vantorlib/geometry/rect.h"

typedef struct
{
	uint32_t (*global_mouse_state)(int *x, int *y); // desktop position; bits 0 left, 1 middle, 2 right
	recti_t (*window_rect)(void);                   // the program window's inclusive rectangle on the desktop
	int (*mod_state)(void);                         // KMOD_* bits
	void (*set_relative_mode)(int on);
	void (*warp_in_window)(int x, int y);
	void (*show_cursor)(int on);
	void (*raise_window)(void);
	double (*time)(void); // seconds, monotonic
} input_sys_t;

typedef struct
{
	void (*text_input)(const char *utf8); // typed text for the field with the keyboard focus
	void (*left_press)(void);             // a left press takes the keyboard focus from the text field
	void (*frame_reset)(void);            // the frame's text insert rectangles become unset
} input_hooks_t;

extern input_sys_t input_sys;
extern input_hooks_t input_hooks; // all NULL until text fields install theirs

// The system's own functions (SDL, the program window fb->window, get_time_hr).
input_sys_t input_sys_default(void);
