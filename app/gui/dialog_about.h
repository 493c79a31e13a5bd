// The About dialog: name and version, build date, the maker's notice and whether OpenCL serves the layer
// convolution. Layout and texts.
#pragma once

#include <string>

extern const char *const about_layout_src[];
extern const int about_layout_line_count;

extern const char *const about_name_version; // "Glimmerquill 1.12.0"

// "Compiled on %s at %s" from the compiler's date text ("Mmm dd yyyy") and time ("hh:mm:ss").
std::string about_build_line(const char *date_macro, const char *time_macro);
// The maker's notice, ending with the build year.
std::string about_notice(const char *date_macro);
// The OpenCL line for init_opencl's result (0: a usable context).
const char *about_opencl_line(int init_opencl_result);

// The four label texts as the dialog fills them the first time (this tries OpenCL, setting it up if need be).
typedef struct
{
	std::string name, build, notice, opencl;
} about_texts_t;
about_texts_t about_texts(void);
