/*
 * Draws unscaled images into the framebuffer's lrgb plane and works out which part of a copy is
 * visible. Alignment turns an anchor position into the sprite's top-left corner, clipping turns
 * that corner into a half-open range in sprite coordinates, and blit_sprite walks just that range.
 * The overlay blit skips both steps because it accepts only an image of the frame's exact size.
 */
#include "vantorlib/graphics/blit_sprite.h"

#include <cstring>

#include "vantorlib/graphics/draw_common.h"

// A sprite 5 pixels wide at x = 10 starts at 8 when centred and at 6 with halign 2, where its last
// column is 10.
static xyi_t sprite_align(xyi_t pos, int halign, int valign, xyi_t dim)
{
	if (halign == 0)
		pos.x -= dim.x / 2;
	else if (halign == 2)
		pos.x += 1 - dim.x;
	if (valign == 0)
		pos.y -= dim.y / 2;
	else if (valign == 4)
		pos.y += 1 - dim.y;
	return pos;
}

static int sprite_clip(xyi_t dst_dim, xyi_t pos, xyi_t dim, xyi_t *start, xyi_t *end)
{
	*start = xyi(pos.x < 0 ? -pos.x : 0, pos.y < 0 ? -pos.y : 0);
	// 64 bits keep the difference from overflowing for a far negative position. Frame width 100, x
	// = 90 and sprite width 20 give the end 10.
	int64_t ex = (int64_t)dst_dim.x - pos.x, ey = (int64_t)dst_dim.y - pos.y;
	*end = xyi(dim.x < ex ? dim.x : (int32_t)ex, dim.y < ey ? dim.y : (int32_t)ey);
	return start->x >= end->x || start->y >= end->y;
}

int sprite_offsets(xyi_t pos, xyi_t *out_pos, xyi_t *start, xyi_t *end, int halign, int valign, xyi_t dim)
{
	*out_pos = sprite_align(pos, halign, valign, dim);
	return sprite_clip(xyi(fb->w, fb->h), *out_pos, dim, start, end);
}

int sprite_offsets_old(xyi_t dst_dim, xyi_t dim, const xyi_t *pos, int *out_x, int *out_y, int *start_x, int *start_y,
                       int *end_x, int *end_y, int halign, int valign)
{
	xyi_t p = sprite_align(*pos, halign, valign, dim), s, e;
	int empty = sprite_clip(dst_dim, p, dim, &s, &e);
	*out_x = p.x;
	*out_y = p.y;
	*start_x = s.x;
	*start_y = s.y;
	*end_x = e.x;
	*end_y = e.y;
	return empty;
}

void blit_sprite(xyi_t pos, blend_func_t blend, int halign, int valign, raster_t r)
{
	framebuffer_t *f = direct_lrgb_target();
	if (f == NULL || r.lrgb == NULL || blend == NULL) return;
	xyi_t p, s, e;
	if (sprite_offsets(pos, &p, &s, &e, halign, valign, r.dim)) return;

	for (int32_t y = s.y; y < e.y; y++)
	{
		const lrgb_t *srow = &r.lrgb[(size_t)y * r.dim.x];
		// p.x may be negative; the loops then start at s.x = -p.x, which lands on column 0.
		lrgb_t *drow = &f->r.lrgb[(size_t)(p.y + y) * f->w + p.x];
		if (blend == blend_solid)
			memcpy(&drow[s.x], &srow[s.x], (size_t)(e.x - s.x) * sizeof(lrgb_t));
		else
			for (int32_t x = s.x; x < e.x; x++) blend(&drow[x], srow[x], 32768);
	}
}

void blit_overlay(raster_t r)
{
	framebuffer_t *f = direct_lrgb_target();
	if (f == NULL || r.lrgb == NULL || r.dim.x != f->w || r.dim.y != f->h) return;

	const size_t n = (size_t)f->w * (size_t)f->h;
	for (size_t i = 0; i < n; i++)
	{
		const lrgb_t o = r.lrgb[i];
		lrgb_t *d = &f->r.lrgb[i];
		if (o.a == 0) continue;
		if (o.a == 32768)
		{
			*d = o;
			continue;
		}
		const int32_t a = o.a;
		// The difference is signed, so colours move up or down: a = 16384 takes 0 halfway to
		// 32768, to 16384.
		d->r = (uint16_t)(d->r + ((a * ((int32_t)o.r - d->r)) >> 15));
		d->g = (uint16_t)(d->g + ((a * ((int32_t)o.g - d->g)) >> 15));
		d->b = (uint16_t)(d->b + ((a * ((int32_t)o.b - d->b)) >> 15));
	}
}

int calc_blit_bounds(xyi_t dst_dim, xyi_t src_dim, xyi_t offset, recti_t *box)
{
	// Destination 100, source 50 and offset -20 give the range 20 to 70; offset 10 gives 0 to 40.
	int64_t sx = offset.x < 0 ? -(int64_t)offset.x : 0, sy = offset.y < 0 ? -(int64_t)offset.y : 0;
	int64_t ex = (int64_t)src_dim.x - offset.x, ey = (int64_t)src_dim.y - offset.y;
	if (ex > dst_dim.x) ex = dst_dim.x;
	if (ey > dst_dim.y) ey = dst_dim.y;
	box->p0 = xyi((int32_t)(sx < INT32_MAX ? sx : INT32_MAX), (int32_t)(sy < INT32_MAX ? sy : INT32_MAX));
	box->p1 = xyi((int32_t)(ex > INT32_MIN ? ex : INT32_MIN), (int32_t)(ey > INT32_MIN ? ey : INT32_MIN));
	return sx >= ex || sy >= ey;
}
