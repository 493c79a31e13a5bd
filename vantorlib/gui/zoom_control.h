// View navigation (zoom mode): toggling and resetting it, the middle button's press timing, the Alt keys, the
// wheel, panning with the pointer, the neutral view and animated focus transitions. Main thread only.
#pragma once

#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/view.h"

// A timed move of zc to target: zoom out to fit both points, travel, zoom back in.
typedef struct
{
	xy_t start, target;
	double zoom_start, zoom_far;
	double t0, t1, t2, t3;
	int active;
} focus_transition_t;

// press_time = now, leaves zoom mode when it is on, then change_zoom(x, y, scale).
void change_zoom_and_turn_off_zoom_mode(double x, double y, double scale);
// Flips *flag (zoom mode); leaving it unlocks the pointer and puts it at the window centre. The mouse's lock
// follows the flag.
void zoom_toggle(zoom_t *z, int8_t *flag);
// Scale 1 and centre 0, leaving zoom mode when on.
void zoom_reset(zoom_t *z, int8_t *flag);
// The zoom button: mode 2 while held (a hold over 0.5 s resets the view), mode 1 on release (enters zoom mode,
// or leaves it after a short click). Other modes do nothing.
void zoom_key_released(zoom_t *z, int8_t *flag, int mode);
// Alt with Z (toggle; with Shift reset, with Ctrl the overlay), A D S W (pan), Q E (zoom), while zoom is allowed.
void zoom_keyboard_control(zoom_t *z, int8_t *flag);
// When the low byte of enabled is set, zoomscale times 2^(steps/2).
void zoom_wheel(zoom_t *z, int enabled, int steps);
// Pans by twice the pointer's motion delta_px (pixels) in world units.
void zoom_pan_by_motion(zoom_t *z, xy_t delta_px);
// restore 0: saves the view and shows the neutral one (scale 1, centre 0); otherwise takes the saved view back.
void toggle_guizoom(zoom_t *z, int restore);

// Starts a transition of zc from its centre to t->target.
void prepare_focus_transition(focus_transition_t *t);
// One frame of the transition; nothing when it is not active.
void perform_focus_transition(focus_transition_t *t);
