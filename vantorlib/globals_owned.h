// Every global of the library, with the thread that writes it and the threads that read it. It sits above the
// library's areas so that it can include the header of each; it declares nothing of its own. Include it to see
// them all; code includes the area header it needs.
//
// Threads: "main" is the front-end's main thread (start-up, event loop, dialogs); "audio" the audio device's
// callback; "workers" the synthesis workers, the live-noise thread and its workers; "loader" the import thread;
// "any" every thread. A thread_local global is each thread's own and needs no owner. A value written by one
// thread and read by another without a lock is an atomic; a table built on first use is built under call_once.
//
// The GUI toolkit (immediate-mode controls, windows, layouts) keeps its new state in one context record reached
// through one pointer, not in further globals; the records below are what it finds already named.
#pragma once

// ---- core ----
// logfile (FILE *)            written: main, once at start-up (vn_logfile_open); read: any (wrfprintf).
//                             The audio thread never writes messages itself: it posts them to the message ring
//                             (core/msg_ring.h), which main drains through wrfprintf.
// rand_seed (atomic)          written and read: any (wrsrand, wrrand, one atomic step each).
// cpuinfo_disable_mask (atomic) written: main and tests, before the SIMD paths run; read: any (check_cpuinfo).
// array_to_order, elem_size_to_order, cmp_for_ordering   thread_local: the sorting thread's own.
// the message ring (core/msg_ring.cpp, static)   posted: any, without a lock (audio above all); drained: main.
#include "vantorlib/core/cpu_features.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/msg_ring.h"
#include "vantorlib/core/sorting.h"

// ---- math ----
// rand_xsm32_state (atomic)   written and read: any.
// chebyshev_node_edge_mode_degree (atomic)   written: the caller that sets up a fit, before fitting; read: any.
// graph_array                 written and read: any, under its own mutex (lock_math_graph); the mutex is made
//                             under call_once.
// fastshort_erf_state         thread_local: the calling thread's cache.
// the FFT plans (math/fft_plans.cpp)   plans are made and destroyed under the planner lock
//                             (vn_fft_planner_lock), by any thread; a plan is then its owner's.
// the generated tables (fast_approx.h, fixed_point.h, ddouble_tables.h)   const.
#include "vantorlib/math/chebyshev.h"
#include "vantorlib/math/debug_graph.h"
#include "vantorlib/math/fast_approx.h"
#include "vantorlib/math/fft_plans.h"
#include "vantorlib/math/random.h"

// ---- text ----
// unicode_data, unicode_data_count, the category names   const.
// codepoint_lut               written: once, inside init_unicode_data's call_once; read: any, after
//                             init_unicode_data.
#include "vantorlib/text/unicode.h"

// ---- files ----
// pref_def                    set up: main, at start-up before other threads run; read and changed: any, every
//                             call under the preferences lock (the audio thread never reads it: the limiter's
//                             settings are read on main).
// pref_save_mutex             held by whichever thread writes a preferences file to disk (the background saver,
//                             pref_file_save's caller); made under call_once.
// fread_override ... ftell_override   thread_local: each thread starts in file mode.
// image_extension_list, audio_extension_list, video_extension_list   const.
#include "vantorlib/files/io_override.h"
#include "vantorlib/files/paths.h"
#include "vantorlib/files/prefs.h"

// ---- platform ----
// None: the audio devices are the callers' ids (vantorlib/platform/audio.h).
#include "vantorlib/platform/audio.h"

// ---- vnip ----
// vnip_builtin_inputs, real_q_functions, real_q_inputs   const.
#include "vantorlib/vnip/builtins.h"

// ---- graphics ----
// fbs                         written and read: main (window, screen raster, drawing queue); drawing threads
//                             reach it only through fb.
// fb                          thread_local: the thread's current framebuffer, &fbs at start.
// drawing_thickness           written: main (start-up and view changes); read: main and the threads it starts
//                             drawing, before they start.
// cur_blend                   written and read: the compositing thread of the moment (main), never two at once.
// the transfer and dither tables (graphics/transfer.cpp, screen_convert*.cpp)   built once under call_once.
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/framebuffer.h"

// ---- gui ----
// zc (zoom_t)                 thread_local: the thread's current view; main's is the editor's view.
// font (vector_font_t *)      written: main, once at start-up (vector_font_load_from_header); read: main, which
//                             also compiles its glyphs on first use. The glyph-text buffer is thread_local.
// layout_reg                  written and read: main (layouts register while shown; the layout editor resets it).
// gui_col_def                 set once at static initialisation; read: main (new layout elements, lines of
//                             the toolkit's controls).
// the knob's drag and on-top state (gui/knob.cpp, static)   written and read: main.
#include "vantorlib/gui/layout.h"
// cur_textedit, prev_textedit, next_textedit   written and read: main (the focused field and the tab order;
//                             textedit_free clears every one that points at the freed field).
// text_sel_col, draw_textedit_cursor_state, rect_insert, insert_rect_alloc   written and read: main, while text
//                             is drawn; the insert rects are reset by the mouse processing of each frame.
// the renderer's closest click and Up/Down distances and the shared 4-word buffer of the layout   thread_local.
// wind_man, cur_wind_on, cur_window_data, cur_parent_area   thread_local: each drawing thread's own windows.
// the layout editor's toolbar, markup window and selection (gui/layout_editor.cpp, static), the identity save
//                             area of layout-placed controls (gui/layout_controls.cpp, static), the zoom overlay's
//                             and the OpenCL/GL dialog's layouts (gui/main_loop.cpp, static)   written and read: main.
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/layout_editor.h"
#include "vantorlib/gui/main_loop.h"
#include "vantorlib/gui/text_draw.h"
#include "vantorlib/gui/text_edit.h"
#include "vantorlib/gui/text_insert.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/gui/zoom.h"
