// Rows of checkboxes, radios and knobs at regular steps, a knob beside a checkbox row, and a selection over a
// sequence of items (click, range and toggle). Main thread only.
#pragma once

#include <cstdint>

#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/raster.h"
#include "vantorlib/gui/knob.h"

typedef struct
{
	uint8_t *flags; // non-zero: selected
	int32_t alloc;
	int32_t count;
	int32_t anchor; // -1 for none
	int32_t last;
} seq_selection_t;

// The common state of n checkboxes: 0 for n < 1, the value of all when equal, else 2 (mixed).
int get_state_checkbox_array(const int *states, int n);
// Control i in box moved by i * (step_x, step_y), label labels[i], colour colours[i % colour_count].
int ctrl_array_checkbox(int *states, int n, const char *const *labels, const lrgb_t *colours, int colour_count,
                        double step_x, double step_y, rect_t box);
// A checkbox for the whole row in box, then the row one step further; the row's result.
int ctrl_array_checkbox_with_all(int *states, int n, const char *all_label, lrgb_t all_colour,
                                 const char *const *labels, const lrgb_t *colours, int colour_count, double step_x,
                                 double step_y, rect_t box);
// 1 when the selection changed.
int ctrl_array_radio(int *selected, int n, const char *const *labels, const lrgb_t *colours, int colour_count,
                     double step_x, double step_y, rect_t box);
// The OR of the knobs' results.
int ctrl_array_knob(double *values, knob_t *knobs, int n, const lrgb_t *colours, int colour_count, double step_x,
                    double step_y, rect_t box);
// A knob of side s/8 beside a checkbox row.
int ctrl_checkbox_subknob(double *value, knob_t *knob, lrgb_t colour, double s, int row, int subrow, rect_t box);

void init_seq_selection(seq_selection_t *sel, int n);
void free_seq_selection(seq_selection_t *sel);
// A click on index: alone it selects only index; range extends from the anchor; toggle inverts index.
void seq_selection_click_process(seq_selection_t *sel, int index, int range, int toggle);
int seq_selection_sel_count(const seq_selection_t *sel);
int seq_selection_find_first(const seq_selection_t *sel);
int seq_selection_find_last(const seq_selection_t *sel);
