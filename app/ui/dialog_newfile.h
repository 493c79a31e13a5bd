// The New file dialog ("Create New Project") and the console: their layouts, the fields' defaults and dependent
// values, the command lines "Create" records, and the console's recallable history.
#pragma once

#include <string>
#include <vector>

#include "app/commands/controls.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/text_undo.h"

struct sound_t;

// The layout texts (the layout language of vantorlib/gui/layout.h).
extern const char *const new_file_layout_src[];
extern const int new_file_layout_line_count;
extern const char *const console_layout_src[];
extern const int console_layout_line_count;

// The texts of the New file fields, by the layout's field IDs.
typedef struct
{
	std::string px_w;  // 13: width in pixels
	std::string sec_w; // 17: width as a duration (a time stamp)
	std::string px_h;  // 33: height in pixels
	std::string bpo;   // 37: pixels per octave
	std::string pps;   // 72: time resolution
	std::string fmin;  // 82
	std::string fmax;  // 83
} new_file_fields_t;

enum
{
	NEW_FILE_BY_PIXELS_H = 12,
	NEW_FILE_BY_SECONDS = 16,
	NEW_FILE_BY_PIXELS_V = 32,
	NEW_FILE_BY_BPO = 36,
};

// The default height for the saved analysis defaults: round(bpo * log2(fmax / fmin) + 1), or 1 when that makes no
// sense.
int new_file_default_height(float bpo, float fmin, float fmax);
// The fields' defaults: widths from the document view's left edge view_x in a SCRN_W wide window, the rest from
// ANAL_BPO, ANAL_PPS, MIN_FREQ and MAX_FREQ.
void new_file_fill_defaults(new_file_fields_t *f, int view_x);
// Recomputes the dependent field of each pair from the selected one. A pair whose inputs make no sense (a time
// resolution of 0, an empty frequency range, an overflowing value) shows 1 as the pixel count or 0 as the duration
// or resolution.
void update_new_file_fields(new_file_fields_t *f, int hor_mode, int vert_mode);

// A command line "Create" records: the text and its stamp mode (print_cmd_and_run).
typedef struct
{
	int stamp_mode;
	std::string text;
} new_file_line_t;
// The lines that start a new project of the fields' size; live is key[135].
std::vector<new_file_line_t> new_file_command_lines(const new_file_fields_t *f, int hor_mode, int live);
// "Create": closes the running history so that a new one begins, then records and runs the lines.
void new_file_create(const new_file_fields_t *f, int hor_mode, sound_t *s, control_t *ctrl, int *screen_dirty);

// The fields of the New file layout to and from the record (a field that shows the same text is left alone).
void new_file_fields_from_layout(gui_layout_t *layout, new_file_fields_t *f);
void new_file_fields_to_layout(gui_layout_t *layout, const new_file_fields_t *f);
// Recomputes the dependent field of each pair in the layout from the selected one.
void update_dialog_new_file_textedits(gui_layout_t *layout, int hor_mode, int vert_mode);
// The window function ("Create New Project"); window state key[KEY_NEW_FILE]. The fields are filled from the
// defaults at the first opening and after "Load default values"; "Create" or Enter in a field starts the project.
void dialog_new_file(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn);
void dialog_new_file_wf(void *const *args, int argc);
// The dialog's layout (tests).
gui_layout_t *dialog_new_file_layout(void);

// ---- Console ----
// Browses the history with the Up and Down keys (Up first when both): *his_index moves and the entry to show is
// returned, "" for a new, empty line (his_index equal to the count).
std::string console_history_browse(text_history_t *his, int *his_index, int up, int down);
// "Run": records and runs the line (the text alone), adds it to the history and points his_index past its end;
// what the line reported becomes console_feedback.
void console_run_line(text_history_t *his, int *his_index, const char *line, sound_t *s, control_t *ctrl,
                      int *screen_dirty);
// What the last line run reported ("Unknown command: ..." or the interpreter's message, without its line end), ""
// when it said nothing; the console shows it under the field.
const char *console_feedback(void);
// F3 in this frame (key state 2) toggles the console; returns 1 when it did.
int console_toggle_on_f3(int f3_state, int *console_on);
// The console window: Up and Down browse the typed lines while the command field has the focus, "Run" or Enter
// records and runs the line; window state key[KEY_CONSOLE].
void dialog_console(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn);
void dialog_console_wf(void *const *args, int argc);
// Every frame: F3 toggles *console_on (then *gui_drawn is set), and the console is registered while it is on. A
// closed console gives up the keyboard focus.
void dialog_console_root(sound_t *sound, control_t *ctrl, int *screen_dirty, int *console_on, int *gui_drawn);
// The console's layout (tests).
gui_layout_t *dialog_console_layout(void);
