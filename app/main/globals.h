// Front-end state shared with the engine: action flags, cursor and view positions, worker count, the sound state.
#pragma once

#include <atomic>

struct sound_t;

// Request and state flags set by shortcuts, menus and dialogs and read by the engine threads; index 0 asks to quit.
constexpr int KEY_COUNT = 156;
extern std::atomic<int> key[KEY_COUNT];

// The indices the engine reads or writes.
enum
{
	KEY_QUIT = 0,
	KEY_LOOP_HELD = 3,       // loop while held
	KEY_REVERSE = 4,         // reverse key held; the engine also stores -1 and 1 there as the ping-pong direction
	KEY_RELAYOUT = 38,       // lay the window out again (for the current lossless mode)
	KEY_LONG_BLOCKS = 42,    // long synthesis blocks requested
	KEY_LOOP_PLAYBACK = 44,  // "Loop Playback" on
	KEY_SUSPEND = 48,        // processing suspended
	KEY_CONST_TIME_RES = 50, // constant-time-resolution analysis on
	KEY_LEFT_CHANNEL = 62,   // channel mode of sound loading = key[64] * 2 + key[62]
	KEY_RIGHT_CHANNEL = 64,
	KEY_VIEW_CUR_LAYER = 98,    // "View Current Layer Only" on
	KEY_VIEW_CUR_GROUP = 100,   // "View Current Group Only" on
	KEY_LIVE_SYNTH = 135,       // live synthesis on
	KEY_LIVE_NOISE_PREP = 138,  // live noise preparation in progress (written by the engine)
	KEY_SCRUB = 140,            // the cursor tool is held on the image
	KEY_JUMP_TO_CURSOR = 141,   // jump to the cursor requested (cleared by the engine)
	KEY_PAUSE_AFTER_LOOP = 145, // "Pause After Current Loop" on
};

// The indices the view, the tools and the configuration read or write.
enum
{
	KEY_SHIFT = 6,                 // Shift held
	KEY_LINEAR_KNOB_REQ = 45,      // "Linear Knob Control" toggle request; its state is 46
	KEY_LINEAR_KNOB = 46,          // "Linear Knob Control" on
	KEY_FORCE_FAST_DISPLAY = 56,   // "Force Fast Image Display" on
	KEY_FORCE_SMOOTH_DISPLAY = 58, // "Force Smooth Image Display" on
	KEY_REDRAW = 88,               // redraw request
	KEY_STROKE = 119,              // a spray stroke is in progress (main loop)
	KEY_DRAIN_RUNNING = 120,       // the paint drain runs (drain)
	KEY_STROKE_END_DUE = 121,      // the drain emptied the ring after the release: end the stroke (drain)
	KEY_STOP_PAINTING = 122,       // stop painting request (main loop), answered by the drain clearing it
	KEY_REDRAW_STATE_REQ = 123,    // the document's redraw state is to take KEY_REDRAW_STATE_VAL (drain)
	KEY_REDRAW_STATE_VAL = 124,
	KEY_HISTORY_MENU = 127,       // the History menu is shown
	KEY_HIST_TIME_UNIT = 128,     // unit of recorded positions and sizes along time
	KEY_HIST_FREQ_POS_UNIT = 129, // unit of recorded positions along frequency
	KEY_HIST_FREQ_DIM_UNIT = 130, // unit of recorded sizes along frequency
	KEY_RELATIVE_SELECTION = 132, // layer selections are recorded relative
	KEY_LIVE_SYNTH_REQ = 134,     // live synthesis request
};

// The image column under the cursor tool: the target of scrubbing and of the jump request (read by the audio thread).
extern std::atomic<float> current_x;
// The first visible image column; the synthesis workers start with the block under it.
extern std::atomic<int> crop_x;
// Image columns the view shows (0 until the view's zoom is first set).
extern std::atomic<int> crop_w;
// Number of synthesis and live-noise workers; the front-end sets it at start-up.
extern int CORE_COUNT;
// The one sound state of the process.
extern sound_t *psnd;
