// The New file, console and duration windows run frame by frame with the real recorder and interpreter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "app/ui/dialog_common.h"
#include "app/ui/dialog_duration.h"
#include "app/ui/dialog_newfile.h"
#include "app/ui/view_render.h"
#include "support/dialog_frame.h"
#include "vantorlib/gui/layout_controls.h"

namespace
{
// A window of the four dialog arguments, registered while its state is on, or a root called every frame.
class DialogWindows : public DialogFrameTest
{
      public:
	window_func_t func = NULL;
	std::function<void()> root;
	int on = 0;
	control_t *controls = NULL;
	float bpo = ANAL_BPO, pps = ANAL_PPS, fmin = MIN_FREQ, fmax = MAX_FREQ;
	int scrn_w = SCRN_W;

	void SetUp() override
	{
		DialogFrameTest::SetUp();
		ANAL_BPO = 60.f, ANAL_PPS = 100.f, MIN_FREQ = 27.5f, MAX_FREQ = 20000.f, SCRN_W = 1200;
	}
	void TearDown() override
	{
		ANAL_BPO = bpo, ANAL_PPS = pps, MIN_FREQ = fmin, MAX_FREQ = fmax, SCRN_W = scrn_w;
		DialogFrameTest::TearDown();
	}
	void register_windows() override
	{
		if (root) root();
		if (func && on)
			window_register(1, func, (void *)func, &on, DIALOG_ARG_COUNT, rect(xy(NAN, NAN), xy(NAN, NAN)),
			                fx->s, controls, &screen_dirty, &gui_drawn);
	}
	// Closed for a frame (the entry is released), then open: the next frame is its first.
	void open(window_func_t wf)
	{
		func = wf;
		on = 0;
		run();
		on = 1;
		run();
	}
	static std::string field(gui_layout_t *L, int id)
	{
		const char *t = get_textedit_string_fromlayout(L, id);
		return t ? t : "(none)";
	}
	// text typed over the whole of field id
	void type_into(gui_layout_t *L, int id, const char *text)
	{
		set_cur_textedit_fromlayout(L, id);
		textedit_t *te = get_textedit_fromlayout(L, id);
		ASSERT_NE(te, nullptr);
		te->sel0 = 0;
		te->sel1 = te->curpos = (int)strlen(te->string);
		type(text);
	}
	static std::string knob_text(gui_layout_t *L, int id)
	{
		const knob_t *k = get_knob_data_fromlayout(L, id);
		return k ? k->text : "(none)";
	}
	// A value typed into knob id through its right-click field.
	void type_into_knob(gui_layout_t *L, int id, const char *value)
	{
		click(L, id, 3);
		knob_t *k = get_knob_data_fromlayout(L, id);
		ASSERT_TRUE(k && k->edit_open);
		textedit_clear_then_set_new_text(&k->edit, value);
		tap("Return");
	}
	// The history from its first "Title" line on.
	std::string from_title()
	{
		const std::string h = history();
		const size_t t = h.find("Title");
		return t == std::string::npos ? "(no title) " + h : h.substr(t);
	}
	static size_t count(const std::string &h, const std::string &what)
	{
		size_t n = 0;
		for (size_t p = h.find(what); p != std::string::npos; p = h.find(what, p + 1)) n++;
		return n;
	}
};
} // namespace

TEST_F(DialogWindows, NewFileFillsTheDefaultsAndCreateStartsANewHistory)
{
	print_cmd_and_run(2, 0, NULL, NULL, NULL, "%s", "Old line");
	open(dialog_new_file_wf);
	gui_layout_t *L = dialog_new_file_layout();
	EXPECT_EQ(gui_drawn, 1);
	// the view starts at x = 120 in a 1200 px window
	const std::pair<int, const char *> defaults[] = {{13, "1021"}, {17, "10.2"}, {33, "571"},  {37, "60"},
	                                                 {72, "100"},  {82, "27.5"}, {83, "20000"}};
	for (const auto &d : defaults) EXPECT_EQ(field(L, d.first), d.second) << d.first;

	// typing a height selects "by pixels": a new range then changes the resolution, not the height
	type_into(L, 33, "1000");
	EXPECT_EQ(field(L, 37), "105.088");
	type_into(L, 82, "55");
	EXPECT_EQ(field(L, 33), "1000");
	EXPECT_EQ(field(L, 37), "117.442");
	// the seconds field still drives the width
	type_into(L, 17, "10");
	EXPECT_EQ(field(L, 13), "1001");

	testing::internal::CaptureStdout();
	click(L, 50);
	EXPECT_EQ(on, 0);
	EXPECT_EQ(from_title(), "Title \" \"\n\nClear image\nFrequency range 55 Hz - 20000 Hz\nTime resolution 100 "
	                        "px/s\nDimensions 10 sec x 1000 px\nSynthesis noise\n\nNew layer \"Layer 0\"\n\n");
	EXPECT_EQ(history().find("Old line"), std::string::npos);
	EXPECT_EQ(fx->doc.width, 1001);
	EXPECT_EQ(fx->doc.height, 1000);

	// reopened, the fields are as they were; "Load default values" fills them again; Enter in a field creates
	open(dialog_new_file_wf);
	EXPECT_EQ(field(L, 82), "55");
	click(L, 60);
	run();
	EXPECT_EQ(field(L, 82), "27.5");
	set_cur_textedit_fromlayout(L, 33);
	tap("Return");
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(on, 0);
	const std::string h = from_title();
	EXPECT_NE(h.find("Dimensions 10.2 sec x 571 px"), std::string::npos) << h;
	EXPECT_EQ(count(h, "Dimensions"), 1u); // a new history again
}

