// What the editor's dialogs share: the window frame in the editor's style, making a dialog's layout from its
// text, the layout editor's grid, and the four arguments the main loop passes to the dialogs it registers.
//
// A dialog is a window function of the window manager, registered every frame with an int as its window state
// (0 closed, 1 open, 2 in its first frame); a dialog opened from the menus uses its request flag in key as that
// state. Each frame it makes its layout, draws its frame, then its controls with the *_fromlayout functions,
// and closes itself by setting its state to 0. A dialog given gui_drawn sets it to 1 in every frame it is shown.
// Main thread only.
#pragma once

#include <string>

#include "app/commands/controls.h"
#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/gui/flwindow.h"
#include "vantorlib/gui/layout.h"

struct sound_t;

// The four arguments of the dialogs the main loop registers, in this order.
enum
{
	DIALOG_ARG_SOUND = 0,        // sound_t *
	DIALOG_ARG_CTRL = 1,         // control_t * (the main window's control array)
	DIALOG_ARG_SCREEN_DIRTY = 2, // int *
	DIALOG_ARG_GUI_DRAWN = 3,    // int *
	DIALOG_ARG_COUNT = 4,
};

// A dialog function of the four arguments, and its window manager's form: args holds them in the order above
// (fewer than four: nothing is run).
typedef void (*dialog_func_t)(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn);
void dialog_run_wf(dialog_func_t func, void *const *args, int argc);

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

// Sets *gui_drawn to 1 (NULL: nothing).
static inline void dialog_set_gui_drawn(int *gui_drawn)
{
	if (gui_drawn) *gui_drawn = 1;
}

// A dialog that changes on its own (a fading note) asks to be drawn until time t (get_time_hr seconds); the frame
// draws open dialogs every frame while dialog_animating() says 1, and otherwise only after an event.
void dialog_animate_until(double t);
int dialog_animating(void);

// Closes the running dialog: its request flag key[flag] and the running window's state become 0.
void dialog_close(int flag);

// Where a field goes in inserted rectangle k of the label drawn last: the rectangle with its height changed by
// insert_rect_change_height(-3, 9).
rect_t dialog_inserted_field_rect(int k);

// Puts text into field id of layout, dropping its undo states, when it shows another text (so a field that is
// printed every frame keeps its caret and selection while the text stays the same).
void dialog_set_field_text(gui_layout_t *layout, int id, const char *text);

// A message as a box shows it: each "In function(): " that begins a line or follows ": " (the log keeps them)
// dropped, a line that began with one begun with a capital.
std::string message_for_user(const std::string &said);

// After a line run from the window: when the interpreter refused it, a box titled title says why and that the
// document is as it was (nothing in a batch). 1 when the line was refused.
int show_line_refusal(const char *title);
