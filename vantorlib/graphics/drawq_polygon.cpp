// Polygons as draw-queue triangles and quadrilaterals.
#include "vantorlib/graphics/draw_polygon.h"
#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/drawq_shapes.h"

// Handles three or four points only. The reach is 3 radii, and point i takes the two words from
// DQP_POLY_X0 + 2 * i.
static void draw_piece_dq(const xy_t *p, int count, double radius, frgb_t colour, double intensity)
{
	recti_t box;
	if (!drawq_get_bounding_box_for_polygon(p, count, 3. * radius, 3. * radius, &box)) return;
	float *e = drawq_add_to_main_queue(count == 3 ? DQT_TRIANGLE : DQT_TETRAGON);
	if (e == NULL) return;
	e[DQP_POLY_RAD] = (float)(1. / radius);
	e[DQP_POLY_R] = (float)(colour.r * intensity);
	e[DQP_POLY_G] = (float)(colour.g * intensity);
	e[DQP_POLY_B] = (float)(colour.b * intensity);
	for (int i = 0; i < count; i++)
	{
		e[DQP_POLY_X0 + 2 * i] = (float)p[i].x;
		e[DQP_POLY_X0 + 2 * i + 1] = (float)p[i].y;
	}
	drawq_add_sectors_for_area(box);
}

void draw_polygon_dq(const xy_t *p, int count, double radius, frgb_t colour, double intensity)
{
	if (p == NULL || count < 3 || !(radius > 0.)) return;
	if (count <= 4)
	{
		draw_piece_dq(p, count, radius, colour, intensity);
		return;
	}
	// a fan from the first point: the inner edges cancel
	xy_t q[4];
	// Each quadrilateral uses up two more points, and a triangle closes the fan if one is left.
	// Seven points give 0-1-2-3, 0-3-4-5 and 0-5-6; six give only the two quadrilaterals. The
	// points keep their order in each piece, which the cancelling of shared edges relies on.
	int i = 1;
	while (count - i >= 3)
	{
		q[0] = p[0], q[1] = p[i], q[2] = p[i + 1], q[3] = p[i + 2];
		draw_piece_dq(q, 4, radius, colour, intensity);
		i += 2;
	}
	if (count - i == 2)
	{
		q[0] = p[0], q[1] = p[count - 2], q[2] = p[count - 1];
		draw_piece_dq(q, 3, radius, colour, intensity);
	}
}
