// The queue back-ends of the drawing primitives: entry words and the sectors they are registered in.
#include <gtest/gtest.h>

#include <cmath>

#include "drawq_test_helpers.h"
#include "vantorlib/graphics/blit.h"
#include "vantorlib/graphics/blit_scale.h"
#include "vantorlib/graphics/draw_circle.h"
#include "vantorlib/graphics/draw_polygon.h"
#include "vantorlib/graphics/drawq_shapes.h"
#include "vantorlib/graphics/vobj.h"
#include "vantorlib/math/fast_approx.h"

// Checks what the queue versions of the drawing primitives record, without rendering anything. A
// draw call appends entries to the fixture's frame, and the tests read them back by index in call
// order: first the type, then the parameter words, then the sectors listing the entry. Indices
// therefore depend on the draws made earlier in the same test, and a call expected to record
// nothing is checked through entry_count. Sectors are 16 pixels wide and numbered row by row, four
// to a row in the tests that use bare numbers. The colour's channels are powers of two, so scaled
// values can be compared exactly.
static const frgb_t col = {0.5f, 0.25f, 0.125f, 1.f};

TEST_F(DrawqFrame, HorizontalLine)
{
	draw_line_thin_dq(xy(10, 10), xy(40, 10), 1., col, 0.5);
	ASSERT_EQ(entry_type(0), DQT_LINE_THIN_ADD);
	const float *p = entry_params(0);
	EXPECT_NEAR(p[DQP_LINE_R1X], 10.f, 1e-4);
	EXPECT_NEAR(p[DQP_LINE_R1Y], 10.f, 1e-4);
	EXPECT_NEAR(p[DQP_LINE_R2X], 40.f, 1e-4);
	EXPECT_NEAR(p[DQP_LINE_COS], 1.f, 1e-6);
	EXPECT_NEAR(p[DQP_LINE_SIN], 0.f, 1e-6);
	// The colour is stored already multiplied by the intensity: 0.5 * 0.5 = 0.25 for red, and 1 *
	// 0.5 for alpha.
	EXPECT_EQ(p[DQP_LINE_R], 0.25f);
	EXPECT_EQ(p[DQP_LINE_G], 0.125f);
	EXPECT_EQ(p[DQP_LINE_B], 0.0625f);
	EXPECT_EQ(p[DQP_LINE_A], 0.5f);
	// reach 2.8: pixels 8 to 42 across, 8 to 12 down
	EXPECT_EQ(sorted_sectors(0), (std::vector<int>{0, 1, 2}));

	// nothing for a point-like segment; a segment off the window is kept but registered nowhere
	draw_line_thin_dq(xy(5, 5), xy(5, 5), 1., col, 1);
	EXPECT_EQ(frame.entry_count, 1);
	draw_line_thin_dq(xy(-50, -50), xy(-40, -60), 1., col, 1);
	EXPECT_EQ(frame.entry_count, 2);
	EXPECT_TRUE(sectors(1).empty());
}

TEST_F(DrawqFrame, LineRotationMatchesTheKernelLaw)
{
	// the kernel turns the pixel by (cos, -sin) / r: an end maps to (r1x, r1y), the other to (r2x, r1y)
	const xy_t a = xy(3.5, 7.25), b = xy(20, 30);
	draw_line_thin_dq(a, b, 0.8, col, 1);
	const float *p = entry_params(0);
	// After the turn the segment is horizontal, which is why one y is enough for both ends. The
	// factor 1 / r is part of the stored cos and sin, so the ends, about 28.1 pixels apart on
	// screen, lie 28.1 / r apart here.
	auto turn = [&](xy_t q) { return xy(q.x * p[3] - q.y * p[4], q.x * p[4] + q.y * p[3]); };
	EXPECT_NEAR(turn(a).x, p[DQP_LINE_R1X], 1e-3);
	EXPECT_NEAR(turn(a).y, p[DQP_LINE_R1Y], 1e-3);
	EXPECT_NEAR(turn(b).x, p[DQP_LINE_R2X], 1e-3);
	EXPECT_NEAR(turn(b).y, p[DQP_LINE_R1Y], 1e-3);
}

