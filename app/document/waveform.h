// The waveform strip above the document view: for the visible time range, a symmetric envelope of the composite
// split into coloured frequency bands, WAVEFORM_H pixels high.
#pragma once

#include "app/document/front_end.h" // the entries of key

#include <atomic>
#include <cstdint>

struct sound_t;

// The strip last made (out_w x out_h 8-bit RGBA, owned by the generator); its width is the document's strip_w.
// Replaced and read under the document's progress_mutex.
extern uint8_t *strip;

// Makes and returns the strip of s's document for the visible columns crop_x .. crop_x + crop_w - 1 (crop_w 0:
// the whole width), in the bands of the rainbow palette (N pixels: N - 1 bands, pixel N - 1 the background, or
// palette pixel 4 while synthesis waits). Reads the composite under layers_mutex; the strip is replaced under
// progress_mutex, where strip and strip_w are updated together. Without a composite, a rainbow of 2 pixels or
// more, or a positive size, returns the last strip unchanged.
uint8_t *waveform_gen(sound_t *s, int out_w, int out_h);

// One run (argument: the sound state), a little below normal priority (vn_thread_set_priority_background):
// regenerates the strip at the view's width and WAVEFORM_H, publishes it in strip, raises key[KEY_REDRAW_WINDOW]
// and lowers key[KEY_WAVEFORM_ZOOMS] by one while it is positive. Runs side by side are safe but redundant: the
// editor starts them through waveform_worker_request.
void *waveform_gen_thread(void *sound_state);
// Called at the start of every run, on its thread, once its priority is set (tests look at the thread or hold the
// run there); NULL for none.
extern void (*waveform_run_hook)(void);

// ---- The strip's worker ----
// Asks for a new strip of s: one worker thread, started on the first request, runs
// waveform_gen_thread, one run at a time; the requests made during a run are merged into one more run, for the
// sound of the latest. Never waits.
void waveform_worker_request(sound_t *s);
// Waits until no run is pending or running (tests, before the document goes).
void waveform_worker_wait(void);
// Drops the pending request, waits for a running one and joins the worker (shut-down); a later request starts it
// again.
void waveform_worker_stop(void);
