#include "input_fixture.h"

#include "vantorlib/gui/keyboard.h"
#include "vantorlib/gui/mouse_cursor.h"
#include "vantorlib/platform/sdl_system.h"

TEST_F(InputTest, ButtonEventsInOneFrameShowOneFrameEach)
{
	struct
	{
		std::vector<vn_event_t> events;
		int start; // lmb before the frame
		int seen[3];
	} cases[] = {
	    {{button(1, 1), button(0, 1)}, -1, {2, -2, -1}}, // press and release in one frame
	    {{button(0, 1), button(1, 1)}, 1, {-2, 2, 1}},   // release and press while held
	    {{button(1, 1)}, 1, {1, 1, 1}},                  // a press while held changes nothing
	};
	for (auto &c : cases)
	{
		init_mouse();
		mouse.window_focus = mouse.window_inside = 1;
		mouse.lmb = c.start;
		frame(c.events);
		EXPECT_EQ(mouse.lmb, c.seen[0]);
		frame();
		EXPECT_EQ(mouse.lmb, c.seen[1]);
		frame();
		EXPECT_EQ(mouse.lmb, c.seen[2]);
	}
}

TEST_F(InputTest, KeysAgeAndRepeat)
{
	frame({key(1, 4), key(0, 4)});
	EXPECT_EQ(mouse.key_state[4], 2);
	frame();
	EXPECT_EQ(mouse.key_state[4], -2);
	frame({key(1, 7)});
	frame({key(1, 7, 1)});
	EXPECT_EQ(mouse.key_state[7], 3);
	frame();
	EXPECT_EQ(mouse.key_state[7], 1);

	// scancodes without an entry change nothing
	int8_t before[KEY_STATE_COUNT];
	memcpy(before, mouse.key_state, sizeof before);
	frame({key(1, 287), key(1, 511), key(1, -3)});
	EXPECT_EQ(memcmp(before, mouse.key_state, sizeof before), 0);
	EXPECT_EQ(get_key_state_by_name("no such key"), -1);
}

// The names the editor asks for are known before SDL's video (and its key map) starts, as in a headless frame.
TEST_F(InputTest, KeyNamesAreKnownWithoutTheVideoSubsystem)
{
	vn_sdl_quit();
	const struct
	{
		const char *name;
		int scancode;
	} names[] = {{"F3", 60}, {"F6", 63}, {"Escape", 41}, {"Return", 40}, {"Up", 82}, {"Down", 81}, {"Tab", 43}};
	for (const auto &n : names)
	{
		EXPECT_EQ(get_scancode_by_key_name(n.name), n.scancode) << n.name;
		mouse.key_state[n.scancode] = 2;
		EXPECT_EQ(get_key_state_by_name(n.name), 2) << n.name;
	}
}

TEST_F(InputTest, CombinedModifierStates)
{
	mouse.key_state[225] = 1; // left Shift held
	mouse.key_state[229] = 2; // right Shift pressed
	EXPECT_EQ(get_kb_shift(), 1);
	mouse.key_state[225] = mouse.key_state[229] = -2;
	EXPECT_EQ(get_kb_shift(), -2);
	EXPECT_EQ(get_kb_all_mods(), 1);
	mouse.key_state[225] = mouse.key_state[229] = -1;
	EXPECT_EQ(get_kb_all_mods(), 0);
}

TEST_F(InputTest, PolledButtonsOutsideAndMiddleInside)
{
	// with the pointer inside, a polled left button is no press; a polled middle one is
	fake.mask = 1 | 2;
	frame();
	EXPECT_EQ(mouse.lmb, -1);
	EXPECT_EQ(mouse.mmb, 2);

	// a release outside the window arrives only by the poll
	fake.mask = 0;
	mouse.lmb = 1;
	fake.gx = 500;
	frame();
	EXPECT_EQ(mouse.window_inside, -2);
	EXPECT_EQ(mouse.lmb, -2);
	EXPECT_EQ(mouse.mmb, -2);
}

TEST_F(InputTest, PressInTheFocusFrameCountsNowhere)
{
	frame({window(VN_WINEV_FOCUS_GAINED), button(1, 1)});
	EXPECT_EQ(mouse.lmb, 2);
	EXPECT_EQ(mouse.press_pos.x, 3.4028234663852886e38);
	frame({button(0, 1)});
	frame({button(1, 1)});
	EXPECT_NEAR(mouse.press_pos.x, mouse.pos.x, 1e-12);
	EXPECT_LT(mouse.press_pos.x, 1e3);
}

TEST_F(InputTest, LockAndWarpDropOneLargeMotion)
{
	mouse.hide_on_move = 1;
	frame({motion(0, -5)});
	EXPECT_EQ(mouse.lock, 1);
	EXPECT_EQ(mouse.cursor_mode, -1);
	mousecursor_logic_and_draw();
	EXPECT_EQ(fake.relative, 1);

	mouse.hide_on_move = 0; // the drag ends
	frame();
	EXPECT_EQ(mouse.lock, 0);
	EXPECT_EQ(mouse.warp_pending, 1);
	mousecursor_logic_and_draw(); // warps back to the press position
	frame({motion(60, 20), motion(3, 0)});
	EXPECT_EQ(mouse.delta_px.x, 3.);
	EXPECT_EQ(mouse.delta_px.y, 0.);
}

TEST_F(InputTest, TextReachesTheHook)
{
	static std::string got;
	got.clear();
	input_hooks.text_input = [](const char *t) { got += t; };
	vn_event_t e{};
	e.type = VN_EV_TEXT;
	strcpy(e.text, "\xc3\xa9t");
	frame({e});
	input_hooks.text_input = NULL;
	EXPECT_EQ(got, "\xc3\xa9t");
}