// Distance from p to the segment ab.
static double seg_dist(xy_t p, xy_t a, xy_t b)
{
	xy_t d = sub_xy(b, a);
	// t is the place of p's projection along ab, clamped so that beyond an end the distance is
	// taken to that end. For a = (0, 0), b = (10, 0), p = (13, 4), t goes from 1.3 to 1 and the
	// distance is hypot(3, 4) = 5.
	double t = fmin(fmax(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / (d.x * d.x + d.y * d.y), 0.), 1.);
	return hypot(p.x - a.x - t * d.x, p.y - a.y - t * d.y);
}

TEST_F(DrawqFrame, SlantedLineReachesOnlyTheSectorsOfItsBand)
{
	// 256 x 256 pixels make 16 x 16 sectors, enough for a band along the line to differ clearly
	// from its bounding box.
	make(256, 256);
	const struct
	{
		xy_t a, b;
	} lines[] = {
	    {xy(0, 0), xy(255, 255)}, {xy(3, 250), xy(240, 20)}, {xy(10, 5), xy(250, 60)}, {xy(100, 2), xy(130, 250)}};
	for (int i = 0; i < 4; i++)
	{
		draw_line_thin_dq(lines[i].a, lines[i].b, 1., col, 1.);
		const double reach = gaussrad(1., 1.);
		std::vector<int> got = sorted_sectors(i);
		EXPECT_LT(got.size(), 120u) << i; // far fewer than the 256 of the box
		// every sector holding a pixel within reach of the segment receives the line
		for (int sy = 0; sy < 16; sy++)
			for (int sx = 0; sx < 16; sx++)
			{
				// Brute force over the sector's 256 pixels, independent of how the queue picks
				// sectors. The check goes one way: a missing sector fails, while surplus ones are
				// limited only by the size bound above.
				double d = 1e9;
				for (int y = sy * 16; y < sy * 16 + 16; y++)
					for (int x = sx * 16; x < sx * 16 + 16; x++)
						d = fmin(d, seg_dist(xy(x, y), lines[i].a, lines[i].b));
				if (d <= reach)
				{
					EXPECT_TRUE(std::binary_search(got.begin(), got.end(), sector(sx, sy)))
					    << i << " " << sx << "," << sy;
				}
			}
	}
}

TEST_F(DrawqFrame, Points)
{
	draw_point_dq(10, 10, 0.5, col, 2.);
	ASSERT_EQ(entry_type(0), DQT_POINT_ADD);
	const float *p = entry_params(0);
	// Position, then 1 / radius = 1 / 0.5 = 2, then the colour times intensity 2.
	const float expected[6] = {10, 10, 2, 1, 0.5f, 0.25f};
	for (int i = 0; i < 6; i++) EXPECT_EQ(p[i], expected[i]) << i;
	EXPECT_EQ(sectors(0), (std::vector<int>{0}));

	draw_point_dq(15.5, 15.5, 1, col, 1.); // on the corner of four sectors
	EXPECT_EQ(sorted_sectors(1), (std::vector<int>{0, 1, 4, 5}));
	// Unlike the line off the window, which keeps an entry without sectors, this point leaves no
	// entry at all.
	draw_point_dq(-4.5, 3, 1, col, 1.); // its reach ends before the window
	EXPECT_EQ(frame.entry_count, 2);
}

