/*
 * Drives the window manager and the floating dialog frame with a fake mouse and a fake screen, one
 * frame at a time. A test registers its windows anew in each frame and then calls
 * window_manager(), which runs them from the lowest to the topmost; closed windows without a
 * parent run during registration instead. The fake windows log their calls in a shared list, from
 * which order, state and identity are checked. The dialog tests share one static layout, frame and
 * state, reset before each test, and read the result from the layout's area after the frame.
 */
#include <cmath>
#include <vector>

#include "input_fixture.h"
#include "vantorlib/gui/ctrl_button.h"
#include "vantorlib/gui/flwindow.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/window_manager.h"

// One logged call of a fake window; the position in the list gives the running order.
struct call_t
{
	int id;
	int state_inside; // *cur_wind_on during the call, -9 without a state
	void *key;
};
static std::vector<call_t> calls;
static rect_t fake_box[4]; // the box each fake window registers as a button

// Logs the call, then registers the window's box as an invisible button so that the window has
// something under the pointer. The first argument points to the window's id; ids outside 0 to 3
// get no box.
static void fake_win(void *const *args, int argc)
{
	const int id = argc > 0 ? *(int *)args[0] : -1;
	calls.push_back({id, cur_wind_on ? *cur_wind_on : -9, cur_window_data});
	if (id >= 0 && id < 4) ctrl_button_invis(NULL, fake_box[id]);
}
// A second function address, for windows that must differ by function and not just by key.
static void fake_win2(void *const *args, int argc) { fake_win(args, argc); }

static const rect_t NANRECT = rect(xy(NAN, NAN), xy(NAN, NAN));

class WindowTest : public InputTest
{
      public:
	void SetUp() override
	{
		InputTest::SetUp();
		// The window list is global, so windows left from an earlier test would run in this one.
		window_manager_free();
		calls.clear();
	}
	void TearDown() override
	{
		window_manager_free();
		InputTest::TearDown();
	}
	// Places the fake pointer at a world position, rounded to a whole pixel. It just sets the
	// position: run a frame afterwards for the window code to see it.
	void move_to(xy_t w)
	{
		const xy_t s = to_screen_coord_xy(w);
		fake.gx = (int)lrint(s.x);
		fake.gy = (int)lrint(s.y);
	}
};

TEST_F(WindowTest, FirstFrameStateIdentityAndSlotReuse)
{
	int st = 1, a = 0, b = 1;
	int keyA, keyB;
	window_register(0, fake_win, &keyA, &st, 1, NANRECT, &a);
	window_register(0, fake_win, &keyB, NULL, 1, NANRECT, &b); // same function, another key: another window
	EXPECT_EQ(wind_man.window_count, 2);
	window_manager();
	ASSERT_EQ(calls.size(), 2u);
	// keyB went below keyA: it runs first
	EXPECT_EQ(calls[0].key, &keyB);
	EXPECT_EQ(calls[0].state_inside, -9); // always on: no state read
	EXPECT_EQ(calls[1].key, &keyA);
	// A window with a state reads 2 in its first call and 1 from then on, while the caller's
	// variable is 1 again after the frame.
	EXPECT_EQ(calls[1].state_inside, 2);
	EXPECT_EQ(st, 1);

	calls.clear();
	window_register(0, fake_win, &keyA, &st, 1, NANRECT, &a);
	window_register(0, fake_win, &keyA, &st, 1, NANRECT, &a); // same pair: one entry
	// Still 2, because keyB's entry stays in the list until window_manager() drops it.
	EXPECT_EQ(wind_man.window_count, 2);
	window_manager(); // keyB not registered: dropped
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].state_inside, 1);
	EXPECT_EQ(window_find_id_by_func(fake_win, &keyB), -1);
	// The two windows hold slots 0 and 1, so the slot that keyB left is 1 minus keyA's.
	const int freed = 1 - window_find_id_by_func(fake_win, &keyA);
	EXPECT_EQ(window_register(0, fake_win2, NULL, NULL, 1, NANRECT, &b), freed); // the freed slot reused

	// more than eight pointers: refused with a message
	calls.clear();
	int c = 2;
	window_register(1, fake_win, &c, NULL, 9, NANRECT, &c, &c, &c, &c, &c, &c, &c, &c, &c);
	window_manager();
	for (const call_t &k : calls) EXPECT_NE(k.key, &c);
}

