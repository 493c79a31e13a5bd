// The dialogs run frame by frame into an offscreen framebuffer under the window manager, with synthetic clicks on
// their layout elements, scripted choosers, generated files and the real recorder and interpreter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/ui/dialog_analysis.h"
#include "app/ui/dialog_import.h"
#include "app/ui/dialog_save.h"
#include "app/ui/import_thread.h"
#include "app/commands/doc_files.h"
#include "app/commands/opening.h"
#include "app/ui/save_job.h"
#include "support/dialog_frame.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "vantorlib/files/sound_write.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/gui/layout_controls.h"
#include "vantorlib/gui/sdl_services.h"

namespace
{
class DialogFrame : public DialogFrameTest
{
      public:
	int import_on = 0;

	void register_windows() override { dialog_import_root(fx->s, NULL, &screen_dirty, &import_on, &gui_drawn); }
	// File > Open... of path: its panel answered from the script, the dialog's Load clicked, the load waited for.
	void load_by_dialog(const std::string &path)
	{
		script(path + "\n");
		::key[KEY_IMPORT] = 1;
		testing::internal::CaptureStdout();
		for (int i = 0; i < 3; i++) run(); // the panel opens by itself
		click(dialog_import_layout(), 50, 0);
		testing::internal::GetCapturedStdout();
		ASSERT_TRUE(vn_wait_sleeping("the load to end", [] { return !import_thread_running(); }));
	}
	// A sound dropped on the window, two frames: the analysis dialog's layout.
	gui_layout_t *drop_a_sound()
	{
		vn_event_t e{};
		e.type = VN_EV_DROP_FILE;
		e.file = strdup("/nope/tone.wav");
		dropfile_event_proc(e);
		free(e.file);
		run();
		run();
		return dialog_analysis_layout();
	}
	// link: the frame element "Load" follows in this frame's variant (-1: as laid out)
	void click(gui_layout_t *L, int id, int link = -1)
	{
		const int saved = L->elem[50]->link_pos_id;
		if (link >= 0) L->elem[50]->link_pos_id = link;
		move_to_elem(L, id);
		L->elem[50]->link_pos_id = saved;
		press_release();
	}
};
} // namespace

TEST_F(DialogFrame, WithoutADocumentOnlyTheFileRowAndLoadOpenANewProject)
{
	const std::string img = image_file("pic.png");
	script(img + "\n");
	::key[KEY_IMPORT] = 1;
	testing::internal::CaptureStdout();
	for (int i = 0; i < 3; i++) run(); // the panel opens by itself in the second frame
	EXPECT_EQ(gui_drawn, 1);
	gui_layout_t *L = dialog_import_layout();
	EXPECT_STREQ(L->elem[14]->label, "pic.png");
	EXPECT_EQ(L->elem[50]->link_pos_id, 2); // put back after the frame
	click(L, 61);                           // not drawn: no effect
	click(L, 50, 0);
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(import_on, 0);
	EXPECT_EQ(::key[KEY_IMPORT].load(), 0);
	const std::string h = history();
	EXPECT_NE(h.find("Open \"" + img + "\""), std::string::npos) << h;
	EXPECT_EQ(h.find("Import"), std::string::npos);
}

TEST_F(DialogFrame, AddToCurrentProjectImportsWithExtendAndFit)
{
	fx->run("Dimensions 8 px x 6 px");
	ASSERT_NE(fx->doc.image, nullptr);
	const std::string img = image_file("layer.png");
	script(img + "\n");
	::key[KEY_IMPORT] = 1;
	testing::internal::CaptureStdout();
	for (int i = 0; i < 3; i++) run();
	gui_layout_t *L = dialog_import_layout();
	click(L, 61);
	click(L, 50);
	testing::internal::GetCapturedStdout();
	const std::string h = history();
	EXPECT_NE(h.find("Import \"" + img + "\" hextend vfit"), std::string::npos) << h;
}

