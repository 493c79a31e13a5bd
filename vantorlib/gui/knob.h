// The knob control's data: a real number between a minimum and a maximum turned on a dial, with its mapping,
// value text and the text field that takes a typed value. The knob's own layout source places its texts.
#pragma once

#include <cstdint>

#include "vantorlib/gui/ctrl_id.h"
#include "vantorlib/graphics/raster.h"
#include "vantorlib/gui/knob_mappings.h"
#include "vantorlib/gui/text_edit.h"

struct knob_t;
typedef void (*knob_print_func_t)(char *text, struct knob_t *knob, double value);
typedef double (*knob_parse_func_t)(const char *string, struct knob_t *knob);

struct knob_t
{
	char *name;                       // shown under the dial
	char *fmt;                        // printf format of the value text, NULL for "%.2f"
	char *unit;                       // shown under the name
	char text[32];                    // value text of the last frame
	knob_func_t func;                 // knobf_linear by default
	double min, max;                  //
	double default_value;             // after a double click, or for a NaN value
	double args[4];                   // parameters of the mapping
	knob_mouse_state_t mouse;         // this frame's mouse result
	textedit_t edit;                  // the value's text field
	int32_t edit_open;                // the text field is shown
	int32_t circular;                 // the value wraps around
	knob_print_func_t print_func;     // optional value text
	knob_print_func_t edit_text_func; // optional text opened in the text field
	knob_parse_func_t parse_func;     // optional; the expression evaluator otherwise
	int32_t arg_count;                // arguments given by a layout
};
typedef struct knob_t knob_t;

// Clears the knob and sets the six fields; the text field's scale is not limited.
void make_knob(knob_t *knob, char *name, knob_func_t func, char *fmt, double default_value, double min, double max);

// The knob's layout in layout text: 0 the whole knob (-1, -1)-(1, 1), 10 the text field, 11 the value text, 20
// and 21 the name, 30 and 31 the unit (the second of each for a circular knob).
enum
{
	ctrl_knob_layout_line_count = 42
};
extern const char *const ctrl_knob_layout_src[ctrl_knob_layout_line_count];

struct gui_layout_t;

// One frame of a knob in a world box: 0 nothing, 1 the value was set (a drag ended elsewhere, a double click, a
// typed value), 2 it is changing during a drag. A NULL value shows and turns the default; a NaN is replaced by it.
int ctrl_knob(double *value, knob_t *knob, lrgb_t colour, rect_t box);

// Deferred drawing over every window: the knob enlarged while it turns, its value field, a value text.
void knob_draw_on_top(gui_layout_t *layout, knob_t *knob, rect_t *area, lrgb_t *colour, double *ratio);
void knob_te_draw_on_top(textedit_t *te, rect_t *area, lrgb_t *colour);
void knob_value_draw_on_top(const char *text, double *scale, rect_t *area, lrgb_t *colour);

// The knob's layout, made on first use.
gui_layout_t *ctrl_knob_layout(void);
