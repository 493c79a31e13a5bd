// Front-end state: action flags, cursor and view positions, worker count; the engine takes what it needs
// through engine_inputs.
#pragma once

#include <atomic>

// Request and state flags set by shortcuts, menus and dialogs; index 0 asks to quit. The engine never reads or
// writes them: fill_engine_inputs copies what it needs into engine_inputs.
constexpr int KEY_COUNT = 156;
extern std::atomic<int> key[KEY_COUNT];

// Every entry of key, by index. Toggle options are pairs: the request (_REQ) and the state after it. Dialog
// entries are the dialog's window state (0 closed, 1 open, 2 first frame). Held-key entries are 1 while held.
enum
{
	KEY_QUIT = 0,              // quit: the loop ends after the frame
	KEY_F3_HELD = 1,           // F3 held
	KEY_CONSOLE = 2,           // console window open
	KEY_LOOP_HELD = 3,         // l held: loop while held
	KEY_REVERSE = 4,           // b held: play backwards (the engine keeps its ping-pong direction itself)
	KEY_CTRL = 5,              // Ctrl held
	KEY_SHIFT = 6,             // Shift held
	KEY_NEW_FILE = 7,          // new-file dialog open
	KEY_OPEN_PANEL = 8,        // open with the open panel
	KEY_IMPORT = 9,            // import window open
	KEY_RESUME = 10,           // replay the running history
	KEY_UNUSED_11 = 11,        //
	KEY_SAVE_PENDING = 12,     // save before closing pending: holds back an open or reload
	KEY_QUICK_SAVE = 13,       // save archive.gqa
	KEY_PLAY_PAUSE = 14,       // play/pause
	KEY_RELOAD = 15,           // reopen the current path without the open panel
	KEY_UNUSED_16 = 16,        //
	KEY_ERASE_MASK = 17,       // erase mask
	KEY_GO_START = 18,         // play position to the start
	KEY_GO_END = 19,           // play position to the end
	KEY_STEP_BACK = 20,        // Left held: step back
	KEY_STEP_FORWARD = 21,     // Right held: step forward
	KEY_DEFAULT_VALUES = 22,   // knobs back to the analysis defaults
	KEY_UNUSED_23 = 23,        //
	KEY_COPY = 24,             // copy the composite
	KEY_FREQ_KNOBS_HELD = 25,  // f held: frequency knobs in lossless mode
	KEY_UNDO = 26,             // undo
	KEY_MAGNET_TOGGLE = 27,    // magnet modifier toggle
	KEY_HARMONICS_TOGGLE = 28, // harmonics modifier toggle
	KEY_MASK_INVERT = 29,      // mask invert
	KEY_INVERT = 30,           // invert
	KEY_HFLIP = 31,            // horizontal flip
	KEY_VFLIP = 32,            // vertical flip
	KEY_ROTATE = 33,           // rotation: 2, 3 or 4
	KEY_ZOOM_STEPS = 34,       // zoom steps (PageUp +1, PageDown -1, the wheel)
	KEY_UNUSED_35 = 35,        //
	KEY_DRAG_SCROLL = 36,      // drag-scroll held (End, the middle button)
	KEY_LOSSLESS_LAYOUT = 37,  // lossless mode as laid out
	KEY_RELAYOUT = 38,         // lossless mode changed: lay the window out again
	KEY_UNUSED_39 = 39,        //
	KEY_UNUSED_40 = 40,        //
	KEY_LONG_BLOCKS_REQ = 41,  // long block duration: request
	KEY_LONG_BLOCKS = 42,      // long block duration: state
	KEY_LOOP_PLAYBACK_REQ = 43,
	KEY_LOOP_PLAYBACK = 44, // "Loop Playback" on
	KEY_LINEAR_KNOB_REQ = 45,
	KEY_LINEAR_KNOB = 46, // "Linear Knob Control" on
	KEY_SUSPEND_REQ = 47,
	KEY_SUSPEND = 48, // processing suspended
	KEY_CONST_TIME_RES_REQ = 49,
	KEY_CONST_TIME_RES = 50, // constant-time-resolution analysis on
	KEY_RHYTHM_OVERLAY_REQ = 51,
	KEY_RHYTHM_OVERLAY = 52, // 4/4 rhythm overlay on
	KEY_SEMITONE_OVERLAY_REQ = 53,
	KEY_SEMITONE_OVERLAY = 54, // semitone overlay on
	KEY_FORCE_FAST_DISPLAY_REQ = 55,
	KEY_FORCE_FAST_DISPLAY = 56, // "Force Fast Image Display" on
	KEY_FORCE_SMOOTH_DISPLAY_REQ = 57,
	KEY_FORCE_SMOOTH_DISPLAY = 58, // "Force Smooth Image Display" on
	KEY_UNNORMALISED_REQ = 59,
	KEY_UNNORMALISED = 60, // unnormalised output to a file
	KEY_UNUSED_61 = 61,
	KEY_LEFT_CHANNEL = 62, // channel mode of sound loading = key[64] * 2 + key[62]
	KEY_UNUSED_63 = 63,
	KEY_RIGHT_CHANNEL = 64,
	KEY_STEREO_MERGE = 65,      // mix channel files to stereo
	KEY_LAYERS_MENU_FIRST = 66, // first layer entry of the Layers menu
	KEY_SELECT_LAYER = 67,      // select layer: the layer's menu position
	KEY_UNUSED_68 = 68,
	KEY_UNUSED_69 = 69,     // written by menu_init, never read
	KEY_OP_FIRST = 70,      // the operations on the current layer, 70 to 86 in menu order
	KEY_OP_LAST = 86,       //
	KEY_LOSSLESS_SEEN = 87, // lossless mode last recorded
	KEY_REDRAW = 88,        // redraw the window
	KEY_NEW_LAYER = 89,
	KEY_DUPLICATE_LAYER = 90,
	KEY_ADD_SEPARATOR = 91,
	KEY_MERGE_DOWN = 92,
	KEY_DELETE_LAYER = 93,
	KEY_MERGE_ALL = 94,
	KEY_LAYER_UP = 95,
	KEY_LAYER_DOWN = 96,
	KEY_VIEW_CUR_LAYER_REQ = 97,
	KEY_VIEW_CUR_LAYER = 98, // "View Current Layer Only" on
	KEY_VIEW_CUR_GROUP_REQ = 99,
	KEY_VIEW_CUR_GROUP = 100, // "View Current Group Only" on
	KEY_BLEND_FIRST = 101,    // blending modes 0 to 13 of the current layer: 101 to 114
	KEY_BLEND_LAST = 114,
	KEY_TWO_LAYERS = 115,         // at least two layers: layer knobs shown
	KEY_REPLAYING = 116,          // an archive is being replayed: nothing is recorded
	KEY_HEADER_DUE = 117,         // the next recorded line starts a new history with its header
	KEY_SAVE_STATUS = 118,        // the quick save writes a status file instead of the history
	KEY_STROKE = 119,             // a spray stroke is in progress (main loop)
	KEY_DRAIN_RUNNING = 120,      // the paint drain runs (drain)
	KEY_STROKE_END_DUE = 121,     // the drain emptied the ring after the release: end the stroke (drain)
	KEY_STOP_PAINTING = 122,      // stop painting request (main loop), answered by the drain clearing it
	KEY_REDRAW_STATE_REQ = 123,   // the document's redraw state is to take KEY_REDRAW_STATE_VAL (drain)
	KEY_REDRAW_STATE_VAL = 124,   //
	KEY_WAVEFORM_ZOOMS = 125,     // waveform runs requested by horizontal zoom steps and not yet done
	KEY_HINTS_OFF = 126,          // tool and knob hints off
	KEY_HISTORY_MENU = 127,       // the History menu is shown
	KEY_HIST_TIME_UNIT = 128,     // unit of recorded positions and sizes along time
	KEY_HIST_FREQ_POS_UNIT = 129, // unit of recorded positions along frequency
	KEY_HIST_FREQ_DIM_UNIT = 130, // unit of recorded sizes along frequency
	KEY_HIST_UNITS_CHANGED = 131, // history units changed
	KEY_RELATIVE_SELECTION = 132, // layer selections are recorded relative
	KEY_UNUSED_133 = 133,
	KEY_LIVE_SYNTH_REQ = 134, // live synthesis request
	KEY_LIVE_SYNTH = 135,     // live synthesis on
	KEY_SAVE_LIVE = 136,      // save live synthesis output to a file
	KEY_UNUSED_137 = 137,
	KEY_LIVE_NOISE_PREP = 138, // live noise preparation in progress (the editor's hook mirrors the engine's state)
	KEY_UNUSED_139 = 139,
	KEY_SCRUB = 140,          // the cursor tool is held on the image
	KEY_JUMP_TO_CURSOR = 141, // jump to the cursor requested (moved into engine_inputs by the fill)
	KEY_SUSPEND_LIVE_OUT = 142,
	KEY_UNUSED_143 = 143,
	KEY_PAUSE_AFTER_LOOP_REQ = 144,
	KEY_PAUSE_AFTER_LOOP = 145, // "Pause After Current Loop" on
	KEY_LAYER_OFF = 146,        // turn current layer off/on
	KEY_OPEN_CONFIRMED = 147,   // open confirmed
	KEY_LIMITER_DIALOG = 148,
	KEY_AUDIO_OUT_DIALOG = 149,
	KEY_ABOUT_DIALOG = 150,
	KEY_SAVE_DIALOG = 151,
	KEY_CROP_DURATION_DIALOG = 152,
	KEY_CHANGE_DURATION_DIALOG = 153,
	KEY_NOISE_LOOP_DIALOG = 154,
	KEY_UNUSED_155 = 155,
	// Other names in use for the same entries
	KEY_LIVE_REQUEST = KEY_LIVE_SYNTH_REQ,
	KEY_REDRAW_WINDOW = KEY_REDRAW,
};

// The image column under the cursor tool: the target of scrubbing and of the jump request.
extern std::atomic<float> current_x;
// The first visible image column; the synthesis workers start with the block under it.
extern std::atomic<int> crop_x;
// Image columns the view shows (0 until the view's zoom is first set).
extern std::atomic<int> crop_w;
// Number of synthesis and live-noise workers; the front-end sets it at start-up (the engine takes it through
// engine_inputs.workers).
extern int CORE_COUNT;
