// Status files, history copies and replays with the hand-over to the running history.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/layers.h"
#include "app/commands/archive.h"
#include "app/commands/recording.h"
#include "support/interp_fixture.h"
#include "support/recorded_history.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/sound_read.h"

namespace
{
// Builds an h x w block of distinct values with NaN on the diagonal, so a save that loses NaNs,
// swaps rows with columns or shifts a cell shows up. For base 1, row 1 column 2 holds 1 + 0.74 -
// 1.3 = 0.44. The caller owns the block; the tests hand it to a document or a layer.
float **grid(int h, int w, float base)
{
	float **a = (float **)calloc_2d_contig((size_t)h, (size_t)w, sizeof(float));
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) a[y][x] = base + 0.37f * x - 1.3f * y + (x == y ? NAN : 0.f);
	return a;
}

// Compares bytes and not floats, because NaN never equals itself and the diagonal of grid would
// fail an ordinary comparison. It also tells 0 from -0. Both blocks must have at least h rows of w
// floats.
bool same_block(float **a, float **b, int h, int w)
{
	for (int y = 0; y < h; y++)
		if (memcmp(a[y], b[y], (size_t)w * sizeof(float)) != 0) return false;
	return true;
}

// The document rendered as noise from a fixed seed
std::vector<float> rendered(interp_fixture &f, const std::string &path)
{
	// The seed has to be set right before the Save: the sound is made from random noise, and two
	// renderings can be compared sample by sample only when both start from the same point of the
	// random sequence.
	wrsrand(7);
	f.run("Save \"" + path + "\"");
	size_t frames = 0;
	int ch = 0, rate = 0;
	float *x = load_sound_fl32_select_chan(path.c_str(), &frames, &ch, &rate, 0);
	// A file that cannot be loaded gives x as NULL, and the range is then empty instead of reading
	// from a null pointer. Callers must therefore check the size before they take two equal
	// results as proof.
	std::vector<float> v(x, x + (x ? frames : 0));
	free(x);
	return v;
}
} // namespace

