// Control identity and pointer ownership. Every control registers its shape once a frame; among the shapes under
// the pointer one becomes the candidate and then the owner, the only control that sees presses, drags and
// clicks. Ownership is frozen while the left button is held. Equal shapes are told apart by their occurrence.
// On top, the per-control button states of boxes, polygons, circles, knobs and draggable handles.
// Main thread only.
#pragma once

#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/gui/ctrl_drag.h"

enum
{
	CTRL_ID_BOX = 0,
	CTRL_ID_POLYGON = 1,
	CTRL_ID_CIRCLE = 2,
};

typedef struct
{
	int32_t kind;       // 0 box, 1 polygon, 2 circle
	int32_t occurrence; // equal shapes seen before it in the frame
	rect_t box;         // the box, or a polygon's bounding box
	xy_t centre;        // circle
	double radius;      // circle
	xy_t points[4];     // polygon
	int32_t point_count;
} ctrl_id_t;

struct ctrl_id_state_t
{
	ctrl_id_t owner;       // owns the pointer this frame
	ctrl_id_t candidate;   // best registration so far in this frame or re-check pass
	ctrl_id_t current;     // the registration being processed
	int32_t owner_seen;    // a registration with the owner's shape was met this frame
	int32_t owner_matched; // a registration equal to the owner was met (or a handle is being dragged)
	int32_t rechecking;    // the previous frame's registrations are being replayed
	ctrl_id_t *stack;      // this frame's registrations
	int64_t stack_count, stack_alloc;
};

typedef struct
{
	int32_t over, down, pressed, clicked, double_clicked, from_inside, offscreen, too_small;
} ctrl_button_state_t;

typedef struct
{
	double delta; // rotation asked for this frame, in pixels of upward motion before the knob's scaling
	int32_t down, pressed, released, double_clicked, right_pressed;
} knob_mouse_state_t;

// Registers a shape (a box passes a zero centre and radius, a circle a zero box); 1 when it is the owner.
int check_ctrl_id(int kind, double centre_x, double centre_y, double radius, rect_t box);
// Equality of shapes within a few units in the last place; with_occurrence also compares occurrences.
int equal_ctrl_id(int with_occurrence, ctrl_id_t a, ctrl_id_t b);
// Appends a copy of id to the stack unless re-checking.
void ctrl_id_stack_add(struct ctrl_id_state_t *state, ctrl_id_t id);
// Start-of-frame step on mouse's block: unless the left button is held the candidate becomes the owner; the frame's
// records clear. ctrl_id_cycle_block does it on a given block with a given left-button state.
void ctrl_id_cycle(void);
void ctrl_id_cycle_block(struct ctrl_id_state_t *s, int lmb);
// Replays the previous frame's registrations against the new pointer, then cycles.
void ctrl_id_stack_process(void);
// Registers the shapes ids[0..count) again, in order, as the controls that registered them in an earlier frame
// would (for a window that is not run while nothing it shows changes). Nothing without mouse.ctrl_id.
void ctrl_id_register_again(const ctrl_id_t *ids, int64_t count);

// One button's per-control state from its state s, the click count, and whether the pointer and the press lie
// inside.
void proc_mouse_ctrl_button(int s, int click_count, ctrl_button_state_t *out, int inside_now, int press_inside);
// Left and right states of a box, a polygon (its bounding box registered; outside the shape nothing is taken) or a
// circle (force: as if the pointer and the press were inside), in a static pair overwritten by the next call.
ctrl_button_state_t *proc_mouse_rect_ctrl_lrmb(rect_t box);
ctrl_button_state_t *proc_mouse_polygon_ctrl_lrmb(const xy_t *points, int count, rect_t bounding_box);
ctrl_button_state_t *proc_mouse_circ_ctrl_lrmb(int force, double centre_x, double centre_y, double radius);
// A knob's frame: drag delta by the modifiers, press, release, double click, right press.
knob_mouse_state_t proc_mouse_knob_ctrl(knob_mouse_state_t *out, rect_t box);
// A draggable handle's frame; 1 when it moved.
int proc_mouse_draggable_ctrl(ctrl_drag_state_t *s, rect_t box);
// A draggable circle at *position: follows the pointer while held; out receives the left button's state.
void proc_mouse_circular_ctrl(ctrl_button_state_t *out, xy_t *position, int force, double radius);
