// Synthesis workers, block scheduling, the synthesis restart and rendering to a sound file.
//
// With live synthesis off (or lossless mode on) worker threads synthesise the image block by block into the
// storage of the sound state, starting with the block under the left edge of the view; edits mark blocks to do
// (status 0) and the next restart's pass redoes only those. A block's status goes 0 -> 1 (claimed, under
// claim_mutex) -> 2 (done); a block marked to do while it is being synthesised stays to do.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/engine/sound.h"

// The synthesis knobs a restart takes: frequency range (Hz), time resolution (columns per second), scale base.
typedef struct
{
	float freq_min, freq_max;
	float pps;
	float logbase;
} synth_knobs_t;

// The main window's knobs as the front end filled them into engine_inputs (engine_hooks.read_inputs first), or
// the analysis defaults while there are none.
synth_knobs_t synth_knobs_from_controls(void);

// Workers, run as threads on a sound state (they return NULL). Each makes one pass over the blocks.
void *vesk_thread(void *sound_state);          // noise synthesis
void *vesk_thread_lossless(void *sound_state); // lossless filtering of the original sound
// Rendering passes: every block in order, whatever its status; they build missing band noises themselves and
// never wait for live synthesis or a suspension. Run on the caller's thread or as threads.
void *vesk_thread_save(void *sound_state);
void *vesk_thread_lossless_save(void *sound_state);

// Raises stop, joins every worker (engine_workers() handles), the live-noise thread and the document's volume thread,
// then lowers stop. The worker count must not change between sound_init and sound_free.
void end_sound_threads(sound_t *s);
// Waits for the workers of the current pass to finish it, without stopping them.
void synthesis_wait(sound_t *s);

// Restart flags.
enum
{
	SYNTH_RESTART_FULL = 1, // recompute the block geometry and storage even when the time resolution is unchanged
	SYNTH_RESTART_KEEP = 2, // keep the stored sound and the block statuses (the editor's redraw state 2)
};
// The synthesis restart, which the editor calls whenever its redraw state asks for one or a synthesis knob changed
// and is no longer dragged. In this order:
//  1. unless live synthesis is on with lossless mode off (live playback plays on through the restart), a playing
//     sound is parked (stopped 0 -> 2); end_sound_threads stops every engine thread;
//  2. when the time resolution changed, FULL is asked, or the geometry no longer fits the document: block width,
//     len (orig_len in lossless mode), storage (0 samples with live synthesis on), block count, statuses (all to
//     do) and block length, the stored sound then being cleared;
//  3. the noise: with live synthesis on (lossless off) the band noises are freed and the live noise loop is
//     rebuilt through engine_hooks.live_noise_rebuild when its range, scale or the image height changed;
//     otherwise the live loop is released and, for noise synthesis, band noises are built (kept when already
//     built for the same parameters); band_count = the image height;
//  4. unless KEEP is asked, the stored sound and every status are cleared;
//  5. the knobs' values are stored, worker_block slots set to -1, first_block taken from crop_x and a parked
//     sound resumes;
//  6. unless live synthesis is on with lossless mode off, engine_workers() workers are started one after the other.
// Without a document (or with an empty one) only steps 1 and 5 are done.
void synthesis_restart(sound_t *s, const synth_knobs_t *k, int flags);
// The output rate changed (the device is open again, still paused): every engine thread is stopped, the live
// loop and the band noises made for the old rate are dropped, a playing document is parked and a full restart is
// asked through the document's redraw state, which builds them again for SOUND_SAMPLERATE. Main thread.
void synthesis_rate_changed(sound_t *s);

// The block a pass starts with: the one under column crop_x, trunc(2 * crop_x / bw - 1 + 0.5), within
// [0, block_count - 1].
int synthesis_first_block(int crop_x, int bw, int block_count);
// Columns per sample of the state's sound (image width / len), 0 without a document or a sound.
double sound_cols_per_sample(const sound_t *s);

// Synthesises block b in the state's mode into the storage now (no claim; for tests and tools). skip_silent: in
// lossless mode leave a block over digital silence of the original untouched. Returns 1 when written, 0 when
// skipped, -1 when stopped or failed.
int synthesis_block(sound_t *s, int b, int skip_silent);

// The peak table of the storage, which keeps norm_vol from rescanning the whole sound after every block.
// Reset: allocated when missing; every entry zeroed (rescan 0) or recomputed from the storage (rescan 1).
void sound_peaks_reset(sound_t *s, int rescan);
// Recomputes the entries covering samples [from, to) and returns what norm_vol would give for the first len
// samples: 1 / peak, 0 when silent. Without a table it scans the whole sound.
float norm_vol_update(sound_t *s, int64_t from, int64_t to, int64_t len);

// Renders the whole image as the current mode synthesises it and writes len samples times vol as a mono 32-bit
// float file (WAV or AIFC by the extension) at SOUND_SAMPLERATE. Stops the engine threads first and sets up the
// geometry, storage and band noises it needs (with live synthesis on the storage is released again afterwards).
// Returns 1 when the file was written, 0 after a message.
int render_sound_file(sound_t *s, const synth_knobs_t *k, const char *path);
// Threads a save's render runs on: 0 (the default) takes the physical core count as core_count() counts it,
// whatever the synthesis pools' engine_workers(); tests and benchmarks set other counts.
extern std::atomic<int> render_threads;
int render_thread_count(void);