TEST(Archive, StatusRoundTripBitForBit)
{
	interp_fixture f;
	f.run("Frequency range 30 Hz - 15000 Hz");
	f.run("Time resolution 80 px/s");
	f.run("Dimensions 9 px x 5 px");
	f.run("New layer \"first \\\"one\\\"\"");
	f.run("New separator \"group\"");
	f.run("New layer \"second\"");
	// The blending, gamma, convolution point and off commands act on the selected layer, which is
	// the one just added, index 2. The separator at index 1 is selected by hand further down to
	// get its own blending.
	f.run("Blending convolution looped");
	f.run("Gamma 0.5");
	f.run("Central convolution point 3 px , 2 px");
	f.run("Turn layer off");
	f.run("Selected layer 1");
	f.run("Blending horizontal propagation looped");
	f.run("Selected layer 0");
	// The blocks are replaced directly because no command can paint such values. The old block is
	// freed first, and the new one must keep the document's 5 rows of 9 columns.
	free_2d(f.layer(0)->data, 1);
	f.layer(0)->data = grid(5, 9, 1.f);
	free_2d(f.layer(2)->data, 1);
	f.layer(2)->data = grid(5, 9, -2.f);
	// This original is 3 rows by 4 columns, unlike the 5 x 9 document, so the status file has to
	// carry its size separately. A reader that assumed the document's size would fail the
	// comparison below.
	f.layer(2)->orig = grid(3, 4, 7.f);
	f.layer(2)->orig_w = 4;
	f.layer(2)->orig_h = 3;
	f.doc.orig_image = grid(5, 9, 0.5f);
	f.doc.orig_w = 9;
	f.doc.orig_h = 5;
	orig_snd = (float *)calloc(1000, sizeof(float));
	orig_len = 1000;
	for (int i = 0; i < 1000; i++) orig_snd[i] = sinf(i * 0.1f);
	key[KEY_LIVE_SYNTH] = 1;

	const std::string path = f.dir + "/status.gqa";
	ASSERT_EQ(save_archive_status(path.c_str(), f.s, ""), 1);
	const std::string text = vn_test_read_file(path);
	// No scale command was run above, so the file must not mention a scale. The empty title passed
	// to the save comes out as a single space between the quotes.
	EXPECT_EQ(text.find("Frequency scale"), std::string::npos);
	EXPECT_NE(text.find("Title \" \"\n"), std::string::npos);
	EXPECT_NE(text.find("Synthesis live\n"), std::string::npos);
	EXPECT_NE(text.find("Turn layer off\n"), std::string::npos);

	interp_fixture g;
	// Gives the second fixture a history file in its own folder before the load, since the replay
	// appends its lines to the running history and the end of this test reads them back.
	own_history h(g.dir, false);
	load_archive(path.c_str(), g.s, g.title, NULL, &g.redraw, LINES_FROM_ELSEWHERE);
	ASSERT_EQ(g.doc.count, 3);
	EXPECT_EQ(g.doc.width, 9);
	EXPECT_FLOAT_EQ(g.s->freq_min, 30.f);
	EXPECT_FLOAT_EQ(g.s->pps, 80.f);
	EXPECT_EQ(g.doc.selected, 0);
	for (int i = 0; i < 3; i++)
	{
		const layer_t *a = &f.doc.layers[i], *b = &g.doc.layers[i];
		EXPECT_STREQ(a->name, b->name) << i;
		EXPECT_EQ(a->blend, b->blend) << i;
		EXPECT_EQ(a->gamma, b->gamma) << i;
		EXPECT_EQ(a->conv_set, b->conv_set) << i;
		EXPECT_EQ(a->conv_x, b->conv_x) << i;
		EXPECT_EQ(a->off, b->off) << i;
		// Presence is compared before content: a layer without a pixel block must come back
		// without one, and only then are the 5 x 9 floats compared.
		EXPECT_EQ(a->data == NULL, b->data == NULL) << i;
		if (a->data)
		{
			EXPECT_TRUE(same_block(a->data, b->data, 5, 9)) << i;
		}
	}
	// The loop above only shows that both sides agree. These fixed numbers show that the commands
	// took effect in the first place: 13 is looped convolution and 11 looped horizontal
	// propagation.
	EXPECT_EQ(g.layer(2)->blend, 13);
	EXPECT_EQ(g.layer(1)->blend, 11);
	// The command spelled the inner quotes with backslashes. The stored name has none, so the save
	// must add them again and the replay must take them off.
	EXPECT_STREQ(g.layer(0)->name, "first \"one\"");
	ASSERT_NE(g.layer(2)->orig, nullptr);
	EXPECT_TRUE(same_block(f.layer(2)->orig, g.layer(2)->orig, 3, 4));
	ASSERT_NE(g.doc.orig_image, nullptr);
	EXPECT_TRUE(same_block(f.doc.orig_image, g.doc.orig_image, 5, 9));
	ASSERT_EQ(orig_len, 1000);
	EXPECT_EQ(orig_snd[999], sinf(999 * 0.1f));
	// The replayed file joined the running history, and a header is due
	EXPECT_NE(vn_test_read_file(h.path).find("New layer \"second\""), std::string::npos);
	EXPECT_EQ(key[KEY_HEADER_DUE].load(), 1);
	// The replaying flag has to be down again after the load, otherwise later commands would still
	// count as part of a replay.
	EXPECT_EQ(key[KEY_REPLAYING].load(), 0);
}

