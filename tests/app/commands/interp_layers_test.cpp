// Layer, drawing and operation commands of the interpreter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/document/blend_modes.h"
#include "app/document/layers.h"
#include "app/ui/tool_pointer.h"
#include "app/document/rect_tool.h"
#include "app/document/spray.h"
#include "app/commands/recording.h"
#include "app/commands/units.h"
#include "support/interp_fixture.h"
#include "vantorlib/core/memory.h"

namespace
{
// Runs every line of a text (several lines at once, as the recorder hands them over).
void run_text(interp_fixture &f, const std::string &text)
{
	std::istringstream in(text);
	std::string l;
	while (std::getline(in, l)) f.run(l);
}

struct quiet
{
	quiet() { testing::internal::CaptureStderr(); }
	std::string text() { return testing::internal::GetCapturedStderr(); }
};
} // namespace

TEST(InterpLayers, StackCommands)
{
	interp_fixture f;
	f.run("Dimensions 4 px x 3 px");
	f.run("New layer \"a\""); // no selection: at the bottom
	f.run("New separator \"s\"");
	f.run("Selected layer 0");
	f.run("New layer \"b\""); // just above the selected
	ASSERT_EQ(f.doc.count, 3);
	EXPECT_STREQ(f.layer(0)->name, "a");
	EXPECT_STREQ(f.layer(1)->name, "b");
	EXPECT_STREQ(f.layer(2)->name, "s");
	EXPECT_EQ(f.layer(2)->data, nullptr);

	// absolute, relative (+n, -n) and rounded (ties to even) selections; out of range they are limited to the
	// layers with a note, and the line is not refused
	EXPECT_EQ(f.doc.selected, 1);
	struct select_case
	{
		const char *text;
		int from, want;
		const char *said; // the note, "" for none
	};
	const select_case selections[] = {
	    {"2", 0, 2, ""},
	    {"+1", 0, 1, ""},
	    {"-1", 2, 1, ""},
	    {"0.5", 2, 0, ""},
	    {"1.5", 0, 2, ""},
	    {"99", 1, 2, "there is no layer 99, the layers are 0 to 2; layer 2 is selected"},
	    {"-5", 2, 0, "there is no layer -3, the layers are 0 to 2; layer 0 is selected"},
	    {"+7", 1, 2, "there is no layer 8, the layers are 0 to 2; layer 2 is selected"},
	    {"-1", 0, 0, "there is no layer -1, the layers are 0 to 2; layer 0 is selected"},
	};
	for (const select_case &c : selections)
	{
		SCOPED_TRACE(c.text);
		f.doc.selected = c.from;
		quiet q;
		f.run(std::string("Selected layer ") + c.text);
		EXPECT_EQ(f.doc.selected, c.want);
		EXPECT_FALSE(interp_line_refused());
		const std::string said = q.text();
		if (*c.said)
			EXPECT_NE(said.find(std::string("Selected layer: ") + c.said), std::string::npos) << said;
		else
			EXPECT_EQ(said, "");
	}
	f.doc.selected = 0;
	quiet q;
	f.run("Selected layer nan");
	f.run("Selected layer 0/0");
	EXPECT_EQ(f.doc.selected, 0);
	EXPECT_NE(q.text().find("not a layer number"), std::string::npos);

	f.layer(0)->data[1][1] = 3.f;
	f.layer(0)->orig = (float **)calloc_2d_contig(3, 4, sizeof(float));
	f.layer(0)->orig_w = 4;
	f.layer(0)->orig_h = 3;
	f.run("Duplicate layer");
	ASSERT_EQ(f.doc.count, 4);
	EXPECT_EQ(f.doc.selected, 1);
	EXPECT_EQ(f.layer(1)->data[1][1], 3.f);
	EXPECT_NE(f.layer(1)->data, f.layer(0)->data);
	EXPECT_NE(f.layer(1)->orig, nullptr);
	EXPECT_STREQ(f.layer(1)->name, "Layer 3");

	f.run("Merge down layer"); // the copy (mode addition) into layer 0
	ASSERT_EQ(f.doc.count, 3);
	EXPECT_EQ(f.doc.selected, 0);
	EXPECT_FLOAT_EQ(f.layer(0)->data[1][1], 6.f);

	f.run("Merge all to new layer");
	ASSERT_EQ(f.doc.count, 4);
	EXPECT_EQ(f.doc.selected, 3);
	EXPECT_FLOAT_EQ(f.layer(3)->data[1][1], 6.f);
	f.run("Delete layer");
	EXPECT_EQ(f.doc.count, 3);
	EXPECT_EQ(f.doc.selected, 2);
	f.run("Rename layer \"new \\\"name\\\"\"");
	EXPECT_STREQ(f.layer(2)->name, "new \"name\"");
	f.run("Turn layer off");
	EXPECT_EQ(f.layer(2)->off, 1);

	// Merge all needs the composite; no layers: no selection
	f.run("Clear image");
	f.run("Merge all to new layer");
	EXPECT_EQ(f.doc.count, 0);
	f.run("Selected layer 0");
	EXPECT_EQ(f.doc.selected, -1);
}

