// Every mutable global of the library (namespace-scope, class-static and function-local statics, thread_local
// ones included), with the thread that writes it and the threads that read it, by area and source file. It sits
// above the library's areas so that it can include the header of each; it declares nothing of its own. Code
// includes the area header it needs. tools/list_globals.sh prints what the built objects define, and the
// globals_owned_lists_every_global test checks that each is named here under its file.
//
// Threads: "main" is the front-end's main thread (start-up, event loop, drawing, dialogs); "audio" the audio
// device's callback; "workers" the synthesis workers, the live-noise thread and its workers; "loader" the import
// thread; "any" every thread. A thread_local global is each thread's own and needs no owner. A value written by
// one thread and read by another without a lock is an atomic; a table built on first use is built under
// call_once, and its once_flag is named beside it.
//
// The GUI toolkit has no context record: its state is the plain globals of the gui section below. The ones a
// drawing thread needs for itself (the view zc, the framebuffer fb, the window manager, the text and layout
// scratch) are thread_local; all the others (mouse, input_sys, input_hooks, font, the text fields' focus, the
// layouts, the knobs', the layout editor's and the main loop's statics) belong to main alone, so the toolkit's
// controls run on main only.
#pragma once

// ---- core ----
// core/log.cpp
//   logfile (FILE *)   written: main, once at start-up (vn_logfile_open); read: any (wrfprintf). The audio
//     thread never writes messages itself: it posts them to the message ring, which main drains.
//   rand_seed (atomic)   written and read: any (wrsrand, wrrand, one atomic step each).
//   print_time_last_ms, print_time_last_line (atomic)   written and read: any (print_time's marks).
//   print_time::start   const once made: set by the first print_time call (a thread-safe local static).
//   gcrypt_init_once::once   the call_once flag of libgcrypt's set-up.
//   last_stderr   thread_local: the thread's last message to stderr (wrf_last_stderr).
// core/last_error.cpp
//   last_text, last_class   thread_local: the thread's last error (vn_last_error_text, vn_last_error_class).
// core/work_progress.cpp
//   text, text_mutex   the long job's text: written by the job (and main as it starts one) under text_mutex; read:
//     main under it (the progress window).
//   fraction, active, stop (atomic)   written: the job (fraction), main (active at the start, stop at Quit) and the
//     job at its end (active); read: any.
//   work_progress_step_hook   written: tests, before a job starts; read: the job's threads.
// core/msg_ring.cpp
//   ring   posted: any, without a lock (audio above all); drained: whichever thread calls msg_ring_drain, one
//     at a time under the ring's drain mutex. In the editor that is main, as the audio device, the sound state
//     or the audio bus closes (the frame loop does not drain it).
// core/cpu_features.cpp
//   cpuinfo_disable_mask (atomic)   written: main and tests, before the SIMD paths run; read: any (check_cpuinfo).
//   cpu_ecx1, cpu_edx1, cpu_ebx7, cpu_xcr0   written once under cpu_words_once; read: any, after it.
//   cpu_read_count (atomic)   counts the reads of the processor's words (tests check they are read once).
// core/sorting.cpp
//   array_to_order, elem_size_to_order, cmp_for_ordering   thread_local: the sorting thread's own.
// core/timing.cpp
//   fps_slow, fps_fast, fps_progress, fps_transition   written and read: main (fps_estimate_2speeds, called by
//     the OpenCL/GL dialog's frame timing); not safe from two threads.
// core/memory.cpp
//   own_limit_files::files   the memory files (limit, usage, statistics) of the process's cgroups that have a limit
//     file. Written: once, under own_limit_files::once (the first memory check, any thread); read: any thread
//     checking memory, after it.
#include "vantorlib/core/cpu_features.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/msg_ring.h"
#include "vantorlib/core/sorting.h"
#include "vantorlib/core/timing.h"

