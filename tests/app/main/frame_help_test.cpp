// The Help entries on the editor's frame run headless: the "?" button and Open Manual open the guide installed
// beside the resources as a file:// URL, a missing guide is said in a box, and Check for Updates opens the web
// site's download page only when config.txt gives an address, a box saying how to set one otherwise. The desktop's
// opener is a stand-in xdg-open on PATH that writes down its arguments.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "app/document/doc_hooks.h"
#include "app/ui/main_controls.h"
#include "app/ui/menus.h"
#include "app/commands/config.h"
#include "app/commands/recording.h"
#include "app/main/frame.h"
#include "app/document/front_end.h"
#include "app/commands/os.h"
#include "support/headless_frame.h"
#include "support/recorded_history.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/mouse.h"

namespace
{
struct HelpFrame : testing::Test, headless_frame_driver
{
	std::string dir, top, opened, cwd, saved_path, config, saved_site, saved_data_home;
	input_sys_t saved_sys{};
	scripted_answers answers;
	char arg0[16] = "glimmerquill";
	char *argv[2] = {arg0, NULL};
	bool started = false;

	void SetUp() override
	{
		char buf[4096];
		cwd = getcwd(buf, sizeof buf) ? buf : ".";
		saved_site = web_site_url;
		dir = vn_test_tmpdir("frame_help");
		saved_data_home = headless_private_data(dir);
		// the program's folder, with a space to be encoded in the URL: resources and the guide side by side
		top = dir + "/Glimmer quill";
		mkdir(top.c_str(), 0755);
		ASSERT_EQ(
		    symlink((vn_test_source_dir() + "/app/resources/generated").c_str(), (top + "/resources").c_str()),
		    0);
		mkdir((top + "/docs").c_str(), 0755);
		vn_test_write_file(top + "/docs/index.html", "<html>guide</html>\n");
		setenv("GLIMMERQUILL_RESOURCES", (top + "/resources").c_str(), 1);
		// xdg-open writes its argument count and arguments, one a line, then a line "end"
		opened = dir + "/opened.txt";
		mkdir((dir + "/bin").c_str(), 0755);
		const std::string opener = vn_test_write_file(
		    dir + "/bin/xdg-open",
		    "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo end; } >> '" +
		        opened + "'\n");
		chmod(opener.c_str(), 0755);
		const char *path = getenv("PATH");
		saved_path = path ? path : "";
		setenv("PATH", (dir + "/bin:" + saved_path).c_str(), 1);
		answers.set(dir, "ok\nok\nok\nok\n");
		const char *c = get_config_path();
		ASSERT_NE(c, nullptr);
		config = c;
		pref_file_save_wait();
		free_pref_file(&pref_def);
		remove_file(config.c_str());
	}
	// Starts the frame with config.txt holding text (no file for "").
	void start(const std::string &config_text = "")
	{
		if (!config_text.empty()) vn_test_write_file(config, config_text);
		saved_sys = headless_input_install();
		ASSERT_EQ(frame_startup_headless(f, 1, argv), 0);
		started = true;
		unlink(history_path);
		headless_events_attach(f, &events);
		frames(2);
	}
	void TearDown() override
	{
		if (started)
		{
			headless_frame_end(f);
			headless_input_restore(saved_sys);
		}
		if (chdir(cwd.c_str()) != 0) ADD_FAILURE() << "cwd";
		for (auto &k : key) k = 0;
		delete f;
		pref_file_save_wait();
		free_pref_file(&pref_def);
		remove_file(config.c_str());
		setenv("PATH", saved_path.c_str(), 1);
		unsetenv("GLIMMERQUILL_RESOURCES");
		setenv("XDG_DATA_HOME", saved_data_home.c_str(), 1);
		snprintf(web_site_url, sizeof web_site_url, "%s", saved_site.c_str());
	}
	// A left click on the main window's control i, at the centre of its hit area; the pointer then leaves it.
	void click_control(int i)
	{
		headless_frame_driver::click_control(i);
		move_to(0, 0);
	}
	// The menu entry's action, run between frames as the menu bar runs it.
	void choose(const char *label)
	{
		menu_entry_t *e = find_menu_entry(menu, menu_count, label);
		ASSERT_NE(e, nullptr) << label;
		menu_do_action(e->code);
		frames(2);
	}
	// The opener's record once it holds n runs (each ends with "end"), waiting for the spawned programs.
	std::string opened_runs(int n)
	{
		std::string t;
		vn_wait_sleeping(
		    "the opener to end " + std::to_string(n) + " runs",
		    [&]()
		    {
			    t = vn_test_read_file(opened);
			    int ends = 0;
			    for (size_t p = t.find("end\n"); p != std::string::npos; p = t.find("end\n", p + 1)) ends++;
			    return ends >= n;
		    },
		    [&]() { return t; });
		return t;
	}
	std::string guide_url()
	{
		char real[4096];
		if (!realpath(top.c_str(), real)) return "";
		std::string u = "file://";
		for (const char *p = real; *p; p++) u += *p == ' ' ? std::string("%20") : std::string(1, *p);
		return u + "/docs/index.html";
	}
};
} // namespace

