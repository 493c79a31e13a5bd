// Draggable handles and the polyline control.
#include "vantorlib/gui/polyline.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/draw_line.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/knob_mappings.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/text/string_parse.h"
#include "vantorlib/text/string_print.h"

// ---- Draggable handles ----

void make_drag_state(ctrl_drag_state_t *s, double x, double y, double freedom_x, double freedom_y)
{
	memset(s, 0, sizeof(*s));
	s->pos = xy(x, y);
	s->freedom = xy(freedom_x, freedom_y);
	// A grab of (0.5, 0.5) is the middle of the box. The size stays 0 until ctrl_drag_set_dim
	// gives one, so that call has to come before ctrl_draggable.
	s->grab = xy(0.5, 0.5);
}

void ctrl_drag_set_dim(ctrl_drag_state_t *s, double w, double h)
{
	if (!s->dragging) s->grab = xy(0.5, 0.5);
	// the grabbed point lies at pos + dim (grab - 0.5); keep it
	const xy_t g = sub_xy(s->grab, xy(0.5, 0.5));
	// With pos.x 10, width 4 and grab.x 1, the grabbed point is 10 + 4 * 0.5 = 12. At a new width
	// of 8 the centre becomes 12 - 8 * 0.5 = 8, so the point under the pointer stays at 12.
	const xy_t grabbed = add_xy(s->pos, mul_xy(s->dim, g));
	s->dim = xy(w, h);
	s->pos = sub_xy(grabbed, mul_xy(s->dim, g));
}

int ctrl_draggable(ctrl_drag_state_t *s)
{
	if (mouse.window_focus < 0) return 0;
	const rect_t box = make_rect_centred(s->pos, s->dim);
	// A handle in mid-drag skips both tests, so it is still processed when it is pulled out of the
	// margin or zoomed down to a tiny size.
	if (!s->dragging &&
	    (ctrl_is_too_small(rect_min_side(box)) || !check_box_box_intersection(box, zc.visible_margin)))
		return 0;
	return proc_mouse_draggable_ctrl(s, box);
}

xy_t offset_scale(xy_t p, xy_t o, double s) { return xy(p.x * s + o.x, p.y * s + o.y); }
// Exact inverse of offset_scale, so s must not be 0. With o.x 100 and s 50, 2 maps to 200 and (200
// - 100) / 50 gives 2 again.
xy_t offset_scale_inv(xy_t p, xy_t o, double s) { return xy((p.x - o.x) / s, (p.y - o.y) / s); }
rect_t offset_scale_rect(xy_t o, double s, rect_t r)
{
	return rect(offset_scale(r.p0, o, s), offset_scale(r.p1, o, s));
}

int proc_mouse_xy_ctrl(xy_t *pos, int *lmb, int *rmb, rect_t box)
{
	// Without ownership the buttons read 0, which is not the idle value -1 tested below, so
	// callers must go by the return value first.
	if (!check_ctrl_id(CTRL_ID_BOX, 0., 0., 0., box))
	{
		*pos = xy(0., 0.);
		*lmb = *rmb = 0;
		return 0;
	}
	*pos = mouse.pos;
	*lmb = mouse.lmb;
	*rmb = mouse.rmb;
	return !(mouse.lmb == -1 && mouse.rmb == -1);
}

// ---- Polyline ----

// Room for one more of size sz in *array of *as, grown by 1.5.
static int grow_one(void **array, size_t *as, size_t count, size_t sz)
{
	if (count < *as) return 1;
	// Starts at 4 because 1 + 1 / 2 would stay at 1. From there the capacity runs 4, 6, 9, 13.
	const size_t n = *as < 4 ? 4 : *as + *as / 2;
	void *p = realloc(*array, n * sz);
	// On failure the old block, its contents and its capacity all remain in use.
	if (p == NULL) return 0;
	*array = p;
	*as = n;
	return 1;
}

static void reset_handle(ctrl_drag_state_t *d, xy_t p, xy_t o, double s)
{
	// The handle stores a world position, which matches its point only for the o and s given here.
	// Resetting also ends a drag in progress.
	const xy_t w = offset_scale(p, o, s);
	make_drag_state(d, w.x, w.y, 1., 1.);
}

int polyline_add_point(polyline_t *pl, xy_t p, double ox, double oy, double scale)
{
	if (pl->pv_count >= pl->pv_as)
	{
		// points and handles grow together
		const size_t n = pl->pv_as < 4 ? 4 : pl->pv_as + pl->pv_as / 2;
		xy_t *pv = (xy_t *)realloc(pl->pv, n * sizeof(xy_t));
		if (pv == NULL) return 0;
		// Stored at once because realloc may have released the old block. If the handles then fail
		// to grow, pv_as keeps its old value, which both arrays still satisfy, and the next call
		// tries again.
		pl->pv = pv;
		ctrl_drag_state_t *d = (ctrl_drag_state_t *)realloc(pl->drag, n * sizeof(ctrl_drag_state_t));
		if (d == NULL) return 0;
		pl->drag = d;
		pl->pv_as = n;
	}
	pl->pv[pl->pv_count] = p;
	reset_handle(&pl->drag[pl->pv_count], p, xy(ox, oy), scale);
	pl->pv_count++;
	return 1;
}

int polyline_add_line(polyline_t *pl, int a, int b)
{
	// The indices a and b are not checked here. ctrl_polyline leaves out lines whose ends don't
	// exist.
	if (!grow_one((void **)&pl->lines, &pl->line_as, pl->line_count, sizeof(polyline_line_t))) return 0;
	pl->lines[pl->line_count++] = {a, b};
	return 1;
}

