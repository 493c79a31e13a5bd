// The coalescing worker's thread and requests.
#include "vantorlib/core/coalescing_worker.h"

static void *worker_main(void *arg)
{
	vn_coalescing_worker_t *w = (vn_coalescing_worker_t *)arg;
	if (w->low_priority) vn_thread_set_priority_low();
	std::unique_lock<std::mutex> lock(w->mutex);
	for (;;)
	{
		w->wake.wait(lock, [w] { return w->pending > 0 || w->stopping; });
		if (w->pending == 0) break; // stopping, and everything served
		w->pending = 0;             // every request so far is served by this run
		w->running = 1;
		lock.unlock();
		w->job(w->argument);
		lock.lock();
		w->running = 0;
		if (w->pending == 0) w->idle.notify_all();
	}
	w->idle.notify_all();
	return NULL;
}

void vn_worker_init(vn_coalescing_worker_t *w, vn_worker_job_t job, void *argument, int low_priority)
{
	w->job = job;
	w->argument = argument;
	w->thread = 0;
	w->pending = w->running = w->stopping = 0;
	w->low_priority = low_priority;
}

vn_coalescing_worker_t *vn_worker_new(vn_worker_job_t job, void *argument, int low_priority)
{
	vn_coalescing_worker_t *w = new vn_coalescing_worker_t;
	vn_worker_init(w, job, argument, low_priority);
	return w;
}

int vn_worker_request(vn_coalescing_worker_t *w)
{
	std::unique_lock<std::mutex> lock(w->mutex);
	if (w->stopping) return 0;
	w->pending++;
	if (w->thread == 0 && !vn_thread_create(&w->thread, worker_main, w))
	{
		// No thread: run here, unless another caller is already running it here
		if (w->running) return 1;
		while (w->pending > 0)
		{
			w->pending = 0;
			w->running = 1;
			lock.unlock();
			w->job(w->argument);
			lock.lock();
			w->running = 0;
		}
		w->idle.notify_all();
		return 2;
	}
	w->wake.notify_one();
	return 1;
}

void vn_worker_wait_idle(vn_coalescing_worker_t *w)
{
	std::unique_lock<std::mutex> lock(w->mutex);
	w->idle.wait(lock, [w] { return w->pending == 0 && w->running == 0; });
}

int vn_worker_busy(vn_coalescing_worker_t *w)
{
	std::lock_guard<std::mutex> lock(w->mutex);
	return w->pending > 0 || w->running;
}

void vn_worker_stop(vn_coalescing_worker_t *w)
{
	vn_thread_t t;
	{
		std::lock_guard<std::mutex> lock(w->mutex);
		w->stopping = 1;
		w->wake.notify_one();
		t = w->thread;
		w->thread = 0;
	}
	if (t) vn_thread_join_and_null(&t);
	vn_worker_wait_idle(w); // a run on a caller's thread (no thread could be started)
}

void vn_worker_halt(vn_coalescing_worker_t *w)
{
	vn_thread_t t;
	{
		std::lock_guard<std::mutex> lock(w->mutex);
		if (w->stopping) return; // stopped for good, or another halt runs
		w->stopping = 1;
		w->pending = 0;
		w->wake.notify_one();
		t = w->thread;
		w->thread = 0;
	}
	if (t) vn_thread_join_and_null(&t);
	vn_worker_wait_idle(w); // a run on a caller's thread
	std::lock_guard<std::mutex> lock(w->mutex);
	w->stopping = 0;
}
