// The loudness estimate of live synthesis: the loudest column of the transposed composite weighted by the band
// levels of the live noise loop.
#pragma once

#include "app/engine/sound.h"

// Under the document's transposed_mutex finds the column of the transposed composite with the largest sum of
// squares and copies it; then, under noise_rms_mutex and only while a live noise loop exists, sets
// s->vol = 3 * sqrt(3) * sqrt(sum over rows r of (band_rms[band_count - 1 - r] * column[r])^2), r below
// min(height, band_count) (column rows count from the top, band_rms from the lowest band).
// One call runs and one more waits; a further caller returns at once.
void calc_max_vol_live(sound_t *s);

// Runs calc_max_vol_live on the sound state given (a thread body).
void *calc_max_vol_live_thread(void *sound_state);

// Requests a recomputation on the volume worker after columns x0 .. x1 - 1 of the transposed composite changed
// (none when x1 <= x0); the worker sums only the columns changed since its last run, the first time or for
// another document all of them, with the same result as calc_max_vol_live. Never waits for a running computation:
// requests made meanwhile are merged into one more run. Any thread may call it.
void calc_max_vol_live_columns(sound_t *s, int x0, int x1);
// The same for every column.
void calc_max_vol_live_start(sound_t *s);
// Waits until the volume worker has served every request (end_sound_threads).
void calc_max_vol_live_join(sound_t *s);
