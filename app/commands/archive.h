// Project files (.gqa): the status file that recreates the current document in a few commands with its pixels in
// base85 blocks, the copy of the running history, and the replay of either with its hand-over to the running
// history.
#pragma once

#include "app/document/front_end.h" // the entries of key

#include "app/commands/controls.h"
#include "app/commands/recording.h"

#include <cstddef>
#include <cstdint>

struct sound_t;

// Replays a project file (lines with a word run through the interpreter, a loaded file received after each line)
// under trust (line_trust_t: the user's own history is trusted, a file from elsewhere is not, a --script file is
// the user's batch). Nothing is recorded meanwhile; the lines it refused are copied as comments. Afterwards layer 0 is
// selected when no layer is (and one exists), the knobs and menus are refreshed, and the file's lines join the running
// history (history.gqa itself is rewritten instead); the next recorded line starts with a header. A replay stopped
// between its lines (interp.between_lines: a quit), or while a line loads its file (interp.while_loading; that line
// counts as run), is said; only the lines it ran join the running history, and history.gqa itself is left as it
// was, open for appending.
void load_archive(const char *path, sound_t *s, char *title, control_t *controls, int *redraw, int trust);
// Appends a replayed file's lines to the running history (creating history.gqa when none is open).
void copy_archive(const char *path);
// The same; when confined (a file from elsewhere or a script) its "Save" and "Quit" lines are copied as comments.
// The lines numbered in dropped (ascending, 1-based; those the replay refused) are copied as comments. With
// line_count above 0 only the file's first line_count lines are copied (a replay stopped after them). The lines
// numbered in replaced are copied as the texts given there (copy_history_lines_inert).
void copy_archive_confined(const char *path, int confined, const int64_t *dropped = NULL, size_t dropped_count = 0,
                           int64_t line_count = 0, const std::vector<history_line_text_t> *replaced = NULL);
// Writes a status file of the document through a temporary file renamed over path. 1 on success, 0 after a
// message (an existing file is then left as it was).
int save_archive_status(const char *path, sound_t *s, const char *title);
// Writes a copy of the running history to path (an empty file when nothing was recorded yet); recording goes on.
// 1 on success, 0 after a message.
int save_archive_history(const char *path);
// A status file when key[KEY_SAVE_STATUS] is set, else a history copy.
int save_archive(const char *path, sound_t *s, const char *title);
