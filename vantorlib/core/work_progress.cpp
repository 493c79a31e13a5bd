// The long job's progress record.
#include "vantorlib/core/work_progress.h"

#include <atomic>
#include <mutex>

// Guards text only; the numeric fields are atomics and need no lock.
static std::mutex text_mutex;
static std::string text;
static std::atomic<double> fraction{0.};
static std::atomic<int> active{0}, stop{0};

void (*work_progress_step_hook)(void) = nullptr;

void work_progress_begin(const char *what)
{
	work_progress_what(what);
	fraction.store(0.);
	stop.store(0);
	// Set last, so a reader that sees active as 1 also finds the new text in place and the
	// fraction and stop request reset.
	active.store(1);
}

void work_progress_what(const char *what)
{
	std::lock_guard<std::mutex> lock(text_mutex);
	text = what ? what : "";
}

void work_progress_set(double f)
{
	fraction.store(f < 0. ? 0. : f > 1. ? 1. : f, std::memory_order_relaxed);
	if (work_progress_step_hook) work_progress_step_hook();
}

void work_progress_end(void) { active.store(0); }

int work_progress_active(void) { return active.load(); }

double work_progress_fraction(void) { return fraction.load(std::memory_order_relaxed); }

// Returns a copy made under the lock, so the caller's string stays valid when the job changes its
// text.
std::string work_progress_text(void)
{
	std::lock_guard<std::mutex> lock(text_mutex);
	return text;
}

void work_progress_stop(void) { stop.store(1); }

int work_progress_stopping(void) { return stop.load(std::memory_order_relaxed); }

std::atomic<int> *work_progress_stop_flag(void) { return &stop; }
