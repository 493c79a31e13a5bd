// The save format dialog, the main loop's open panel, the all-types save panel and the colour picker.
#include "app/ui/dialog_save.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ui/dialog_common.h"
#include "app/ui/save_job.h"
#include "app/ui/layouts/dialog_layouts.h"
#include "app/commands/archive.h"
#include "app/commands/interpreter.h"
#include "app/commands/quoted_args.h"
#include "app/commands/recording.h"
#include "app/commands/os.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/colour_arith.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/window_manager.h"

// Asks for a save format and a path, writes the file and tells the rest of the program how it
// went. The format dialog moves through numbered stages across frames: it steps off the screen,
// opens the system's save panel, then hands the path to a background job or saves directly.
// Writing and the follow-up are separate functions, so the write can run on another thread, while
// recording, clearing the unsaved mark and reporting a failure come after it. The outcome is left
// in save_dialog_result. Helpers for the open panel, a combined save panel and a colour picker
// complete it.
#define F "\x01"

// The IDs are also the radio IDs of the dialog, and order matters too: save_file_dialog_all_types
// takes the first five entries and entry 0 is the fallback. Each filter is a label and a pattern,
// both ended by F. F has to remain a literal of its own, because inside a longer one the hex
// escape would swallow a following hex digit, such as the A of "All".
const save_format_t save_formats[SAVE_FORMAT_COUNT] = {
    {30, "History file", "Glimmerquill history file (.GQA)" F "*.gqa" F,
     "This format saves the history of actions and commands. You can edit it with a text editor to change what has "
     "been done or transform it into a script. This is the recommended way to save a project, however loading it "
     "might take some time as every action must be reproduced, and every image or sound file it uses must either "
     "remain in its original location or be found in the same folder as the history file."},
    {31, "Status file", "Glimmerquill status file (.GQA)" F "*.gqa" F,
     "This format saves the project data as it is. It usually produces large files as it saves every pixel of every "
     "layer. On the other hand it loads faster and doesn't depend on other files."},
    {32, "TIFF, 32-bit", "Image file, 32-bit (.TIF)" F "*.tif" F,
     "Produces a one channel greyscale 32-bit floating point linear (no gamma compression) uncompressed TIFF image. "
     "This is the recommended image format."},
    {33, "PNG, 8-bit", "Image file, 8-bit (.PNG)" F "*.png" F,
     "Produces a black & white RGB 8-bit per channel PNG image with a gamma of 2.0."},
    {34, "BMP, 8-bit", "Image file, 8-bit (.BMP)" F "*.bmp" F,
     "Produces a black & white RGB 8-bit per channel BMP image with a gamma of 2.0. This was the default format for "
     "VESK and Glimmerquill before version 1.10."},
    {35, "JPEG,\xC2\xA0 quality 92%", "Image file, 8-bit (.JPG)" F "*.jpg" F,
     "Produces a black & white JPEG image with a gamma of 2.0 and a compression quality of 92%. I don't see why "
     "anyone would want to use this, but here it is anyway."},
    {36, "WAV, 32-bit float mono", "WAV sound file (.WAV)" F "*.wav" F,
     "Produces a mono 32-bit floating point WAV sound file."},
    {37, "AIFF, 32-bit float mono", "AIFF sound file (.AIF)" F "*.aif" F,
     "Produces a mono 32-bit floating point AIFF sound file."},
};

const char *const import_filter_list =
    "All supported image and sound formats (GQA, TIFF, PNG, JPEG, BMP, MP3, WAVE, AIFF, FLAC, OGG...)" F
    "*.gqa;*.bmp;*.exr;*.hdr;*.gif;*.jpg;*.jpeg;*.png;*.psd;*.tga;*.tif;*.tiff;*.mp3;*.ogg;*.wav;*.flac;*.aif;*."
    "aiff;*.aifc" F "Glimmerquill Archive (GQA)" F "*.gqa" F "All supported image formats (TIFF, PNG, JPG, BMP...)" F
    "*.bmp;*.exr;*.hdr;*.gif;*.jpg;*.jpeg;*.png;*.psd;*.tga;*.tif;*.tiff" F
    "All supported sound formats (MP3, WAV, FLAC, AIFF, OGG)" F "*.mp3;*.ogg;*.wav;*.flac;*.aif;*.aiff;*.aifc" F
    "All files" F "*.*" F;

static gui_layout_t save_layout;
int save_dialog_result;
static int fmt_choice = 30; // the format chosen last, kept between openings
static int saved_other;     // the last file the dialog wrote was an image or a sound

// A saved image or sound does not count, since the user may pick another format than the one
// preset for the project.
int save_dialog_saved_project(void) { return save_dialog_result == SAVE_RESULT_SAVED && !saved_other; }

