// A test of the real editor on a virtual X server driven as a person drives it: started in a folder of its own with
// its boxes answered from a file, lines typed into its console's field and run, menu entries chosen, the Quit
// button clicked, and what its window shows (a picture, the progress window) read from its screen.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/dialog_newfile.h"
#include "app/ui/layouts/dialog_layouts.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/wait.h"
#include "support/x_editor.h"

inline bool vn_x_contains(const std::string &text, const std::string &part)
{
	return text.find(part) != std::string::npos;
}

// Far above what a loaded two-core machine takes to end (a frame, the load's thread given half a second).
constexpr double VN_X_END_BOUND_S = 8.;

class XConsoleEditor : public testing::Test
{
      protected:
	std::string dir, history;
	vn_x_editor x;
	int w = 0, h = 0;
	vn_x_point field0, field1, run, quit, progress_title;
	bool console_on = false; // the console was opened in this editor

	// The folder (named name) and its history; false when Xvfb, xdotool or sox is missing (the test skips then).
	bool make_folder(const char *name)
	{
		if (system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && "
		           "command -v sox >/dev/null 2>&1") != 0)
			return false;
		dir = vn_test_tmpdir(name);
		history = dir + "/share/Glimmerquill/history.gqa";
		return true;
	}

	// The editor started with arg (none for an empty string), the boxes answered from answers; in_child runs in its
	// child.
	bool start(const std::string &arg, const std::string &answers, const std::function<void()> &in_child = nullptr)
	{
		vn_test_write_file(dir + "/answers.txt", answers);
		console_on = false;
		if (!x.start(dir, GQ_EDITOR, arg, {{"GLIMMERQUILL_DIALOG_SCRIPT", dir + "/answers.txt"}}, in_child))
			return false;
		const vn_x_layout console_layout = {
		    console_layout_src, console_layout_line_count, "Glimmerquill Console", 2., -3.75, 2.};
		const vn_x_layout progress_layout = {
		    import_progress_layout_src, import_progress_layout_lines, "Import load progress", 2., -4., 2.};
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

	// SIGTERM, or a click on the Quit button, while the editor works: true once it ended, which it must do within
	// VN_X_END_BOUND_S with status 0; the seconds it took are recorded.
	bool end_at_once(bool by_signal)
	{
		const double asked = vn_x_now_s();
		if (by_signal)
			kill(x.ed, SIGTERM);
		else
			x.click(quit);
		const bool ended = x.ended_within(vn_wait_bound_s);
		const double after = vn_x_now_s() - asked;
		RecordProperty(by_signal ? "seconds_after_sigterm" : "seconds_after_quit", std::to_string(after));
		EXPECT_TRUE(ended) << "still running " << vn_wait_bound_s << " s after it was asked to end";
		EXPECT_LT(after, VN_X_END_BOUND_S);
		EXPECT_TRUE(WIFEXITED(x.status) && WEXITSTATUS(x.status) == 0) << x.err();
		return ended;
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

	// F3 (unless the console is open), then each line typed into the console's field once the history shows the one
	// before it (its mark, when not empty): the last run with a click on the Run button, the others with Return
	// (keys typed at once after a click may miss the field).
	bool console_lines(const std::vector<std::pair<std::string, std::string>> &lines_and_marks)
	{
		// F3 again, after a long while, when the window had not the keys yet
		const long before = x.pixel(run);
		int tries = 0;
		if (!console_on && !x.until(
		                       [&]
		                       {
			                       if (tries++ % 250 == 0) x.key("F3");
			                       const long now = x.pixel(run);
			                       return now != before && now >= 0;
		                       },
		                       "the console's Run button"))
			return false;
		console_on = true;
		for (size_t i = 0; i < lines_and_marks.size(); i++)
		{
			const auto &[line, mark] = lines_and_marks[i];
			if (!caret()) return false;
			x.type(line);
			if (i + 1 < lines_and_marks.size())
				x.key("Return");
			else
				x.click(run);
			if (!mark.empty() && !x.until([&] { return vn_x_contains(vn_test_read_file(history), mark); },
			                              "the line " + line))
			{
				ADD_FAILURE() << "the history then:\n"
				              << vn_test_read_file(history) << "\nits output:\n"
				              << x.out();
				return false;
			}
		}
		return true;
	}

	// The menu entry chosen: once the bar is drawn, its title clicked until the list covers the entry's place.
	bool choose(const char *title, const char *entry)
	{
		vn_x_point t, e;
		if (!vn_x_menu_pixels(title, entry, &t, &e))
		{
			ADD_FAILURE() << "no entry " << entry << " in the menu " << title;
			return false;
		}
		long closed = -1;
		int tries = 0;
		if (!x.until([&] { return x.pixel(t) > 0 && (closed = x.pixel(e)) >= 0; }, "the menu bar"))
			return false;
		if (!x.until(
		        [&]
		        {
			        if (x.pixel(e) != closed) return true;
			        if (tries++ % 50 == 0) x.click(t);
			        return false;
		        },
		        std::string("the menu ") + title))
			return false;
		x.click(e);
		return true;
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
			const double end = vn_x_now_s() + bound_s;
			while (vn_x_now_s() < end)
				if (title_coloured()) return true;
			return false;
		}
		return x.until([&] { return title_coloured(); }, "the progress window");
	}
	bool title_coloured()
	{
		const long c = x.pixel(progress_title);
		auto near = [](long v, long want) { return v >= want - 12 && v <= want + 12; };
		return c >= 0 && near(c >> 16, 0x80) && near(c >> 8 & 255, 0x86) && near(c & 255, 0xC0);
	}
};
