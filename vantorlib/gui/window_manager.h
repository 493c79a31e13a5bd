// Windows and the window manager. A window is a function registered every frame with its on/off variable and up
// to eight pointer arguments; the manager runs them from the bottom of the stack to the top, raises the window
// whose control took the pointer while a button is down, runs docked children right after their parent and
// finally the deferred windows. Thread-local: each drawing thread has its own manager.
#pragma once

#include "vantorlib/geometry/rect.h"
#include "vantorlib/gui/window_late.h"

typedef struct
{
	int *state; // 0 closed (a child: docked), 1 open, 2 open in its first frame; NULL always on
	int stale;  // from the end of a pass until registered again
	int z;      // stacking order, larger is higher
	int done;   // ran this frame
	int first;  // created by this frame's registration
	window_func_t func, parent_func;
	void *key, *parent_key;
	void **args;
	int argc;
	rect_t parent_area; // where a docked child is drawn
} window_entry_t;

typedef struct
{
	window_entry_t *window;
	int window_count, window_as;
	window_entry_t **order; // live entries sorted by z
	int order_as;
	int lowest_z, highest_z;
	int running;
} window_manager_t;

extern thread_local window_manager_t wind_man;
extern thread_local int *cur_wind_on;       // the running window's state
extern thread_local void *cur_window_data;  // its key
extern thread_local rect_t cur_parent_area; // its parent area

// Registers a window for this frame with argc pointers; on_top puts a new window above all others, else below.
// parent_area is taken when none of its numbers is NaN. Returns the entry's index, -1 while the manager runs.
int window_register(int on_top, window_func_t func, void *key, int *state, int argc, rect_t parent_area, ...);
void window_set_parent(window_func_t func, void *key, window_func_t parent_func, void *parent_key);
void window_set_parent_area(window_func_t func, void *key, rect_t area);
// The per-frame pass.
void window_manager(void);
void window_run(window_entry_t *w);
void window_move_to_top(window_func_t func, void *key);
void window_move_up(int index, int delta);
int window_find_id_by_func(window_func_t func, void *key);
void window_man_sort(int count);
int cmp_window_man_order(const void *a, const void *b);
// Releases every entry (tests and shut-down).
void window_manager_free(void);
