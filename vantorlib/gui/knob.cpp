// The knob control.
#include "vantorlib/gui/knob.h"

#include <cstring>

void make_knob(knob_t *knob, char *name, knob_func_t func, char *fmt, double default_value, double min, double max)
{
	memset(knob, 0, sizeof(*knob));
	knob->name = name;
	knob->func = func;
	knob->fmt = fmt;
	knob->default_value = default_value;
	knob->min = min;
	knob->max = max;
	knob->edit.max_scale = 1e30;
}

const char *const ctrl_knob_layout_src[ctrl_knob_layout_line_count] = {
    "elem 0",  "type none", "pos\t0\t0",         "dim\t2",          "off\t0;6",    "",
    "elem 10", "type none", "pos\t0\t0",         "dim\t1;6\t0;8",   "off\t0;6",    "",
    "elem 11", "type none", "pos\t0\t0",         "dim\t1;5\t0;9",   "off\t0;6",    "",
    "elem 20", "type none", "pos\t0\t-0;10",     "dim\t1;2\t0;6",   "off\t0;6",    "",
    "elem 21", "type none", "pos\t0\t-0;6;4",    "dim\t0;10\t0;4",  "off\t0;6",    "",
    "elem 30", "type none", "pos\t0\t-0;3;6",    "dim\t1;6\t0;2;6", "off\t0;6\t1", "",
    "elem 31", "type none", "pos\t0;10\t-0;3;6", "dim\t0;5\t0;2;6", "off\t1",      "",
};
