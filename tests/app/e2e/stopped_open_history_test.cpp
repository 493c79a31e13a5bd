// A sound opened with File > Open... in the real editor on a virtual X server, after the person edited the sound
// they had: SIGTERM or the Quit button during a load that takes minutes ends the editor within seconds, and File >
// Resume Last Session in a new editor gives back the edited sound; a load that completes begins the history anew,
// so that Resume gives the new sound.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "stb_image.h"
#include "support/x_console_editor.h"

namespace
{

// The size of a saved picture; 0 x 0 when it cannot be read.
struct picture_size
{
	int w = 0, h = 0;
};

picture_size size_of(const std::string &path)
{
	picture_size p;
	int n = 0;
	if (!stbi_info(path.c_str(), &p.w, &p.h, &n)) p = {};
	return p;
}

class StoppedOpenHistory : public XConsoleEditor
{
      protected:
	std::string tone, chord;

	void SetUp() override
	{
		if (!make_folder("e2e_stopped_open")) GTEST_SKIP() << "no Xvfb, xdotool or sox";
		chord = dir + "/chord.wav";
		tone = dir + "/t440_5s.wav";
		ASSERT_EQ(
		    system(("sox -n -r 44100 '" + chord + "' synth 1 sine 440 sine 550 sine 660 vol 0.3").c_str()), 0);
		ASSERT_EQ(system(("sox -n -r 44100 '" + tone + "' synth 5 sine 440 vol 0.5").c_str()), 0);
	}

	// The chord opened and received, then halved in width by a typed line and its picture saved as before.png: the
	// sound the person edited. Opened by the argument, its history begins with its header; opened by a typed line
	// (at 60 px/octave, whatever the settings say), it goes on in the history.
	bool edited_chord(const std::string &answers, bool typed)
	{
		unlink(history.c_str()); // a session of its own
		if (!start(typed ? "" : "chord.wav", answers)) return false;
		// received in the frame after its load's own line has ended (the line after it typed later)
		const std::string loaded = "Open \"" + chord + "\"\n\n";
		std::vector<std::pair<std::string, std::string>> lines = {
		    {"Rescale image 50 % x 100 %", "Rescale image 50"}, {"Save \"before.png\"", "Save \"before.png\""}};
		// the settings' resolution back after it, whether the dialog's panel shows them or not
		if (typed)
			lines.insert(lines.begin(),
			             {{"Analysis pitch resolution 60 px/octave", "Analysis pitch resolution 60"},
			              {"Open \"" + chord + "\"", loaded},
			              {"Analysis pitch resolution 3000 px/octave", "Analysis pitch resolution 3000"}});
		else if (!x.until(
		             [&]
		             {
			             const std::string t = vn_test_read_file(history);
			             // and its picture shown, so that the console's opening is seen against it
			             return t.rfind("Glimmerquill Archive v1.", 0) == 0 && vn_x_contains(t, loaded) &&
			                    picture_shown();
		             },
		             "the chord received"))
			return false;
		return console_lines(lines) &&
		       x.until([&] { return size_of(dir + "/before.png").w > 0; }, "the edited chord's picture");
	}

	// File > Open... of path: its chooser, answered from the script, then its Load button.
	bool open_by_dialog(const std::string &path)
	{
		// the Load button below the frame of a dialog that opens a file into a document
		std::vector<const char *> src(import_layout_src, import_layout_src + import_layout_lines);
		for (const char *&line : src)
			if (std::string(line) == "link_pos_id 2.rb") line = "link_pos_id 1.rb";
		const vn_x_layout open_layout = {src.data(), (int)src.size(), "Glimmerquill Import", 1.25, -4., 2.};
		vn_x_point load;
		if (!vn_x_layout_pixel(w, h, open_layout, 50, &load) || !choose("File", "Open...")) return false;
		int tries = 0;
		return x.until(
		    [&]
		    {
			    if (vn_x_contains(vn_test_read_file(history), "Open \"" + path + "\"")) return true;
			    if (tries++ % 100 == 0) x.click(load);
			    return false;
		    },
		    "the open of " + path);
	}

