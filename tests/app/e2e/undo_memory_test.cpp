// An edit whose undo copy cannot be had is refused and changes nothing: the real editor, run on a machine that holds
// its document but not one more plane of that size, refuses the drawing line with its number, fails the batch, keeps
// the undo it held and saves the picture as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/commands/os.h"
#include "app/document/layers.h"
#include "app/main/frame_strokes.h"
#include "app/ui/overlays.h"
#include "stb_image.h"
#include "stb_image_write.h"
#include "support/editor_run.h"
#include "support/headless_frame.h"
#include "support/interp_fixture.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace
{

constexpr int W = 4096, H = 4096;                 // a plane of 64 MB
constexpr long long PLANE = (long long)W * H * 4; // its pixels (the row pointers are beside them)

// A dark w x h picture with a bright diagonal (diagonal) or a bright row at h / 4 (row), written as dir/name.
bool picture(const std::string &dir, const char *name, bool diagonal, int w = W, int h = H)
{
	std::vector<unsigned char> px((size_t)w * h, 16);
	for (int x = 0; x < w; x++)
		px[diagonal ? (size_t)(x * (h - 1) / (w - 1)) * w + x : (size_t)(h / 4) * w + x] = 255;
	return stbi_write_png((dir + "/" + name).c_str(), w, h, 1, px.data(), w) != 0;
}

struct grey
{
	int w = 0, h = 0;
	std::vector<unsigned char> px;
	bool ok() const { return w == W && h == H; }
	int at(int x, int y) const { return px[(size_t)y * w + x]; }
};

grey load(const std::string &path)
{
	grey g;
	int n = 0;
	unsigned char *p = stbi_load(path.c_str(), &g.w, &g.h, &n, 1);
	if (p) g.px.assign(p, p + (size_t)g.w * g.h);
	stbi_image_free(p);
	return g;
}

// The picture a.png opened, b.png imported over it as a layer of its own, that layer deleted (the edit that works,
// which Undo takes back), then middle (the lines 4 on), Undo, the picture saved as out and Quit.
std::string script(const std::string &middle, const char *out)
{
	return "Open \"a.png\"\nImport \"b.png\"\nDelete layer\n" + middle + "Undo\nSave \"" + out + "\"\nQuit\n";
}

struct UndoMemory : testing::Test
{
	std::string dir = vn_test_tmpdir("undo_memory");
	removed_at_end cleanup{dir};

	run_result run(const std::string &text, const std::vector<std::pair<std::string, std::string>> &env = {})
	{
		vn_test_write_file(dir + "/run.gqa", text);
		return run_editor(dir, {"--script", "run.gqa"}, nullptr, "dummy", nullptr, env);
	}
};

} // namespace

// A drawing line whose undo buffer does not fit is refused with its number and fails the batch; the lines after it
// run on the document as it was: Undo still takes back the deletion before it, and the saved picture is the one
// the same lines make without the refused one.
TEST_F(UndoMemory, ARefusedDrawingLineKeepsTheDocumentAndItsUndo)
{
	ASSERT_TRUE(picture(dir, "a.png", true) && picture(dir, "b.png", false)) << "the pictures cannot be written";
	// the lines without the drawing one, with all the memory there is: the picture to compare with, and the size
	// the editor is resident at with the document
	const run_result ref = run(script("", "ref.png"), {asan_no_quarantine()});
	ASSERT_EQ(ref.status, 0) << ref.err.substr(0, 3000);
	const grey want = load(dir + "/ref.png");
	ASSERT_TRUE(want.ok()) << "no reference picture\n" << ref.err.substr(0, 3000);
	ASSERT_EQ(want.at(W / 2, H / 4), want.at(W / 2, W / 2)) << "the deleted layer did not come back";
	ASSERT_GT(want.at(W / 2, H / 4), want.at(W / 2, H / 2 + 7)) << "the picture is not the layers'";

	// a machine on which about half a plane is left beside the document: the document (its checks count the
	// planes it makes) still opens, the undo buffer does not fit; a run that landed beside that tries again
	// halfway to the size that missed on the other side
	long long room = PLANE / 2, fits = -1, too_small = -1;
	bool refused_seen = false;
	std::string tried;
	for (int attempt = 0; attempt < 6 && !refused_seen; attempt++)
	{
		const std::string machine = vn_test_machine_leaving_held(room, ref.peak_kib * 1024LL);
		SCOPED_TRACE("a machine of " + machine + " B, about " + std::to_string(room >> 20) + " MB left");
		unlink((dir + "/o.png").c_str());
		const run_result r =
		    run(script("Operation invert\n", "o.png"), {asan_no_quarantine(), {"VN_PHYSICAL_MEMORY", machine}});
		ASSERT_LT(r.status, 128) << "killed by a signal\n" << r.err.substr(0, 3000);
		ASSERT_EQ(r.err.find("ERROR: AddressSanitizer"), std::string::npos) << r.err.substr(0, 3000);
		tried +=
		    std::to_string(room >> 20) + " MB: exit " + std::to_string(r.status) + "\n" + r.err.substr(0, 600);
		if (r.status == 0)
		{
			fits = room; // the undo buffer fitted
			room = too_small >= 0 ? (room + too_small) / 2 : room - PLANE / 2;
			continue;
		}
		ASSERT_EQ(r.status, 1) << r.err.substr(0, 3000);
		if (r.err.find("run.gqa:4: Operation refused") == std::string::npos)
		{
			// the document itself did not fit: said, and nothing after
			ASSERT_NE(r.err.find("memory"), std::string::npos) << r.err.substr(0, 3000);
			ASSERT_EQ(r.err.find("run.gqa:4:"), std::string::npos) << r.err.substr(0, 3000);
			too_small = room;
			room = fits >= 0 ? (room + fits) / 2 : room + PLANE / 2;
			continue;
		}
		refused_seen = true;
		RecordProperty("machine sizes tried", tried);
		EXPECT_NE(r.err.find("memory"), std::string::npos) << "the refusal does not say why\n" << r.err;
		EXPECT_EQ(r.err.find("run.gqa:5:"), std::string::npos) << "Undo did not undo the deletion\n" << r.err;
		const grey got = load(dir + "/o.png");
		ASSERT_TRUE(got.ok()) << "no picture saved\n" << r.err.substr(0, 3000);
		EXPECT_TRUE(got.px == want.px) << "the picture is not the document as it was\n"
		                               << r.err.substr(0, 3000);
	}
	EXPECT_TRUE(refused_seen) << "no machine size refused the undo buffer alone; tried:\n" << tried;
}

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

// In the window, a spray stroke drawn with the pointer over the picture when its undo buffer does not fit: refused
// in a box at the press, nothing painted while the button is held, nothing recorded, and Undo still takes back the
// New Layer before it.
TEST_F(UndoMemoryWindow, ARefusedStrokeIsSaidInABoxAndLeavesThePicture)
{
	ASSERT_TRUE(picture(dir, "p.png", true, 2000, 1000)); // a plane of 8 MB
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
