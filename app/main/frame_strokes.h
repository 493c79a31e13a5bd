// Tool strokes on the document view: the press, one step per frame while the button is held, the release and
// the end of the stroke, which joins the view redraw thread, records what the tools did not and asks for a
// synthesis restart.
#pragma once

#include <atomic>
#include <cstdint>

#include "vantorlib/core/threads.h"

struct sound_t;

// Tools (mouse_function).
enum
{
	TOOL_CURSOR = 0,
	TOOL_DARK = 1,
	TOOL_WHITE = 2,
	TOOL_BRIGHTEN = 3,
	TOOL_SMART_ERASE = 4,
	TOOL_RECT = 5,
	TOOL_MOVE = 6,
	TOOL_CONV_CENTRE = 7,
};

// A stroke carried from frame to frame.
typedef struct
{
	int tool;                 // the tool of the stroke, 0 when none is in progress
	int start_x, start_y;     // image pixel of the press (rectangle and move)
	int block_from, block_to; // synthesis blocks the rectangle touched in its last frame
	int end_x, end_y;         // what the last held frame painted (rectangle end, move offset end)
	int painted;              // 1 once a held frame painted the rectangle or moved the layer
	int alternate;            // the alternate flag of the last held frame
	float intensity;          // knob 9 in the last held frame
	int released;             // the button went up; the stroke ends once the paint ring is idle
	int refused;              // the press could not take the undo copy: the stroke changes nothing
} stroke_t;

// What a stroke calls outside itself; tests replace them.
typedef struct
{
	int (*queue_busy)(void);            // default paint_queue_busy
	void (*start_waveform)(sound_t *s); // default restart_hooks.start_waveform
	void *(*redraw_thread)(void *s);    // default constant_image_redraw
} stroke_hooks_t;

extern stroke_hooks_t stroke_hooks;
extern const stroke_hooks_t stroke_hooks_default;

// Records the selected layer's convolution centre in the history units.
void record_conv_centre(sound_t *s, int x, int y);

// The press of tool on the view: the layer goes to the undo buffer, the view redraw thread starts into redraw_thread
// (the document's dirty flag and screen given again), synthesis stops, a spray on a layer without a convolution
// centre sets and records it, and the start point is taken. A tool that changes pixels is refused when the undo copy
// cannot be had (said in a box): the stroke is then marked refused and nothing else is done.
void stroke_press(stroke_t *st, sound_t *s, int tool, uint32_t *screen, std::atomic<int> *dirty,
                  vn_thread_t *redraw_thread);

// One held frame (the press frame included; nothing for a refused stroke): the tool's step at the pointer (mouse_ax,
// mouse_ay). width and intensity are knobs 8 and 9; hint receives the move tool's text (128 bytes or more, may be
// NULL).
void stroke_step(stroke_t *st, sound_t *s, uint32_t *screen, int alternate, int press_frame, float width,
                 float intensity, char *hint);

// The button went up.
void stroke_release(stroke_t *st);

// Every frame: once released and the paint ring is empty with no drain running, ends the stroke (view thread
// joined, waveform in live synthesis or while processing is suspended, the tool's lines recorded, the restart
// asked for). Returns 1 in the frame the stroke ended.
int stroke_end_check(stroke_t *st, sound_t *s, vn_thread_t *redraw_thread);
