// The rectangle and move tools: factors, the rectangle's corners in any order, rounding of its end, the recorded
// lines read back to the same pixels, the single-axis move and its hint and command line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/doc_fixture.h"
#include "app/ui/tool_pointer.h"
#include "app/document/rect_tool.h"
#include "app/ui/view_render.h"
#include "app/commands/units.h"
#include "vantorlib/vnip/expression.h"

namespace
{
std::vector<std::string> *lines = nullptr;

void capture(int mode, int run, sound_t *s, void *controls, int *redraw, const char *format, ...)
{
	char buf[512];
	va_list ap;
	va_start(ap, format);
	vsnprintf(buf, sizeof buf, format, ap);
	va_end(ap);
	lines->push_back(buf);
}

// A 40 x 30 document in an 80 x 60 view (image pixels per screen pixel 39 / 80 and 29 / 60), its layer's undo copy
// made as at a click, and recorded lines
struct tool_doc : test_doc
{
	std::vector<std::string> recorded;
	tool_doc() : test_doc(40, 30)
	{
		add_layer([](int x, int y) { return 1.f + (float)(x + 40 * y) * 0.01f; });
		doc.view_w = 80;
		doc.view_h = 60;
		change_zoom_gq(&doc, 1, 1, 20, 15);
		s->freq_min = 50.f;
		s->freq_max = 6400.f;
		s->logbase = 2.f;
		s->pps = 100.f;
		layer_to_undo(&doc);
		doc_hooks.print_cmd_and_run = capture;
	}
	// Recorded lines go to this document's list from now on
	void listen() { lines = &recorded; }
	~tool_doc()
	{
		doc_hooks_reset();
		lines = nullptr;
	}
	// The screen position of image pixel (x, y)
	int sx(float x) const { return VIEW_X + (int)lroundf(x * 80.f / 39.f); }
	int sy(float y) const { return view_y() + (int)lroundf(y * 60.f / 29.f); }
	bool same_layer(const tool_doc &o) const
	{
		for (int y = 0; y < 30; y++)
			if (memcmp(doc.layers[0].data[y], o.doc.layers[0].data[y], 40 * sizeof(float))) return false;
		return true;
	}
};

// What the history's interpreter does with "Draw rectangle", "Intensity" and the corner lines
void replay_rect(const std::vector<std::string> &recorded, test_doc &t)
{
	std::string all;
	for (const std::string &l : recorded) all += l + "\n";
	float strength = 0;
	int c[2][2] = {{0, 0}, {0, 0}};
	size_t a = 0;
	while (a < all.size())
	{
		const size_t b = all.find('\n', a);
		const std::string line = all.substr(a, b - a);
		a = b + 1;
		char x[40], ux[16], y[40], uy[16] = "";
		int which = -1, n = 0;
		if (line.rfind("Intensity ", 0) == 0)
			strength = (float)vnip_expression_interp_double(line.c_str() + 10, NULL);
		else if ((n = sscanf(line.c_str(), "Rectangle start %39s %15s x %39s %15s", x, ux, y, uy)) >= 3)
			which = 0;
		else if ((n = sscanf(line.c_str(), "Rectangle end %39s %15s x %39s %15s", x, ux, y, uy)) >= 3)
			which = 1;
		if (which < 0) continue;
		const int yu = n == 3 ? UNIT_NOTE : identify_unit(uy);
		c[which][0] = (int)nearbyintf(convert_unit(x, identify_unit(ux), UNIT_PX, t.s, 1, 0, 0));
		c[which][1] = (int)nearbyintf(convert_unit(y, yu, UNIT_PX, t.s, 0, 0, 0));
	}
	paint_rect_abs(NULL, t.s, c[1][0], c[1][1], c[0][0], c[0][1], strength);
}
} // namespace

TEST(RectTool, Factors)
{
	struct
	{
		float intensity;
		int erase;
		float factor;
	} cases[] = {{0.25f, 0, 0.75f}, {0.25f, 1, 1.33333f}, {1.f, 1, 100000.f}, {1.f, 0, 0.f}, {0.f, 1, 1.f}};
	for (const auto &c : cases) EXPECT_FLOAT_EQ(rect_tool_factor(c.intensity, c.erase), c.factor) << c.intensity;
}

