// A coalescing worker: one background thread that runs a job whenever it was requested. Requests made while the
// job runs are merged into one more run after it; requests are never lost and the job never runs twice at once.
// The thread is started on the first request and then sleeps between runs, so a burst of requests starts no
// thread per request.
#pragma once

#include <condition_variable>
#include <mutex>

#include "vantorlib/core/threads.h"

typedef void (*vn_worker_job_t)(void *argument);

typedef struct
{
	vn_worker_job_t job;
	void *argument;
	std::mutex mutex;
	std::condition_variable wake; // a request arrived, or stop
	std::condition_variable idle; // a run ended with nothing pending
	vn_thread_t thread;           // 0 until the first request
	int pending;                  // requests not yet served
	int running;                  // the job is running
	int stopping;                 // the thread is to end
	int low_priority;             // the thread lowers its own priority when it starts
} vn_coalescing_worker_t;

// Sets up w to run job(argument); no thread is started yet. low_priority: the thread runs at the lowest nice.
void vn_worker_init(vn_coalescing_worker_t *w, vn_worker_job_t job, void *argument, int low_priority);
// A worker set up as vn_worker_init does, kept for the process's life (never destroyed, so a run at exit finds it
// whole).
vn_coalescing_worker_t *vn_worker_new(vn_worker_job_t job, void *argument, int low_priority);
// Requests a run: the job runs once more after the current run (or at once when idle); requests made before that
// run starts are merged into it. Never waits for the job. Starts the thread on first use; when no thread can be
// started the job runs on the calling thread. 0 after vn_worker_stop, 2 when the job ran on the calling thread,
// else 1.
int vn_worker_request(vn_coalescing_worker_t *w);
// Waits until no request is pending and the job is not running. Not from inside the job.
void vn_worker_wait_idle(vn_coalescing_worker_t *w);
// 1 while a request is pending or the job runs.
int vn_worker_busy(vn_coalescing_worker_t *w);
// Serves what is pending, then ends and joins the thread; later requests are refused. Not from inside the job.
void vn_worker_stop(vn_coalescing_worker_t *w);
// For a shut-down that may be followed by a new start: drops the requests not yet served, waits for a running job,
// ends and joins the thread; requests made meanwhile are refused, later ones start a new thread. Not from inside
// the job.
void vn_worker_halt(vn_coalescing_worker_t *w);
