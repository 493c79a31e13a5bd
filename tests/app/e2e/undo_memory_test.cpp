// An edit whose undo copy cannot be had is refused and changes nothing: with the document made and too little memory
// left for its undo buffer, a drawing line is refused with its number and fails the batch, the undo held is kept,
// and in the window a stroke is refused in a box at its press.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/commands/os.h"
#include "app/document/layers.h"
#include "app/main/frame_strokes.h"
#include "app/ui/overlays.h"
#include "stb_image_write.h"
#include "support/headless_frame.h"
#include "support/interp_fixture.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace
{

// The layers' records and a weighted sum of their pixels, and what Undo holds.
struct doc_state
{
	int count, selected, undo_kind;
	std::vector<float **> planes;
	double sum;
	bool operator==(const doc_state &) const = default;
};

doc_state state_of(const layered_image_t &d)
{
	doc_state st{d.count, d.selected, d.undo_kind, {}, 0.};
	for (int i = 0; i < d.count; i++)
	{
		st.planes.push_back(d.layers[i].data);
		for (int y = 0; d.layers[i].data && y < d.height; y++)
			for (int x = 0; x < d.width; x++) st.sum += d.layers[i].data[y][x] * (1. + i + 1e-3 * x);
	}
	return st;
}

struct UndoMemoryWindow : HeadlessFrameTest
{
};

// A dark w x h picture with a bright diagonal, written as dir/name.
bool picture(const std::string &dir, const char *name, int w, int h)
{
	std::vector<unsigned char> px((size_t)w * h, 16);
	for (int x = 0; x < w; x++) px[(size_t)(x * (h - 1) / (w - 1)) * w + x] = 255;
	return stbi_write_png((dir + "/" + name).c_str(), w, h, 1, px.data(), w) != 0;
}

// Between the lines of a replay: after the third, the machine leaves this process about 1 MB.
int lines_run = 0;
int leave_little_after_three(double)
{
	if (++lines_run == 3) setenv("VN_PHYSICAL_MEMORY", vn_test_machine_leaving(1 << 20).c_str(), 1);
	return 0;
}

} // namespace

// Each line that edits the layer's pixels, refused when its undo buffer does not fit: said as the line's refusal,
// nothing of the layers changed, and Undo still takes back the New layer before them.
TEST(UndoMemoryLines, EachDrawingLineIsRefusedAndChangesNothing)
{
	interp_fixture f;
	f.run("Dimensions 2000 px x 1000 px");
	f.run("New layer \"under\"");
	f.run("New layer \"over\"");
	for (int x = 0; x < 2000; x++) f.layer(0)->data[x % 1000][x] = 1.f, f.layer(1)->data[500][x] = 0.5f;
	const doc_state before = state_of(f.doc);
	ASSERT_EQ(before.undo_kind, UNDO_INSERTED);
	ASSERT_EQ(f.doc.undo, nullptr);
	const int64_t copied = layer_undo_bytes_copied;
	const struct
	{
		std::vector<const char *> lines; // the last one is refused
		const char *said;
	} cases[] = {
	    {{"Operation invert"}, "Operation refused"},
	    {{"Move layer +3 px x +2 px"}, "Move layer refused"},
	    {{"Multiply layer by 2"}, "Multiply layer by refused"},
	    {{"Gamma 2"}, "Gamma refused"},
	    {{"Merge down layer"}, "Merge down layer refused"},
	    {{"Draw rectangle", "Rectangle start 10 px x 10 px", "Rectangle end 90 px x 90 px", "Intensity 0.5"},
	     "Rectangle refused"},
	    {{"Draw dark spray"}, "Draw refused"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.said);
		testing::internal::CaptureStderr();
		{
			vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", vn_test_machine_leaving(1 << 20).c_str());
			for (const char *line : c.lines) f.run(line);
		}
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_TRUE(interp_line_refused()) << err;
		EXPECT_NE(err.find(c.said), std::string::npos) << err;
		EXPECT_NE(err.find("memory"), std::string::npos) << err;
		EXPECT_TRUE(state_of(f.doc) == before) << "the layers changed\n" << err;
	}
	// the refused spray's points paint nothing, and are no refusal of their own
	f.run("Point size 20 px x 20 px");
	f.run("100 120 T+0s");
	EXPECT_FALSE(interp_line_refused());
	EXPECT_TRUE(state_of(f.doc) == before) << "the refused spray painted";
	EXPECT_EQ(layer_undo_bytes_copied.load(), copied);
	EXPECT_EQ(layer_undo(&f.doc), 1);
	EXPECT_EQ(f.doc.count, 1) << "Undo did not take back the new layer";
}

