// Knob mapping functions between a value and the dial's ratio 0 to 1, their name tables, the cubic ramp solver and
// the size curve of a control's drawing intensity.
#pragma once

#include "vantorlib/geometry/rect.h"

// mode 1 turns a value x into a ratio, mode 0 a ratio x into a value; args holds the function's parameters.
typedef double (*knob_func_t)(double *args, int mode, double x, double min, double max);

double knobf_linear(double *args, int mode, double x, double min, double max);
double knobf_log(double *args, int mode, double x, double min, double max);
double knobf_recip(double *args, int mode, double x, double min, double max);
double knobf_dboff(double *args, int mode, double x, double min, double max);    // ratio 0 is -inf dB
double knobf_logoff(double *args, int mode, double x, double min, double max);   // args[0] offset
double knobf_tan(double *args, int mode, double x, double min, double max);      // args[0] scale
double knobf_cubiclog(double *args, int mode, double x, double min, double max); // centre, linear, cubic term

enum
{
	knob_func_count = 7
};
extern const char *const knob_func_name[knob_func_count];
extern const knob_func_t knob_func_array[knob_func_count];

// The function of that name; NULL for a NULL or empty name or one not in the table.
knob_func_t knob_func_name_to_ptr(const char *name);
// The name of that function, or NULL.
const char *knob_func_ptr_to_name(knob_func_t func);

// Exact ends: mode 1 maps min to 0 and max to 1, mode 0 maps 0 to min and 1 to max (the lower end is none for
// knobf_dboff). Replaces *x and returns 1 on an end, else 0.
int handle_knobf_edge_cases(knob_func_t func, double *x, int mode, double min, double max);

// The real t with a t^3 + b t + c = y: linear when a is 0, the root nearest 0 when there are three.
double cubic_ramp_inverse(double y, double a, double b, double c);
// The same, preferring a root within [lo, hi] (else the one nearest to that range).
double cubic_ramp_inverse_in_range(double y, double a, double b, double c, double lo, double hi);

// Drawing intensity of a control by its size on screen: 0 for no size, about 0.81 at s = 1, 1 from about 1.5.
double ctrl_intensity_curve(double s);
// The curve with s = sqrt(|w h|) x screen scale / (12 sqrt 2) of a world box.
double rect_ctrl_intensity_scale(rect_t box);

// 1 when a control's smaller side (world units) is under 3 pixels at the framebuffer's pixel ratio.
int ctrl_is_too_small(double side);
