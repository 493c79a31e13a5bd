// Scenes of the draw-queue renderer tests, drawn through the public entry points (so through whichever back-end the
// current framebuffer uses) on an 83 x 61 screen whose right and bottom sectors are cropped.
#pragma once

#include <cmath>

#include "vantorlib/graphics/blit.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/draw_primitives.h"

static const int W = 83, H = 61; // sectors cropped at the right and the bottom

// Scene kind: 0 lines, 1 points, 2 rectangles, 3 darkening, 4 flat-top blits of img, 5 a mixed GUI-like frame.
static inline void scene(int kind, raster_t *img)
{
	const lrgb_t c = {9000, 5000, 2500, 32768}, d = {3000, 7000, 12000, 32768};
	switch (kind)
	{
	case 0: // lines
		for (int i = 0; i < 12; i++)
		{
			const double a = i * 0.55, x = 10 + (i % 4) * 20, y = 12 + (i / 4) * 18;
			draw_line_thin(xy(x, y), xy(x + 25 * cos(a), y + 25 * sin(a)), i % 2 ? 0.8 : 1.6, c, blend_add,
			               1.);
		}
		break;
	case 1: // points
		for (int i = 0; i < 20; i++)
			draw_point(d, blend_add, 5 + i * 3.9, 8 + (i * 7) % 50, 0.6 + (i % 3) * 0.7, 1.);
		break;
	case 2: // rectangles, the large one with an interior of plain fill
		draw_rect_full(rect(xy(3, 4), xy(80, 58)), 0.8, c, blend_add, 1.);
		draw_rect_full(rect(xy(20.5, 10.25), xy(27, 13)), 1.3, d, blend_add, 1.);
		break;
	case 3: // darkening over a light area
		draw_rect_full(rect(xy(0, 0), xy(82, 60)), 1., d, blend_add, 1.);
		draw_black_rect(rect(xy(10, 10), xy(50, 40)), 2., 0.8);
		break;
	case 4: // flat-top blits, magnified and reduced
		blit_scale(img, 0, xy(3, 3), xy(5, 6));
		blit_scale(img, 0, xy(0.75, 0.75), xy(50, 40));
		break;
	default: // a mixed GUI-like frame
		draw_rect_full(rect(xy(2, 2), xy(78, 56)), 0.8, d, blend_add, 1.);
		draw_black_rect(rect(xy(30, 20), xy(70, 50)), 3., 0.5);
		for (int i = 0; i < 8; i++) draw_line_thin(xy(5 + i * 9, 5), xy(5 + i * 9, 50), 0.8, c, blend_add, 1.);
		draw_point(c, blend_add, 40, 30, 1.5, 1.);
		draw_rect_full(rect(xy(60, 8), xy(75, 20)), 0.5, c, blend_add, 1.);
	}
}
