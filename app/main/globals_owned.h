// Every mutable global of the editor (namespace-scope, file-static and function-local statics, thread_local ones
// included) in its areas app/engine, app/document, app/commands, app/ui, app/main and in app/main.cpp, with the
// thread that writes it and the threads that read it, by area and source file; the library's are in
// vantorlib/globals_owned.h. It sits in the top area so that it can include the header of each; it declares
// nothing of its own. Code includes the header it needs. tools/list_globals.sh prints what the built objects
// define, and the app_globals_owned_lists_every_global test checks that each is named here under its file.
//
// Threads:
//   "main"      the front end's main thread: start-up, the frame loop, drawing, dialogs, the lines it runs and
//               replays, shut-down;
//   "audio"     the audio device's callback (the sound state's stream or the audio bus);
//   "workers"   the synthesis workers (the sound state's pool, the render workers of a sound being saved);
//   "live-noise" the live noise loop's builder thread and its workers;
//   "import"    the import thread, which runs the "Open" or "Import" line of a file and loads (and analyses) the
//               file on itself;
//   "analysis"  the row workers and the spectrum planner an analysis starts from the thread that called it;
//   "waveform"  the waveform strip's worker (app/document/waveform.cpp);
//   "redraw"    the view redraw thread a stroke or a layer knob drag starts (constant_image_redraw, redraw.cpp);
//   "layer"     the worker of a gamma or intensity drag (process_layer_thread);
//   "drain"     the paint queue's drain worker;
//   "volume"    the live volume's worker;
//   "writer"    the live output's writer thread;
//   "signal"    the SIGTERM, SIGINT and SIGHUP handler;
//   "any"       every thread.
// "Start-up" means before sound_init, when no other thread runs. A thread_local global is each thread's own and
// needs no owner. A value written by one thread and read by another without a lock is an atomic, but for two
// plain ints that main changes while another thread may read them: SOUND_SAMPLERATE (a device change) and MARGIN_Y
// (a relayout, read by the redraw thread). A table built on first use is built under call_once,
// and its once_flag is named beside it.
//
// There is no GUI context record: the editor's interface state is the plain globals of app/ui and app/main below,
// and it is main's alone, but for the few a redraw thread reads while it draws the overlays (said at each). The
// engine reads no interface record: what the audio thread needs of the controls comes through play_knobs, what a
// synthesis restart needs through synth_knobs_t.
// Index: engine, document, commands, ui, main.
#pragma once

