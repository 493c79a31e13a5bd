// The window manager.
#include "vantorlib/gui/window_manager.h"

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/gui/ctrl_id.h"
#include "vantorlib/gui/mouse.h"

// Keeps an array of window entries, each known by its function and key, and runs them in z order
// once per pass. Callers register between passes, which creates or refreshes an entry and clears
// its stale mark; window_manager then drops entries still stale, sorts the rest, runs them and
// marks them stale again. A freed slot stays in the array with a NULL func until it is reused, so
// other entries keep their indices. The state is per thread, so registration and the pass belong
// on the same thread.
thread_local window_manager_t wind_man;
thread_local int *cur_wind_on;
thread_local void *cur_window_data;
thread_local rect_t cur_parent_area;

static int rect_has_nan(rect_t r)
{
	return std::isnan(r.p0.x) || std::isnan(r.p0.y) || std::isnan(r.p1.x) || std::isnan(r.p1.y);
}

// The entry owns its args array. Zeroing the rest leaves func NULL, which is what marks the slot
// as free for window_new_slot.
static void release_entry(window_entry_t *w)
{
	free(w->args);
	memset(w, 0, sizeof(*w));
}

int window_find_id_by_func(window_func_t func, void *key)
{
	for (int i = 0; i < wind_man.window_count; i++)
		if (wind_man.window[i].func == func && wind_man.window[i].func && wind_man.window[i].key == key)
			return i;
	return -1;
}

static int window_new_slot(void)
{
	for (int i = 0; i < wind_man.window_count; i++)
		if (wind_man.window[i].func == NULL) return i;
	if (wind_man.window_count >= wind_man.window_as)
	{
		// Capacity goes 8, 16, 32 and so on. Growing may move the array, so hold an index, not an
		// entry pointer, across a registration.
		const int as = wind_man.window_as ? wind_man.window_as * 2 : 8;
		window_entry_t *p = (window_entry_t *)realloc(wind_man.window, (size_t)as * sizeof(window_entry_t));
		if (p == NULL) return -1;
		memset(p + wind_man.window_as, 0, (size_t)(as - wind_man.window_as) * sizeof(window_entry_t));
		wind_man.window = p;
		wind_man.window_as = as;
	}
	return wind_man.window_count++;
}

int window_register(int on_top, window_func_t func, void *key, int *state, int argc, rect_t parent_area, ...)
{
	if (func == NULL) return -1;
	const int n = argc < 0 ? 0 : argc;
	void *tmp_args[WINDOW_MAX_ARGS + 1];
	window_entry_t tmp{};
	window_entry_t *w;
	int index = -1;

	if (wind_man.running)
	{
		// registered from inside a window: not stored
		tmp.func = func;
		tmp.key = key;
		tmp.argc = argc;
		tmp.args = tmp_args;
		w = &tmp;
	}
	else
	{
		index = window_find_id_by_func(func, key);
		if (index >= 0)
		{
			w = &wind_man.window[index];
			w->first = 0;
		}
		else
		{
			index = window_new_slot();
			if (index < 0) return -1;
			w = &wind_man.window[index];
			memset(w, 0, sizeof(*w));
			w->func = func;
			w->key = key;
			w->argc = argc;
			w->args = n ? (void **)calloc((size_t)n, sizeof(void *)) : NULL;
			if (n && w->args == NULL)
			{
				memset(w, 0, sizeof(*w));
				return -1;
			}
			w->first = 1;
			// A new window starts at the bottom: after a sort lowest_z is 0, so the first newcomer
			// gets -1 and the next -2.
			w->z = --wind_man.lowest_z;
			if (on_top) window_move_to_top(func, key);
		}
	}

	va_list ap;
	va_start(ap, parent_area);
	for (int i = 0; i < n; i++)
	{
		void *p = va_arg(ap, void *);
		// A stored entry keeps the argc of its first registration: later surplus pointers are read
		// but dropped, and if fewer come the old tail stays.
		if (w->args && (w == &tmp ? i < WINDOW_MAX_ARGS + 1 : i < w->argc)) w->args[i] = p;
	}
	va_end(ap);
	if (w == &tmp && n > WINDOW_MAX_ARGS + 1) tmp.argc = n; // too many: window_run refuses it
	// Passing a NaN area leaves the stored one untouched, for instance one given by
	// window_set_parent_area.
	if (!rect_has_nan(parent_area)) w->parent_area = parent_area;
	w->state = state;
	w->stale = 0;

	// A parentless window in state 0 runs right here, and done keeps the coming pass from running
	// it again. For a registration made inside a running window this is the only chance to run, as
	// the temporary entry is gone on return.
	if (state && *state == 0 && w->parent_func == NULL) window_run(w);
	return wind_man.running ? -1 : index;
}

void window_set_parent(window_func_t func, void *key, window_func_t parent_func, void *parent_key)
{
	const int i = window_find_id_by_func(func, key);
	if (i < 0) return;
	wind_man.window[i].parent_func = parent_func;
	wind_man.window[i].parent_key = parent_key;
}

void window_set_parent_area(window_func_t func, void *key, rect_t area)
{
	const int i = window_find_id_by_func(func, key);
	if (i < 0) return;
	wind_man.window[i].parent_area = area;
}

static int rect_is_zero(rect_t r) { return r.p0.x == 0. && r.p0.y == 0. && r.p1.x == 0. && r.p1.y == 0.; }

