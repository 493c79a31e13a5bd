// A file opened from the console of the real editor on a virtual X server, lines typed into its field and run with a
// click on its Run button: the load goes on while the window draws, SIGTERM and the Quit button end the editor at
// once, the history keeps the edits before the load and passes over the load stopped, Resume brings them back and
// shows the progress of a long open it replays, and a project saved by a typed line is saved.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

#include "support/x_console_editor.h"

namespace
{

bool contains(const std::string &text, const std::string &part) { return vn_x_contains(text, part); }

double now_s() { return vn_x_now_s(); }

constexpr double END_BOUND_S = VN_X_END_BOUND_S;

class ConsoleOpen : public XConsoleEditor
{
      protected:
	std::string tone;

	void SetUp() override
	{
		if (!make_folder("e2e_console_open")) GTEST_SKIP() << "no Xvfb, xdotool or sox";
		tone = dir + "/t440_5s.wav";
		ASSERT_EQ(
		    system(
		        ("sox -n -r 44100 '" + dir + "/chord.wav' synth 1 sine 440 sine 550 sine 660 vol 0.3").c_str()),
		    0);
		ASSERT_EQ(system(("sox -n -r 44100 '" + tone + "' synth 5 sine 440 vol 0.5").c_str()), 0);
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
		ASSERT_TRUE(end_at_once(by_signal));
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

	auto resume = [&] { return choose("File", "Resume Last Session"); };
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