// ---- math ----
// math/random.cpp
//   rand_xsm32_state (atomic)   written and read: any.
// math/chebyshev.cpp
//   chebyshev_node_edge_mode_degree (atomic)   written: the caller that sets up a fit, before fitting (tests;
//     the editor leaves it 0); read: any.
//   chebyshev_cache   thread_local: the thread's Chebyshev coefficients.
// math/debug_graph.cpp
//   graph_array   written and read: any, under its own mutex (lock_math_graph); the mutex is made under
//     graph_array_once.
// math/fast_approx.cpp
//   fastshort_erf_state, gaussrad::last_intensity, gaussrad::last_radius, gaussrad::last_result   thread_local:
//     the calling thread's caches.
//   fastexp_limited_warned (atomic)   test-and-set by any thread: the message is printed once.
// math/fft_plans.cpp
//   planner_mutex::m   the planner lock (vn_fft_planner_lock): the FFT plans are made and destroyed under it by
//     any thread; a plan is then its owner's.
// math/dct8x8.cpp
//   lut   built once under lut_once; read: any.
// math/erf_polygon_ref.cpp
//   cache   each slot built once under cache_once; read: any.
// math/polyfit.cpp
//   polynomial_fit_on_points_by_dct::scratch   thread_local.
// The generated tables (fast_approx.h, fixed_point.h, ddouble_tables.h) are const.
#include "vantorlib/math/chebyshev.h"
#include "vantorlib/math/debug_graph.h"
#include "vantorlib/math/fast_approx.h"
#include "vantorlib/math/fft_plans.h"
#include "vantorlib/math/random.h"

// ---- text ----
// text/unicode.cpp
//   codepoint_lut, arabic_forms   written: once, under unicode_once (init_unicode_data); read: any, after
//     init_unicode_data. unicode_data, unicode_data_count and the category names are const.
// text/string_print.cpp
//   sprint_large_num_simple::static_string   thread_local: the result buffer when the caller gives none.
#include "vantorlib/text/unicode.h"

// ---- files ----
// files/prefs.cpp
//   pref_def   set up: main, at start-up before other threads run; read and changed: any, every call under the
//     preferences lock pref_lock::m (the audio thread never reads it: the limiter's settings are read on main).
//   pref_save_mutex   held by whichever thread writes a preferences file to disk (the background saver,
//     pref_file_save's caller); made under init_save_mutex::once.
//   failure_window, failure_window_mutex   the settings file's failure the window has yet to say: written by the
//     thread that saves the preferences, taken by main, under failure_window_mutex.
//   refused_files, refused_mutex   the settings files whose reading the walk refused, never written over until
//     they are read again: any thread that loads or saves preferences, under refused_mutex.
//   saver::s   the background saver's queue: any thread queues, the saver thread writes; all under its own mutex.
//   pref_save_worker::w   the saver's coalescing worker, made on the first save; requested by any thread that
//     queues, halted by pref_file_save_wait.
//   failure_said   the file whose last save failed and was said: written and read by the thread writing a
//     preferences file, under pref_save_mutex.
// files/io_override.cpp
//   fopen_override, fclose_override, fread_override, fwrite_override, fseek_override, ftell_override,
//     rewind_override, fprintf_override   thread_local: each thread starts in file mode.
// files/files.cpp
//   save_tmp_counter (atomic)   any: numbers the temporary files of the replacing saver.
//   group_holds_others::passwd_walk   held by whichever thread walks the user database (one enumeration a
//     process).
//   saved_argc, saved_argv (atomic)   written: whoever records the arguments (vn_set_argv: tests; the editor
//     records none, so get_argv reads the kernel's copy); read: any (get_argv).
// files/sound_codecs.cpp
//   sound_decode_limit_override (atomic)   written: tests and the fuzzers, before decoding; 0 in the editor;
//     read: any decoding thread.
//   vorbis_cut_at, vorbis_implausible   thread_local: the decoding thread's findings.
//   load_mp3_mem_fullarg::init_once   the call_once flag of libmpg123's set-up.
// image_extension_list, audio_extension_list, video_extension_list are const.
#include "vantorlib/files/io_override.h"
#include "vantorlib/files/paths.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/files/sound_read.h"

