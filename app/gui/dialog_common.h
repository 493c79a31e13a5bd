// What the editor's dialogs share: the window frame in the editor's style, making a dialog's layout from its
// text, the layout editor's grid, and the four arguments the main loop passes to the dialogs it registers.
//
// A dialog is a window function of the window manager, registered every frame with an int as its window state
// (0 closed, 1 open, 2 in its first frame); a dialog opened from the menus uses its request flag in key as that
// state. Each frame it makes its layout, draws its frame, then its controls with the *_fromlayout functions,
// and closes itself by setting its state to 0. A dialog given gui_drawn sets it to 1 in every frame it is shown.
// Main thread only.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/gui/flwindow.h"
#include "vantorlib/gui/layout.h"

struct sound_t; // the main window's control array is control_t (app/gui/controls.h)

// The four arguments of the dialogs the main loop registers, in this order.
enum
{
	DIALOG_ARG_SOUND = 0,        // sound_t *
	DIALOG_ARG_CTRL = 1,         // control_t * (the main window's control array)
	DIALOG_ARG_SCREEN_DIRTY = 2, // int *
	DIALOG_ARG_GUI_DRAWN = 3,    // int *
	DIALOG_ARG_COUNT = 4,
};

// The window frame of every editor dialog: on the record's first use the defaults, no pin checkbox, the given
// title height (layout units), shadow 0.85, a very dark blue background, the title in (gui_col_def + background)
// x 2/3 and a black frame; then the frame around element id of layout, with no parent area. state NULL: no close
// button.
void draw_dialog_window_fromlayout_glimmerquill(flwindow_t *window, int *state, gui_layout_t *layout, int id,
                                                double title_height);

// The layout from its text held in the program: placed with scale and offset (layout units) before its first
// making, parsed once, registered under name.
void dialog_make_layout(gui_layout_t *layout, const char *const *lines, int line_count, const char *name, double scale,
                        xy_t offset);

// The unit grid over the layout in gui_col_def x 0.25 while the layout editor has it selected.
void dialog_draw_layout_grid(gui_layout_t *layout);

// The world area of a text field placed in inserted rectangle k of the text drawn last in this frame, from half
// the rectangle's height below the baseline to one and a half above it; all NaN while k is unset.
rect_t dialog_insert_field_rect(int k);

// Sets *gui_drawn to 1 (NULL: nothing).
static inline void dialog_set_gui_drawn(int *gui_drawn)
{
	if (gui_drawn) *gui_drawn = 1;
}
