// Which process owns the running history: the editor that starts first while no other holds it keeps an advisory
// lock (flock) on history.lock beside history.gqa for as long as it runs; any other process started meanwhile, a
// --script batch included, records into a history of its own beside it and says so.
#pragma once

#include <cstdio>

// Takes the running history for this process. *path is the full path of history.gqa (malloc'd). Returns 1 when
// this process owns it (or the lock cannot be made, and the file is used as before), 0 when another process holds
// it: *path then names "history-<pid>.gqa" in the same folder, and a line on stderr says which file is used.
int history_claim(char **path);
// Gives the running history up (at the end of the session).
void history_release(void);
// 1 while this process holds the lock.
int history_owned(void);

// Creates (or empties) a history file opened for appending: every write goes to the file's end, never at an
// offset of its own. NULL when it cannot be opened.
FILE *history_create(const char *path);
