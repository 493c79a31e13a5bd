// Which process owns the running history: the editor that starts first while no other holds it keeps an advisory
// lock (flock) on history.lock beside history.gqa for as long as it runs; any other editor started meanwhile
// records into a history of its own beside it and says so. So does an editor that finds the lock unusable (a
// folder, a socket, a link, unreadable). A --script batch never takes history.gqa: its record is its script, so it
// records into a history of its own that goes when it ends.
#pragma once

#include <cstdio>
#include <string>

// Side histories that nothing has modified for this long, of processes that no longer run here, are deleted at
// start-up; so are the copies that rewrites cut short left, after VN_SAVE_TEMP_STALE_SECONDS.
constexpr long HISTORY_SIDE_STALE_SECONDS = 28L * 24 * 3600;

// Takes the running history for this process. *path is the full path of history.gqa (malloc'd). 1 when this
// process owns it. 0 otherwise: *path then names a side history "history-<pid>.gqa" (or "history-<pid>-N.gqa" when
// that name is taken) made afresh in the same folder, never through a link; an editor says on stderr which file it
// uses and why. -1 when no side history can be made: *path is freed and NULL, so that nothing is recorded, and
// that is said. A batch never owns history.gqa. Stale side histories and rewrite copies are removed first.
int history_claim(char **path, int batch);
// When history.gqa itself cannot be written (a link planted in its place, a folder, a file this user cannot
// write), this process records into a side history of its own instead: made afresh beside it (see history_claim),
// it becomes history_path. Its path; "" when none can be made (why then says why) or history_path is a side
// history already.
std::string history_side_instead(std::string *why);
// Gives the running history up (at the end of the session): a batch's side history, and an empty one, are removed.
void history_release(void);
// 1 while this process holds the lock.
int history_owned(void);

// Deletes what is stale in folder (see HISTORY_SIDE_STALE_SECONDS); the number deleted.
int history_prune_side(const char *folder);

// The newest session in the data folder that may be resumed in place of the running history (history_path): a
// side history that no running process writes (this one's own, other than its running history, included; a
// process told by its pid and the start its history's mark records), never a --script batch's, or history.gqa
// when this process does not own it and no running process holds it; modified after the running history (at any
// time when that is empty, or for a copy a Resume kept and has not offered yet), never dated in the future; one
// that holds a line that runs. One that cannot be read is not offered, and that is said. "" when there is none.
std::string history_newer_session(void);
// 1 when session is a copy that a Resume kept and has not offered yet.
int history_session_kept(const std::string &session);
// The offer of session was answered: a copy a Resume kept is offered once.
void history_offer_answered(const std::string &session);
// The folder of history.gqa, with its "/" ("" when there is none).
std::string history_folder(void);
// 1 when the running history holds lines.
int history_has_lines(void);
// Before a replay of another session goes into the running history, keeps a copy of it as a side history of this
// process, marked as kept, which the next Resume (of this editor or a later one) then offers back. 1 when kept, 0
// when there was nothing to keep, -1 when it could not be kept: why says why.
int history_set_aside(std::string *why);
// Where history_set_aside would keep the running history now ("" when no name is free).
std::string history_set_aside_path(void);
// Writes the mark of this process's side history (the first line of a running history it has just created: its
// pid and start, and whether a batch writes it); nothing for history.gqa.
void history_mark_side(FILE *f);

// Creates (or empties) a history file opened for appending: every write goes to the file's end, never at an
// offset of its own. It is opened as a file of the program's own (vn_own_file_open): through a symbolic link of the
// user's own to a regular file of the user's own, a file of more than one name first made one of its own (its
// other names keep what it held); anything else is refused untouched, and a pipe is never waited on. NULL when it
// cannot be opened, why (when given) then saying why ("it is a folder", "it is a symbolic link that another user
// owns", or the system's reason).
FILE *history_create(const char *path, std::string *why = nullptr);
// The same without emptying it (created when missing).
FILE *history_append(const char *path, std::string *why = nullptr);
// The copy that a rewrite of the history at path goes through: "history_<pid>.gqa" beside it.
std::string history_copy_path(const char *path);
