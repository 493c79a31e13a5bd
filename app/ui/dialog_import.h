// The import dialog ("Open"): picks a file, offers opening it as a new project or adding it to the current one
// with the fitting methods and the rescale height, shows the analysis dialog for sounds, and on "Load" replays a
// project at once or starts the import thread, whose progress window replaces the dialog meanwhile.
#pragma once

#include <atomic>

#include "app/commands/controls.h"
#include "app/ui/import_thread.h"
#include "vantorlib/core/vector_types.h"
#include "vantorlib/gui/layout.h"

struct sound_t;

// Once per frame: dropped files, then the windows to register. import_on is the dialog's window state, opened
// by key[KEY_IMPORT] too; closing clears both.
void dialog_import_root(sound_t *sound, control_t *ctrl, int *screen_dirty, int *import_on, int *gui_drawn);
// The dialog's window function.
void dialog_import(sound_t *sound, control_t *ctrl, int *screen_dirty, int *gui_drawn, import_thread_data_t *data,
                   int *anal_diag_on, char **import_path);
void dialog_import_wf(void *const *args, int argc);
// The progress window; the progress state as it was on entry.
int dialog_import_load_progress(sound_t *sound, std::atomic<int> *progress);
// Its layout (tests).
gui_layout_t *dialog_import_load_progress_layout(void);
void dialog_import_load_progress_wf(void *const *args, int argc);
// The progress window of a save (work_progress): "Saving", what is written and the percentage; sets *gui_drawn.
// Its window manager's form takes gui_drawn as its one argument.
void dialog_work_progress(int *gui_drawn);
void dialog_work_progress_wf(void *const *args, int argc);
// Its layout (tests).
gui_layout_t *dialog_work_progress_layout(void);
// The progress window of a replay: "Replaying", the name of the file at path and the percentage of fraction; sets
// *gui_drawn. Its window manager's form takes gui_drawn, path and a pointer to fraction.
void dialog_replay_progress(int *gui_drawn, const char *path, double fraction);
void dialog_replay_progress_wf(void *const *args, int argc);
// The same while a replayed line loads its file: the "Sound Analysis Progress" window with the analysis's share,
// after the replay's file name and the share of it replayed.
void dialog_replay_load_progress(int *gui_drawn, const char *path, double fraction);
void dialog_replay_load_progress_wf(void *const *args, int argc);
// Its layout (tests).
gui_layout_t *dialog_replay_progress_layout(void);
// The "Open" or "Import" line of path (quoted) with the fitting methods; a new string or NULL.
char *import_command_line(const char *path, int is_import, xyi_t methods);

// The dialog's layout (tests).
gui_layout_t *dialog_import_layout(void);
// A project (.gqa) that "Load" chose, to be replayed as a file from elsewhere by the frame's file step (outside
// the dialogs, so that the replay's frames can show its progress): a new string for the caller to free, or NULL.
char *dialog_import_take_project(void);
// The import root's thread record (tests and shut-down).
import_thread_data_t *import_thread_data(void);

// The height an opened image is rescaled to by default (1 when the analysis defaults give none).
int import_default_height(void);
// The rescale height from the field's text: the expression's value rounded, 1 below 1 or not a number, capped
// at the largest height a document may have (with a message).
int import_rescale_height(const char *text);
// The line the import thread records: "Import \"%s\" h%s v%s" or "Open \"%s\"" with the path quoted. A new string.
char *import_command_line(const char *path, int is_import, xyi_t methods);