TEST_F(WindowTest, PressRaisesLowerWindow)
{
	int a = 0, b = 1;
	// The boxes span x from -2 to 2 and from 1 to 5, so they overlap between 1 and 2 and x = -1
	// lies in the first alone.
	fake_box[0] = make_rect_centred(xy(0, 0), xy(4, 4));
	fake_box[1] = make_rect_centred(xy(3, 0), xy(4, 4));
	move_to(xy(-1, 0)); // over window 0 only
	for (int f = 0; f < 2; f++)
	{
		frame();
		window_register(0, fake_win, &a, NULL, 1, NANRECT, &a);
		window_register(1, fake_win2, &b, NULL, 1, NANRECT, &b);
		window_manager();
	}
	const int ia = window_find_id_by_func(fake_win, &a), ib = window_find_id_by_func(fake_win2, &b);
	EXPECT_LT(wind_man.window[ia].z, wind_man.window[ib].z);
	// A press needs both the held-button mask and the event.
	fake.mask = 1;
	frame({button(1, 1)});
	window_register(0, fake_win, &a, NULL, 1, NANRECT, &a);
	window_register(1, fake_win2, &b, NULL, 1, NANRECT, &b);
	window_manager();
	EXPECT_GT(wind_man.window[ia].z, wind_man.window[ib].z);
	// The registration order is unchanged, so window 0 running last comes from its new z.
	calls.clear();
	frame();
	window_register(0, fake_win, &a, NULL, 1, NANRECT, &a);
	window_register(1, fake_win2, &b, NULL, 1, NANRECT, &b);
	window_manager();
	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[1].id, 0); // drawn last now
}

TEST_F(WindowTest, DockedChildRunsAfterParentAndClosedTopLevelRunsAtOnce)
{
	int p = 0, c = 1, child_state = 0, closed = 0;
	// State 0 without a parent means closed, and a closed window runs inside window_register(),
	// before any window_manager() call.
	window_register(1, fake_win2, &c, &child_state, 1, NANRECT, &c); // no parent yet: runs at once, closed
	EXPECT_EQ(calls.size(), 1u);
	calls.clear();
	window_set_parent(fake_win2, &c, fake_win, &p);
	window_register(1, fake_win, &p, NULL, 1, NANRECT, &p);
	window_manager();
	EXPECT_EQ(calls.size(), 1u); // no parent area yet: the child does not run
	calls.clear();
	// The child is registered before its parent here, yet must run after it: the link made by
	// window_set_parent() decides the order.
	window_register(1, fake_win2, &c, &child_state, 1, rect(xy(0, 0), xy(1, 1)), &c);
	window_register(1, fake_win, &p, NULL, 1, NANRECT, &p);
	window_manager();
	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[0].id, 0);
	EXPECT_EQ(calls[1].id, 1);

	calls.clear();
	int x = 3;
	window_register(0, fake_win, &x, &closed, 1, NANRECT, &x);
	ASSERT_EQ(calls.size(), 1u); // run at registration
	EXPECT_EQ(calls[0].state_inside, 0);
}

// ---- The floating frame ----

static const char *const dialog_src[] = {"elem 0", "type rect", "label Test", "pos\t0\t0", "dim\t4\t3", "off\t0\t1"};
static gui_layout_t dlg_layout;
static flwindow_t dlg_win;
static int dlg_state = 1;
static rect_t dlg_parent;

// With an argument the dialog is a docked child and gets the parent's area; without one it floats
// and gets NULL. The layout's element is 4 by 3 and hangs from its top left corner.
static void dialog_window(void *const *args, int argc)
{
	make_gui_layout(&dlg_layout, dialog_src, 6, "Test");
	flwindow_init_defaults(&dlg_win);
	draw_dialog_window_fromlayout(&dlg_win, cur_wind_on, argc > 0 ? &cur_parent_area : NULL, &dlg_layout, 0);
}

