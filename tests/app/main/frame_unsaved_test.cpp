// Work that was not saved, through the real frame on synthetic input: the question before quitting or opening
// another file (Save, Discard, Cancel), none for an unmodified document or a --script batch; files that do not
// open shown in a box; a wrong console line answered in the console; where the save chooser starts.
#include <sys/stat.h>

#include <cstring>

#include <string>
#include <vector>

#include "app/ui/dialog_import.h"
#include "app/ui/dialog_newfile.h"
#include "app/ui/dialog_save.h"
#include "app/ui/bitmap_font.h"
#include "app/ui/menus.h"
#include "app/main/frame_strokes.h"
#include "support/headless_frame.h"
#include "app/commands/doc_files.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/platform/modal.h"
#include "vantorlib/platform/sdl_events.h"
#include "app/ui/unsaved.h"
#include "vantorlib/core/work_progress.h"
#include "vantorlib/files/sound_write.h"

namespace
{
constexpr int CTRL_QUIT = 13, CTRL_DARK_SPRAY = 17;
constexpr int KC_F3 = 0x4000003C, SC_F3 = 60, KC_RETURN = 13, SC_RETURN = 40;

// A grey picture with a bright band: documents from images open without an analysis.
std::string picture(const std::string &dir, const char *name, int w, int h = 60)
{
	float **im = (float **)calloc_2d_contig((size_t)h, (size_t)w, sizeof(float));
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) im[y][x] = y == h / 2 ? 1.f : 0.1f;
	const std::string p = dir + "/" + name;
	EXPECT_EQ(save_image_gq(im, w, h, p.c_str()), 1);
	free_2d(im, 1);
	return p;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

const std::string question = "Dialog: Unsaved changes: The current project has changes that were not saved. "
                             "Save them before ";
const std::string quit_asked = question + "quitting? -> ", open_asked = question + "opening another file? -> ",
                  reload_asked = question + "reloading? -> ";
constexpr int SC_R = 21;

size_t count_of(const std::string &text, const std::string &part)
{
	size_t n = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
	return n;
}

struct Unsaved : HeadlessFrameTest
{
	// A picture given as the argument, loaded.
	void start_with_picture()
	{
		start({picture(dir, "first.png", 120)});
		ASSERT_TRUE(wait_for_load());
	}
	// A stroke of the dark spray dragged across the view.
	void paint()
	{
		click_control(CTRL_DARK_SPRAY);
		const int x = f->doc.view_x + 20, y = f->doc.view_y + f->menu_bar_h + 20;
		move_to(x, y);
		button(1);
		for (int i = 1; i <= 5; i++) move_to(x + 4 * i, y + 2 * i);
		button(0);
		ASSERT_TRUE(frames_until("the stroke to end", [&]() { return f->stroke.tool == 0; }));
		ASSERT_GT(unsaved_edits.load(), 0);
	}
	void enter_line(const std::string &line)
	{
		type(line);
		press_key(KC_RETURN, SC_RETURN);
	}
	// The console open, its field focused.
	void open_console()
	{
		press_key(KC_F3, SC_F3);
		ASSERT_EQ(key[KEY_CONSOLE].load(), 1);
		frames();
		click(dialog_console_layout(), 10);
	}
};

// Resume Last Session chosen in the File menu, with clicks on its title and entry where the bar draws them.
void resume_last_session(Unsaved *t)
{
	int file = -1, entry = -1;
	for (int i = 0; i < menu_count && file < 0; i++)
		for (int k = 0; k < menu[i].count; k++)
			if (strcmp(menu[i].entries[k].label, "Resume Last Session") == 0) file = i, entry = k;
	ASSERT_GE(entry, 0);
	int x0 = 0, x1 = 0;
	ASSERT_TRUE(menu_title_span(&futura16, file, &x0, &x1));
	t->click_at((x0 + x1) / 2, t->f->menu_bar_h / 2);
	ASSERT_EQ(menu_opened, file);
	const menu_entry_t &e = menu[file].entries[entry];
	ASSERT_GT(e.w, 0);
	t->click_at(e.x + e.w / 2, e.y + e.h / 2);
	t->frames(2);
}

// The test's events first, then what the window system queued (SDL's queue), as the editor takes them.
int poll_test_then_sdl(frame_t *fr, vn_event_t *ev)
{
	auto *q = (std::deque<vn_event_t> *)fr->event_source;
	if (!q->empty())
	{
		*ev = q->front();
		q->pop_front();
		return 1;
	}
	return vn_poll_event(ev);
}
} // namespace