TEST(Archive, SelectionAfterAReplay)
{
	interp_fixture f;
	own_history h(f.dir, false);
	// The last line selects index 5 when only 0 and 1 exist. The selection is expected to end on
	// the last layer, 1, and not outside the list.
	const std::string a = vn_test_write_file(
	    f.dir, "a.gqa", "Dimensions 2 px x 2 px\nNew layer \"x\"\nNew layer \"y\"\nSelected layer 5/0\n");
	f.doc.selected = -1;
	load_archive(a.c_str(), f.s, NULL, NULL, NULL, LINES_FROM_ELSEWHERE);
	EXPECT_EQ(f.doc.selected, 1);
	const std::string b = vn_test_write_file(f.dir, "b.gqa", "Clear image\n");
	load_archive(b.c_str(), f.s, NULL, NULL, NULL, LINES_FROM_ELSEWHERE);
	EXPECT_EQ(f.doc.selected, -1); // no layer to select
	// A file that cannot be read still refreshes
	const int before = f.ed.refreshes;
	testing::internal::CaptureStderr();
	// The missing file makes the loader complain, so stderr is captured to keep the test's output
	// readable. The refresh is counted against the value from before, as the earlier loads
	// refreshed too.
	load_archive((f.dir + "/missing.gqa").c_str(), f.s, NULL, NULL, NULL, LINES_FROM_ELSEWHERE);
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(f.ed.refreshes, before + 1);
}

TEST(Archive, ResumeRewritesTheHistoryAndRecordingGoesOn)
{
	interp_fixture f;
	own_history h(f.dir, false);
	doc_hooks_reset(); // the real recorder
	// The recorder writes lines down and passes them to this hook to be carried out. Without it
	// the Dimensions and New layer commands would be recorded but the document would not change.
	// The hook is global, so the default is put back at the end.
	recording_hooks.run_line = run_line;
	print_cmd_and_run(2, 0, f.s, NULL, NULL, "Dimensions 3 px x 3 px");
	// A comment line of 2103 characters, longer than a replay accepts. The recorder takes it, but
	// the resume below must warn about it and leave it out of the rewritten history while still
	// running the line after it.
	print_cmd_and_run(2, 0, f.s, NULL, NULL, "%s", ("// " + std::string(2100, 'x')).c_str());
	print_cmd_and_run(2, 0, f.s, NULL, NULL, "New layer \"r\"");
	testing::internal::CaptureStderr();
	load_archive(history_path, f.s, NULL, NULL, NULL, LINES_TRUSTED);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("exceeds allowed length"), std::string::npos);
	EXPECT_EQ(f.doc.count, 1);
	std::string text = vn_test_read_file(h.path);
	EXPECT_EQ(text.find("xxxx"), std::string::npos);
	ASSERT_NE(cmd_out_file, nullptr);
	print_cmd_and_run(2, 0, f.s, NULL, NULL, "Gamma 2");
	text = vn_test_read_file(h.path);
	// This finds the first header in the file. Its place after the replayed layer and before the
	// new Gamma line shows that the resumed lines were rewritten without a header of their own,
	// and that the next recorded command put one in front of itself.
	const size_t header = text.find("Glimmerquill Archive v1.2.3");
	ASSERT_NE(header, std::string::npos);
	EXPECT_LT(header, text.find("Gamma 2"));
	EXPECT_GT(header, text.find("New layer \"r\""));

	// A history copy, and recording still goes on
	const std::string copy = f.dir + "/copy.gqa";
	ASSERT_EQ(save_archive_history(copy.c_str()), 1);
	// The copy must hold everything recorded so far, including lines just written. The command
	// after it must then land in the running history, which shows that copying did not close or
	// redirect the recording.
	EXPECT_EQ(vn_test_read_file(copy), vn_test_read_file(h.path));
	print_cmd_and_run(2, 0, f.s, NULL, NULL, "Turn layer off");
	EXPECT_NE(vn_test_read_file(h.path).find("Turn layer off"), std::string::npos);
	recording_hooks.run_line = recording_hooks_default.run_line;
}

