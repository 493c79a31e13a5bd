// The pointer on the main window: its zone from frame to frame, the hint line, the hit test of the window's
// knobs, buttons and toggles, knob turning, their release actions, the play position under the cursor tool,
// drag-scrolling; and the zoom steps, play-position keys, play/pause and default values of the main loop.
#pragma once

#include "app/commands/controls.h"

struct sound_t;

// Pointer zones.
enum
{
	PZ_NONE = 0,     // released in this frame, or nothing taken
	PZ_PRESS = 1,    // a button went down and nothing is taken yet
	PZ_CONTROL = 2,  // a control is taken
	PZ_IMAGE = 4,    // the tool works on the image
	PZ_MENU = 8,     // an in-window menu is open
	PZ_MENU_BAR = 9, // a button went down over the menu bar
	PZ_PLAY = 10,    // the play position follows the pointer
	PZ_SCROLL = 16,  // added while drag-scrolling
};

// The pointer state carried from frame to frame.
typedef struct
{
	int zone, prev_zone;      // this frame's and the previous frame's
	int was_down;             // a button was down in the previous frame
	int kept_zone, kept_down; // stored at the end of the frame for the next
	int taken;                // the control taken (zone 2)
	float grab;               // the knob drag's reference: an angle, or a height for linear knobs
	int alternate;            // right button, or left button with Ctrl, in this frame
	int scrolling;            // drag-scroll in progress
	int scroll_x, scroll_y;
	float scroll_cx, scroll_cy;
} pointer_t;

// What the pointer calls outside itself; tests replace them.
typedef struct
{
	void (*warp)(int x, int y);                 // default: the pointer moved within the window
	void (*image_redraw)(sound_t *s, int fast); // default image_redraw
	void (*start_waveform)(sound_t *s);         // default restart_hooks.start_waveform
	void (*open_manual)(void);                  // default open_manual
} pointer_hooks_t;

extern pointer_hooks_t pointer_hooks;
extern const pointer_hooks_t pointer_hooks_default;

// The zone of this frame from the buttons (bits 0 and 1), the previous zone and whether a button was down; 16 is
// added while drag_scroll is held.
int pointer_zone_next(int prev_zone, int buttons, int was_down, int pointer_y, int drag_scroll);

// Starts a frame: zone and alternate flag from mouse_b (mouse_ay for the menu bar) and key[36].
void pointer_frame_begin(pointer_t *p, int buttons);
// Stores the zone (and whether a button is down) for the next frame; prev_zone stays until the next begins.
void pointer_frame_end(pointer_t *p, int buttons);

// The hint line of the tool (the program's name for the cursor) into line (2048 bytes).
void pointer_hint(char *line, int tool);

// The hit test of a press (zone 1): a control (zone 2), the image (4, or 10 with the cursor: the play position
// jumps there), the menu bar (9) or nothing (0).
void pointer_hit_test(pointer_t *p, control_t *c, sound_t *s, int *screen_dirty);

// A knob turned by the pointer at (x, y) in this frame; screen_h for the linear knobs' warp.
void knob_drag(pointer_t *p, control_t *c, int index, sound_t *s, int x, int y, int screen_h);

// Every frame while a control is taken (zone 2) or the play position follows the pointer (zone 10).
void pointer_control_drag(pointer_t *p, control_t *c, sound_t *s, int screen_h, char *hint, int *screen_dirty);

// The release of the taken control (zone 0 after 2): knob preferences, button actions, toggles and tools.
void pointer_control_release(pointer_t *p, control_t *c, sound_t *s, int *screen_dirty);
// The tool toggles and the Tools menu checks follow mouse_function.
void tool_controls_follow(control_t *c, int tool);

// Drag-scrolling while zone has 16 (key[36] held); progress_crop_x follows the view.
void pointer_drag_scroll(pointer_t *p, sound_t *s, int *progress_crop_x, int *screen_dirty);

// The zoom steps of key[34], centred on the image point under the pointer; key[34] becomes 0.
void zoom_steps(sound_t *s, int *progress_crop_x, int *screen_dirty);
// The play position keys: the jumps key[18] and key[19] (cleared once done), the held steps key[20] and key[21].
void play_position_keys(sound_t *s, int *progress_crop_x, int *screen_dirty);
// Play/pause key[14].
void play_pause_key(sound_t *s, control_t *c);
// Turns the play control k over and playback with it (s may be NULL); a noise loop left for playback is started.
void play_control_toggle(sound_t *s, control_t *k);
// Default values key[22].
void default_values(sound_t *s, control_t *c);
// The volume while knob 1 is dragged.
void volume_knob(sound_t *s, control_t *c);
// The history units request key[131].
void history_units_request(void);