TEST_F(DialogFrame, ThreeDropsKeepTheLastAndASoundShowsTheAnalysisDialog)
{
	MIN_FREQ = 27.5f, MAX_FREQ = 20000.f, ANAL_BPO = 60.f; // the defaults the dialog's first frame shows
	// dropped files go straight into the queue
	for (const char *n : {"/nope/a.png", "/nope/b.png", "/nope/c.wav"})
	{
		vn_event_t e{};
		e.type = VN_EV_DROP_FILE;
		e.file = strdup(n);
		dropfile_event_proc(e);
		free(e.file);
	}
	run();
	run();
	EXPECT_EQ(import_on, 1);
	EXPECT_STREQ(dialog_import_layout()->elem[14]->label, "c.wav");
	// The analysis dialog: every Default checked, the height of the defaults
	gui_layout_t *A = dialog_analysis_layout();
	ASSERT_TRUE(A->made);
	EXPECT_STREQ(A->elem[85]->label, "Image height: 571 px");
	EXPECT_EQ(fx->s->anal_params.bpo, 60.f);
}

TEST_F(DialogFrame, TypingIntoTheAnalysisDialogSetsTheParameterAndLoadWaitsForARunningImport)
{
	MIN_FREQ = 27.5f, MAX_FREQ = 20000.f, ANAL_BPO = 60.f, ANAL_PPS = 100.f;
	gui_layout_t *A = drop_a_sound();
	ASSERT_TRUE(A->made);
	print_to_layout_textedit(A, 220, 1, "%s", "");
	set_cur_textedit_fromlayout(A, 220);
	vn_event_t t{};
	t.type = VN_EV_TEXT;
	snprintf(t.text, sizeof t.text, "55");
	pending.push_back(t);
	run();
	run();
	EXPECT_STREQ(get_textedit_string_fromlayout(A, 220), "55");
	EXPECT_EQ(fx->s->anal_params.min_freq, 55.f);
	EXPECT_STREQ(A->elem[85]->label, "Image height: 511 px");
	EXPECT_EQ(MIN_FREQ, 27.5f); // the saved default stays
	cur_textedit = NULL;

	// "Restore hardcoded defaults" puts the built-in values back, not the globals
	ANAL_PPS = 77.f;
	click(A, 410);
	EXPECT_EQ(fx->s->anal_params.min_freq, 27.5f);
	EXPECT_EQ(fx->s->anal_params.pps, 100.f);
	EXPECT_EQ(ANAL_PPS, 77.f);

	// While an import runs, "Load" is refused and the dialog stays
	import_thread_data()->running = 1;
	testing::internal::CaptureStderr();
	click(dialog_import_layout(), 50, 0);
	const std::string err = testing::internal::GetCapturedStderr();
	import_thread_data()->running = 0;
	EXPECT_NE(err.find("still running"), std::string::npos) << err;
	EXPECT_EQ(import_on, 1);
	click(dialog_import_layout(), 55, 0); // Cancel
	EXPECT_EQ(import_on, 0);
}