// ---- platform ----
// platform/opencl_loader.cpp
//   vn_ocl, load_status   written: once, under clewInit::once (the first OpenCL caller); read: any, after it.
// platform/clfft_loader.cpp
//   vn_clfft, load_status   written: once, under clfft_loader_init::once; read: any, after it.
// platform/modal.cpp
//   modal_depth (atomic)   written and read: main (modals nest; vn_modal_active); read: signal handlers.
//   vn_modal_shown_hook   written: tests, on main; read: main, as each modal shows; NULL in the editor.
//   modal_refused (atomic)   written: signal handlers (the program ends); read: main, as a box or chooser is asked.
// platform/message_box.cpp
//   showing_box   thread_local (read in the forked copy of the thread that shows a box).
//   box_parent   written: main, as a box shows; read: the box's forked process.
//   box_child_closes (atomic)   written: main (the history's lock taken or let go); read: the box's process.
//   show_box::hooked   written and read: main, under the once flag (the fork handler installed).
// platform/dialog_script.cpp
//   script_next_line   written and read: any, under script_mutex (the scripted answers of choosers and boxes).
// platform/file_chooser.cpp
//   gtk, gtk_ready::state   written and read: main (GTK 3 is loaded when the first chooser shows).
// platform/sdl_events.cpp
//   vn_wait_event::native   written and read: main (whether the video driver can wait on its connection).
// platform/sdl_render.cpp
//   vn_render_driver_name::info   thread_local.
// The audio devices are the callers' ids: the audio layer keeps no global.
#include "vantorlib/platform/audio.h"
#include "vantorlib/platform/clfft_loader.h"
#include "vantorlib/platform/modal.h"
#include "vantorlib/platform/opencl_loader.h"

// ---- geometry ----
// geometry/view.h
//   zc (zoom_t, inline)   thread_local: the thread's current view; main's is the editor's view.
#include "vantorlib/geometry/view.h"

// ---- vnip ----
// vnip/builtins.cpp
//   vnip_builtin_inputs   the colour rows are written once, under graphics_register_vnip_builtins::once
//     (graphics/vnip_colour.cpp), which must run before any thread compiles: the test programs call it in their
//     main; the editor does not call it, so its colour rows stay on the stand-in. Read: any (compiling).
//   unregistered_warned (atomic)   test-and-set by any thread: the stand-in's message is printed once.
// vnip/real_q.cpp
//   real_q_inputs   const, filled at static initialisation. vnip's other tables are const.
// vnip/expression.cpp
//   cache   thread_local: the thread's compiled expressions.
// vnip/compilation.cpp
//   compile_depth   thread_local: the nesting of compilations.
#include "vantorlib/vnip/builtins.h"
#include "vantorlib/vnip/real_q.h"