TEST_F(DrawqFrame, LargeRectangleFillsItsInterior)
{
	make(64, 64);
	// The corners are passed in reverse; the entry must hold them ordered, smaller coordinates
	// first. The fifth word is 1 / 0.5 = 2.
	draw_rect_full_dq(rect(xy(60, 60), xy(2, 2)), 0.5, col, 1.);
	ASSERT_EQ(frame.entry_count, 2);
	ASSERT_EQ(entry_type(0), DQT_RECT_FULL);
	const float expected[8] = {2, 2, 60, 60, 2, 0.5f, 0.25f, 0.125f};
	for (int i = 0; i < 8; i++) EXPECT_EQ(entry_params(0)[i], expected[i]) << i;
	ASSERT_EQ(entry_type(1), DQT_PLAIN_FILL);
	EXPECT_EQ(entry_params(1)[0], 0.5f);
	std::vector<int> inside = {sector(1, 1), sector(2, 1), sector(1, 2), sector(2, 2)};
	EXPECT_EQ(sorted_sectors(1), inside);
	std::vector<int> edge = sorted_sectors(0);
	// The 16 sectors split into 12 edge sectors for the rectangle and 4 inner ones for the plain
	// fill. They must not overlap, or a sector would be given both the rectangle and its fill.
	EXPECT_EQ(edge.size(), 12u);
	for (int s : inside) EXPECT_FALSE(std::binary_search(edge.begin(), edge.end(), s)) << s;

	// a small one everywhere in its box, without a fill; intensity 0 nothing
	draw_rect_full_dq(rect(xy(5, 5), xy(20, 10)), 1., col, 1.);
	EXPECT_EQ(entry_type(2), DQT_RECT_FULL);
	EXPECT_EQ(sorted_sectors(2), (std::vector<int>{0, 1}));
	draw_rect_full_dq(rect(xy(5, 5), xy(20, 10)), 1., col, 0.);
	EXPECT_EQ(frame.entry_count, 3);
}

TEST_F(DrawqFrame, DarkeningRectanglesOnlyWhereSomethingIsDrawn)
{
	make(64, 64);
	// The points must come first: a darkening rectangle is registered only in sectors that already
	// hold something at the time of the call. Each point sits mid-sector, so it occupies just that
	// one.
	draw_point_dq(8, 8, 1, col, 1);   // sector (0, 0)
	draw_point_dq(40, 8, 1, col, 1);  // sector (2, 0)
	draw_point_dq(24, 24, 1, col, 1); // sector (1, 1)
	draw_black_rect_dq(rect(xy(26, 0), xy(0, 30)), 1., 0.5);
	ASSERT_EQ(entry_type(3), DQT_RECT_BLACK);
	const float expected[6] = {0, 0, 26, 30, 1, 0.5f};
	for (int i = 0; i < 6; i++) EXPECT_EQ(entry_params(3)[i], expected[i]) << i;
	// The rectangle also covers sectors (1, 0) and (0, 1), but they are empty and have nothing to
	// darken. Sector (2, 0) has a point but starts at x = 32, out of reach of the edge at 26.
	EXPECT_EQ(sorted_sectors(3), (std::vector<int>{sector(0, 0), sector(1, 1)}));

	// the inverted one everywhere already set except strictly inside
	draw_point_dq(56, 56, 1, col, 1); // sector (3, 3)
	draw_black_rect_inverted_dq(rect(xy(0, 0), xy(63, 63)), 1., 1.);
	ASSERT_EQ(entry_type(5), DQT_RECT_BLACK_INV);
	// Sector (1, 1) is occupied too, but lies well inside the rectangle, where the inverted form
	// leaves the picture alone.
	EXPECT_EQ(sorted_sectors(5), (std::vector<int>{sector(0, 0), sector(2, 0), sector(3, 3)}));
}

