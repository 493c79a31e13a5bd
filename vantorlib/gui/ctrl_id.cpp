// Control identity: registration, equality, the frame cycle and the re-check pass, and the per-control mouse
// states built on them.
//
// Sections: equality; registration and the frame cycle; button states; knobs, handles and circles.
#include "vantorlib/gui/ctrl_id.h"

#include <cmath>
#include <cstring>

#include "vantorlib/core/memory.h"
#include "vantorlib/geometry/distances.h"
#include "vantorlib/geometry/intersection.h"
#include "vantorlib/gui/mouse.h"

// ---- Equality ----

// |a - b| in units in the last place is at most n.
static int close_ulp(double a, double b, int64_t n)
{
	int64_t d = double_diff_ulp(a, b);
	return (d < 0 ? -d : d) <= n;
}

static int equal_circle(ctrl_id_t a, ctrl_id_t b)
{
	// The centre may drift by a few rounding steps between frames, but the radius must compare
	// exactly equal.
	return close_ulp(a.centre.x, b.centre.x, 3) && close_ulp(a.centre.y, b.centre.y, 3) && a.radius == b.radius;
}

int equal_ctrl_id(int with_occurrence, ctrl_id_t a, ctrl_id_t b)
{
	if (a.kind != b.kind) return 0;
	if (with_occurrence && a.occurrence != b.occurrence) return 0;

	switch (a.kind)
	{
	case CTRL_ID_BOX:
		return equal_ulp_rect(a.box, b.box, 4);
	case CTRL_ID_CIRCLE:
		return equal_circle(a, b);
	case CTRL_ID_POLYGON:
		if (!equal_ulp_rect(a.box, b.box, 4) || a.point_count != b.point_count) return 0;
		// An id stores at most four points, so polygons with more are told apart by their first
		// four, the count and the bounding box.
		for (int i = 0; i < a.point_count && i < 4; i++)
			if (!close_ulp(a.points[i].x, b.points[i].x, 3) || !close_ulp(a.points[i].y, b.points[i].y, 3))
				return 0;
		return 1;
	}
	return 1;
}

// ---- Registration and the frame cycle ----

void ctrl_id_stack_add(struct ctrl_id_state_t *s, ctrl_id_t id)
{
	// During a re-check the ids come from this very stack; appending would lengthen it and might
	// move it while it is being read.
	if (s->rechecking) return;
	s->stack_alloc = (int64_t)alloc_enough_pattern(&s->stack, (size_t)s->stack_count + 1, (size_t)s->stack_alloc,
	                                               sizeof(ctrl_id_t), 0, 1.5);
	s->stack[s->stack_count++] = id;
}

int check_ctrl_id(int kind, double cx, double cy, double r, rect_t box)
{
	ctrl_id_state_t *s = mouse.ctrl_id;
	if (s == NULL) return 0;
	ctrl_id_t *cur = &s->current;

	// Occurrence is left out on purpose: it is a running count carried from one registration to
	// the next and cleared by ctrl_id_cycle_block.
	cur->kind = kind;
	cur->box = box;
	cur->centre = xy(cx, cy);
	cur->radius = r;

	ctrl_id_stack_add(s, *cur);

	// Numbers equal shapes. With two identical boxes under the pointer, the first becomes the
	// candidate with occurrence 0, and the second equals it and gets 1. Once a held pointer has
	// left them there is no such candidate, so owner_seen does the job: the first match with the
	// owner sets it, the second raises the count to 1 and still matches an owner of occurrence 1.
	if (s->owner.kind == kind)
	{
		if (equal_ctrl_id(0, *cur, s->candidate))
			cur->occurrence++;
		else if ((kind == CTRL_ID_BOX && equal_ulp_rect(cur->box, s->owner.box, 4)) ||
		         (kind == CTRL_ID_CIRCLE && equal_circle(*cur, s->owner)))
		{
			if (s->owner_seen == 0)
				s->owner_seen = 1;
			else
				cur->occurrence++;
		}
	}

	if (kind == CTRL_ID_BOX)
	{
		// The last registered box containing the pointer wins, so a control run later takes
		// precedence over one it overlaps.
		if (check_point_within_box(mouse.pos, box)) s->candidate = *cur;
	}
	else if (kind == CTRL_ID_CIRCLE)
	{
		const double d = hypot(mouse.pos.x - cx, mouse.pos.y - cy);
		const double dc = s->candidate.kind == CTRL_ID_CIRCLE
		                      ? hypot(mouse.pos.x - s->candidate.centre.x, mouse.pos.y - s->candidate.centre.y)
		                      : 3.4028234663852886e38;
		// A circle under the pointer replaces a box candidate; against another circle the nearer
		// centre wins, and a tie goes to the later one.
		if (d <= r && d <= dc) s->candidate = *cur;
	}

	// The owner was picked at the last cycle, so a shape that becomes the candidate now gets the
	// pointer only after the next one.
	if (equal_ctrl_id(1, *cur, s->owner))
	{
		s->owner_matched = 1;
		return 1;
	}
	return 0;
}

