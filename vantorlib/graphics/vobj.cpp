// Sections: building; transforming; drawing.
#include "vantorlib/graphics/vobj.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/geometry/rotation.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/draw_polygon.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/drawq_shapes.h"
#include "vantorlib/graphics/drawq_thread.h"
#include "vantorlib/graphics/pixel_convert.h"

// ---- Building ----

vobj_t *make_vobj(int32_t n, double scale, xy_t offset)
{
	if (n < 0) return NULL;
	// Zero-filling leaves seg null for an object of 0 segments, which is valid: the loops over
	// count do nothing and free accepts the null.
	vobj_t *o = (vobj_t *)calloc(1, sizeof(vobj_t));
	if (o == NULL) return NULL;
	o->count = n;
	o->scale = scale;
	o->offset = offset;
	if (n)
	{
		o->seg = (seg_t *)calloc((size_t)n, sizeof(seg_t));
		if (o->seg == NULL)
		{
			wrfprintf(stderr, "In make_vobj(): out of memory for %d segments\n", n);
			// The half-built object is released here, so a failed call leaves nothing for the
			// caller to free.
			free(o);
			return NULL;
		}
	}
	return o;
}

vobj_t *alloc_vobj(int32_t n) { return make_vobj(n, 1., xy(0., 0.)); }

void free_vobj(vobj_t *o)
{
	if (o == NULL) return;
	free(o->seg);
	free(o);
}

vobj_t *duplicate_vobj(const vobj_t *o)
{
	if (o == NULL) return NULL;
	vobj_t *d = make_vobj(o->count, o->scale, o->offset);
	// A deep copy: the new object owns its own segment array, including the transformed points of
	// the last rot_vobj. The count test keeps memcpy away from the null array of an empty object.
	if (d && o->count) memcpy(d->seg, o->seg, (size_t)o->count * sizeof(seg_t));
	return d;
}

vobj_t *cat_vobj(vobj_t *a, vobj_t *b, int free_inputs)
{
	if (a == NULL || b == NULL) return NULL;
	// Only the segments are carried over; the inputs' own scale and offset are not applied. Join
	// markers are copied as they are, so a marker at the seam resolves against the other object's
	// segment when the result is joined.
	vobj_t *o = alloc_vobj(a->count + b->count);
	if (o)
	{
		if (a->count) memcpy(o->seg, a->seg, (size_t)a->count * sizeof(seg_t));
		if (b->count) memcpy(&o->seg[a->count], b->seg, (size_t)b->count * sizeof(seg_t));
	}
	if (free_inputs)
	{
		// Reached even when the allocation failed. With free_inputs set, a and b must be different
		// objects, since both are freed.
		free_vobj(a);
		free_vobj(b);
	}
	return o;
}

seg_t seg_make_xyz(xyz_t p1, xyz_t p2, double intensity)
{
	seg_t s;
	// Clears the transformed points, which stay zero until rot_vobj fills them.
	memset(&s, 0, sizeof(s));
	s.p1 = p1;
	s.p2 = p2;
	s.intensity = intensity;
	return s;
}

seg_t seg_make_xy(xy_t p1, xy_t p2, double intensity) { return seg_make_xyz(xy_to_xyz(p1), xy_to_xyz(p2), intensity); }

vobj_t *map_to_vobj(xy_t *points, int32_t n, int free_input)
{
	// Four points give three segments. Too few points or a null list give NULL, yet free_input is
	// still honoured below.
	vobj_t *o = points && n >= 2 ? alloc_vobj(n - 1) : NULL;
	if (o)
		for (int32_t i = 0; i < n - 1; i++) o->seg[i] = seg_make_xy(points[i], points[i + 1], 1.);
	if (free_input) free(points);
	return o;
}

xy_t *vobj_to_map(vobj_t *o, int free_input)
{
	xy_t *m = NULL;
	if (o && o->count > 0)
	{
		const int32_t n = o->count;
		// Room for n + 1 points whatever the parity; with an odd count the spare last entry stays
		// zero and isn't part of the result.
		m = (xy_t *)calloc((size_t)n + 1, sizeof(xy_t));
		if (m)
		{
			for (int32_t i = 0; i < n; i++) m[i] = xyz_to_xy(i & 1 ? o->seg[i - 1].p2 : o->seg[i].p1);
			m[n & 1 ? n - 1 : n] = xyz_to_xy(o->seg[n - 1].p1);
		}
	}
	if (free_input) free_vobj(o);
	return m;
}

