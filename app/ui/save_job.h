// A save of the save-format dialog on a thread of its own: the frame goes on drawing while it runs, its progress
// window shows what is written and how far it got, and Quit stops it (the old file then stays). One at a time;
// main thread only.
#pragma once

#include "app/commands/controls.h"

struct sound_t;

// Starts writing path in format fmt_choice (dialog_save_write) on a new thread. 0 when none could be started or a
// job still runs (the caller then saves on its own thread).
int save_job_start(int fmt_choice, const char *path, sound_t *sound, control_t *ctrl);
// 1 from the start until the thread has ended (finished or not yet taken by save_job_finish).
int save_job_running(void);
// 1 between the start and save_job_finish.
int save_job_pending(void);
// Takes the ended job (joins it) and ends it as dialog_save_done does: 1 saved; 0 failed, or stopped (*stopped
// set, no box). 0 when there is no job.
int save_job_finish(int *stopped, int *screen_dirty);
// Quit during a save: the writer and its render asked to stop by the save's own request (the engine's stop, which
// an analysis or the synthesis also answers, is left alone) and waited for (a stopped render leaves the old file
// and no temporary file behind). Nothing without a job.
void save_job_stop(void);
