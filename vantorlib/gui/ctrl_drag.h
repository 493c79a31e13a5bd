// A draggable handle's state: a box in world coordinates moved with the left button, constrained per axis.
#pragma once

#include "vantorlib/core/vector_types.h"

typedef struct
{
	xy_t pos;     // centre
	xy_t dim;     // size
	xy_t delta;   // movement applied in the last frame
	xy_t freedom; // factor per axis on the movement, 0 fixes an axis
	xy_t grab;    // grabbed point as fractions of the size; (0.5, 0.5) when not dragged
	int dragging;
	int hover;    // the pointer is over the handle while not dragging
	int released; // the drag ended this frame
} ctrl_drag_state_t;
