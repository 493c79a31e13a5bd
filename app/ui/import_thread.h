// The import thread: records and runs the "Open" or "Import" line of a file on its own thread, whose loading
// the frame then receives. One at a time: a second start waits for the first.
#pragma once

#include <atomic>
#include <string>

#include "app/commands/controls.h"
#include "vantorlib/core/vector_types.h"

struct sound_t;

typedef struct
{
	std::atomic<int> progress; // 0 no load; 1 a sound load was just started; 2 the progress window shows
	int is_import;             // 1 "Import" (a new layer), 0 "Open" (a new project)
	int rescale;               // an opened image is rescaled to rescale_height
	int rescale_height;        // at least 1
	sound_t *sound;
	control_t *ctrl;
	int *screen_dirty;        // the frame's (main thread only): the thread asks for a redraw by key[KEY_REDRAW]
	char *path;               // owned copy of the file's path; the thread frees it at its end
	xyi_t methods;            // horizontal and vertical fitting of an import: 0 crop, 1 fit, 2 extend
	std::atomic<int> running; // the thread is between its start and its end
} import_thread_data_t;

// The record the frame and the import dialog fill.
extern import_thread_data_t thread_data;

// The thread body: low priority, the rescale settings into the loader slot, the line recorded and run, an empty
// line, the path freed, progress and running back to 0. Returns NULL.
void *import_thread(void *data);
// Starts import_thread on d (after stopping one still running, with a message: import_thread_join); run on the
// calling thread when no thread can be started. 1 when started.
int import_thread_start(import_thread_data_t *d);
// Starts the thread on thread_data for an "Open" (is_import 0) or "Import" of path (methods: its fitting), with
// the progress window for a sound, as the import dialog, the argument and a typed line start it.
int import_thread_start_file(sound_t *s, control_t *ctrl, int *screen_dirty, const char *path, int is_import,
                             xyi_t methods);
// 1 while an import thread runs.
int import_thread_running(void);
// Ends the import thread: while it runs anal_stop is raised, so that its analysis gives up within a row and nothing
// is received; then it is joined and anal_stop lowered again. A new open calls it.
void import_thread_join(void);
// The shut-down's form: anal_stop raised, the thread given up to seconds to end (then joined, anal_stop lowered,
// 1 returned); 0 when it still runs (reading a long file), anal_stop left raised for the process to end with it.
int import_thread_stop(double seconds);

// ---- Files that do not open ----
// Why path cannot be opened, as a sentence for the user ("The file does not exist."); "" for a readable file.
std::string open_path_problem(const char *path);
// Shows "The file couldn't be opened:" with the path and the reason in a box titled "Open failed" (main thread);
// a --script batch only has the message on stderr.
void show_open_failure(const char *path, const char *reason);
// The import thread's last load failed (not stopped): the box is shown by the frame (main thread), once.
void import_failure_show_pending(void);
