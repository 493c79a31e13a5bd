// Tool strokes: the lines each tool records, the end of a stroke after the paint drain, and the replay of the
// recorded lines to the same pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/ui/overlays.h"
#include "app/document/paint_queue.h"
#include "app/commands/units.h"
#include "frame_steps_fixture.h"
#include "support/wait.h"

namespace
{
// Strokes run here as the frame runs them: press, steps, release, then an end check repeated until
// it reports the end. The pointer reaches the steps through the globals mouse_ax and mouse_ay, set
// before each call. Painting is drained from a queue under the document's layers_mutex, so pixels
// and lines are compared only after the end check succeeds.
struct point
{
	float x, y;
};

// Press, one step per point, release, then frames until the stroke ends; the frames it took
int run_stroke(steps_fixture &t, int tool, int alt, const std::vector<point> &pts, float intensity,
               const point *release_at = nullptr)
{
	std::atomic<int> dirty{0};
	vn_thread_t redraw = 0;
	stroke_t st{};
	char hint[256] = "";
	mouse_function = tool;
	mouse_ax = t.sx(pts[0].x);
	mouse_ay = t.sy(pts[0].y);
	stroke_press(&st, t.s, tool, NULL, &dirty, &redraw);
	for (size_t i = 0; i < pts.size(); i++)
	{
		mouse_ax = t.sx(pts[i].x);
		mouse_ay = t.sy(pts[i].y);
		stroke_step(&st, t.s, NULL, alt, i == 0, 10.f, intensity, hint);
	}
	// The pointer moves after the last step and no step follows, so this point must leave no
	// paint.
	if (release_at)
	{
		mouse_ax = t.sx(release_at->x);
		mouse_ay = t.sy(release_at->y);
	}
	stroke_release(&st);
	// Starts at 1 and grows with each run of the callback, so 1 means the first check already
	// found the stroke ended.
	int frames = 1;
	vn_wait_until(
	    "the stroke to end", [&]() { return stroke_end_check(&st, t.s, &redraw) != 0; },
	    [&]()
	    {
		    // The pause leaves the drain time to work between checks.
		    std::this_thread::sleep_for(std::chrono::milliseconds(1));
		    frames++;
	    });
	// The handle is a local, so the stroke's end must leave no redraw thread in it.
	EXPECT_EQ(redraw, (vn_thread_t)0);
	mouse_function = 0;
	return frames;
}

std::vector<std::string> texts(const steps_fixture &t)
{
	std::vector<std::string> v;
	for (const recorded_line &l : t.lines) v.push_back(l.text);
	return v;
}
} // namespace

TEST(Strokes, TheConvolutionCentreIsRecordedBeforeTheFirstDrawOfALayer)
{
	steps_fixture t;
	key[KEY_HIST_TIME_UNIT] = UNIT_PX;
	key[KEY_HIST_FREQ_POS_UNIT] = UNIT_PX;
	run_stroke(t, TOOL_DARK, 0, {{20, 10}}, 0.25f);
	// An assertion that stops the test, as the next lines index the first two entries.
	ASSERT_GE(t.lines.size(), 2u);
	EXPECT_EQ(t.lines[0].text, "Central convolution point 20 px , 10 px\n");
	EXPECT_EQ(t.lines[1].text, "Draw dark spray");
	EXPECT_EQ(t.layer(0)->conv_x, 20);
	EXPECT_EQ(t.doc.redraw_state, 2);
	// Cleared so that index 0 is the second stroke's first line: the layer already has its centre,
	// and a press at 40 records no new one.
	t.lines.clear();
	run_stroke(t, TOOL_DARK, 0, {{40, 10}}, 0.25f);
	EXPECT_EQ(t.lines[0].text, "Draw dark spray");
}

TEST(Strokes, RectangleRecordsWhatItPainted)
{
	const struct
	{
		// Without alt, intensity 0.25 is recorded as 0.75, its complement to 1; with alt, full
		// intensity is recorded as 100000.
		int alt;
		float intensity;
		const char *want;
		int redraw_state;
	} cases[] = {
	    {1, 1.0f, "Draw rectangle\nIntensity 100000", 1},
	    {0, 0.25f, "Draw rectangle\nIntensity 0.75", 2},
	};
	for (const auto &c : cases)
	{
		steps_fixture t;
		key[KEY_HIST_TIME_UNIT] = UNIT_PX;
		key[KEY_HIST_FREQ_POS_UNIT] = UNIT_PX;
		// Beyond the last step at (30, 40), which must stay the recorded end.
		const point released{45, 50};
		run_stroke(t, TOOL_RECT, c.alt, {{10, 10}, {20, 30}, {30, 40}}, c.intensity, &released);
		EXPECT_EQ(texts(t), (std::vector<std::string>{c.want, "Rectangle start 10 px x 10 px",
		                                              "Rectangle end 30 px x 40 px\n"}));
		EXPECT_EQ(t.doc.redraw_state, c.redraw_state);
		// Row 45, column 40 is inside a rectangle reaching (45, 50) but outside one ending at (30,
		// 40), so it keeps the layer's 0.5.
		EXPECT_EQ(t.layer(0)->data[45][40], 0.5f); // the release point was never painted
	}
}

