// The editor's frame run headless on synthetic events and scripted choosers: a sound opened through the import
// dialog, saved through the save-format dialog in two formats, and a save that fails.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "app/ui/dialog_analysis.h"
#include "app/ui/dialog_import.h"
#include "app/document/doc_hooks.h"
#include "app/engine/layered_image.h"
#include "app/ui/dialog_save.h"
#include "app/ui/main_controls.h"
#include "app/ui/menus.h"
#include "app/commands/recording.h"
#include "app/main/frame.h"
#include "app/document/front_end.h"
#include "app/ui/import_thread.h"
#include "support/headless_frame.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "vantorlib/files/sound_read.h"
#include "vantorlib/files/sound_write.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/layout.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/platform/dialog_script.h"

namespace
{
struct HeadlessFrame : testing::Test, headless_frame_driver
{
	std::string dir, cwd, saved_data_home;
	input_sys_t saved_sys{};
	scripted_answers answers;
	char arg0[16] = "glimmerquill";
	char *argv[2] = {arg0, NULL};

	void SetUp() override
	{
		char buf[4096];
		cwd = getcwd(buf, sizeof buf) ? buf : ".";
		dir = vn_test_tmpdir("frame_files");
		saved_data_home = headless_private_data(dir);
		setenv("GLIMMERQUILL_RESOURCES", (vn_test_source_dir() + "/app/resources/generated").c_str(), 1);
		saved_sys = headless_input_install();
		ASSERT_EQ(frame_startup_headless(f, 1, argv), 0);
		unlink(history_path);
		headless_events_attach(f, &events);
	}
	void TearDown() override
	{
		headless_frame_end(f);
		headless_input_restore(saved_sys);
		setenv("XDG_DATA_HOME", saved_data_home.c_str(), 1);
		if (chdir(cwd.c_str()) != 0) ADD_FAILURE() << "cwd";
		for (auto &k : key) k = 0;
		delete f;
	}
	void script(const std::string &text) { answers.set(dir, text); }
	void save_as(int format, const std::string &path)
	{
		press_key('s', 22);
		click(dialog_save_layout(), format);
		click(dialog_save_layout(), 110);
		frames(3); // the dialog leaves the screen, then the panel answers
	}
};

std::string tone_wav(const std::string &dir)
{
	std::vector<float> s(22050);
	for (size_t i = 0; i < s.size(); i++) s[i] = 0.5f * (float)sin(2. * M_PI * 440. * i / 44100.);
	const std::string p = dir + "/tone.wav";
	save_sound_wav_fl32_file(p.c_str(), s.data(), s.size(), 1, 44100);
	return p;
}
} // namespace

TEST_F(HeadlessFrame, OpenASoundThroughTheImportDialogThenSaveItAsWavAndPng)
{
	const std::string wav = tone_wav(dir), out_wav = dir + "/out.wav", out_png = dir + "/out.png";
	const std::string ro = dir + "/ro", old = ro + "/old.png";
	mkdir(ro.c_str(), 0755);
	vn_test_write_file(old, "old");
	// the automatic panel cancelled, then the file button; the save panels, replacing old.png, the failure's
	// box, the retry; Save in the box before a reload
	const std::string out_png2 = dir + "/out2.png";
	script("cancel\n" + wav + "\n" + out_wav + "\n" + out_png + "\n" + old + "\nyes\nok\n" + out_png2 + "\nsave\n");
	testing::internal::CaptureStdout();
	frames(2);
	press_key('o', 18);
	frames(2);
	EXPECT_EQ(key[KEY_IMPORT].load(), 1);
	gui_layout_t *I = dialog_import_layout();
	ASSERT_TRUE(I->made);
	EXPECT_STREQ(I->elem[14]->label, "(no file)"); // the panel that opened by itself was cancelled
	vn_event_t drop{};
	drop.type = VN_EV_DROP_FILE;
	drop.file = strdup("/nope/dropped.png"); // the frame frees the event
	events.push_back(drop);
	frames(2);
	EXPECT_STREQ(I->elem[14]->label, "dropped.png");
	click(I, 10);
	frames();
	EXPECT_STREQ(I->elem[14]->label, "tone.wav");
	EXPECT_TRUE(dialog_analysis_layout()->made); // a sound shows the analysis dialog
	click(I, 50, 0);
	EXPECT_EQ(key[KEY_IMPORT].load(), 0);
	ASSERT_TRUE(wait_for_load());
	EXPECT_EQ(f->doc.height, 571);
	EXPECT_EQ(std::string(f->open_path), wav); // what a reload opens again
	const std::string opened = history();
	const size_t a = opened.find("Analysis frequency range 27.5 Hz - 20000 Hz"), o = opened.find("Open \"" + wav);
	EXPECT_NE(a, std::string::npos) << opened;
	EXPECT_NE(o, std::string::npos) << opened;
	EXPECT_LT(a, o);

	save_as(36, out_wav);
	EXPECT_EQ(key[KEY_SAVE_DIALOG].load(), 0);
	EXPECT_EQ(save_dialog_result, SAVE_RESULT_SAVED);
	size_t frames_n = 0;
	int channels = 0, rate = 0;
	float *snd = load_sound_wav_file(out_wav.c_str(), &frames_n, &channels, &rate);
	ASSERT_NE(snd, nullptr);
	free(snd);
	EXPECT_EQ(channels, 1);
	EXPECT_GT(frames_n, 10000u);

	save_as(33, out_png);
	EXPECT_EQ(vn_test_read_file(out_png).compare(1, 3, "PNG"), 0);

	// A folder that refuses the file (for root, who writes anyway, a file size limit): the box, the old file
	// kept, nothing recorded, and the dialog stays for another try. No output is captured meanwhile: the limit
	// holds for every file written.
	const std::string out = testing::internal::GetCapturedStdout();
	const std::string before = history();
	chmod(ro.c_str(), 0555);
	struct rlimit saved_limit;
	getrlimit(RLIMIT_FSIZE, &saved_limit);
	if (geteuid() == 0)
	{
		struct rlimit small = saved_limit;
		small.rlim_cur = 16;
		signal(SIGXFSZ, SIG_IGN);
		setrlimit(RLIMIT_FSIZE, &small);
	}
	save_as(33, old);
	setrlimit(RLIMIT_FSIZE, &saved_limit);
	chmod(ro.c_str(), 0755);
	EXPECT_EQ(vn_test_read_file(old), "old");
	EXPECT_EQ(save_dialog_result, SAVE_RESULT_FAILED);
	EXPECT_EQ(key[KEY_SAVE_DIALOG].load(), 1);
	EXPECT_EQ(history(), before);
	testing::internal::CaptureStdout();
	click(dialog_save_layout(), 110); // the box took its answer: the next panel takes the next one
	frames(3);
	frames_until("the save dialog to close", []() { return key[KEY_SAVE_DIALOG] == 0; });
	const std::string retry = testing::internal::GetCapturedStdout();
	EXPECT_NE(retry.find("-> " + out_png2), std::string::npos) << retry;
	EXPECT_EQ(key[KEY_SAVE_DIALOG].load(), 0);
	EXPECT_EQ(vn_test_read_file(out_png2).compare(1, 3, "PNG"), 0);

	// A reload over an edit (a new layer), Save in the box, then "Cancel" in the save-format dialog: the reload is
	// dropped
	const int64_t height = f->doc.height;
	press_key('n', 17);
	press_key('r', 21);
	EXPECT_EQ(key[KEY_SAVE_DIALOG].load(), 1);
	EXPECT_EQ(key[KEY_SAVE_PENDING].load(), 1);
	click(dialog_save_layout(), 111);
	frames();
	EXPECT_EQ(save_dialog_result, SAVE_RESULT_CANCELLED);
	for (int k : {KEY_SAVE_DIALOG, KEY_SAVE_PENDING, KEY_RELOAD, KEY_OPEN_CONFIRMED})
		EXPECT_EQ(key[k].load(), 0) << k;
	EXPECT_EQ(f->doc.height, height);

	const std::string h = history();
	EXPECT_NE(h.find("// Save \"" + out_wav + "\""), std::string::npos) << h;
	EXPECT_NE(h.find("// Save \"" + out_png + "\""), std::string::npos) << h;
	EXPECT_EQ(h.find("\nSave \""), std::string::npos) << h; // saves are recorded as comments only
}

