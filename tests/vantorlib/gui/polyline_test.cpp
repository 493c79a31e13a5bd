#include <cstdlib>
#include <string>

#include "input_fixture.h"
#include "vantorlib/gui/polyline.h"

class PolylineTest : public InputTest
{
      public:
	polyline_t pl{};
	const double scale = 4.; // handles 1 unit, 5 pixels wide
	const rect_t box = rect(xy(-4.4, -1.1), xy(4.4, 1.1));
	void TearDown() override
	{
		free_polyline(&pl);
		InputTest::TearDown();
	}
	void run(std::vector<vn_event_t> ev = {})
	{
		frame(ev);
		ctrl_polyline(&pl, 0., 0., scale, box);
	}
	// A click at pixel (x, y), the pointer settled there first.
	void click(int x, int y)
	{
		fake.gx = x, fake.gy = y;
		run();
		run();
		fake.mask = 1;
		run({button(1, 1)});
		fake.mask = 0;
		run({button(0, 1)});
	}
	std::string text()
	{
		char *t = sprint_polyline(&pl);
		std::string s = t;
		free(t);
		return s;
	}
};

TEST_F(PolylineTest, ClicksAddPointsShiftLeavesThemUnjoined)
{
	fake.mods = 0x1;
	for (int i = 0; i < 3; i++) click(30 + 20 * i, 30);
	fake.mods = 0;
	for (int i = 0; i < 3; i++) click(30 + 20 * i, 60);
	ASSERT_EQ(pl.pv_count, 6u);
	ASSERT_EQ(pl.line_count, 3u);
	for (int j = 0; j < 3; j++)
	{
		EXPECT_EQ(pl.lines[j].a, 2 + j);
		EXPECT_EQ(pl.lines[j].b, 3 + j);
	}
	EXPECT_NE(text().find("lines p3 p4 p5 p6"), std::string::npos);
	// points are in polyline units: the pointer's world position over the scale
	EXPECT_NEAR(pl.pv[0].x * scale, (30 - 90 + 0.5) / 5. - 0.1, 0.2);
}

TEST_F(PolylineTest, DraggingMovesAPointAndCtrlDeletesIt)
{
	for (int i = 0; i < 3; i++) click(40 + 25 * i, 45);
	ASSERT_EQ(pl.line_count, 2u);
	const xy_t before = pl.pv[1];

	// drag point 2 by 10 pixels to the right
	fake.gx = 65, fake.gy = 45;
	run();
	run();
	fake.mask = 1;
	run({button(1, 1)});
	fake.gx = 75;
	run();
	fake.mask = 0;
	run({button(0, 1)});
	EXPECT_NEAR((pl.pv[1].x - before.x) * scale, 2., 1e-9);
	EXPECT_EQ(pl.pv_count, 3u);

	// a press on it with Ctrl deletes it with both of its lines
	run();
	fake.mods = 0x40;
	fake.mask = 1;
	run({button(1, 1)});
	fake.mask = 0;
	fake.mods = 0;
	run({button(0, 1)});
	EXPECT_EQ(pl.pv_count, 2u);
	EXPECT_EQ(pl.line_count, 0u);
}

TEST_F(PolylineTest, TextFormAndDeletion)
{
	polyline_add_point(&pl, xy(1.5, 0), 0, 0, 1);
	polyline_add_point(&pl, xy(-0.25, 2), 0, 0, 1);
	EXPECT_EQ(text(), "p1\t1;6\t0\np2\t-0;3\t2\n");
	polyline_add_point(&pl, xy(1. / 144, -1. / 288), 0, 0, 1);
	polyline_add_line(&pl, 0, 1);
	polyline_add_line(&pl, 1, 2);
	polyline_add_line(&pl, 2, 0);
	polyline_add_line(&pl, 1, 0);
	EXPECT_EQ(text(), "p1\t1;6\t0\np2\t-0;3\t2\np3\t0;0;1\t0\nlines p1 p2 p3 p1\nlines p2 p1");

	// deleting p1 drops the three lines through it, the later indices move down
	polyline_delete_point(&pl, 0);
	ASSERT_EQ(pl.line_count, 1u);
	EXPECT_EQ(pl.lines[0].a, 0);
	EXPECT_EQ(pl.lines[0].b, 1);

	round_polyline_pv(&pl, 1., 2., 3.);
	EXPECT_EQ(pl.pv[1].x, 0.);
	EXPECT_EQ(pl.drag[0].pos.x, 1. + 3. * -0.25);
	EXPECT_EQ(pl.drag[0].grab.x, 0.5);
}

TEST_F(PolylineTest, TinyHandlesCannotBePickedUp)
{
	for (double side : {0.4, 1.})
	{
		ctrl_drag_state_t d;
		make_drag_state(&d, mouse.pos.x, mouse.pos.y, 1, 1);
		ctrl_drag_set_dim(&d, side, side);
		frame();
		ctrl_draggable(&d);
		fake.mask = 1;
		frame({button(1, 1)});
		ctrl_draggable(&d);
		EXPECT_EQ(d.dragging, side > 0.5) << side;
		fake.mask = 0;
		frame({button(0, 1)});
		ctrl_draggable(&d);
		EXPECT_EQ(d.released, side > 0.5);
	}
	// the size changes about the grabbed point
	ctrl_drag_state_t d;
	make_drag_state(&d, 1, 1, 1, 0);
	d.dragging = 1;
	d.grab = xy(0, 1);
	d.dim = xy(2, 2);
	ctrl_drag_set_dim(&d, 4, 4);
	EXPECT_TRUE(d.pos.x == 2 && d.pos.y == 0);
}

#include "vantorlib/gui/vector_font.h"

// A drawn polyline is a glyph outline: its text compiles to its own segments.
TEST_F(PolylineTest, TextCompilesAsGlyphToTheSameSegments)
{
	const xy_t p[] = {{1.5, 0}, {-0.25, 2}, {1, 1}, {2, -1}};
	for (const xy_t &q : p) polyline_add_point(&pl, q, 0, 0, 1);
	const int lines[][2] = {{0, 1}, {1, 2}, {3, 0}, {2, 3}};
	for (auto &l : lines) polyline_add_line(&pl, l[0], l[1]);

	std::string glyph = "glyph 'A'\n" + text() + "\n";
	vector_font_t *f = init_font();
	make_font_block_from_text(f, glyph.data(), "polyline");
	const int i = get_letter_index(f, 'A');
	ASSERT_GE(i, 0);
	process_one_glyph(f, i);
	const vobj_t *o = f->letter[i].vobj;
	ASSERT_NE(o, nullptr);
	ASSERT_EQ(o->count, 4);
	for (int j = 0; j < 4; j++)
	{
		EXPECT_EQ(o->seg[j].p1.x, p[lines[j][0]].x) << j;
		EXPECT_EQ(o->seg[j].p1.y, p[lines[j][0]].y) << j;
		EXPECT_EQ(o->seg[j].p2.x, p[lines[j][1]].x) << j;
		EXPECT_EQ(o->seg[j].p2.y, p[lines[j][1]].y) << j;
	}
	free_font(f);
}
