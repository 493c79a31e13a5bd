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
// returns NULL after a message.
float **anal(float *samples, int n, int rate, int *width, int height, int fft_size, float fmax_n, float pps_n,
             float fmin_n, float bpo, float min_bpo, float transition_pps, float logbase);

// What an analysis takes: bytes of memory at its peak beside the sound, operations, and the seconds they take on
// this machine as it is when asked, on the row workers the analysis starts: a sample of its own rows is run on
// them (eight rows each), unless VN_ANALYSIS_OPS_PER_SECOND names a thread's speed (a positive number of operations
// a second, for tests).
typedef struct
{
	double bytes, work, seconds;
} anal_cost_t;

// The cost of anal with these parameters on n samples (as anal's, fft_size 0) into *cost, always timed: 0, or -1
// for parameters anal refuses (nothing said).
int anal_estimate(int n, int rate, int height, float fmax_n, float pps_n, float fmin_n, float bpo, float min_bpo,
                  float transition_pps, float logbase, anal_cost_t *cost);

// 1 when anal may run with these parameters on n samples (as anal's, fft_size 0): its memory is within what the
// process has left (memory_room_fits, as a document's) and its time within two minutes on this machine as it is (timed
// when it might not be). Else 0 after a message that begins with what and names the limit, the estimate and the setting to
// change, and a last error of VN_ERR_TOO_LARGE saying the same. Invalid parameters are left to anal to say (1). anal
// checks the same before it allocates.
int anal_affordable(int n, int rate, int height, float fmax_n, float pps_n, float fmin_n, float bpo, float min_bpo,
                    float transition_pps, float logbase, const char *what);

// A block for a large array that is about to be written whole: 2 MiB-aligned and marked for transparent huge pages
// when it is that large (64-byte aligned otherwise), so that first touching it takes a fault per 2 MiB rather than
// per 4 KiB. Not zeroed; free() releases it. NULL when memory runs out.
void *anal_alloc_large(size_t bytes);

// Threads the analysis runs its rows on, independent of engine_workers() (the synthesis pools' count): 0 (the default)
// takes the physical core count as core_count() counts it; tests set other counts.
extern std::atomic<int> anal_threads;
// The thread count anal_threads stands for: at least 1.
int anal_thread_count(void);
// The physical cores this process may run on, read from the system once: what the analysis and a save's render
// run on by default.
int engine_worker_cores(void);
// The threads the last analysis ran its rows on (0 before the first).
extern std::atomic<int> anal_threads_used;
// Called by an analysis worker after each row it made, progress stored (tests hold an analysis there); NULL for none.
extern void (*anal_row_hook)(void);