TEST_F(DialogFrame, SaveDialogCancelKeepsTheFormatAndABareNameGetsItsExtension)
{
	fx->run("Dimensions 8 px x 6 px");
	script("cancel\n" + fx->dir + "/picture\n");
	int save_on = 1;
	void *args[4] = {fx->s, NULL, &screen_dirty, &gui_drawn};
	auto run_save = [&]()
	{
		frame(pending);
		pending.clear();
		if (save_on)
			window_register(1, dialog_save_format_all_types_wf, NULL, &save_on, 4,
			                rect(xy(NAN, NAN), xy(NAN, NAN)), args[0], args[1], args[2], args[3]);
		window_manager();
		// the save runs on its own thread (perhaps already ended): waited for, its outcome taken in the next
		// pass
		if (!save_job_pending()) return;
		vn_wait_sleeping("the save to end", []() { return !save_job_running(); });
		if (save_on)
			window_register(1, dialog_save_format_all_types_wf, NULL, &save_on, 4,
			                rect(xy(NAN, NAN), xy(NAN, NAN)), args[0], args[1], args[2], args[3]);
		window_manager();
	};
	auto click_save = [&](int id)
	{
		const rect_t a = sort_rect(gui_layout_elem_comp_area_os(dialog_save_layout(), id, xy(0, 0)));
		const xy_t sp = to_screen_coord_xy(xy(a.p0.x * 0.8 + a.p1.x * 0.2, (a.p0.y + a.p1.y) * 0.5));
		fake.gx = (int)lrint(sp.x), fake.gy = (int)lrint(sp.y);
		run_save();
		fake.mask = 1, pending.push_back(button(1, 1));
		run_save();
		fake.mask = 0, pending.push_back(button(0, 1));
		run_save();
	};
	testing::internal::CaptureStdout();
	run_save();
	click_save(33); // PNG
	click_save(110);
	for (int i = 0; i < 3; i++) run_save(); // the panel, cancelled: the dialog shows again
	EXPECT_EQ(save_on, 1);
	click_save(110);
	for (int i = 0; i < 3; i++) run_save();
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(save_on, 0);
	EXPECT_EQ(vn_test_read_file(fx->dir + "/picture.png").compare(1, 3, "PNG"), 0);
	EXPECT_NE(history().find("// Save \"" + fx->dir + "/picture.png\""), std::string::npos);
}

TEST_F(DialogFrame, TypingUnchecksTheRangesDefaultAndCheckingItRestoresBothFrequencies)
{
	MIN_FREQ = 27.5f, MAX_FREQ = 20000.f, ANAL_BPO = 60.f;
	gui_layout_t *A = drop_a_sound();
	ASSERT_TRUE(A->made);
	for (int id : {221, 220}) // a maximum, then the minimum, typed in
	{
		print_to_layout_textedit(A, id, 1, "%s", "");
		set_cur_textedit_fromlayout(A, id);
		vn_event_t t{};
		t.type = VN_EV_TEXT;
		snprintf(t.text, sizeof t.text, "%s", id == 220 ? "55" : "15000");
		pending.push_back(t);
		run();
		run();
	}
	cur_textedit = NULL;
	EXPECT_EQ(fx->s->anal_params.min_freq, 55.f);
	EXPECT_EQ(fx->s->anal_params.max_freq, 15000.f);
	click(A, 120); // unchecked by the typing, so the click checks it and resets the range
	EXPECT_EQ(fx->s->anal_params.min_freq, 27.5f);
	EXPECT_EQ(fx->s->anal_params.max_freq, 20000.f);
	EXPECT_STREQ(get_textedit_string_fromlayout(A, 220), "27.5");
	EXPECT_STREQ(get_textedit_string_fromlayout(A, 221), "20000");
	click(A, 120); // checked now: a click unchecks it and leaves the values
	EXPECT_EQ(fx->s->anal_params.min_freq, 27.5f);
	click(dialog_import_layout(), 55, 0); // Cancel
	EXPECT_EQ(import_on, 0);
}

TEST_F(DialogFrame, ASoundLoadedRecordsTheAnalysisLinesThenOpenInANewHistory)
{
	MIN_FREQ = 27.5f, MAX_FREQ = 20000.f, ANAL_BPO = 60.f, ANAL_PPS = 100.f, MIN_BPO = 24.f, TRANSITION_PPS = 0.f;
	print_cmd_and_run(0, 0, fx->s, NULL, NULL, "%s", "Dimensions 8 px x 6 px"); // the old history
	std::vector<float> tone(4410);
	for (size_t i = 0; i < tone.size(); i++) tone[i] = 0.5f * (float)sin(2. * M_PI * 440. * i / 44100.);
	const std::string wav = fx->dir + "/tone.wav";
	ASSERT_EQ(save_sound_wav_fl32_file(wav.c_str(), tone.data(), tone.size(), 1, 44100), 1);
	load_by_dialog(wav);
	EXPECT_STREQ(dialog_import_layout()->elem[14]->label, "tone.wav");
	// until its picture is received, the old history goes on with the load's lines
	const std::string loading = history();
	EXPECT_NE(loading.find("Dimensions 8 px"), std::string::npos) << loading;
	EXPECT_NE(loading.find("Open \"" + wav + "\"\n"), std::string::npos) << loading;
	ASSERT_EQ(loaded_file_reception(fx->s), 1);
	const std::string h = history();
	EXPECT_EQ(h.rfind("Glimmerquill Archive v1.", 0), 0u) << h;
	EXPECT_EQ(h.find("Dimensions 8 px"), std::string::npos) << h;
	const size_t a = h.find("Analysis frequency range 27.5 Hz - 20000 Hz\n"), o = h.find("Open \"" + wav + "\"\n");
	ASSERT_NE(a, std::string::npos) << h;
	ASSERT_NE(o, std::string::npos) << h;
	EXPECT_LT(a, o);
	EXPECT_EQ(h.find("Import"), std::string::npos) << h;
}

