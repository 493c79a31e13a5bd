/*
 * Tests which control owns the pointer when several claim it, and the button and knob states that
 * follow from this. Controls register themselves anew in each frame and ownership needs earlier
 * frames to settle, so the tests run a frame with the controls registered before they press or
 * judge. The state lives in the global mouse, which the table loops reset for each case. The last
 * test compares control identities directly.
 */
#include "input_fixture.h"

// The pointer sits at world (-7.9, 0.9) in the fixture's view.
static rect_t box_around(double half) { return rect(xy(-7.9 - half, 0.9 - half), xy(-7.9 + half, 0.9 + half)); }

struct shape_t
{
	int kind; // 0 box, 2 circle, 1 polygon (a triangle that leaves the pointer out of its shape)
	rect_t box;
	xy_t c;
	double r;
};

static int register_shape(const shape_t &s)
{
	if (s.kind == CTRL_ID_CIRCLE) return check_ctrl_id(CTRL_ID_CIRCLE, s.c.x, s.c.y, s.r, rect(xy(0, 0), xy(0, 0)));
	if (s.kind == CTRL_ID_POLYGON)
	{
		// A sliver 0.1 high along the lower edge: for box_around(2) it spans y from -1.1 to -1.0,
		// well away from the pointer at 0.9.
		const xy_t p[3] = {s.box.p0, xy(s.box.p1.x, s.box.p0.y), xy(s.box.p1.x, s.box.p0.y + 0.1)};
		return proc_mouse_polygon_ctrl_lrmb(p, 3, s.box)[0].over || mouse.ctrl_id->owner_matched;
	}
	return check_ctrl_id(CTRL_ID_BOX, 0, 0, 0, s.box);
}

// Index of the shape that owns the pointer once the frames settled, -1 for none.
static int owner_of(InputTest *t, const std::vector<shape_t> &shapes)
{
	int owner = -1;
	// owner is reset in each pass, so the result is that of the third frame alone.
	for (int pass = 0; pass < 3; pass++)
	{
		t->frame({});
		owner = -1;
		for (size_t i = 0; i < shapes.size(); i++)
		{
			const int before = mouse.ctrl_id->owner_matched;
			const int own = register_shape(shapes[i]);
			// owner_matched is shared by the whole frame, so a polygon counts as owner only if the
			// flag rose during its own call.
			if (shapes[i].kind == CTRL_ID_POLYGON ? (mouse.ctrl_id->owner_matched && !before) : own)
				owner = (int)i;
		}
	}
	return owner;
}

class CtrlIdTest : public InputTest
{
};

TEST_F(CtrlIdTest, OwnershipTable)
{
	const rect_t none = rect(xy(0, 0), xy(0, 0));
	// The circles' centres lie 0.9, 0.1 and 1.9 from the pointer, so the second wins although all
	// three contain it.
	struct
	{
		const char *name;
		std::vector<shape_t> shapes;
		int owner;
	} cases[] = {
	    {"overlapping boxes: the later", {{0, box_around(2), {}, 0}, {0, box_around(1), {}, 0}}, 1},
	    {"a box away from the pointer", {{0, box_around(1), {}, 0}, {0, rect(xy(5, 5), xy(6, 6)), {}, 0}}, 0},
	    {"nearest circle wins",
	     {{2, none, xy(-7.0, 0.9), 3}, {2, none, xy(-7.8, 0.9), 3}, {2, none, xy(-6, 0.9), 3}},
	     1},
	    {"twin boxes: the later", {{0, box_around(1), {}, 0}, {0, box_around(1), {}, 0}}, 1},
	    {"polygon box over a box", {{0, box_around(1), {}, 0}, {1, box_around(2), {}, 0}}, 0},
	};
	for (auto &c : cases)
	{
		init_mouse();
		mouse.window_focus = mouse.window_inside = 1;
		EXPECT_EQ(owner_of(this, c.shapes), c.owner) << c.name;
	}
}

TEST_F(CtrlIdTest, DragOntoAnotherControlKeepsTheFirst)
{
	const rect_t a = box_around(1), b = rect(xy(-2, -2), xy(2, 2));
	frame();
	proc_mouse_rect_ctrl_lrmb(a);
	check_ctrl_id(0, 0, 0, 0, b);
	frame({button(1, 1)});
	ctrl_button_state_t s = proc_mouse_rect_ctrl_lrmb(a)[0];
	EXPECT_TRUE(s.pressed);
	check_ctrl_id(0, 0, 0, 0, b);

	fake.gx = 90, fake.gy = 45; // onto b, button held
	frame();
	s = proc_mouse_rect_ctrl_lrmb(a)[0];
	EXPECT_TRUE(s.from_inside);
	EXPECT_FALSE(s.over);
	// b contains the pointer but gets no ownership while the button that went down on a is held.
	EXPECT_EQ(check_ctrl_id(0, 0, 0, 0, b), 0);

	frame({button(0, 1)});
	s = proc_mouse_rect_ctrl_lrmb(a)[0];
	EXPECT_FALSE(s.clicked);                    // released outside a
	EXPECT_EQ(check_ctrl_id(0, 0, 0, 0, b), 1); // ownership follows the pointer again
}

TEST_F(CtrlIdTest, KnobDeltasByModifier)
{
	const rect_t k = box_around(1);
	struct
	{
		int shift, ctrl;
		// Ten counts upwards give 10 plain, about 0.417 with Shift, 0.0043 with both keys and
		// 0.000038 with Ctrl alone, the finest step.
		double delta;
	} cases[] = {{0, 0, 10.}, {1, 0, 10. / 24.}, {1, 1, 10. / 2304.}, {0, 1, 10. * exp2(-18.)}};
	for (auto &c : cases)
	{
		init_mouse();
		mouse.window_focus = mouse.window_inside = 1;
		knob_mouse_state_t st;
		frame();
		proc_mouse_knob_ctrl(&st, k);
		frame({button(1, 1)});
		st = proc_mouse_knob_ctrl(&st, k);
		EXPECT_TRUE(st.pressed);
		fake.mods = (c.shift ? 0x1 : 0) | (c.ctrl ? 0x40 : 0);
		frame({motion(0, -10)});
		fake.mods = 0;
		st = proc_mouse_knob_ctrl(&st, k);
		EXPECT_TRUE(st.down);
		EXPECT_DOUBLE_EQ(st.delta, c.delta);
		frame({button(0, 1)});
		EXPECT_TRUE(proc_mouse_knob_ctrl(&st, k).released);
	}
}

TEST(CtrlIdEquality, UlpsAcrossSignsAreNeverClose)
{
	ctrl_id_t a{}, b{};
	a.kind = b.kind = CTRL_ID_CIRCLE;
	a.radius = b.radius = 1.;
	a.centre = xy(0., 0.);
	b.centre = xy(-0., 0.); // bit patterns 2^63 apart
	EXPECT_FALSE(equal_ctrl_id(0, a, b));
	// The smallest positive double is one step from 0 and counts as equal, while -0 above does
	// not, although == would accept it.
	b.centre = xy(nextafter(0., 1.), 0.);
	EXPECT_TRUE(equal_ctrl_id(0, a, b));
	a.kind = b.kind = CTRL_ID_BOX;
	a.box = rect(xy(1, 1), xy(2, 2));
	b.box = rect(xy(2, 2), xy(1, 1)); // swapped corners
	EXPECT_TRUE(equal_ctrl_id(0, a, b));
	b.box.p0.x = -2.;
	EXPECT_FALSE(equal_ctrl_id(0, a, b));
}
