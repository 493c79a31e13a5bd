// Which process owns the running history: the editor that starts first while no other holds it keeps an advisory
// lock (flock) on history.lock beside history.gqa for as long as it runs; any other process started meanwhile, a
// --script batch included, records into a history of its own beside it and says so. So does a process that finds
// the lock unusable (a folder, a socket, a link, unreadable).
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

// Side histories kept in the data folder, the newest first; older ones of processes that have ended are deleted.
constexpr int HISTORY_SIDE_KEEP = 8;

// Takes the running history for this process. *path is the full path of history.gqa (malloc'd). Returns 1 when
// this process owns it, 0 otherwise: *path then names a side history "history-<pid>.gqa" (or "history-<pid>-N.gqa"
// when that name is taken) made afresh in the same folder, never through a link, and a line on stderr says which
// file is used and why. Side histories beyond HISTORY_SIDE_KEEP are pruned first.
int history_claim(char **path);
// Gives the running history up (at the end of the session).
void history_release(void);
// 1 while this process holds the lock.
int history_owned(void);

// Deletes the side histories of folder beyond the keep newest whose processes have ended; the
// number deleted.
int history_prune_side(const char *folder, int keep);
// The newest non-empty side history in folder of a process that has ended, modified after the time
// after; "" when there is none.
std::string history_newest_ended_side(const char *folder, time_t after);

// Creates (or empties) a history file opened for appending: every write goes to the file's end, never at an
// offset of its own. Only a regular file (or a device) is opened, and a pipe is never waited on; NULL when it
// cannot be opened, why (when given) then saying why ("it is a folder", or the system's reason).
FILE *history_create(const char *path, std::string *why = nullptr);
// The same without emptying it (created when missing).
FILE *history_append(const char *path, std::string *why = nullptr);
// The copy that a rewrite of the history at path goes through: "history_<pid>.gqa" beside it.
std::string history_copy_path(const char *path);
