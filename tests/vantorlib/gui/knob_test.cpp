/*
 * Takes a knob through clamping, dragging, typed entry and turning at a tiny size, then checks the
 * queue of late window calls on its own. A step feeds events to one frame and calls the knob once;
 * the result is 2 while a drag changes the value, 1 when a change is complete and 0 otherwise. The
 * knob record carries the press, the drag and the open text edit between calls, so steps must
 * follow in order.
 */
#include <cmath>

#include "input_fixture.h"
#include "vantorlib/gui/knob.h"
#include "vantorlib/gui/window_late.h"

class KnobTest : public InputTest
{
      public:
	knob_t k{};
	rect_t box{};
	void SetUp() override
	{
		InputTest::SetUp();
		// Brings the polled pointer into mouse.pos before the box is centred on it, so that the
		// tests start with the pointer on the knob.
		frame();
		box = make_rect_centred(mouse.pos, xy(4, 4));
		make_knob(&k, (char *)"Gain", knobf_linear, NULL, 0.25, 0., 1.);
	}
	void TearDown() override
	{
		textedit_free(&k.edit);
		// Runs what is still queued while the knob and the framebuffer exist.
		window_late_run();
		InputTest::TearDown();
	}
	int run(double *v, std::vector<vn_event_t> ev = {})
	{
		frame(ev);
		return ctrl_knob(v, &k, gui_col_def_test(), box);
	}
	static lrgb_t gui_col_def_test() { return lrgb_t{8000, 8000, 8000, 32768}; }
};

TEST_F(KnobTest, RangesWrapsAndDefaults)
{
	double v = 370.;
	// A circular knob wraps instead of clamping: 370 - 360 = 10.
	k.circular = 1;
	k.min = 0., k.max = 360.;
	EXPECT_EQ(run(&v), 0);
	EXPECT_EQ(v, 10.);
	EXPECT_STREQ(k.text, "10.00");

	k.circular = 0, k.min = 0., k.max = 1.;
	// NAN stands for an unset value and is replaced by the default.
	v = NAN;
	run(&v);
	EXPECT_EQ(v, 0.25);
	EXPECT_EQ(run(nullptr), 0);
	EXPECT_STREQ(k.text, "0.25");

	// dboff limits from above only
	k.func = knobf_dboff, k.min = -60., k.max = 6.;
	v = -90.;
	run(&v);
	EXPECT_EQ(v, -90.);
	v = 9.;
	run(&v);
	EXPECT_EQ(v, 6.);

	// a knob off-screen costs a clamp and returns
	k.func = knobf_linear, k.min = 0., k.max = 1.;
	v = 3.;
	EXPECT_EQ(ctrl_knob(&v, &k, gui_col_def_test(), rect(xy(500, 500), xy(504, 504))), 0);
	EXPECT_EQ(v, 1.);
}

TEST_F(KnobTest, DragSpeedsAndResults)
{
	struct
	{
		int mods;
		// The modifiers divide the step by 24, then by a further 96 (24 * 96 = 2304). With none,
		// 10 pixels up add 10 / 1024 of the range.
		double per_px;
	} cases[] = {{0, 1. / 1024.}, {0x1, 1. / (24. * 1024.)}, {0x41, 1. / (2304. * 1024.)}};
	for (auto &c : cases)
	{
		double v = 0.;
		run(&v);
		fake.mask = 1;
		EXPECT_EQ(run(&v, {button(1, 1)}), 0);
		EXPECT_TRUE(k.mouse.pressed);
		EXPECT_EQ(mouse.captured, 1);
		fake.mods = c.mods;
		EXPECT_EQ(run(&v, {motion(0, -10)}), 2);
		fake.mods = 0;
		EXPECT_NEAR(v, 10. * c.per_px, 1e-15) << c.mods;
		fake.mask = 0;
		EXPECT_EQ(run(&v, {button(0, 1)}), 1);
		EXPECT_EQ(mouse.captured, 0);
		mouse.hide_on_move = 0;
		run(&v);
		run(&v);
	}

	// a still click reports nothing; a double click sets the default
	double v = 0.5;
	fake.mask = 1;
	run(&v, {button(1, 1)});
	fake.mask = 0;
	EXPECT_EQ(run(&v, {button(0, 1)}), 0);
	EXPECT_EQ(v, 0.5);
	fake.mask = 1;
	// The default is set at the second press, not at its release.
	EXPECT_EQ(run(&v, {button(1, 1, 2)}), 1);
	EXPECT_EQ(v, 0.25);
	fake.mask = 0;
	run(&v, {button(0, 1, 2)});
}

