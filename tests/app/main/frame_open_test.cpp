// The frame's file commands on a frame record with the real recorder and interpreter and scripted choosers and
// boxes: the open panel, the question before unsaved edits are closed, undo, resuming the running history, and
// opening a project or a sound.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/engine/layered_image.h"
#include "app/document/layers.h"
#include "app/ui/dialog_save.h"
#include "app/commands/recording.h"
#include "app/main/frame.h"
#include "app/document/front_end.h"
#include "app/ui/import_thread.h"
#include "app/ui/session.h"
#include "app/ui/unsaved.h"
#include "support/interp_fixture.h"
#include "support/recorded_history.h"
#include "support/test_files.h"
#include "support/wait.h"
#include "vantorlib/files/sound_write.h"
#include "vantorlib/platform/dialog_script.h"

namespace
{
std::vector<std::string> opens;

struct FrameOpen : testing::Test
{
	interp_fixture *fx = nullptr;
	frame_t *f = new frame_t{};
	own_history *own = nullptr;
	scripted_answers *answers = nullptr;

	void SetUp() override
	{
		fx = new interp_fixture;
		own = new own_history(fx->dir);
		layered_image_init(&f->doc);
		f->doc.selected = -1;
		sound_state_init(&f->snd, &f->doc);
		f->snd.freq_min = 27.5f, f->snd.freq_max = 20000.f, f->snd.pps = 100.f, f->snd.logbase = 2.f;
		f->snd.anal_params = fx->s->anal_params;
		f->arg_state = 1;
		f->open_file = frame_open_confirmed;
		opens.clear();
	}
	void TearDown() override
	{
		import_thread_join();
		ui_session = {};
		unsaved_edits = 0;
		delete answers;
		delete own;
		save_dialog_result = SAVE_RESULT_NONE;
		file_loader_clear(&f->snd.loader);
		sound_state_free(&f->snd);
		layered_image_free(&f->doc);
		delete f;
		delete fx;
	}
	void script(const std::string &text)
	{
		if (answers)
			answers->set(fx->dir, text);
		else
			answers = new scripted_answers(fx->dir, text);
	}
	void fake_open()
	{
		f->open_file = [](frame_t *, const char *path) { opens.push_back(path); };
	}
	void run(const std::string &line)
	{
		std::string l = line;
		run_line(l.data(), &f->snd, NULL, &fx->redraw, NULL);
	}
	// Records and runs a line as an edit of the user's would.
	void edit(const std::string &line) { print_cmd_and_run(0, 1, &f->snd, NULL, &fx->redraw, "%s", line.c_str()); }
	void steps(int n = 1)
	{
		testing::internal::CaptureStdout();
		for (int i = 0; i < n; i++) frame_file_steps(f);
		out += testing::internal::GetCapturedStdout();
	}
	std::string history() { return own->read(); }
	std::string out;
};
} // namespace

TEST_F(FrameOpen, ACancelledPanelRestoresThePathAndRecordsNothing)
{
	fake_open();
	script("cancel\n");
	snprintf(f->open_path, sizeof f->open_path, "%s", "/before/song.wav");
	f->snd.stopped = 0;
	key[KEY_OPEN_PANEL] = 1;
	steps();
	EXPECT_NE(out.find("Open file (gqa;"), std::string::npos) << out; // the panel of the editor's file types
	EXPECT_STREQ(f->open_path, "/before/song.wav");
	EXPECT_TRUE(opens.empty());
	EXPECT_EQ(key[KEY_OPEN_PANEL].load(), 0);
	EXPECT_EQ(f->snd.stopped.load(), 0); // playback resumes
	EXPECT_EQ(history(), "");
}

