#include <cmath>

#include "input_fixture.h"
#include "vantorlib/gui/controls.h"

class ControlsTest : public InputTest
{
      public:
	rect_t box{};
	const lrgb_t col{8000, 8000, 8000, 32768};
	void SetUp() override
	{
		InputTest::SetUp();
		frame();
		box = make_rect_centred(mouse.pos, xy(3, 1));
	}
	void press() { fake.mask = 1, frame({button(1, 1)}); }
	void release() { fake.mask = 0, frame({button(0, 1)}); }
};

TEST_F(ControlsTest, InvisibleButtonTable)
{
	ctrl_button_state_t st;
	memset(&st, 0x55, sizeof(st));
	const ctrl_button_state_t untouched = st;
	EXPECT_EQ(ctrl_button_invis(&st, rect(xy(NAN, 0), xy(1, 1))), 0);
	EXPECT_EQ(memcmp(&st, &untouched, sizeof(st)), 0);

	EXPECT_EQ(ctrl_button_invis(&st, make_rect_centred(mouse.pos, xy(0.5, 4))), 0); // 2.5 pixels
	EXPECT_EQ(st.too_small, 1);
	EXPECT_EQ(st.over, 0);

	// a press on it, the view moved so that it is off-screen, the release over it: clicked
	ctrl_button_invis(&st, box);
	press();
	ctrl_button_invis(&st, box);
	EXPECT_TRUE(st.pressed);
	change_zoom(zc.offset_u.x + 100., zc.offset_u.y, NAN);
	fake.gx -= 500; // 100 units to the left, outside the window, over the button
	frame();
	ctrl_button_invis(&st, box);
	EXPECT_TRUE(st.down);
	release();
	EXPECT_EQ(ctrl_button_invis(&st, box), 1);
	EXPECT_EQ(st.offscreen, 0);
	frame();
	EXPECT_EQ(ctrl_button_invis(&st, box), 0);
	EXPECT_EQ(st.offscreen, 1);
}

TEST_F(ControlsTest, ButtonAndCheckbox)
{
	ctrl_button_chamf("OK", col, box);
	press();
	EXPECT_EQ(ctrl_button_chamf("OK", col, box), 0);
	release();
	EXPECT_EQ(ctrl_button_chamf("OK", col, box), 1);

	// mixed 2 -> 1 -> 0 -> 1
	int state = 2;
	for (int expect : {1, 0, 1})
	{
		frame();
		ctrl_checkbox(&state, "Box", col, box);
		press();
		ctrl_checkbox(&state, "Box", col, box);
		release();
		EXPECT_EQ(ctrl_checkbox(&state, "Box", col, box), 1);
		EXPECT_EQ(state, expect);
	}
	// too small: nothing, 0
	press();
	release();
	EXPECT_EQ(ctrl_checkbox(&state, "Box", col, make_rect_centred(mouse.pos, xy(0.5, 0.5))), 0);
	EXPECT_EQ(state, 1);

	ctrl_button_state_t pin;
	int pinned = 0;
	frame();
	ctrl_checkbox_pin(&pin, &pinned, col, box);
	press();
	ctrl_checkbox_pin(&pin, &pinned, col, box);
	release();
	EXPECT_EQ(ctrl_checkbox_pin(&pin, &pinned, col, box)->clicked, 1);
	EXPECT_EQ(pinned, 1);
	frame();
	EXPECT_EQ(ctrl_radio(1, "R", col, box), 0);
}

TEST_F(ControlsTest, SelectMenuFrames)
{
	const rect_t b = rect(xy(-10, 1), xy(-6, 2)); // 4 x 1, the list hangs below y = 1 - 1/24
	const rect_t all = selectmenu_rect(-3, b);
	EXPECT_EQ(all.p0.y, selectmenu_rect(2, b).p0.y);
	EXPECT_EQ(all.p1.y, selectmenu_rect(0, b).p1.y);
	EXPECT_DOUBLE_EQ(all.p1.y, 1. - 1. / 24.);
	EXPECT_DOUBLE_EQ(all.p1.y - all.p0.y, 3.);
	EXPECT_EQ(all.p0.x, -10.);
	EXPECT_EQ(all.p1.x, -6.);

	ctrl_selectmenu_state_t m{};
	m.count = 3;
	auto run = [&]() { return ctrl_selectmenu(&m, col, b); };
	auto at = [&](xy_t w) // pointer onto world w
	{
		fake.gx = (int)lround(to_screen_coord_x(w.x)), fake.gy = (int)lround(to_screen_coord_y(w.y));
		frame();
		run();
		frame();
	};
	at(get_rect_centre(b));
	run();
	press();
	run();
	release();
	EXPECT_EQ(run(), 0);
	EXPECT_EQ(m.open, 1);
	EXPECT_EQ(m.was_open, 0); // the list shows from the next frame
	frame();
	run();
	EXPECT_EQ(m.was_open, 1);

	// a press outside the box and the list closes it
	at(xy(5, -3));
	run();
	press();
	run();
	EXPECT_EQ(m.open, 0);
	release();
	run();

	// open again, then choose entry 1: 1 in that frame, closed
	at(get_rect_centre(b));
	run();
	press();
	run();
	release();
	run();
	at(get_rect_centre(selectmenu_rect(1, b)));
	EXPECT_EQ(m.hovered, -1); // at() ends on a fresh frame
	run();
	EXPECT_EQ(m.hovered, 1);
	press();
	run();
	release();
	EXPECT_EQ(run(), 1);
	EXPECT_EQ(m.selected, 1);
	EXPECT_EQ(m.open, 0);
	frame();
	EXPECT_EQ(run(), 0);
	EXPECT_EQ(m.was_open, 0);
}