// ---- engine ----
// engine/analysis_plan.cpp
//   anal_threads (atomic)   written: tests (0 in the editor); read: the analysing thread (anal_thread_count).
//   engine_worker_cores::cores   written once under engine_worker_cores::once; read: the analysing thread
//     (import, main) and the save's render thread (main, import).
// engine/analysis.cpp
//   anal_threads_used (atomic)   written: the analysing thread; read: tests.
//   anal_row_hook   written: tests on main before a load starts and after it ends; read: the analysis workers.
//   unit_seconds   written once under anal_unit_seconds::once; read: the thread planning an analysis (import,
//     main).
// engine/audio_out.cpp
//   audio_opener   written: tests on main (a fake device), put back after; read: main (opening the device).
//   open_device_name   written and read: main (init_sdl_audio, audio_output_reopen).
//   output_failure   written: main (init_sdl_audio, audio_output_reopen); read: main (the status line).
//   audiosys   thread_local: the calling thread's audio bus (main's in the editor); its device callback runs on
//     audio and takes the bus's mutex.
// engine/engine_inputs.cpp
//   engine_inputs (atomics)   what the engine reads of the front end: written by main (fill_engine_inputs at the
//     top of each frame, before its wait and from engine_hooks.read_inputs at the engine's main-thread entries);
//     the audio thread writes reverse (the ping-pong direction) and clears jump; read: audio, workers,
//     live-noise, main. workers must not change between sound_init and sound_free.
// engine/engine_hooks.cpp
//   engine_hooks   written: main, before the engine threads start (audio_out_install_hooks, the frame's
//     installers, engine_hooks_reset); read: main (sound_init, the restart), live-noise (live_noise_built).
//   told_no_audio, told_no_waveform (atomic)   test-and-set by any thread: each default's message once.
// engine/fftf.cpp
//   cache::c   the shared plan cache, made on first use (a thread-safe local static): any thread, under the
//     cache's mutex.
//   own_plans   thread_local: the thread's own plans.
// engine/freq_map.cpp
//   kernel_table::own   built once under kernel_table::once, when lut is not yet published; read: any
//     (blackman_square_interpolation).
// engine/live_noise.cpp
//   live_noise_preparing (atomic)   written: main (a rebuild starting) and live-noise (its end); read: main (the
//     frame's shut-down, the audio dialog), reported through engine_hooks.live_noise_prep.
//   live_noise_on_demand (atomic)   written: main at start-up (a batch); read: main (a rebuild).
//   live_noise_deferred (atomic)   written and read: main (a rebuild left for Play, taken by Play or a cancel).
//   live_noise_builds (atomic)   written: main (a loop's build started); read: tests.
//   live_noise_build_hook   written: tests, on main; read: live-noise (the build's start).
//   live_noise_band_hook   written: tests, on main; read: the live-noise workers (after each band).
//   live_noise_workers (atomic)   written: tests, on main; read: main (the dialog's memory) and live-noise.
//   live_loop_room_given (atomic)   written: tests, on main; read: main and live-noise (the loop's budget).
//   live_noise_worker_count::cores   the usable cores, counted on first use (a thread-safe local static).
//   state_loop_length::told, state_loop_length::told_mutex   written and read: main and live-noise, under
//     told_mutex (a shortened or refused loop said once).
// engine/live_output.cpp
//   ring   frames [ring_read, ring_write): filled by audio (live_output_push), drained by the writer.
//   ring_write, ring_read (atomic)   ring_write moved by audio only, ring_read by the writer only; both reset by
//     main before the writer starts.
//   rec_on, rec_stage, rec_suspended, writer_stop (atomic)   written: main (start, stop, suspend); read: audio,
//     the writer (writer_stop).
//   pushing (atomic)   written: audio (inside a push); read: main (a stop waits for it to clear).
//   frames_written, frames_dropped (atomic)   written: the writer (and audio for frames_dropped, when the ring
//     is full); reset by main before the writer starts; read: main.
//   writer, out_file, out_tmp, out_path, rec_samplerate, write_ok   written: main, before the writer starts and
//     after it is joined; while it runs the writer writes to out_file, reads out_path and writes write_ok, and
//     main leaves them alone (live_output_recording reads writer only).
// engine/live_synth.cpp
//   play_knobs (atomics)   time_res, time_res_set written: main (controls_sync_play_knobs); read: audio.
//     play_stopped written: audio (playback stopped by itself); read and cleared: main.
//   live_stream   written and read: audio (stream_sound_live) under stream_mutex; reset by live_stream_reset
//     (tests) under stream_mutex.
//   live_cols   written and read: audio (the live mix's copies of the columns it reads).
// engine/live_volume.cpp
//   col_sums   written and read: the volume worker or a caller of calc_max_vol_live (live-noise), under vol_run
//     (one computation at a time).
//   vol_req   written: the thread that takes a live composite's columns (calc_max_vol_live_columns from
//     live_volume_after_composite: main, redraw, import); read and cleared: the volume worker; both under
//     vol_req_mutex.
//   vol_callers (atomic)   written and read: the callers of calc_max_vol_live.
//   vol_worker::w   the volume worker, made on first use (a thread-safe local static); requested by the same
//     threads.
// engine/lossless.cpp
//   band_table_for::kept   written and read: workers (lossless synthesis) and main, under band_table_for::mutex.
//   filter_mask_filter::band, filter_mask_filter::quad, filter_mask_filter::env, filter_mask_filter::ext,
//     filter_mask_filter::ew   thread_local: scratch.
// engine/noise.cpp
//   kernel_table::own   built once under kernel_table::once, when lut is not yet published; read: any.
//   column_envelope::w, envelope_weights_apply::cols, filter_mask::env, filter_mask::ew   thread_local: scratch.
//   kept   thread_local: the block buffers a thread's block_scratch_scope keeps (that thread only).
// engine/render.cpp
//   render_threads (atomic)   written: tests and benchmarks (0 in the editor); read: the save's render thread
//     (render_thread_count).
// engine/sound.cpp
//   LOGBASE (atomic)   written: every analysis, synthesis and noise-building entry (main, import, workers,
//     live-noise), last writer wins; read: only the LOGBASE forms of the frequency scale (log_pos, log_pos_inv,
//     log_scale_make, log_pos_floor, log_bf). The engine's own paths take their base explicitly (the _base forms)
//     and never read it back.
//   BMSQ_LUT_SIZE (atomic)   written: live-noise (always 16000); read: any (blackman_square_interpolation).
//   LOOP_SIZE_SEC (atomic)   written: live-noise (always 10); read: none yet.
//   lut (atomic pointer)   published: sound_init (main), one table built once for every state
//     (shared_kernel_table::t, a thread-safe local static); read: audio, workers, live-noise (which use a table
//     of their own until it is published).
//   snd_block_count   written: main (resize_sound under stream_mutex, sound_free); read: main.
//   anal_progress (atomic)   written: the analysing thread (import or main) and its analysis workers, and main
//     (the progress window's start); read: main (the progress window).
//   anal_stop (atomic)   written: main (stopping or joining the import thread, cancelling a load), cleared by
//     it after; read: the analysing thread and its analysis workers, the import thread.
//   psnd   the process's one sound state: written: main at start-up; read: main (sound_free) and the threads
//     running layer lines (main, import).
// engine/settings.cpp
//   MIN_FREQ, MAX_FREQ, ANAL_BPO, MIN_BPO, ANAL_PPS, TRANSITION_PPS, ANAL_LOGBASE   written: main (config_load at
//     start-up, the analysis dialog); read: main.
//   SOUND_SAMPLERATE   written: main (start-up; audio_output_reopen, with the device closed); read: any (audio,
//     workers, live-noise, import, main).
//   SOUND_BUFFERLEN   written: main (start-up, init_sdl_audio once the device is granted, audio_output_reopen);
//     read: main.
//   live_cursor_fps   written: main at start-up; read: audio (the scrubbing glide).
//   lossless_mode (atomic)   written: main (the lossless button, the restart, the "Synthesis" line) and the
//     import thread's lines ("Synthesis"); read: main, audio (every buffer), workers.
//   orig_snd, orig_len   written: the thread running a line that sets the original sound (main or import), with
//     the engine threads stopped (end_sound_threads), and main at start-up; read: workers (lossless synthesis),
//     main.
// engine/synthesis.cpp
//   peak_mutex   the peak table's lock: workers and main.
//   synth_row_pauses (atomic)   never written after its initial 0; read: workers, as each synthesis pass is set
//     up (synth_ctx_make).
#include "app/engine/analysis.h"
#include "app/engine/audio_out.h"
#include "app/engine/engine_hooks.h"
#include "app/engine/engine_inputs.h"
#include "app/engine/live_noise.h"
#include "app/engine/playback.h"
#include "app/engine/settings.h"
#include "app/engine/sound.h"
#include "app/engine/synthesis_ctx.h"

