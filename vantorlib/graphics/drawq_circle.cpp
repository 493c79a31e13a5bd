// Discs, rings and darkening discs as draw-queue entries.
#include <cmath>

#include "vantorlib/geometry/intersection.h"
#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/drawq_shapes.h"

// The pixel box of sector (x, y).
static rect_t sector_rect(int32_t x, int32_t y)
{
	// Both corners are inclusive pixel positions: with 16-pixel sectors, sector (2, 1) covers x 32
	// to 47 and y 16 to 31.
	const double s = (double)(1 << fb->sector_size);
	return rect(xy(x * s, y * s), xy(x * s + s - 1., y * s + s - 1.));
}

void draw_circle_dq(int mode, double x, double y, double circrad, double radius, frgb_t colour, double intensity)
{
	// Written as a negated comparison so that a NaN radius is rejected along with zero and
	// negative ones.
	if (intensity == 0. || !(radius > 0.)) return;
	const xy_t c = xy(x, y);
	// The soft edge is taken to reach 4 radii either way: circrad 50 with radius 2 gives an outer
	// limit of 58 and an inner one of 42.
	const double m = circrad + 4. * radius, inner = circrad - 4. * radius;
	recti_t box;
	if (!drawq_get_bounding_box(&box, rect(c, c), set_xy(m))) return;

	// a ring for modes 1 and 2
	const int full = mode == 0;
	float *p = drawq_add_to_main_queue(full ? DQT_CIRCLE_FULL : DQT_CIRCLE_HOLLOW);
	if (p == NULL) return;
	// The erf factor dims a disc that is small against its blur: about 0.84 when circrad equals
	// radius, nearly 1 when it is several times larger.
	const double in = full ? intensity * erf(circrad / radius) : intensity;
	p[DQP_CIRCLE_X] = (float)x;
	p[DQP_CIRCLE_Y] = (float)y;
	p[DQP_CIRCLE_CIRCRAD] = (float)circrad;
	p[DQP_CIRCLE_RAD] = (float)(1. / radius);
	const float r = (float)(colour.r * in), g = (float)(colour.g * in), b = (float)(colour.b * in);
	p[DQP_CIRCLE_R] = r;
	p[DQP_CIRCLE_G] = g;
	p[DQP_CIRCLE_B] = b;

	for (int32_t j = box.p0.y; j <= box.p1.y; j++)
		for (int32_t i = box.p0.x; i <= box.p1.x; i++)
		{
			// Sectors wholly within the inner limit are left out here. A disc covers them with the
			// plain fill below, while a ring has nothing to draw there.
			const rect_t sr = sector_rect(i, j);
			if (check_box_circle_intersection(c, m, sr) &&
			    !(inner > 0. && check_box_wholly_inside_circle(c, inner, sr)))
				drawq_add_sector_id(j * fb->sector_w + i);
		}

	// Registration applies to the latest entry, so the fill may be appended only once the loop
	// above has finished with the circle entry.
	if (!full || !(inner > 0.)) return;
	float *f = drawq_add_to_main_queue(DQT_PLAIN_FILL);
	if (f == NULL) return;
	f[DQP_FILL_R] = r;
	f[DQP_FILL_G] = g;
	f[DQP_FILL_B] = b;
	for (int32_t j = box.p0.y; j <= box.p1.y; j++)
		for (int32_t i = box.p0.x; i <= box.p1.x; i++)
			if (check_box_wholly_inside_circle(c, inner, sector_rect(i, j)))
				drawq_add_sector_id(j * fb->sector_w + i);
}

// Registers one entry in every sector the disc touches, its middle included, as there is no
// separate fill for the covered sectors.
void draw_black_circle_dq(xy_t centre, double circrad, double radius, double intensity)
{
	if (intensity == 0. || !(radius > 0.)) return;
	const double m = circrad + 4. * radius;
	recti_t box;
	if (!drawq_get_bounding_box(&box, rect(centre, centre), set_xy(m))) return;

	float *p = drawq_add_to_main_queue(DQT_CIRCLE_BLACK);
	if (p == NULL) return;
	p[DQP_CIRCLE_X] = (float)centre.x;
	p[DQP_CIRCLE_Y] = (float)centre.y;
	p[DQP_CIRCLE_CIRCRAD] = (float)circrad;
	p[DQP_CIRCLE_RAD] = (float)(1. / radius);
	p[DQP_CIRCLE_INTENSITY] = (float)(intensity * erf(circrad / radius));

	for (int32_t j = box.p0.y; j <= box.p1.y; j++)
		for (int32_t i = box.p0.x; i <= box.p1.x; i++)
			if (check_box_circle_intersection(centre, m, sector_rect(i, j)))
				drawq_add_sector_id(j * fb->sector_w + i);
}
