// The live noise loop: for every sample of a loop of about the chosen duration, the value of every image row's band
// of one shared white-to-pink noise, laid out sample-major (row r of sample t at t * h + r, rows top first) so that
// live synthesis reads one contiguous run of h floats per output sample. Built on its own thread, the rows spread
// over live_noise_worker_count() workers.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/engine/fftf.h"
#include "app/engine/sound.h"
#include "app/engine/synthesis.h"

// Work of one loop worker: bands first_band .. end_band - 1 (band 0 the lowest).
typedef struct
{
	int n;                        // loop length in samples
	int h;                        // band count
	const float *spectrum;        // the full-band noise spectrum, halfcomplex, n floats (shared, read-only)
	float fmin_n, fmax_n;         // frequency range / rate
	float logbase;                // the scale's base
	float *loop;                  // n * h floats (shared; each worker writes only its own rows)
	float *scratch;               // scratch_bands bands, live_loop_band_stride(n) floats apart, the worker's own
	int scratch_bands;            // bands done together (their samples are written to the loop side by side)
	fftf_plan_t *plan;            // the worker's transform of n points, its plan made for scratch's alignment
	int first_band, end_band;     // the worker's range
	float *band_rms;              // h floats, indexed from the lowest band
	std::atomic<int> *progress;   // bands done, incremented once per band
	const std::atomic<int> *stop; // non-zero: no further band starts (NULL: never)
	int failed;                   // set by the worker when it could not do its bands (none of them is then used)
} noise_loop_worker_t;

// 1 from the start of a live noise preparation to its end (engine_hooks.live_noise_prep tells the front end).
extern std::atomic<int> live_noise_preparing;

// Set (main thread) where nothing may be played, as in a batch: a rebuild then only takes its parameters, and the
// loop is made when playback starts (live_noise_for_play).
extern std::atomic<int> live_noise_on_demand;
// Preparations started since the process began.
extern std::atomic<int64_t> live_noise_builds;
// Called by the preparation thread before it builds anything (tests hold a build there); NULL for none.
extern void (*live_noise_build_hook)(void);
// Called by a build's worker after each band it has made and counted (tests hold a worker there); NULL for none.
extern void (*live_noise_band_hook)(void);

// Playback is starting in live mode (main thread): a build left for playback is started. Live playback is silent
// until the loop is in.
void live_noise_for_play(sound_t *s);

// Workers of a build: live_noise_workers when set (tests), else every core the process may run on; they run a
// priority step below the window, which keeps its frames.
extern std::atomic<int> live_noise_workers;
int live_noise_worker_count(void);

// Bytes a loop of the default duration may take: about what the 2-s loop of 5,000 rows takes.
constexpr int64_t LIVE_LOOP_DEFAULT_BYTES = (int64_t)2 << 30;

// Tests: when above 0, the room the process has once the loop in force is given back, in place of what
// memory_room_bytes() and the loop's bytes tell; a room that does not move with what the process holds.
extern std::atomic<int64_t> live_loop_room_given;

// The memory a loop may take, its build's own transforms and scratch included: half of room (what still fits beside
// what this process holds, INT64_MAX for no limit) and freed_bytes that it holds now but lets go of before the loop is
// made (the loop it replaces), the other half left for what is done beside the loop (painting and its undo, a second
// open); at most LIVE_LOOP_DEFAULT_BYTES unless its duration was asked for; at least 0.
int64_t live_loop_budget_of(int64_t room, int64_t freed_bytes, int asked);
// live_loop_budget_of(memory_room_bytes(), freed_bytes, asked), or of live_loop_room_given less freed_bytes.
int64_t live_loop_budget_bytes(int64_t freed_bytes, int asked);
// What the build of a loop of n samples and h rows takes at its peak, at live_noise_worker_count() workers: the loop,
// its noise spectrum, every worker's batch of bands (together at most an eighth of the rows, at least one band each)
// and transform's buffers, and the transforms' FFTW plans.
int64_t live_loop_bytes(int n, int h);
// Floats from one band of a worker's scratch to the next: n rounded up to 64 bytes, so that every band is aligned
// for FFTW's vector code and all of them take one plan.
int64_t live_loop_band_stride(int n);
// The longest fast length up to n whose loop of h rows fits in budget bytes, not below half a second at
// SOUND_SAMPLERATE (the duration knob's least) unless n is; 0 when none fits.
int live_loop_length_fitting(int n, int h, int64_t budget);
// The length of the loop the state builds for h rows: its duration's at SOUND_SAMPLERATE (into *asked, when not
// NULL) shortened to fit s->live_loop_budget; 0 when none fits.
int live_loop_length_of_state(const sound_t *s, int h, int *asked);

