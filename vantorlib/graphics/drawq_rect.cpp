// Filled, darkening and inverted darkening rectangles as draw-queue entries.
#include <cmath>

#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/drawq_shapes.h"

// Expects sorted corners, p0 being the smaller; the callers run sort_rect first.
static void put_rect(float *p, rect_t b, double radius)
{
	p[DQP_RECT_X0] = (float)b.p0.x;
	p[DQP_RECT_Y0] = (float)b.p0.y;
	p[DQP_RECT_X1] = (float)b.p1.x;
	p[DQP_RECT_Y1] = (float)b.p1.y;
	p[DQP_RECT_RAD] = (float)(1. / radius);
}

// The outermost sectors of the range may be covered only in part, so they don't count: a range of
// 1 to 4 leaves 2 and 3.
static int strictly_inside(recti_t in, int32_t x, int32_t y)
{
	return x > in.p0.x && x < in.p1.x && y > in.p0.y && y < in.p1.y;
}

// Splits the rectangle into a soft-edged entry for the border sectors and a plain fill for those
// the edge can't reach. Both use the same colour words, so they must be kept equal for the parts
// to match.
void draw_rect_full_dq(rect_t box, double radius, frgb_t colour, double intensity)
{
	if (intensity == 0.) return;
	box = sort_rect(box);
	const double m = 4. * radius;
	recti_t outer;
	if (!drawq_get_bounding_box(&outer, box, set_xy(m))) return;

	float *p = drawq_add_to_main_queue(DQT_RECT_FULL);
	if (p == NULL) return;
	put_rect(p, box, radius);
	const float r = (float)(colour.r * intensity), g = (float)(colour.g * intensity),
	            b = (float)(colour.b * intensity);
	p[DQP_RECT_R] = r;
	p[DQP_RECT_G] = g;
	p[DQP_RECT_B] = b;

	// the sectors wholly covered get a plain fill instead
	const int s = fb->sector_size;
	// Limits of the flat part, 4 radii inside the edges. For x from 10 to 200 with radius 2 that
	// is 18 to 192, or sectors 1 to 12 at 16 pixels; the fill takes 2 to 11, pixels 32 to 191.
	const double x0 = fmax(ceil(box.p0.x + m), 0.), y0 = fmax(ceil(box.p0.y + m), 0.);
	const double x1 = fmin(floor(box.p1.x - m), fb->w - 1.), y1 = fmin(floor(box.p1.y - m), fb->h - 1.);
	// The equal corners make the test below fail, so a rectangle without a flat part is registered
	// whole.
	recti_t inner = recti(xyi(-1, -1), xyi(-1, -1));
	if (x0 <= x1 && y0 <= y1)
		inner = recti(xyi((int32_t)x0 >> s, (int32_t)y0 >> s), xyi((int32_t)x1 >> s, (int32_t)y1 >> s));
	if (!(inner.p0.x < inner.p1.x && inner.p0.y < inner.p1.y))
	{
		drawq_add_sectors_for_area(outer);
		return;
	}

	for (int32_t y = outer.p0.y; y <= outer.p1.y; y++)
		for (int32_t x = outer.p0.x; x <= outer.p1.x; x++)
			if (!strictly_inside(inner, x, y)) drawq_add_sector_id(y * fb->sector_w + x);

	// Appended only after the border loop, because registering always concerns the latest entry.
	float *f = drawq_add_to_main_queue(DQT_PLAIN_FILL);
	if (f == NULL) return;
	f[DQP_FILL_R] = r;
	f[DQP_FILL_G] = g;
	f[DQP_FILL_B] = b;
	for (int32_t y = inner.p0.y + 1; y < inner.p1.y; y++)
		for (int32_t x = inner.p0.x + 1; x < inner.p1.x; x++) drawq_add_sector_id(y * fb->sector_w + x);
}

// Registers only in sectors that already hold drawing, so it has to come after whatever it should
// darken. The nopending form leaves the bracket level of those sectors alone.
void draw_black_rect_dq(rect_t box, double radius, double intensity)
{
	box = sort_rect(box);
	recti_t outer;
	if (!drawq_get_bounding_box(&outer, box, set_xy(4. * radius))) return;

	float *p = drawq_add_to_main_queue(DQT_RECT_BLACK);
	if (p == NULL) return;
	put_rect(p, box, radius);
	p[DQP_RECT_INTENSITY] = (float)intensity;

	// darkening an empty sector changes nothing
	for (int32_t y = outer.p0.y; y <= outer.p1.y; y++)
		for (int32_t x = outer.p0.x; x <= outer.p1.x; x++)
		{
			const int sec = y * fb->sector_w + x;
			if (drawq_sector_already_set(sec)) drawq_add_sector_id_nopending(sec);
		}
}

// Has no early exit for a rectangle outside the window, since the darkening then applies to the
// whole window.
void draw_black_rect_inverted_dq(rect_t box, double radius, double intensity)
{
	box = sort_rect(box);
	float *p = drawq_add_to_main_queue(DQT_RECT_BLACK_INV);
	if (p == NULL) return;
	put_rect(p, box, radius);
	p[DQP_RECT_INTENSITY] = (float)intensity;

	// Sectors strictly inside this box lie beyond the reach of the edge and stay undarkened, so
	// they are skipped.
	const recti_t inner = drawq_get_inner_box(box, 4. * radius, 4. * radius);
	const xyi_t v = drawq_visible_sectors();
	for (int32_t y = 0; y < v.y; y++)
		for (int32_t x = 0; x < v.x; x++)
		{
			const int sec = y * fb->sector_w + x;
			if (drawq_sector_already_set(sec) && !strictly_inside(inner, x, y))
				drawq_add_sector_id_nopending(sec);
		}
}
