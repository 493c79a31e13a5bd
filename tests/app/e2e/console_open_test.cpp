// A file opened from the console of the real editor on a virtual X server, lines typed into its field and run with a
// click on its Run button: the load goes on while the window draws, SIGTERM and the Quit button end the editor at
// once, the history keeps the edits before the load and passes over the load stopped, Resume brings them back and
// shows the progress of a long open it replays, and a project saved by a typed line is saved.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/ui/dialog_newfile.h"
#include "app/ui/layouts/dialog_layouts.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/wait.h"
#include "support/x_editor.h"

namespace
{

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Far above what a loaded two-core machine takes to end (a frame, the load's thread given half a second).
constexpr double END_BOUND_S = 8.;

const vn_x_layout console_layout = {
    console_layout_src, console_layout_line_count, "Glimmerquill Console", 2., -3.75, 2.};
const vn_x_layout progress_layout = {
    import_progress_layout_src, import_progress_layout_lines, "Import load progress", 2., -4., 2.};

class ConsoleOpen : public testing::Test
{
      protected:
	std::string dir, history, tone;
	vn_x_editor x;
	int w = 0, h = 0;
	vn_x_point field0, field1, run, quit, progress_title, file_title, resume_entry;

	void SetUp() override
	{
		if (system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && "
		           "command -v sox >/dev/null 2>&1") != 0)
			GTEST_SKIP() << "no Xvfb, xdotool or sox";
		dir = vn_test_tmpdir("e2e_console_open");
		history = dir + "/share/Glimmerquill/history.gqa";
		tone = dir + "/t440_5s.wav";
		ASSERT_EQ(
		    system(
		        ("sox -n -r 44100 '" + dir + "/chord.wav' synth 1 sine 440 sine 550 sine 660 vol 0.3").c_str()),
		    0);
		ASSERT_EQ(system(("sox -n -r 44100 '" + tone + "' synth 5 sine 440 vol 0.5").c_str()), 0);
		ASSERT_TRUE(vn_x_menu_pixels("File", "Resume Last Session", &file_title, &resume_entry));
	}

	// The editor started (on the chord unless arg is given otherwise), the boxes answered from answers.
	bool start(const std::string &arg, const std::string &answers)
	{
		vn_test_write_file(dir + "/answers.txt", answers);
		if (!x.start(dir, GQ_EDITOR, arg, {{"GLIMMERQUILL_DIALOG_SCRIPT", dir + "/answers.txt"}})) return false;
		vn_x_place place;
		vn_x_point p0, p1;
		if (!x.geometry(&place)) return false;
		w = place.w, h = place.h;
		const bool placed = vn_x_layout_area(w, h, console_layout, 10, &field0, &field1) &&
		                    vn_x_layout_pixel(w, h, console_layout, 11, &run) &&
		                    vn_x_layout_area(w, h, progress_layout, 0, &p0, &p1) &&
		                    vn_x_quit_pixel(w, h, &quit);
		// its frame's title (a colour of its own) along the top of its element 0, eight units wide
		const double unit = (p1.x - p0.x) / 8.;
		progress_title = {p0.x + (int)lrint(unit * 0.1), p0.y + (int)lrint(unit * 0.25)};
		EXPECT_TRUE(placed) << w << " x " << h;
		return placed;
	}

	// The chord opened and a layer added to it (the key pressed again until the sound is in): an edit not saved.
	bool edit_the_chord()
	{
		const std::string opened = "Open \"" + dir + "/chord.wav\"";
		int tries = 0;
		return x.until([&] { return contains(vn_test_read_file(history), opened); }, "the chord's open") &&
		       x.until(
		           [&]
		           {
			           const std::string h = vn_test_read_file(history);
			           if (h.find("New layer \"", h.find(opened)) != std::string::npos) return true;
			           if (tries++ % 50 == 0) x.key("n");
			           return false;
		           },
		           "a new layer on the chord");
	}

	// Waits until the console's field has the keys: its caret, green, shows at its left end (the field is clicked
	// while it does not).
	bool caret()
	{
		int tries = 0;
		return x.until(
		    [&]
		    {
			    const vn_x_screen sc = x.screen();
			    for (int y = field0.y; y <= field1.y; y++)
				    for (int px = field0.x; px < field0.x + (field1.x - field0.x) / 8; px++)
				    {
					    const long c = sc.at({px, y});
					    if (c >= 0 && (c >> 8 & 255) > 150 && (c >> 16) < 100 && (c & 255) < 100)
						    return true;
				    }
			    if (++tries % 50 == 0) x.click({(field0.x + field1.x) / 2, (field0.y + field1.y) / 2});
			    return false;
		    },
		    "the caret in the console's field");
	}

	// F3, then each line typed into the console's field once the history shows the one before it: the last run with
	// a click on the Run button, the others with Return (keys typed at once after a click may miss the field).
	bool console_lines(const std::vector<std::pair<std::string, std::string>> &lines_and_marks)
	{
		const long before = x.pixel(run);
		x.key("F3");
		if (!x.until([&] { return x.pixel(run) != before && x.pixel(run) >= 0; }, "the console's Run button"))
			return false;
		for (size_t i = 0; i < lines_and_marks.size(); i++)
		{
			const auto &[line, mark] = lines_and_marks[i];
			if (!caret()) return false;
			x.type(line);
			if (i + 1 < lines_and_marks.size())
				x.key("Return");
			else
				x.click(run);
			if (!mark.empty() &&
			    !x.until([&] { return contains(vn_test_read_file(history), mark); }, "the line " + line))
				return false;
		}
		return true;
	}

	// The console's open of the long tone at 3000 px/octave, after the chord's edit (and, with save, after a typed
	// save of the project): true once it loads.
	bool long_console_open(bool save)
	{
		unlink(history.c_str()); // a session of its own
		if (!start("chord.wav", save ? "" : "discard\n") || !edit_the_chord()) return false;
		std::vector<std::pair<std::string, std::string>> lines = {
		    {"Analysis pitch resolution 3000 px/octave", "Analysis pitch resolution 3000"},
		    {"Open \"t440_5s.wav\"", ""}};
		if (save) lines.insert(lines.begin(), {"Save \"task.gqa\"", "Save \"task.gqa\""});
		return console_lines(lines) &&
		       x.until([&] { return contains(x.out(), "Opening file : " + tone); }, "the open");
	}

	// A bright row in the middle column of the view: a picture is shown.
	bool picture_shown()
	{
		const vn_x_screen sc = x.screen();
		for (int y = h * 15 / 100; y < h * 58 / 100; y++)
		{
			const long c = sc.at({w / 2, y});
			if (c >= 0 && ((c >> 16) + (c >> 8 & 255) + (c & 255)) / 3 > 180) return true;
		}
		return false;
	}

	// The progress window's title bar where no other window of the editor reaches (left of the console's), within
	// bound_s seconds.
	bool progress_shown(double bound_s = vn_wait_bound_s)
	{
		if (bound_s < vn_wait_bound_s)
		{
			const double end = now_s() + bound_s;
			while (now_s() < end)
				if (title_coloured()) return true;
			return false;
		}
		return x.until([&] { return title_coloured(); }, "the progress window");
	}
	bool title_coloured()
	{
		return (
		    [&]
		    {
			    const long c = x.pixel(progress_title);
			    auto near = [](long v, long want) { return v >= want - 12 && v <= want + 12; };
			    return c >= 0 && near(c >> 16, 0x80) && near(c >> 8 & 255, 0x86) && near(c & 255, 0xC0);
		    })();
	}
};

// SIGTERM and the Quit button during a console's open that takes minutes: the window goes on drawing (the progress
// window comes), the editor ends within seconds, and the history keeps the chord's edit and the stopped open as a
// comment. Before the Quit, a typed save of the project: neither the open nor the Quit asks about unsaved work.
TEST_F(ConsoleOpen, SigtermAndQuitEndALongOpenAtOnceAndTheHistoryPassesOverIt)
{
	for (const bool by_signal : {false, true})
	{
		SCOPED_TRACE(by_signal ? "SIGTERM" : "the Quit button");
		ASSERT_TRUE(long_console_open(!by_signal)) << x.err();
		EXPECT_TRUE(progress_shown());
		const double asked = now_s();
		if (by_signal)
			kill(x.ed, SIGTERM);
		else
			x.click(quit);
		const bool ended = x.ended_within(vn_wait_bound_s);
		const double after = now_s() - asked;
		RecordProperty(by_signal ? "seconds_after_sigterm" : "seconds_after_quit", std::to_string(after));
		ASSERT_TRUE(ended) << "still running " << vn_wait_bound_s << " s after it was asked to end";
		EXPECT_LT(after, END_BOUND_S);
		EXPECT_TRUE(WIFEXITED(x.status) && WEXITSTATUS(x.status) == 0) << x.err();
		EXPECT_TRUE(contains(x.out(), "Quitting program.")) << x.out();
		EXPECT_FALSE(contains(x.out(), "no answer left")) << "a question was asked: " << x.out();
		if (!by_signal)
		{
			EXPECT_FALSE(contains(x.out(), "Dialog: ")) << "a question was asked: " << x.out();
			EXPECT_TRUE(contains(vn_test_read_file(dir + "/task.gqa"), "New layer \""));
		}
		const std::string h = vn_test_read_file(history);
		EXPECT_TRUE(contains(h, "New layer \"")) << h;
		EXPECT_TRUE(contains(h, "\n// stopped: Open \"" + tone + "\"\n")) << h;
		EXPECT_FALSE(contains(h, "\nOpen \"" + tone + "\"")) << h;
		x.finish();
	}
}

// Resume after a stopped console open brings the chord and its edit back without loading the tone again, and the
// document it gives is not unsaved work: Quit asks nothing. The open made live again is replayed by the next Resume
// with the progress window of its analysis.
TEST_F(ConsoleOpen, ResumePassesOverAStoppedOpenAndShowsTheProgressOfOneItReplays)
{
	ASSERT_TRUE(long_console_open(false)) << x.err();
	kill(x.ed, SIGTERM);
	ASSERT_TRUE(x.ended_within(vn_wait_bound_s));
	x.finish();
	const std::string stopped = vn_test_read_file(history);
	ASSERT_TRUE(contains(stopped, "// stopped: Open \"")) << stopped;

	// File > Resume Last Session: once the bar is drawn, its title clicked until the list covers the entry's place
	auto resume = [&]
	{
		long closed = -1;
		int tries = 0;
		if (!x.until([&] { return x.pixel(file_title) > 0 && (closed = x.pixel(resume_entry)) >= 0; },
		             "the menu bar"))
			return false;
		if (!x.until(
		        [&]
		        {
			        if (x.pixel(resume_entry) != closed) return true;
			        if (tries++ % 50 == 0) x.click(file_title);
			        return false;
		        },
		        "the File menu"))
			return false;
		x.click(resume_entry);
		return true;
	};
	ASSERT_TRUE(start("", "")); // no question is to come
	ASSERT_TRUE(resume());
	// the chord's open replayed, its progress window gone, and none after it
	ASSERT_TRUE(x.until([&] { return picture_shown() && !title_coloured(); }, "the chord back"));
	EXPECT_FALSE(progress_shown(3.)) << "the stopped open was replayed";
	x.click(quit);
	ASSERT_TRUE(x.ended_within(vn_wait_bound_s));
	EXPECT_FALSE(contains(x.out(), "Dialog: ")) << "a question was asked: " << x.out();
	const std::string resumed = vn_test_read_file(history);
	EXPECT_TRUE(contains(resumed, "New layer \"") && contains(resumed, "// stopped: Open \"")) << resumed;
	x.finish();

	// the same history with the open live: its replay shows how far it got and its analysis
	std::string live = stopped;
	live.replace(live.find("// stopped: Open \""), 12, "");
	vn_test_write_file(history, live);
	ASSERT_TRUE(start("", ""));
	ASSERT_TRUE(resume());
	EXPECT_TRUE(progress_shown());
	const double asked = now_s();
	kill(x.ed, SIGTERM);
	ASSERT_TRUE(x.ended_within(vn_wait_bound_s));
	EXPECT_LT(now_s() - asked, END_BOUND_S);
	EXPECT_EQ(vn_test_read_file(history), live) << "a stopped Resume keeps the history whole";
}

} // namespace