// An import whose picture the document cannot take when it arrives (the memory gone meanwhile): refused, the
// document as it was, and its line, recorded when the load began, kept as a comment that a replay passes over.
TEST_F(DialogFrame, AnImportRefusedAtItsReceptionIsKeptAsAComment)
{
	fx->run("Dimensions 8 px x 1000 px");
	ASSERT_NE(fx->doc.image, nullptr);
	const int layers = fx->doc.count;
	// wide enough that the document it extends needs planes of some megabytes
	float **pixels = (float **)calloc_2d_contig(1000, 1500, sizeof(float));
	const std::string img = fx->dir + "/wide.png";
	ASSERT_EQ(save_image_gq(pixels, 1500, 1000, img.c_str()), 1);
	free_2d(pixels, 1);
	script(img + "\n");
	::key[KEY_IMPORT] = 1;
	testing::internal::CaptureStdout();
	for (int i = 0; i < 3; i++) run();
	gui_layout_t *L = dialog_import_layout();
	click(L, 61); // Import, not Open
	click(L, 50);
	testing::internal::GetCapturedStdout();
	ASSERT_TRUE(vn_wait_sleeping("the load to end", [] { return !import_thread_running(); }));
	ASSERT_NE(history().find("\nImport \"" + img + "\""), std::string::npos) << history();
	{
		vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", vn_test_machine_leaving(1 << 20).c_str());
		testing::internal::CaptureStderr();
		EXPECT_EQ(loaded_file_reception(fx->s), 0);
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(err.find("was not received"), std::string::npos) << err;
	}
	EXPECT_EQ(fx->doc.count, layers);
	const std::string h = history();
	EXPECT_NE(h.find("\n// refused: Import \"" + img + "\""), std::string::npos) << h;
	EXPECT_EQ(h.find("\nImport \""), std::string::npos) << h;
}

// A sound that does not load leaves the history whole: its open line is kept as a comment a replay passes over.
TEST_F(DialogFrame, ASoundThatFailsToLoadLeavesTheHistoryWhole)
{
	print_cmd_and_run(0, 0, fx->s, NULL, NULL, "%s", "Dimensions 8 px x 6 px"); // the old history
	const std::string wav = fx->dir + "/damaged.wav";
	vn_test_write_file(wav, "RIFF and not a sound");
	load_by_dialog(wav);
	const std::string h = history();
	EXPECT_NE(h.find("Dimensions 8 px x 6 px\n"), std::string::npos) << h;
	EXPECT_NE(h.find("\n// failed: Open \"" + wav + "\"\n"), std::string::npos) << h;
	EXPECT_EQ(h.find("\nOpen \""), std::string::npos) << h;
	EXPECT_EQ(h.find("Glimmerquill Archive"), std::string::npos) << h;
}

TEST_F(DialogFrame, TheHslPickerGivesTheDefaultColourInItsFirstFrame)
{
	run();
	const lrgb_t c = dialog_hsl_picker(), d = make_colour_hsl_l(1, 0, 220., 0.19, 0.4);
	EXPECT_EQ(c.r, d.r);
	EXPECT_EQ(c.g, d.g);
	EXPECT_EQ(c.b, d.b);
}
