// The import, analysis-parameters and save-format dialogs: their layouts, the lines they record through the real
// recorder and interpreter, the analysis defaults and preferences, and saves that fail.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ui/dialog_analysis.h"
#include "app/ui/dialog_import.h"
#include "app/ui/dialog_save.h"
#include "app/ui/layouts/dialog_layouts.h"
#include "app/commands/archive.h"
#include "app/commands/doc_files.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/paths.h"
#include "app/commands/quoted_args.h"
#include "app/commands/recording.h"
#include "support/interp_fixture.h"
#include "support/recorded_history.h"
#include "support/test_files.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/platform/dialog_script.h"

namespace
{
// The real recorder into a history of its own, running lines through the interpreter.
struct recorded
{
	// Declared before own, whose initialiser reads f.dir; members are built in declaration order,
	// so swapping the two would read f before it exists. Destruction runs the other way, so own
	// goes before the interpreter fixture.
	interp_fixture f;
	own_history own{f.dir};
	// An alias into this object's own member; a copied recorded would still refer to the path of
	// the one it was copied from.
	std::string &path = own.path;
	std::string history() { return own.read(); }
};

using script = scripted_answers;
} // namespace

TEST(DialogLayouts, EveryElementParsesWithItsType)
{
	// Each case gives a layout source, its line count and a sample of (id, type) pairs. Ids not
	// listed aren't checked, so a new element goes unnoticed here until it gets a pair.
	struct
	{
		const char *const *src;
		int lines;
		std::vector<std::pair<int, int>> elems;
	} cases[] = {
	    {import_layout_src,
	     import_layout_lines,
	     {{0, gui_type_none},
	      {2, gui_type_none},
	      {10, gui_type_button},
	      {14, gui_type_label},
	      {16, gui_type_rect},
	      {24, gui_type_radio},
	      {34, gui_type_radio},
	      {50, gui_type_button},
	      {51, gui_type_label},
	      {55, gui_type_button},
	      {61, gui_type_radio},
	      {70, gui_type_checkbox},
	      {72, gui_type_textedit}}},
	    {import_progress_layout_src, import_progress_layout_lines, {{0, gui_type_none}, {10, gui_type_label}}},
	    {anal_window_layout_src, anal_window_layout_lines, {{0, gui_type_none}, {10, gui_type_rect}}},
	    {anal_main_layout_src,
	     anal_main_layout_lines,
	     {{0, gui_type_rect},
	      {20, gui_type_label},
	      {71, gui_type_label},
	      {83, gui_type_rect},
	      {85, gui_type_label},
	      {120, gui_type_checkbox},
	      {170, gui_type_checkbox},
	      {221, gui_type_textedit},
	      {270, gui_type_textedit},
	      {302, gui_type_radio},
	      {309, gui_type_label},
	      {400, gui_type_button},
	      {401, gui_type_label},
	      {410, gui_type_button}}},
	    {save_format_layout_src,
	     save_format_layout_lines,
	     {{0, gui_type_none},
	      {10, gui_type_label},
	      {22, gui_type_label},
	      {30, gui_type_radio},
	      {37, gui_type_radio},
	      {100, gui_type_rect},
	      {101, gui_type_none},
	      {110, gui_type_button},
	      {111, gui_type_button}}},
	    {hsl_picker_layout_src, hsl_picker_layout_lines, {{10, gui_type_knob}, {30, gui_type_knob}}},
	};
	for (auto &c : cases)
	{
		gui_layout_t L{};
		// The capture spans just the parsing, so whatever make_gui_layout prints to stderr for one
		// source fails that case and can't be mistaken for another's.
		testing::internal::CaptureStderr();
		make_gui_layout(&L, c.src, c.lines, "test");
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
		for (auto [id, type] : c.elems)
		{
			// An assertion rather than an expectation, because the next line dereferences
			// L.elem[id].
			ASSERT_TRUE(check_elem_id_validity(&L, id, 0)) << id;
			EXPECT_EQ(L.elem[id]->type, type) << id;
		}
		free_gui_layout(&L);
	}
	// Labels carry their glyphs and spacers byte for byte
	gui_layout_t L{};
	make_gui_layout(&L, anal_main_layout_src, anal_main_layout_lines, "test");
	// \xC2\xA0 is the UTF-8 form of the no-break space U+00A0. A hex escape swallows every hex
	// digit after it, so a label whose next letter is a to f would need its literal split there.
	EXPECT_STREQ(L.elem[71]->label, "1\xC2\xA0=\xC2\xA0linear 2\xC2\xA0=\xC2\xA0logarithmic");
	free_gui_layout(&L);
	make_gui_layout(&L, save_format_layout_src, save_format_layout_lines, "test");
	// The id in the format table is also the element id in the layout, so a format added,
	// renumbered or relabelled on one side has to change on the other.
	for (const save_format_t &f : save_formats) EXPECT_STREQ(L.elem[f.id]->label, f.label);
	free_gui_layout(&L);
}