// ---- Transforming ----

static inline void take_marked(double *v, double from)
{
	// The comparison is exact, so a marker must reach this point unchanged by arithmetic.
	// Coordinates are tested one by one, so a point may have a marked x and a real y.
	if (*v == VOBJ_JOIN_MARKER) *v = from;
}

static inline void take_marked_xyz(xyz_t *v, xyz_t from)
{
	take_marked(&v->x, from.x);
	take_marked(&v->y, from.y);
	take_marked(&v->z, from.z);
}

void join_vobj(vobj_t *o)
{
	if (o == NULL || o->count < 1) return;
	const int32_t n = o->count;
	// Each joint is filled from whichever side holds a real number: a marked p2 followed by a p1
	// of (5, 0) becomes (5, 0). A coordinate marked on both sides of a joint stays a marker, so
	// one side must be real.
	for (int32_t i = 0; i < n; i++)
	{
		if (i > 0) take_marked_xyz(&o->seg[i].p1, o->seg[i - 1].p2);
		if (i < n - 1) take_marked_xyz(&o->seg[i].p2, o->seg[i + 1].p1);
	}
	// The first segment's start has no earlier neighbour to take from, so it must hold real
	// coordinates.
	take_marked_xyz(&o->seg[n - 1].p2, o->seg[0].p1);

	// Runs only after the joints are filled, because scaling a marker would make it
	// unrecognisable. The offset is in unscaled units: x = 30 with offset 10 and scale 0.5 becomes
	// 10. The scale and offset fields keep their values, so a second call would transform the
	// points again.
	for (int32_t i = 0; i < n; i++)
	{
		xyz_t *p[2] = {&o->seg[i].p1, &o->seg[i].p2};
		for (xyz_t *v : p)
			*v = xyz((v->x - o->offset.x) * o->scale, (v->y - o->offset.y) * o->scale, v->z * o->scale);
	}
}

vobj_t *scale_vobj(vobj_t *o, xyz_t s)
{
	// Works in place and returns the same pointer. Join first, since a scaled marker no longer
	// compares equal; the transformed points stay stale until the next rot_vobj.
	if (o == NULL) return NULL;
	for (int32_t i = 0; i < o->count; i++)
	{
		o->seg[i].p1 = mul_xyz(o->seg[i].p1, s);
		o->seg[i].p2 = mul_xyz(o->seg[i].p2, s);
	}
	return o;
}

// x and y times scale and turned by angle, each only when it changes something.
static inline xy_t transform_xy(xy_t p, double scale, double cos_a, double sin_a, double angle)
{
	// angle serves only as a test for zero. The turn itself comes from cos_a and sin_a, which the
	// callers compute once for the whole object.
	if (angle == 0. && scale == 1.) return p;
	p = mul_xy(p, set_xy(scale));
	return angle == 0. ? p : rotate_xy2_pre(p, cos_a, sin_a);
}

seg_t rot_seg(seg_t seg, double scale, double angle)
{
	if (scale == 1. && angle == 0.) return seg;
	seg_t r;
	memset(&r, 0, sizeof(r));
	r.p1 = mul_xyz(seg.p1, set_xyz(scale));
	r.p2 = mul_xyz(seg.p2, set_xyz(scale));
	if (angle != 0.)
	{
		r.p1 = rotate_xy(r.p1, angle);
		r.p2 = rotate_xy(r.p2, angle);
	}
	return r;
}

triangle_t rot_tri(triangle_t t, double scale, double angle)
{
	const double c = cos(angle), s = sin(angle);
	// These point into the by-value parameter, so the caller's triangle is untouched.
	xy_t *p[3] = {&t.a, &t.b, &t.c};
	for (xy_t *v : p)
	{
		*v = mul_xy(*v, set_xy(scale));
		if (angle != 0.) *v = rotate_xy2_pre(*v, c, s);
	}
	return t;
}

void rot_vobj(vobj_t *o, xy_t offset, double scale, double angle)
{
	if (o == NULL) return;
	// Reads p1 and p2 and writes only p1t and p2t, so repeated calls start from the original
	// points and don't accumulate. The offset is added after scaling and turning, and y is not
	// flipped here, unlike in the drawing functions.
	const double c = cos(angle), s = sin(angle);
	for (int32_t i = 0; i < o->count; i++)
	{
		seg_t *g = &o->seg[i];
		xy_t a = add_xy(transform_xy(xyz_to_xy(g->p1), scale, c, s, angle), offset);
		xy_t b = add_xy(transform_xy(xyz_to_xy(g->p2), scale, c, s, angle), offset);
		g->p1t.x = a.x;
		g->p1t.y = a.y;
		g->p2t.x = b.x;
		g->p2t.y = b.y;
	}
}