TEST_F(Unsaved, QuitAsksCancelKeepsEverythingAndDiscardQuits)
{
	start_with_picture();
	EXPECT_EQ(unsaved_edits.load(), 0) << history(); // freshly opened
	paint();
	const std::string painted = history();
	ASSERT_TRUE(has(painted, "Draw dark spray")) << painted;

	script("cancel\ndiscard\n");
	click_control(CTRL_QUIT);
	frames(2);
	EXPECT_TRUE(has(out, quit_asked + "cancel")) << out;
	EXPECT_EQ(last_run, 0); // the loop goes on
	EXPECT_EQ(key[KEY_QUIT].load(), 0);
	EXPECT_NE(f->doc.image, nullptr);
	EXPECT_EQ(history(), painted);

	vn_event_t close{};
	close.type = VN_EV_QUIT; // the window's close
	events.push_back(close);
	frames();
	EXPECT_TRUE(has(out, quit_asked + "discard")) << out;
	EXPECT_EQ(last_run, 1);
}

TEST_F(Unsaved, SaveWritesTheProjectFromTheDocumentsFolderThenQuits)
{
	start_with_picture();
	paint();
	const std::string project = dir + "/work.gqa";
	script("save\n" + project + "\n");
	click_control(CTRL_QUIT);
	frames(2);
	EXPECT_EQ(last_run, 0);
	ASSERT_EQ(key[KEY_SAVE_DIALOG].load(), 1); // the save-format dialog takes over
	click(dialog_save_layout(), 31);           // status file
	click(dialog_save_layout(), 110);
	frames_until("the loop to end after the save", [&]() { return last_run != 0; });
	EXPECT_TRUE(has(out, "Save file (gqa) in " + dir + " -> " + project)) << out; // beside the picture
	EXPECT_EQ(vn_test_read_file(project).rfind("Glimmerquill Archive", 0), 0u);
	EXPECT_EQ(last_run, 1);
}

TEST_F(Unsaved, NoQuestionForAnUnmodifiedDocument)
{
	start_with_picture();
	click_control(CTRL_QUIT);
	frames();
	EXPECT_FALSE(has(out, "Dialog:")) << out;
	EXPECT_EQ(last_run, 1);
}

TEST_F(Unsaved, NoQuestionInABatch)
{
	const std::string first = picture(dir, "first.png", 120), run = dir + "/run.gqa";
	vn_test_write_file(run, "Open \"" + first + "\"\n");
	start({"--script", run});
	ASSERT_TRUE(wait_for_load());
	paint();
	click_control(CTRL_QUIT);
	frames();
	EXPECT_FALSE(has(out, "Dialog:")) << out;
	EXPECT_EQ(last_run, 1);
}

TEST_F(Unsaved, OpeningAnotherFileThroughTheImportDialogAsksFirst)
{
	start_with_picture();
	const int64_t w = f->doc.width;
	paint();
	const std::string painted = history(), other = picture(dir, "wide.png", 200);
	gui_layout_t *I = dialog_import_layout();

	// A folder chosen in the panel says why it cannot be opened; then the picture
	script(dir + "\nok\n" + other + "\ncancel\ndiscard\n");
	press_key('o', 18);
	frames(2); // the panel opens by itself
	EXPECT_TRUE(has(out, "Dialog: Open failed: The file couldn't be opened:\n" + dir +
	                         "\n\nIt is a folder, not a "
	                         "file. -> ok"))
	    << out;
	EXPECT_STREQ(I->elem[14]->label, "(no file)");
	click(I, 10);
	ASSERT_STREQ(I->elem[14]->label, "wide.png");

	// Cancel: the document, its history and the dialog stay
	click(I, 50, 1);
	frames();
	EXPECT_TRUE(has(out, open_asked + "cancel")) << out;
	EXPECT_EQ(key[KEY_IMPORT].load(), 1);
	EXPECT_EQ(f->doc.width, w);
	EXPECT_EQ(history(), painted);

	// Discard: the other file replaces the document
	click(I, 50, 1);
	EXPECT_TRUE(has(out, open_asked + "discard")) << out;
	ASSERT_TRUE(frames_until(
	    "the other file to replace the document", [&]() { return f->doc.width != w; }, [&]() { return out; }));
	ASSERT_TRUE(wait_for_load());
	EXPECT_GT(f->doc.width, w);
	EXPECT_EQ(unsaved_edits.load(), 0);
}