TEST(AnalysisDialog, HeightLabelAndDefaults)
{
	interp_fixture f;
	analysis_params_t p = {27.5f, 20000.f, 100.f, 100.f, 60.f, 24.f, 2.f};
	char t[64];
	anal_height_text(t, sizeof t, &p);
	// log2(20000 / 27.5) is about 9.506 octaves; at 60 pixels per octave that is about 570.4,
	// shown as 571.
	EXPECT_STREQ(t, "Image height: 571 px");
	p.logbase = 1.f; // linear scale: the same formula
	anal_height_text(t, sizeof t, &p);
	EXPECT_STREQ(t, "Image height: 571 px");
	// The maximum is now below the 27.5 Hz minimum, so there is no range to measure and the label
	// says so instead of giving a number.
	p.max_freq = 10.f;
	anal_height_text(t, sizeof t, &p);
	EXPECT_STREQ(t, "Image height: unknown");
	// Half a hertz at 0.0001 pixels per octave is far less than one pixel, yet the height stays at
	// 1 and doesn't drop to 0.
	EXPECT_EQ(anal_image_height(100.f, 100.5f, 0.0001f), 1);

	EXPECT_EQ(get_anal_hardcoded_default_value(230), 100.);
	EXPECT_EQ(get_anal_hardcoded_default_value(260), 100.);
	EXPECT_EQ(get_anal_hardcoded_default_value(999), 0.);
	// Unlike the hard-coded defaults above, get_anal_default_value follows the globals: id 220
	// returns what MIN_FREQ holds now. An id neither function knows gives 0.
	MIN_FREQ = 30.f;
	EXPECT_EQ(get_anal_default_value(220), 30.);
	EXPECT_EQ(get_anal_default_value(12), 0.);
}

TEST(AnalysisDialog, RestoreLeavesTheDefaultsAndSaveWritesThePreferences)
{
	interp_fixture f;
	// Preferences are saved in the background, so a pending save is waited for before pref_def is
	// pointed at another file.
	pref_file_save_wait();
	const std::string prefs = f.dir + "/config.txt";
	pref_file_t saved = pref_def;
	pref_def = pref_set_file_by_path(prefs.c_str());
	// Values unlike the hard-coded defaults (40 against 27.5, 16000 against 20000), so that a
	// restore which touched the globals would show.
	MIN_FREQ = 40.f, MAX_FREQ = 16000.f, ANAL_PPS = 50.f, ANAL_BPO = 36.f, MIN_BPO = 12.f, TRANSITION_PPS = 20.f,
	ANAL_LOGBASE = 2.f;
	gui_layout_t L{};
	make_gui_layout(&L, anal_main_layout_src, anal_main_layout_lines, "test");

	// Fills the sound state's analysis parameters and the layout's text fields, which is why both
	// are checked.
	restore_anal_hardcoded_default_values(&L, f.s);
	EXPECT_EQ(f.s->anal_params.min_freq, 27.5f);
	EXPECT_EQ(f.s->anal_params.min_bpo, 24.f);
	EXPECT_STREQ(get_textedit_string_fromlayout(&L, 221), "20000");
	EXPECT_EQ(MIN_FREQ, 40.f); // the globals and the preferences stay
	pref_file_save_wait();
	EXPECT_EQ(vn_test_read_file(prefs).find("Frequency range"), std::string::npos);

	f.s->anal_params.pps = -3.f; // sanitised to 100 before it is saved
	f.s->anal_params.bpo = 48.f;
	save_anal_default_values(f.s);
	EXPECT_EQ(ANAL_PPS, 100.f);
	EXPECT_EQ(ANAL_BPO, 48.f);
	EXPECT_EQ(MIN_FREQ, 27.5f);
	pref_file_save_wait();
	const std::string text = vn_test_read_file(prefs);
	// The lines mix the restored defaults with the two edits: 48 was set by hand, and the time
	// resolution of 100 is the sanitised -3. The search is case-sensitive, so "Pitch resolution"
	// can't be satisfied by the "Minimum pitch resolution" line.
	for (const char *line : {"Frequency range: 27.5 - 20000 Hz", "Pitch resolution: 48 pixels/octave",
	                         "Minimum pitch resolution: 24 pixels/octave", "Time resolution: 100 pixels/second",
	                         "Transition time resolution: 100 pixels/second", "Frequency scale: 2"})
		EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
	free_gui_layout(&L);
	// Frees the private file's entries while pref_def still holds them; after the next line they
	// would be out of reach and the test run's own preferences would be freed instead.
	free_pref_file(&pref_def);
	pref_def = saved;
}

