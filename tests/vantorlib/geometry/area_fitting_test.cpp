/*
 * Pins down mappings between rectangles, aspect-ratio fits, square grids and the Hilbert curve
 * with hand-worked values, then sweeps random or complete inputs. Results come back partly as
 * return values and partly through pointers, so the tests reuse the same locals from call to call.
 * Where a forward and an inverse function exist, one is fed the other's output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "vantorlib/geometry/area_fitting.h"
#include "vantorlib/math/random.h"

static rect_t R(double x0, double y0, double x1, double y1) { return rect(xy(x0, y0), xy(x1, y1)); }

TEST(AreaFitting, Mappings)
{
	xy_t s, o;
	// With 1 both axes share the smaller scale, min(10/2, 10/1) = 5; the mapped height is 5, and
	// half of the 5 left over gives offset 2.5. With 0 each axis gets its own scale, 5 and 10.
	area_to_area_transform(&s, &o, 1, R(0, 0, 10, 10), R(0, 0, 2, 1));
	EXPECT_TRUE(equal_xy(s, xy(5, 5)) && equal_xy(o, xy(0, 2.5)));
	area_to_area_transform(&s, &o, 0, R(0, 0, 10, 10), R(0, 0, 2, 1));
	EXPECT_TRUE(equal_xy(s, xy(5, 10)) && equal_xy(o, xy(0, 0)));
	// A source without width gives scale 0 instead of a division by zero, and the offset pointer
	// may be NULL.
	area_to_area_transform(&s, NULL, 0, R(0, 0, 10, 10), R(1, 0, 1, 1));
	EXPECT_TRUE(equal_xy(s, xy(0, 10)));

	double sc;
	o = fit_into_area(&sc, 1, R(0, 0, 10, 10), R(0, 0, 2, 3));
	EXPECT_DOUBLE_EQ(sc, 2);
	EXPECT_TRUE(equal_xy(o, xy(3, 2)));

	// With 1 the centres of the outer pixels land on the borders: x 0 and 2 map to 0 and 2, y is
	// flipped. With 0 the outer pixel edges do, so -0.5 and 3.5 map to 0 and 8.
	rect_range_and_dim_to_scale_offset(xyi(3, 3), &s, &o, 1, R(0, 0, 2, 2));
	EXPECT_TRUE(equal_xy(s, xy(1, -1)) && equal_xy(o, xy(0, 2)));
	rect_range_and_dim_to_scale_offset(xyi(4, 2), &s, &o, 0, R(0, 0, 8, 2));
	EXPECT_DOUBLE_EQ(-0.5 * s.x + o.x, 0);
	EXPECT_DOUBLE_EQ(-0.5 * s.y + o.y, 2);
	EXPECT_DOUBLE_EQ(3.5 * s.x + o.x, 8);
	EXPECT_DOUBLE_EQ(1.5 * s.y + o.y, 0);
	rect_range_and_dim_to_scale_offset_inv(xyi(4, 2), &s, &o, 0, R(0, 0, 8, 2));
	EXPECT_DOUBLE_EQ(8 * s.x + o.x, 3.5);

	rect_mapping_scale_offset(&s, &o, R(0, 10, 10, 0), R(0, 0, 1, 1));
	EXPECT_TRUE(equal_xy(s, xy(10, -10)) && equal_xy(o, xy(0, 10)));
	// Inverts in place: scale (10, -10) with offset (0, 10) becomes (0.1, -0.1) with (0, 1).
	inverse_scale_offset(&s, &o);
	EXPECT_TRUE(equal_xy(add_xy(mul_xy(xy(5, 5), s), o), xy(0.5, 0.5)));
}

TEST(AreaFitting, AspectFits)
{
	EXPECT_TRUE(equal_rect(fit_rect_in_area(xy(2, 1), xy(0.5, 0.5), R(0, 0, 10, 10)), R(0, 2.5, 10, 7.5)));
	EXPECT_TRUE(equal_rect(fit_rect_containing_area(xy(2, 1), xy(0.5, 0.5), R(0, 0, 10, 10)), R(-5, 0, 15, 10)));
	EXPECT_TRUE(equal_rect(get_subdiv_area(R(10, 10, 0, 0), xy(0.5, 0.25), xy(1, 0)), R(5, 0, 10, 2.5)));
	xy_t d = make_dim_from_area_and_aspect_ratio(200, xy(2, 1));
	EXPECT_DOUBLE_EQ(d.x, 20);
	EXPECT_DOUBLE_EQ(d.y, 10);
	// The last tile is cut at the image border: 100 - 3*32 = 4 and 50 - 32 = 18.
	EXPECT_TRUE(equal_xyi(get_dim_of_tile(xyi(100, 50), xyi(32, 32), xyi(3, 1)), xyi(4, 18)));
}

TEST(AreaFitting, SquareGridCases)
{
	struct
	{
		int n;
		xy_t area;
		double side;
		xyi_t grid;
	} cases[] = {
	    {1, {4, 3}, 3, {1, 1}}, {6, {3, 2}, 1, {3, 2}}, {2, {3, 1}, 1, {2, 1}},
	    {2, {1, 3}, 1, {1, 2}}, {3, {0, 5}, 0, {1, 1}}, {5, {1, 1}, 1. / 3, {2, 3}},
	};
	for (auto &c : cases)
	{
		// Starts from an impossible grid so that a value left by the previous case can't pass.
		xyi_t g = xyi(-1, -1);
		EXPECT_DOUBLE_EQ(fit_n_squares_in_area(c.n, &g, c.area), c.side) << c.n << " in " << c.area.x;
		EXPECT_TRUE(equal_xyi(g, c.grid)) << c.n << " gives " << g.x << "x" << g.y;
	}
	xyi_t g;
	// Three columns of width 2 and two rows of height 1 fill the 6 by 2 area exactly.
	xy_t r = fit_n_rects_in_area(6, &g, xy(6, 2), xy(2, 1));
	EXPECT_TRUE(equal_xy(r, xy(2, 1)) && equal_xyi(g, xyi(3, 2)));
}

TEST(AreaFitting, SquareGridsAlwaysHoldNAndFit)
{
	for (int i = 0; i < 2000; i++)
	{
		int n = 1 + (int)randrange(0, 200);
		xy_t area = xy(randrange(0.01, 100), randrange(0.01, 100));
		for (int fill_x = 0; fill_x < 2; fill_x++)
		{
			xyi_t g;
			double s =
			    fill_x ? fit_n_squares_in_area_fill_x(n, &g, area) : fit_n_squares_in_area(n, &g, area);
			// Every grid needs at least n cells; the bounds below allow a relative 1e-12 for
			// rounding in the side length.
			ASSERT_GE((int64_t)g.x * g.y, n) << n << " in " << area.x << " x " << area.y;
			EXPECT_GT(s, 0);
			EXPECT_LE(s * g.x, area.x * (1 + 1e-12));
			EXPECT_LE(s * g.y, area.y * (1 + 1e-12));
		}
	}
}

TEST(AreaFitting, Hilbert)
{
	const xyi_t cells[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(hilbert_curve_coord_to_index(2, cells[i]), i);
		EXPECT_TRUE(equal_xyi(hilbert_curve_index_to_coord(2, i), cells[i]));
	}
	EXPECT_EQ(hilbert_curve_coord_to_index(1, xyi(0, 0)), 0);

	const int n = 64;
	std::set<int64_t> seen;
	xyi_t prev = hilbert_curve_index_to_coord(n, 0);
	for (int64_t d = 0; d < n * n; d++)
	{
		xyi_t p = hilbert_curve_index_to_coord(n, d);
		// Checked before the set is filled, since y * n + x identifies a cell only while x stays
		// within 0..n-1.
		ASSERT_TRUE(p.x >= 0 && p.x < n && p.y >= 0 && p.y < n);
		EXPECT_EQ(hilbert_curve_coord_to_index(n, p), d);
		if (d)
		{
			EXPECT_EQ(abs(p.x - prev.x) + abs(p.y - prev.y), 1) << "at " << d;
		}
		seen.insert((int64_t)p.y * n + p.x);
		prev = p;
	}
	// 4096 distinct keys for 4096 indices mean the curve visits each cell exactly once.
	EXPECT_EQ(seen.size(), (size_t)(n * n));
}