void ctrl_id_cycle_block(struct ctrl_id_state_t *s, int lmb)
{
	// While the button is held (1) the owner stays, so a drag goes on when the pointer leaves the
	// shape. The frame of the press (2) still takes over the candidate.
	if (lmb != 1) s->owner = s->candidate;
	memset(&s->candidate, 0, sizeof(s->candidate));
	memset(&s->current, 0, sizeof(s->current));
	s->owner_seen = 0;
	s->owner_matched = 0;
}

void ctrl_id_cycle(void)
{
	if (mouse.ctrl_id) ctrl_id_cycle_block(mouse.ctrl_id, mouse.lmb);
}

// ids may be the stack itself while re-checking (nothing is appended then)
void ctrl_id_register_again(const ctrl_id_t *ids, int64_t count)
{
	for (int64_t i = 0; mouse.ctrl_id && i < count; i++)
	{
		const ctrl_id_t id = ids[i];
		// The stored occurrence is not passed on; it is counted anew from the order of the ids,
		// which therefore matters.
		check_ctrl_id(id.kind, id.centre.x, id.centre.y, id.radius, id.box);
	}
}

void ctrl_id_stack_process(void)
{
	ctrl_id_state_t *s = mouse.ctrl_id;
	if (s == NULL) return;

	s->rechecking = 1;
	s->current.occurrence = 0;
	// Tests last frame's shapes against the present pointer position, so that the cycle below
	// picks an owner for where the pointer is now.
	ctrl_id_register_again(s->stack, s->stack_count);
	s->rechecking = 0;
	// The stack is emptied only here, so a frame loop that skips this function lets registrations
	// pile up. The storage is kept for reuse.
	s->stack_count = 0;

	ctrl_id_cycle_block(s, mouse.lmb);
}

// ---- Button states ----

void proc_mouse_ctrl_button(int s, int clicks, ctrl_button_state_t *out, int inside_now, int press_inside)
{
	// Flags are only raised here, apart from over, so the caller must pass a zeroed out.
	// from_inside holds even after the pointer has left the shape.
	if (press_inside && s != -1) out->from_inside = 1;
	if (!inside_now) return;
	out->over = 1;
	if (s == -1) return;
	// A press that began elsewhere and is dragged across the control does not even count as
	// hovering.
	if (!press_inside)
	{
		out->over = 0;
		return;
	}
	if (s > 0)
	{
		out->down = 1;
		if (s == 2) out->pressed = 1;
	}
	// A click needs both the press and the release inside; letting go outside cancels it.
	if (s == -2)
	{
		out->clicked = 1;
		if (clicks == 2) out->double_clicked = 1;
	}
}

static void fill_pair(ctrl_button_state_t *pair, int inside_now, int press_inside)
{
	proc_mouse_ctrl_button(mouse.lmb, mouse.clicks, &pair[0], inside_now, press_inside);
	proc_mouse_ctrl_button(mouse.rmb, mouse.clicks, &pair[1], inside_now, press_inside);
}

ctrl_button_state_t *proc_mouse_rect_ctrl_lrmb(rect_t box)
{
	static ctrl_button_state_t pair[2];
	memset(pair, 0, sizeof(pair));
	if (check_ctrl_id(CTRL_ID_BOX, 0., 0., 0., box))
		fill_pair(pair, check_point_within_box(mouse.pos, box) != 0,
		          check_point_within_box(mouse.press_pos, box) != 0);
	return pair;
}

static int inside_polygon(const xy_t *points, int count, rect_t bbox, xy_t p)
{
	return check_point_within_box(p, bbox) && fabs(calc_sharp_polygon_pixel_weight(points, count, p)) > 0.5;
}

ctrl_button_state_t *proc_mouse_polygon_ctrl_lrmb(const xy_t *points, int count, rect_t bbox)
{
	static ctrl_button_state_t pair[2];
	memset(pair, 0, sizeof(pair));
	ctrl_id_state_t *s = mouse.ctrl_id;
	if (s == NULL) return pair;

	// Registering the bounding box may make it the candidate and raise the occurrence count. The
	// copy lets all of that be undone when the pointer is in the box but outside the polygon, so a
	// control beneath keeps the pointer.
	const ctrl_id_state_t saved = *s;
	const int owns = check_ctrl_id(CTRL_ID_BOX, 0., 0., 0., bbox);

	const int press_inside =
	    !(mouse.lmb == -1 && mouse.rmb == -1) && inside_polygon(points, count, bbox, mouse.press_pos);
	const int inside_now = inside_polygon(points, count, bbox, mouse.pos);

	if (!press_inside && !inside_now)
	{
		// outside the shape the bounding box takes nothing; the stack keeps its (possibly moved) storage
		ctrl_id_t *stack = s->stack;
		const int64_t alloc = s->stack_alloc;
		*s = saved;
		s->stack = stack;
		s->stack_alloc = alloc;
		return pair;
	}

	if (owns) fill_pair(pair, inside_now, press_inside);
	return pair;
}

