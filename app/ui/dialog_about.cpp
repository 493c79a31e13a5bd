// About dialog: texts and window.
#include "app/ui/dialog_about.h"

#include <cstdio>

#include "app/document/convolution.h"
#include "app/ui/dialog_common.h"
#include "vantorlib/graphics/opencl_program.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/text/string_print.h"

// The compiler fills these in when it compiles this source file, so the dialog's date is that of
// this file's last compilation.
const char *const about_compile_date = __DATE__;
const char *const about_compile_time = __TIME__;

const char *const about_name_version = "Glimmerquill 1.12.0";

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

// A nonzero result decides the line before device_type is looked at. After that the GPU bit is
// tested ahead of the CPU bit, so a type with both set is reported as a GPU.
const char *about_opencl_line(int init_opencl_result, uint64_t device_type)
{
	if (init_opencl_result != 0)
		return "\xE2\x9D\x8C OpenCL isn't detected, therefore layer convolution is done on the CPU";
	if (device_type & CL_DEVICE_TYPE_GPU)
		return "\xE2\x9C\x94 OpenCL is detected and used for GPU-accelerated layer convolution";
	if (device_type & CL_DEVICE_TYPE_CPU)
		return "\xE2\x9C\x94 OpenCL is detected and its CPU device is used for layer convolution";
	return "\xE2\x9C\x94 OpenCL is detected and its device is used for layer convolution";
}

about_texts_t about_texts(void)
{
	const int cl = init_opencl();
	// The device type is asked for only after init_opencl returned 0, as clctx is of use only
	// then; otherwise 0 is passed, which the failure line ignores.
	return {about_name_version, about_build_line(about_compile_date, about_compile_time),
	        about_notice(about_compile_date),
	        about_opencl_line(cl, cl == 0 ? (uint64_t)cl_get_device_type(&clctx) : 0)};
}

static gui_layout_t about_layout;

gui_layout_t *dialog_about_layout(void) { return &about_layout; }

// Called for each drawing of the window. The layout and window are static and keep their state
// between calls, while the position setup and make_gui_layout are called every time.
void dialog_about(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn)
{
	static int init = 0;
	static flwindow_t window;
	gui_layout_t *layout = &about_layout;
	// back at its place at every opening
	gui_layout_init_pos_scale(layout, xy(0., 0.), 4. / 3., xy(0., 3.), cur_wind_on && *cur_wind_on == 2);
	make_gui_layout(layout, about_layout_src, about_layout_line_count, "About");
	// Filled after make_gui_layout, since the labels belong to the layout it builds. Doing this
	// once also means OpenCL is tried when the dialog is first drawn and not again on later
	// frames.
	if (!init)
	{
		init = 1;
		const about_texts_t t = about_texts();
		gui_printf_to_label(layout, 10, 0, "%s", t.name.c_str());
		gui_printf_to_label(layout, 20, 0, "%s", t.build.c_str());
		gui_printf_to_label(layout, 30, 0, "%s", t.notice.c_str());
		gui_printf_to_label(layout, 40, 0, "%s", t.opencl.c_str());
	}
	dialog_set_gui_drawn(gui_drawn);
	draw_dialog_window_fromlayout_glimmerquill(&window, cur_wind_on, layout, 0, 0.75);
	for (int id : {10, 20, 40, 30}) draw_label_fromlayout(layout, id, 1);
}

void dialog_about_wf(void *const *args, int argc)
{
	// The arguments are untyped and must come in the order sound, control, screen_dirty,
	// gui_drawn. A shorter list draws nothing.
	if (argc >= DIALOG_ARG_COUNT)
		dialog_about((sound_t *)args[0], (control_t *)args[1], (int *)args[2], (int *)args[3]);
}
