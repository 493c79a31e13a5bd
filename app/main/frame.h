// The editor's main loop as data: the record of what main owns for the whole run, start-up, one frame, the
// shut-down. A frame takes its events from the record's event source, so tests run frames with fake input.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/engine/layered_image.h"
#include "app/main/frame_layers.h"
#include "app/main/frame_pointer.h"
#include "app/main/frame_strokes.h"
#include "app/engine/sound.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/platform/sdl_events.h"

constexpr int FRAME_PATH_SIZE = 4096;

typedef struct frame_t frame_t;

// Pointer zones of the main window (worked out once a frame from the buttons and the previous zone).
enum
{
	ZONE_NONE = 0,
	ZONE_IMAGE = 1,    // over the document view
	ZONE_CONTROLS = 2, // over the window's own controls
	ZONE_MENU = 3,     // over the menu bar or an open menu
	ZONE_OTHER = 4,
};

struct frame_t
{
	layered_image_t doc; // the document record, zeroed at start-up
	sound_t snd;         // the sound state (psnd points to it)

	std::atomic<int> display_dirty; // set by every thread drawing the view (doc.dirty points here)
	int screen_dirty;               // the frame's own drawing changed
	int gui_drawn;                  // a dialog, a value field or the progress window is over the view

	char open_path[FRAME_PATH_SIZE];     // the path being opened
	char previous_path[FRAME_PATH_SIZE]; // open_path before the open panel, restored when it is cancelled

	vn_thread_t redraw_thread;  // constant_image_redraw while a stroke or a layer knob drag changes the view
	vn_thread_t process_thread; // process_layer_thread of the layer gamma and intensity knobs

	int argc;      // arguments, the program's name included
	char **argv;   //
	int arg_state; // the command-line state: argc at start, then -1 or -2 for one frame, then 1 or 2

	int first_frame; // 1 in the first frame and after a full-screen toggle
	int resized;     // the window's size changed in this frame (sdl_handle_window_resize)

	// Pointer and menus, carried from frame to frame
	int zone, prev_zone;     // ZONE_*
	int prev_button_down;    // a mouse button was down in the previous frame
	int ctrl_taken;          // the control the pointer took, -1 for none
	xy_t drag_scroll_start;  // pointer position where a drag-scroll started
	int menu_highlight;      // the open menu's highlighted entry, -1 for none
	int prev_menu_shown;     // the menu open in the previous frame, -1 for none
	int prev_layer_count;    // the layer count seen in the previous frame
	int progress_crop_x;     // crop_x as the frame last laid the view out (the progress bar draws against it)
	int waveform_requests;   // waveform strips requested by the frame (frame_waveform_start)
	int menu_bar_h;          // rows of the in-window menu bar above the drawing area (mouse_ay is below it)
	int open_trust;          // line_trust_t of the file being opened (a command file after --script: its batch)
	pointer_t pointer;       // the pointer's own zones, taken control and drags (frame_pointer.h)
	stroke_t stroke;         // the tool stroke in progress
	layer_drag_t layer_drag; // the layer gamma or intensity drag

	// Where the frame's events come from: vn_poll_event unless a test gives its own (1 while one was taken).
	int (*poll_event)(frame_t *f, vn_event_t *ev);
	void *event_source; // the test's queue
	// Opens open_path once the open is confirmed: frame_open_confirmed unless a test gives its own.
	void (*open_file)(frame_t *f, const char *path);
	// Waits up to ms for input at the end of the frame (1 when an event is pending): the SDL event wait, or for a
	// headless record a 1 ms sleep so that tests run frames at full speed.
	int (*wait_event)(frame_t *f, int ms);
	int wait_ms;       // the wait the last frame chose (frame_wait_ms)
	int gui_presented; // the last presentation showed a dialog's layer (its closing is presented once more)
	// The dialog step runs after input or while a dialog changes on its own; else the layer it drew is kept.
	int dialogs_drawn;    // the last dialog step drew something over the view (gui_drawn kept while skipped)
	int dialogs_calm;     // dialog steps run in a row since the last cause (FRAME_DIALOG_SETTLE at most)
	int layer_held;       // the toolkit's layer holds drawing that was not blanked yet
	int64_t dialog_steps; // dialog steps run
	int threads_left;     // the shut-down left a load that did not stop in time: the process must end at once
	// Called with the name of each step as the frame reaches it (tests), or NULL.
	void (*trace)(frame_t *f, const char *step);
	int64_t frames;    // frames run
	int64_t presented; // frames presented
	int headless;      // no window: nothing is drawn or presented (tests of the frame's logic)
	int replaying;     // this frame runs between the lines of a replay (only its events, Quit, dialogs, drawing)
};

