// The process-wide mouse and keyboard state: pointer in pixels and world units, the frame's motion, window
// states, buttons, wheel, press position, modifiers, the cursor and pointer lock, and every key by scancode.
// Button, key and window states: -2 released this frame, -1 up, 1 held, 2 pressed this frame, 3 key repeated.
// Each frame: mouse_pre_event_proc and keyboard_pre_event_proc, then every event through sdl_mouse_event_proc
// and sdl_keyboard_event_proc, then mouse_post_event_proc. Main thread only, except cursor_mode.
#pragma once

#include <atomic>
#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/view.h"
#include "vantorlib/platform/sdl_events.h"

#define KEY_STATE_COUNT 287 // scancodes 0 to 286

struct ctrl_id_state_t;

struct mouse_t
{
	xy_t pos_px;      // pointer in screen-raster pixels, y down
	xy_t pos;         // pointer in world coordinates of the current view
	xy_t delta_px;    // sum of this frame's relative motions
	xy_t pos_settled; // pos at the end of the input step
	xy_t pos_prev;    // pos_settled of the previous frame
	int8_t window_focus, window_inside, window_minimised;
	int8_t zoom_mode;                // view navigation mode
	int8_t captured;                 // a control holds the pointer
	std::atomic<int8_t> cursor_mode; // 1 system cursor, 0 the library's cursor, -1 none; a view thread may set it
	int8_t lock, lock_prev;
	int8_t hide_on_move; // request: hide and lock the pointer once it moves
	int8_t zoom_allowed;
	int8_t warp_pending; // the next large motion is a warp's
	int8_t mod_ctrl, mod_alt, mod_shift, mod_gui;
	int lmb, mmb, rmb;
	int wheel;
	int clicks;
	int8_t button_pending[3][2]; // left, middle, right: pending event (+1, -1, 0) and suppress flag
	xy_t press_pos;              // world position of the last left or right press; FLT_MAX when it counts nowhere
	struct ctrl_id_state_t *ctrl_id;
	int8_t key_state[KEY_STATE_COUNT];
	int8_t key_pending[KEY_STATE_COUNT];
};

extern mouse_t mouse;

// Clears the record, every key, lmb, mmb and rmb to -1, zoom_allowed 1, and allocates ctrl_id zero-filled
// (kept across calls). Returns the block.
struct ctrl_id_state_t *init_mouse(void);

// Start of frame: motion and wheel cleared, control identities cycled, buttons and window states aged.
void mouse_pre_event_proc(mouse_t *m);
// One event; types other than window, drop begin, motion, buttons and wheel are ignored. Modifiers are read after
// every event.
void sdl_mouse_event_proc(mouse_t *m, zoom_t *z, vn_event_t ev);
// End of the input step: poll, zoom keys and buttons, world and press positions, control identities.
void mouse_post_event_proc(mouse_t *m, zoom_t *z);
// Polls the pointer, its buttons and the window rectangle; w is unused (the program window is polled).
void sdl_update_mouse(struct SDL_Window *w, mouse_t *m);

// Reconciles one button (which: 0 left, 1 middle, 2 right) with the polled state down.
void mouse_button_update(int *state, int8_t *pair, int down, int which, mouse_t *m);
// One button's event (+1 press, -1 release) and start-of-frame ageing.
void mouse_button_event(int *state, int8_t *pair, int event);
void flag_update_mouse_button(int *state, int8_t *pending);

// A state of magnitude 2 or more halved (2 -> 1, -2 -> -1, 3 -> 1).
static inline int age_input_state(int s) { return (s >= 2 || s <= -2) ? s >> 1 : s; }

#define FLT_MAX_DOUBLE 3.4028234663852886e38