TEST_F(DrawqFrame, DiscsAndRings)
{
	make(128, 128);
	draw_circle_dq(0, 64, 64, 50, 1, col, 1.);
	ASSERT_EQ(entry_type(0), DQT_CIRCLE_FULL);
	const float *p = entry_params(0);
	EXPECT_EQ(p[DQP_CIRCLE_X], 64.f);
	EXPECT_EQ(p[DQP_CIRCLE_CIRCRAD], 50.f);
	EXPECT_EQ(p[DQP_CIRCLE_RAD], 1.f);
	// The colour carries a factor erf(circle radius / edge radius); erf(50) rounds to 1, so 0.5 is
	// expected here.
	EXPECT_FLOAT_EQ(p[DQP_CIRCLE_R], 0.5f * (float)erf(50.));
	ASSERT_EQ(entry_type(1), DQT_PLAIN_FILL);
	std::vector<int> ring = sorted_sectors(0), fill = sorted_sectors(1);
	auto has = [](const std::vector<int> &v, int s) { return std::binary_search(v.begin(), v.end(), s); };
	// Sector (3, 3) is wholly inside: its farthest pixel (48, 48) is 22.6 from the centre. Sector
	// (3, 0) is crossed by the edge, with pixels from about 49 to 66 away. The nearest pixel of
	// (0, 0), at (15, 15), is 69.3 away, beyond the edge and its blur.
	EXPECT_TRUE(has(fill, sector(3, 3)) && !has(ring, sector(3, 3)));
	EXPECT_TRUE(has(ring, sector(3, 0)) && !has(fill, sector(3, 0)));
	EXPECT_FALSE(has(ring, sector(0, 0)) || has(fill, sector(0, 0)));
	for (int s : fill) EXPECT_FALSE(has(ring, s)) << s;

	// modes 1 and 2 are rings without a fill
	for (int mode : {1, 2})
	{
		// The count before the call is the index of the entry the call will append.
		const int n = frame.entry_count;
		draw_circle_dq(mode, 64, 64, 50, 1, col, 1.);
		EXPECT_EQ(frame.entry_count, n + 1);
		EXPECT_EQ(entry_type(n), DQT_CIRCLE_HOLLOW);
		EXPECT_EQ(entry_params(n)[DQP_CIRCLE_R], 0.5f);
		EXPECT_EQ(sorted_sectors(n), ring);
	}

	draw_black_circle_dq(xy(7, 7), 4, 1, 0.5);
	const int n = frame.entry_count - 1;
	ASSERT_EQ(entry_type(n), DQT_CIRCLE_BLACK);
	EXPECT_FLOAT_EQ(entry_params(n)[DQP_CIRCLE_INTENSITY], (float)(0.5 * erf(4.)));
	// Sector 0 was reached by none of the earlier discs and rings, yet it is listed: unlike the
	// darkening rectangle, the darkening disc does not skip empty sectors.
	EXPECT_EQ(sectors(n), (std::vector<int>{0}));
}

TEST_F(DrawqFrame, PolygonsAsTrianglesAndQuadrilaterals)
{
	const xy_t pent[5] = {xy(10, 10), xy(30, 10), xy(35, 25), xy(20, 35), xy(5, 25)};
	draw_polygon_dq(pent, 5, 0.5, col, 1.);
	ASSERT_EQ(frame.entry_count, 2);
	ASSERT_EQ(entry_type(0), DQT_TETRAGON);
	ASSERT_EQ(entry_type(1), DQT_TRIANGLE);
	const float *q = entry_params(0), *t = entry_params(1);
	EXPECT_EQ(q[DQP_POLY_RAD], 2.f);
	EXPECT_EQ(q[DQP_POLY_R], 0.5f);
	// The polygon is cut as a fan from point 0. A quadrilateral uses up two further points and a
	// triangle takes an odd one left over, so five points give (0, 1, 2, 3) and (0, 3, 4).
	const int quad[4] = {0, 1, 2, 3}, tri[3] = {0, 3, 4};
	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(q[DQP_POLY_X0 + 2 * i], (float)pent[quad[i]].x);
		EXPECT_EQ(q[DQP_POLY_X0 + 2 * i + 1], (float)pent[quad[i]].y);
	}
	for (int i = 0; i < 3; i++)
	{
		EXPECT_EQ(t[DQP_POLY_X0 + 2 * i], (float)pent[tri[i]].x);
		EXPECT_EQ(t[DQP_POLY_X0 + 2 * i + 1], (float)pent[tri[i]].y);
	}
	// The sectors come from the bounding box, not the outline: sector 8 (x below 16, y from 32) is
	// listed although the side from (20, 35) to (10, 10) is at x = 18.8 when y = 32.
	EXPECT_EQ(sorted_sectors(0), (std::vector<int>{0, 1, 2, 4, 5, 6, 8, 9, 10}));

	// six points: two quadrilaterals; fewer than three nothing
	const xy_t hex[6] = {xy(10, 10), xy(20, 5), xy(30, 10), xy(30, 20), xy(20, 25), xy(10, 20)};
	draw_polygon_dq(hex, 6, 0.5, col, 1.);
	draw_polygon_dq(hex, 2, 0.5, col, 1.);
	EXPECT_EQ(frame.entry_count, 4);
	EXPECT_EQ(entry_type(2), DQT_TETRAGON);
	EXPECT_EQ(entry_type(3), DQT_TETRAGON);
	EXPECT_EQ(entry_params(3)[DQP_POLY_X0 + 2], 30.f); // (P0, P3, P4, P5)
}

