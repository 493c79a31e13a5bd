// Long work under the editor's frame run headless: Quit and the menu bar during a long analysis, and saves that
// show their progress while the frame goes on and that Quit stops with the old file kept.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "app/commands/controls.h"
#include "app/engine/settings.h"
#include "app/engine/synthesis.h"
#include "app/ui/dialog_import.h"
#include "app/ui/dialog_save.h"
#include "app/ui/save_job.h"
#include "support/headless_frame.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/core/work_progress.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/sound_write.h"

namespace
{
std::vector<std::string> names_in(const std::string &dir)
{
	std::vector<std::string> v;
	if (DIR *d = opendir(dir.c_str()))
	{
		while (dirent *e = readdir(d))
			if (e->d_name[0] != '.' || (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")))
				v.push_back(e->d_name);
		closedir(d);
	}
	std::sort(v.begin(), v.end());
	return v;
}

struct LongWork : HeadlessFrameTest
{
	void TearDown() override
	{
		HeadlessFrameTest::TearDown();
		free(orig_snd); // the sound opened outlives a session: the process would end with it
		orig_snd = NULL;
		orig_len = 0;
	}
	// Window pixels of the middle of menu i's title.
	xyi_t title_centre(int i)
	{
		int x0 = 0, x1 = 0;
		EXPECT_TRUE(menu_title_span(&futura16, i, &x0, &x1)) << i;
		return xyi((x0 + x1) / 2, f->menu_bar_h / 2);
	}
	int menu_index(const char *title)
	{
		for (int i = 0; i < menu_count; i++)
			if (strcmp(menu[i].title, title) == 0) return i;
		return -1;
	}
	int entry_index(int m, const char *label)
	{
		for (int k = 0; k < menu[m].count; k++)
			if (strcmp(menu[m].entries[k].label, label) == 0) return k;
		return -1;
	}
	// Frames until the loop would end (at most n).
	bool loop_ends(int n)
	{
		for (int i = 0; i < n && last_run == 0; i++) frames();
		return last_run != 0;
	}
	// A progress window is drawn and presented when the value it shows changes: over 200 frames each present
	// comes with a new text in its label (a held job changes it seldom), and between them the frames wait for input
	// rather than run on; the value changed by change() is presented once, in the label text reads.
	void presented_only_on_change(const std::function<void()> &change, gui_layout_t *layout, const char *reads)
	{
		frames(FRAME_DIALOG_SETTLE + 2);
		ASSERT_TRUE(f->gui_drawn);
		const int64_t presented = f->presented;
		std::string shown = layout->elem[10]->label;
		int changes = 0;
		// what a person sees: a frame is presented when what it shows changed, and only then (how often the
		// work moves on meanwhile depends on the machine's speed)
		for (int i = 0; i < 200; i++)
		{
			frames();
			const bool changed = shown != layout->elem[10]->label;
			changes += changed;
			shown = layout->elem[10]->label;
			ASSERT_EQ(f->presented, presented + changes) << "frame " << i << " showing " << shown;
			if (!changed)
			{
				EXPECT_GE(f->wait_ms, FRAME_WAIT_ACTIVE);
			}
		}
		change();
		frames(50);
		EXPECT_EQ(f->presented, presented + changes + 1);
		EXPECT_NE(std::string(layout->elem[10]->label).find(reads), std::string::npos)
		    << layout->elem[10]->label;
	}
};

// A render or a status save held at its first step until Quit asks it to stop; a step the test takes itself (on its
// own thread, with test_step set) passes.
thread_local bool test_step = false;
std::atomic<int> held{0}; // the steps held so far
void hold_until_stopped()
{
	if (test_step) return;
	held++;
	vn_wait_sleeping("the held step to be asked to stop", []() { return work_progress_stopping() != 0; });
}

} // namespace

// Quit, by its button or by File > Quit, is taken while the progress window of a long analysis covers the window.
struct QuitDuringLoad : LongWork, testing::WithParamInterface<const char *>
{
};

TEST_P(QuitDuringLoad, EndsTheLoop)
{
	const std::string how = GetParam();
	anal_row_hook = headless_hold_analysis_until_stopped;
	start({chord_wav(dir, "long.wav", 240.)});
	ASSERT_TRUE(frames_until(
	    "the load's progress window", [&]() { return thread_data.progress.load() == 2 && f->gui_drawn; },
	    [&]() { return "progress " + std::to_string(thread_data.progress.load()); }));
	if (how == "button")
		click_control(CTRL_QUIT_BUTTON);
	else
	{
		const int file = menu_index("File");
		ASSERT_GE(file, 0);
		const xyi_t t = title_centre(file);
		click_at(t.x, t.y);
		ASSERT_EQ(menu_opened, file) << "the menu bar is not taken during a load";
		const int quit = entry_index(file, "Quit");
		ASSERT_GE(quit, 0);
		const menu_entry_t &e = menu[file].entries[quit];
		ASSERT_GT(e.w, 0);
		click_at(e.x + e.w / 2, e.y + e.h / 2);
	}
	EXPECT_TRUE(import_thread_running()) << "the analysis ended before the click";
	EXPECT_TRUE(loop_ends(20));
	TearDown(); // the shut-down: the analysis stops within a row
	started = false;
	f = new frame_t{};
	EXPECT_FALSE(import_thread_running());
}

INSTANTIATE_TEST_SUITE_P(By, QuitDuringLoad, testing::Values("button", "menu"));

// The progress window of a long analysis, held at one row, and of a save held at its first steps: drawn and
// presented when the percentage it shows changes, not in every frame.
TEST_F(LongWork, ALoadsProgressIsPresentedWhenItChanges)
{
	anal_row_hook = headless_hold_analysis_until_stopped;
	start({chord_wav(dir, "long.wav", 240.)});
	ASSERT_TRUE(frames_until(
	    "the load's progress window over a held analysis",
	    // the analysis resets its progress when it starts, after the window may have come
	    [&]() { return thread_data.progress.load() == 2 && f->gui_drawn && anal_progress.load() > 0.; },
	    [&]() { return "progress " + std::to_string(thread_data.progress.load()); }));
	presented_only_on_change([] { anal_progress = 0.75; }, dialog_import_load_progress_layout(), "75.0%");
	click_control(CTRL_QUIT_BUTTON);
	EXPECT_TRUE(loop_ends(20));
}

TEST_F(LongWork, ASavesProgressIsPresentedWhenItChanges)
{
	start({chord_wav(dir, "tone.wav", 2.)});
	ASSERT_TRUE(wait_for_load());
	script(dir + "/out.wav\nyes\n");
	settle_saves = false;
	held = 0;
	work_progress_step_hook = hold_until_stopped;
	press_key('s', 22);
	click(dialog_save_layout(), 36);
	click(dialog_save_layout(), 110);
	ASSERT_TRUE(frames_until("the save to run", save_job_running, [&]() { return out; }));
	// every render worker is held after its first block before presents are counted: one that starts late on a
	// loaded machine would change a block's status in the strip, and so the screen
	// (the first one held has seen the block count made before the workers started)
	auto held_count = []() { return std::to_string(held.load()) + " held"; };
	ASSERT_TRUE(frames_until(
	    "a render worker held", []() { return held.load() >= 1; }, held_count));
	const int workers = std::min(render_thread_count(), f->snd.block_count);
	ASSERT_TRUE(frames_until(
	    "every render worker held", [&]() { return held.load() >= workers; }, held_count));
	presented_only_on_change(
	    []
	    {
		    test_step = true; // the test's own step, not held (the render's workers read the hook meanwhile)
		    work_progress_set(0.5);
		    test_step = false;
	    },
	    dialog_work_progress_layout(), "50.0%");
	click_control(CTRL_QUIT_BUTTON);
	EXPECT_TRUE(loop_ends(20));
	work_progress_step_hook = nullptr;
	int stopped = 0;
	EXPECT_EQ(save_job_finish(&stopped, &f->screen_dirty), 0); // the stopped job taken
}

// A save through the save-format dialog: while it runs the frame goes on and draws the progress window with what
// is written; Quit then stops it, and the file it would have replaced is left bit for bit, with no temporary file.
struct save_case
{
	int format;
	const char *name, *doing;
};

void PrintTo(const save_case &c, std::ostream *os) { *os << c.format; }

struct SaveStoppedByQuit : LongWork, testing::WithParamInterface<save_case>
{
};

TEST_P(SaveStoppedByQuit, KeepsTheOldFile)
{
	const save_case c = GetParam();
	start({chord_wav(dir, "tone.wav", 2.)});
	ASSERT_TRUE(wait_for_load());
	const std::string target = dir + "/" + c.name, old = std::string("old \0 contents\n", 15);
	vn_test_write_file(target, old);
	script(target + "\nyes\n");
	const std::vector<std::string> before = names_in(dir);
	settle_saves = false;
	work_progress_step_hook = hold_until_stopped;
	press_key('s', 22);
	click(dialog_save_layout(), c.format);
	click(dialog_save_layout(), 110);
	ASSERT_TRUE(frames_until("the save to run", save_job_running, [&]() { return out; }));
	const int64_t at = f->frames;
	frames(5);
	EXPECT_EQ(f->frames, at + 5) << "the frame stops while the save runs";
	EXPECT_TRUE(f->gui_drawn);
	gui_layout_t *P = dialog_work_progress_layout();
	ASSERT_TRUE(P->made);
	EXPECT_STREQ(P->elem[0]->label, "Saving");
	EXPECT_EQ(std::string(P->elem[10]->label).rfind(std::string(c.doing) + ": ", 0), 0u) << P->elem[10]->label;

	click_control(CTRL_QUIT_BUTTON);
	EXPECT_TRUE(loop_ends(20));
	EXPECT_FALSE(save_job_running());
	work_progress_step_hook = nullptr;
	EXPECT_EQ(vn_test_read_file(target), old);
	EXPECT_EQ(names_in(dir), before) << "a temporary file is left";
	int stopped = 0;
	EXPECT_EQ(save_job_finish(&stopped, &f->screen_dirty), 0);
	EXPECT_EQ(stopped, 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveStoppedByQuit,
                         testing::Values(save_case{36, "out.wav", "Rendering out.wav"},
                                         save_case{31, "out.gqa", "Saving out.gqa"}),
                         [](const testing::TestParamInfo<save_case> &i) { return std::to_string(i.param.format); });

// Start-up removes what saves cut short by a kill left beside the running history and beside the file opened, long
// ago, and nothing else: the user's files, the temporary files of an instance still running and a fresh one of a
// pid unknown here (a save in another pid namespace or on another machine sharing the folder) stay.
TEST_F(LongWork, StartUpRemovesStaleSaveTemporaries)
{
	pid_t dead = fork();
	if (dead == 0) _exit(0);
	ASSERT_GT(dead, 0);
	waitpid(dead, NULL, 0);
	const std::string stale = ".vn-save-" + std::to_string(dead) + "-4.tmp";
	const std::string running = ".vn-save-" + std::to_string(getppid()) + "-4.tmp";
	const std::string data = dir + "/share/Glimmerquill";
	mkdir(data.c_str(), 0755);
	const std::string wav = chord_wav(dir, "tone.wav", 1.);
	const std::string fresh = ".vn-save-" + std::to_string(dead) + "-5.tmp";
	const struct timeval long_ago[2] = {{time(NULL) - VN_SAVE_TEMP_STALE_SECONDS - 60, 0},
	                                    {time(NULL) - VN_SAVE_TEMP_STALE_SECONDS - 60, 0}};
	for (const std::string &d : {data, dir})
	{
		vn_test_write_file(d + "/" + stale, "cut");
		vn_test_write_file(d + "/" + running, "running");
		vn_test_write_file(d + "/notes.txt", "mine");
		vn_test_write_file(d + "/" + fresh, "elsewhere");
		for (const std::string &n : {stale, running, std::string("notes.txt")})
			ASSERT_EQ(utimes((d + "/" + n).c_str(), long_ago), 0);
	}
	start({wav});
	for (const std::string &d : {data, dir})
	{
		EXPECT_FALSE(vn_test_file_exists(d + "/" + stale)) << d;
		EXPECT_EQ(vn_test_read_file(d + "/" + running), "running") << d;
		EXPECT_EQ(vn_test_read_file(d + "/notes.txt"), "mine") << d;
		EXPECT_EQ(vn_test_read_file(d + "/" + fresh), "elsewhere") << d;
	}
	EXPECT_TRUE(vn_test_file_exists(wav));
}

// A save that the folder refuses: the box gives the system's reason, and the progress window that showed while the
// file was made (a sound's) goes from the screen. As root a read-only folder takes the file, so the folder is then a
// file.
TEST_F(LongWork, ASaveTheFolderRefusesSaysWhyAndLeavesNoProgressWindow)
{
	const std::string wav = chord_wav(dir, "tone.wav", 0.5);
	start({wav});
	ASSERT_TRUE(wait_for_load());
	std::string folder = dir + "/locked", reason = "Permission denied";
	ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
	if (access(folder.c_str(), W_OK) == 0) folder = wav, reason = "Not a directory";

	// whether the save's progress window is on the screen: what the last presented frame drew
	// (the dialogs' step shows it while the save runs)
	static bool drawn;
	static std::atomic<bool> release; // set here, read by the save thread's progress hook
	bool on_screen = false;
	f->trace = [](frame_t *, const char *step)
	{
		if (strcmp(step, "dialogs") == 0) drawn = save_job_running();
	};
	auto watched_frame = [&]()
	{
		const int64_t presented = f->presented;
		frames();
		if (f->presented != presented) on_screen = drawn;
	};
	work_progress_step_hook = []()
	{ vn_wait_sleeping("the test to release the save", []() { return release.load(); }); };
	settle_saves = false;
	for (const save_case &c : {save_case{31, "out.gqa", ""}, save_case{36, "out.wav", ""}})
	{
		SCOPED_TRACE(c.format);
		const std::string target = folder + "/" + c.name;
		release = false;
		out.clear();
		script(target + "\nok\n");
		press_key('s', 22);
		click(dialog_save_layout(), c.format);
		click(dialog_save_layout(), 110);
		// a status file is written as a stream into the place it goes: a folder that refuses it is met before
		// anything is made, so no progress window need show
		if (c.format != 31)
		{
			ASSERT_TRUE(vn_wait_until(
			    "the save's progress window on the screen", [&]() { return on_screen; }, watched_frame,
			    [&]() { return out; }));
		}
		release = true;
		int64_t presented = f->presented;
		ASSERT_TRUE(vn_wait_until(
		    "the box about the failed save",
		    [&]() { return out.find("Dialog: Save failed") != std::string::npos; },
		    [&]()
		    {
			    presented = f->presented;
			    watched_frame();
		    },
		    [&]() { return out; }));
		EXPECT_GT(f->presented, presented) << "the frame with the box presented nothing";
		const std::string box = "Dialog: Save failed: The file couldn't be saved:\n" + target + "\n\n";
		const size_t at = out.find(box);
		ASSERT_NE(at, std::string::npos) << out;
		EXPECT_NE(out.find(reason, at), std::string::npos) << out;
		for (int i = 0; i < 3; i++) watched_frame();
		EXPECT_FALSE(on_screen);
		EXPECT_FALSE(vn_test_file_exists(target));
		click(dialog_save_layout(), 111); // the dialog stays after a failure
	}
	work_progress_step_hook = nullptr;
	f->trace = NULL;
}
