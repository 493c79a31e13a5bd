// The main window's own controls: knobs, buttons, toggles and the play/pause button, with their labels.
#pragma once

#include <atomic>
#include <cstdint>

#include "vantorlib/gui/text_edit.h"

struct bitmap_font_t;

constexpr int CTRL_COUNT = 34;

// One piece of text drawn with a bitmap font.
typedef struct
{
	bitmap_font_t *font;
	int32_t x, y;           // window pixels
	char *text, *prev_text; // 2048 bytes each, allocated zeroed
	int32_t flags;          // 2 left-aligned at x, 16 right-aligned at x, neither centred; 4 erase prev_text first
	int32_t prev_x, prev_y; // where prev_text was drawn
} text_label_t;

// One control.
typedef struct
{
	int32_t kind;               // 0 knob, 1 button, 2 toggle, 3 play/pause, 4 window corner image, 5 image holder
	int32_t x, y;               // top-left corner in window pixels (-1000 or below: hidden)
	int32_t w, h;               // size of one sprite frame
	int32_t hit_x, hit_y;       // centre of the circular hit area, relative to x, y
	int32_t frames;             // frames in the sprite
	std::atomic<int32_t> state; // frame shown; the play control's goes to 0 when playback stops (play_knobs)
	int32_t drawn_state;        // frame last drawn, -1 never
	float angle;                // knob angle, 0 to 1.5 pi
	float angle_offset;         // used while a knob is turned
	int32_t hit_radius;
	int32_t inner_radius; // radius used by circular turning (10 for knobs)
	uint32_t *sprite;     // frames stacked vertically, 4 bytes a pixel
	int32_t body;         // control whose image is drawn as this control's body
	int32_t blit_flags;   // 10 for knobs, 2 for the other controls
	int32_t label_count;
	text_label_t *labels;
	std::atomic<float> value; // a knob's value (toggle: 1 on, 0 off); the time knob's is copied into play_knobs
	float value_at_init;
	int32_t dragging;
	int32_t lossless_disabled; // 1: does nothing in lossless synthesis mode
	int32_t synthesis_knob;    // 1 for the knobs whose values are synthesis settings
	textedit_t entry;          // text field for typing a knob's value
	int8_t entry_state;        // state of the value entry
} control_t;

// The control indices the engine reads.
enum
{
	CTRL_VOLUME = 1,       // dB
	CTRL_MIN_FREQ = 2,     // Hz
	CTRL_MAX_FREQ = 3,     // Hz
	CTRL_TIME_RES = 4,     // columns per second, handed to live playback through play_knobs
	CTRL_LOGBASE = 7,      // frequency-scale base
	CTRL_PLAY_PAUSE = 10,  // its state is set to 0 when playback stops by itself (play_knobs)
	CTRL_QUIT_BUTTON = 13, // the Quit button
};

// Points to an array of CTRL_COUNT controls, zeroed at creation.
extern control_t *ctrl;

// Hands the controls to playback (main thread): the time knob's value into play_knobs, which live playback then
// uses instead of the sound state's pps, and the play/pause button off when playback stopped by itself. The main
// loop calls it every frame and whenever it sets the time knob. Without controls playback goes back to the sound
// state's pps.
void controls_sync_play_knobs(void);
