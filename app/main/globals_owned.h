// Every global of the application, with the thread that writes it and the threads that read it; the library's
// are in vantorlib/globals_owned.h. It declares nothing of its own: it includes the header of each, so that
// including it shows them all. Code includes the header it needs.
//
// Threads: "main" is the front-end's main thread; "audio" the audio device's callback (sound state or bus);
// "workers" the synthesis workers; "live-noise" the live noise loop's thread and its workers; "loader" the import
// thread; "engine" all of workers, live-noise and the analysis. "Start-up" means before sound_init, when no engine
// or audio thread runs. A value written by one thread and read by another without a lock is an atomic.
//
// The GUI toolkit keeps its new state in one context record reached through one pointer, not in further globals.
// The engine reads no GUI record: what the audio thread needs of the controls comes through play_knobs, what a
// synthesis restart needs through synth_knobs_t.
#pragma once

// ---- front-end (app/document/front_end.h) ----
// key[KEY_COUNT] (atomic)     written: main (shortcuts, menus, dialogs); the engine writes KEY_REVERSE (audio,
//                             the ping-pong direction), KEY_JUMP_TO_CURSOR (audio, cleared) and
//                             KEY_LIVE_NOISE_PREP (main and live-noise); read: any.
// current_x (atomic)          written: main (cursor tool); read: audio (scrubbing, jumps).
// crop_x (atomic)             written: main (the view); read: main (a restart takes the first block from it),
//                             the waveform thread (once a run).
// crop_w (atomic)             written: main (the view's zoom); read: main, the waveform thread (once a run).
// CORE_COUNT                  written: main at start-up; read: main and engine (worker counts). It must not
//                             change between sound_init and sound_free.
// psnd                        written: main at start-up; read: main.
#include "app/document/front_end.h"

// ---- controls (app/commands/controls.h) ----
// ctrl                        written and read: main. The audio thread never reads it (play_knobs below).
#include "app/commands/controls.h"

// ---- configuration (app/commands/config.h) ----
// MIN_FREQ, MAX_FREQ, ANAL_BPO, MIN_BPO, ANAL_PPS, TRANSITION_PPS, ANAL_LOGBASE
//                             written: main at start-up (preferences); read: main.
// SOUND_SAMPLERATE            written: main at start-up; read: any (audio, engine).
// SOUND_BUFFERLEN             written: main (start-up, init_sdl_audio once the device is granted); read: main.
// live_cursor_fps             written: main at start-up; read: audio (the scrubbing glide).
// lossless_mode (atomic)      written: main (the synthesis mode); read: main, audio (every buffer), workers.
// orig_snd, orig_len          written: main or loader, with the engine threads stopped; read: workers
//                             (lossless synthesis), main.
// WAVEFORM_H, tool_width, tool_intensity, spray_harmonics, GQA_SIZE_LIMIT
//                             written: main at start-up (preferences; the tool values also by the controls);
//                             read: main, the waveform thread and the view redraw threads (WAVEFORM_H).
// pref_def                    written: main (config_load); read: any, every call under the preferences lock.
#include "app/commands/config.h"

// ---- interpreter and opening (app/commands/interpreter.h, app/commands/opening.h) ----
// interp                      written and read: main and loader (the import thread's "Open" and "Import" lines),
//                             under interp.mutex; refresh_posted (atomic) written by either, cleared by main.
// current_doc_directory       written: main (replays) under interp.mutex; read: main and loader under it.
// input_audio_name            written and read: main (reception).
// the loader slot (sound_t::loader)  filled by the line's thread under interp.mutex, loaded on it without the
//                             lock, received by main once done is set.
#include "app/commands/interpreter.h"
#include "app/commands/opening.h"

// ---- palettes and the waveform strip (app/document/palettes.h, waveform.h) ----
// palette, gradient, rainbow  written: main at start-up (colours); read: any drawing thread.
// strip                       written: the waveform generator (main or the waveform thread) under the document's
//                             progress_mutex; read: main under progress_mutex (the progress bar).
#include "app/document/palettes.h"
#include "app/document/waveform.h"
// ---- dialogs (app/ui/dialog_save.h) ----
// save_dialog_result          written: main (the save-format dialog; the frame clears it before it waits on a
//                             save); read: main (the open or reload waiting on that save).
#include "app/ui/dialog_save.h"

