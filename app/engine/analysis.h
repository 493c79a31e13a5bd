// Analysis: a mono sound into the image the user edits, one row per band of the frequency scale (top row highest),
// one column per time step, each pixel the amplitude envelope of its band.
#pragma once

#include <atomic>
#include <cstddef>

// samples, n: the sound at rate Hz. fmin_n, fmax_n: frequency range / rate; pps_n: columns per second / rate;
// transition_pps: columns per second (not normalised); bpo, min_bpo: pixels per octave and their minimum;
// logbase: frequency-scale base, stored in LOGBASE first. *width is set to trunc(n * pps_n).
// fft_size 0: samples are transformed here, bands weighted by Hann windows on the scale. A non-zero fft_size means
// samples already holds a halfcomplex spectrum of that length (malloc'd): bands are weighted by Blackman-windowed
// sincs and the spectrum is freed at the end (also when anal fails).
// Returns height rows of *width floats (one block, free with free_2d(rows, 1)), or NULL after a message for
// invalid parameters or failed allocation. The rows run on anal_thread_count() threads, the image the same for any
// count; anal_progress rises from 0 to 1 as rows are done. While anal_stop is set no further row starts and anal
// returns NULL after a message. Parameters whose analysis anal_affordable refuses are refused first, as it says.
float **anal(float *samples, int n, int rate, int *width, int height, int fft_size, float fmax_n, float pps_n,
             float fmin_n, float bpo, float min_bpo, float transition_pps, float logbase);

// anal with fft_size 0 for parameters that anal_affordable (analysis_cost.h) has accepted, as an open's loader
// checks them before it resamples the sound: the same, but the cost is not checked again.
float **anal_accepted(float *samples, int n, int rate, int *width, int height, float fmax_n, float pps_n, float fmin_n,
                      float bpo, float min_bpo, float transition_pps, float logbase);

// A block for a large array that is about to be written whole: 2 MiB-aligned and marked for transparent huge pages
// when it is that large (64-byte aligned otherwise), so that first touching it takes a fault per 2 MiB rather than
// per 4 KiB. Not zeroed; free() releases it. NULL when it would pass what this process has left (room_malloc's
// words, naming what) or memory runs out.
void *anal_alloc_large(size_t bytes, const char *what = "The analysis");

// The stack of each thread the analysis starts: over four times the deepest use measured (FFTW's planner and
// transforms, the rows' windows), where the default's 8 MB count in full against address-space and data limits.
constexpr size_t ANAL_THREAD_STACK_BYTES = (size_t)512 << 10;
// The threads the last analysis ran its rows on (0 before the first).
extern std::atomic<int> anal_threads_used;
// Called by an analysis worker after each row it made, progress stored (tests hold an analysis there); NULL for none.
extern void (*anal_row_hook)(void);

// Threads the analysis runs its rows on (analysis_plan.cpp), independent of engine_workers() (the synthesis pools'
// count): 0 (the default) takes the physical core count as core_count() counts it; tests set other counts.
extern std::atomic<int> anal_threads;
// The thread count anal_threads stands for: at least 1.
int anal_thread_count(void);
// The physical cores this process may run on, read from the system once: what the analysis and a save's render
// run on by default.
int engine_worker_cores(void);
