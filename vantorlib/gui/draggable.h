// Draggable circles and the resizing rectangle with nine handles put on an element being edited.
// Main thread only.
#pragma once

#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/raster.h"
#include "vantorlib/gui/ctrl_drag.h"
#include "vantorlib/gui/ctrl_id.h"

// Handles: 0 the whole rectangle, 1 to 4 the corners (p0, (p1.x, p0.y), (p0.x, p1.y), p1), 5 to 8 the edges
// (at p0.y, p1.x, p1.y, p0.x).
typedef struct
{
	int32_t made;
	int32_t moving;     // a handle moved this frame
	int32_t was_moving; // a handle moved in the previous frame
	ctrl_drag_state_t handles[9];
} ctrl_resizing_rect_t;

// The mouse step of a draggable circle at *pos. *selected is the caller's selected id (-1 none); *selected_out
// gets id when pressed, -1 after a double click. bounds limits each coordinate where finite. Returns -10
// skipped, -1 double click, 2 released, 3 held, 1 pressed, 0 otherwise.
int ctrl_draggable_circle_invis(xy_t *pos, int *selected_out, int id, int *selected, ctrl_button_state_t *state,
                                double radius, rect_t bounds);
// The same, drawn; 0 when skipped.
int ctrl_draggable_circle(xy_t *pos, int *selected_out, int id, int *selected, lrgb_t colour, double radius,
                          rect_t bounds);

// Puts the nine handles at the places of rect; nothing for NULL rr.
void update_ctrl_resizing_rect_positions(ctrl_resizing_rect_t *rr, rect_t rect);
// Moves and resizes *rect by its handles; 2 * was_moving + moving (1 a move began, 3 moving, 2 it ended).
int ctrl_resizing_rect(ctrl_resizing_rect_t *rr, rect_t *rect);
