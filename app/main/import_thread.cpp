// The import thread and the waveform strip's worker.
#include "app/main/import_thread.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/graphics/waveform.h"
#include "app/gui/dialog_import.h"
#include "app/io/recording.h"
#include "app/main/frame.h"
#include "app/veskf/sound.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/core/timing.h"

import_thread_data_t thread_data;

static vn_thread_t import_handle;
static import_thread_data_t *started; // the record of the last thread started

// The loader fields are set before any command runs, and a null sound skips only that step. The
// path is freed here, so the record must hold a heap string that nobody else frees. running is
// cleared last because import_thread_running goes by it: once it reads 0, this thread no longer
// touches the record.
void *import_thread(void *data)
{
	import_thread_data_t *d = (import_thread_data_t *)data;
	vn_thread_set_priority_low();
	sound_t *s = d->sound;
	if (s)
	{
		s->loader.rescale = d->rescale;
		s->loader.rescale_height = d->rescale_height;
	}
	char *line = import_command_line(d->path ? d->path : "", d->is_import, d->methods);
	if (line) print_cmd_and_run(0, 1, s, d->ctrl, d->screen_dirty, "%s", line);
	free(line);
	print_cmd_and_run(2, 1, s, d->ctrl, d->screen_dirty, "%s", "");
	free(d->path);
	d->path = NULL;
	d->progress = 0;
	d->running = 0;
	return NULL;
}

// anal_stop is raised only for a thread still at work; one that has finished is merely joined. It
// is lowered after the join, so the old thread can't miss it and the next one doesn't start with
// it set.
void import_thread_join(void)
{
	const int running = import_thread_running();
	if (running) anal_stop.store(1);
	vn_thread_join_and_null(&import_handle);
	if (running) anal_stop.store(0);
}

// Polls every 2 ms until the deadline. On 0 the thread is still going, unjoined and with the stop
// request still raised.
int import_thread_stop(double seconds)
{
	if (!import_thread_running())
	{
		vn_thread_join_and_null(&import_handle);
		return 1;
	}
	anal_stop.store(1);
	const double end = get_time_hr() + seconds;
	while (import_thread_running() && get_time_hr() < end) sleep_ms(2);
	if (import_thread_running()) return 0;
	vn_thread_join_and_null(&import_handle);
	anal_stop.store(0);
	return 1;
}

int import_thread_running(void) { return started && started->running.load(); }

int import_thread_start(import_thread_data_t *d)
{
	if (import_thread_running())
		wrfprintf(stdout, "Stopping the file being opened before opening %s\n", d->path ? d->path : "");
	import_thread_join();
	// a file opened as a new project is the one a reload opens again
	if (!d->is_import && d->path && frame_main)
		snprintf(frame_main->open_path, sizeof frame_main->open_path, "%s", d->path);
	started = d;
	// Set before the thread exists, so a caller asking straight afterwards already sees it as
	// running.
	d->running = 1;
	if (!vn_thread_create(&import_handle, import_thread, d))
	{
		// By the time 0 is returned the whole load has been done on the caller's thread.
		import_thread(d); // on this thread then
		return 0;
	}
	return 1;
}

// ---- Waveform worker ----

static struct
{
	std::mutex m;
	std::condition_variable cv;
	sound_t *pending; // the latest request
	int quit;
	vn_thread_t handle;
} wave;

static void *waveform_worker(void *unused)
{
	std::unique_lock<std::mutex> lock(wave.m);
	for (;;)
	{
		wave.cv.wait(lock, [] { return wave.pending != nullptr || wave.quit; });
		if (wave.quit) return NULL;
		sound_t *s = wave.pending;
		wave.pending = nullptr;
		// Generation runs unlocked so that requests don't wait for it. If B and then C arrive
		// while A is being generated, C replaces B and only C follows.
		lock.unlock();
		waveform_gen_thread(s);
		lock.lock();
	}
}

void waveform_worker_request(sound_t *s)
{
	std::lock_guard<std::mutex> lock(wave.m);
	if (wave.quit) return;
	// The worker starts with the first request. It needs the mutex held here, so it can't look at
	// pending before the next line has set it.
	if (wave.handle == 0 && !vn_thread_create(&wave.handle, waveform_worker, NULL)) return;
	wave.pending = s;
	wave.cv.notify_one();
}

void waveform_worker_stop(void)
{
	{
		std::lock_guard<std::mutex> lock(wave.m);
		wave.quit = 1;
		wave.pending = nullptr;
		wave.cv.notify_one();
	}
	// Joined with the mutex released, since the worker must take it to see quit. quit is then
	// reset so that a later request can start a new worker.
	vn_thread_join_and_null(&wave.handle);
	std::lock_guard<std::mutex> lock(wave.m);
	wave.quit = 0;
}