// A replay of 2,000 selections copies nothing into the undo buffer; Undo then takes back the next edit of the layer
// selected last and leaves the other alone, and right after a selection there is nothing to undo.
TEST(InterpLayers, SelectionsCopyNothingAndUndoTakesBackTheNextEdit)
{
	interp_fixture f;
	f.run("Dimensions 64 px x 32 px");
	f.run("New layer \"a\"");
	f.run("New layer \"b\"");
	const int64_t plane = 64 * 32 * (int64_t)sizeof(float);
	for (int y = 0; y < 32; y++)
		for (int x = 0; x < 64; x++) f.layer(0)->data[y][x] = 0.5f, f.layer(1)->data[y][x] = 0.25f;
	static const char *const pick[4] = {"Selected layer 0\n", "Selected layer +1\n", "Selected layer -1\n",
	                                    "Selected layer 1\n"};
	std::string lines;
	for (int i = 0; i < 2000; i++) lines += pick[i % 4];
	const int64_t before = layer_undo_bytes_copied.load();
	f.replay(lines + "Selected layer 0\n");
	EXPECT_EQ(layer_undo_bytes_copied.load() - before, 0);
	ASSERT_EQ(f.doc.selected, 0);

	quiet q;
	f.run("Undo"); // nothing edited since the selection
	EXPECT_NE(q.text().find("Undo: there is nothing to undo"), std::string::npos);
	EXPECT_FLOAT_EQ(f.layer(0)->data[5][5], 0.5f);
	EXPECT_FLOAT_EQ(f.layer(1)->data[5][5], 0.25f);
	f.run("Multiply layer by 3");
	EXPECT_EQ(layer_undo_bytes_copied.load() - before, plane); // the edit's own copy, once
	EXPECT_FLOAT_EQ(f.layer(0)->data[5][5], 1.5f);
	f.run("Undo");
	EXPECT_FLOAT_EQ(f.layer(0)->data[5][5], 0.5f);
	EXPECT_FLOAT_EQ(f.layer(1)->data[5][5], 0.25f);
	f.run("Undo"); // and again
	EXPECT_FLOAT_EQ(f.layer(0)->data[5][5], 1.5f);
	// the edit of one layer is never undone into another
	f.run("Selected layer 1");
	f.run("Undo");
	EXPECT_FLOAT_EQ(f.layer(1)->data[5][5], 0.25f);
	EXPECT_FLOAT_EQ(f.layer(0)->data[5][5], 1.5f);
}