// ---- graphics ----
// graphics/framebuffer.cpp
//   fbs   written and read: main (window, screen raster, drawing queue); drawing threads reach it only through fb.
//   fb   thread_local: the thread's current framebuffer, &fbs at start (init_tls_fb gives a thread its own).
//   drawing_thickness   never written after its initial value; read: any drawing thread.
// graphics/blending.cpp
//   cur_blend   written: main (each frame sets it back to blend_add); read: the drawing thread of the moment
//     (main), never two at once.
// graphics/draw_primitives.cpp
//   focus_vng   written: tests only (saved and restored); read: any drawing thread.
// graphics/drawq_run.cpp
//   drawq_cl_source   written: tests only (a stub kernel, restored); read: main (building the drawing queue's
//     program).
// graphics/drawq_soft.cpp
//   dqs   written and read: main (drawq_soft_run makes the software queue's worker on first use); the worker
//     reaches its data through the pointer it was given, in strict alternation with main (two semaphores).
//   drawq_soft_output_hook   written and read: main (the window's set-up and its close).
// graphics/drawq_soft_block.cpp
//   force_scalar   written: tests (dqs_set_scalar), while no frame runs; read: the software queue's worker.
// graphics/clfft_plans.cpp
//   state   written and read: any, under state_mutex (whether clFFT is set up).
// graphics/opencl_context.cpp
//   opencl_known_good (atomic)   written and read: any; check_opencl::once is the flag of the device check.
// graphics/image_write.cpp
//   tiff_store_pixels_last   written: tests only, before saving; read: any thread saving a TIFF.
//   write_tiff_samples::block   thread_local.
// graphics/raster.cpp
//   image_decode_pixel_limit_override (atomic)   written: tests and the fuzzers, before decoding; 0 in the
//     editor; read: any decoding thread.
// graphics/tiff_read.cpp
//   read16, read32   thread_local: the byte order of the file the thread reads.
// graphics/tiff_lzw.cpp
//   tiff_lzw_decode::dict   thread_local.
// graphics/blit_scale.cpp
//   nearest_columns, span_x, span_y, weight_x, weight_y   thread_local: scaling scratch.
// graphics/draw_polygon.cpp
//   polygon_wc, polygon_scaled   thread_local: scratch.
// graphics/draw_rect.cpp
//   rect_wx, rect_wy   thread_local: scratch.
// graphics/transfer.cpp
//   lsrgb_l, slrgb_l, lg22rgb_l, g22lrgb_l, s16lrgb_l, lsrgb_fl_l, ssqrgb_l   each built once under its flag
//     (lsrgb_once, slrgb_once, lg22rgb_once, g22lrgb_once, s16lrgb_once, lsrgb_fl_once, ssqrgb_once); read: any.
// graphics/colour.cpp
//   make_colour_srgb_l::t, make_colour_srgb_f::t, make_colour_g22rgb_l::t, make_colour_g22rgb_f::t   const once
//     made: pointers into the transfer tables, set by the first call (thread-safe local statics).
// graphics/pixel_convert.cpp
//   srgb_to_frgb::t, slrgb_float_table::t, get_raster_pixel_in_srgb::t, _mm_srgb_to_ps::t   the same.
// graphics/screen_convert.cpp
//   comp_slrgb, comp_lsrgb   set once under comp_tables_once; read: main (compositing the screen).
// graphics/screen_convert_planes.cpp
//   convert_lrgb_to_g22::table, convert_lrgb_to_srgb::table, convert_srgb_to_lrgb::table,
//     convert_frgb_to_srgb::table   each set once under its once (convert_lrgb_to_g22::once,
//     convert_lrgb_to_srgb::once, convert_srgb_to_lrgb::once, convert_frgb_to_srgb::once); read: main.
//   convert_lrgb_framebuffer::ds, convert_frgb_to_srgb::ds   written and read: main (the dither's position,
//     which moves on with every frame shown).
// graphics/vnip_colour.cpp
//   graphics_register_vnip_builtins::once   the flag of the colour rows' registration (see vnip above).
// graphics/image_stb.cpp (the image codec's own code, compiled here)
//   stbi__g_failure_reason   thread_local.
//   stbi__parse_png_file::invalid_chunk   written by any decoding thread that meets an unknown critical PNG
//     chunk, and returned as the failure reason: two threads doing so at once race on the message text alone.
//   first_row_filter, stbi__shiftsigned::mul_table, stbi__shiftsigned::shift_table, stbi_zlib_compress::lengthc,
//     stbi_zlib_compress::lengtheb, stbi_zlib_compress::distc, stbi_zlib_compress::disteb, stbiw__crc32::crc_table,
//     stbiw__encode_png_line::firstmap, stbiw__encode_png_line::mapping   tables declared without const and never
//     written.
//   stb_room_refused   thread_local: the decoding thread's allocator refused a block for want of memory.
//   stb_unsupported_feature::why   thread_local: the text of the feature a file uses that is not read.
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/draw_common.h"
#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/drawq_soft.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/image_write.h"
#include "vantorlib/graphics/raster.h"
#include "vantorlib/graphics/tiff_read.h"

