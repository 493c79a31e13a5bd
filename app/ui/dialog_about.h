// The About dialog: name and version, build date, the maker's notice and whether OpenCL serves the layer
// convolution. Layout, texts and the window function; main thread.
#pragma once

#include <cstdint>
#include <string>

#include "app/commands/controls.h"
#include "vantorlib/gui/layout.h"

struct sound_t;

extern const char *const about_layout_src[];
extern const int about_layout_line_count;

extern const char *const about_name_version; // "Glimmerquill 1.12.0"

// "Compiled on %s at %s" from the compiler's date text ("Mmm dd yyyy") and time ("hh:mm:ss").
std::string about_build_line(const char *date_macro, const char *time_macro);
// The maker's notice, ending with the build year.
std::string about_notice(const char *date_macro);
// The OpenCL line for init_opencl's result (0: a usable context) and the kind of the context's device
// (CL_DEVICE_TYPE_* bits; a GPU unless given), named as it is.
const char *about_opencl_line(int init_opencl_result, uint64_t device_type = 4 /* CL_DEVICE_TYPE_GPU */);

// The compiler's date ("Mmm dd yyyy") and time ("hh:mm:ss") of this build, fixed when it was compiled.
extern const char *const about_compile_date;
extern const char *const about_compile_time;

// The four label texts as the dialog fills them the first time (this tries OpenCL, setting it up if need be).
typedef struct
{
	std::string name, build, notice, opencl;
} about_texts_t;
about_texts_t about_texts(void);

// The window function; window state key[KEY_ABOUT_DIALOG]. The labels are filled the first time, the window goes
// back to its place at every opening.
void dialog_about(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn);
void dialog_about_wf(void *const *args, int argc);
gui_layout_t *dialog_about_layout(void);