TEST(ImportDialog, RescaleHeightIsBoundedAndLinesQuoteThePath)
{
	testing::internal::CaptureStderr();
	// The text is evaluated as an expression, then bounded: zero and unreadable text give 1,
	// "2*300" gives 600, and 1e9 is cut to DOC_MAX_SIDE with a message on stderr.
	EXPECT_EQ(import_rescale_height("0"), 1);
	EXPECT_EQ(import_rescale_height("not a number"), 1);
	EXPECT_EQ(import_rescale_height("2*300"), 600);
	EXPECT_EQ(import_rescale_height("1e9"), (int)DOC_MAX_SIDE);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("largest height"), std::string::npos);

	char *l = import_command_line("/tmp/a.png", 1, xyi(2, 1));
	EXPECT_STREQ(l, "Import \"/tmp/a.png\" hextend vfit");
	free(l);
	// A quote, a newline and a backslash are the characters that could end the quoted argument
	// early, split the line or be taken for an escape. Reading the path back with quote_scan_first
	// shows that writer and reader agree.
	const char *odd = "/tmp/we\"ird\nname\\.png";
	l = import_command_line(odd, 0, xyi(0, 0));
	char back[256];
	ASSERT_NE(quote_scan_first(l, back, sizeof back), nullptr);
	EXPECT_STREQ(back, odd);
	// A raw newline would break one command into two lines of the history.
	EXPECT_EQ(strchr(l, '\n'), nullptr);
	free(l);
}

TEST(ImportDialog, ThreadRecordsAndOpensAFileWithAQuoteAndANewline)
{
	recorded r;
	// A small image under a name holding a quote and a newline
	float **img = (float **)calloc_2d_contig(8, 12, sizeof(float));
	for (int y = 0; y < 8; y++)
		for (int x = 0; x < 12; x++) img[y][x] = 0.1f * (x + y);
	const std::string name = r.f.dir + "/odd\"na\nme.png";
	// The array is indexed [row][column], 8 rows of 12, while the saver takes the width first.
	ASSERT_EQ(save_image_gq(img, 12, 8, name.c_str()), 1);
	free_2d(img, 1);

	import_thread_data_t d{};
	d.sound = r.f.s;
	// A heap copy, since import_thread frees the path and clears the pointer.
	d.path = strdup(name.c_str());
	d.methods = xyi(2, 1);
	d.running = 1;
	key[KEY_HEADER_DUE] = 1;
	// Called directly rather than started as a thread, so its work is over on return and the
	// checks need no join.
	import_thread(&d);
	EXPECT_EQ(d.path, nullptr); // the thread frees its copy
	EXPECT_EQ(d.running.load(), 0);
	const std::string h = r.history();
	const size_t at = h.find("Open \"");
	ASSERT_NE(at, std::string::npos) << h;
	std::vector<char> back(h.size() + 1); // the path, of any length
	ASSERT_NE(quote_scan_first(h.c_str() + at, back.data(), back.size()), nullptr);
	EXPECT_EQ(std::string(back.data()), name);
	// The loader got the file itself, not a neighbour
	EXPECT_STREQ(get_filename_from_path(r.f.s->loader.path), get_filename_from_path(name.c_str()));
}

TEST(SaveDialog, TiffRecordsOnlyTheCommentAndHistorySavesRecordNothing)
{
	recorded r;
	r.f.run("Dimensions 4 px x 3 px");
	print_cmd_and_run(0, 0, r.f.s, NULL, NULL, "%s", "New layer \"a\"");
	const std::string before = r.history();

	const std::string tif = r.f.dir + "/out.tif";
	ASSERT_EQ(dialog_save_to_path(32, tif.c_str(), r.f.s, NULL, NULL), 1);
	struct stat st;
	EXPECT_EQ(stat(tif.c_str(), &st), 0);
	const std::string after = r.history();
	// The history may only grow: the old text has to be an exact prefix, which also makes the
	// substr below yield just what the save added.
	ASSERT_EQ(after.compare(0, before.size(), before), 0);
	const std::string added = after.substr(before.size());
	// Together these two rule out a Save command at the start of a line: the first looks at every
	// line after a newline, the second at the very first one. The "// Save" comment passes both.
	EXPECT_EQ(added.find("\nSave"), std::string::npos);
	EXPECT_EQ(added.rfind("Save", 0), std::string::npos);
	EXPECT_NE(added.find("// Save \"" + tif + "\"\n"), std::string::npos) << added;
	// A time line comes first unless the previous line is under 2 ms old
	EXPECT_TRUE(added.rfind("Time", 0) == 0 || added.rfind("// Save", 0) == 0) << added;

	const std::string copy = r.f.dir + "/copy.gqa";
	// Saving the history gives a byte-for-byte copy and adds no line, not even the comment that
	// the TIFF save leaves.
	ASSERT_EQ(dialog_save_to_path(30, copy.c_str(), r.f.s, NULL, NULL), 1);
	EXPECT_EQ(r.history(), after);
	EXPECT_EQ(vn_test_read_file(copy), after);
}