// ---- document ----
// document/front_end.cpp
//   key[KEY_COUNT] (atomic)   written: main (shortcuts, menus, dialogs, the lines it runs) and by the threads that
//     raise or take requests: the import thread's lines (KEY_REDRAW, KEY_RELAYOUT, KEY_REPLAYING and the keys of
//     the lines they run), live-noise (KEY_LIVE_NOISE_PREP, through the editor's engine_hooks.live_noise_prep;
//     fill_engine_inputs on main moves KEY_JUMP_TO_CURSOR into the engine's inputs), the waveform thread
//     (KEY_REDRAW_WINDOW, KEY_WAVEFORM_ZOOMS), the drain (KEY_DRAIN_RUNNING, KEY_STOP_PAINTING, KEY_STROKE_END_DUE,
//     KEY_REDRAW, KEY_REDRAW_STATE_REQ/_VAL), the signal handler (KEY_QUIT); read: the front end's threads. The engine
//     never reads it.
//   current_x (atomic)   written: main (the cursor tool); read: main (fill_engine_inputs hands it to the audio
//     thread's scrubbing and jumps).
//   crop_x, crop_w (atomic)   written: main (change_zoom_gq, under zoom_mutex); read: main (a restart takes the
//     first block from crop_x), the waveform thread (once a run), the redraw thread (view_crop_snapshot).
//   CORE_COUNT   written: main at start-up; read: main (fill_engine_inputs hands it to the engine as its worker
//     count).
// document/compositing.cpp
//   transposed_note   the live composites' columns not yet taken: written by the compositing thread
//     (process_layers: main, redraw, layer, import), taken by composite_take_transposed (main, redraw, import);
//     under transposed_note_mutex.
//   blend_layer::rows   thread_local: scratch.
// document/convolution.cpp
//   conv_cache, conv_cache_as, plan_2D_conv, cl_plan_2D_conv   written and read: the compositing thread (main,
//     redraw, layer, import), under conv_mutex.
//   clctx   written: once, under opencl_once (init_opencl); read: the compositing thread, under conv_mutex.
//   opencl_ok (atomic)   written once under opencl_once; read: any (init_opencl).
//   conv_transform_count (atomic)   counts the transforms: the compositing thread; read: tests.
//   conv_use_opencl (atomic)   written: tests (1 in the editor); read: the compositing thread.
// document/doc_hooks.cpp
//   doc_hooks   written: main, at start-up (the frame's installers, overlays_install_hooks,
//     view_render_install_hooks) and by tests (doc_hooks_reset); read: any thread running document code (main,
//     import, redraw, drain, layer).
//   doc_line_sink   written: at static initialisation (recording.cpp's document_sink_set); read: the thread
//     recording a line through the default print_cmd_and_run.
// document/redraw.cpp
//   view_redraw_running, stroke_redraw_running (atomic_flag)   test-and-set by the thread redrawing the view
//     (main, redraw) and by the redraw thread's loop: one redraw at a time, one redraw loop at a time.
// document/layers.cpp
//   layer_undo_bytes_copied (atomic)   written: main (layer_to_undo); read: tests.
// document/layer_gamma.cpp
//   layer_job_running (atomic)   test-and-set by the layer worker (process_layer_thread): one job at a time.
// document/paint_queue.cpp
//   ring   the point ring: main (enqueue, release, stop) and the drain, every field under ring.mutex.
//   drain_worker::w   the drain worker, made on first use (a thread-safe local static); requested by main.
// document/palettes.cpp
//   palette, gradient, rainbow   written: main at start-up (the colours); read: any drawing thread (main,
//     redraw, waveform).
// document/spray.cpp
//   harmonics, magnet, magnet_x, magnet_y (atomic)   written: main (the options, the magnet tool); read: main and
//     the overlay drawing (main, redraw).
//   spray_name   written and read: main (the stroke's recorded name).
//   prev_x, prev_y   the previous point of paint_point_abs: written and read under layers_mutex by the thread
//     painting (the drain, or the thread replaying point lines: main, import).
//   gauss_table   built once under gaussianf::once; read: any painting thread.
//   single_point_pixels::gx, single_point_pixels::gy   thread_local: scratch.
// document/tool_settings.cpp
//   WAVEFORM_H, tool_width, tool_intensity, spray_harmonics   written: main at start-up (the preferences); read:
//     main, and WAVEFORM_H also the waveform thread and the redraw thread (view_y).
// document/waveform.cpp
//   strip   written: the waveform generator (main or the waveform thread) under the document's progress_mutex;
//     read: main (the progress bar), the generators, under progress_mutex.
//   wb   the generator's buffers: the waveform generator (main or the waveform thread), under gen_mutex.
//   gen_mutex   held by the generator while it builds the picture.
//   waveform_run_hook   written: tests, on main; read: the waveform thread (a run's start).
//   waveform_sound (atomic)   the sound of the latest request: written by the requesters
//     (waveform_worker_request: main, and live-noise through engine_hooks.live_noise_built); read: the waveform
//     worker.
//   waveform_worker::w   the waveform's coalescing worker, made on first use (a thread-safe local static):
//     requested by main and live-noise (one run at a time, the requests of a run merged into one more), waited
//     for and halted by main.
#include "app/document/convolution.h"
#include "app/document/doc_hooks.h"
#include "app/document/front_end.h"
#include "app/document/paint_queue.h"
#include "app/document/palettes.h"
#include "app/document/spray.h"
#include "app/document/tool_settings.h"
#include "app/document/waveform.h"

