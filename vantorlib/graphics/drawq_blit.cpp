// Scaled and rotated blits as draw-queue entries; the image is placed once in the data buffer.
#include <cmath>

#include "vantorlib/graphics/blit_scale.h"
#include "vantorlib/graphics/cl_data_table.h"
#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/drawq_shapes.h"
#include "vantorlib/graphics/drawq_thread.h"

// Writes the image's offset and size words.
static void put_image(float *p, raster_t *r, size_t offset)
{
	// The offset takes two parameter words because each holds 32 bits: 0x100000010 is stored as
	// low word 16 and high word 1.
	dq_set_int(&p[DQP_BLIT_OFFSET_LO], (int32_t)(uint32_t)(offset & 0xFFFFFFFFu));
	dq_set_int(&p[DQP_BLIT_OFFSET_HI], (int32_t)(uint32_t)(offset >> 32));
	dq_set_int(&p[DQP_BLIT_W], r->dim.x);
	dq_set_int(&p[DQP_BLIT_H], r->dim.y);
}

// The parameters of a flat-top (or antialiased nearest) blit entry.
static void put_blit(float *p, raster_t *r, size_t offset, int fmt, int aan, xy_t scale, xy_t pos)
{
	put_image(p, r, offset);
	// The entry holds the reciprocal of the scale and the negated position, so an image at scale 2
	// stores 0.5. Both scale components must be non-zero.
	p[DQP_BLIT_SX] = (float)(1. / scale.x);
	p[DQP_BLIT_SY] = (float)(1. / scale.y);
	p[DQP_BLIT_PX] = (float)-pos.x;
	p[DQP_BLIT_PY] = (float)-pos.y;
	dq_set_int(&p[DQP_BLIT_FORMAT], fmt);
	// Slopes belong to the flat-top entry only. The fmin treats any enlargement as scale 1, so
	// scale 4 asks for the slope of 1 and scale 0.5 for the slope of 2.
	if (!aan)
	{
		p[DQP_BLIT_SLOPE_X] = (float)calc_flattop_slope(1. / fmin(scale.x, 1.), NULL);
		p[DQP_BLIT_SLOPE_Y] = (float)calc_flattop_slope(1. / fmin(scale.y, 1.), NULL);
	}
}

// The image in the data table, or -1 (format of a raster without pixels, or one that could not be placed).
static int place_raster(raster_t *r, size_t *offset)
{
	void *ptr;
	size_t size, align;
	if (r == NULL || r->dim.x <= 0 || r->dim.y <= 0) return -1;
	const int fmt = cl_raster_data_plane(r, &ptr, &size, &align);
	if (fmt < 0) return -1;
	*offset = cl_add_raster_to_data_table(r);
	// A negative table_index after placing means the image got no room, so *offset must not be
	// used and the caller gives up.
	return r->table_index >= 0 ? fmt : -1;
}

// Works out the sectors first, then places the image, then appends the entry. An image outside the
// window therefore takes no data-table space, and a failed placement leaves no half-filled entry
// in the queue. Mode 3 gives the antialiased nearest entry only when neither axis is reduced; the
// rest become flat-top.
void blit_scale_dq(raster_t *r, int mode, xy_t scale, xy_t pos)
{
	if (r == NULL || fb->drawq_data == NULL || fb->minimised) return;
	const int aan = mode == 3 && scale.x >= 1. && scale.y >= 1.;
	const xy_t margin =
	    aan ? xy(fmax(scale.x, 0.5) + 1., fmax(scale.y, 0.5) + 1.) : xy(fmax(scale.x, 1.), fmax(scale.y, 1.));
	// The extent runs between the centres of the first and last pixels: 100 pixels at scale 2 from
	// x = 10 span 10 to 208. The margin covers what a pixel spreads beyond its centre.
	const rect_t ext = rect(pos, add_xy(pos, mul_xy(xy(r->dim.x - 1., r->dim.y - 1.), scale)));
	recti_t box;
	if (!drawq_get_bounding_box(&box, ext, margin)) return;

	size_t offset = 0;
	const int fmt = place_raster(r, &offset);
	if (fmt < 0) return;

	float *p = drawq_add_to_main_queue(aan ? DQT_BLIT_AANEAREST : DQT_BLIT_FLATTOP);
	if (p == NULL) return;
	put_blit(p, r, offset, fmt, aan, scale, pos);
	drawq_add_sectors_for_area(box);
}