void dialog_save_open_for_project(void)
{
	fmt_choice = 31; // the status file: every pixel of every layer, and no other file needed
	// Cleared so that a caller watching the result cannot mistake an earlier save's outcome for
	// this one.
	save_dialog_result = SAVE_RESULT_NONE;
	saved_other = 0;
	key[KEY_SAVE_DIALOG] = 1;
}

gui_layout_t *dialog_save_layout(void) { return &save_layout; }

const save_format_t *save_format_by_id(int id)
{
	for (const save_format_t &f : save_formats)
		if (f.id == id) return &f;
	return NULL;
}

// The most exact source comes first: the file error recorded since the last clearing, then the
// last logged message without its line end, then a general sentence. The result is never empty in
// the first and last case.
std::string save_failure_reason(void)
{
	if (vn_last_error_class() == VN_ERR_IO && vn_last_error_text()[0]) return vn_last_error_text();
	std::string r = wrf_last_stderr();
	while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
	return r.empty() ? std::string("the file could not be written") : message_for_user(r);
}

// Only the writing half; the caller must follow it with dialog_save_done. Format 30 is written
// directly, while the others go through a "Save" command that carries the path but not the format.
int dialog_save_write(int fmt_choice, const char *path, sound_t *sound, control_t *ctrl)
{
	if (path == NULL || path[0] == 0) return 0;
	vn_clear_last_error(); // what this save's file calls say is what a failure shows
	if (fmt_choice == 30) return save_archive_history(path);
	char *q = quote_escape(path);
	if (q == NULL) return 0;
	int redraw = 0; // a thread's: the frame's flag is the frame's
	// Preset to -1, so a command that ends without reporting a save counts as a failure; only 1 is
	// success.
	interp_last_save_ok = -1;
	print_cmd_and_run(-1, 1, sound, ctrl, &redraw, "Save \"%s\"", q);
	free(q);
	if (redraw) key[KEY_REDRAW] = 1;
	return interp_last_save_ok == 1;
}

int dialog_save_done(int fmt_choice, const char *path, int ok, int stopped, const char *reason, sound_t *sound,
                     control_t *ctrl, int *screen_dirty)
{
	if (path == NULL || path[0] == 0) return 0;
	// A history file leaves no line behind. Other formats are noted as a "//" line instead of a
	// second "Save" command. If the path cannot be quoted, the note is left out and the save still
	// counts.
	if (ok && fmt_choice != 30)
	{
		char *q = quote_escape(path);
		if (q) print_cmd_and_run(0, 0, sound, ctrl, screen_dirty, "// Save \"%s\"", q);
		free(q);
	}
	// a project file keeps everything; an image or a sound does not
	if (ok && (fmt_choice == 30 || fmt_choice == 31)) unsaved_edits = 0;
	// A save the user stopped returns 0 like a failure but brings up no message.
	if (!ok && !stopped)
	{
		// Without a given reason the text is looked up now, so no other file call should come
		// between the write and this point.
		std::string text = std::string("The file couldn't be saved:\n") + path + "\n\n" +
		                   (reason ? std::string(reason) : save_failure_reason());
		message_box(text.c_str(), "Save failed", 1);
	}
	return ok;
}

// Both halves in a row on the calling thread, used by the dialog when no job could be started. It
// cannot be stopped midway, hence the 0.
int dialog_save_to_path(int fmt_choice, const char *path, sound_t *sound, control_t *ctrl, int *screen_dirty)
{
	if (path == NULL || path[0] == 0) return 0;
	const int ok = dialog_save_write(fmt_choice, path, sound, ctrl);
	return dialog_save_done(fmt_choice, path, ok, 0, NULL, sound, ctrl, screen_dirty);
}

// A save's outcome into save_dialog_result; a saved file closes the dialog.
static void save_result_taken(int ok, std::atomic<int> &state_key)
{
	// Reads the file-wide fmt_choice, which must still be the format just written. On failure the
	// dialog stays open, so another format or path can be tried.
	saved_other = ok && fmt_choice != 30 && fmt_choice != 31;
	save_dialog_result = ok ? SAVE_RESULT_SAVED : SAVE_RESULT_FAILED;
	if (!ok) return;
	state_key = 0;
	if (cur_wind_on) *cur_wind_on = 0;
}