TEST(SaveDialog, FailuresShowABoxAndKeepTheOldFile)
{
	recorded r;
	r.f.run("Dimensions 4 px x 3 px");
	print_cmd_and_run(0, 0, r.f.s, NULL, NULL, "%s", "New layer \"a\"");
	const std::string before = r.history();
	// One "ok" for each save below that is expected to fail; as root the read-only one is skipped.
	script sc(r.f.dir, "ok\nok\nok\n");

	// The running history as the target is refused and stays whole
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	EXPECT_EQ(dialog_save_to_path(30, r.path.c_str(), r.f.s, NULL, NULL), 0);
	// Ends this stderr capture before the next begins, as gtest allows one capture per stream at a
	// time. The stdout capture runs on, to collect the text of the boxes.
	EXPECT_NE(testing::internal::GetCapturedStderr().find("onto itself"), std::string::npos);
	EXPECT_EQ(r.history(), before);

	// A read-only folder (unless running as root, who may write anyway) and a full device
	const std::string ro = r.f.dir + "/ro";
	mkdir(ro.c_str(), 0755);
	vn_test_write_file(ro + "/old.png", "old");
	// Mode 0555 forbids creating or renaming files in the folder, but not writing into an existing
	// writable one. The old file therefore has to be put there first.
	chmod(ro.c_str(), 0555);
	const bool root = geteuid() == 0;
	testing::internal::CaptureStderr();
	if (!root)
	{
		EXPECT_EQ(dialog_save_to_path(33, (ro + "/old.png").c_str(), r.f.s, NULL, NULL), 0);
	}
	// On Linux /dev/full can be opened, but writes to it fail with ENOSPC, so this covers a
	// failure that comes after opening.
	EXPECT_EQ(dialog_save_to_path(36, "/dev/full", r.f.s, NULL, NULL), 0);
	testing::internal::GetCapturedStderr();
	const std::string out = testing::internal::GetCapturedStdout();
	// Write permission is given back so that the folder's contents can be deleted again.
	chmod(ro.c_str(), 0755);
	EXPECT_EQ(vn_test_read_file(ro + "/old.png"), "old");
	EXPECT_NE(out.find("/dev/full"), std::string::npos) << out; // the box names the path
	EXPECT_EQ(r.history(), before);                             // nothing recorded for a failed save
}

TEST(SaveDialog, FormatTablesAndPanels)
{
	EXPECT_EQ(save_format_by_id(29), nullptr);
	// Description and pattern are each ended by a \x01 byte.
	EXPECT_STREQ(save_format_by_id(35)->filters, "Image file, 8-bit (.JPG)\x01*.jpg\x01");
	std::string dir = vn_test_tmpdir("panels");
	// The answers are taken in order, one per panel: a cancel, a full name, then a name without
	// extension. Another panel opened in between would shift them.
	script sc(dir, "cancel\n" + dir + "/a.png\n" + dir + "/bare\n");
	// Starts non-empty so that the cancelled panel can be seen to clear it.
	char dst[4096] = "x";
	testing::internal::CaptureStdout();
	EXPECT_EQ(open_file_dialog_gq(dst), 0);
	EXPECT_STREQ(dst, "");
	EXPECT_EQ(open_file_dialog_gq(dst), 1);
	EXPECT_EQ(std::string(dst), dir + "/a.png");
	char *p = save_file_dialog_all_types(); // a bare name gets the first format's extension
	testing::internal::GetCapturedStdout();
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(std::string(p), dir + "/bare.gqa");
	free(p);
}

TEST(DialogLayouts, TheBuiltInFontHasTheDialogsGlyphs)
{
	// Loading the built-in font also replaces the global font, so the previous pointer is kept and
	// put back once the loaded one is freed.
	vector_font_t *saved = font;
	vector_font_t *f = vector_font_load_from_header();
	ASSERT_NE(f, nullptr);
	// Page, warning sign, check mark, then the no-break, thin and hair spaces. A missing glyph has
	// a negative index.
	for (uint32_t cp : {0x1F4C4u, 0x26A0u, 0x2714u, 0xA0u, 0x2009u, 0x200Au})
		EXPECT_GE(get_letter_index(f, cp), 0) << std::hex << cp;
	free_font(f);
	font = saved;
}
