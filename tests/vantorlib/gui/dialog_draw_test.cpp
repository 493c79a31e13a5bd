#include "text_fixture.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "vantorlib/gui/dialog_draw.h"
#include "vantorlib/gui/mouse.h"

static int64_t max_ratio(const std::map<int64_t, int64_t> &p)
{
	int64_t m = 0;
	for (auto &[i, v] : p) m = std::max(m, v);
	return m;
}

TEST_F(TextTest, LabelsAndTextBlocks)
{
	// a label under one pixel draws nothing; a readable one draws its text inside its rectangle
	const double px = 1. / zc.scrscale;
	drawn.clear();
	draw_label("EE", white, 1, rect(xy(-5, 0), xy(5, 0.9 * px)));
	draw_text_block("EE EE", white, 1, 10, rect(xy(-5, 0), xy(5, 0.9 * px)));
	EXPECT_TRUE(drawn.px.empty());
	draw_label("EE", white, 1, rect(xy(-5, -1), xy(5, 1)));
	ASSERT_FALSE(drawn.px.empty());
	auto b = bounds(drawn.px);
	const rect_t p = sort_rect(to_screen_coord_rect(rect(xy(-5, -1), xy(5, 1))));
	EXPECT_GE(b[0], p.p0.x - 2);
	EXPECT_LE(b[1], p.p1.x + 2);
	EXPECT_GE(b[2], p.p0.y - 2);
	EXPECT_LE(b[3], p.p1.y + 2);
	EXPECT_GT(b[3] - b[2], (p.p1.y - p.p0.y) / 2); // filled as well as it fits

	drawn.clear();
	draw_text_at_scale("E", white, 0, 10, rect(xy(-5, 0), xy(5, 5)));
	b = bounds(drawn.px);
	const double s = 10 * zc.scrscale / 10; // pixels per font unit
	EXPECT_NEAR(b[0], to_screen_coord_x(-5), 2);
	EXPECT_NEAR(b[3], to_screen_coord_y(5) + 8 * s, 2);
}

TEST_F(TextTest, UnitGridIntensities)
{
	drawing_thickness = 0.8;
	// 1 unit is 96 pixels: at 1/12 the lines are 8 pixels apart, at 1/144 under 7
	const double scale = 96. / zc.scrscale;
	drawn.clear();
	draw_unit_grid_level(white, xy(0, 0), scale, 1.);
	const int64_t full = max_ratio(drawn.px);
	drawn.clear();
	draw_unit_grid_level(white, xy(0, 0), scale, 1. / 12.);
	const int64_t twelfth = max_ratio(drawn.px);
	EXPECT_NEAR((double)twelfth / full, 0.3 * 0.08 / 0.8, 0.002);
	drawn.clear();
	draw_unit_grid_level(white, xy(0, 0), scale, 1. / 144.);
	EXPECT_TRUE(drawn.px.empty());

	// from 15 pixels apart full strength unless thinner than the drawing thickness: 20 pixels, 0.2 thick
	drawn.clear();
	draw_unit_grid_level(white, xy(0, 0), 20. / zc.scrscale, 1.);
	EXPECT_NEAR((double)max_ratio(drawn.px) / full, 0.2 / 0.8, 0.01);
	// levels far too wide are not drawn
	drawn.clear();
	draw_unit_grid_level(white, xy(0, 0), 2e5 / zc.scrscale, 1.);
	EXPECT_TRUE(drawn.px.empty());
	drawn.clear();
	draw_unit_grid_col(white, xy(0, 0), scale);
	EXPECT_FALSE(drawn.px.empty());
	draw_unit_grid_level(white, xy(NAN, 0), scale, 1.);
	draw_unit_grid_decimal(white, xy(1e300, -1e300), scale);
}

TEST_F(TextTest, RangeBoxesAndFrames)
{
	EXPECT_DOUBLE_EQ(size_intensity(0), 0);
	EXPECT_NEAR(size_intensity(2), 1, 1e-12);
	EXPECT_LT(size_intensity(1), 1);

	// a range box larger than the screen but overlapping it is drawn; one entirely outside is not
	drawn.clear();
	draw_rangebox("E", white, rect(xy(-100, -100), xy(100, 100)));
	EXPECT_FALSE(drawn.px.empty());
	drawn.clear();
	draw_rangebox("E", white, rect(xy(100, 100), xy(200, 200)));
	draw_rangebox_fade_to_solid("E", white, rect(xy(100, 100), xy(200, 200)));
	EXPECT_TRUE(drawn.px.empty());

	// a tiny faded box is a solid patch: a strong fill where a plain box has a faint one, and no text
	const rect_t tiny = rect(xy(0, 0), xy(0.5, 0.5));
	const xy_t c = to_screen_coord_xy(get_rect_centre(tiny));
	const int64_t centre = (int64_t)nearbyint(c.y) * 400 + (int64_t)nearbyint(c.x);
	drawn.clear();
	draw_rangebox_fade_to_solid(NULL, white, tiny);
	auto solid = drawn.px;
	const double solid_light = drawn.light;
	drawn.clear();
	draw_rangebox(NULL, white, tiny);
	EXPECT_GT(solid[centre], 20 * drawn.px[centre]);
	EXPECT_NEAR(solid[centre], 32768 * (1. / 72.) / 0.03, 32768 * 0.05);
	drawn.clear();
	draw_rangebox_fade_to_solid("E", white, tiny);
	EXPECT_LT(drawn.light - solid_light, 0.1); // the text gives under a tenth of a pixel's light

	EXPECT_EQ(dialog_enclosing_frame("E", white, xy(1000, 0), 1, 0, rect(xy(0, 0), xy(1, 1))), 1);
	drawn.clear();
	EXPECT_EQ(dialog_enclosing_frame("E", white, xy(0, 0), 1, 0.5, rect(xy(0, 0), xy(2, 2))), 0);
	EXPECT_FALSE(drawn.px.empty());
	drawn.clear();
	draw_titled_roundrect_frame(white, recording_blend, xy(100, 100), 1, xyi(2, 1), xy(40, 40));
	auto b = bounds(drawn.px);
	EXPECT_NEAR(b[0], 100 - 18.25 - 0.5, 2);
	EXPECT_NEAR(b[1], 100 - 18.75 + 36.5 + 40, 2);
}

