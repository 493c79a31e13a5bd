// Command recording: every editing action becomes one line of the command language in the running history file
// history.gqa, with time stamps, and may be handed to the interpreter at the same time.
//
// The history stream and the stamp state are shared by the main thread and the import thread; they are used under
// one recursive lock, which the functions here take themselves. Other code that closes, copies or reopens
// cmd_out_file holds it through history_lock() and history_unlock().
#pragma once

#include "app/document/front_end.h" // the entries of key

#include <atomic>
#include <cstdarg>

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/controls.h"

struct sound_t;

constexpr double ARCHIVE_VERSION = 2.3; // written as "Glimmerquill Archive v1.%g"

// Full path of the running history, set at start-up; NULL: nothing is recorded (said where it was left NULL).
extern char *history_path;
extern FILE *cmd_out_file; // the running history file, NULL at start-up and after a file was opened

// Edits recorded since the last successful save or open of the document; the editor resets it then. Lines that
// change no document (empty lines, comments, the analysis settings of the next load, a command the interpreter does
// not know) are not counted, nor "Open" (the document it opens starts unmodified), nor "Save" (it writes the document
// out) or lines of a replayed archive.
extern std::atomic<int64_t> unsaved_edits;
// 1 when a recorded line counts as an edit.
int line_is_edit(const char *line);

// What recording calls outside itself. Every entry starts as a working default.
typedef struct
{
	// The command interpreter. Default: does nothing and says once that there is no interpreter.
	void (*run_line)(char *line, sound_t *s, char *title, int *redraw, char *look_ahead);
	// Millisecond tick of the time stamps. Default: get_time_ms.
	uint32_t (*ticks)(void);
	// The buffer that receives a "Title" line (the main window's file-name label), or NULL.
	char *title;
} recording_hooks_t;

extern recording_hooks_t recording_hooks;
extern const recording_hooks_t recording_hooks_default;

// Stamp modes: < 0 not recorded; 0 a stamp line, then the line; 1 the line ended by an inline stamp (points of a
// stroke); 2 the line alone; 3 an absolute stamp line, then the line.
//
// Records the formatted line in history.gqa (creating it afresh when no history is open, a side history with its
// mark: history_mark_side) unless the mode is
// negative or an archive is replayed, then, when run is set, hands it to run_line. When the file cannot be
// created or written, that is said once ("The running history %s cannot be written (why): this session is not
// being recorded", and in the window), a line not written whole is taken back, and the line is still run.
// controls is accepted and not used.
void print_cmd_and_run(int stamp_mode, int run, sound_t *s, control_t *controls, int *redraw, const char *format, ...)
    __attribute__((format(printf, 6, 7)));
void vprint_cmd_and_run(int stamp_mode, int run, sound_t *s, control_t *controls, int *redraw, const char *format,
                        va_list args);

// Writes the time stamp of a line of the given mode: inline "T+%.3fs\n", "Time +%.3f s\n" up to 99 ms,
// "Time +%.2f s\n" above, or "Time %Y-%m-%d %H:%M:%S\n" (UTC) for the first stamp, after more than five minutes
// and in mode 3; nothing under 2 ms (except that an inline stamp always ends its line).
void printf_time(FILE *stream, int stamp_mode);

// Rewrites history.gqa through history_<pid>.gqa beside it: overlong lines (over 2049 characters) are dropped with a
// warning, base85 data lines are copied whole, and the file ends with one empty line. The copy is renamed over
// the original, so a failure leaves the old history in place. The history is then open for appending.
void update_history_file(void);
// The same, the lines numbered in dropped (ascending, 1-based), which the replay refused, made comments.
void update_history_file_without(const int64_t *dropped, size_t dropped_count);

// A line of a copied file written as another text: its number (1-based) and the text, without its "\n".
typedef std::pair<int64_t, std::string> history_line_text_t;