// ---- commands ----
// commands/archive.cpp
//   status_values, status_done   thread_local: the status file being written by the thread (its progress).
// commands/base85.cpp
//   base85_row_written   thread_local: the thread's row report of its writes (status files).
// commands/config.cpp
//   GQA_SIZE_LIMIT   written: main at start-up (the preferences); read: main.
//   get_config_path::path   written once under get_config_path::once; read: any (main in the editor).
// commands/controls.cpp
//   ctrl   the controls' array: made by main at start-up (control_text_init), freed at shut-down. The values
//     and states in it are atomics, written by main (the knobs, the dialogs, the lines it runs) and by the import
//     thread's lines (interp_knob, the analysis knobs of a load); read: main and the import thread's lines. The
//     audio thread never reads it (play_knobs above).
// commands/history_owner.cpp
//   lock_fd, side_history   written and read: main (start-up and shut-down claim and release the running
//     history; side_history also read by the thread opening the history, under history_mutex).
//   batch_side, main_history   written and read: main (start-up claims, shut-down releases, Resume reads);
//     batch_side also read by the thread opening the history (its mark), under history_mutex.
//   unreadable_said   written and read: main (Resume's look at the side histories: each unreadable one said once).
//   side_lock_fd   written: main (start-up's claim, shut-down's release) and the thread opening the history (a side
//     history instead of history.gqa, under history_mutex); never read but to close it.
// commands/interp_document.cpp
//   interp_last_save_ok   thread_local: the outcome of the thread's last "Save" line.
//   interp_failed_saves (atomic)   written: the threads running script lines (main, import); read: main (the exit
//     status).
// commands/interp_drawing.cpp
//   spray_refused   written and read: the thread running a script's lines (main, import), under interp.mutex as
//     interp's drawing context is.
// commands/interpreter.cpp
//   interp   written and read: main and import (the lines each runs and replays), under interp.mutex;
//     refresh_posted (atomic) set by a line off the main thread, taken by main (interp_poll_refresh).
//   current_doc_directory   written under interp.mutex by import_thread_start (main) and the thread replaying a
//     file (main, import); without it by main at start-up and in the frame's opening, once the import thread is
//     joined; read: the thread resolving a line's path (main, import).
//   interp_last_line_unknown, interp_last_line_reported   thread_local: what the thread's last line did.
//   line_refusal   thread_local: the words of the thread's last refused line.
//   interp_script_refused (atomic)   written: the threads running script lines (main, import); read: main (the
//     exit status).
//   main_thread_id   written: at static initialisation and by main (interp_set_main_thread); read: any thread
//     running lines (which of them is main).
// commands/opening.cpp
//   input_audio_name   written: main (loaded_file_reception); read: main (the title line).
//   load_last_outcome   thread_local: the outcome of the thread's last load.
// commands/os.cpp
//   respath   written: main at start-up (os_init); read: any thread opening a resource (wrfopen).
//   web_site_url   written: main at start-up (config_load); read: main (the Help menu).
//   opener_status (atomic)   written: main as the Help menu starts xdg-open, the reaper thread as it ends; read and
//     cleared: main (opener_failure_show_pending, each frame).
//   opener_guide, opener_url   written and read: main (what the last opener was to show).
//   boxes_due, boxes_mutex   the boxes the window has yet to show (of the history, the settings file, the log
//     file): appended by any thread (main, import, the settings saver), taken by main's frame, under boxes_mutex.
//   box_due (atomic)   set with an append, cleared when the last is taken; read by main's frame without the lock.
// commands/recording.cpp
//   history_path   written: main at start-up; read: main and the thread recording a line (main, import).
//   cmd_out_file, prev_inline, then, open_failure_said, write_failure_said, printf_time::time_text   written and
//     read: the thread recording a line (main, import) and main when it closes or rotates the history, all under
//     history_mutex.
//   recording_ended, noting_thread, noting, load_rec, load_text   the session's end and the load line noted to be
//     passed over when its load is stopped: written and read by the thread recording a line (main, import) and main
//     when it stops a load or ends the session, all under history_mutex.
//   history_opens, restart   the streams opened as cmd_out_file, and the restart of the history due when a load's
//     picture is received: written and read by main (a load begun, received, stopped) and the thread recording a
//     line (main, import), all under history_mutex.
//   recording_hooks   written: main at start-up (interp_install's run_line, the title) and tests; read: the
//     thread recording a line.
//   unsaved_edits (atomic)   incremented by the thread recording an edit (main, import); read and cleared: main.
//   no_interpreter_said (atomic)   test-and-set by any thread: the default's message once.
#include "app/commands/config.h"
#include "app/commands/controls.h"
#include "app/commands/interpreter.h"
#include "app/commands/opening.h"
#include "app/commands/os.h"
#include "app/commands/recording.h"