TEST(RectTool, CornersInAnyOrderAndTheUndoCopy)
{
	saved_keys keys;
	tool_doc a, b, c;
	int from = -1, to = -1;
	a.s->block_width = 8;
	// Dragged down and to the right of the click, and up and to the left
	paint_rect(NULL, a.s, a.sx(20), a.sy(16), 0, 10, 0, 0.5f, 8, &from, &to);
	paint_rect(NULL, b.s, b.sx(10), b.sy(8), 0, 20, 0, 0.5f, 16, NULL, NULL);
	EXPECT_TRUE(a.same_layer(b));
	EXPECT_EQ(from, 10 * 2 / 8);
	EXPECT_EQ(to, (20 * 2 - 2) / 8);
	// Each frame starts again from the undo copy
	paint_rect(NULL, c.s, c.sx(35), c.sy(3), 1, 10, 0, 0.9f, 8, NULL, NULL);
	paint_rect(NULL, c.s, c.sx(20), c.sy(16), 0, 10, 0, 0.5f, 8, NULL, NULL);
	EXPECT_TRUE(a.same_layer(c));
	float **v = a.doc.layers[0].data, **u = a.doc.undo;
	EXPECT_FLOAT_EQ(v[8][10], u[8][10] * 0.5f);
	EXPECT_FLOAT_EQ(v[15][19], u[15][19] * 0.5f);
	EXPECT_EQ(v[16][19], u[16][19]); // the end row and column are not included
	EXPECT_EQ(v[15][20], u[15][20]);
	EXPECT_EQ(v[7][10], u[7][10]);

	// The pointer still at the click: nothing changes
	tool_doc d;
	paint_rect(NULL, d.s, d.sx(10), d.sy(8), 1, 10, 0, 1.f, 8, NULL, NULL);
	for (int y = 0; y < 30; y++) ASSERT_EQ(memcmp(d.doc.layers[0].data[y], d.doc.undo[y], 40 * sizeof(float)), 0);

	// On a separator nothing happens
	d.add_separator();
	paint_rect(NULL, d.s, d.sx(30), d.sy(20), 1, 10, 0, 1.f, 8, NULL, NULL);
	paint_rect_abs(NULL, d.s, 0, 0, 40, 30, 0.f);
	EXPECT_EQ(d.doc.layers[0].data[10][15], d.doc.undo[10][15]);
}

TEST(RectTool, TheEndIsRoundedAsItIsRecorded)
{
	saved_keys keys;
	key[KEY_HIST_TIME_UNIT] = UNIT_PX;
	key[KEY_HIST_FREQ_POS_UNIT] = UNIT_PX;
	tool_doc a;
	a.listen();
	// Screen x 147 is image column 27 * 39 / 80 = 13.16, screen x 150 is 14.6: rounded to 13 and 15
	mouse_ax = VIEW_X + 30;
	mouse_ay = view_y() + 21; // row 10.15
	EXPECT_EQ(mouse_ax_to_x(80), 15);
	EXPECT_EQ(mouse_ay_to_y(60), 10);
	paint_rect(NULL, a.s, mouse_ax, mouse_ay, 0, 5, 0, 0.25f, 4, NULL, NULL);
	EXPECT_FLOAT_EQ(a.doc.layers[0].data[9][14], a.doc.undo[9][14] * 0.75f);
	EXPECT_EQ(a.doc.layers[0].data[9][15], a.doc.undo[9][15]);
	print_rect_tool_cmd(a.s, 5, 4, mouse_ax_to_x(80), mouse_ay_to_y(60), 0.25f, 0);
	ASSERT_EQ(a.recorded.size(), 3u);
	EXPECT_EQ(a.recorded[0], "Draw rectangle\nIntensity 0.75");
	EXPECT_EQ(a.recorded[1], "Rectangle start 5 px x 4 px");
	EXPECT_EQ(a.recorded[2], "Rectangle end 15 px x 10 px\n");
}