// ---- document view (app/ui/view_render.h) ----
// zoom_h, zoom_v, zoom_center_x, zoom_center_y, crop_x, crop_y, crop_w, crop_h (crop_x, crop_w atomic)
//                             written: main (change_zoom_gq) under the zoom lock; read: main directly, the view
//                             redraw threads only through view_crop_snapshot (one clamped copy per redraw).
// SCRN_W, SCRN_H              written: main when the window is made; read: any thread drawing into sfb0.
// mouse_ax, mouse_ay (atomic) written: main (the frame's pointer); read: main, the view redraw threads (overlays).
#include "app/ui/view_render.h"

// ---- spray tools and the paint ring (app/document/spray.h, app/document/paint_queue.h) ----
// harmonics, magnet, magnet_x, magnet_y (atomics)   written: main; read: main and the overlay drawing.
// spray_name, the stroke's recorded values          written and read: main (paint_point).
// the previous point of paint_point_abs             the thread painting: the drain or main (a replay).
// the point ring                                    main (enqueue, release, stop) and the drain, under its mutex.
// KEY_STROKE, KEY_DRAIN_RUNNING, KEY_STROKE_END_DUE, KEY_STOP_PAINTING, KEY_REDRAW_STATE_REQ/_VAL (atomics)
//                             KEY_STROKE written by main, the others by the drain (stop raised by main).
#include "app/document/paint_queue.h"
#include "app/document/spray.h"

// ---- engine (app/engine/sound.h) ----
// LOGBASE (atomic)            written: every analysis, synthesis and noise-building entry (main, loader, workers,
//                             live-noise), last writer wins; read: only the LOGBASE forms of the frequency scale
//                             (log_pos, log_pos_inv, log_scale_make, log_pos_floor, log_bf). The engine's own
//                             paths take their base explicitly (the _base forms) and never read it back.
// BMSQ_LUT_SIZE (atomic)      written: live-noise (always 16000); read: any (blackman_square_interpolation).
// LOOP_SIZE_SEC (atomic)      written: live-noise (always 10); read: none yet.
// lut (atomic pointer)        published: sound_init (main), one table built once for every state; read: audio,
//                             workers (which use a table of their own until it is published).
// snd_block_count             written: main (resize_sound under stream_mutex, sound_free); read: main.
// anal_progress (atomic)      written: the analysing threads (main or loader, and its row workers); read: main
//                             (progress bar).
// anal_stop (atomic)          written: any thread wanting the analysis to stop, cleared by it; read: row workers.
#include "app/engine/sound.h"

// ---- playback (app/engine/playback.h) ----
// play_knobs (atomics)        time_res, time_res_set written: main (controls_sync_play_knobs); read: audio.
//                             play_stopped written: audio (playback stopped by itself); read and cleared: main.
// live_stream                 written and read: audio under stream_mutex; reset by main under stream_mutex.
#include "app/engine/playback.h"

// ---- hooks and audio output (app/engine/engine_hooks.h, audio_out.h) ----
// engine_hooks                written: main, before engine threads start (installers, engine_hooks_reset);
//                             read: main (sound_init, the restart), live-noise (live_noise_built).
// audiosys                    thread_local: the calling thread's bus; its device callback runs on audio and
//                             takes the bus's mutex.
#include "app/engine/audio_out.h"
#include "app/engine/engine_hooks.h"

// ---- engine statics (file scope, named here for completeness) ----
// fftf's plan cache (fftf.cpp)                 any thread, under the cache's mutex.
// the peak table's lock (synthesis.cpp)        workers and main, peak_mutex.
// the live volume's run and request counters (live_volume.cpp)   main and live-noise, atomics and one mutex.
// the once-only notices of the default hooks (engine_hooks.cpp)  atomics.