TEST(InterpLayers, LayerLimit)
{
	interp_fixture f;
	f.run("Dimensions 1 px x 1 px");
	for (int i = 0; i < DOC_MAX_LAYERS; i++) f.run("New separator \"s\"");
	ASSERT_EQ(f.doc.count, DOC_MAX_LAYERS);
	f.redraw = 0;
	f.doc.redraw_state = 0;
	testing::internal::CaptureStderr();
	f.run("New layer \"one too many\"");
	f.run("Duplicate layer");
	f.run("Merge all to new layer");
	const std::string said = testing::internal::GetCapturedStderr();
	for (const char *what : {"New layer refused", "Duplicate layer refused", "Merge all to new layer refused"})
		EXPECT_NE(said.find(std::string(what) + ": a document holds at most 8192 layers"), std::string::npos)
		    << said;
	EXPECT_EQ(f.doc.count, DOC_MAX_LAYERS);
	EXPECT_EQ(interp.ctx, CTX_NONE);
	EXPECT_EQ(f.doc.redraw_state.load(), 0); // refused lines do not refresh
}

TEST(InterpLayers, PropertiesOfTheSelectedLayer)
{
	interp_fixture f;
	f.run("Dimensions 4 px x 3 px");
	f.run("New layer \"a\"");
	const struct
	{
		const char *text;
		int mode;
	} names[] = {{"convolution looped", 13}, {"horizontal propagation looped", 11}, {"addition", 0}};
	for (auto &c : names)
	{
		f.run(std::string("Blending ") + c.text);
		EXPECT_EQ(f.layer(0)->blend, c.mode) << c.text;
	}
	quiet q;
	f.run("Blending nonsense");
	EXPECT_NE(q.text().find("Blending mode \"nonsense\" unknown for layer \"a\""), std::string::npos);
	EXPECT_EQ(f.layer(0)->blend, 0);

	for (int y = 0; y < 3; y++)
		for (int x = 0; x < 4; x++) f.layer(0)->data[y][x] = 0.25f * (x + 1);
	f.run("Gamma 2");
	EXPECT_FLOAT_EQ(f.layer(0)->data[0][1], 0.25f);
	f.run("Gamma 1");
	EXPECT_NEAR(f.layer(0)->data[0][1], 0.5f, 1e-6);
	quiet q2;
	f.run("Gamma 0");
	f.run("Gamma -1");
	f.run("Gamma inf");
	EXPECT_NE(q2.text().find("Gamma: a positive number"), std::string::npos);
	EXPECT_FLOAT_EQ(f.layer(0)->gamma, 1.f);
	EXPECT_NEAR(f.layer(0)->data[0][1], 0.5f, 1e-6);

	f.run("Central convolution point 2 px , 1 px");
	EXPECT_EQ(f.layer(0)->conv_x, 2);
	EXPECT_EQ(f.layer(0)->conv_y, 1);
	EXPECT_EQ(f.layer(0)->conv_set, 1);

	f.run("Multiply layer by 2");
	EXPECT_NEAR(f.layer(0)->data[0][1], 1.f, 1e-6);
	f.run("Undo");
	EXPECT_NEAR(f.layer(0)->data[0][1], 0.5f, 1e-6);
	f.run("Undo");
	EXPECT_NEAR(f.layer(0)->data[0][1], 1.f, 1e-6);
}

TEST(InterpLayers, OperationsAndMovesRecordNothingThemselves)
{
	interp_fixture f;
	f.run("Dimensions 4 px x 3 px");
	f.run("New layer \"a\"");
	f.run("New layer \"b\"");
	f.layer(1)->data[0][0] = 1.f;
	f.ed.lines.clear();
	f.run("Operation horizontal flip");
	EXPECT_EQ(f.layer(1)->data[0][3], 1.f);
	EXPECT_EQ(f.layer(1)->data[0][0], 0.f);
	f.run("Move layer down");
	EXPECT_EQ(f.doc.selected, 0);
	EXPECT_STREQ(f.layer(0)->name, "b");
	f.run("Move layer +1 px x -1 px"); // upwards positive: one row down
	EXPECT_EQ(f.layer(0)->data[1][3], 0.f);
	EXPECT_TRUE(f.ed.lines.empty()) << f.ed.lines[0];
	EXPECT_EQ(key[KEY_REPLAYING].load(), 0);
	f.run("Operation nothing known"); // an undo copy only
	EXPECT_EQ(interp.ctx, CTX_LAYER);
}