// ---- ui ----
// ui/bitmap_font.cpp
//   futura12, futura16, futura24   written: main at start-up (load_font), freed at shut-down; read: main (menus,
//     scales, labels).
// ui/dialog_about.cpp
//   about_layout, dialog_about::window, dialog_about::init   written and read: main (the About dialog).
// ui/dialog_common.cpp
//   animate_until   written and read: main (a dialog drawn on until its note has faded).
// ui/dialog_analysis.cpp
//   anal_layout, anal_winlayout, dialog_analysis_param::window, dialog_analysis_param::ts,
//     dialog_analysis_param::def_state, dialog_analysis_param::reset_fields   written and read: main (the
//     analysis dialog).
// ui/dialog_audio.cpp
//   audio_dlg, limiter_layout, noise_layout, dialog_limiter::window, dialog_limiter::init, dialog_limiter::l,
//     dialog_live_noise_block_size::window, dialog_live_noise_block_size::init,
//     dialog_live_noise_block_size::seconds_v, dialog_live_noise_block_size::show_progress,
//     dialog_live_noise_block_size::shown_height, dialog_live_noise_block_size::shown_rate,
//     dialog_live_noise_block_size::shown_seconds, dialog_live_noise_block_size::shown_asked,
//     dialog_live_noise_block_size::shown_held   written and read: main (the audio, limiter and live noise dialogs).
// ui/dialog_duration.cpp
//   change_layout, crop_layout, dialog_change_duration::window, dialog_change_duration::st,
//     dialog_crop_duration::window, dialog_crop_duration::st   written and read: main (the duration dialogs).
// ui/dialog_import.cpp
//   import_layout, dialog_import::window, dialog_import::fs_diag_open, dialog_import::hor_mode,
//     dialog_import::ver_mode, dialog_import::is_import, dialog_import::load_ask, dialog_import::load_hover,
//     dialog_import::resize_after_open, dialog_import::resize_pref_init, dialog_import_root::anal_diag_on,
//     dialog_import_root::import_path, load_progress_window, work_progress_window, replay_progress_window,
//     project_pending   written and read: main (the open and import dialogs, the progress windows of a load, a
//     save and a replay, the project chosen for the frame to replay).
// ui/dialog_newfile.cpp
//   new_file_layout, console_layout, console_ask, console_his, console_said, console_waiting_line,
//     dialog_console::window, dialog_console::his_index, dialog_new_file::window, dialog_new_file::init,
//     dialog_new_file::reinit, dialog_new_file::hor_mode, dialog_new_file::vert_mode   written and read: main (the
//     new file dialog and the console).
// ui/dialog_save.cpp
//   save_layout, fmt_choice, saved_other, dialog_save_format_all_types::window,
//     dialog_save_format_all_types::proceed_state, dialog_hsl_picker::window, dialog_hsl_picker::layout,
//     dialog_hsl_picker::hsl   written and read: main (the save-format dialog, the colour picker).
//   save_dialog_result   written: main (the save-format dialog; the frame clears it before it waits on a save);
//     read: main (the open or reload waiting on that save).
// ui/import_thread.cpp
//   thread_data   the import's record: filled by main (the frame, the import dialog) before the import thread
//     starts; while it runs the thread reads it and writes path, progress and running (atomics), and main reads
//     progress and running.
//   import_handle, started   written and read: main (import_thread_start, _join, _stop, _running).
//   failure_path, failure_reason   written: the import thread (a failed load) and main (clearing them); read and
//     taken: main (import_failure_show_pending); under failure_mutex.
// ui/main_controls.cpp
//   text   the controls' labels: made and freed by main; read: main.
//   MARGIN_Y   written: main (the controls' layout); read: main and the redraw thread (the screen's geometry for
//     the overlays).
// ui/menus.cpp
//   menu, menu_count, menu_opened, mac_redraw, menu_scroll_offset, menu_scrolled   written and read: main (the
//     menu bar and its lists).
//   shadow_px, shadow_w, shadow_h, draw_menu_shadow::tried   written and read: main (the menus' shadow, loaded on
//     first use).
// ui/overlays.cpp
//   mouse_function (atomic)   written: main (the tool buttons and menus); read: main and the redraw thread
//     (overlay_state).
//   slow_mouse (atomic)   written: main (the keys); read: main and the redraw thread (the cursor).
//   bar_prev_x, bar_on, prev_cross, magnet_ax_prev, magnet_ay_prev, prev_x, prev_y   the overlays' screen marks:
//     written and read by the thread drawing the overlays (main, redraw), under the document's screen_mutex.
// ui/scales.cpp
//   left_occ, right_occ, bottom_occ   written and read: main (the scales' label places).
//   scale_label_observer   written: tests, on main; read: main (each label drawn); NULL in the editor.
// ui/session.cpp
//   ui_session   written: main at start-up (the frame fills it), open_path by main (import_thread_start); read:
//     main.
// ui/tool_pointer.cpp
//   stroke, last_rect, magnet_coordinates::last_px, magnet_coordinates::last_py   written and read: main (the
//     stroke's recorded values, the rectangle tool, the magnet).
// ui/save_job.cpp
//   job   the save job: written by main before its thread starts and after it is joined; the thread writes ok and
//     running (atomic), which main reads.
// ui/unsaved.cpp
//   quit_unasked (atomic)   written: main and the signal handler; read: main (the quit question).
//   quit_ask, opened_in_frame, open_discarded   written and read: main.
// ui/view_render.cpp
//   zoom_h, zoom_v, zoom_center_x, zoom_center_y, crop_y, crop_h   written: main (change_zoom_gq, also reached
//     through doc_hooks) under zoom_mutex, with crop_x and crop_w; read: main directly, the redraw thread only
//     through view_crop_snapshot (one clamped copy per redraw, under zoom_mutex).
//   SCRN_W, SCRN_H   written: main when the window is made, and on a resize under screen_mutex together with the
//     buffers and doc.screen; read: main and the redraw thread (under screen_mutex, the overlays' bounds).
//   mouse_ax, mouse_ay (atomic)   written: main (the frame's pointer); read: main, the redraw thread (overlays).
//   gradient_palette::ramp   built once under gradient_palette::once; read: any drawing thread.
//   palette_pixel::builtin   const once made: the fallback colours, set by the first call (a thread-safe local
//     static); read: any drawing thread.
//   crop_rows, crop_colour_rows   thread_local: the converters' row scratch.
// ui/window.cpp
//   sfb0, sfb1, sfb_capacity   written: main (screen_buffers_fit under the document's screen_mutex,
//     screen_buffers_free at shut-down); read: main. The redraw thread draws into the document's screen pointer,
//     sfb0 as main last handed it over, under screen_mutex.
//   mouse_b   written and read: main (the frame's buttons).
// zc (zoom_t, inline, from vantorlib/geometry/view.h)   thread_local: see vantorlib/globals_owned.h.
#include "app/ui/bitmap_font.h"
#include "app/ui/dialog_save.h"
#include "app/ui/import_thread.h"
#include "app/ui/main_controls.h"
#include "app/ui/menus.h"
#include "app/ui/overlays.h"
#include "app/ui/scales.h"
#include "app/ui/session.h"
#include "app/ui/unsaved.h"
#include "app/ui/view_render.h"
#include "app/ui/window.h"