TEST(Archive, HistoryCopyWithoutARunningHistory)
{
	interp_fixture f;
	own_history h(f.dir, false);
	// The history file on disk belongs to an earlier session, and nothing has been recorded in
	// this one. The copy must not pass that old content off as the current history, so it comes
	// out empty, replacing the text "old", while the earlier file stays as it was.
	vn_test_write_file(h.path, "Glimmerquill Archive v1.2.3\nNew layer \"earlier session\"\n");
	const std::string copy = f.dir + "/copy.gqa";
	vn_test_write_file(copy, "old");
	ASSERT_EQ(save_archive_history(copy.c_str()), 1);
	EXPECT_EQ(vn_test_read_file(copy), "");
	EXPECT_EQ(cmd_out_file, nullptr); // the next recorded line starts afresh
	EXPECT_NE(vn_test_read_file(h.path).find("earlier session"), std::string::npos);
}

TEST(Archive, FailedStatusSaveKeepsTheOldFile)
{
	interp_fixture f;
	f.run("Dimensions 2 px x 2 px");
	testing::internal::CaptureStderr();
	// A path that runs through a plain file cannot be opened by any user, root included, which
	// makes the failure certain where a folder without write permission would not.
	vn_test_write_file(f.dir, "blocker", "a file, not a folder");
	EXPECT_EQ(save_archive_status((f.dir + "/blocker/x.gqa").c_str(), f.s, "t"), 0);
	EXPECT_EQ(vn_test_read_file(f.dir + "/blocker"), "a file, not a folder");
	testing::internal::GetCapturedStderr();
	// Saving through the interpreter, confined to the replayed file's folder
	f.replay("Save \"st.gqa\"\n");
	EXPECT_NE(vn_test_read_file(f.dir + "/st.gqa").find("Dimensions 2 px x 2 px"), std::string::npos);
}

// A status file is written as a stream: in far less memory than its size it replaces the old file whole, byte for
// byte the file written with room to spare.
TEST(Archive, AStatusSaveInLittleMemoryIsStreamedWhole)
{
	interp_fixture f;
	f.run("Dimensions 2000 px x 1000 px");
	f.run("New layer \"paint\""); // ten million characters of base85
	// Puts one value in each column, 7 rows further down each time and wrapping at 1000: column
	// 143 lands in row 1001 % 1000 = 1. The data is thus spread over the whole block and a lost or
	// repeated piece of the stream would show.
	for (int x = 0; x < 2000; x++) f.layer(0)->data[(x * 7) % 1000][x] = 0.001f * (float)x;
	const std::string roomy = f.dir + "/roomy.gqa";
	ASSERT_EQ(save_archive_status(roomy.c_str(), f.s, "t"), 1);
	const std::string path = vn_test_write_file(f.dir, "st.gqa", "the project as it was saved");
	{
		// The pretended memory size leaves about one mebibyte, far below the ten megabytes of
		// text. The inner block ends the pretence before the files are read back whole, which
		// itself needs that much room.
		vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", vn_test_machine_leaving(1 << 20).c_str());
		EXPECT_EQ(save_archive_status(path.c_str(), f.s, "t"), 1);
	}
	const std::string text = vn_test_read_file(path);
	EXPECT_GT(text.size(), (size_t)10000000);
	// Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two texts of
	// ten megabytes each.
	EXPECT_TRUE(text == vn_test_read_file(roomy)) << "the streamed file differs from the one written with room";
}