// The one record of the running program (main's), NULL before start-up.
extern frame_t *frame_main;

// 1 when the program runs a command file given after --script.
int frame_is_batch(const frame_t *f);

// Start-up into f (zeroed here): paths, flags, preferences, window, images, fonts, controls, menus, sound, view.
// 0 on success; 1 after a message when the program cannot run (a missing resource, no home folder, no window).
int frame_startup(frame_t *f, int argc, char **argv);
// The editor's start-up without a window: the record, flags, preferences, controls, menus and the sound state,
// for tests that run frames on fake input (headless is set; the dialogs draw into a framebuffer in memory of the
// screen's size when the thread has none, and nothing is presented).
int frame_startup_headless(frame_t *f, int argc, char **argv);
// One frame, in the loop's order; returns key[KEY_QUIT] (non-zero: the loop ends).
int frame_run(frame_t *f);
// A replay that the file step runs (Resume, a project opened) runs a frame between its lines every tenth of a
// second, and so while one of its lines loads a file (the load's progress window shown then): the window's events,
// the Quit button, the dialogs with the replay's progress window, the drawing. A quit asked meanwhile, or a
// signal's at any line, stops the replay, a load at once (archive.h says what is kept). While such a frame
// runs: the share of the replay's bytes run in tenths of a percent, else -1.
int frame_replay_progress_shown(void);
// The share of the replay's bytes run, as its last frame showed it.
double frame_replay_done(void);
// How long the frame just run may wait for input: FRAME_WAIT_BUSY while a button is held, a drag or a stroke runs
// or a file is about to be opened; FRAME_WAIT_ACTIVE while something changes on its own (it presented, a
// menu is shown, the sound plays, a file loads or saves, the live noise or the paint drain runs, a dialog's
// steps run on after input); else FRAME_WAIT_IDLE, also while a dialog waits for input (an event ends the wait
// at once).
constexpr int FRAME_WAIT_BUSY = 1, FRAME_WAIT_ACTIVE = 10, FRAME_WAIT_IDLE = 100;
int frame_wait_ms(const frame_t *f, int presented);
// Frames until key[KEY_QUIT] is set.
void frame_loop(frame_t *f);
// Shut-down: audio closed first, playback stopped, the engine's threads stopped (the live noise within a band, an
// analysis within a row) and joined, the history closed, SDL's shut-down. A load that does not stop within
// FRAME_QUIT_WAIT seconds (a long file still being read, the sound's transform planned or run) is left running and
// threads_left is set: the caller then ends the process without its exit handlers (import_thread_join still waits for
// it). The record is left for the process to end.
constexpr double FRAME_QUIT_WAIT = 0.5;
void frame_shutdown(frame_t *f);

// ---- Steps of the frame that other files use ----
// Key presses and releases of one event and the quit event, into key (after the input library saw the event).
void frame_key_event(frame_t *f, const vn_event_t *ev);
// The file steps: reception of a finished load, the replay of the running history, opening and reloading, the
// command-line argument, copy and quick save.
void frame_file_steps(frame_t *f);
// Starts the waveform strip's regeneration: one worker thread, the latest request kept while it runs.
void frame_waveform_start(frame_t *f);
// Opens path as the confirmed open of the file-opening step: stops the view's redraw thread and the paint drain,
// starts a new history, replays a project file at once and gives any other file's "Open" line to the import
// thread. An unreadable path stops the open with its message and leaves the history alone.
void frame_open_confirmed(frame_t *f, const char *path);
// Dialog steps that run on after the last cause (frame_dialogs_due), for dialogs that act in the frames after a
// click.
constexpr int FRAME_DIALOG_SETTLE = 4;
// The frame's drawing (into sfb0) and its presentation (sfb1), as far as anything changed.
void frame_draw(frame_t *f);
void frame_present(frame_t *f);
// A knob's value field ended with text: the knob takes the text's value (an expression), clamped to the knob's
// range; value_at_init when it is not a number. Gain for the volume knob, "Gamma %g" run for the gamma knob.
void frame_knob_entry_apply(frame_t *f, int knob, const char *text);
// The box, in world units, of knob's value field: 3 x 1 centred on the knob.
rect_t frame_knob_entry_box(const frame_t *f, int knob);