TEST_F(KnobTest, TypedValues)
{
	struct
	{
		const char *text;
		// An expression is evaluated, text that can't be parsed gives the default 1, and 20 and -4
		// are clamped to 0..10.
		double value;
	} cases[] = {{"2*3", 6.}, {"nonsense(", 1.}, {"20", 10.}, {"-4", 0.}};
	k.min = 0., k.max = 10., k.default_value = 1.;
	for (auto &c : cases)
	{
		double v = 5.;
		run(&v);
		fake.mask = 4;
		run(&v, {button(1, 3)});
		fake.mask = 0;
		EXPECT_EQ(k.edit_open, 1);
		EXPECT_EQ(cur_textedit, &k.edit);
		EXPECT_STREQ(k.edit.string, "5");
		run(&v, {button(0, 3)});

		// Text and return code are set directly in place of key events; the next run takes the
		// value and closes the edit.
		textedit_clear_then_set_new_text(&k.edit, c.text);
		k.edit.return_code = TE_RET_RETURN;
		EXPECT_EQ(run(&v), 1) << c.text;
		EXPECT_EQ(v, c.value) << c.text;
		EXPECT_EQ(k.edit_open, 0);
		EXPECT_EQ(cur_textedit, nullptr);
	}
}

TEST_F(KnobTest, TinyKnobTurnsOnTop)
{
	box = make_rect_centred(mouse.pos, xy(1, 1)); // 5 pixels: its value text too small to read
	double v = 0.;
	run(&v);
	fake.mask = 1;
	run(&v, {button(1, 1)});
	// Holding a tiny knob queues one call for the end of the frame; after the release none is
	// queued.
	EXPECT_EQ(window_late_count(), 1);
	window_late_run();
	EXPECT_EQ(window_late_count(), 0);
	fake.mask = 0;
	run(&v, {button(0, 1)});
	EXPECT_EQ(window_late_count(), 0);

	// under 3 pixels: nothing at all
	box = make_rect_centred(mouse.pos, xy(0.5, 0.5));
	fake.mask = 1;
	EXPECT_EQ(run(&v, {button(1, 1)}), 0);
	EXPECT_FALSE(k.mouse.pressed);
	fake.mask = 0;
	run(&v, {button(0, 1)});
}

TEST(WindowLate, RunsInOrderWithItsPointers)
{
	// Static so that lambdas without captures can reach it and still convert to function pointers.
	static std::vector<int> seen;
	seen.clear();
	int a = 1, b = 2;
	window_late_register([](void *const *p, int n) { seen.push_back(*(int *)p[0] + 10 * n); }, nullptr, 1, &a);
	window_late_register([](void *const *p, int n) { seen.push_back(*(int *)p[1] + 10 * n); }, nullptr, 2, &a, &b);
	window_late_run();
	// The first call gives 1 + 10 * 1 and the second 2 + 10 * 2, which proves the order, the
	// pointers and the count.
	EXPECT_EQ(seen, (std::vector<int>{11, 22}));
	EXPECT_EQ(window_late_count(), 0);
	testing::internal::CaptureStderr();
	window_late_register([](void *const *, int) { seen.push_back(0); }, nullptr, 9, &a, &a, &a, &a, &a, &a, &a, &a,
	                     &a);
	window_late_run();
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "In window_run(): Unsupported number of pointers (9)\n");
	// The call with too many pointers was reported and not run.
	EXPECT_EQ(seen.size(), 2u);
}
