// Opening a file, a folder or a web address with the desktop's default application (xdg-open).
#pragma once

#include <atomic>

// Starts "xdg-open target" without a shell: the target is passed as one argument, whatever characters it holds
// (a relative path starting with '-' is passed as "./-..." so that it cannot read as an option). The child is
// reaped in the background. 0 when it started, -1 otherwise (with a message).
int vn_system_open(const char *target);
// The same for any program found on PATH with one argument (program is a name, never a command line). When
// exit_status is given it becomes -1 once the program started, then its exit status (128 + the signal for one
// that was killed) when it ends; it must outlive the program.
int vn_spawn_detached(const char *program, const char *argument, std::atomic<int> *exit_status = nullptr);
// vn_system_open telling how xdg-open ended, as above.
int vn_system_open_watched(const char *target, std::atomic<int> *exit_status);