TEST_F(Unsaved, AConsoleOpenLineAsksAndAWrongLineIsAnsweredInTheConsole)
{
	start_with_picture();
	const int64_t w = f->doc.width;
	press_key(KC_F3, SC_F3);
	ASSERT_EQ(key[KEY_CONSOLE].load(), 1);
	frames();
	enter_line("Dimensionz 5 px x 5 px");
	EXPECT_STREQ(console_feedback(), "Unknown command: Dimensionz");
	enter_line("Open \"/nowhere/gone.wav\"");
	EXPECT_STREQ(console_feedback(), "Open: '/nowhere/gone.wav' was not found");
	enter_line("Frequency range 20 Hz - 4000 Hz");
	EXPECT_STREQ(console_feedback(), ""); // understood

	paint();
	const std::string other = picture(dir, "wide.png", 200);
	script("cancel\ndiscard\n");
	click(dialog_console_layout(), 10); // the painting took the focus from the field
	enter_line("Open \"" + other + "\"");
	EXPECT_TRUE(has(out, open_asked + "cancel")) << out;
	EXPECT_EQ(f->doc.width, w);
	press_key(KC_RETURN, SC_RETURN); // the line stayed in the field
	EXPECT_TRUE(has(out, open_asked + "discard")) << out;
	EXPECT_TRUE(wait_for_load()); // on its own thread
	EXPECT_GT(f->doc.width, w);
}

// The argument names a file that does not open: a missing file, a folder, text, a sound file of nothing, a pipe.
struct UnopenableArgument : HeadlessFrameTest, testing::WithParamInterface<int>
{
};