// A pipe chosen in the open panel is refused with its reason, never opened (nobody writes to it)
TEST_F(FrameOpen, APipeChosenInThePanelIsRefusedInABox)
{
	const std::string pipe = fx->dir + "/pipe.wav";
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	script(pipe + "\nok\n");
	key[KEY_OPEN_PANEL] = 1;
	vn_wait_until(
	    "the failure's box answered", [&]() { return out.find(" -> ok") != std::string::npos; }, [&]() { steps(); },
	    [&]() { return out; });
	EXPECT_NE(
	    out.find("Open failed: The file couldn't be opened:\n" + pipe + "\n\nIt is a pipe, not a regular file."),
	    std::string::npos)
	    << out;
	EXPECT_EQ(f->doc.image, nullptr);
	EXPECT_EQ(history(), "");
}

// A reload over unsaved edits asks first: Save waits for the save-format dialog and goes on only once the project
// was saved (a failed save keeps the dialog and the wait), Discard goes on, Cancel or no answer keep the document.
TEST_F(FrameOpen, TheOpenWaitingOnASaveGoesOnOnlyAfterASuccessfulSave)
{
	fake_open();
	ui_session.doc = &f->doc;
	run("Dimensions 8 px x 6 px");
	const struct
	{
		const char *answers;
		int result, dialog_open; // how the save-format dialog ended (none: the answer box itself)
		bool opened;
	} cases[] = {
	    {"save\n", SAVE_RESULT_SAVED, 0, true},
	    {"save\n", SAVE_RESULT_CANCELLED, 0, false},
	    {"save\n", SAVE_RESULT_NONE, 0, false}, // closed by its window's button
	    {"save\n", SAVE_RESULT_FAILED, 1, false},
	    {"", -1, 0, false}, // the box unanswered
	    {"cancel\n", -1, 0, false},
	    {"discard\n", -1, 0, true},
	};
	for (const auto &c : cases)
	{
		opens.clear();
		unsaved_edits = 1;
		script(c.answers);
		snprintf(f->open_path, sizeof f->open_path, "%s", "/x/song.wav");
		key[KEY_RELOAD] = 1;
		key[KEY_OPEN_CONFIRMED] = 1;
		steps();
		if (c.result >= 0)
		{
			EXPECT_EQ(key[KEY_SAVE_DIALOG].load(), 1);
			EXPECT_EQ(key[KEY_SAVE_PENDING].load(), 1);
			steps(3); // waits, and asks nothing more (the script has no answer left)
			EXPECT_TRUE(opens.empty());
			save_dialog_result = c.result;
			key[KEY_SAVE_DIALOG] = c.dialog_open;
			steps();
			if (c.dialog_open) // left open after a failure: the reload still waits, until it is closed
			{
				EXPECT_TRUE(opens.empty());
				EXPECT_EQ(key[KEY_SAVE_PENDING].load(), 1);
				key[KEY_SAVE_DIALOG] = 0;
				steps();
			}
		}
		EXPECT_EQ(opens.size(), c.opened ? 1u : 0u) << c.answers << c.result;
		for (int k : {KEY_RELOAD, KEY_OPEN_CONFIRMED, KEY_SAVE_PENDING, KEY_OPEN_PANEL})
			EXPECT_EQ(key[k].load(), 0) << k << " after " << c.answers << c.result;
		EXPECT_NE(f->doc.image, nullptr); // the document stays until the open replaces it
		key[KEY_SAVE_DIALOG] = 0;
	}
}

TEST_F(FrameOpen, TwoUndosReturnTheLayer)
{
	run("Dimensions 4 px x 3 px");
	run("New layer \"a\"");
	f->doc.selected = 0;
	float **d = f->doc.layers[0].data;
	for (int y = 0; y < 3; y++)
		for (int x = 0; x < 4; x++) d[y][x] = 0.25f;
	ASSERT_EQ(layer_to_undo(&f->doc), 0);
	d[1][2] = 0.75f; // the edit
	key[KEY_UNDO] = 1;
	steps();
	EXPECT_EQ(d[1][2], 0.25f);
	EXPECT_EQ(f->doc.redraw_state, 1);
	key[KEY_UNDO] = 1;
	steps();
	EXPECT_EQ(d[1][2], 0.75f);
	EXPECT_EQ(d[0][0], 0.25f);
	const std::string h = history();
	const size_t first = h.find("Undo\n");
	ASSERT_NE(first, std::string::npos) << h;
	EXPECT_NE(h.find("Undo\n", first + 1), std::string::npos) << h;
}