TEST_F(DrawqFrame, BlitsRecordTheFormatOfThePlaneTheyPlace)
{
	raster_t r = make_raster(NULL, xyi(4, 3), xyi(0, 0), RASTER_MODE_SRGB);
	blit_scale_dq(&r, 0, xy(2, 2), xy(10, 12));
	ASSERT_EQ(entry_type(0), DQT_BLIT_FLATTOP);
	const float *p = entry_params(0);
	ASSERT_EQ(frame.data_table_count, 1);
	EXPECT_EQ(frame.data_table[0].host_ptr, r.srgb);
	EXPECT_EQ((size_t)entry_int(0, DQP_BLIT_OFFSET_LO), frame.data_table[0].start);
	EXPECT_EQ(entry_int(0, DQP_BLIT_OFFSET_HI), 0);
	EXPECT_EQ(entry_int(0, DQP_BLIT_W), 4);
	EXPECT_EQ(entry_int(0, DQP_BLIT_H), 3);
	// The entry holds the inverse scale, 1 / 2, and the negated position, as needed to go from a
	// screen pixel back to an image pixel.
	EXPECT_EQ(p[DQP_BLIT_SX], 0.5f);
	EXPECT_EQ(p[DQP_BLIT_PX], -10.f);
	EXPECT_EQ(p[DQP_BLIT_PY], -12.f);
	EXPECT_EQ(entry_int(0, DQP_BLIT_FORMAT), 2);
	EXPECT_FLOAT_EQ(p[DQP_BLIT_SLOPE_X], (float)calc_flattop_slope(1., NULL));
	// extent 10..16 x 12..16 grown by 2
	EXPECT_EQ(sorted_sectors(0), (std::vector<int>{0, 1, 4, 5}));
	free_raster(&r);

	// a raster with a float and a 16-bit plane: the table holds the float plane and the entry says format 0
	raster_t two = make_raster(NULL, xyi(2, 2), xyi(0, 0), RASTER_MODE_FRGB);
	two.lrgb = (lrgb_t *)calloc(4, sizeof(lrgb_t));
	blit_scale_dq(&two, 3, xy(1, 1), xy(20, 20)); // antialiased nearest
	ASSERT_EQ(entry_type(1), DQT_BLIT_AANEAREST);
	EXPECT_EQ(entry_int(1, DQP_BLIT_FORMAT), 0);
	ASSERT_GE(two.table_index, 0);
	EXPECT_EQ(frame.data_table[two.table_index].host_ptr, two.frgb);
	// Four pixels of four floats take 64 bytes; the 16-bit plane would take half of that.
	EXPECT_EQ(frame.data_table[two.table_index].end - frame.data_table[two.table_index].start, 4u * 16u);
	EXPECT_EQ(frame.data_table[two.table_index].start % 16, 0u);

	// turned: one inverse scale, the turned position, cos and -sin
	blit_scale_rotated_dq(&two, 0, xy(1, 1), xy(20, 20), M_PI / 2., 20, 20);
	ASSERT_EQ(entry_type(2), DQT_BLIT_FLATTOP_ROT);
	const float *q = entry_params(2);
	EXPECT_EQ(q[DQP_BLITR_S], 1.f);
	EXPECT_NEAR(q[DQP_BLITR_PX], -20.f, 1e-5);
	EXPECT_NEAR(q[DQP_BLITR_FT_COS], 0.f, 1e-7);
	EXPECT_NEAR(q[DQP_BLITR_FT_SIN], -1.f, 1e-7);
	EXPECT_EQ(frame.data_table_count, 1); // placed once, the freed raster's entry gone
	free_raster(&two);
	// Freeing a raster must also drop its table entry, or host_ptr would point at freed memory.
	EXPECT_EQ(frame.data_table_count, 0);
}