TEST(Strokes, AStrokeEndsOnlyOnceTheRingIsEmpty)
{
	steps_fixture t;
	std::atomic<int> dirty{0};
	vn_thread_t redraw = 0;
	stroke_t st{};
	mouse_function = TOOL_WHITE;
	mouse_ax = t.sx(10);
	mouse_ay = t.sy(20);
	stroke_press(&st, t.s, TOOL_WHITE, NULL, &dirty, &redraw);
	vn_mutex_lock(&t.doc.layers_mutex); // the drain paints under it: a slow drain
	for (int i = 0; i < 20; i++)
	{
		mouse_ax = t.sx(10.f + i);
		stroke_step(&st, t.s, NULL, 0, i == 0, 10.f, 0.5f, NULL);
	}
	stroke_release(&st);
	EXPECT_EQ(key[KEY_STROKE], 0);
	// The lock is released only further down, so each check must answer 0 without waiting for the
	// drain.
	for (int frame = 0; frame < 20; frame++) EXPECT_EQ(stroke_end_check(&st, t.s, &redraw), 0);
	EXPECT_TRUE(paint_queue_busy());
	vn_mutex_unlock(&t.doc.layers_mutex);
	EXPECT_TRUE(vn_wait_sleeping("the stroke to end after the paint drain",
	                             [&]() { return stroke_end_check(&st, t.s, &redraw) != 0; }));
	EXPECT_FALSE(paint_queue_busy());
	EXPECT_EQ(key[KEY_STROKE_END_DUE], 0);
	EXPECT_EQ(st.tool, 0);
	mouse_function = 0;
}

TEST(Strokes, EveryToolReplaysToTheSamePixels)
{
	for (int tool = TOOL_DARK; tool <= TOOL_CONV_CENTRE; tool++)
		for (int unit : {UNIT_PX, UNIT_SEC})
		{
			std::string history;
			std::vector<float> painted;
			int conv[2];
			{
				// This fixture's scope closes before the second one opens, since both set the same
				// globals; what is compared later is copied out first.
				steps_fixture a;
				key[KEY_HIST_TIME_UNIT] = unit;
				key[KEY_HIST_FREQ_POS_UNIT] = unit == UNIT_SEC ? UNIT_HZ : UNIT_PX;
				// Values run from 0.2 to 0.445 in steps of 0.005, so neighbours differ and a
				// shifted stroke shows; pixel (1, 0) is 0.2 + 7 * 0.005 = 0.235.
				for (int y = 0; y < 60; y++)
					for (int x = 0; x < 100; x++)
						a.layer(0)->data[y][x] = 0.2f + 0.005f * (float)((x * 7 + y * 3) % 50);
				run_stroke(a, tool, tool == TOOL_RECT, {{20, 20}, {28, 24}, {37, 29}, {45, 33}}, 0.4f);
				history = a.history();
				painted = a.pixels(0);
				conv[0] = a.layer(0)->conv_x;
				conv[1] = a.layer(0)->conv_y;
			}
			steps_fixture b;
			// The same pattern as before the recorded stroke, since the result depends on the
			// pixels it starts from.
			for (int y = 0; y < 60; y++)
				for (int x = 0; x < 100; x++)
					b.layer(0)->data[y][x] = 0.2f + 0.005f * (float)((x * 7 + y * 3) % 50);
			b.lines.clear();
			b.replay(history);
			// Compared exactly, with no tolerance, in seconds and hertz as well as in pixels.
			EXPECT_TRUE(b.pixels(0) == painted) << "tool " << tool << " unit " << unit << "\n" << history;
			EXPECT_EQ(b.layer(0)->conv_x, conv[0]) << tool;
			EXPECT_EQ(b.layer(0)->conv_y, conv[1]) << tool;
		}
}
