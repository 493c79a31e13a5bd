// File-system services: opening with missing folders created, whole-string saves, existence tests, folders,
// copying, moving and removing files, free space of a volume, the process arguments and dynamic libraries.
// Path-string functions are in paths.h, included here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <sys/stat.h>

#include "vantorlib/files/paths.h"

// Opening and saving

// Opens the file; when that fails, creates the folders of its path and tries once more. The stream or NULL.
FILE *fopen_mkdirs(const char *path, const char *mode);
// Creates the folders of a file's path: create_dir_recursive of its directory part (0 on success, -1 on failure).
int create_dirs_for_file(const char *path);

// Writes size bytes to path so that an existing file is replaced only once the new content is fully written:
// the data goes to a temporary file in the same folder (missing folders created) that is then renamed over the
// target. A symlinked target is written through (its target file is replaced). Targets that are not regular
// files (devices, pipes) and folders where no temporary file can be made are written directly. Every write, the
// flush and the close are checked. Returns 1 on success; 0 after a message naming the path and the failure.
int vn_save_file_atomic(const char *path, const void *data, size_t size);
// The same with an fopen mode: "w"/"wb" (and "w+"...) go through vn_save_file_atomic; any other mode ("a", "ab")
// opens with fopen_mkdirs and writes in place, still checking the write and the close. 1 or 0.
int vn_save_file_mode(const char *path, const char *mode, const void *data, size_t size);

// Replaces path (a symlink's target) through a temporary file beside it, and never writes in place: a file that
// cannot be replaced that way keeps its old content. 1 on success, 0 after a message naming caller.
int vn_save_file_replace(const char *path, const void *data, size_t size, const char *caller);

// Which file a file of the program's own data folder (settings, running history, log) is, when written: path
// itself (nothing there yet, or a regular file), or the file that a chain of symbolic links of the user's own
// leads to when that is a regular file of the user's own (a dotfiles manager's link). The chain is walked link by
// link (at most 40): every link on the way must be the user's own, and past the first one every folder a name is
// looked up in must be one that no other user may change (another user's that its owner may write to, one that
// everyone may write to without the sticky bit, or one its group may write to without it when that group holds a
// user other than the folder's owner, in the group database or as a primary group, is refused). Anything else is
// refused: a link that another user owns, one to nothing, a loop, one to a file of another user or to something that is
// not a regular file, and a folder, pipe, socket or device in path's place. The file to write into target (target_size
// bytes) and, when it exists, its status into *st: 1 when it exists, -1 when it does not yet, 2 when it is the null
// device (the person's way of keeping nothing); 0 when refused, why (why_size bytes) then saying why ("it is a
// symbolic link that another user owns", "it is a pipe"...).
int vn_own_file_target(const char *path, char *target, size_t target_size, struct stat *st, char *why, size_t why_size);
// 1 when path is such a file that leads to the null device (vn_own_file_target's 2): nothing is read or kept.
int vn_own_file_keeps_nothing(const char *path);
// The largest file vn_own_file_read reads.
constexpr int64_t VN_OWN_FILE_READ_MAX = (int64_t)64 << 20;
// Reads such a file by vn_own_file_target's rule, opened without following a link and without waiting on a pipe,
// and only when it is still the file the walk found. 1 with its bytes in *data (malloc'ed, a zero byte after them)
// and their count in *size; -1 when there is no file yet and 2 for the null device (*data NULL, nothing to read);
// 0 when refused, why (why_size bytes) then saying why.
int vn_own_file_read(const char *path, uint8_t **data, size_t *size, char *why, size_t why_size);
// Opens such a file for appending (created when missing, emptied first with empty set), by vn_own_file_target's
// rule; readable too where the user may read it, so that what was appended can be read back. A file of more than
// one name (a snapshot made by hard links) is first replaced by one of its own with the same content, which its
// other names keep; the null device is opened for writing only. The descriptor (O_APPEND, close-on-exec,
// blocking), or -1 after why says why.
int vn_own_file_open(const char *path, int empty, char *why, size_t why_size);

// Opens the log file at path by vn_own_file_open's rule and makes it the process's (vn_logfile_use: emptied unless
// another running process writes beside it). 1 on success; 0 after "The log file %s cannot be used (why): messages
// are not logged" on stderr, why (why_size bytes, when given) then saying why.
int vn_logfile_open(const char *path, char *why = nullptr, size_t why_size = 0);

// The same save as vn_save_file_replace for a file of the program's own: the file vn_own_file_target gives is
// replaced (a refused one is not written; the null device is not written and the save succeeds), so that a file
// of more than one name becomes one of its own (the other names keep the old content). With said (said_size
// bytes) the message of a failure is put there, not on stderr, for a caller that says it itself ("" on success).
int vn_save_file_replace_own(const char *path, const void *data, size_t size, const char *caller, char *said,
                             size_t said_size);

// Streaming form of vn_save_file_replace, for writers that produce a file piece by piece through the thread's
// I/O override. vn_save_stream_open opens a temporary file beside path (a symlink's target), or path itself for
// in-memory files and for targets that are not regular files (devices, pipes); *tmp_path receives the temporary
// path to hand to vn_save_stream_close (NULL when writing in place). NULL when nothing could be opened, after
// "%s() couldn't open file '%s' for writing.\n" with caller and path when caller is not NULL.
FILE *vn_save_stream_open(const char *path, char **tmp_path, const char *caller);
// Closes f and, when ok is set and neither a write nor the close failed, renames the temporary file over path
// (keeping the old file's permissions); otherwise removes the temporary file, so the old file stays, and prints
// "%s() couldn't write file '%s' completely.\n" with caller and path. Frees tmp_path. 1 on success, else 0.
int vn_save_stream_close(FILE *f, int ok, const char *path, char *tmp_path, const char *caller);