TEST_F(TextTest, GraphBars)
{
	const float v[4] = {1, 2, -1, 4};
	graph_bar_state_t st{};
	mouse.pos = xy(0, 0);
	drawn.clear();
	draw_graph_data_bar(&st, v, NULL, 4, "%.1f", 0, -2, 4, 0.8, rect(xy(-8, -4), xy(8, 4)), white);
	EXPECT_FALSE(drawn.px.empty());
	EXPECT_EQ(st.first_bar, 0);
	EXPECT_EQ(st.last_bar, 3);
	EXPECT_GT(st.scale, 0);
	EXPECT_NEAR(st.pointer.x, 1.5, 1e-9); // the centre of four bars
	EXPECT_EQ(st.hovered, 2);

	// off screen: nothing drawn, no pointer, no bars
	drawn.clear();
	draw_graph_data_bar(&st, v, NULL, 4, "%.1f", 1, -2, 4, 0.8, rect(xy(500, 500), xy(516, 508)), white);
	EXPECT_TRUE(drawn.px.empty());
	EXPECT_TRUE(std::isnan(st.pointer.x));
	EXPECT_EQ(st.first_bar, 0);
	EXPECT_EQ(st.last_bar, -1);
	draw_graph_data_bar(&st, v, NULL, 0, NULL, 0, 0, 0, 1, rect(xy(-8, -4), xy(8, 4)), white);
}

TEST(DialogGeometry, GridsAndRectangles)
{
	struct
	{
		xy_t p;
		xyi_t cell;
	} cases[] = {
	    {xy(0.5, 0.5), xyi(0, 0)},          {xy(-0.5, 2.5), xyi(-1, 2)},
	    {xy(1e12, 0), xyi(INT_MIN, 0)},     {xy(NAN, -1e12), xyi(INT_MIN, INT_MIN)},
	    {xy(INFINITY, 3), xyi(INT_MIN, 3)}, {xy(-2147483648., 0), xyi(INT_MIN, 0)},
	};
	for (auto &c : cases)
	{
		const xyi_t got = get_grid_index_at_point(c.p, xy(0, 0), xy(1, 1));
		EXPECT_EQ(got.x, c.cell.x) << c.p.x;
		EXPECT_EQ(got.y, c.cell.y) << c.p.y;
	}
	const recti_t r = get_grid_index_rect(xy(1, 1), xy(2, 2), rect(xy(1.5, 1.5), xy(6, 2.9)));
	EXPECT_EQ(r.p0.x, 0);
	EXPECT_EQ(r.p1.x, 2);
	EXPECT_EQ(r.p1.y, 0);

	const xy_t a = get_grid_position(5, xyi(3, 2), 1, xy(10, 0), xy(1, -1));
	EXPECT_EQ(a.x, 12);
	EXPECT_EQ(a.y, -1);
	const xy_t b = get_grid_position(5, xyi(3, 2), 0, xy(10, 0), xy(1, -1));
	EXPECT_EQ(b.x, 12);
	EXPECT_EQ(b.y, -1);
	const xy_t c = get_grid_position(4, xyi(0, 0), 1, xy(0, 0), xy(1, 1)); // dimensions below 1 count as 1
	EXPECT_EQ(c.x, 0);
	EXPECT_EQ(c.y, 4);
	const rect_t cell = get_grid_cell_rect(xyi(2, 1), xy(1, 1), xy(2, 3));
	EXPECT_EQ(cell.p0.x, 5);
	EXPECT_EQ(cell.p1.y, 7);

	const rect_t m = offset_scale2_rect(xy(1, 2), xy(2, 3), rect(xy(0, 0), xy(1, 1)));
	EXPECT_EQ(m.p1.x, 3);
	EXPECT_EQ(m.p1.y, 5);
	const rect_t back = offset_scale_inv_rect(xy(1, 2), xy(2, 3), m);
	EXPECT_EQ(back.p1.x, 1);
	const rect_t t = make_title_rect(4, 2, rect(xy(0, 0), xy(3, 1)));
	EXPECT_EQ(t.p0.y, 4);
	EXPECT_EQ(t.p1.y, 6);
	EXPECT_EQ(t.p1.x, 3);
}
