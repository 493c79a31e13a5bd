// The save format dialog: one of eight output formats, its description, then the save panel with that format's
// filter; a history file is a copy of the running history, every other format goes through the interpreter's
// "Save" line. Also the open panel of the main loop, the all-types save panel and a small colour picker.
// Main thread only.
#pragma once

#include <string>

#include "app/commands/controls.h"
#include "vantorlib/graphics/colour.h"
#include "vantorlib/gui/layout.h"

struct sound_t;

typedef struct
{
	int id;                  // the radio element, 30 to 37
	const char *label;       // the radio's label
	const char *filters;     // the save panel's filter list
	const char *description; // shown in the dialog
} save_format_t;

constexpr int SAVE_FORMAT_COUNT = 8;
extern const save_format_t save_formats[SAVE_FORMAT_COUNT];
// The filter list of the import dialog's open panel.
extern const char *const import_filter_list;

// The format of radio id, NULL for another.
const save_format_t *save_format_by_id(int id);

// How the dialog last ended: set when a save succeeds or fails and when "Cancel" closes it; whoever opens the
// dialog and waits on it clears it to SAVE_RESULT_NONE first (closed by its window's button: stays NONE).
enum
{
	SAVE_RESULT_NONE = 0,
	SAVE_RESULT_SAVED = 1,
	SAVE_RESULT_CANCELLED = 2,
	SAVE_RESULT_FAILED = 3,
};
extern int save_dialog_result;
// 1 when the dialog last ended with a project file written (history or status file); an image or a sound holds
// neither the layers nor the strokes.
int save_dialog_saved_project(void);

// Opens the dialog to save the project before it is discarded, on the status file format, with the result cleared
// for the caller that waits on it.
void dialog_save_open_for_project(void);

// The window function; window state key[KEY_SAVE_DIALOG].
void dialog_save_format_all_types(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn);
// The window manager's form: the four dialog arguments.
void dialog_save_format_all_types_wf(void *const *args, int argc);

// The dialog's layout (tests).
gui_layout_t *dialog_save_layout(void);

// Writes path in format fmt_choice: a history copy for 30, else "Save" run unrecorded, then recorded as a
// "// Save" comment after a time line. 1 on success (a project format, 30 or 31, also clears unsaved_edits); 0
// after a box naming the path and the reason, nothing recorded and an existing file kept.
int dialog_save_to_path(int fmt_choice, const char *path, sound_t *sound, control_t *ctrl, int *screen_dirty);
// Its two halves: the writing (any thread; 1 when written), then, on the main thread, the "// Save" comment, the
// unsaved edits cleared for a project format, and the failure box unless the save was stopped, with reason (NULL:
// save_failure_reason on this thread). Returns ok.
int dialog_save_write(int fmt_choice, const char *path, sound_t *sound, control_t *ctrl);
int dialog_save_done(int fmt_choice, const char *path, int ok, int stopped, const char *reason, sound_t *sound,
                     control_t *ctrl, int *screen_dirty);
// Why the last dialog_save_write on this thread failed, for the user: the system's reason when a file could not be
// made or written ("It could not be created: Permission denied."), else the writer's last message.
std::string save_failure_reason(void);

// The open panel with the import filter list: 1 with the chosen path in dst (4096 bytes), 0 when cancelled (dst
// then empty).
int open_file_dialog_gq(char *dst);
// The save panel with the filters of the first five formats; a new path (free it) or NULL.
char *save_file_dialog_all_types(void);
// A small floating "HSL picker" window of three knobs; the colour they give (gui_col_def for the defaults).
lrgb_t dialog_hsl_picker(void);