void drawq_reserve_background(void)
{
	if (fb->drawq_data == NULL || fb->minimised || fb->w < 1 || fb->h < 1) return;
	float *p = drawq_add_to_main_queue(DQT_BLIT_FLATTOP);
	if (p == NULL) return;
	// no pixels until the background is given: the renderers draw nothing for it
	fb->drawq_background = fb->entry_count;
	// Stores the index of the type word, one before the parameters. Word 0 of drawq_data is no
	// entry, so a position above 0 means that a placeholder exists.
	fb->drawq_background_pos = (int32_t)((int32_t *)p - fb->drawq_data) - 1;
	drawq_add_sectors_for_area(recti(xyi(0, 0), sub_xyi(drawq_visible_sectors(), xyi(1, 1))));
}

// Fills the placeholder's parameters in place when this frame has one, which keeps its sector
// registrations; another call in the same frame overwrites them. If the image can't be placed, the
// placeholder stays as it was.
void drawq_add_background(raster_t *r)
{
	if (r == NULL || fb->drawq_data == NULL || fb->minimised) return;
	if (fb->use_dqnq && fb->dqnq_data) dqnq_drain_wait(); // the recorder's entries are in the queue first
	fb->drawq_background_wanted = 1;
	if (fb->drawq_background_pos > 0)
	{
		size_t offset = 0;
		const int fmt = place_raster(r, &offset);
		if (fmt >= 0)
			put_blit((float *)&fb->drawq_data[fb->drawq_background_pos + 1], r, offset, fmt, 0, xy(1., 1.),
			         xy(0., 0.));
		return;
	}
	// Without a placeholder the image is appended like any blit. It becomes the background only if
	// the entry count rose, since the blit may return without adding one. The number kept is
	// 1-based, with drawq_compile_lists subtracting 1.
	const int32_t before = fb->entry_count;
	blit_scale_dq(r, 0, xy(1., 1.), xy(0., 0.));
	if (fb->entry_count > before) fb->drawq_background = fb->entry_count;
}

void blit_scale_rotated_dq(raster_t *r, int mode, xy_t scale, xy_t pos, double angle, double cx, double cy)
{
	if (r == NULL || fb->drawq_data == NULL || fb->minimised) return;
	const int aan = mode == 3 && scale.x >= 1. && scale.y >= 1.;
	const xy_t margin =
	    aan ? xy(fmax(scale.x, 0.5) + 1., fmax(scale.y, 0.5) + 1.) : xy(fmax(scale.x, 1.), fmax(scale.y, 1.));
	const double c = cos(angle), s = sin(angle);
	const xy_t pivot = xy(cx, cy);
	// Turns a point about the pivot: with the pivot at (0, 0) and a quarter turn, (1, 0) goes to
	// (0, 1).
	auto rot = [&](xy_t q)
	{
		xy_t d = sub_xy(q, pivot);
		return add_xy(pivot, xy(d.x * c - d.y * s, d.x * s + d.y * c));
	};

	// the unrotated extent grown by the margin, its corners turned about the pivot
	const xy_t a = sub_xy(pos, margin);
	const xy_t b = add_xy(add_xy(pos, mul_xy(xy(r->dim.x - 1., r->dim.y - 1.), scale)), margin);
	const xy_t corners[4] = {rot(a), rot(xy(b.x, a.y)), rot(b), rot(xy(a.x, b.y))};
	// The turned corners no longer line up with the axes, so the sector range comes from the
	// smallest upright box around all four.
	rect_t ext = rect(corners[0], corners[0]);
	for (int i = 1; i < 4; i++)
	{
		ext.p0 = min_xy(ext.p0, corners[i]);
		ext.p1 = max_xy(ext.p1, corners[i]);
	}
	recti_t box;
	if (!drawq_get_bounding_box(&box, ext, margin)) return;

	size_t offset = 0;
	const int fmt = place_raster(r, &offset);
	if (fmt < 0) return;

	float *p = drawq_add_to_main_queue(aan ? DQT_BLIT_AANEAREST_ROT : DQT_BLIT_FLATTOP_ROT);
	if (p == NULL) return;
	put_image(p, r, offset);
	const xy_t rp = rot(pos);
	p[DQP_BLITR_S] = (float)(1. / scale.x);
	p[DQP_BLITR_PX] = (float)-rp.x;
	p[DQP_BLITR_PY] = (float)-rp.y;
	dq_set_int(&p[DQP_BLITR_FORMAT], fmt);
	if (aan)
	{
		// The cosine with the negated sine describes a turn by -angle, the inverse of what rot
		// applied to the image's position.
		p[DQP_BLITR_AA_COS] = (float)c;
		p[DQP_BLITR_AA_SIN] = (float)-s;
	}
	else
	{
		p[DQP_BLITR_FT_SLOPE] = (float)calc_flattop_slope(1. / fmin(scale.x, 1.), NULL);
		p[DQP_BLITR_FT_COS] = (float)c;
		p[DQP_BLITR_FT_SIN] = (float)-s;
	}
	drawq_add_sectors_for_area(box);
}