namespace
{
std::string chord_wav(const std::string &dir, double seconds) { return ::chord_wav(dir, "chord.wav", seconds); }
} // namespace

// Once a sound is in and everything it started has ended, frames present nothing and choose the long wait; the
// progress window that showed during the load is presented once more as it goes, and a change presents once.
TEST_F(HeadlessFrame, IdleFramesPresentNothingAndWaitLong)
{
	frames(2);
	frame_open_confirmed(f, tone_wav(dir).c_str());
	frames();
	EXPECT_EQ(f->gui_drawn, 1); // the progress window
	ASSERT_TRUE(wait_for_load());
	// the live noise loop, the synthesis and the waveform strip finish in their own time: until 300 frames in a row
	// have presented nothing
	for (int i = 0, quiet = 0; i < 120000 && quiet < 300; i++)
	{
		const int64_t before = f->presented;
		frames();
		quiet = f->presented == before && f->wait_ms == FRAME_WAIT_IDLE ? quiet + 1 : 0;
	}
	EXPECT_EQ(f->gui_drawn, 0);
	const int64_t presented = f->presented;
	frames(50);
	EXPECT_EQ(f->presented, presented);
	EXPECT_EQ(f->wait_ms, FRAME_WAIT_IDLE);

	key[KEY_REDRAW] = 1;
	frames();
	EXPECT_EQ(f->presented, presented + 1);
	EXPECT_EQ(f->wait_ms, FRAME_WAIT_ACTIVE);
	frames(10);
	EXPECT_EQ(f->presented, presented + 1);
	EXPECT_EQ(f->wait_ms, FRAME_WAIT_IDLE);
}

// Quit while a long sound is analysed: the shut-down stops the analysis (it ends early, nothing is received) and
// the process is not held until the analysis would have finished.
TEST_F(HeadlessFrame, QuitDuringALongAnalysisStopsIt)
{
	frames(2);
	anal_row_hook = headless_hold_analysis_until_stopped; // the analysis goes on until the shut-down stops it
	frame_open_confirmed(f, chord_wav(dir, 120.).c_str());
	// the load runs on its own thread: its first row is waited for without frames
	ASSERT_TRUE(vn_wait_sleeping("the analysis's first row", []() { return anal_progress.load() > 0.; }));
	ASSERT_LT(anal_progress.load(), 1.) << "the analysis was over before the quit";
	key[KEY_QUIT] = 1;
	EXPECT_EQ(frame_run(f), 1);
	testing::internal::CaptureStderr();
	frame_shutdown(f);
	if (f->threads_left) import_thread_join(); // left to the process's end: here the test waits for it
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_FALSE(import_thread_running());
	EXPECT_LT(anal_progress.load(), 1.);
	EXPECT_EQ(f->doc.image, nullptr);
	EXPECT_NE(err.find("the analysis was stopped"), std::string::npos) << err;
}