rect_t vobj_bounding_rect(const vobj_t *o)
{
	// Starts inside out so that the first segment sets both corners; a null or empty object
	// returns this inverted rectangle, which callers must expect. The untransformed points are
	// measured, and unresolved join markers would count as huge negative coordinates.
	rect_t r = rect(set_xy(FLT_MAX), set_xy(-FLT_MAX));
	if (o == NULL) return r;
	for (int32_t i = 0; i < o->count; i++)
	{
		xy_t a = xyz_to_xy(o->seg[i].p1), b = xyz_to_xy(o->seg[i].p2);
		r.p0 = min_xy(r.p0, min_xy(a, b));
		r.p1 = max_xy(r.p1, max_xy(a, b));
	}
	return r;
}

// ---- Drawing ----

void draw_vobj_fullarg(const vobj_t *o, xy_t offset, double scale, double angle, double radius, lrgb_t colour)
{
	if (o == NULL || fb->minimised) return;
	// Three routes: the draw queue without use_dqnq takes the whole object through the _dq
	// function, use_dqnq at angle 0 makes a single record, and the remaining cases run the loop
	// below.
	if (fb->use_drawq)
	{
		if (!fb->use_dqnq)
		{
			draw_vobj_fullarg_dq(o, offset.x, offset.y, scale, angle, radius, lrgb_to_frgb(colour));
			return;
		}
		if (angle == 0.)
		{
			draw_vobj_dqnq(o, offset, scale, radius, colour);
			return;
		}
		// the record has no angle: a turned object is recorded segment by segment below
	}
	const double c = cos(angle), s = sin(angle);
	for (int32_t i = 0; i < o->count; i++)
	{
		const seg_t *g = &o->seg[i];
		xy_t a = transform_xy(xyz_to_xy(g->p1), scale, c, s, angle);
		xy_t b = transform_xy(xyz_to_xy(g->p2), scale, c, s, angle);
		// Turns y-up object space into y-down target space after the rotation: offset y 100 and
		// object y 30 give 70.
		a = xy(offset.x + a.x, offset.y - a.y);
		b = xy(offset.x + b.x, offset.y - b.y);
		// Compares the transformed ends, so a scale of 0 draws each segment as a point.
		if (a.x == b.x && a.y == b.y)
			draw_point(colour, cur_blend, a.x, a.y, radius, g->intensity);
		else
			draw_line_thin(a, b, radius, colour, cur_blend, g->intensity);
	}
}

void draw_vobj_tri(const triangle_t *tris, int n, xy_t offset, double scale, double angle, double intensity,
                   lrgb_t colour)
{
	if (tris == NULL) return;
	for (int i = 0; i < n; i++)
	{
		// Scaling and turning happen in object space, before the y flip; flipping first would
		// reverse the direction of the turn.
		triangle_t t = rot_tri(tris[i], scale, angle);
		t = triangle(xy(offset.x + t.a.x, offset.y - t.a.y), xy(offset.x + t.b.x, offset.y - t.b.y),
		             xy(offset.x + t.c.x, offset.y - t.c.y));
		draw_triangle(colour, blend_add, drawing_thickness, intensity, t);
	}
}

void draw_vobj_fullarg_dq(const vobj_t *o, double x, double y, double scale, double angle, double radius, frgb_t colour)
{
	// Repeats the geometry of the loop in draw_vobj_fullarg, so a change to one must be made in
	// the other to keep both routes drawing alike. The minimised check is made only in that
	// function, not here.
	if (o == NULL || o->count <= 0 || o->seg == NULL) return;
	const double c = cos(angle), s = sin(angle);
	for (int32_t i = 0; i < o->count; i++)
	{
		const seg_t *g = &o->seg[i];
		xy_t a = transform_xy(xyz_to_xy(g->p1), scale, c, s, angle);
		xy_t b = transform_xy(xyz_to_xy(g->p2), scale, c, s, angle);
		a = xy(x + a.x, y - a.y);
		b = xy(x + b.x, y - b.y);
		if (a.x == b.x && a.y == b.y)
			draw_point_dq(a.x, a.y, radius, colour, g->intensity);
		else
			draw_line_thin_dq(a, b, radius, colour, g->intensity);
	}
}