TEST_F(HelpFrame, TheHelpButtonAndOpenManualOpenTheInstalledGuide)
{
	start();
	ASSERT_GT(ctrl[27].x, -1000); // the "?" button is on the window
	click_control(27);
	choose("Open Manual...");
	const std::string url = guide_url();
	EXPECT_EQ(opened_runs(2), "1\n" + url + "\nend\n1\n" + url + "\nend\n");
}

TEST_F(HelpFrame, AMissingGuideIsSaidAndNothingOpens)
{
	start();
	remove_file((top + "/docs/index.html").c_str());
	testing::internal::CaptureStdout();
	click_control(27);
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("Dialog: User guide missing: The user guide was not found at "), std::string::npos) << out;
	EXPECT_NE(out.find("/docs/index.html"), std::string::npos) << out;
	// a later open of an address shows that the opener ran for it alone
	snprintf(web_site_url, sizeof web_site_url, "https://glimmerquill.test");
	choose("Check for Updates Online...");
	EXPECT_EQ(opened_runs(1), "1\nhttps://glimmerquill.test/download.php\nend\n");
}

TEST_F(HelpFrame, CheckForUpdatesWithoutAnAddressSaysHowToSetOne)
{
	start();
	EXPECT_STREQ(web_site_url, "");
	testing::internal::CaptureStdout();
	choose("Check for Updates Online...");
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("Dialog: No web address: No web address is set"), std::string::npos) << out;
	EXPECT_NE(out.find("\"Web site: \" in the section \"Help\" of the configuration file " + config),
	          std::string::npos)
	    << out;
	// the key is written into config.txt for the user to fill in
	pref_file_save_wait();
	EXPECT_NE(vn_test_read_file(config).find("\nHelp\n\tWeb site: \n"), std::string::npos);
	// an address that is no web address is refused the same way
	snprintf(web_site_url, sizeof web_site_url, "ftp://glimmerquill.test");
	testing::internal::CaptureStdout();
	choose("Check for Updates Online...");
	const std::string bad = testing::internal::GetCapturedStdout();
	EXPECT_NE(bad.find("does not begin with http:// or https://"), std::string::npos) << bad;
	EXPECT_FALSE(vn_test_file_exists(opened));
}

TEST_F(HelpFrame, CheckForUpdatesOpensTheConfiguredSite)
{
	start("Glimmerquill 1.12\nHelp\n\tWeb site: https://glimmerquill.test/site/\n");
	EXPECT_STREQ(web_site_url, "https://glimmerquill.test/site/");
	choose("Check for Updates Online...");
	EXPECT_EQ(opened_runs(1), "1\nhttps://glimmerquill.test/site/download.php\nend\n");
}

// No browser shows the guide: xdg-open missing from PATH, or one that fails as it does when no browser is
// installed. A box then names the guide's path, at once or when the opener has ended.
TEST_F(HelpFrame, WithoutABrowserTheGuidesPathIsSaid)
{
	const struct
	{
		const char *what, *opener; // the stand-in xdg-open's script, NULL for none on PATH
		const char *why;
	} cases[] = {
	    {"no opener", NULL, "The desktop's opener xdg-open cannot be started"},
	    {"opener fails", "#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n",
	     "The desktop's opener xdg-open failed (exit status 3)"},
	};
	start();
	char real[4096];
	ASSERT_NE(realpath((top + "/docs/index.html").c_str(), real), nullptr);
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.what);
		const std::string bin = dir + "/bin-" + std::to_string(&c - cases);
		mkdir(bin.c_str(), 0755);
		if (c.opener) chmod(vn_test_write_file(bin + "/xdg-open", c.opener).c_str(), 0755);
		setenv("PATH", bin.c_str(), 1);
		answers.set(dir, "ok\n");
		const std::string box = std::string("Dialog: Cannot open: ") + c.why +
		                        ", so nothing could show the user guide. It is the file:\n\n" + real + " -> ok";
		std::string out;
		testing::internal::CaptureStdout();
		click_control(27);
		vn_wait_until(
		    "the box " + box, [&]() { return out.find(box) != std::string::npos; },
		    [&]()
		    {
			    frames();
			    out += testing::internal::GetCapturedStdout();
			    if (out.find(box) == std::string::npos) usleep(1000);
			    testing::internal::CaptureStdout();
		    });
		out += testing::internal::GetCapturedStdout();
		EXPECT_NE(out.find(box), std::string::npos) << out;
	}
}
