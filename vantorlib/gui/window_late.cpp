// The queue of deferred windows.
#include "vantorlib/gui/window_late.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "vantorlib/core/log.h"

struct late_entry_t
{
	window_func_t func;
	void *key;
	int argc;
	void *args[WINDOW_MAX_ARGS];
};

// The view's thread's own, as the window manager is
static thread_local std::vector<late_entry_t> late_queue;

int window_late_register(window_func_t func, void *key, int argc, ...)
{
	late_entry_t e{};
	e.func = func;
	e.key = key;
	e.argc = argc;
	va_list ap;
	va_start(ap, argc);
	for (int i = 0; i < argc && i < WINDOW_MAX_ARGS; i++) e.args[i] = va_arg(ap, void *);
	va_end(ap);
	late_queue.push_back(e);
	return (int)late_queue.size() - 1;
}

void window_late_run(void)
{
	// a deferred window may queue another: it runs in the same pass
	for (size_t i = 0; i < late_queue.size(); i++)
	{
		const late_entry_t e = late_queue[i];
		if (e.argc < 0 || e.argc > WINDOW_MAX_ARGS)
			wrfprintf(stderr, "In window_run(): Unsupported number of pointers (%d)\n", e.argc);
		else if (e.func)
			e.func(e.args, e.argc);
	}
	late_queue.clear();
}

int window_late_count(void) { return (int)late_queue.size(); }