class FlwindowTest : public WindowTest
{
      public:
	void SetUp() override
	{
		WindowTest::SetUp();
		// a larger screen: 640 x 480, 26.7 pixels a unit
		free_raster(&f.r);
		// The old raster is freed before this replaces it, and the screen limits are computed
		// after it because they depend on the new size.
		f = init_framebuffer(xyi(640, 480), xyi(0, 0), RASTER_MODE_LRGB);
		fake.win = recti(xyi(0, 0), xyi(639, 479));
		calc_screen_limits(&zc);
		free_gui_layout(&dlg_layout);
		// The dialog's variables are static, so position, pinning and state would carry over from
		// the test before.
		dlg_win = flwindow_t{};
		dlg_state = 1;
		gui_layout_init_pos_scale(&dlg_layout, xy(-6, 6), 1., xy(0, 0), 1);
	}
	void TearDown() override
	{
		free_gui_layout(&dlg_layout);
		WindowTest::TearDown();
	}
	// Runs one frame with the queued events. The queue is emptied at once, so each press or
	// release reaches a single frame.
	void run(int child = 0)
	{
		frame(pending);
		pending.clear();
		if (child)
			window_register(1, dialog_window, NULL, &dlg_state, 1, dlg_parent, &dlg_parent);
		else
			window_register(1, dialog_window, NULL, &dlg_state, 0, NANRECT);
		window_manager();
	}
	// Sorted so that p0 is the left bottom corner and p1 the right top one, in world units with y
	// up.
	rect_t area() { return sort_rect(gui_layout_elem_comp_area_os(&dlg_layout, 0, xy(0, 0))); }
	std::vector<vn_event_t> pending;
	void press() { fake.mask = 1, pending.push_back(button(1, 1)); }
	void release() { fake.mask = 0, pending.push_back(button(0, 1)); }
};

TEST_F(FlwindowTest, TitleBarDragMovesAndCloseButtonCloses)
{
	run();
	const rect_t a0 = area();
	EXPECT_NEAR(a0.p0.x, -6, 1e-9);
	EXPECT_NEAR(a0.p1.y, 6, 1e-9);
	// The title bar is 0.5 high at scale 1, so it covers y from 5.5 to 6.
	move_to(xy(-4, 5.8)); // on the title bar
	run();
	press();
	run();
	move_to(xy(-2, 4.8));
	run();
	release();
	run();
	const rect_t a1 = area();
	EXPECT_NEAR(a1.p0.x - a0.p0.x, 2, 0.3);
	EXPECT_NEAR(a1.p1.y - a0.p1.y, -1, 0.3);

	// close square at the right end of the title bar
	move_to(xy(a1.p1.x - 0.25, a1.p1.y - 0.25));
	run();
	press();
	run();
	release();
	run();
	EXPECT_EQ(dlg_state, 0);
}

TEST_F(FlwindowTest, PinnedWindowKeepsScreenPlaceWhileZooming)
{
	dlg_win.pinned = 1;
	run();
	// Compared in screen pixels, since a pinned window's world area has to change when the view
	// does.
	const rect_t s0 = sort_rect(to_screen_coord_rect(area()));
	change_zoom(1., -0.5, 2.);
	run();
	const rect_t s1 = sort_rect(to_screen_coord_rect(area()));
	EXPECT_NEAR(s1.p0.x, s0.p0.x, 1e-6);
	EXPECT_NEAR(s1.p1.y, s0.p1.y, 1e-6);
	EXPECT_NEAR(s1.p1.x, s0.p1.x, 1e-6);

	// larger than the screen: shrunk to fit, kept inside
	dlg_win.pinned_scale = 10.;
	run();
	const rect_t a = area();
	EXPECT_LE(a.p1.x - a.p0.x, zc.visible.p1.x - zc.visible.p0.x + 1e-9);
	EXPECT_LE(a.p1.y - a.p0.y, zc.visible.p1.y - zc.visible.p0.y + 1e-9);
	EXPECT_GE(a.p0.x, zc.visible.p0.x - 1e-9);
	EXPECT_LE(a.p1.y, zc.visible.p1.y + 1e-9);
}

