// Controls placed by a layout: each member takes its element's world area, label, colour and type data and runs
// the plain control there. In the layout editor's edit mode every member first lets the editor select, move and
// resize the element, and its own control then never takes the pointer. Getters and setters of element data and
// the editor's services for elements a window never draws. Main thread only.
#pragma once

#include "vantorlib/graphics/blending.h"
#include "vantorlib/gui/controls.h"
#include "vantorlib/gui/ctrl_id.h"
#include "vantorlib/gui/knob.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/text_edit.h"

// The edit-mode hook: steps bit 1 before the control, bit 2 after it; 1 means do not draw the element.
int ctrl_fromlayout_resizing(gui_layout_t *layout, int id, int steps);

int ctrl_button_fromlayout_offset(gui_layout_t *layout, int id, xy_t offset);
int ctrl_button_fromlayout(gui_layout_t *layout, int id);
int ctrl_button_invis_fromlayout_offset(ctrl_button_state_t *state, gui_layout_t *layout, int id, xy_t offset);
int ctrl_button_invis_fromlayout(ctrl_button_state_t *state, gui_layout_t *layout, int id);
int ctrl_checkbox_fromlayout(int *state, gui_layout_t *layout, int id);
// Checked when *state is id + id_offset; a click sets it so.
int ctrl_radio_fromlayout_offset(int *state, gui_layout_t *layout, int id, int id_offset, xy_t offset);
int ctrl_radio_fromlayout(int *state, gui_layout_t *layout, int id);
int ctrl_knob_fromlayout(double *value, gui_layout_t *layout, int id);
// The text field's event code (TE_RET_*).
int ctrl_textedit_fromlayout_in_rect(gui_layout_t *layout, int id, rect_t r);
int ctrl_textedit_fromlayout(gui_layout_t *layout, int id);
int ctrl_selmenu_fromlayout(gui_layout_t *layout, int id);
void draw_selmenu_entry_fromlayout(int index, const char *text, gui_layout_t *layout, int id);
void draw_label_fromlayout_in_rect(gui_layout_t *layout, int id, int mode, rect_t r);
void draw_label_fromlayout(gui_layout_t *layout, int id, int mode);
void draw_text_block_fromlayout_in_rect(gui_layout_t *layout, int id, const char *text, int mode, double threshold,
                                        rect_t r);
void draw_text_block_fromlayout(gui_layout_t *layout, int id, const char *text, int mode, double threshold);
void draw_text_at_scale_fromlayout_in_rect(gui_layout_t *layout, int id, const char *text, int mode, double scale,
                                           rect_t r);
void draw_text_at_scale_fromlayout(gui_layout_t *layout, int id, const char *text, int mode, double scale);
// kind 0 outline at the frame intensity, 1 filled, 2 a black rectangle.
void draw_rect_fromlayout_blending(int kind, blend_func_t blend, gui_layout_t *layout, int id);
void draw_rect_fromlayout(int kind, gui_layout_t *layout, int id);

// Element data.
void gui_set_control_label(const char *text, gui_layout_t *layout, int id);
void gui_printf_to_label(gui_layout_t *layout, int id, int append, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
int print_to_layout_label(gui_layout_t *layout, int id, const char *format, ...) __attribute__((format(printf, 3, 4)));
void gui_set_control_colour(lrgb_t colour, gui_layout_t *layout, int id);
int print_to_layout_textedit(gui_layout_t *layout, int id, int clear_history, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
int print_to_layout_textedit_append(gui_layout_t *layout, int id, int clear_history, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
textedit_t *get_textedit_fromlayout(gui_layout_t *layout, int id);
char *get_textedit_string_fromlayout(gui_layout_t *layout, int id);
void set_cur_textedit_fromlayout(gui_layout_t *layout, int id);
knob_t *get_knob_data_fromlayout(gui_layout_t *layout, int id);
void set_knob_circularity_fromlayout(int circular, gui_layout_t *layout, int id);
void gui_layout_selmenu_set_open(int open, gui_layout_t *layout, int id);
void gui_layout_selmenu_set_count(int count, gui_layout_t *layout, int id);
void gui_layout_selmenu_set_entry_id(int entry, gui_layout_t *layout, int id);
int get_selmenu_selid_fromlayout(gui_layout_t *layout, int id);
// Position and size (through value references) to the nearest multiple of 1/n.
void gui_round_elem_posdim(gui_layout_t *layout, int id, double n);

// Default controls for the elements the window never drew, and the code that would draw them (NULL: none).
void gui_layout_unimplemented_elems(gui_layout_t *layout);
char *gui_layout_make_code_for_unimp_elem(gui_layout_t *layout);