// What a build of a duration of units (1/200 s) for h rows at rate makes now, decided once: the duration's length,
// the length it is shortened to within its budget (0 when none fits) and that budget (live_loop_budget_bytes of
// freed_bytes, the loop in force); where that budget leaves not even the shortest loop (half a second), the shortest
// where it fits in all of the room. With the state s (NULL for none), a rebuild of the duration and rows of the last
// loop shortened keeps that loop's length while it fits and the figure now would move it by less than an eighth.
typedef struct
{
	int asked_n, n;
	int64_t budget;
} live_loop_choice_t;
live_loop_choice_t live_loop_choose(const sound_t *s, int units, int rate, int h, int asked, int64_t freed_bytes);
// The bytes of the loop that s holds now (0 for none).
int64_t live_loop_held_bytes(sound_t *s);

// Starts a rebuild of the loop for the document's height and the knobs' frequency range and scale (knobs: the main
// window's frequency range and scale; NULL takes the state's freq_min, freq_max and logbase). Frees the current
// loop at once (live playback is silent until the new one is in), takes the loop's budget beside the document
// (s->live_loop_budget), says when the duration does not fit it (unless the build waits for playback, which says
// it when it starts), sets live_noise_preparing and starts init_noise_array_full_bw_threaded on s->live_noise_thread
// (with live_noise_on_demand the thread is left to live_noise_for_play). Nothing without a document of at least one
// row. The caller has stopped earlier engine threads (end_sound_threads), so the handle is free.
void live_noise_reinit(sound_t *s, const synth_knobs_t *knobs);

// The synthesis restart's rebuild (engine_hooks.live_noise_rebuild by default): as live_noise_reinit with the
// knobs' range and scale (k NULL: the main window's knobs as filled into engine_inputs, else the state's).
void live_noise_rebuild(sound_t *s, const synth_knobs_t *k);

// Stops a running preparation within a band (live_noise_stop), joins it and leaves no loop; for the shut-down.
void live_noise_cancel(sound_t *s);

// The preparation thread (argument: the sound state); returns NULL. Builds the loop for s->live_loop_units and the
// live parameters, swaps it in under the document's two live-noise mutexes, recomputes the live volume, clears
// live_noise_preparing and, unless stop is set, calls engine_hooks.live_noise_built. A loop longer than
// s->live_loop_budget is shortened to fit, said once; one that fits not even at half a second is not built, said. A
// build whose scratch or band transforms cannot be made is made again at half its size, said, so that every band of
// the loop said is built. Gives up, leaving no loop, for invalid parameters or a failed allocation (with a message
// for the last), and silently when live_noise_stop is raised.
void *init_noise_array_full_bw_threaded(void *sound_state);

// One worker (argument: a noise_loop_worker_t); returns NULL.
void *noise_array_loop_thread(void *worker);

// nextsprime(round(max(units, 2) * 0.5 * SOUND_SAMPLERATE / pps)), pps <= 0 counting as 100; 0 when too long.
int live_noise_sample_count(int units, float pps);

// Sets s->live_loop_units = units and the live parameters from the knobs, as live_noise_reinit does.
void live_noise_set_params(sound_t *s, const synth_knobs_t *knobs, int units);

// Loop length for a duration in 1/200 s at rate Hz and pps (the loop is (units / 2) * rate / pps samples, rounded
// up to a fast FFT size); 0 when invalid or too long for an int.
int live_loop_length(int units, int rate, float pps);

// The single-threaded form of the build: n = live_loop_length(units, rate, pps); no Nyquist weighting, no band RMS
// or progress. A new loop of n * h floats (free with free), or NULL after a message. Stores logbase in LOGBASE.
float *init_noise_array_full_bw(int units, int h, int *n, int rate, float fmin, float pps, float fmax, float logbase);