static void call_window(window_entry_t *w)
{
	if (w->argc < 0 || w->argc > WINDOW_MAX_ARGS)
	{
		wrfprintf(stderr, "In window_run(): Unsupported number of pointers (%d)\n", w->argc);
		return;
	}
	w->func(w->args, w->argc);
}

void window_run(window_entry_t *w)
{
	if (w == NULL || w->done || w->func == NULL) return;
	if (w->parent_func)
	{
		// A child whose area is all zero does not run, whether docked or open.
		if (rect_is_zero(w->parent_area)) return;
		if (window_find_id_by_func(w->parent_func, w->parent_key) < 0 && w->state && *w->state == 0) return;
	}

	cur_parent_area = w->parent_area;
	// an always-on window has no state to look at
	if (w->state && *w->state == 1 && w->first) *w->state = 2;
	// These describe the window started last, so a function should read them before it registers a
	// window that runs nested.
	cur_wind_on = w->state;
	cur_window_data = w->key;

	const window_func_t func = w->func;
	void *const key = w->key;
	// the function may register windows and so move the entry array
	const ptrdiff_t index = w - wind_man.window;
	const int stored = index >= 0 && index < wind_man.window_count;
	call_window(w);
	// The array can move here when window_register ran this window before the pass, since
	// registrations made by its function are then stored.
	if (stored) w = &wind_man.window[index];

	w->done = 1;
	if (w->state && *w->state == 2) *w->state = 1;

	// docked children, right after their parent
	for (int i = 0; i < wind_man.window_count; i++)
	{
		window_entry_t *c = &wind_man.window[i];
		// A docked child that its own z already brought up has done set, so this call returns at
		// once.
		if (c->func && c->parent_func == func && c->parent_key == key && c->state && *c->state == 0)
			window_run(c);
	}
}

void window_move_up(int index, int delta)
{
	if (index < 0 || index >= wind_man.window_count) return;
	window_entry_t *w = &wind_man.window[index];
	// Children move by the same delta, which keeps their order relative to the parent. The
	// recursion relies on parent links forming no cycle.
	w->z += delta;
	for (int i = 0; i < wind_man.window_count; i++)
	{
		window_entry_t *c = &wind_man.window[i];
		if (i != index && c->func && c->parent_func == w->func && c->parent_key == w->key)
			window_move_up(i, delta);
	}
}

void window_move_to_top(window_func_t func, void *key)
{
	const int i = window_find_id_by_func(func, key);
	if (i < 0) return;
	// With highest_z 2 and a window at -1, delta is 4 and the window lands at 3. highest_z grows
	// by the whole delta, to 6, so it also bounds a child that moved from 2 to 6.
	const int delta = wind_man.highest_z - wind_man.window[i].z + 1;
	window_move_up(i, delta);
	wind_man.highest_z += delta;
}

int cmp_window_man_order(const void *a, const void *b)
{
	const window_entry_t *wa = *(window_entry_t *const *)a, *wb = *(window_entry_t *const *)b;
	return (wa->z > wb->z) - (wa->z < wb->z);
}

void window_man_sort(int count)
{
	if (count > wind_man.order_as)
	{
		window_entry_t **p = (window_entry_t **)realloc(wind_man.order, (size_t)count * sizeof(*p));
		if (p == NULL) return;
		wind_man.order = p;
		wind_man.order_as = count;
	}
	int n = 0;
	for (int i = 0; i < wind_man.window_count && n < count; i++)
		if (wind_man.window[i].func) wind_man.order[n++] = &wind_man.window[i];
	if (n > 1) qsort(wind_man.order, (size_t)n, sizeof(*wind_man.order), cmp_window_man_order);
	// Renumbering from 0 each pass closes the gaps left by raising and stops z values from
	// drifting without limit.
	for (int i = 0; i < n; i++) wind_man.order[i]->z = i;
	wind_man.lowest_z = 0;
	wind_man.highest_z = n - 1;
}

static int owned_flag(void) { return mouse.ctrl_id ? mouse.ctrl_id->owner_matched : 0; }

void window_manager(void)
{
	int owned = owned_flag();

	int count = 0;
	for (int i = 0; i < wind_man.window_count; i++)
	{
		window_entry_t *w = &wind_man.window[i];
		if (w->func && w->stale) release_entry(w);
		if (w->func) count++;
	}
	window_man_sort(count);
	if (count > wind_man.order_as) count = wind_man.order_as; // the order array could not grow

	// While running is set no registration is stored, so the array cannot move and the pointers in
	// order stay valid through the loop.
	wind_man.running = 1;
	for (int i = 0; i < count; i++)
	{
		window_entry_t *w = wind_man.order[i];
		window_run(w);
		// A change in the flag across one call shows that this window's controls caused it. The
		// new z takes effect at the next sort, as this pass follows the order already built.
		if (owned_flag() != owned && (mouse.lmb > 0 || mouse.rmb > 0)) window_move_to_top(w->func, w->key);
		owned = owned_flag();
	}
	wind_man.running = 0;

	for (int i = 0; i < wind_man.window_count; i++)
	{
		wind_man.window[i].stale = 1;
		wind_man.window[i].done = 0;
	}
	// By now running is 0 and the stale marks are set, so a window registered by a deferred
	// function is stored and survives into the next pass.
	window_late_run();
}

void window_manager_free(void)
{
	for (int i = 0; i < wind_man.window_count; i++) free(wind_man.window[i].args);
	free(wind_man.window);
	free(wind_man.order);
	memset(&wind_man, 0, sizeof(wind_man));
}
