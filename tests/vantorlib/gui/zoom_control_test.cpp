#include "input_fixture.h"

#include "vantorlib/gui/mouse_cursor.h"
#include "vantorlib/gui/zoom_control.h"

TEST_F(InputTest, LimitsAndConversionsAt1600x900)
{
	f.w = 1600, f.h = 900;
	calc_screen_limits(&zc);
	EXPECT_EQ(zc.scrscale, 50.);
	EXPECT_EQ(zc.iscrscale, 0.02);
	EXPECT_DOUBLE_EQ(zc.visible.p0.x, -16.);
	EXPECT_DOUBLE_EQ(zc.visible.p1.y, 9.);
	const xy_t s = to_screen_coord_xy(xy(0, 0));
	EXPECT_EQ(s.x, 799.5);
	EXPECT_EQ(s.y, 449.5);
	const xy_t w = to_world_coord_xy(xy(0, 0));
	EXPECT_DOUBLE_EQ(w.x, (0.5 - 800) * 0.02);
	EXPECT_DOUBLE_EQ(w.y, (450 - 0.5) * 0.02);
}

// The poll sees what the events say.
static void middle(InputTest *t, int down)
{
	fake.mask = down ? 2 : 0;
	t->frame({InputTest::button(down, 2)});
}
#define press_middle() middle(this, 1)
#define release_middle() middle(this, 0)

TEST_F(InputTest, MiddleButtonTimings)
{
	// a hold of 0.6 s resets at 0.5 s and the release does not toggle
	zc.zoomscale = 4.;
	press_middle();
	fake.now += 0.6;
	frame();
	EXPECT_EQ(zc.zoomscale, 1.);
	release_middle();
	EXPECT_EQ(mouse.zoom_mode, 0);

	// a click enters zoom mode, a short one leaves it
	press_middle();
	fake.now += 0.2;
	release_middle();
	EXPECT_EQ(mouse.zoom_mode, 1);
	mousecursor_logic_and_draw(); // zoom mode locks the pointer at the view centre
	EXPECT_EQ(fake.relative, 1);
	press_middle();
	fake.now += 0.2;
	release_middle();
	EXPECT_EQ(mouse.zoom_mode, 0);

	// nothing while zoom is not allowed
	mouse.zoom_allowed = 0;
	press_middle();
	release_middle();
	EXPECT_EQ(mouse.zoom_mode, 0);
}

TEST_F(InputTest, AltKeysZoomOnPressAndPanOnRepeat)
{
	mouse.key_state[226] = 1; // Alt held
	frame({key(1, 8)});
	EXPECT_DOUBLE_EQ(zc.zoomscale, sqrt(2.));
	frame({key(1, 8, 1)});
	EXPECT_DOUBLE_EQ(zc.zoomscale, sqrt(2.));

	zc.zoomscale = 1.;
	const double x0 = zc.offset_uq.x.hi;
	frame({key(1, 7)});
	EXPECT_DOUBLE_EQ(zc.offset_uq.x.hi - x0, 4.);
	frame({key(1, 7, 1)});
	EXPECT_DOUBLE_EQ(zc.offset_uq.x.hi - x0, 5.);
}

TEST_F(InputTest, FocusTransitions)
{
	// to the current centre it ends at once, scale unchanged
	focus_transition_t t{};
	t.target = xy(0, 0);
	prepare_focus_transition(&t);
	perform_focus_transition(&t);
	EXPECT_EQ(t.active, 0);
	EXPECT_EQ(zc.zoomscale, 1.);
	EXPECT_FALSE(std::isnan(zc.offset_u.x));

	// far away: zoom out, travel, zoom in, ending on the target
	t = focus_transition_t{};
	t.target = xy(100, 0);
	prepare_focus_transition(&t);
	for (int i = 0; i < 200 && t.active; i++)
	{
		fake.now += 0.05;
		perform_focus_transition(&t);
		EXPECT_FALSE(std::isnan(zc.offset_u.x));
		EXPECT_LE(zc.zoomscale, 1.);
	}
	EXPECT_EQ(t.active, 0);
	EXPECT_EQ(zc.offset_u.x, 100.);
	EXPECT_EQ(zc.zoomscale, 1.);
}