TEST(RectTool, ARecordedRectangleReplaysToTheSamePixels)
{
	saved_keys keys;
	struct
	{
		int time_unit, freq_unit, erase;
		float intensity;
	} cases[] = {{UNIT_SEC, UNIT_HZ, 1, 0.3f}, {UNIT_PERCENT, UNIT_NOTE, 0, 0.37f}, {UNIT_PX, UNIT_PX, 1, 1.f}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << unit_name[c.time_unit] << " " << unit_name[c.freq_unit]);
		key[KEY_HIST_TIME_UNIT] = c.time_unit;
		key[KEY_HIST_FREQ_POS_UNIT] = c.freq_unit;
		tool_doc live, fresh;
		live.listen();
		paint_rect(NULL, live.s, live.sx(33), live.sy(2), c.erase, 7, 0, c.intensity, 25, NULL, NULL);
		print_rect_tool_cmd(live.s, 7, 25, 33, 2, c.intensity, c.erase);
		ASSERT_EQ(live.recorded.size(), 3u);
		if (c.freq_unit == UNIT_NOTE)
		{
			EXPECT_EQ(live.recorded[1].find(" note"), std::string::npos);
		}
		replay_rect(live.recorded, fresh);
		EXPECT_TRUE(live.same_layer(fresh));
		EXPECT_NE(live.doc.layers[0].data[10][20], live.doc.undo[10][20]);
	}
}

TEST(MoveTool, ShiftHintAndCommand)
{
	saved_keys keys;
	key[KEY_HIST_TIME_UNIT] = UNIT_SEC;
	key[KEY_HIST_FREQ_DIM_UNIT] = UNIT_ST;
	tool_doc a, b;
	a.listen();
	a.s->freq_min = b.s->freq_min = 50.f;
	a.s->freq_max = b.s->freq_max = 6400.f; // 7 octaves over 29 rows
	char hint[2048] = "";
	move_tool_layer(a.s, hint, 3, -2);
	move_tool_layer_abs(b.s, 3, -2);
	EXPECT_TRUE(a.same_layer(b));
	char want[128];
	snprintf(want, sizeof want, "Moving by %.2f semitones, %.3f seconds", 2 * 12. * 7 / 29, 0.03);
	EXPECT_STREQ(hint, want);
	print_move_tool_cmd(a.s, 3, -2);
	ASSERT_EQ(a.recorded.size(), 1u);
	char cmd[128];
	snprintf(cmd, sizeof cmd, "Move layer +0.03 sec x %+g st", (float)(2 * 12. * 7 / 29));
	EXPECT_EQ(a.recorded[0], cmd);

	// With Shift a diagonal of equal screen length keeps only y; a longer x keeps only x
	key[KEY_SHIFT] = 1;
	tool_doc c, d;
	c.listen();
	c.doc.view_w = 78; // 2 screen pixels per image pixel both ways
	c.doc.view_h = 58;
	move_tool_layer(c.s, hint, 5, -5);
	move_tool_layer_abs(d.s, 0, -5);
	EXPECT_TRUE(c.same_layer(d));
	move_tool_layer(c.s, hint, 10, 2);
	move_tool_layer_abs(d.s, 10, 0);
	EXPECT_TRUE(c.same_layer(d));
	print_move_tool_cmd(c.s, 10, 2);
	EXPECT_EQ(c.recorded.back(), "Move layer +0.1 sec x -0 st");
	key[KEY_SHIFT] = 0;

	// A linear scale speaks of Hz; a move beyond the width leaves nothing
	c.s->logbase = 1.f;
	move_tool_layer(c.s, hint, 50, -29);
	snprintf(want, sizeof want, "Moving by %.2f Hz, %.3f seconds", (6400. - 50.) * 29 / 29, 0.5);
	EXPECT_STREQ(hint, want);
	for (int y = 0; y < 30; y++)
		for (int x = 0; x < 40; x++) ASSERT_EQ(c.doc.layers[0].data[y][x], 0.f);
}