// A batch whose drawing line cannot take its undo buffer: that line is refused with its number and fails the batch,
// and the lines after it run on the document as it was: Undo takes back the New layer before it.
TEST(UndoMemoryLines, ABatchRefusesTheLineAndGoesOnWithTheDocumentAsItWas)
{
	interp_fixture f;
	const int failed_before = interp_script_refused;
	vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", nullptr);
	lines_run = 0;
	interp.between_lines = leave_little_after_three;
	testing::internal::CaptureStderr();
	f.replay("Dimensions 2000 px x 1000 px\nNew layer \"under\"\nNew layer \"over\"\nOperation invert\nUndo\n",
	         LINES_SCRIPT);
	const std::string err = testing::internal::GetCapturedStderr();
	interp.between_lines = nullptr;
	EXPECT_EQ(interp.refused, std::vector<int64_t>{4}) << err;
	EXPECT_NE(err.find("test.gqa:4: Operation refused: "), std::string::npos) << err;
	EXPECT_NE(err.find("memory"), std::string::npos) << err;
	EXPECT_EQ(interp_script_refused - failed_before, 1) << "the batch would not fail\n" << err;
	EXPECT_EQ(f.doc.count, 1) << "Undo did not take back the new layer\n" << err;
	EXPECT_EQ(f.doc.undo, nullptr);
	double sum = 0.;
	for (int y = 0; y < f.doc.height; y++)
		for (int x = 0; x < f.doc.width; x++) sum += f.doc.layers[0].data[y][x];
	EXPECT_EQ(sum, 0.) << "the refused line changed the layer";
}

// In the window, a spray stroke drawn with the pointer over the picture when its undo buffer does not fit: refused
// in a box at the press, nothing painted while the button is held, nothing recorded, and Undo still takes back the
// New Layer before it.
TEST_F(UndoMemoryWindow, ARefusedStrokeIsSaidInABoxAndLeavesThePicture)
{
	ASSERT_TRUE(picture(dir, "p.png", 2000, 1000)); // a plane of 8 MB
	script("ok\n");
	for (std::string text, title; message_box_due_take(&text, &title);) // boxes other tests left queued
		;
	start({dir + "/p.png"});
	ASSERT_TRUE(wait_for_load());
	choose_entry("Layers", "New Layer"); // the edit that works, which Undo takes back
	frames(2);
	ASSERT_EQ(f->doc.count, 2);
	ASSERT_EQ(f->doc.undo, nullptr) << "the undo buffer was made before the stroke";
	click_control(17); // the dark spray
	ASSERT_EQ(mouse_function.load(), TOOL_DARK);
	const doc_state before = state_of(f->doc);
	const layered_image_t &d = f->doc;
	const int x = d.view_x + d.view_w / 2, y = f->menu_bar_h + d.view_y + d.view_h / 2;
	{
		vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", vn_test_machine_leaving(1 << 20).c_str());
		out.clear();
		move_to(x, y);
		button(1);
		for (int i = 1; i <= 5; i++) move_to(x + 10 * i, y + 3 * i);
		button(0);
		EXPECT_TRUE(frames_until(
		    "the stroke's box", [&] { return out.find("Stroke failed: ") != std::string::npos; },
		    [&] { return out; }));
		frames(3);
		EXPECT_EQ(f->stroke.tool, TOOL_CURSOR) << "the refused stroke did not end";
	}
	EXPECT_TRUE(state_of(f->doc) == before) << "the refused stroke changed the document\n" << out;
	EXPECT_EQ(headless_history().find("spray"), std::string::npos) << headless_history();

	mouse_function = TOOL_CURSOR;
	choose_entry("Edit", "Undo");
	frames(2);
	EXPECT_EQ(f->doc.count, 1) << "Undo did not take back the new layer";
}
