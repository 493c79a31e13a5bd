// What a history file says of the session in it: the mark on the first line of a side history (which process wrote
// it, when that process started, whether it is a --script batch's or the copy a Resume kept), and what the session
// holds (a line that runs, the file it opened, its edits), so that Resume offers the session a person expects.
#pragma once

#include <cstdint>
#include <string>

// Kinds of side history a mark names.
enum
{
	HISTORY_MARK_EDITOR = 0, // an editor's session
	HISTORY_MARK_BATCH = 1,  // a --script batch's: its record is its script
	HISTORY_MARK_KEPT = 2,   // the session a Resume replaced, kept and not offered yet
	HISTORY_MARK_OFFERED = 3 // the same, offered since
};

// The mark of a side history.
struct history_mark_t
{
	int pid;
	int64_t start; // the process's start, clock ticks after boot
	int kind;      // HISTORY_MARK_*
};

// The first line of a side history of process pid started at start (a comment, which a replay ignores), with its
// "\n".
std::string history_mark_line(int pid, int64_t start, int kind);
// Reads the mark on the first line of the file at path (never through a link); 1 when there is one.
int history_mark_read(const char *path, history_mark_t *mark);
// The start time the mark of the side history at path records for the pid of its name (pid_of), else -1.
int64_t history_mark_start(const char *path, int (*pid_of)(const char *name));
// Marks a kept copy as offered: the file is rewritten whole through a temporary file renamed over it, its dates
// left as they were. 1 when it was marked.
int history_mark_offered(const char *path);

// What a session holds.
struct history_session_t
{
	int runs;           // a line that runs (not blank, a comment, the header or a time stamp)
	int64_t edits;      // its edits: lines of commands that change the document
	std::string opened; // the file its last "Open" line (or the "// Open" before a project's lines) names
	int64_t written;    // when it was last written, seconds since the epoch
};

// Reads the session in the file at path (never through a link, never waiting on a pipe); with first_run only until
// its first line that runs. 0 on success, else the errno that kept it from being read.
int history_session_read(const char *path, history_session_t *session, int first_run);
// "It opened FILE, holds N edits and was last written on DATE at TIME." for the box that offers a session.
std::string history_session_text(const history_session_t &session);
