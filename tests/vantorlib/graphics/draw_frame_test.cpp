/*
 * Draws two lines, a rectangle, a disc, a ring and a point into one frame and compares the total
 * weight of each pixel with the sum of the formulas for the shapes. Each drawing call is followed
 * by add_law() with the same numbers, so the two must be changed together.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "draw_test_helpers.h"
#include "vantorlib/graphics/draw_circle.h"
#include "vantorlib/graphics/draw_point.h"
#include "vantorlib/graphics/draw_primitives.h"

class DrawMixedFrame : public DrawFrame
{
};

// A frame of mixed primitives, summed per pixel, against the sum of their laws in double.
TEST_F(DrawMixedFrame, MatchesTheLaws)
{
	w = 64, h = 48;
	make(RASTER_MODE_LRGB);
	const lrgb_t white = {32768, 32768, 32768, 32768};
	std::vector<double> want((size_t)w * h, 0.);
	// A generic lambda, since each law passed in has a type of its own.
	auto add_law = [&](auto law)
	{
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++) want[(size_t)y * w + x] += law(x, y);
	};

	draw_line_thin(xy(3.5, 4.2), xy(60.1, 30.7), 0.8, white, blend_record, 1);
	add_law([](int x, int y) { return line_law(x, y, xy(3.5, 4.2), xy(60.1, 30.7), 0.8, 1); });
	draw_line_thin(xy(10, 44), xy(12.5, 2), 1.3, white, blend_record, 0.6);
	add_law([](int x, int y) { return line_law(x, y, xy(10, 44), xy(12.5, 2), 1.3, 0.6); });
	draw_rect_full(rect(xy(30.2, 20.6), xy(50.4, 41.1)), 0.8, white, blend_record, 0.5);
	add_law([](int x, int y) { return rect_law(x, y, 30.2, 20.6, 50.4, 41.1, 0.8, 0.5); });
	draw_circle(0, white, blend_record, 20.3, 30.6, 7.2, 0.8, 0.7);
	add_law([](int x, int y) { return 0.7 * law_erfr((7.2 - hypot(x - 20.3, y - 30.6)) / 0.8); });
	draw_circle(2, white, blend_record, 44.1, 12.2, 9, 0.8, 1);
	add_law([](int x, int y) { return exp(-pow((9 - hypot(x - 44.1, y - 12.2)) / 0.8, 2)); });
	draw_point(white, blend_record, 55.5, 40.5, 1.5, 0.9);
	add_law([](int x, int y) { return 0.9 * exp(-(pow(x - 55.5, 2) + pow(y - 40.5, 2)) / 2.25); });

	std::vector<double> got((size_t)w * h, 0.);
	// Overlapping shapes visit a pixel several times, so the records are added without any limit
	// at 1.
	for (const draw_rec_t &r : draw_recs)
	{
		ASSERT_TRUE(r.index >= 0 && r.index < (int64_t)w * h);
		got[r.index] += r.weight;
	}
	draw_recs.clear();
	int bad = 0;
	for (size_t i = 0; i < got.size(); i++)
		if (fabs(got[i] - want[i]) > 0.01 && bad++ < 5)
			ADD_FAILURE() << "pixel " << i % w << "," << i / w << " got " << got[i] << " want " << want[i];
}