TEST_P(UnopenableArgument, ShowsTheFileAndWhyInABox)
{
	std::string path, reason; // reason "": the reader's own
	switch (GetParam())
	{
	case 0:
		path = dir + "/missing.wav", reason = "The file does not exist.";
		break;
	case 1:
		path = dir + "/folder", reason = "It is a folder, not a file.";
		mkdir(path.c_str(), 0755);
		break;
	case 4:
		path = dir + "/pipe.wav", reason = "It is a pipe, not a regular file."; // nobody writes to it
		mkfifo(path.c_str(), 0600);
		break;
	case 2:
		path = dir + "/notes.txt";
		vn_test_write_file(path, "just some words\n");
		break;
	default:
		path = dir + "/fake.wav";
		vn_test_write_file(path, "RIFF, but nothing of a sound\n");
	}
	script("ok\n");
	start({path});
	const std::string box = "Dialog: Open failed: The file couldn't be opened:\n" + path + "\n\n";
	ASSERT_TRUE(frames_until(
	    "the box " + box, [&]() { return has(out, box); }, [&]() { return out; }));
	const size_t at = out.find(box);
	ASSERT_NE(at, std::string::npos) << out;
	const size_t end = out.find(" -> ok", at);
	ASSERT_NE(end, std::string::npos) << out;
	const std::string said = out.substr(at + box.size(), end - at - box.size());
	if (!reason.empty())
		EXPECT_EQ(said, reason);
	else
		EXPECT_GT(said.size(), 5u) << out;
	EXPECT_EQ(f->doc.image, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnopenableArgument, testing::Range(0, 5));

// The box's Save keeps the project: the save-format dialog comes on the status file even after a sound was exported,
// and the other file replaces the document only once a project file was written; a cancelled chooser, a failed save
// or another sound exported keep the document and its unsaved mark.
TEST_F(Unsaved, SaveInTheBoxWritesTheProjectBeforeTheDocumentGoes)
{
	start_with_picture();
	const int64_t w = f->doc.width;
	paint();
	gui_layout_t *S = dialog_save_layout();
	const std::string sound = dir + "/export.wav", project = dir + "/kept.gqa",
	                  other = picture(dir, "wide.png", 200);

	// a sound exported first: the WAV format is the dialog's choice from then on, and the edits are still unsaved
	script(sound + "\n");
	press_key('s', 22);
	ASSERT_EQ(key[KEY_SAVE_DIALOG].load(), 1);
	click(S, 36);
	click(S, 110);
	frames_until("the save dialog to close", []() { return key[KEY_SAVE_DIALOG] == 0; });
	ASSERT_TRUE(has(out, "Save file (wav) in " + dir + " -> " + sound)) << out;
	ASSERT_EQ(vn_test_read_file(sound).rfind("RIFF", 0), 0u);
	EXPECT_GT(unsaved_edits.load(), 0) << "a sound holds no layers";

	open_console();
	type("Open \"" + other + "\"");
	struct attempt
	{
		const char *what;
		std::string answers; // the box, then the chooser and what follows
		int format;          // a radio clicked in the dialog, 0 for none
		std::string asked;   // what the chooser asked
	};
	const std::string gqa_asked = "Save file (gqa) in " + dir + " -> ", under_a_file = dir + "/first.png/kept.gqa";
	const attempt kept[] = {
	    {"chooser cancelled", "save\ncancel\n", 0, gqa_asked + "cancel"},
	    {"save failed", "save\n" + under_a_file + "\nok\n", 0, gqa_asked + under_a_file},
	    {"a sound written instead", "save\n" + dir + "/again.wav\n", 36, "Save file (wav) in " + dir + " -> "},
	};
	for (const attempt &a : kept)
	{
		SCOPED_TRACE(a.what);
		out.clear();
		script(a.answers);
		click(dialog_console_layout(), 10); // the line stays in the field
		press_key(KC_RETURN, SC_RETURN);
		ASSERT_TRUE(has(out, open_asked + "save")) << out;
		ASSERT_EQ(key[KEY_SAVE_DIALOG].load(), 1);
		if (a.format) click(S, a.format);
		click(S, 110);
		for (int i = 0; i < 10 && key[KEY_SAVE_DIALOG] != 0; i++) frames();
		EXPECT_TRUE(has(out, a.asked)) << out;
		EXPECT_EQ(has(out, "Dialog: Save failed"), a.answers.find(under_a_file) != std::string::npos) << out;
		if (key[KEY_SAVE_DIALOG] != 0) click(S, 111); // left open after a cancel or a failure
		frames(3);
		EXPECT_EQ(f->doc.width, w) << out;
		EXPECT_GT(unsaved_edits.load(), 0);
	}

	// the status file written: then the other file replaces the document
	out.clear();
	script("save\n" + project + "\n");
	click(dialog_console_layout(), 10);
	press_key(KC_RETURN, SC_RETURN);
	ASSERT_TRUE(has(out, open_asked + "save")) << out;
	click(S, 110);
	ASSERT_TRUE(frames_until(
	    "the other file to replace the document", [&]() { return f->doc.width != w; }, [&]() { return out; }));
	EXPECT_TRUE(has(out, gqa_asked + project)) << out;
	EXPECT_NE(vn_test_read_file(project).find("Base85"), std::string::npos); // the layers' pixels
	ASSERT_TRUE(wait_for_load());
	EXPECT_GT(f->doc.width, w);
}

// Keys typed at the main window while the box is up (erase, new layer, merge) are dropped with it: after Cancel
// the stroke and the layers are as they were; a key pressed afterwards works. The keys reach the window system's
// queue in the frame that asks, before the box answers.
TEST_F(Unsaved, KeysTypedWhileTheBoxIsUpAreDropped)
{
	start_with_picture();
	paint();
	const std::string painted = history();
	const int layers = f->doc.count;
	f->poll_event = poll_test_then_sdl;
	static bool typed;
	typed = false;
	f->trace = [](frame_t *, const char *step)
	{
		if (typed || strcmp(step, "present") != 0 || key[KEY_QUIT] == 0) return;
		typed = true;
		sdl_queue_typed_letters("enj");
	};
	script("cancel\n");
	click_control(CTRL_QUIT);
	frames(3);
	f->trace = NULL;
	ASSERT_TRUE(typed);
	ASSERT_TRUE(has(out, quit_asked + "cancel")) << out;
	EXPECT_EQ(last_run, 0);
	EXPECT_EQ(f->doc.count, layers);
	EXPECT_EQ(history(), painted) << "a key typed at the box ran";

	press_key('n', 17);
	frames();
	EXPECT_EQ(f->doc.count, layers + 1);
}

// After Resume Last Session the save chooser starts in the folder of the sound or project that the running history
// opened, not in the data folder the history lives in; in the home folder when the history opened nothing.
struct ResumedFolder : Unsaved, testing::WithParamInterface<int>
{
};

TEST_P(ResumedFolder, TheChooserStartsWhereTheHistorysDocumentIs)
{
	const std::string sounds = dir + "/sounds", projects = dir + "/projects";
	mkdir(sounds.c_str(), 0755);
	mkdir(projects.c_str(), 0755);
	const char *home = getenv("HOME");
	ASSERT_NE(home, nullptr);
	std::string folder;
	switch (GetParam())
	{
	case 0: // a picture opened
		start({picture(sounds, "first.png", 120)});
		folder = sounds;
		break;
	case 1: // a project opened
	{
		const std::string project = projects + "/p.gqa";
		vn_test_write_file(project,
		                   "Glimmerquill Archive v1.2\nClear image\nDimensions 5 px x 4 px\nNew layer \"p\"\n");
		start({project});
		folder = projects;
		break;
	}
	default: // nothing opened: a document made by a line
		start();
		frames(2);
		print_cmd_and_run(0, 1, &f->snd, ctrl, &f->screen_dirty, "Dimensions 8 px x 6 px");
		print_cmd_and_run(0, 1, &f->snd, ctrl, &f->screen_dirty, "New layer \"a\"");
		folder = home;
	}
	ASSERT_TRUE(wait_for_load());
	resume_last_session(this);
	ASSERT_TRUE(wait_for_load());
	script("cancel\n");
	press_key('s', 22);
	click(dialog_save_layout(), 110);
	frames_until(
	    "the save panel to be cancelled", [&]() { return has(out, "-> cancel"); }, [&]() { return out; });
	EXPECT_TRUE(has(out, " in " + folder + " -> cancel")) << out;
	if (key[KEY_SAVE_DIALOG] != 0) click(dialog_save_layout(), 111);
}

INSTANTIATE_TEST_SUITE_P(Opened, ResumedFolder, testing::Range(0, 3));

// The session ends (SIGTERM's quit) while the box is up: whatever the box gives, the document is kept for the
// running history and the loop ends.
TEST_F(Unsaved, ASignalsQuitDuringTheBoxKeepsTheDocumentAndEnds)
{
	start_with_picture();
	const int64_t w = f->doc.width;
	paint();
	const std::string painted = history(), other = picture(dir, "wide.png", 200);
	open_console();
	vn_modal_shown_hook = []()
	{
		quit_unasked = 1; // as the signal handler does
		key[KEY_QUIT] = 1;
	};
	script("discard\n");
	enter_line("Open \"" + other + "\"");
	vn_modal_shown_hook = NULL;
	frames_until(
	    "the loop to end", [&]() { return last_run != 0; }, [&]() { return out; });
	EXPECT_TRUE(has(out, open_asked + "discard")) << out;
	EXPECT_NE(last_run, 0);
	EXPECT_EQ(f->doc.width, w);
	EXPECT_EQ(key[KEY_SAVE_DIALOG].load(), 0);
	EXPECT_EQ(history(), painted);
	quit_unasked = 0;
}

// Reload opens the file again: at once when nothing is unsaved; with unsaved edits the box asks first, Cancel and
// Esc keep the document and its running history, Discard reloads, Save writes the project and then reloads.
TEST_F(Unsaved, ReloadAsksOnlyWithUnsavedEditsAndKeepsThemOnCancel)
{
	start_with_picture();
	const std::string opening = "Opening file : " + dir + "/first.png";
	out.clear();
	press_key('r', SC_R);
	ASSERT_TRUE(wait_for_load());
	EXPECT_FALSE(has(out, "Dialog:")) << out;
	EXPECT_EQ(count_of(out, opening), 1u) << out;

	struct reload_case
	{
		const char *answer;
		bool reloads;
	};
	const std::string project = dir + "/kept.gqa";
	for (const reload_case &c : {reload_case{"cancel", false}, reload_case{"escape", false},
	                             reload_case{"save", true}, reload_case{"discard", true}})
	{
		SCOPED_TRACE(c.answer);
		paint();
		const std::string painted = history();
		const uint8_t *shown = (const uint8_t *)f->doc.layers[f->doc.selected].data[0];
		out.clear();
		script(std::string(c.answer) + "\n" + project + "\n");
		press_key('r', SC_R);
		ASSERT_TRUE(has(out, reload_asked + c.answer)) << out;
		if (strcmp(c.answer, "save") == 0)
		{
			ASSERT_EQ(key[KEY_SAVE_DIALOG].load(), 1);
			click(dialog_save_layout(), 110); // the status file is chosen
			frames_until("the save dialog to close", []() { return key[KEY_SAVE_DIALOG] == 0; });
			EXPECT_NE(vn_test_read_file(project).find("Base85"), std::string::npos) << out;
		}
		ASSERT_TRUE(wait_for_load());
		EXPECT_EQ(count_of(out, opening), c.reloads ? 1u : 0u) << out;
		const std::string now = history();
		if (c.reloads)
		{
			EXPECT_EQ(unsaved_edits.load(), 0);
			EXPECT_FALSE(has(now, "Draw dark spray")) << now; // a new history for the reopened file
			EXPECT_TRUE(has(now, "Open \"" + dir + "/first.png\"")) << now;
		}
		else
		{
			EXPECT_GT(unsaved_edits.load(), 0);
			EXPECT_EQ(now, painted);
			EXPECT_EQ((const uint8_t *)f->doc.layers[f->doc.selected].data[0], shown);
		}
	}
}

// An open cancelled at the box, then a reload of the sound: its analysis is received and its window goes.
TEST_F(Unsaved, AReloadAfterACancelledOpenIsReceived)
{
	const std::string wav = dir + "/tone.wav";
	std::vector<float> tone(44100 / 2);
	for (size_t i = 0; i < tone.size(); i++) tone[i] = 0.3f * (float)sin(2. * M_PI * 440. * i / 44100.);
	ASSERT_EQ(save_sound_wav_fl32_file(wav.c_str(), tone.data(), tone.size(), 1, 44100), 1);
	start({wav});
	ASSERT_TRUE(wait_for_load());
	const int64_t w = f->doc.width;
	paint();
	const std::string other = picture(dir, "wide.png", 200);
	script(other + "\ncancel\ndiscard\n");
	press_key('o', 18);
	frames(2);
	click(dialog_import_layout(), 50, 1);
	ASSERT_TRUE(has(out, open_asked + "cancel")) << out;
	press_key('r', SC_R);
	ASSERT_TRUE(has(out, reload_asked + "discard")) << out;
	ASSERT_TRUE(wait_for_load());
	EXPECT_EQ(f->doc.width, w);
	EXPECT_EQ(unsaved_edits.load(), 0);
	EXPECT_EQ(thread_data.progress.load(), 0);
	EXPECT_TRUE(has(history(), "Open \"" + wav + "\"")) << history();
}

// Quit while a save runs asks first: Cancel lets the save finish whole and the editor goes on; Discard stops it and
// the old file stays.
TEST_F(Unsaved, QuitDuringASaveAsksBeforeStoppingIt)
{
	start_with_picture();
	const std::string target = dir + "/work.gqa", old = "old contents\n";
	static std::atomic<int> release;
	work_progress_step_hook = []() {
		vn_wait_sleeping("the test to release the save",
		                 []() { return release.load() || work_progress_stopping(); });
	};
	settle_saves = false;
	for (const std::string answer : {"cancel", "discard"})
	{
		SCOPED_TRACE(answer);
		paint();
		vn_test_write_file(target, old);
		release = 0;
		out.clear();
		script(target + "\nyes\n" + answer + "\n");
		press_key('s', 22);
		click(dialog_save_layout(), 31);
		click(dialog_save_layout(), 110);
		ASSERT_TRUE(frames_until("the save to run", save_job_running, [&]() { return out; }));
		click_control(CTRL_QUIT);
		ASSERT_TRUE(has(out, quit_asked + answer)) << out;
		if (answer == "discard")
		{
			frames_until(
			    "the loop to end", [&]() { return last_run != 0; }, [&]() { return out; });
			EXPECT_NE(last_run, 0);
			EXPECT_EQ(vn_test_read_file(target), old);
			break;
		}
		EXPECT_EQ(last_run, 0);
		EXPECT_TRUE(save_job_running()) << "the save was stopped";
		release = 1;
		ASSERT_TRUE(frames_until(
		    "the save to end", []() { return !save_job_pending(); }, [&]() { return out; }));
		EXPECT_EQ(key[KEY_SAVE_DIALOG].load(), 0);
		EXPECT_NE(vn_test_read_file(target).find("Base85"), std::string::npos) << out;
		EXPECT_EQ(unsaved_edits.load(), 0);
		frames();
		EXPECT_EQ(last_run, 0);
	}
	work_progress_step_hook = nullptr;
}