ctrl_button_state_t *proc_mouse_circ_ctrl_lrmb(int force, double cx, double cy, double r)
{
	static ctrl_button_state_t pair[2];
	memset(pair, 0, sizeof(pair));
	const int owns = check_ctrl_id(CTRL_ID_CIRCLE, cx, cy, r, rect(xy(0., 0.), xy(0., 0.)));
	if (!owns && !force) return pair;

	const xy_t d = sub_xy(mouse.pos, xy(cx, cy)), dp = sub_xy(mouse.press_pos, xy(cx, cy));
	const int inside_now = (d.x * d.x + d.y * d.y <= r * r) || force;
	const int press_inside = (dp.x * dp.x + dp.y * dp.y <= r * r) || force;
	fill_pair(pair, inside_now, press_inside);
	return pair;
}

// ---- Knobs, handles and circles ----

knob_mouse_state_t proc_mouse_knob_ctrl(knob_mouse_state_t *out, rect_t box)
{
	memset(out, 0, sizeof(*out));
	if (check_ctrl_id(CTRL_ID_BOX, 0., 0., 0., box) == 0 || !check_point_within_box(mouse.press_pos, box))
		return *out;

	// The whole second click is swallowed, drag and release included, so a double click cannot
	// also turn the knob.
	if (mouse.clicks == 2)
	{
		if (mouse.lmb >= 2) out->double_clicked = 1;
		return *out;
	}

	if (mouse.lmb == 1)
	{
		// Upward motion is a negative dy, hence the minus signs. One unit of delta takes 1 pixel
		// plain, 24 with shift, 2304 with shift and ctrl, and 2^18 = 262144 with ctrl alone.
		const double dy = mouse.delta_px.y;
		if (mouse.mod_shift && mouse.mod_ctrl)
			out->delta = -dy / 2304.;
		else if (mouse.mod_shift)
			out->delta = -dy / 24.;
		else if (mouse.mod_ctrl)
			out->delta = -dy * exp2(-18.);
		else
			out->delta = -dy;
		out->down = 1;
	}
	if (mouse.lmb == 2) out->down = out->pressed = 1;
	if (mouse.lmb == -2) out->released = 1;
	if (mouse.rmb == 2) out->right_pressed = 1;
	return *out;
}

int proc_mouse_draggable_ctrl(ctrl_drag_state_t *s, rect_t box)
{
	int moved = 0;
	s->delta = xy(0., 0.);
	const int owns = check_ctrl_id(CTRL_ID_BOX, 0., 0., 0., box);
	s->released = 0;

	if (mouse.lmb < 0)
	{
		if (s->dragging) s->released = 1;
		s->dragging = 0;
		s->grab = xy(0.5, 0.5);
	}
	else if (mouse.lmb == 2 && owns && mouse.window_inside == 1)
	{
		s->dragging = 1;
		// A press at (8, 1) in a box from (0, 0) to (10, 4) stores (0.8, 0.25).
		s->grab = div_xy(sub_xy(mouse.pos, box.p0), sub_xy(box.p1, box.p0));
	}
	else if (mouse.lmb == 1 && s->dragging)
	{
		// The handle's box moves with the drag while the owner record stays put, so the equality
		// test can fail; the flag is set directly instead.
		if (mouse.ctrl_id) mouse.ctrl_id->owner_matched = 1;
		// Finds the centre that keeps the grabbed point under the pointer: with a width of 10 and
		// a grab of 0.8, a pointer at x = 12 puts the centre at 12 - 3 = 9. This relies on dim
		// matching the size of box.
		const xy_t target = add_xy(mouse.pos, mul_xy(s->dim, sub_xy(xy(0.5, 0.5), s->grab)));
		s->delta = mul_xy(sub_xy(target, s->pos), s->freedom);
		s->pos = add_xy(s->pos, s->delta);
		moved = 1;
	}

	s->hover = owns && check_point_within_box(mouse.pos, box) && !s->dragging;
	return moved;
}

void proc_mouse_circular_ctrl(ctrl_button_state_t *out, xy_t *p, int force, double r)
{
	*out = proc_mouse_circ_ctrl_lrmb(force, p->x, p->y, r)[0];
	if (out->down)
	{
		*p = add_xy(*p, sub_xy(mouse.pos, mouse.pos_prev));
		// Adding the pointer's step keeps the offset at which the circle was grabbed; if the
		// pointer still ends up outside the radius, the centre jumps to it.
		if (hypot(mouse.pos.x - p->x, mouse.pos.y - p->y) > r) *p = mouse.pos;
	}
}
