// Windows deferred to the end of the frame: drawing that must lie over every window (a knob enlarged while it
// turns, its value field). The window manager runs the queue after all windows. Main thread only.
#pragma once

// A window function, called with the pointers it was registered with.
typedef void (*window_func_t)(void *const *args, int argc);

enum
{
	WINDOW_MAX_ARGS = 8
};

// Queues func to run after all other windows this frame with argc pointer arguments; returns its queue index.
int window_late_register(window_func_t func, void *key, int argc, ...);
// Runs the queued windows in order, releases them and empties the queue (the manager's last step).
void window_late_run(void);
// Windows queued so far this frame.
int window_late_count(void);