void dialog_save_format_all_types(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn)
{
	// Stage 0 shows the dialog, 1 and 2 let frames pass without it, 3 opens the panel and 4 waits
	// for the job.
	static int proceed_state = 0;
	static flwindow_t window;
	gui_layout_t &layout = save_layout;
	std::atomic<int> &state_key = key[KEY_SAVE_DIALOG];

	dialog_make_layout(&layout, save_format_layout_src, save_format_layout_lines, "Save format all types", 1.,
	                   xy(-4.5, 5.));

	// A click in one frame sets 1, the next two calls only raise it to 2 and 3, and the third
	// opens the panel. The dialog is not drawn in between, so it is out of the way by then.
	if (proceed_state == 1 || proceed_state == 2)
	{
		proceed_state++;
		return;
	}
	if (proceed_state == 3)
	{
		proceed_state = 0;
		const save_format_t *f = save_format_by_id(fmt_choice);
		char *path = save_file_dialog(f ? f->filters : save_formats[0].filters);
		if (input_sys.raise_window) input_sys.raise_window(); // the panel may have left the window behind
		// the save runs on its own thread while the frame shows its progress; run here when none can start
		if (path && save_job_start(fmt_choice, path, sound, ctrl))
			proceed_state = 4;
		else if (path)
			save_result_taken(dialog_save_to_path(fmt_choice, path, sound, ctrl, screen_dirty), state_key);
		// The path is this function's to free whichever way the save went; it is NULL when the
		// panel was cancelled, and the dialog is then drawn again.
		free(path);
		if (state_key == 0) return;
	}
	if (proceed_state == 4)
	{
		if (save_job_running()) return; // the progress window stands in for the dialog
		// Reset before the outcome is taken, so that after a failure the dialog starts over from
		// its first stage.
		proceed_state = 0;
		int stopped = 0;
		const int ok = save_job_finish(&stopped, screen_dirty);
		save_result_taken(ok, state_key);
		if (state_key == 0) return;
	}

	dialog_set_gui_drawn(gui_drawn);
	draw_dialog_window_fromlayout_glimmerquill(&window, cur_wind_on, &layout, 0, 0.75);
	for (int id : {10, 20, 21, 22}) draw_label_fromlayout(&layout, id, 1);
	// The loop's bounds are the IDs in save_formats, so fmt_choice can be looked up there
	// directly. The description below is chosen after the radios have run and matches a click made
	// in this frame.
	for (int id = 30; id <= 37; id++) ctrl_radio_fromlayout(&fmt_choice, &layout, id);

	draw_label_fromlayout(&layout, 102, 1);
	gui_set_control_colour(mul_scalar_lrgb(gui_col_def, 8192), &layout, 100);
	draw_rect_fromlayout_blending(1, blend_add, &layout, 100);
	const save_format_t *f = save_format_by_id(fmt_choice);
	if (f) draw_text_block_fromlayout(&layout, 101, f->description, 16, 140.);

	if (ctrl_button_fromlayout(&layout, 110)) proceed_state = 1;
	if (ctrl_button_fromlayout(&layout, 111))
	{
		// Set only here, so a caller can tell a cancelled dialog from a failed save.
		save_dialog_result = SAVE_RESULT_CANCELLED;
		state_key = 0;
		if (cur_wind_on) *cur_wind_on = 0;
	}
}

void dialog_save_format_all_types_wf(void *const *args, int argc)
{
	dialog_run_wf(dialog_save_format_all_types, args, argc);
}

// dst must hold 4096 bytes; a longer path is cut to fit. On cancel it returns 0 and leaves dst as
// an empty string.
int open_file_dialog_gq(char *dst)
{
	if (dst == NULL) return 0;
	dst[0] = 0;
	char *path = open_file_dialog(import_filter_list);
	if (path == NULL) return 0;
	snprintf(dst, 4096, "%s", path);
	free(path);
	return 1;
}

char *save_file_dialog_all_types(void)
{
	std::string filters;
	// Plain joining works because each filter ends with its own separator. The five are the
	// history, status, TIFF, PNG and BMP entries.
	for (int i = 0; i < 5; i++) filters += save_formats[i].filters;
	return save_file_dialog(filters.c_str());
}

lrgb_t dialog_hsl_picker(void)
{
	// NAN marks a value not set yet. The knobs run first, and whatever is still NAN afterwards
	// gets its default, so the colour returned is built from real numbers even on the first call:
	// 220, 0.19 and 0.4.
	static double hsl[3] = {NAN, NAN, NAN};
	static flwindow_t window;
	static gui_layout_t layout;
	dialog_make_layout(&layout, hsl_picker_layout_src, hsl_picker_layout_lines, "HSL picker", 1., xy(-15., 4.));
	set_knob_circularity_fromlayout(1, &layout, 10);
	flwindow_init_defaults(&window);
	draw_dialog_window_fromlayout(&window, NULL, NULL, &layout, 0);
	for (int i = 0; i < 3; i++) ctrl_knob_fromlayout(&hsl[i], &layout, 10 * (i + 1));
	const double d[3] = {220., 0.19, 0.4};
	for (int i = 0; i < 3; i++)
		if (std::isnan(hsl[i])) hsl[i] = d[i];
	return make_colour_hsl_l(1, 0, hsl[0], hsl[1], hsl[2]);
}
