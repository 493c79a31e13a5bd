// The sound analysis parameters dialog: edits the analysis parameters of the next sound load, shows whether each
// equals its saved default, resets to it, saves new defaults (globals and preferences) or restores the built-in
// ones, chooses the channel and shows the height of the image the parameters give. Main thread only.
#pragma once

#include "app/engine/loader.h"
#include "vantorlib/gui/layout.h"

struct sound_t;

// The window function (window state: the running window's); it edits sound->anal_params.
void dialog_analysis_param(sound_t *sound);
// The window manager's form: args[0] is the sound state.
void dialog_analysis_param_wf(void *const *args, int argc);

// The contents layout (tests).
gui_layout_t *dialog_analysis_layout(void);

// The saved default (the global) of field 220, 221, 230, 240, 250, 260 or 270; 0 for another ID.
double get_anal_default_value(int id);
// The built-in default of those fields; 0 for another ID.
double get_anal_hardcoded_default_value(int id);
// Prints the seven parameters with "%g" into the fields 220, 221, 230, 240, 250, 260, 270.
void print_anal_values_to_layout(gui_layout_t *layout, sound_t *sound);
// Sanitises the parameters, copies them into the globals and writes the six analysis preferences.
void save_anal_default_values(sound_t *sound);
// The built-in defaults into the parameters and the fields.
void restore_anal_hardcoded_default_values(gui_layout_t *layout, sound_t *sound);

// The image height the parameters give: round(bpo log2(max / min) + 1) in single precision (1 when the logarithm
// is not positive); 0 when min_freq <= 0, max_freq <= min_freq or bpo <= 0 (unknown).
int anal_image_height(float min_freq, float max_freq, float bpo);
// The height label's text for those parameters: "Image height: %d px" or "Image height: unknown".
void anal_height_text(char *out, size_t size, const analysis_params_t *p);
