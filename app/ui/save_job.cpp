// The save job.
#include "app/ui/save_job.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/engine/sound.h"
#include "app/ui/dialog_save.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/core/work_progress.h"
#include "vantorlib/files/paths.h"

namespace
{
struct save_job_t
{
	int fmt_choice = 0;
	std::string path;
	sound_t *sound = nullptr;
	control_t *ctrl = nullptr;
	int ok = 0;
	std::string reason;          // why it failed, told on the save's own thread
	std::atomic<int> running{0}; // the thread has not ended yet
	int pending = 0;             // started and not finished
	int stopped = 0;             // Quit stopped it
	vn_thread_t thread = 0;
};
save_job_t job;

void *save_thread(void *)
{
	job.ok = dialog_save_write(job.fmt_choice, job.path.c_str(), job.sound, job.ctrl);
	if (!job.ok) job.reason = save_failure_reason();
	work_progress_end();
	job.running = 0;
	return NULL;
}
} // namespace

int save_job_start(int fmt_choice, const char *path, sound_t *sound, control_t *ctrl)
{
	if (path == NULL || job.pending) return 0;
	job.fmt_choice = fmt_choice;
	job.path = path;
	job.sound = sound;
	job.ctrl = ctrl;
	job.ok = 0;
	job.reason.clear();
	job.stopped = 0;
	const std::string what =
	    std::string(fmt_choice >= 36 ? "Rendering " : "Saving ") + get_filename_from_path(path);
	work_progress_begin(what.c_str());
	job.running = 1;
	if (!vn_thread_create(&job.thread, save_thread, NULL))
	{
		job.running = 0;
		work_progress_end();
		return 0;
	}
	job.pending = 1;
	return 1;
}

int save_job_running(void) { return job.running.load(); }

int save_job_pending(void) { return job.pending; }

int save_job_finish(int *stopped, int *screen_dirty)
{
	if (!job.pending) return 0;
	vn_thread_join_and_null(&job.thread);
	job.pending = 0;
	if (stopped) *stopped = job.stopped;
	if (screen_dirty) *screen_dirty = 1; // the frame is presented again, without the progress window
	return dialog_save_done(job.fmt_choice, job.path.c_str(), job.ok && !job.stopped, job.stopped,
	                        job.reason.c_str(), job.sound, job.ctrl, screen_dirty);
}

void save_job_stop(void)
{
	if (!job.pending || !job.running.load()) return;
	job.stopped = 1;
	work_progress_stop(); // the save's own request: the render's workers give up within a block
	vn_thread_join_and_null(&job.thread);
	if (job.ok) job.stopped = 0; // it was written before the stop came
}
