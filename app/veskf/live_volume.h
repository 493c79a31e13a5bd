// The loudness estimate of live synthesis: the loudest column of the transposed composite weighted by the band
// levels of the live noise loop.
#pragma once

#include "app/veskf/sound.h"

// Under the document's transposed_mutex finds the column of the transposed composite with the largest sum of
// squares and copies it; then, under noise_rms_mutex and only while a live noise loop exists, sets
// s->vol = 3 * sqrt(3) * sqrt(sum over rows r of (band_rms[band_count - 1 - r] * column[r])^2), r below
// min(height, band_count) (column rows count from the top, band_rms from the lowest band).
// One call runs and one more waits; a further caller returns at once.
void calc_max_vol_live(sound_t *s);

// Thread body running calc_max_vol_live on the sound state given, again while requests came in meanwhile.
void *calc_max_vol_live_thread(void *sound_state);

// Requests a recomputation on the document's volume thread (s->image->vol_thread), started when none runs. Never
// waits for a running computation: a request while one runs is served once more after it, and further requests
// are merged into that one. Any thread may call it; vol_thread is only touched under a lock of its own.
void calc_max_vol_live_start(sound_t *s);
// Waits for the document's volume thread and clears its handle, under the same lock (end_sound_threads).
void calc_max_vol_live_join(sound_t *s);
