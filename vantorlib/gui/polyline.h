// Draggable handles (boxes moved with the left button, constrained per axis) and the polyline control, an editor
// of points joined by lines whose text form is the point and line syntax of glyph text.
#pragma once

#include <cstddef>

#include "vantorlib/gui/ctrl_drag.h"
#include "vantorlib/gui/ctrl_id.h"

// ---- Draggable handles ----

// Centre (x, y), size and movement 0, the given freedom, grab (0.5, 0.5), not dragged.
void make_drag_state(ctrl_drag_state_t *state, double x, double y, double freedom_x, double freedom_y);
// Sets the size keeping the grabbed point (the centre when not dragged) where it is.
void ctrl_drag_set_dim(ctrl_drag_state_t *state, double w, double h);
// Processes the handle; 1 when it moved this frame. A handle too small or off-screen is skipped unless dragged;
// nothing happens while the window has no focus.
int ctrl_draggable(ctrl_drag_state_t *state);

// (x s + ox, y s + oy) and back; a rectangle by its corners.
xy_t offset_scale(xy_t p, xy_t o, double s);
xy_t offset_scale_inv(xy_t p, xy_t o, double s);
rect_t offset_scale_rect(xy_t o, double s, rect_t r);

// When the pointer owns box: its world position and button states, and 1 unless both buttons are up.
int proc_mouse_xy_ctrl(xy_t *pos, int *lmb, int *rmb, rect_t box);

// ---- Polyline ----

typedef struct
{
	int32_t a, b;
} polyline_line_t;

typedef struct
{
	xy_t *pv;                // points in the polyline's own units
	polyline_line_t *lines;  // pairs of point indices
	ctrl_drag_state_t *drag; // one handle per point
	size_t pv_count, pv_as, line_count, line_as;
} polyline_t;

// A press on the box appends a point (joined to the previous one unless Shift is held); points are dragged by
// their handles and deleted by dragging with Ctrl. The box is in polyline units; always returns 0.
int ctrl_polyline(polyline_t *pl, double ox, double oy, double scale, rect_t box);
// The text form "p%d\t%s\t%s\n" per point, then chained "lines p%d p%d ..." groups, in a new string.
char *sprint_polyline(const polyline_t *pl);
// Points rounded to 1/12, handles reset onto them.
void round_polyline_pv(polyline_t *pl, double ox, double oy, double scale);
void free_polyline(polyline_t *pl);
// Appends a point with its handle, and a line; 0 when out of memory.
int polyline_add_point(polyline_t *pl, xy_t p, double ox, double oy, double scale);
int polyline_add_line(polyline_t *pl, int a, int b);
// Deletes point i with its handle and every line that references it.
void polyline_delete_point(polyline_t *pl, size_t i);