// ---- gui ----
// gui/mouse.cpp
//   mouse   written: main (the event processing of each frame, the controls that take the pointer); read: main.
// gui/input_sys.cpp
//   input_sys   set at static initialisation (the SDL clock and window calls); replaced by tests on main;
//     read: main.
//   input_hooks   written: main (a text field or text insertion installs its hooks when first processed); read:
//     main (the mouse processing).
// gui/sdl_services.cpp
//   dropfile, dropfile_alloc, dropfile_last   written: main (drop events); read: main (the editor opens them).
// gui/vector_font.cpp
//   font (vector_font_t *)   written: main, once at start-up (vector_font_load_from_header); read: main, which
//     also compiles its glyphs on first use.
// gui/vector_font_load.cpp
//   remembered_index   written and read: main (make_font, remake_font).
//   gd_buf, gd_letter   thread_local: the glyph-text buffer.
// gui/vector_font_glyph.cpp
//   make_cjkdec_vobj::depth   thread_local: the nesting of composed glyphs.
// gui/text_draw.cpp
//   text_sel_col, draw_textedit_cursor_state, sel_lo, sel_hi   written and read: main, while text is drawn.
//   print_to_screen::buf   written and read: main.
//   colour_code_table::t   const once made (a thread-safe local static).
//   closest_deltapos, fallback_depth   thread_local: the renderer's closest click and Up/Down distances, and the
//     nesting of fallback glyphs.
// gui/text_edit.cpp
//   cur_textedit, prev_textedit, next_textedit   written and read: main (the focused field and the tab order;
//     textedit_free clears every one that points at the freed field).
// gui/text_insert.cpp
//   rect_insert, insert_rect_alloc   written and read: main, while text is drawn; reset by the mouse processing
//     of each frame.
// gui/text_wrap.cpp
//   shared_words   thread_local: the wrapping's shared 4-word buffer.
// gui/text_field.cpp
//   clip_scratch   thread_local.
// gui/layout.cpp
//   layout_reg   written and read: main (layouts register while shown; the layout editor resets it).
//   gui_col_def   set at static initialisation; read: main (new layout elements, lines of the controls).
//   gui_layout_get_link_pos::chain   thread_local.
// gui/layout_controls.cpp
//   id_save   written and read: main (the identity save area of layout-placed controls).
// gui/layout_editor.cpp
//   tb_layout, tb_win, mk_layout, mk_win, lp, markup_layout, sel_id, sel_change, elem_id, elem_id_prev,
//     rounding_prec_v, roundprec_knob, keep_screen_pos, offset_radio, cont_gen_markup, breaks_radio,
//     toggle_edit_on_copy, markup_window_detached, markup_te_ret, gui_layout_edit_toolbar_core::link_v,
//     gui_layout_edit_toolbar_core::pos_v, gui_layout_edit_toolbar_core::dim_v   written and read: main (the
//     layout editor's toolbar, markup window and selection).
// gui/knob.cpp
//   v_downonce, t_rate, ontop_area, ontop_te_area, ontop_colour, ontop_te_colour, ontop_t   written and read: main
//     (shared by all knobs: only one turns or shows enlarged at a time).
//   ctrl_knob_layout::layout   written and read: main (made on first use).
// gui/ctrl_id.cpp
//   proc_mouse_rect_ctrl_lrmb::pair, proc_mouse_circ_ctrl_lrmb::pair, proc_mouse_polygon_ctrl_lrmb::pair   written:
//     main, by each call, and read by its caller until the next call.
// gui/zoom_control.cpp
//   stored_zoomscale, stored_offset_uq   written and read: main (the view stored and brought back).
// gui/main_loop.cpp
//   vn_sdl_standard_main_loop::internal_exit, vn_sdl_standard_main_loop::initialised,
//     zoom_overlay_control::layout, dialog_cl_gl_interop_options::layout, dialog_cl_gl_interop_options::win,
//     dialog_cl_gl_interop_options::test_pattern, dialog_cl_gl_interop_options::counter   written and read: main
//     (the standard main loop, the zoom overlay's and the OpenCL/GL dialog's layouts).
// gui/window_manager.cpp
//   wind_man, cur_wind_on, cur_window_data, cur_parent_area   thread_local: each drawing thread's own windows.
// gui/window_late.cpp
//   late_queue   thread_local: the windows drawn last, the window manager's thread's own.
// gui/sdl_window.cpp
//   present_direct::scratch, read_back_cl::scratch   thread_local.
//   init_sdl_gl::once   the call_once flag of the GL set-up.
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/layout_editor.h"
#include "vantorlib/gui/main_loop.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/sdl_services.h"
#include "vantorlib/gui/text_draw.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/text_insert.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/gui/zoom.h"