	// The Quit button clicked (again while a busy frame may miss it) until the editor ends: true when it did.
	bool quit_by_button()
	{
		const double end = vn_x_now_s() + vn_wait_bound_s;
		while (vn_x_now_s() < end)
		{
			x.click(quit);
			if (x.ended_within(5.)) return true;
		}
		ADD_FAILURE() << "still running " << vn_wait_bound_s << " s after Quit was clicked: " << x.out();
		return false;
	}

	// A new editor's File > Resume Last Session, its picture then saved as back.png by a typed line: its size.
	picture_size resumed()
	{
		if (!start("", "") || !choose("File", "Resume Last Session")) return {};
		if (!x.until([&] { return picture_shown() && !title_coloured(); }, "the resumed picture")) return {};
		EXPECT_FALSE(progress_shown(3.)) << "a load was replayed";
		unlink((dir + "/back.png").c_str());
		if (!console_lines({{"Save \"back.png\"", ""}}) ||
		    !x.until([&] { return size_of(dir + "/back.png").w > 0; }, "the resumed picture saved"))
			return {};
		return size_of(dir + "/back.png");
	}
};

// SIGTERM, and in another run the Quit button, while the dialog's open of the tone at 3000 px/octave (the setting
// the dialog starts from) analyses it:
// the editor ends within seconds, the history keeps the chord's edit with the open passed over, and a new editor's
// Resume gives back the edited chord, of the picture's size before the open.
TEST_F(StoppedOpenHistory, SigtermOrQuitDuringADialogsOpenLeaveTheEditedSoundToResume)
{
	// the dialog's analysis takes its settings: 3000 px/octave, which takes minutes
	std::filesystem::create_directories(dir + "/share/Glimmerquill");
	vn_test_write_file(dir + "/share/Glimmerquill/config.txt",
	                   "Glimmerquill 1.12\nAnalysis\n\tPitch resolution: 3000 pixels/octave\n");
	for (const bool by_signal : {true, false})
	{
		SCOPED_TRACE(by_signal ? "SIGTERM" : "the Quit button");
		ASSERT_TRUE(edited_chord(tone + "\ndiscard\ndiscard\n", true)) << x.err();
		const picture_size before = size_of(dir + "/before.png");
		ASSERT_TRUE(open_by_dialog(tone)) << x.out();
		EXPECT_TRUE(progress_shown());
		ASSERT_TRUE(end_at_once(by_signal));
		const std::string stopped = vn_test_read_file(history);
		EXPECT_TRUE(vn_x_contains(stopped, "Rescale image 50 % x 100 %\n")) << stopped;
		EXPECT_TRUE(vn_x_contains(stopped, "\n// stopped: Open \"" + tone + "\"\n")) << stopped;
		EXPECT_FALSE(vn_x_contains(stopped, "\nOpen \"" + tone + "\"")) << stopped;
		x.finish();

		const picture_size back = resumed();
		EXPECT_EQ(back.w, before.w) << x.err();
		EXPECT_EQ(back.h, before.h);
		EXPECT_TRUE(quit_by_button());
		x.finish();
	}
}

// A dialog's open that completes begins the history anew with the tone: the chord's lines are gone from it, and
// Resume gives the tone's picture.
TEST_F(StoppedOpenHistory, AnOpenThatCompletesBeginsTheHistoryAnew)
{
	ASSERT_TRUE(edited_chord(tone + "\ndiscard\ndiscard\n", false)) << x.err();
	const picture_size edited = size_of(dir + "/before.png");
	ASSERT_TRUE(open_by_dialog(tone));
	std::string h;
	ASSERT_TRUE(x.until(
	    [&]
	    {
		    h = vn_test_read_file(history);
		    return !vn_x_contains(h, "Rescale image");
	    },
	    "the history begun anew"));
	EXPECT_EQ(h.rfind("Glimmerquill Archive v1.", 0), 0u) << h;
	EXPECT_TRUE(vn_x_contains(h, "\nOpen \"" + tone + "\"\n")) << h;
	ASSERT_TRUE(quit_by_button());
	x.finish();

	const picture_size back = resumed();
	EXPECT_GT(back.w, 4 * edited.w) << "not the tone of 5 s";
	EXPECT_EQ(back.h, edited.h);
}

} // namespace