TEST(Archive, FrequencyScaleSurvivesReopening)
{
	for (const char *base : {"1.5", "1", "3"})
	{
		interp_fixture f(8000);
		f.run("Frequency range 100 Hz - 3000 Hz");
		f.run("Time resolution 50 px/s");
		f.run("Dimensions 40 px x 30 px");
		f.run(std::string("Frequency scale ") + base);
		f.run("New layer \"tones\"");
		// One row sounds throughout and the other only in odd columns, at half strength. A scale
		// restored wrongly would move both to other frequencies and change the rendered samples.
		for (int x = 0; x < 40; x++) f.layer(0)->data[8][x] = 1.f, f.layer(0)->data[21][x] = 0.5f * (x & 1);
		// The pixels were written behind the interpreter's back, so the document has to be told
		// that its layers changed before it is rendered.
		f.doc.layers_dirty = 1;
		const float B = f.s->logbase;
		ASSERT_EQ(B, strtof(base, NULL));
		const std::string path = f.dir + "/status.gqa";
		ASSERT_EQ(save_archive_status(path.c_str(), f.s, "t"), 1);
		const std::vector<float> sound = rendered(f, f.dir + "/a.wav");
		// Guards the comparison at the end: two failed renderings would both be empty and count as
		// equal.
		ASSERT_GT(sound.size(), 1000u);

		// As saved, and as earlier saves wrote it: the scale before the dimensions only
		std::string text = vn_test_read_file(path);
		const std::string scale = std::string("Frequency scale ") + base + "\n";
		// The scale stands twice in a status file, once ahead of the dimensions and once after
		// them. The checks on both positions also prove that the two finds are different lines, so
		// erasing the second leaves the first in place.
		const size_t first = text.find(scale), second = text.rfind(scale);
		ASSERT_NE(first, std::string::npos) << base;
		ASSERT_LT(first, text.find("Dimensions")) << base;
		ASSERT_GT(second, text.find("Dimensions")) << base;
		vn_test_write_file(f.dir, "earlier.gqa", text.erase(second, scale.size()).c_str());
		for (const char *name : {"status.gqa", "earlier.gqa"})
		{
			interp_fixture g(8000);
			own_history h(g.dir, false);
			load_archive((f.dir + "/" + name).c_str(), g.s, g.title, NULL, &g.redraw, LINES_FROM_ELSEWHERE);
			EXPECT_EQ(g.s->logbase, B) << base << " " << name;
			ASSERT_EQ(g.doc.count, 1);
			EXPECT_TRUE(same_block(f.layer(0)->data, g.layer(0)->data, 30, 40)) << base << " " << name;
			EXPECT_EQ(rendered(g, g.dir + "/b.wav"), sound) << base << " " << name;
		}
	}
}