// A stroke and a rectangle, recorded as the tools record them, paint what the tools paint.
TEST(InterpLayers, RecordedStrokeAndRectangleReplayBitForBit)
{
	interp_fixture a, b;
	for (interp_fixture *f : {&a, &b})
	{
		f->run("Dimensions 100 px x 60 px");
		f->run("New layer \"l\"");
		for (int y = 0; y < 60; y++)
			for (int x = 0; x < 100; x++) f->layer(0)->data[y][x] = 0.5f;
	}
	run_text(a, "Draw dark spray\nPoint size 7.425 px x 7.375 px\nUnits px,px\nPoint intensity 0.25\nHarmonics 0\n"
	            "Lines\n24.75   \t14.75   \tT+0.016s\n29.7    \t15.2417 \tT+0.017s\n");
	paint_point_abs(NULL, b.s, 0, 0, 0, 1, 24.75f, 14.75f, 7.425f, 7.375f, 0.25f);
	paint_point_abs(NULL, b.s, 0, 0, 0, 0, 29.7f, 15.2417f, 7.425f, 7.375f, 0.25f);

	// The rectangle tool's own record of a rectangle
	interp_ed->lines.clear(); // the hooks of the fixture made last
	key[KEY_HIST_TIME_UNIT] = UNIT_SEC;
	key[KEY_HIST_FREQ_POS_UNIT] = UNIT_HZ;
	print_rect_tool_cmd(a.s, 10, 40, 30, 50, 0.6f, 0);
	std::string rect;
	for (const std::string &l : interp_ed->lines) rect += l + "\n";
	ASSERT_NE(rect.find("Rectangle end"), std::string::npos) << rect;
	run_text(a, rect);
	paint_rect_abs(NULL, b.s, 30, 50, 10, 40, rect_tool_factor(0.6f, 0));

	for (int y = 0; y < 60; y++)
		ASSERT_EQ(memcmp(a.layer(0)->data[y], b.layer(0)->data[y], 100 * sizeof(float)), 0) << y;
	EXPECT_NE(a.layer(0)->data[15][25], 0.5f);
	EXPECT_NE(a.layer(0)->data[45][20], 0.5f);
}

TEST(InterpLayers, RectangleLinesInAnyOrderAndOutsideTheirContext)
{
	interp_fixture f;
	f.run("Dimensions 10 px x 10 px");
	f.run("New layer \"l\"");
	for (int y = 0; y < 10; y++)
		for (int x = 0; x < 10; x++) f.layer(0)->data[y][x] = 1.f;
	f.run("Rectangle start 0 px x 0 px"); // outside the context: ignored
	f.run("12 3 T+0.1s");                 // a point before any Draw: ignored
	EXPECT_EQ(f.layer(0)->data[1][1], 1.f);
	f.run("Draw rectangle");
	f.run("Rectangle end 4 px x 4 px");
	f.run("Rectangle start 0 px x 0 px");
	EXPECT_EQ(f.layer(0)->data[1][1], 1.f);
	f.run("Intensity 0.5"); // the last of the three paints it
	EXPECT_FLOAT_EQ(f.layer(0)->data[1][1], 0.5f);
	EXPECT_FLOAT_EQ(f.layer(0)->data[5][5], 1.f);
	// A Units line with an overlong unit is bounded
	f.run("Draw dark spray");
	f.run("Units " + std::string(500, 'p') + "," + std::string(500, 'x'));
	EXPECT_EQ(interp.ctx, CTX_SPRAY);
}