// Seconds a save's temporary file must have been left unmodified before it counts as cut short.
constexpr long VN_SAVE_TEMP_STALE_SECONDS = 30 * 60;
// Removes the temporary files that saves cut short (a killed process) left in dir: only names of the savers' own
// pattern, not modified for VN_SAVE_TEMP_STALE_SECONDS, whose pid runs no process here (a save of another pid
// namespace or machine sharing the folder keeps its file fresh). The number removed.
int vn_save_remove_stale_temps(const char *dir);
// The rule above for any pattern: removes the regular files of dir whose names pid_of gives a pid (> 0) for, left
// unmodified for stale_seconds, whose process runs no more here and is not this one (vn_process_runs, with the
// start time start_of reads from the file's path when given, else -1), and that no process holds a lock on
// (vn_remove_unlocked). The number removed.
int vn_remove_stale_files(const char *dir, int (*pid_of)(const char *name), long stale_seconds,
                          int64_t (*start_of)(const char *path) = nullptr);
// Removes the regular file at path (never through a link) only while an exclusive lock (flock) on it can be taken:
// a process that writes it, holding a lock, keeps it whatever its pid says here. 1 when removed.
int vn_remove_unlocked(const char *path);

// When process pid started: the kernel's clock ticks after boot (field 22 of /proc/PID/stat); -1 when no process
// has that pid here, -2 when the system cannot tell.
int64_t vn_process_start_ticks(int pid);
// 1 when the process pid that started at start (ticks after boot) still runs; with start < 0 (not known), when
// any process has that pid. A pid that the system cannot tell about counts as running.
int vn_process_runs(int pid, int64_t start);

// The saver behind the two above, for callers with messages of their own: 1 on success; 0 after a message naming
// caller when a write, the flush or the close failed; -1, without a message, when the file could not be opened.
int vn_save_file_checked(const char *path, const char *mode, const void *data, size_t size, const char *caller);

// Writes the string (no terminator). 1; 0 for a NULL string; 0 after
// "File '%s' couldn't be open for writing in save_string_to_file()\n" (or a write failure message).
int save_string_to_file(const char *path, const char *mode, const char *string);
// Writes each string followed by "\n". 1; 0 for a NULL array; 0 after
// "File '%s' couldn't be open for writing in save_string_array_to_file()\n" (or a write failure message).
int save_string_array_to_file(const char *path, const char *mode, char **array, int count);

// Size in bytes (seek to the end); 0 after "File '%s' not found.\n" when it cannot be opened.
size_t get_file_size(const char *path);
// 1 when the file can be opened for reading in binary, else 0. A pipe is opened without waiting for a writer.
int check_file_is_readable(const char *path);
// What path names when it is there but is not a regular file ("a folder", "a pipe", "a device", "a socket", "a link
// loop"), else NULL (a regular file, or nothing there). Only its status is read: nothing is opened.
const char *file_kind_not_regular(const char *path);
// The same for a file's st_mode: NULL for a regular file, else what it is.
const char *file_mode_kind(unsigned mode);
// 1 when the folder can be opened as a directory, else 0.
int check_dir_exists(const char *path);

// Folders and files

// The user's application-support folder ($XDG_DATA_HOME, else ~/.local/share) joined with folder and, when given,
// file. With create set, the folder (last level only) is created with 0755 first (the base is created when missing).
// A new string, or NULL when the home folder cannot be found or the path would be too long.
char *make_appdata_path(const char *folder, const char *file, int create);

int create_dir(const char *path);           // mkdir 0755; the system's result
int create_dir_recursive(const char *path); // 0 on success or when it exists; -1 on failure, NULL/empty/too long
int chdir_utf8(const char *path);
int create_symlink(const char *target, const char *link);
int move_file(const char *from, const char *to); // rename
int remove_file(const char *path);
int remove_empty_dir(const char *path);

// Copies from into to (written as by vn_save_file_atomic). 0 on success; 1 when from cannot be read, when to exists
// and overwrite is 0 (to is left unchanged), or when the save fails.
int copy_file(const char *from, const char *to, int overwrite);

// Bytes available to the user on the volume holding path, -1 on failure.
int64_t get_volume_free_space(const char *path);
// The same in units of 2^30 bytes; NaN on failure.
double get_volume_free_space_gb(const char *path);

// Process arguments

// Records the argument vector main received (main calls it first; the strings must outlive the process's use).
void vn_set_argv(int argc, char **argv);
// A new copy of the argument strings (free the strings and the array with free()), the count into argc. Before
// vn_set_argv, the arguments the kernel keeps for the process are used.
char **get_argv(int *argc);

// Dynamic libraries (dlopen with RTLD_NOW | RTLD_LOCAL)
void *dynlib_open(const char *path);
void *dynlib_find_symbol(void *lib, const char *name);
int dynlib_close(void **lib); // unloads, sets *lib to NULL, the system's result

// Functions for other systems; they do nothing here.
char *win_get_system_folder_path(void); // NULL
void get_volumes_path(void);
void show_file_in_explorerW(const uint16_t *path);
void show_file_in_explorer(const char *path);
void crashdump_init(void);
