// The floating frame of a window around a layout: title bar to move it, corner handle to resize it, close button,
// pin checkbox, shadow and background; a pinned window keeps its place and size on screen. Main thread only.
#pragma once

#include "vantorlib/gui/ctrl_drag.h"
#include "vantorlib/gui/layout.h"

typedef struct
{
	int made, pinned, no_resize, no_pin, docked_background;
	ctrl_drag_state_t title_drag, resize_drag;
	lrgb_t bg_col, title_col, frame_col, close_hover_col, close_down_col, text_col, close_glyph_col;
	double title_height; // layout units
	double shadow_intensity, bg_intensity;
	xy_t pinned_offset, default_pinned_offset;
	xy_t fit_ratio;
	double pinned_scale; // 0: to be taken from the layout
	double default_pinned_scale;
} flwindow_t;

// The defaults, only while made is 0.
void flwindow_init_defaults(flwindow_t *win);
// Pinned, only while made is 0.
void flwindow_init_pinned(flwindow_t *win);
// Draws and operates the frame of layout around element id (its label the title). state: the window's on/off
// variable (NULL: always on, no close button); parent_area: the docking area (NULL: top-level).
void draw_dialog_window_fromlayout(flwindow_t *win, int *state, rect_t *parent_area, gui_layout_t *layout, int id);
