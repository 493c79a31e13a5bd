// Invisible buttons: the mouse step that every clickable control of the toolkit runs on its box (or polygon),
// without drawing. Coordinates are world coordinates of the current view. Main thread only.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/gui/ctrl_id.h"

// The left button's state over the box, or over the polygon of count points when points is given (its bounding
// box being box), into st when st is given; returns clicked. A box with a NaN coordinate returns 0 and leaves st
// as it was; one under 3 pixels sets too_small; one outside the visible area sets offscreen and is followed only
// while a press that began in it is held. Without the window's input focus nothing is pressed.
int ctrl_button_invis_box_or_polygon(const xy_t *points, int count, ctrl_button_state_t *st, rect_t box);
// The box form.
int ctrl_button_invis(ctrl_button_state_t *st, rect_t box);
