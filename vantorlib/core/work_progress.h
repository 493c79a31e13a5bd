// The progress of the one long job a person waits on (a save, a render): what it does, how far it got (0 to 1),
// and a stop request that the job polls. The job writes, the interface reads; every field is safe across threads.
#pragma once

#include <atomic>
#include <string>

// A job starts: what it does ("Rendering 'x.wav'"), fraction 0, the stop request cleared, active set.
void work_progress_begin(const char *what);
// The job's next phase: a new text, the fraction kept.
void work_progress_what(const char *what);
// How far the job got; values outside 0..1 are clamped. Also runs work_progress_step_hook when one is set.
void work_progress_set(double fraction);
// The job ended: active cleared (the stop request stays until the next begin).
void work_progress_end(void);

int work_progress_active(void);
double work_progress_fraction(void);
std::string work_progress_text(void);

// Asks the running job to stop; it polls work_progress_stopping and gives up at its next step.
void work_progress_stop(void);
int work_progress_stopping(void);
// The stop request itself, for loops that poll a flag of their own (a render's blocks).
std::atomic<int> *work_progress_stop_flag(void);

// Called by every work_progress_set on the job's thread (tests hold a job at a step), NULL for none.
extern void (*work_progress_step_hook)(void);
