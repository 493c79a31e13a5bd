// About dialog: layout and texts.
#include "app/gui/dialog_about.h"

#include <cstdio>

#include "app/graphics/convolution.h"
#include "vantorlib/text/string_print.h"

// The labels form a chain through link_pos_id: 20 hangs on 10, 40 on 20 and 30 on 40. Renumbering
// or removing an element therefore means updating the one linked to it.
const char *const about_layout_src[] = {
    "elem 0",     "type none",         "label About",  "pos\t0\t0",     "dim\t8\t4;6", "off\t0\t1", "",
    "elem 10",    "type label",        "pos\t4\t-0;6", "dim\t7\t0;8",   "off\t0;6\t1", "",          "elem 20",
    "type label", "link_pos_id 10.cb", "pos\t0\t-0;1", "dim\t6\t0;3;6", "off\t0;6\t1", "",          "elem 40",
    "type label", "link_pos_id 20.cb", "pos\t0\t-0;3", "dim\t4\t0;5",   "off\t0;6\t1", "",          "elem 30",
    "type label", "link_pos_id 40.cb", "pos\t0\t-0;6", "dim\t4\t0;5",   "off\t0;6\t1", "",
};
const int about_layout_line_count = (int)(sizeof about_layout_src / sizeof *about_layout_src);

const char *const about_name_version = "Glimmerquill 1.12.0";

// Text beyond 159 characters is cut by snprintf, and the returned string is a copy that outlives
// the local buffers.
std::string about_build_line(const char *date_macro, const char *time_macro)
{
	char nice[VN_SPRINT_BUF_SIZE], line[160];
	date_macro_to_nice_date(nice, date_macro);
	snprintf(line, sizeof line, "Compiled on %s at %s", nice, time_macro);
	return line;
}

std::string about_notice(const char *date_macro)
{
	char line[128];
	snprintf(line, sizeof line, "Made by the Glimmerquill developers, 2018-%d", get_date_macro_year(date_macro));
	return line;
}

// Only 0 counts as OpenCL being available. The result is a string literal, so the caller must not
// free it.
const char *about_opencl_line(int init_opencl_result)
{
	return init_opencl_result == 0
	           ? "\xE2\x9C\x94 OpenCL is detected and used for GPU-accelerated layer convolution"
	           : "\xE2\x9D\x8C OpenCL isn't detected, therefore layer convolution is done on the CPU";
}

about_texts_t about_texts(void)
{
	// The date and time are those of compiling this source file, so they stay unchanged when only
	// other files are rebuilt.
	return {about_name_version, about_build_line(__DATE__, __TIME__), about_notice(__DATE__),
	        about_opencl_line(init_opencl())};
}
