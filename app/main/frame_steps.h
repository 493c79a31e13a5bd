// The frame's steps on the pointer, the knobs and buttons, the tools, the layers and the synthesis, each called
// once per frame in the loop's order (frame_run). Every step reads and writes the frame record and key.
#pragma once

#include "app/main/frame.h"

// The pointer zone of this frame from mouse_b and the previous zone.
void frame_pointer_zone(frame_t *f);
// The hint line and pointer readout, the hit test of the window's controls, knob drags, the play-position click.
void frame_pointer_controls(frame_t *f);
// The tool on the image: press, one step a frame while held, release and the end of a stroke.
void frame_tool_strokes(frame_t *f);
// Drag-scrolling, then the in-window menu bar (opening, highlighting, choosing), then the history-units request.
void frame_menu_bar(frame_t *f);
// The layer gamma and intensity knobs (5 and 6): their drag and release.
void frame_layer_knobs(frame_t *f);
// The release of a knob, button or toggle taken in an earlier frame.
void frame_control_releases(frame_t *f);
// While lossless mode is on: the document's size against its original image's.
void frame_lossless_checks(frame_t *f);
// key[KEY_ZOOM_STEPS].
void frame_zoom_steps(frame_t *f);
// The modifier toggles and the operations on the current layer: key 27, 28, 80, 17, 33, 31, 32, 29, 30.
void frame_modifiers_and_layer_ops(frame_t *f);
// Default values, go to start and end, step back and forward, play/pause: key 22, 18-21, 14.
void frame_play_keys(frame_t *f);
// The operations 70-86, layer selection 67, the layer commands 89-96, the layer count check, blending 101-114.
void frame_layer_commands(frame_t *f);
// The layer toggles of the option step: key 97, 99 and 146, and the view redraw of 55 and 57.
void frame_layer_toggles(frame_t *f);

// The dialog step: master interface, the import and console roots, the open dialogs registered, the layout
// editor's toolbar (f6_pressed: F6 went down this frame) and the window manager's pass.
void frame_dialogs(frame_t *f, int f6_pressed);
// Whether the dialog step runs in this frame (input: the frame took an event). It is skipped while the dialogs
// wait for input: no event, no dialog opened or closed, the pointer where it was, nothing new on the main window,
// after FRAME_DIALOG_SETTLE steps without a cause; a progress window runs one step when what it shows changed.
int frame_dialogs_due(frame_t *f, int input);
// 1 when the work the dialogs show changed since the step before (a load's, a save's or a replay's percentage, the
// live noise loop's count in its dialog) or a dialog animates: the step's drawing is presented.
int frame_dialogs_work_changed(void);
// In place of the dialog step while it is not due: the pointer stays with the controls the last step registered,
// and gui_drawn with what it drew.
void frame_dialogs_kept(frame_t *f);

// ---- Synthesis (app/main/frame_synthesis.cpp) ----
// The live-synthesis request key[KEY_LIVE_SYNTH_REQ] and long block duration key[KEY_LONG_BLOCKS_REQ].
void frame_synthesis_requests(frame_t *f);
// The synthesis mode record and the restart on the redraw state and settled synthesis knobs.
void frame_synthesis_restart(frame_t *f);