// Copies a command file line by line as the rewrite does: lines with a word unchanged, a "Base85" line's data line
// whole, lines without a word as "\n", overlong lines skipped ("Warning: line in file %s exceeds allowed
// length\n"), a data line cut by the end ("Warning: Base85 data in file %s ended unexpectedly\n"), name being the
// file's name; one "\n" at the end unless the last line was blank.
void copy_history_lines(FILE *in, FILE *out, const char *name);
// The same, with inert set making each "Save" and "Quit" line a comment ("// " before it), so that a file from
// elsewhere copied into the history cannot write files or quit when the history is replayed as trusted. Lines
// numbered in dropped (ascending, 1-based; NULL for none), the lines its replay refused, become comments, a
// "Base85" line with its data line. A NUL byte ends the text of its line, a data line's too: a history holds none.
// With line_count above 0 the copy ends after the file's first line_count lines.
// Lines numbered in replaced (ascending) are written as the texts given there instead (an "Open" line's file named
// by the path that was opened).
void copy_history_lines_inert(FILE *in, FILE *out, const char *name, int inert, const int64_t *dropped = NULL,
                              size_t dropped_count = 0, int64_t line_count = 0,
                              const std::vector<history_line_text_t> *replaced = NULL);
// The running history open for appending, the stream through which every recorded line goes (cmd_out_file):
// created afresh when none is open, with its mark when it is a side history (history_mark_side). When history.gqa
// itself cannot be opened, the session goes into a side history of this process (history_side_instead), which is
// said on stderr and in the window; NULL when nothing can be opened, which is said once ("... this session is not
// being recorded"). Lines written into it are then made whole by history_flush_whole.
FILE *history_stream(void);
// Opens the running history for appending, unchanged, when none is open (after a replay of it that could not
// complete, so that a later replay finds it whole).
void history_append_reopen(void);
// Flushes the running history (cmd_out_file open). 1 when it went out whole. 0 when the write failed (a full
// disk): what was not written is dropped and the file cut back to before (its size before the lines, when >= 0 and
// not beyond its end), else to its last whole line, and that the session is not being recorded is said once, on
// stderr and in the window (message_box_later). The first write that works after that says that recording goes on.
int history_flush_whole(int64_t before);
// A new running history is due: the one open is closed, and the next line recorded begins it afresh with its
// header.
void history_begin_anew(void);
// The session's end: the running history is closed and nothing more goes into it (a load left running as the
// program ends would otherwise start it afresh, empty) until history_said_forget.
void history_recording_end(void);
// Forgets what was said of the running history and what the window has yet to show of it: a new session starts,
// whose lines are recorded.
void history_said_forget(void);
// The next "Open" or "Import" line that the calling thread records is noted with its place in the running history
// (a load that may be stopped before its picture comes); what was noted before is forgotten.
void history_load_line_note(void);
// The noted load was stopped before its picture came: its line, while it still lies in the running history as it
// was recorded, is made a comment ("// stopped: " before it) that a replay passes over, so that the history gives
// back the document as it was before the load. 1 when the line was changed. The note is forgotten.
int history_load_line_stopped(void);
// The noted load's line made a comment as history_load_line_stopped makes it, with word ("failed", "refused")
// in place of "stopped": a load that failed, or whose picture the document refused.
int history_load_line_not_done(const char *word);
// A load that replaces the document begins (a sound or an image opened by the window): its lines go on into the
// running history after the person's (opened for appending, unchanged, when none is open), which begins anew only
// when its picture is received. A load stopped, failed or refused so leaves the person's lines whole.
void history_restart_at_load(void);
// The noted load's picture was received: the running history due to begin anew (history_restart_at_load) is
// replaced whole, through the file's own link as it is written, by its header and the lines recorded since the
// load began; where it cannot be replaced it goes on as it is. The note is forgotten.
void history_load_received(void);
// Tells the stamp state that the history's last line is ended (after something was appended to the history).
void history_line_ended(void);

// Size in bytes of an open seekable stream, which is rewound afterwards; -1 when it cannot be measured.
int64_t file_size(FILE *stream);

// The lock around cmd_out_file and the stamp state (recursive).
void history_lock(void);
void history_unlock(void);