TEST_F(FlwindowTest, ResizeKeepsTopLeftAndAspectAndStopsAtMinimumTitle)
{
	run();
	const rect_t a0 = area();
	const double side = 0.25;
	// The resize handle is a small square just outside the bottom right corner; this is its
	// centre.
	move_to(xy(a0.p1.x + side / 2, a0.p0.y - side / 2));
	run();
	press();
	run();
	move_to(xy(a0.p1.x + 4 + side / 2, a0.p0.y - 1 - side / 2));
	run();
	const rect_t a1 = area();
	EXPECT_NEAR(a1.p0.x, a0.p0.x, 1e-9);
	EXPECT_NEAR(a1.p1.y, a0.p1.y, 1e-9);
	// The drag alone would give 8 by 4; the window keeps the 4 to 3 ratio of its element instead.
	EXPECT_NEAR((a1.p1.x - a1.p0.x) / (a1.p1.y - a1.p0.y), 4. / 3., 1e-9);
	EXPECT_GT(a1.p1.x - a1.p0.x, 5.);
	// dragged far up-left: the title bar stays 12 pixels high
	move_to(xy(a0.p0.x - 3, a0.p1.y + 3));
	run();
	const rect_t a2 = area();
	// At about 26.7 pixels a unit the title starts 13.3 pixels high, so the minimum of 12 stops
	// the scale near 0.9.
	const double title_px = 0.5 * dlg_layout.scale * zc.scrscale;
	EXPECT_NEAR(title_px, 12., 1e-6);
	EXPECT_NEAR(a2.p0.x, a0.p0.x, 1e-9);
	release();
	run();
}

TEST_F(FlwindowTest, DockUndockByTitleRedockByClose)
{
	// The parent area is 8 by 6, so the 4 by 3 dialog fits it exactly at scale 2.
	dlg_parent = rect(xy(0, -4), xy(8, 2));
	dlg_state = 0;
	int p = 0;
	auto frame_with_parent = [&]()
	{
		frame(pending);
		pending.clear();
		window_register(1, dialog_window, NULL, &dlg_state, 1, dlg_parent, &dlg_parent);
		window_set_parent(dialog_window, NULL, fake_win, &p);
		window_register(0, fake_win, &p, NULL, 1, NANRECT, &p);
		window_manager();
	};
	frame_with_parent();
	// In the first frame the child is registered before its parent is set, so it takes a second
	// one to run docked.
	frame_with_parent();
	rect_t a = area();
	EXPECT_NEAR(a.p0.x, 0, 1e-9); // fitted top-left into the parent area
	EXPECT_NEAR(a.p1.y, 2, 1e-9);
	EXPECT_NEAR(a.p1.x, 8, 1e-9);
	// At scale 2 the title bar is 1 high and covers y from 1 to 2.
	move_to(xy(2, 1.7));
	frame_with_parent();
	press();
	frame_with_parent();
	move_to(xy(-3, 0));
	frame_with_parent();
	EXPECT_EQ(dlg_state, 1); // undocked by the title bar
	release();
	frame_with_parent();
	a = area();
	EXPECT_LT(a.p0.x, -1);
	// The close square is as wide as the title is high, so its centre is half of that in from the
	// corner. For a window with a parent it docks instead of closing.
	const double th = 0.5 * dlg_layout.scale;
	move_to(xy(a.p1.x - th / 2, a.p1.y - th / 2));
	frame_with_parent();
	press();
	frame_with_parent();
	release();
	frame_with_parent();
	EXPECT_EQ(dlg_state, 0); // docked again
	// The state changed during the last frame; this one fits the dialog into the parent again.
	frame_with_parent();
	a = area();
	EXPECT_NEAR(a.p0.x, 0, 1e-9);
}
