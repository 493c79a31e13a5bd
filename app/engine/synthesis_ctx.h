// What a synthesis pass reads of the sound state, taken once when the pass starts, and the synthesis of one block
// into the storage; shared by the workers and the rendering passes.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/engine/synthesis.h"

typedef struct
{
	int lossless;
	int width, height; // the document's size when the pass started
	int bw, count, L;  // block width, block count, block length
	int rate;
	int64_t len; // sound length in samples
	double cps;  // columns per sample, width / len
	float fmin, fmax, pps, base;
	std::atomic<float> *vol; // where the block's 1 / peak goes: the state's vol, or a renderer's own in live mode
	int pause_rows;          // 1: pause 1 ms every few rows (synth_row_pauses when the pass started)
	std::atomic<int> *stop;  // stops a block midway: the state's stop, or a save's own
} synth_ctx_t;

// 1: blocks pause 1 ms after every second row (lossless) or every hundredth (noise) to leave the processor to the
// interface and the audio; 0 (the default): none, the workers' low priority does that.
extern std::atomic<int> synth_row_pauses;

// Fills c from the state for a noise (lossless 0) or lossless pass; 0 (after a message) when the state cannot be
// synthesised: no document, no sound, no fitting band noises (noise) or no original sound (lossless).
int synth_ctx_make(sound_t *s, int lossless, synth_ctx_t *c);
// Synthesises block b into the storage and updates vol; buf holds height x bw floats. Returns 1 when written, 0
// when skipped (skip_silent, lossless, silent original), -1 when stopped or failed.
int synth_ctx_block(sound_t *s, const synth_ctx_t *c, int b, float *buf, int skip_silent);
// The zeroed scratch buffer synth_ctx_block takes for c (free() it), NULL after a message naming fn when memory runs
// out: the workers that take one must not throw.
float *synth_ctx_scratch(const synth_ctx_t *c, const char *fn);
// Sets up what rendering needs, as a restart outside live mode would but without touching the live noise loop or
// the statuses of an unchanged geometry: geometry, storage for the whole sound, band noises (noise synthesis), the
// knobs' values. *len = the sound's length. 0 when the band noises cannot be built.
int synthesis_prepare_render(sound_t *s, const synth_knobs_t *k, int lossless, int64_t *len);
// Synthesises every block of the state's image in order with `threads` workers (at least 1, at most one per
// block), each block into its own window of the storage, then stores the whole sound's 1 / peak in vol_out (NULL:
// the state's vol). The storage is the same whatever the number of threads. 1 when every block was written.
int synth_render_blocks(sound_t *s, int lossless, int threads, std::atomic<float> *vol_out);
// The clamped frequency-scale base of block synthesis.
float synth_clamp_base(float b);