void polyline_delete_point(polyline_t *pl, size_t i)
{
	if (i >= pl->pv_count) return;
	// The ranges overlap, hence memmove. For the last point the length is 0 and only the count
	// changes.
	memmove(&pl->pv[i], &pl->pv[i + 1], (pl->pv_count - i - 1) * sizeof(xy_t));
	memmove(&pl->drag[i], &pl->drag[i + 1], (pl->pv_count - i - 1) * sizeof(ctrl_drag_state_t));
	pl->pv_count--;
	// Compacts the lines in place, with n never ahead of j. Indices above i drop by one to follow
	// their points: deleting point 1 from (0,1), (1,2), (2,3) leaves just the last line, now
	// (1,2).
	size_t n = 0;
	for (size_t j = 0; j < pl->line_count; j++)
	{
		polyline_line_t l = pl->lines[j];
		if (l.a == (int32_t)i || l.b == (int32_t)i) continue;
		if (l.a > (int32_t)i) l.a--;
		if (l.b > (int32_t)i) l.b--;
		pl->lines[n++] = l;
	}
	pl->line_count = n;
}

int ctrl_polyline(polyline_t *pl, double ox, double oy, double scale, rect_t box)
{
	const xy_t o = xy(ox, oy);
	const rect_t wbox = offset_scale_rect(o, scale, box);
	// Off-screen, the whole control is skipped, including its handles and any drag.
	if (!check_box_box_intersection(wbox, zc.visible)) return 0;

	xy_t pos;
	int lmb, rmb;
	if (proc_mouse_xy_ctrl(&pos, &lmb, &rmb, wbox) && lmb == 2)
	{
		// The line is added only if the point was, since it joins the last two indices. The first
		// point has nothing to join to.
		if (polyline_add_point(pl, offset_scale_inv(pos, o, scale), ox, oy, scale) && !mouse.mod_shift &&
		    pl->pv_count >= 2)
			polyline_add_line(pl, (int)pl->pv_count - 2, (int)pl->pv_count - 1);
	}

	for (size_t i = 0; i < pl->pv_count; i++)
	{
		// The size follows the current scale, so a handle spans a quarter of a polyline unit at
		// every zoom. It also sizes the points added just above.
		ctrl_drag_set_dim(&pl->drag[i], 0.25 * scale, 0.25 * scale);
		if (ctrl_draggable(&pl->drag[i])) pl->pv[i] = offset_scale_inv(pl->drag[i].pos, o, scale);
		// After a deletion the next point sits at index i, so i-- cancels the loop's i++. At i = 0
		// the unsigned index wraps round and the increment brings it back to 0.
		if (pl->drag[i].dragging && mouse.mod_ctrl) polyline_delete_point(pl, i--);
	}

	for (size_t j = 0; j < pl->line_count; j++)
	{
		const polyline_line_t l = pl->lines[j];
		if (l.a < 0 || l.b < 0 || (size_t)l.a >= pl->pv_count || (size_t)l.b >= pl->pv_count) continue;
		draw_line_thin_lrgb(to_screen_coord_xy(offset_scale(pl->pv[l.a], o, scale)),
		                    to_screen_coord_xy(offset_scale(pl->pv[l.b], o, scale)), drawing_thickness,
		                    gui_col_def, cur_blend, 1.);
	}
	return 0;
}

char *sprint_polyline(const polyline_t *pl)
{
	char *s = NULL, a[32], b[32];
	size_t as = 0;
	sprintf_realloc(&s, &as, 0, "%s", "");
	for (size_t i = 0; i < pl->pv_count; i++)
		sprintf_realloc(&s, &as, 1, "p%d\t%s\t%s\n", (int)i + 1, sprint_fractional_12(a, pl->pv[i].x),
		                sprint_fractional_12(b, pl->pv[i].y));
	for (size_t j = 0; j < pl->line_count; j++)
	{
		const polyline_line_t l = pl->lines[j];
		// A line that starts where the previous one ended extends its group. Lines (0,1), (1,2),
		// (3,4) give "lines p1 p2 p3", then "lines p4 p5" on a new row, as printed numbers start
		// at 1.
		if (j > 0 && l.a == pl->lines[j - 1].b)
			sprintf_realloc(&s, &as, 1, " p%d", l.b + 1);
		else
			sprintf_realloc(&s, &as, 1, "%slines p%d p%d", j ? "\n" : "", l.a + 1, l.b + 1);
	}
	return s;
}

void round_polyline_pv(polyline_t *pl, double ox, double oy, double scale)
{
	for (size_t i = 0; i < pl->pv_count; i++)
	{
		// For example 0.3 * 12 = 3.6 rounds to 4, giving 4 / 12 = 0.333.
		pl->pv[i] = xy(nearbyint(pl->pv[i].x * 12.) / 12., nearbyint(pl->pv[i].y * 12.) / 12.);
		// Without the reset the handle would stay at the unrounded place, and the next drag would
		// write that back into the point.
		reset_handle(&pl->drag[i], pl->pv[i], xy(ox, oy), scale);
	}
}

void free_polyline(polyline_t *pl)
{
	free(pl->pv);
	free(pl->lines);
	free(pl->drag);
	// Zeroed pointers and capacities make an empty polyline that can be filled again or freed
	// twice.
	memset(pl, 0, sizeof(*pl));
}