// A project from elsewhere keeps its limits in the history: its refused Saves and its Quit are not replayed by a
// resume, which trusts the history, and nothing outside its folder is written either time.
TEST(Archive, FileFromElsewhereKeepsItsLimitsInTheHistory)
{
	interp_fixture f;
	// Three sibling folders: the project's, the one with the history, and one neither may write
	// to. From the project's folder "../up.png" leads to the parent of all three.
	const std::string proj = f.dir + "/proj", app = f.dir + "/app", outside = f.dir + "/outside";
	for (const std::string &d : {proj, app, outside}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
	own_history h(app, false);
	doc_hooks_reset();
	recording_hooks.run_line = run_line;
	const std::string project =
	    vn_test_write_file(proj, "p.gqa",
	                       "Glimmerquill Archive v1.2.3\nDimensions 3 px x 3 px\nNew layer \"a\"\nSave \"" +
	                           outside + "/abs.png\"\nSave \"../up.png\"\nSave \"in.png\"\nQuit\n");
	testing::internal::CaptureStderr();
	load_archive(project.c_str(), f.s, NULL, NULL, NULL, LINES_FROM_ELSEWHERE);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Quit refused"), std::string::npos);
	EXPECT_EQ(key[KEY_QUIT].load(), 0);
	EXPECT_TRUE(vn_test_file_exists(proj + "/in.png")); // inside its folder
	const std::string history = h.read();
	// Refused commands stay in the history as comment lines, which keeps a record of them while
	// making them do nothing when the history is later replayed with full trust.
	EXPECT_NE(history.find("// Save \"" + outside + "/abs.png\""), std::string::npos) << history;
	EXPECT_NE(history.find("// Quit"), std::string::npos) << history;

	// Resume Last Session
	remove((proj + "/in.png").c_str());
	load_archive(history_path, f.s, NULL, NULL, NULL, LINES_TRUSTED);
	EXPECT_EQ(key[KEY_QUIT].load(), 0);
	for (const std::string &p : {outside + "/abs.png", f.dir + "/up.png", proj + "/in.png", app + "/in.png"})
		EXPECT_FALSE(vn_test_file_exists(p)) << p;
	recording_hooks.run_line = recording_hooks_default.run_line;
}

// A project reached through a link names its files beside the project itself, the folder its path in the history
// leads to: a Save of a relative name lands there, not beside the link.
TEST(Archive, FileReachedThroughALinkNamesFilesBesideItself)
{
	interp_fixture f;
	const std::string proj = f.dir + "/proj", app = f.dir + "/app", links = f.dir + "/links";
	for (const std::string &d : {proj, app, links}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
	own_history h(app, false);
	const std::string project = vn_test_write_file(
	    proj, "p.gqa", "Glimmerquill Archive v1.2.3\nDimensions 3 px x 3 px\nNew layer \"a\"\nSave \"in.png\"\n");
	// The link has the same file name as the project but lies in another folder, so the place
	// where the picture appears tells which of the two folders the relative name was resolved
	// against.
	ASSERT_EQ(symlink(project.c_str(), (links + "/p.gqa").c_str()), 0);
	load_archive((links + "/p.gqa").c_str(), f.s, NULL, NULL, NULL, LINES_FROM_ELSEWHERE);
	EXPECT_TRUE(vn_test_file_exists(proj + "/in.png"));
	EXPECT_FALSE(vn_test_file_exists(links + "/in.png"));
}

// The replay runs every line, the one after a Base85 line included, and reads a line only up to a NUL: a Save or
// Quit hidden there, or a line split by a NUL, is still inert in the history copy.
TEST(Archive, FileFromElsewhereCannotHideASaveInTheHistory)
{
	interp_fixture f;
	const std::string proj = f.dir + "/proj", app = f.dir + "/app";
	for (const std::string &d : {proj, app}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
	own_history h(app, false);
	// The first Save stands where a data line is expected, and the Quit follows a Base85 line
	// without a count. The pieces with a NUL need explicit lengths, 5 and 16, because a string
	// built from a plain literal would end at the NUL.
	const std::string text = std::string("Glimmerquill Archive v1.2.3\nDimensions 3 px x 3 px\n") +
	                         "Base85 1 words\nSave \"after-data.gqa\"\n" + "Base85\n  Quit\n" +
	                         std::string("Sav\0\n", 5) + "e \"joined.gqa\"\n" +
	                         std::string("New layer \"b\0x\"\n", 16);
	const std::string project = vn_test_write_file(proj, "p.gqa", text);
	testing::internal::CaptureStderr();
	copy_archive_confined(project.c_str(), 1);
	testing::internal::GetCapturedStderr();
	const std::string history = h.read();
	// The line breaks inside the search texts pin down whole lines. The Quit keeps its two leading
	// spaces behind the comment sign, and the split Save must stay two harmless lines: were the
	// NUL and its line break dropped, they would join into a working command.
	EXPECT_NE(history.find("\n// Save \"after-data.gqa\"\n"), std::string::npos) << history;
	EXPECT_NE(history.find("\n//   Quit\n"), std::string::npos) << history;
	EXPECT_NE(history.find("\nSav\ne \"joined.gqa\"\n"), std::string::npos) << history;
	EXPECT_NE(history.find("\nNew layer \"b\n"), std::string::npos) << history;
	EXPECT_EQ(history.find('\0'), std::string::npos);

	// Resume Last Session
	testing::internal::CaptureStderr();
	load_archive(history_path, f.s, NULL, NULL, NULL, LINES_TRUSTED);
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(key[KEY_QUIT].load(), 0);
	// A relative name might be resolved against the project, the history or their parent, so all
	// three folders are searched for both files.
	for (const char *name : {"after-data.gqa", "joined.gqa"})
		for (const std::string &d : {proj, app, f.dir})
			EXPECT_FALSE(vn_test_file_exists(d + "/" + name)) << name;
}
