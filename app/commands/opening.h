// Opening files in two steps: loading turns an image or a sound into a float image in the sound state's loader slot
// (on the thread that runs the "Open" or "Import" line), reception installs it in the document on the main thread
// by running command lines, so that the document is built as a replayed history builds it.
#pragma once

#include <cstdint>

#include "app/engine/loader.h"
#include "vantorlib/core/vector_types.h"

struct sound_t;

// The file name of the sound last opened, shown as the reference audio of lossless mode.
extern char input_audio_name[4096];

// Records the sound state's analysis parameters as unrun lines (stamp mode 2), before an "Open" of a sound.
void print_analysis_commands(sound_t *s);

// Rows of an analysis: round(bpo * log2(max / min) + 1), 1 for invalid values.
int calc_height_from_bpo(float bpo, float min_freq, float max_freq);
int calc_height_from_bpo_values(float bpo, float min_freq, float max_freq);
// Pixels per octave of a height: (height - 1) / octaves, 0 for invalid values. The first argument is not used.
float calc_bpo_from_height(void *unused, int height, float min_freq, float max_freq);
float calc_bpo_from_height_values(int height, float min_freq, float max_freq);
// Columns of a duration: round(seconds * pps + 1); and back, (width - 1) / pps (first argument not used).
int calc_width_from_duration(double seconds, float pps);
float calc_duration_from_width(void *unused, int width, float pps);

// Scales src into the zeroed dst with the flat-top blit: per axis by (dst - 1) / (src - 1) when that axis's mode
// (modes.x horizontal, modes.y vertical) is fit (1), else 1; both start at pixel 0.
void scale_to_layer(float **dst, xyi_t dst_size, float **src, xyi_t src_size, xyi_t modes);

// result (4096 bytes): for a relative path, folder joined with it (subfolders kept) when that is a readable file;
// else path when it is a readable file; else folder joined with its file name, or the empty text when that is not
// readable either. NULL for a missing or empty path.
char *resolve_open_path(const char *path, char *result, const char *folder);

// The outcome of this thread's last load_file_isolated_thread: 1 loaded, 0 failed; a caller sets -1 first to tell
// whether a load ran at all.
extern thread_local int load_last_outcome;
// Loads loader->path into the slot and sets done. 0 on success; -1 on failure (nothing left allocated, done clear)
// or for a project file, which is replayed instead.
int load_file_isolated_thread(file_loader_t *loader);
// The same on the slot's thread while the calling thread runs watch between waits of a few milliseconds: when it
// returns 1 the load is stopped (anal_stop), nothing of it received, and *stopped is set: the slot is emptied when its
// thread has ended, else the thread is left running with anal_stop raised (in a part no stop reaches: a transform
// planned or run, a long file read) for file_loader_stop to wait for, as the program's end does. When no thread can
// be started the load runs on the calling thread. 0 on success; -1 on failure or when stopped.
int load_file_watched(file_loader_t *loader, int (*watch)(void), int *stopped);
// Resolves path against current_doc_directory into the slot and starts the load on the slot's thread; a load still
// running there is stopped first (file_loader_cancel).
void load_file_caller(sound_t *s, const char *path);
// Installs a finished load in the document (main thread); nothing while the loader is not done. What the document
// cannot take is refused aloud (a box in the window) with the document as it was. 1 when a file was received.
int loaded_file_reception(sound_t *s);

// Frees what the slot holds (joining its thread) and empties it.
void file_loader_clear(file_loader_t *l);
// Stops a load running on the slot's thread: raises anal_stop so that its analysis ends within a row, joins the
// thread, empties the slot and lowers anal_stop again. Nothing is received afterwards.
void file_loader_cancel(file_loader_t *l);
// The shut-down's form: anal_stop raised, the slot's thread given up to seconds to end (then joined, the slot emptied,
// anal_stop lowered, 1 returned); 0 when it still runs, anal_stop left raised for the process to end with it.
int file_loader_stop(file_loader_t *l, double seconds);