TEST_F(DialogWindows, ConsoleTogglesOnF3RunsLinesAndBrowsesThem)
{
	int console_on = 0;
	root = [&]() { dialog_console_root(fx->s, NULL, &screen_dirty, &console_on, &gui_drawn); };
	tap("F3");
	EXPECT_EQ(console_on, 1);
	EXPECT_EQ(gui_drawn, 1);
	gui_layout_t *L = dialog_console_layout();
	textedit_t *te = get_textedit_fromlayout(L, 10);
	ASSERT_NE(te, nullptr);
	EXPECT_EQ(cur_textedit, te); // focused in its first frame

	// an empty history: Up leaves the field empty
	tap("Up");
	EXPECT_EQ(field(L, 10), "");

	// "Run" records the line alone and runs it; Enter does the same
	type("Dimensions 8 px x 6 px");
	click(L, 11);
	EXPECT_EQ(fx->doc.width, 8);
	EXPECT_EQ(field(L, 10), "");
	EXPECT_EQ(cur_textedit, te);
	type("New layer");
	tap("Return");
	EXPECT_EQ(fx->doc.count, 1);
	EXPECT_EQ(history(), "Dimensions 8 px x 6 px\nNew layer\n"); // no time lines

	const struct
	{
		const char *key, *shown;
	} steps[] = {{"Up", "New layer"},
	             {"Up", "Dimensions 8 px x 6 px"},
	             {"Up", "Dimensions 8 px x 6 px"},
	             {"Down", "New layer"},
	             {"Down", ""},
	             {"Down", ""}};
	for (const auto &st : steps)
	{
		tap(st.key);
		EXPECT_EQ(field(L, 10), st.shown) << st.key;
	}

	// F3 while open closes it, and the keyboard focus goes with it
	tap("F3");
	EXPECT_EQ(console_on, 0);
	EXPECT_EQ(cur_textedit, nullptr);
}

TEST_F(DialogWindows, ExtendCutStartsFromTheDocumentAndApplyRecordsEachTime)
{
	gui_layout_t *L = dialog_crop_duration_layout();
	// no document: no command, and "Apply" records nothing
	open(dialog_crop_duration_wf);
	EXPECT_EQ(field(L, 60), "");
	click(L, 70);
	EXPECT_EQ(history().find("Crop"), std::string::npos);

	fx->run("Dimensions 1001 px x 10 px");
	open(dialog_crop_duration_wf);
	EXPECT_EQ(knob_text(L, 10), "10.000");
	EXPECT_EQ(knob_text(L, 20), "100.00");
	EXPECT_EQ(knob_text(L, 30), "1001");
	EXPECT_EQ(field(L, 60), "Crop 10 sec x 100 %");
	EXPECT_TRUE(get_textedit_fromlayout(L, 60)->read_only);
	click(L, 70);
	click(L, 70);
	EXPECT_EQ(on, 1); // stays open
	EXPECT_EQ(count(history(), "\nCrop 10 sec x 100 %\n"), 2u);

	// a knob turned selects its unit
	type_into_knob(L, 30, "2001");
	EXPECT_EQ(field(L, 60), "Crop 2001 px x 100 %");
	EXPECT_EQ(knob_text(L, 10), "20.000");
}

TEST_F(DialogWindows, ChangeDurationFollowsTheTimeKnobAndSetsTheRateFromADuration)
{
	fx->run("Dimensions 1001 px x 10 px");
	control_t c[5]{};
	c[4].value = 100.f;
	controls = c;
	gui_layout_t *L = dialog_change_duration_layout();
	open(dialog_change_duration_wf);
	EXPECT_EQ(field(L, 60), "Time resolution 100 px/s");
	EXPECT_EQ(knob_text(L, 20), "10.000");

	type_into_knob(L, 20, "5");
	EXPECT_EQ(field(L, 60), "Time resolution 200 px/s");
	click(L, 70);
	EXPECT_EQ(count(history(), "\nTime resolution 200 px/s\n"), 1u);

	c[4].value = 50.f; // the main window's knob moved
	run();
	EXPECT_EQ(field(L, 60), "Time resolution 50 px/s");
	EXPECT_EQ(knob_text(L, 20), "20.000");
}
