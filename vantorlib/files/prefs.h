// Preferences files: a tab-indented tree of "name: value" lines addressed by colon-separated keys such as
// "Audio output:Sample rate". Every read names a default, and a missing or unreadable setting is written back
// with it. Every change rewrites the whole file in the background, through a temporary file renamed over the
// old one, so the file on disk is always either the old or the new version, never a truncated one. It is written
// as a file of the program's own (vn_own_file_target: through a symbolic link of the user's own, never through
// another), and read by the same rule: a file that the rule refuses is not read (its lines are empty) nor written
// over, which is said once when it is read; a file that cannot be written is said once, until a save of it works
// again.
//
// Every call is serialised by one lock, so the files may be used from several threads (the audio thread reads
// the limiter settings). A string returned by a getter points into the file's lines and stays valid until the
// next preference call on the same file; copy it before that.
#pragma once

#include "vantorlib/core/threads.h"
#include "vantorlib/core/vector_types.h"

typedef struct
{
	char *path;   // owned
	char **lines; // line pointers into one text block, without terminators (free_2d(lines, 1) frees both)
	int line_count;
} pref_file_t;

// The application's preferences file, set up by the configuration loader.
extern pref_file_t pref_def;
// Held while any preferences file is being written to disk.
extern vn_mutex_t pref_save_mutex;

// ---- Files ----

// A loaded preferences file for a copy of path (empty lines when the file is missing or unreadable).
pref_file_t pref_set_file_by_path(const char *path);
// The same for file in the program's folder of the application-support folder (the folder is created).
pref_file_t pref_set_file_by_appdata_path(const char *folder, const char *file);
// Discards the lines and reads the file again (vn_own_file_read), CR-LF line ends accepted; empty when there is
// none, when it is the null device (nothing is kept) or when it cannot be read. One that vn_own_file_target refuses
// is said on stderr and for a window (pref_save_failure_take), and not written until it is read again.
// Background saves of the same path are finished first.
void pref_file_load(pref_file_t *pf);
// Discards the lines and parses size bytes of text into new ones, as pref_file_load does with a file's bytes
// (CR-LF pairs become LF, zero bytes are dropped); the path is kept. NULL data gives empty lines.
void pref_file_load_mem(pref_file_t *pf, const char *data, size_t size);
// Writes the lines now (each followed by "\n"), after any background saves, replacing the file through a
// temporary file. 1 on success, 0 after a message (the old file is then left as it was).
int pref_file_save(pref_file_t *pf);
// After a save's failure was said (once until a save of the file works again), the text a window shows of it,
// once: 1 with it in text (size bytes), else 0. Any thread.
int pref_save_failure_take(char *text, size_t size);
// Waits for every background save to finish. Also run at exit, so no change is lost when the program quits.
void pref_file_save_wait(void);
// Frees the path and the lines and zeroes the structure.
void free_pref_file(pref_file_t *pf);

// ---- Settings ----
// A key has one component or more. Each component must equal a whole line name: "Live synthesis" never matches
// the line "\tLive synthesis cursor rate: 20 times/second".

// Numbers, written as ": %g" then the unit exactly as given (e.g. " Hz", "%"). Both return the value now in
// force, NaN when the file is not initialised. A stored value that does not parse is replaced.
double pref_get_double(pref_file_t *pf, const char *key, const char *unit, double default_value);
double pref_set_double(pref_file_t *pf, const char *key, const char *unit, double value);
// pref_get_double for a setting that must lie in [lo, hi]: a value outside (or NaN) is said once, naming the key and
// the range, and replaced by the default, which is written back. The default when the file is not initialised.
double pref_get_double_in_range(pref_file_t *pf, const char *key, const char *unit, double default_value, double lo,
                                double hi);
// Strings with the separator ": ". The value's text inside the line, NULL when the file is not initialised.
// A get with a NULL default returns the stored value or NULL, and creates nothing.
const char *pref_get_string(pref_file_t *pf, const char *key, const char *default_value);
const char *pref_set_string(pref_file_t *pf, const char *key, const char *value);
// On/off flags: 1 for "on", 0 for "off", -1 for any other stored text (left as it is) or a failure.
int pref_get_onoff(pref_file_t *pf, const char *key, int default_value);
const char *pref_set_onoff(pref_file_t *pf, const char *key, int value); // "on" or "off" inside the line
// Pairs such as "Window dimensions: 1920x1080" (separator "x") or "Frequency range: 27.5 - 20000 Hz"
// (separator " - ", suffix " Hz"). A stored pair that does not read as two numbers is replaced by the default.
xy_t pref_get_2val(pref_file_t *pf, const char *key, const char *separator, const char *suffix, double a, double b);
xy_t pref_set_2val(pref_file_t *pf, const char *key, const char *separator, const char *suffix, double a,
                   double b); // (NaN, NaN)

// The common forms, set 0 for a get and 1 for a set.
double pref_handle_double(pref_file_t *pf, const char *key, const char *unit, int set, double value);
const char *pref_handle_string(pref_file_t *pf, const char *key, const char *separator, const char *value, int set);
xy_t pref_handle_2val(pref_file_t *pf, const char *key, const char *separator, const char *suffix, int set, double a,
                      double b);

// The index of the key's line, created if missing (a new section after an empty line, a new name at the end
// of its parent's block). -2 after "Pref file not initialised in pref_find_loc()\n" when the file has no path
// or no lines.
int pref_find_loc(pref_file_t *pf, const char *key);
// One level of the search: component `depth` of key looked up among lines first .. end - 1. -1 when the key
// has no such component (the caller's line is the key's line).
int pref_find_loc_depth(pref_file_t *pf, const char *key, int depth, int first, int end);

// Background saving: copies the lines and queues them for the save thread, which writes the copies in the
// order of the changes (a queued copy of the same path not yet started is replaced by the newer one).
// 0 when queued (the thread runs or was started); -1 for a file without path or lines, or when no thread could
// be started (the copies are then written before it returns).
int pref_file_save_thread_launch(pref_file_t *pf);
// Writes one queued copy (a record made by the launcher) under pref_save_mutex and frees it; returns 1 on success.
void *pref_file_save_thread(void *copy);
