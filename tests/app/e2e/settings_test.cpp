// The files of a person's data folder (config.txt, history.gqa, logfile.txt) under the real editor run as an
// ordinary user with a private group of its own: each is read and written through the person's own links and
// through folders that no other user may change (a folder of the person's private group included); one that
// another user could have put in place is neither read nor written, and a box at the start says why; a link to
// the null device keeps nothing, in silence. On a virtual X server: the web address of a planted settings file is
// never opened, and the status line keeps the pointer's read-out and the state of the audio output apart.
// Index: The three files in the setups people and planters leave, On a virtual X server, Range lines.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/test_env.h"
#include "support/test_files.h"
#include "support/wait.h"
#include "support/x_editor.h"

namespace
{
// True when another entry of the user database has the id (a user's, or a primary group's).
bool uid_listed(uid_t u) { return getpwuid(u) != NULL; }
bool gid_taken(gid_t g)
{
	if (getgrgid(g)) return true;
	bool primary = false;
	setpwent();
	while (struct passwd *pw = getpwent()) primary = primary || pw->pw_gid == g;
	endpwent();
	return primary;
}

// Users of the group of the user nobody (sync and _apt share it on Debian).
int users_of_nobodys_group()
{
	int n = 0;
	setpwent();
	while (struct passwd *pw = getpwent()) n += pw->pw_gid == vn_test_nobody_gid;
	endpwent();
	return n;
}

// The person's folders and the editor's copy, for every test of the suite; made where the person can reach them.
struct person_home
{
	std::string base, program, skip;
	uid_t uid = (uid_t)-1;
	gid_t gid = (gid_t)-1;
	bool made_in_tmp = false;
};
person_home *person = nullptr;

// Whether the person may reach path with mode (access as that user, in a child).
bool person_reaches(const std::string &path, int mode)
{
	const pid_t pid = fork();
	if (pid == 0)
		_exit(setgroups(0, NULL) == 0 && setgid(person->gid) == 0 && setuid(person->uid) == 0 &&
		              access(path.c_str(), mode) == 0
		          ? 0
		          : 1);
	int status = 0;
	return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct DataFiles : testing::Test
{
	static void SetUpTestSuite()
	{
		person = new person_home;
		if (geteuid() != 0)
		{
			person->skip =
			    "only root can run the editor as a user of its own and give files to other users";
			return;
		}
		for (uid_t u = 61000; u > 60000 && person->uid == (uid_t)-1; u--)
			if (!uid_listed(u) && !gid_taken((gid_t)u)) person->uid = u, person->gid = (gid_t)u;
		if (person->uid == (uid_t)-1 || users_of_nobodys_group() < 2)
		{
			person->skip = "no free user id, or no group of two users, in the user database";
			return;
		}
		// a mode-700 temporary folder or home is not the person's way in: /tmp then
		person->base = vn_test_lasting_tmpdir("settings");
		chmod(person->base.c_str(), 0755);
		if (!person_reaches(person->base, X_OK))
		{
			char t[] = "/tmp/gq-settings-XXXXXX";
			if (mkdtemp(t) == NULL)
			{
				person->skip = std::string("no folder the person can reach: ") + strerror(errno);
				return;
			}
			person->base = t, person->made_in_tmp = true;
			chmod(t, 0755);
		}
		const std::filesystem::path exe(GQ_EDITOR);
		const std::string dir = person->base + "/program";
		std::error_code ec;
		std::filesystem::create_directories(dir, ec);
		person->program = dir + "/" + exe.filename().string();
		if (ec || !std::filesystem::copy_file(exe, person->program, ec) ||
		    (std::filesystem::copy(exe.parent_path() / "resources", dir + "/resources",
		                           std::filesystem::copy_options::recursive, ec),
		     ec))
			person->skip = "no copy of the editor for the person: " + ec.message();
	}
	static void TearDownTestSuite()
	{
		std::error_code ec;
		if (person && person->made_in_tmp) std::filesystem::remove_all(person->base, ec);
		delete person;
		person = nullptr;
	}

	std::string dir, home, data, other, answers;
	int run_no = 0;

	void SetUp() override
	{
		if (!person->skip.empty()) GTEST_SKIP() << person->skip;
		const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
		std::string name = std::string(t->test_suite_name()) + "." + t->name();
		std::replace(name.begin(), name.end(), '/', '_');
		dir = person->base + "/" + name;
		home = dir + "/home", data = home + "/.local/share/Glimmerquill", other = dir + "/other";
		folder(dir, 0755);
		for (const std::string &f : {home, home + "/.local", home + "/.local/share", data}) folder(f, 0700);
		folder(other, 0777, vn_test_nobody_uid, vn_test_nobody_gid); // another user's, open to all
		answers = file(dir + "/answers.txt", std::string(20, '\n'));
	}
	void TearDown() override
	{
		std::error_code ec;
		if (!dir.empty()) std::filesystem::remove_all(dir, ec);
	}

	// A folder or file of owner's (the person's when not given), with mode.
	void folder(const std::string &path, mode_t mode, uid_t owner = (uid_t)-1, gid_t group = (gid_t)-1)
	{
		mkdir(path.c_str(), 0700);
		ASSERT_EQ(chown(path.c_str(), owner == (uid_t)-1 ? person->uid : owner,
		                group == (gid_t)-1 ? person->gid : group),
		          0)
		    << path;
		ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
	}
	std::string file(const std::string &path, const std::string &text, uid_t owner = (uid_t)-1)
	{
		vn_test_write_file(path, text);
		const uid_t u = owner == (uid_t)-1 ? person->uid : owner;
		EXPECT_EQ(chown(path.c_str(), u, u == person->uid ? person->gid : vn_test_nobody_gid), 0) << path;
		return path;
	}
	void link_of(const std::string &to, const std::string &at, uid_t owner = (uid_t)-1)
	{
		ASSERT_EQ(symlink(to.c_str(), at.c_str()), 0) << at;
		const uid_t u = owner == (uid_t)-1 ? person->uid : owner;
		ASSERT_EQ(lchown(at.c_str(), u, u == person->uid ? person->gid : vn_test_nobody_gid), 0) << at;
	}

	// The editor started as the person (a member of the group of nobody too) in dir with args, SDL's dummy
	// drivers unless env says otherwise, boxes answered and printed; its output into *out, its messages into *err.
	pid_t start(const std::vector<std::string> &args, std::string *out, std::string *err,
	            const std::map<std::string, std::string> &env = {})
	{
		const int n = run_no++;
		*out = dir + "/out" + std::to_string(n) + ".txt", *err = dir + "/err" + std::to_string(n) + ".txt";
		const pid_t pid = fork();
		if (pid != 0) return pid;
		const gid_t groups[] = {vn_test_nobody_gid};
		if (chdir(dir.c_str()) != 0 || !freopen(out->c_str(), "w", stdout) ||
		    !freopen(err->c_str(), "w", stderr))
			_exit(127);
		setenv("HOME", home.c_str(), 1);
		unsetenv("XDG_DATA_HOME");
		unsetenv("GLIMMERQUILL_RESOURCES"); // the copy's own, beside it
		setenv("SDL_VIDEODRIVER", "dummy", 1);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		setenv("GLIMMERQUILL_DIALOG_SCRIPT", answers.c_str(), 1);
		for (const auto &e : env) setenv(e.first.c_str(), e.second.c_str(), 1);
		if (setgroups(1, groups) != 0 || setgid(person->gid) != 0 || setuid(person->uid) != 0) _exit(125);
		std::vector<char *> argv = {(char *)person->program.c_str()};
		for (const std::string &a : args) argv.push_back((char *)a.c_str());
		argv.push_back(NULL);
		execv(person->program.c_str(), argv.data());
		_exit(127);
	}
	// SIGTERM once ready holds (the editor still running), then its end: its exit status (128 + a signal), or -1.
	int end_when(pid_t pid, const std::function<bool()> &ready, const std::function<std::string()> &seen)
	{
		bool ended = false;
		vn_wait_sleeping(
		    "the editor to take its steps",
		    [&]
		    {
			    if (ready()) return true;
			    siginfo_t si{};
			    return ended = waitid(P_PID, (id_t)pid, &si, WEXITED | WNOHANG | WNOWAIT) == 0 &&
			                   si.si_pid == pid;
		    },
		    seen, 10);
		EXPECT_FALSE(ended) << "the editor ended by itself: " << seen();
		kill(pid, SIGTERM);
		int status = 0;
		pid_t w = 0;
		if (!vn_wait_sleeping(
		        "the editor to end after SIGTERM", [&] { return (w = waitpid(pid, &status, WNOHANG)) != 0; },
		        seen, 10))
		{
			kill(pid, SIGKILL);
			waitpid(pid, NULL, 0);
			return -1;
		}
		if (w != pid) return -1;
		return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}
};

// ---- The three files in the setups people and planters leave ----

enum setup_t
{
	OWN_CHAIN,     // the person's own link to the person's own file in ~/dotfiles (mode 755)
	PLANTED_LINK,  // a link of another user's in the data folder
	OTHERS_FOLDER, // the person's own link to a file in another user's folder of mode 777
	OTHERS_FILE,   // the person's own link to a file of another user's
	PRIVATE_775,   // ~/dotfiles of mode 775, of the person's private group
	PRIVATE_2775,  // ... 2775
	SHARED_775,    // ~/dotfiles of mode 775 whose group holds other users
	NULL_LINK,     // the person's own link to /dev/null
	SETUP_COUNT
};
const char *const setup_names[SETUP_COUNT] = {"own_chain",   "planted_link", "others_folder", "others_file",
                                              "private_775", "private_2775", "shared_775",    "link_to_dev_null"};
const char *const file_names[3] = {"config.txt", "history.gqa", "logfile.txt"};

struct Placed : DataFiles, testing::WithParamInterface<int>
{
	static std::string name_of(const testing::TestParamInfo<int> &i)
	{
		std::string n =
		    std::string(file_names[i.param / SETUP_COUNT]) + "_" + setup_names[i.param % SETUP_COUNT];
		std::replace(n.begin(), n.end(), '.', '_');
		return n;
	}
};

TEST_P(Placed, IsReadAndWrittenOnlyWhereNoOtherUserCouldHavePutIt)
{
	const std::string name = file_names[GetParam() / SETUP_COUNT];
	const setup_t setup = (setup_t)(GetParam() % SETUP_COUNT);
	const bool config = name == "config.txt", history = name == "history.gqa";
	const bool used = setup == OWN_CHAIN || setup == PRIVATE_775 || setup == PRIVATE_2775,
	           kept_nothing = setup == NULL_LINK, refused = !used && !kept_nothing;
	const std::string at = data + "/" + name;
	// what was there before: settings of a range the editor's projects record, or a person's notes
	const std::string before =
	    config ? "Glimmerquill 1.12\nAnalysis\n\tFrequency range: 55 - 880 Hz\n" : "// the person's own notes\n";
	std::string target, on_the_way;
	switch (setup)
	{
	case OWN_CHAIN:
	case PRIVATE_775:
	case PRIVATE_2775:
	case SHARED_775:
	{
		const std::string dotfiles = home + "/dotfiles";
		folder(dotfiles,
		       setup == OWN_CHAIN      ? 0755
		       : setup == PRIVATE_2775 ? 02775
		                               : 0775,
		       (uid_t)-1, setup == SHARED_775 ? vn_test_nobody_gid : (gid_t)-1);
		target = file(dotfiles + "/" + name, before);
		link_of(target, at);
		on_the_way = dotfiles;
		break;
	}
	case PLANTED_LINK:
		target = file(other + "/" + name, before, vn_test_nobody_uid);
		link_of(target, at, vn_test_nobody_uid);
		break;
	case OTHERS_FOLDER:
		target = file(other + "/" + name, before);
		link_of(target, at);
		on_the_way = other;
		break;
	case OTHERS_FILE:
		target = file(dir + "/theirs_" + name, before, vn_test_nobody_uid);
		link_of(target, at);
		break;
	case NULL_LINK:
		link_of("/dev/null", at);
		break;
	default:
		FAIL();
	}
	const std::string saved = dir + "/out.gqa";
	const std::string project =
	    file(dir + "/p.gqa", "Dimensions 8 px x 6 px\nNew layer \"mine\"\nSave \"" + saved + "\"\n");
	const std::string why = setup == PLANTED_LINK  ? "it is a symbolic link that another user owns"
	                        : setup == OTHERS_FILE ? "it is a symbolic link to a file that another user owns"
	                        : refused
	                            ? "it leads through " + on_the_way + ", a folder that another user may write to"
	                            : "";
	std::string why_said = why;
	if (config && !why_said.empty()) why_said[0] = (char)toupper((unsigned char)why_said[0]);
	const std::string box =
	    config    ? "Dialog: Settings: The settings file " + at + " cannot be written. " + why_said + "."
	    : history ? "Dialog: Running history: The running history " + at + " cannot be written (" + why + ")"
	              : "Dialog: Log file: The log file " + at + " cannot be used (" + why + ")";
	std::string out, err;
	const pid_t pid = start({project}, &out, &err);
	ASSERT_GT(pid, 0);
	// the side history a refused history.gqa leaves the session to
	const std::string side = data + "/history-" + std::to_string(pid) + ".gqa";
	const std::string recorded = history && refused ? side : history && used ? target : data + "/history.gqa";
	const int status = end_when(
	    pid,
	    [&]
	    {
		    return vn_test_read_file(saved).size() > 0 &&
		           (kept_nothing ||
		            vn_test_read_file(recorded).find("New layer \"mine\"") != std::string::npos) &&
		           (!refused || vn_test_read_file(out).find(box) != std::string::npos);
	    },
	    [&] { return "its output: " + vn_test_read_file(out) + "\nits messages: " + vn_test_read_file(err); });
	const std::string shown = vn_test_read_file(out) + vn_test_read_file(err), now = vn_test_read_file(target);
	EXPECT_EQ(status, 0) << shown;
	const std::string project_saved = vn_test_read_file(saved);
	if (config)
	{
		// the range read is the one the project records; refused or kept nothing, the default
		EXPECT_NE(
		    project_saved.find(used ? "Frequency range 55 Hz - 880 Hz" : "Frequency range 27.5 Hz - 20000 Hz"),
		    std::string::npos)
		    << project_saved;
	}
	if (used)
	{
		EXPECT_EQ(shown.find("Dialog: "), std::string::npos) << shown;
		if (config)
		{
			EXPECT_NE(now.find("\tFrequency range: 55 - 880 Hz\n"), std::string::npos) << now;
			EXPECT_NE(now.find("\tSample rate: "), std::string::npos) << now; // the defaults written back
		}
		else if (history)
		{
			EXPECT_NE(now.find("New layer \"mine\""), std::string::npos) << now;
		}
		else
		{
			EXPECT_NE(now.find("Output log"), std::string::npos) << now.substr(0, 2000);
		}
	}
	else if (refused)
	{
		EXPECT_TRUE(now == before) << now.substr(0, 2000);
		size_t n = 0;
		for (size_t p = shown.find(box); p != std::string::npos; p = shown.find(box, p + 1)) n++;
		EXPECT_EQ(n, 1u) << "the box, once:\n" << shown;
		if (history)
		{
			EXPECT_NE(vn_test_read_file(side).find("New layer \"mine\""), std::string::npos);
		}
	}
	else
	{
		// nothing said of it, no side history, and the link stays
		EXPECT_EQ(shown.find(at), std::string::npos) << shown;
		EXPECT_FALSE(vn_test_file_exists(side));
	}
	struct stat st;
	ASSERT_EQ(lstat(at.c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
	EXPECT_EQ(shown.find("Pref file not initialised"), std::string::npos) << shown;
	EXPECT_EQ(shown.find("AddressSanitizer"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(Of, Placed, testing::Range(0, 3 * SETUP_COUNT), Placed::name_of);

// ---- On a virtual X server ----

// The person's editor on a virtual X server of its own: its window found and its pixels read from the server's
// screen file; clicks and pointer moves at window pixels.
struct XEditor : DataFiles
{
	int display = 0;
	pid_t xvfb = -1, ed = -1;
	std::string fbdir, out, err;
	vn_x_place wp;

	void SetUp() override
	{
		DataFiles::SetUp();
		if (IsSkipped()) return;
		if (system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
			GTEST_SKIP() << "no Xvfb or xdotool";
		fbdir = dir + "/fb";
		mkdir(fbdir.c_str(), 0700);
		xvfb = vn_test_start_xvfb("1280x800x24", fbdir.c_str(), &display);
		ASSERT_GT(xvfb, 0) << "Xvfb did not start";
	}
	void TearDown() override
	{
		if (ed > 0) kill(ed, SIGKILL), waitpid(ed, NULL, 0);
		if (xvfb > 0) kill(xvfb, SIGTERM), waitpid(xvfb, NULL, 0);
		DataFiles::TearDown();
	}
	// Starts the editor with args and env and waits until its window has a place on the screen.
	bool start_x(const std::vector<std::string> &args, std::map<std::string, std::string> env)
	{
		env["SDL_VIDEODRIVER"] = "x11";
		env["DISPLAY"] = ":" + std::to_string(display);
		env["ASAN_OPTIONS"] = "detect_leaks=0"; // the X libraries' own allocations at exit
		ed = start(args, &out, &err, env);
		return ed > 0 && wait_for("the window on the screen", [&] { return vn_x_geometry(display, &wp); });
	}
	bool wait_for(const std::string &what, const std::function<bool()> &cond)
	{
		return vn_wait_sleeping(
		    what, cond, [&] { return "its output: " + vn_test_read_file(out) + vn_test_read_file(err); }, 20);
	}
	void move_to(int x, int y) { vn_x_move(display, {x, y}); }
	void click(int x, int y) { vn_x_click(display, {x, y}); }
	// the screen now, the window where it was last found
	vn_x_screen shot() { return {wp.x, wp.y, vn_test_read_file(fbdir + "/Xvfb_screen0")}; }
	int64_t pixel(int x, int y) { return shot().at({x, y}); }
};

// A web address in the settings: Help > Check for Updates Online... hands it to the desktop (an xdg-open stand-in
// that records its argument) when the person's own file holds it; from a file that another user could have put
// there it is never opened, and the start said so.
struct WebSite : XEditor, testing::WithParamInterface<setup_t>
{
};

TEST_P(WebSite, IsOpenedOnlyFromThePersonsOwnSettings)
{
	vn_x_point title, entry;
	ASSERT_TRUE(vn_x_menu_pixels("Help", "Check for Updates Online...", &title, &entry));
	const int tx = title.x, ty = title.y, ex = entry.x, ey = entry.y;
	const setup_t setup = GetParam();
	const std::string at = data + "/config.txt",
	                  planted =
	                      "Glimmerquill 1.12\nTool\n\tWidth: 33 px\n\nHelp\n\tWeb site: http://planted.invalid/\n";
	if (setup == OWN_CHAIN)
	{
		folder(home + "/dotfiles", 0755);
		link_of(file(home + "/dotfiles/config.txt", planted), at);
	}
	else if (setup == OTHERS_FOLDER)
		link_of(file(other + "/config.txt", planted), at);
	else
		link_of(file(dir + "/theirs.txt", planted, vn_test_nobody_uid), at);
	// the stand-in, and the file it records into that the person may write
	folder(dir + "/bin", 0755, 0, 0);
	const std::string opened = file(dir + "/opened.txt", "");
	vn_test_write_file(dir + "/bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
	chmod((dir + "/bin/xdg-open").c_str(), 0755);
	const char *path = getenv("PATH");
	ASSERT_TRUE(start_x({}, {{"PATH", dir + "/bin:" + (path ? path : "/usr/bin:/bin")}}));
	// the title clicked, once the bar is drawn, until its list covers the place of the entry
	int64_t before = -1;
	int tries = 0;
	ASSERT_TRUE(wait_for("the menu bar", [&] { return pixel(tx, ty) > 0; }) && (before = pixel(ex, ey)) >= 0);
	ASSERT_TRUE(wait_for("the Help menu open",
	                     [&]
	                     {
		                     if (pixel(ex, ey) != before) return true;
		                     if (tries++ % 25 == 0) click(tx, ty);
		                     return false;
	                     }));
	click(ex, ey);
	const std::string no_address = "Dialog: No web address: No web address is set";
	ASSERT_TRUE(wait_for("the address opened or the box",
	                     [&] {
		                     return !vn_test_read_file(opened).empty() ||
		                            vn_test_read_file(out).find(no_address) != std::string::npos;
	                     }));
	const std::string shown = vn_test_read_file(out) + vn_test_read_file(err);
	if (setup == OWN_CHAIN)
	{
		EXPECT_EQ(vn_test_read_file(opened), "http://planted.invalid/download.php\n");
		EXPECT_EQ(shown.find("Dialog: Settings:"), std::string::npos) << shown;
	}
	else
	{
		EXPECT_EQ(vn_test_read_file(opened), "") << "the planted address was opened";
		EXPECT_NE(shown.find(no_address), std::string::npos) << shown;
		EXPECT_NE(shown.find("Dialog: Settings: The settings file " + at + " cannot be written. "),
		          std::string::npos)
		    << shown;
		EXPECT_EQ(vn_test_read_file(dir + "/" + (setup == OTHERS_FOLDER ? "other/config.txt" : "theirs.txt")),
		          planted);
	}
}

INSTANTIATE_TEST_SUITE_P(Of, WebSite, testing::Values(OWN_CHAIN, OTHERS_FOLDER, OTHERS_FILE),
                         [](const testing::TestParamInfo<setup_t> &i) { return std::string(setup_names[i.param]); });

// With no audio output, the status line says why nothing can be heard at its right and the pointer's read-out over
// the picture keeps its place at the left: the read-out's pixels lie apart from the state's, which it leaves as
// they were, and once the pointer leaves the picture the line is as it was before, without a smudge.
TEST_F(XEditor, TheStatusLineKeepsTheReadOutAndTheStateApart)
{
	const std::string project = file(dir + "/p.gqa", "Dimensions 400 px x 200 px\nNew layer \"a\"\n");
	ASSERT_TRUE(start_x({project}, {{"SDL_AUDIODRIVER", "none-such"}}));
	ASSERT_TRUE(wait_for(
	    "the picture made",
	    [&] { return vn_test_read_file(data + "/history.gqa").find("New layer \"a\"") != std::string::npos; }));
	// the window as it stays (SDL may make it again at another size), then the band of its status line (below the
	// knobs' labels), but for the window's corner control
	vn_x_place was;
	int x_end = 0, y0 = 0;
	wait_for("the window's size to settle",
	         [&]
	         {
		         const bool same = vn_x_geometry(display, &wp) && wp.w == was.w && wp.h == was.h &&
		                           wp.x == was.x && wp.y == was.y;
		         was = wp;
		         return same && pixel(wp.w / 2, wp.h - 6) >= 0;
	         });
	x_end = wp.w - 40, y0 = wp.h - 12;
	auto band = [&](const vn_x_screen &s)
	{
		std::vector<int64_t> b;
		for (int y = y0; y < wp.h; y++)
			for (int x = 0; x < x_end; x++) b.push_back(s.at({x, y}));
		return b;
	};
	// a band that the shots of three seconds agree on: the state can show work for a while (the live loop's bands
	// counted while it is prepared, slowly on a busy machine) before the one it keeps
	auto steady = [&](const std::string &what, const std::function<bool(const std::vector<int64_t> &)> &ok)
	{
		std::vector<int64_t> last, now;
		double since = 0.;
		wait_for(what,
		         [&]
		         {
			         now = band(shot());
			         const double t = vn_x_now_s();
			         if (now != last || !ok(now)) since = t;
			         last = now;
			         return t - since >= 3.;
		         });
		return now;
	};
	auto columns_differing = [&](const std::vector<int64_t> &a, const std::vector<int64_t> &b)
	{
		std::vector<int> cols;
		for (int x = 0; x < x_end; x++)
			for (int y = 0; y < wp.h - y0; y++)
				if (a[(size_t)y * x_end + x] != b[(size_t)y * x_end + x])
				{
					cols.push_back(x);
					break;
				}
		return cols;
	};
	// the state's ink: what differs from the band's commonest colour
	auto ink = [&](const std::vector<int64_t> &b)
	{
		std::map<int64_t, int> count;
		for (int64_t p : b) count[p]++;
		const int64_t background =
		    std::max_element(count.begin(), count.end(), [](auto &a, auto &c) { return a.second < c.second; })
		        ->first;
		return columns_differing(b, std::vector<int64_t>(b.size(), background));
	};
	const int outside_x = wp.w - 20, outside_y = wp.h / 2, picture_x = wp.w / 2, picture_y = 250;
	move_to(outside_x, outside_y);
	const std::vector<int64_t> alone =
	    steady("the state alone on the status line",
	           [&](const std::vector<int64_t> &b)
	           {
		           // the state at the right, nothing at the left (the title there before the pointer came in)
		           if (b.size() != (size_t)x_end * (wp.h - y0)) return false;
		           const std::vector<int> cols = ink(b);
		           return !cols.empty() && cols.back() >= x_end - 10 && cols.front() > x_end / 4;
	           });
	const std::vector<int> state = ink(alone);
	ASSERT_FALSE(state.empty());
	move_to(picture_x, picture_y);
	const std::vector<int64_t> both =
	    steady("the pointer's read-out beside the state", [&](const std::vector<int64_t> &b)
	           { return b.size() == alone.size() && !columns_differing(alone, b).empty(); });
	const std::vector<int> readout = columns_differing(alone, both);
	ASSERT_FALSE(readout.empty());
	EXPECT_LE(readout.front(), 8) << "the read-out begins at the left";
	EXPECT_LT(readout.back() + 8, state.front()) << "the read-out reaches the state";
	move_to(outside_x, outside_y);
	std::vector<int> smudge;
	wait_for("the status line as it was",
	         [&]
	         {
		         smudge = columns_differing(alone, band(shot()));
		         return smudge.empty();
	         });
	EXPECT_TRUE(smudge.empty()) << smudge.size() << " columns differ, from " << smudge.front();
}

// ---- Range lines ----

// A batch of range lines through the real editor (no user of its own needed): each form of the frequency range is
// taken, as the project saved after it records, the second value a note when it begins with A to G whatever unit
// word follows it; an empty or reversed range, of the sound or of the analysis, is refused at its line, with its
// number, the range left as it was, and the sound is still rendered.
TEST(RangeLines, EveryFormIsTakenAndAnEmptyOrReversedRangeIsRefusedAtItsLine)
{
	const std::string dir = vn_test_tmpdir("e2e_range_lines");
	const struct
	{
		const char *line, *recorded;
	} forms[] = {
	    {"Frequency range 55 Hz - A5 Hz", "Frequency range 55 Hz - 880 Hz"},
	    {"Frequency range A1 - 880 Hz", "Frequency range 55 Hz - 880 Hz"},
	    {"Frequency range A2 - A6", "Frequency range 110 Hz - 1760 Hz"},
	    {"Frequency range 100 Hz - A7 note", "Frequency range 100 Hz - 3520 Hz"},
	    {"Frequency range 40 Hz - 8000 Hz", "Frequency range 40 Hz - 8000 Hz"},
	};
	std::string script = "Dimensions 40 px x 30 px\nNew layer \"a\"\n";
	int line = 2;
	for (size_t i = 0; i < std::size(forms); i++)
	{
		script += std::string(forms[i].line) + "\nSave \"form" + std::to_string(i) + ".gqa\"\n";
		line += 2;
	}
	const int reversed = line + 1, empty = line + 2, analysis = line + 3;
	script += "Frequency range 20000 Hz - 27.5 Hz\nFrequency range 440 Hz - 440 Hz\n"
	          "Analysis frequency range 440 Hz - 440 Hz\nSave \"after.gqa\"\nSave \"after.wav\"\nQuit\n";
	vn_test_write_file(dir + "/run.gqa", script);
	const pid_t pid = fork();
	if (pid == 0)
	{
		if (chdir(dir.c_str()) != 0 || !freopen("err.txt", "w", stderr) || !freopen("out.txt", "w", stdout))
			_exit(127);
		setenv("HOME", dir.c_str(), 1);
		setenv("XDG_DATA_HOME", (dir + "/share").c_str(), 1);
		setenv("SDL_VIDEODRIVER", "dummy", 1);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		execl(GQ_EDITOR, GQ_EDITOR, "--script", "run.gqa", (char *)NULL);
		_exit(127);
	}
	int status = 0;
	pid_t w = 0;
	ASSERT_TRUE(vn_wait_sleeping(
	    "the batch to end", [&] { return (w = waitpid(pid, &status, WNOHANG)) != 0; },
	    [&] { return vn_test_read_file(dir + "/err.txt"); }, 10));
	const std::string err = vn_test_read_file(dir + "/err.txt");
	EXPECT_TRUE(w == pid && WIFEXITED(status) && WEXITSTATUS(status) == 1) << "refused lines fail the batch\n"
	                                                                       << err;
	for (size_t i = 0; i < std::size(forms); i++)
	{
		const std::string saved = vn_test_read_file(dir + "/form" + std::to_string(i) + ".gqa");
		EXPECT_NE(saved.find(std::string(forms[i].recorded) + "\n"), std::string::npos) << forms[i].line << "\n"
		                                                                                << saved;
	}
	EXPECT_NE(
	    err.find("run.gqa:" + std::to_string(reversed) +
	             ": Frequency range: 20000 Hz - 27.5 Hz is reversed, the lower frequency first is expected\n"),
	    std::string::npos)
	    << err;
	EXPECT_NE(err.find("run.gqa:" + std::to_string(empty) +
	                   ": Frequency range: 440 Hz - 440 Hz is empty, the lower frequency first is expected\n"),
	          std::string::npos)
	    << err;
	EXPECT_NE(err.find("run.gqa:" + std::to_string(analysis) +
	                   ": Analysis: the frequency range 440 Hz - 440 Hz is empty, the lower frequency first is "
	                   "expected\n"),
	          std::string::npos)
	    << err;
	EXPECT_NE(vn_test_read_file(dir + "/after.gqa").find("Frequency range 40 Hz - 8000 Hz\n"), std::string::npos);
	EXPECT_GT(vn_test_read_file(dir + "/after.wav").size(), 44u) << err;
	EXPECT_EQ(err.find("invalid synthesis parameters"), std::string::npos) << err;
}
} // namespace