TEST_F(FrameOpen, ResumeRebuildsTheDocumentFromTheRunningHistory)
{
	edit("Dimensions 8 px x 6 px");
	edit("New layer \"a\"");
	run("Clear image");
	ASSERT_EQ(f->doc.image, nullptr);
	key[KEY_RESUME] = 1;
	steps();
	EXPECT_EQ(key[KEY_RESUME].load(), 0);
	ASSERT_NE(f->doc.image, nullptr);
	EXPECT_EQ(f->doc.width, 8);
	EXPECT_EQ(f->doc.height, 6);
	EXPECT_EQ(f->doc.count, 1);
}

TEST_F(FrameOpen, OpeningAProjectReplaysItAndStartsANewHistory)
{
	edit("Dimensions 8 px x 6 px");
	const std::string project = fx->dir + "/p.gqa";
	char header[64];
	snprintf(header, sizeof header, "Glimmerquill Archive v1.%g\n", ARCHIVE_VERSION);
	vn_test_write_file(project, std::string(header) + "Clear image\nDimensions 5 px x 4 px\nNew layer \"p\"\n");
	script(project + "\n"); // nothing unsaved asked about: the panel
	key[KEY_OPEN_PANEL] = 1;
	steps();
	EXPECT_STREQ(f->open_path, project.c_str());
	EXPECT_EQ(f->doc.width, 5);
	EXPECT_EQ(f->doc.height, 4);
	EXPECT_EQ(f->doc.count, 1);
	const std::string h = history(); // the project's lines begin the new history
	EXPECT_NE(h.find(header), std::string::npos) << h;
	EXPECT_EQ(h.find("Dimensions 8 px"), std::string::npos) << h;
	EXPECT_NE(h.find("Dimensions 5 px x 4 px"), std::string::npos) << h;
}

TEST_F(FrameOpen, OpeningASoundRecordsTheAnalysisThenOpenThenAnEmptyLine)
{
	edit("Dimensions 8 px x 6 px"); // the old history, which the open replaces
	std::vector<float> tone(4410);
	for (size_t i = 0; i < tone.size(); i++) tone[i] = 0.5f * (float)sin(2. * M_PI * 440. * i / 44100.);
	const std::string wav = fx->dir + "/tone.wav";
	ASSERT_EQ(save_sound_wav_fl32_file(wav.c_str(), tone.data(), tone.size(), 1, 44100), 1);
	snprintf(f->open_path, sizeof f->open_path, "%s", wav.c_str());
	script("no\n");
	key[KEY_RELOAD] = 1;
	key[KEY_OPEN_CONFIRMED] = 1;
	steps();
	EXPECT_NE(out.find("Opening file : " + wav), std::string::npos) << out;
	vn_wait_until(
	    "the reload", [&]() { return !import_thread_running() && f->doc.count != 0; },
	    [&]()
	    {
		    usleep(1000);
		    steps();
	    },
	    [&]() { return out; });
	EXPECT_EQ(f->doc.count, 1);
	EXPECT_EQ(f->doc.height, 571);
	const std::string h = history();
	EXPECT_EQ(h.find("Dimensions 8 px"), std::string::npos) << h;
	const size_t a = h.find("Analysis frequency range 27.5 Hz - 20000 Hz\n"),
	             t = h.find("Analysis transition time resolution"), o = h.find("Open \"" + wav + "\"\n");
	ASSERT_NE(a, std::string::npos) << h;
	ASSERT_NE(o, std::string::npos) << h;
	EXPECT_LT(a, t);
	EXPECT_LT(t, o);
	// then the empty line (after a time line, when one was due)
	size_t next = h.find('\n', o) + 1;
	if (h.compare(next, 2, "T+") == 0) next = h.find('\n', next) + 1;
	EXPECT_EQ(h.compare(next, 1, "\n"), 0) << h;
}