// ---- main ----
// main/frame.cpp
//   frame_main   written: main at start-up (frame_startup); read: main (the hooks it installed).
//   replay_frames_allowed, replay_next_frame, replay_done, replay_stopped   written and read: main (the frames run
//     between the lines of a replay, and its stop).
//   frame_input   written and read: main (the frame took an event).
// main/engine_inputs_fill.cpp
//   reverse_seen (atomic)   written and read: main (fill_engine_inputs: the front end's reverse flag last copied).
// main/frame_dialogs.cpp
//   dialog_state, import_state, console_state   written and read: main (which dialogs the frame shows).
//   step_flags, step_x, step_y, step_buttons, step_shapes   written and read: main (what the last dialog step saw
//     and registered).
//   step_work, work_changed, replay_shown   written and read: main (the progress the last dialog step showed,
//     whether it changed since, and a replay's share for its progress window).
// main/frame_draw.cpp
//   frame_present::under   thread_local: the menu's backdrop (main's).
//   entry_shown   written and read: main (what each knob's value field showed when last presented).
// main/frame_layers.cpp
//   layer_cmd_hooks   written: tests, on main; read: main (the layer knob drags).
// main/frame_open.cpp
//   reload_ask   written and read: main (the question before an open or a reload).
// main/frame_pointer.cpp
//   pointer_hooks   written: tests, on main; read: main (the pointer's actions).
// main/frame_restart.cpp
//   restart_hooks   written: main (install_editor_hooks, once) and tests; read: main.
// main/frame_steps.cpp
//   install_editor_hooks::done   written and read: main.
// main/frame_strokes.cpp
//   stroke_hooks   written: tests, on main; read: main (its redraw_thread is the function the redraw thread
//     runs).
// main/master_interface.cpp
//   master_interface_layout::layout   written and read: main (made on first use).
// main.cpp
//   program   the editor's frame: written and read by main (frame_startup, frame_loop, frame_shutdown); the other
//     threads reach its parts only through the pointers they are given.
#include "app/main/frame.h"
#include "app/main/frame_layers.h"
#include "app/main/frame_pointer.h"
#include "app/main/frame_restart.h"
#include "app/main/frame_strokes.h"
