/*
 * Chooses how a scaled image is drawn and fits images into screen boxes. The fitting functions
 * turn a box into a scale and a position, then pass them to blit_scale_rotated and, when the angle
 * is 0, on to blit_scale. Those two pick the queue or direct drawing from fb, which must be set
 * before any call.
 */
#include "vantorlib/graphics/blit.h"

#include <cmath>

#include "vantorlib/core/log.h"
#include "vantorlib/geometry/view.h"
#include "vantorlib/graphics/blit_scale.h"
#include "vantorlib/graphics/drawq_shapes.h"
#include "vantorlib/graphics/framebuffer.h"

void blit_scale(raster_t *r, int mode, xy_t scale, xy_t pos)
{
	if (fb->minimised || r == NULL) return;

	if (fb->use_drawq)
		blit_scale_dq(r, mode, scale, pos);
	else if (!fb->r.use_frgb)
		blit_scale_lrgb(*r, scale, pos);
	else
		blit_scale_frgb(*r, scale, pos);
}

void blit_scale_rotated(raster_t *r, int mode, xy_t scale, xy_t pos, double angle, double cx, double cy)
{
	if (fb->minimised) return;
	if (angle == 0.)
		blit_scale(r, mode, scale, pos);
	else if (fb->use_drawq)
		blit_scale_rotated_dq(r, mode, scale, pos, angle, cx, cy);
	else if (r)
		blit_scale_rotated_direct(*r, scale.x, pos, angle, xy(cx, cy)); // uniform scale, as the queue's
}

// Screen point to world through the view zc.
static xy_t screen_to_world(xy_t p)
{
	// The half pixel puts zc.offset_u midway between the outer pixel centres, at x = 959.5 for w =
	// 1920. World y grows upwards, hence the minus.
	const double w = fb->w, h = fb->h;
	return xy((p.x - w * 0.5 + 0.5) * zc.iscrscale + zc.offset_u.x,
	          -(p.y - h * 0.5 + 0.5) * zc.iscrscale + zc.offset_u.y);
}

rect_t *blit_in_rect_off_rotated(rect_t *result, raster_t *r, int keep, int mode, xy_t off, double angle, double cx,
                                 double cy, rect_t box)
{
	const int empty = r == NULL || r->dim.x <= 0 || r->dim.y <= 0;
	const double W = empty ? 0. : r->dim.x, H = empty ? 0. : r->dim.y;

	if (keep && !empty)
	{
		double dx = fabs(box.p1.x - box.p0.x), dy = fabs(box.p1.y - box.p0.y);
		double mx = fmin(box.p0.x, box.p1.x), my = fmin(box.p0.y, box.p1.y);
		// The smaller ratio fits both ways: a 100 by 100 image in a 200 by 100 box gets s = 1, and
		// off.x = 0.5 leaves 50 on the left.
		double s = fmin(dx / W, dy / H);
		double lx = mx + (dx - W * s) * off.x, ly = my + (dy - H * s) * off.y;
		double hx = lx + W * s, hy = ly + H * s;
		// keep the box's orientation
		const int flip_x = box.p0.x > box.p1.x, flip_y = box.p0.y > box.p1.y;
		box.p0.x = flip_x ? hx : lx;
		box.p1.x = flip_x ? lx : hx;
		box.p0.y = flip_y ? hy : ly;
		box.p1.y = flip_y ? ly : hy;
	}

	if (!empty)
	{
		xy_t scale = xy((box.p1.x - box.p0.x) / W, -(box.p1.y - box.p0.y) / H);
		// pos is the centre of the first pixel, half a step inside the p1.y edge: p0.y = 100, p1.y
		// = 0 and H = 10 give scale.y = 10 and pos.y = 5.
		xy_t pos = xy(box.p0.x + 0.5 * scale.x, box.p0.y - (H - 0.5) * scale.y);
		blit_scale_rotated(r, mode, scale, pos, angle, cx, cy);
	}

	if (result) *result = rect(screen_to_world(box.p0), screen_to_world(box.p1));
	return result;
}

rect_t *blit_in_rect_rotated(rect_t *result, raster_t *r, int keep, int mode, double angle, double cx, double cy,
                             rect_t box)
{
	return blit_in_rect_off_rotated(result, r, keep, mode, xy(0.5, 0.5), angle, cx, cy, box);
}