TEST_F(DrawqFrame, VectorObjectsAsLinesAndPoints)
{
	vobj_t *o = alloc_vobj(2);
	o->seg[0] = seg_make_xy(xy(0, 0), xy(10, 0), 0.5);
	o->seg[1] = seg_make_xy(xy(3, 4), xy(3, 4), 1.);
	draw_vobj_fullarg_dq(o, 20, 30, 2., 0., 1., col);
	ASSERT_EQ(frame.entry_count, 2);
	EXPECT_EQ(entry_type(0), DQT_LINE_THIN_ADD);
	EXPECT_NEAR(entry_params(0)[DQP_LINE_R1X], 20.f, 1e-4);
	EXPECT_NEAR(entry_params(0)[DQP_LINE_R2X], 40.f, 1e-4);
	EXPECT_EQ(entry_params(0)[DQP_LINE_R], 0.25f);
	// A segment of zero length becomes a point, since the line function records nothing for one.
	// Its place is x = 20 + 3 * 2 = 26 and y = 30 - 4 * 2 = 22.
	EXPECT_EQ(entry_type(1), DQT_POINT_ADD);
	EXPECT_EQ(entry_params(1)[DQP_POINT_X], 26.f);
	EXPECT_EQ(entry_params(1)[DQP_POINT_Y], 22.f); // the object's y points up

	// turned a quarter: (10, 0) goes to (0, 10), drawn above the offset
	draw_vobj_fullarg_dq(o, 20, 30, 1., M_PI / 2., 1., col);
	const float *p = entry_params(2);
	// The inverse of the kernel's turn. It needs no rescaling because the line radius is 1, so the
	// stored cos and sin have unit length.
	auto turn_back = [&](float rx, float ry) { return xy(rx * p[3] + ry * p[4], -rx * p[4] + ry * p[3]); };
	xy_t b = turn_back(p[DQP_LINE_R2X], p[DQP_LINE_R1Y]);
	EXPECT_NEAR(b.x, 20., 1e-3);
	EXPECT_NEAR(b.y, 20., 1e-3);
	draw_vobj_fullarg_dq(NULL, 0, 0, 1, 0, 1, col);
	free_vobj(o);
}

TEST_F(DrawqFrame, DispatchersRecordIntoTheQueue)
{
	// Linear 16-bit colours count 32768 as 1, so red 16384 must arrive in the entry as 0.5.
	const lrgb_t c = {16384, 8192, 4096, 32768};
	draw_circle(2, c, blend_add, 20, 20, 5, 1, 1);
	draw_black_circle(xy(20, 20), 5, 1, 1);
	const xy_t tri[3] = {xy(5, 5), xy(20, 5), xy(10, 15)};
	draw_polygon(tri, 3, c, blend_add, 1, 1);
	EXPECT_EQ(entry_type(0), DQT_CIRCLE_HOLLOW);
	EXPECT_EQ(entry_type(1), DQT_CIRCLE_BLACK);
	EXPECT_EQ(entry_type(2), DQT_TRIANGLE);
	EXPECT_EQ(entry_params(2)[DQP_POLY_R], 0.5f);
}
