// The import thread and the waveform strip's worker.
#include "app/main/import_thread.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "app/graphics/waveform.h"
#include "app/io/quoted_args.h"
#include "app/io/recording.h"
#include "app/veskf/sound.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/threads.h"

import_thread_data_t thread_data;

static vn_thread_t import_handle;
static std::atomic<int> import_running{0};
static char *given_path; // the path of the last thread started, freed once it is joined

void *import_thread(void *data)
{
	import_thread_data_t *d = (import_thread_data_t *)data;
	vn_thread_set_priority_low();
	sound_t *s = d->sound;
	s->loader.rescale = d->rescale;
	s->loader.rescale_height = d->rescale_height;
	char *path = quote_escape(d->path ? d->path : "");
	static const char *const method[] = {"crop", "fit", "extend"};
	const int h = d->methods.x >= 0 && d->methods.x <= 2 ? d->methods.x : 2,
	          v = d->methods.y >= 0 && d->methods.y <= 2 ? d->methods.y : 1;
	if (d->is_import)
		print_cmd_and_run(0, 1, s, d->ctrl, d->screen_dirty, "Import \"%s\" h%s v%s", path ? path : "",
		                  method[h], method[v]);
	else
		print_cmd_and_run(0, 1, s, d->ctrl, d->screen_dirty, "Open \"%s\"", path ? path : "");
	print_cmd_and_run(2, 1, s, d->ctrl, d->screen_dirty, "\n");
	free(path);
	d->progress = 0;
	import_running = 0;
	return NULL;
}

void import_thread_join(void)
{
	vn_thread_join_and_null(&import_handle);
	import_running = 0;
	free(given_path);
	given_path = NULL;
}

int import_thread_running(void) { return import_running.load(); }

int import_thread_start(import_thread_data_t *d)
{
	if (import_running)
		wrfprintf(stdout, "Waiting for the file being opened before opening %s\n", d->path ? d->path : "");
	const int joined_path = given_path == d->path;
	vn_thread_join_and_null(&import_handle);
	if (!joined_path) free(given_path);
	given_path = d->path;
	import_running = 1;
	if (!vn_thread_create(&import_handle, import_thread, d))
	{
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
		lock.unlock();
		waveform_gen_thread(s);
		lock.lock();
	}
}

void waveform_worker_request(sound_t *s)
{
	std::lock_guard<std::mutex> lock(wave.m);
	if (wave.quit) return;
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
	vn_thread_join_and_null(&wave.handle);
	std::lock_guard<std::mutex> lock(wave.m);
	wave.quit = 0;
}
