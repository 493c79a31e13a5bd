// The running history through the real frame and real editors on one data folder: a --script batch records into a
// history of its own that goes when it ends, and never into another's; a killed editor's session stays resumable
// through the batches after it and whatever the lock is; Resume offers the newest session and keeps the one it
// replaces; lines the interpreter refuses are answered and not kept as run; a rewrite cut short leaves a copy that
// a later start removes once it is stale.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/commands/opening.h"
#include "app/commands/base85.h"
#include "app/engine/settings.h"
#include "app/commands/history_owner.h"
#include "app/commands/interpreter.h"
#include "app/document/layers.h"
#include "app/ui/dialog_import.h"
#include "app/ui/bitmap_font.h"
#include "app/ui/dialog_newfile.h"
#include "app/ui/menus.h"
#include "support/headless_frame.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/sound_read.h"
#include "vantorlib/files/sound_write.h"

namespace
{
constexpr int KC_F3 = 0x4000003C, SC_F3 = 60, KC_RETURN = 13, SC_RETURN = 40;

// A real editor started in dir with args, the environment of this process (its data folder included), SDL's dummy
// drivers and no scripted answers; its stderr goes to err. before_start(pid) runs here once the process exists,
// before the program starts in it; in_child runs in it just before.
pid_t spawn_editor(const std::string &dir, const std::vector<std::string> &args, const std::string &err,
                   const std::function<void(pid_t)> &before_start = nullptr,
                   const std::function<void()> &in_child = nullptr)
{
	int go[2];
	if (pipe(go) != 0) return -1;
	const pid_t pid = fork();
	if (pid == 0)
	{
		close(go[1]);
		char c;
		if (read(go[0], &c, 1) != 1) _exit(126);
		setenv("SDL_VIDEODRIVER", "dummy", 1);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		unsetenv("GLIMMERQUILL_DIALOG_SCRIPT");
		if (chdir(dir.c_str()) != 0 || !freopen(err.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout))
			_exit(127);
		if (in_child) in_child();
		std::vector<char *> argv = {(char *)GQ_EDITOR};
		for (const std::string &a : args) argv.push_back((char *)a.c_str());
		argv.push_back(NULL);
		execv(GQ_EDITOR, argv.data());
		_exit(127);
	}
	close(go[0]);
	if (pid > 0 && before_start) before_start(pid);
	if (write(go[1], "g", 1) != 1) ADD_FAILURE() << "the editor was not started";
	close(go[1]);
	return pid;
}

// The exit status of pid once it has ended (128 + the signal that ended it); term_when, asked while it runs, sends
// it SIGTERM once it says so.
int exit_status(pid_t pid, const std::function<bool()> &term_when = nullptr)
{
	int status = 0;
	bool termed = !term_when;
	pid_t w = 0;
	if (!vn_wait_until(
	        "the editor to end", [&]() { return (w = waitpid(pid, &status, WNOHANG)) != 0; },
	        [&]()
	        {
		        if (!termed && term_when())
			        kill(pid, SIGTERM), termed = true;
		        else
			        usleep(10000);
	        }))
	{
		kill(pid, SIGKILL);
		waitpid(pid, NULL, 0);
	}
	if (w != pid) return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits while pid runs until the file at path holds text; false when the process ended first.
bool wait_for_text(pid_t pid, const std::string &path, const std::string &text)
{
	bool ended = false;
	auto holds = [&]() { return vn_test_read_file(path).find(text) != std::string::npos; };
	vn_wait_until(
	    path + " to hold " + text, [&]() { return holds() || (ended = waitpid(pid, NULL, WNOHANG) != 0); },
	    []() { usleep(10000); }, [&]() { return vn_test_read_file(path); });
	return !ended && holds();
}

void kill_now(pid_t pid)
{
	kill(pid, SIGKILL);
	waitpid(pid, NULL, 0);
}

struct batch_result
{
	pid_t pid = -1;
	int status = -1;
	std::string err;
};

// The editor run in dir as a batch of script (see spawn_editor), to its end.
batch_result run_batch(const std::string &dir, const std::string &script,
                       const std::function<void(pid_t)> &before_start = nullptr,
                       const std::function<void()> &in_child = nullptr,
                       const std::function<bool()> &term_when = nullptr)
{
	static int n = 0;
	const std::string err = dir + "/batch_stderr_" + std::to_string(n++) + ".txt";
	batch_result r;
	r.pid = spawn_editor(dir, {"--script", script}, err, before_start, in_child);
	if (r.pid > 0) r.status = exit_status(r.pid, term_when);
	r.err = vn_test_read_file(err);
	return r;
}

// A pid that ran a process here and no longer does.
pid_t ended_pid()
{
	const pid_t p = fork();
	if (p == 0) _exit(0);
	waitpid(p, NULL, 0);
	return p;
}

// A process that runs until it is killed.
pid_t live_pid()
{
	const pid_t p = fork();
	if (p == 0)
	{
		pause();
		_exit(0);
	}
	return p;
}

// Dates path at seconds (and nanoseconds) since the epoch.
void date_file(const std::string &path, time_t seconds, long nanoseconds = 0)
{
	const struct timespec t[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
	EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

// Times text occurs in s.
int occurrences(const std::string &s, const std::string &text)
{
	int n = 0;
	for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) n++;
	return n;
}

// What a document is, bit for bit: its size, and each layer's name, kind, state and pixels.
std::string document_bits(const layered_image_t &d)
{
	std::string b = std::to_string(d.width) + "x" + std::to_string(d.height) + " sel " + std::to_string(d.selected);
	for (int i = 0; i < d.count; i++)
	{
		const layer_t &l = d.layers[i];
		b += "\n" + std::string(l.name ? l.name : "") + " blend " + std::to_string(l.blend) + " off " +
		     std::to_string(l.off) + " gamma ";
		b.append((const char *)&l.gamma, sizeof l.gamma);
		if (l.data)
			for (int y = 0; y < d.height; y++)
				b.append((const char *)l.data[y], (size_t)d.width * sizeof(float));
	}
	return b;
}

struct History : HeadlessFrameTest
{
	void console()
	{
		press_key(KC_F3, SC_F3);
		ASSERT_EQ(key[KEY_CONSOLE].load(), 1);
		frames();
	}
	void enter_line(const std::string &line)
	{
		type(line);
		press_key(KC_RETURN, SC_RETURN);
	}
	// The original sound outlives a session: the process would end with it.
	static void free_original_sound()
	{
		free(orig_snd);
		orig_snd = NULL;
		orig_len = 0;
	}
	std::string mounted; // the small file system of the data folder, unmounted at the end
	void TearDown() override
	{
		HeadlessFrameTest::TearDown();
		free_original_sound();
		if (!mounted.empty()) umount2(mounted.c_str(), MNT_DETACH);
	}
	// The data folder on a small file system of its own (256 KiB), for the test; false when none can be mounted.
	bool small_data_file_system()
	{
		const std::string share = dir + "/share";
		std::filesystem::create_directories(share);
		if (mount("tmpfs", share.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) return false;
		mounted = share;
		std::filesystem::create_directories(data_folder());
		return true;
	}
	// Fills the data folder's file system but for leave bytes with a file, whose path is returned.
	std::string fill_data_folder(off_t leave)
	{
		const std::string filler = data_folder() + "filler";
		const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		EXPECT_GE(fd, 0);
		const std::string block(4096, 'f');
		for (size_t n = block.size(); n > 0; n /= 2)
			while (write(fd, block.data(), n) == (ssize_t)n)
			{
			}
		struct stat st;
		EXPECT_EQ(fstat(fd, &st), 0);
		EXPECT_EQ(ftruncate(fd, st.st_size > leave ? st.st_size - leave : 0), 0);
		close(fd);
		return filler;
	}
	// The session ends and a new one starts on the same data folder, its history left as it is; between runs
	// while no session is.
	void restart(std::vector<std::string> a = {}, const std::function<void()> &between = nullptr)
	{
		headless_frame_end(f);
		if (between) between();
		for (layered_image_t *p : {&palette, &gradient, &rainbow})
		{
			free(p->colour);
			p->colour = NULL;
		}
		for (auto &k : key) k = 0;
		free_original_sound();
		delete f;
		f = new frame_t{};
		start(a, true);
	}
	// A click on the entry of the menu titled title.
	void choose(const char *title, const char *label)
	{
		int i = 0, k = 0;
		while (i < menu_count && strcmp(menu[i].title, title) != 0) i++;
		ASSERT_LT(i, menu_count) << title;
		int x0 = 0, x1 = 0;
		ASSERT_TRUE(menu_title_span(&futura16, i, &x0, &x1));
		click_at((x0 + x1) / 2, f->menu_bar_h / 2);
		ASSERT_EQ(menu_opened, i);
		while (k < menu[i].count && strcmp(menu[i].entries[k].label, label) != 0) k++;
		ASSERT_LT(k, menu[i].count) << label;
		const menu_entry_t &e = menu[i].entries[k];
		ASSERT_GT(e.w, 0) << label;
		click_at(e.x + e.w / 2, e.y + e.h / 2);
	}
	std::string data_folder() { return dir + "/share/Glimmerquill/"; }
	std::string side_of(pid_t pid) { return data_folder() + "history-" + std::to_string(pid) + ".gqa"; }
	// A session of a sound: a project that opens a.wav (a tenth of a second) and paints a layer over it.
	std::string painted_project()
	{
		std::vector<float> tone(4410);
		for (size_t i = 0; i < tone.size(); i++)
			tone[i] = 0.5f * (float)sin(2. * M_PI * 440. * (double)i / 44100.);
		const std::string wav = dir + "/a.wav", project = dir + "/painted.gqa";
		EXPECT_TRUE(save_sound_wav_fl32_file(wav.c_str(), tone.data(), tone.size(), 1, 44100));
		vn_test_write_file(project, "Open \"" + wav + "\"\n\nNew layer \"painted\"\nOperation fill white\n");
		return project;
	}
	// The painted session is the document: a.wav's samples, the painted layer on top, no batch's layer.
	void expect_painted()
	{
		EXPECT_EQ(orig_len, 4410);
		ASSERT_GT(f->doc.count, 0);
		EXPECT_STREQ(f->doc.layers[f->doc.count - 1].name, "painted");
		for (int i = 0; i < f->doc.count; i++) EXPECT_STRNE(f->doc.layers[i].name, "batch");
	}
	// A real editor opens the painted session and is killed (as a crash ends it) once history holds all of it.
	pid_t crash_painting(const std::string &project, const std::function<std::string(pid_t)> &history,
	                     std::string *err = nullptr)
	{
		static int n = 0;
		const std::string said = dir + "/crashed_" + std::to_string(n++) + ".txt";
		std::string h;
		const pid_t pid = spawn_editor(dir, {project}, said, [&](pid_t p) { h = history(p); });
		EXPECT_TRUE(wait_for_text(pid, h, "Operation fill white")) << vn_test_read_file(said);
		kill_now(pid);
		if (err) *err = vn_test_read_file(said);
		return pid;
	}
	std::string offer_of(const std::string &session)
	{
		return "Dialog: Resume Last Session: A session newer than the running history is kept in " + session +
		       ".";
	}
	std::string kept_offer_of(const std::string &session)
	{
		return "Dialog: Resume Last Session: The session that Resume Last Session replaced is kept in " +
		       session + ".";
	}
	// The first line of a copy that a Resume of process pid kept (offered since, or not yet).
	static std::string kept_mark(pid_t pid, bool offered)
	{
		return "// Glimmerquill session of process " + std::to_string(pid) + " (start " +
		       std::to_string(vn_process_start_ticks(pid)) + "), kept when Resume Last Session replaced it: " +
		       (offered ? "offered already\n" : "not offered yet\n");
	}
};

TEST_F(History, ABatchBesideAnOpenEditorWritesItsOwnHistoryAndResumeRestoresTheEditors)
{
	start();
	console();
	for (const char *l : {"Dimensions 24 px x 16 px", "New layer \"a\"", "Operation fill white", "New layer \"b\"",
	                      "Operation fill pink"})
	{
		enter_line(l);
		ASSERT_STREQ(console_feedback(), "") << l;
	}
	const std::string before = history();
	ASSERT_NE(before.find("Operation fill pink"), std::string::npos) << before;

	// the batch runs while the editor holds the history
	vn_test_write_file(dir + "/run.gqa", "Dimensions 10 px x 10 px\nNew layer \"batch\"\nSave \"b.png\"\nQuit\n");
	const batch_result r = run_batch(dir, "run.gqa");
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.err, "");                              // a batch's record is its script: nothing to say of it
	EXPECT_FALSE(vn_test_file_exists(side_of(r.pid))); // its own history went with it
	EXPECT_EQ(history(), before);                      // not a byte of the batch's
	EXPECT_TRUE(vn_test_file_exists(dir + "/b.png"));

	// the editor's work goes on in its own history
	for (const char *l : {"New layer \"c\"", "Operation invert", "Selected layer 1"}) enter_line(l);
	const std::string edited = document_bits(f->doc);
	const std::string h = history();
	EXPECT_EQ(h.find('\0'), std::string::npos);
	EXPECT_EQ(h.find("batch"), std::string::npos) << h;

	restart();
	choose("File", "Resume Last Session");
	frames(2);
	EXPECT_EQ(document_bits(f->doc), edited);
}

// Each refused line: its answer under the console field, and in a batch "file:line: answer" with exit status 1;
// the running history keeps it in neither case as a line that ran.
TEST_F(History, RefusedLinesAreAnsweredAndNotRecorded)
{
	struct refused_line
	{
		const char *line, *answer;
	};
	const refused_line cases[] = {
	    {"Blending foo", "Blending mode \"foo\" unknown for layer \"b\""},
	    {"Operation nonsense", "Operation: \"nonsense\" is not an operation"},
	    {"Frobnicate 3", "Unknown command: Frobnicate"},
	    {"Turn layer sideways", "Turn layer: \"on\" or \"off\" is expected"},
	    {"Synthesis loud", "Synthesis: \"live\", \"noise\" or \"lossless\" is expected"},
	    {"Merge sideways", "Merge: \"down layer\" or \"all to new layer\" is expected"},
	};
	const char *setup[] = {"Dimensions 8 px x 6 px", "New layer \"a\"", "New layer \"b\""};
	start();
	console();
	for (const char *l : setup) enter_line(l);
	const std::string doc = document_bits(f->doc), recorded = history();
	const int64_t edits = unsaved_edits.load();
	for (const refused_line &c : cases)
	{
		testing::internal::CaptureStderr();
		enter_line(c.line);
		testing::internal::GetCapturedStderr();
		EXPECT_STREQ(console_feedback(), c.answer) << c.line;
		EXPECT_EQ(history(), recorded) << c.line;
		EXPECT_EQ(document_bits(f->doc), doc) << c.line;
	}
	EXPECT_EQ(unsaved_edits.load(), edits); // nothing of them is unsaved work

	for (const refused_line &c : cases)
	{
		// a batch of its own data folder
		const std::string bdir = vn_test_tmpdir("history_batch");
		const std::string saved = getenv("XDG_DATA_HOME");
		setenv("XDG_DATA_HOME", bdir.c_str(), 1);
		// its own history is read once the script's lines are in it (its last, a comment), before SIGTERM
		// ends it
		std::string script;
		for (const char *l : setup) script += std::string(l) + "\n";
		script += std::string(c.line) + "\n// the end\n";
		vn_test_write_file(bdir + "/run.gqa", script);
		pid_t pid = -1;
		std::string h;
		const batch_result r = run_batch(
		    bdir, "run.gqa", [&](pid_t p) { pid = p; }, nullptr,
		    [&]
		    {
			    h = vn_test_read_file(bdir + "/Glimmerquill/history-" + std::to_string(pid) + ".gqa");
			    return h.find("\n// the end\n") != std::string::npos;
		    });
		setenv("XDG_DATA_HOME", saved.c_str(), 1);
		EXPECT_EQ(r.status, 1) << c.line << "\n" << r.err;
		EXPECT_NE(r.err.find("run.gqa:4: " + std::string(c.answer) + "\n"), std::string::npos) << r.err;
		EXPECT_NE(h.find("\n// " + std::string(c.line) + "\n"), std::string::npos) << h;
		EXPECT_EQ(h.find("\n" + std::string(c.line) + "\n"), std::string::npos) << h;
		EXPECT_FALSE(vn_test_file_exists(bdir + "/Glimmerquill/history.gqa")); // never a batch's
		EXPECT_FALSE(vn_test_file_exists(bdir + "/Glimmerquill/history-" + std::to_string(pid) + ".gqa"));
	}
}

// A project whose second block has a NUL in its data: it opens with the damage said, a layer is added, and Resume
// Last Session in the next session gives the same document.
TEST_F(History, AProjectWithANulInItsDataResumesToTheSameDocument)
{
	const int w = 5, h = 3;
	float **px = (float **)calloc_2d_contig(h, w, sizeof(float));
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) px[y][x] = 0.1f * (float)(x + y);
	char *block = NULL;
	size_t len = 0;
	FILE *m = open_memstream(&block, &len);
	fprint_base85(m, px, h, w);
	fclose(m);
	free_2d(px, 1);
	std::string damaged = block;
	free(block);
	damaged[damaged.find('\n') + 20] = '\0';
	const std::string project = dir + "/p.gqa";
	vn_test_write_file(project, std::string("Glimmerquill Archive v1.2.3\nDimensions 5 px x 3 px\n") +
	                                "New layer \"first\"\n" + damaged + "New layer \"after\"\nGamma 2\n");
	ASSERT_NE(vn_test_read_file(project).find('\0'), std::string::npos);

	testing::internal::CaptureStderr();
	start({project});
	frames_until("the project's two layers", [&]() { return f->doc.count >= 2; });
	const std::string said = testing::internal::GetCapturedStderr();
	ASSERT_EQ(f->doc.count, 2);
	EXPECT_NE(said.find(project + ":5: a NUL byte cuts the line short"), std::string::npos) << said;
	EXPECT_NE(said.find(project + ":4: Base85: the data line is cut short, block not applied"), std::string::npos)
	    << said;
	console();
	enter_line("New layer \"added\"");
	enter_line("Operation fill white");
	ASSERT_EQ(f->doc.count, 3);
	const std::string edited = document_bits(f->doc);
	const std::string recorded = history();
	EXPECT_EQ(recorded.find('\0'), std::string::npos);
	EXPECT_NE(recorded.find("New layer \"after\""), std::string::npos) << recorded;

	restart();
	testing::internal::CaptureStderr();
	choose("File", "Resume Last Session");
	frames(2);
	const std::string resumed = testing::internal::GetCapturedStderr();
	EXPECT_EQ(document_bits(f->doc), edited);
	EXPECT_EQ(resumed.find("history.gqa:"), std::string::npos) << resumed; // it replays without a complaint
	EXPECT_EQ(vn_test_read_file(history_path).find('\0'), std::string::npos);
}

// A session that opened a sound, resumed while the sound is away: a box names the missing file and the running
// history stays as it was, byte for byte; with the sound back, the next Resume gives the document again.
TEST_F(History, ResumeWithTheOpenedFileMissingKeepsTheSession)
{
	std::vector<float> tone(11025);
	for (size_t i = 0; i < tone.size(); i++) tone[i] = 0.5f * (float)sin(2. * M_PI * 880. * (double)i / 44100.);
	const std::string wav = dir + "/s.wav", away = dir + "/s-away.wav";
	ASSERT_TRUE(save_sound_wav_fl32_file(wav.c_str(), tone.data(), tone.size(), 1, 44100));
	start({wav});
	ASSERT_TRUE(wait_for_load());
	console();
	enter_line("New layer \"painted\"");
	enter_line("Operation fill white");
	const std::string edited = document_bits(f->doc);
	const std::string recorded = history();
	ASSERT_NE(recorded.find("Open \"" + wav + "\""), std::string::npos) << recorded;

	restart();
	ASSERT_EQ(rename(wav.c_str(), away.c_str()), 0);
	script("ok\n");
	choose("File", "Resume Last Session");
	frames(2);
	EXPECT_NE(out.find("Dialog: Resume Last Session: The file " + wav + " that the last session opened is missing"),
	          std::string::npos)
	    << out;
	EXPECT_NE(out.find("Resume Last Session again."), std::string::npos) << out;
	EXPECT_TRUE(vn_test_read_file(history_path) == recorded);

	restart();
	ASSERT_EQ(rename(away.c_str(), wav.c_str()), 0);
	choose("File", "Resume Last Session");
	frames(2);
	EXPECT_EQ(document_bits(f->doc), edited);
	EXPECT_EQ(out.find("is missing"), out.rfind("is missing")); // said the once only
}

// Batches beside the editor on one data folder: the log keeps both processes' messages without a NUL; a side
// history planted under the batch's name, as a link or as an older session of a reused pid, is left as it was and
// the batch records under another name, which goes with it; side histories of ended processes go once nothing has
// touched them for weeks; a fresh temporary of a save (another machine's) stays while an old one goes, in the data
// folder and in the script's folder.
TEST_F(History, BatchesBesideTheEditorShareTheDataFolderSafely)
{
	start();
	console();
	const std::string data = data_folder();
	const std::string outside = dir + "/outside.txt";
	vn_test_write_file(outside, "not the history's");
	const std::string reused = "an older session of a process that had this pid\n";
	const pid_t live = live_pid();
	// (age in days, pid, the start its mark records): what has been left alone for weeks by a process that ended
	// goes, the rest stays; a running process whose start is not the one its mark records (the pid taken by
	// another since) is one that ended
	struct planted_side
	{
		int days;
		pid_t pid;
		int64_t start; // -1: no mark, as in older files
		bool stays;
		std::string path;
	};
	const int64_t live_start = vn_process_start_ticks(live);
	ASSERT_GE(live_start, 0);
	std::vector<planted_side> planted_sides = {
	    {35, ended_pid(), -1, false, {}},        {29, ended_pid(), -1, false, {}},
	    {27, ended_pid(), -1, true, {}},         {35, live, -1, true, {}},
	    {35, live, live_start, true, {}},        {35, live, live_start + 1, false, {}},
	    {35, ended_pid(), live_start, false, {}}};
	for (size_t i = 0; i < planted_sides.size(); i++)
	{
		planted_side &p = planted_sides[i];
		p.path = data + "history-" + std::to_string(p.pid) + "-" + std::to_string(3 + i) + ".gqa";
		const std::string mark = p.start < 0 ? ""
		                                     : "// Glimmerquill session of process " + std::to_string(p.pid) +
		                                           " (start " + std::to_string(p.start) + ")\n";
		vn_test_write_file(p.path, mark + "New layer \"old\"\n");
		date_file(p.path, time(NULL) - p.days * 86400L);
	}
	const std::string fresh_tmp = data + ".vn-save-" + std::to_string(ended_pid()) + "-0.tmp";
	const std::string old_tmp = dir + "/.vn-save-" + std::to_string(ended_pid()) + "-0.tmp";
	vn_test_write_file(fresh_tmp, "a save running elsewhere");
	vn_test_write_file(old_tmp, "cut short");
	date_file(old_tmp, time(NULL) - 7200);
	vn_test_write_file(dir + "/run.gqa", "Dimensions 10 px x 10 px\nNew layer \"batch\"\nQuit\n");

	for (int planted_link = 1; planted_link >= 0; planted_link--)
	{
		std::string planted;
		const batch_result r =
		    run_batch(dir, "run.gqa",
		              [&](pid_t pid)
		              {
			              planted = side_of(pid);
			              if (planted_link)
				              ASSERT_EQ(symlink(outside.c_str(), planted.c_str()), 0);
			              else
				              vn_test_write_file(planted, reused);
		              });
		ASSERT_EQ(r.status, 0) << r.err;
		if (planted_link)
			EXPECT_EQ(vn_test_read_file(outside), "not the history's");
		else
			EXPECT_EQ(vn_test_read_file(planted), reused);
		EXPECT_FALSE(vn_test_file_exists(planted.substr(0, planted.size() - 4) + "-1.gqa")); // the batch's own
		unlink(planted.c_str());
	}
	enter_line("Frobnicate 3"); // the editor's own message after the batches'
	kill_now(live);

	const std::string log = vn_test_read_file(data + "logfile.txt");
	EXPECT_EQ(log.find('\0'), std::string::npos);
	EXPECT_NE(log.find("Output log"), log.rfind("Output log")) << log; // the editor's start and a batch's
	EXPECT_NE(log.find("Opening file : " + dir + "/run.gqa"), std::string::npos) << log; // the batch's
	EXPECT_NE(log.find("Unknown command: Frobnicate"), std::string::npos) << log;

	for (const planted_side &p : planted_sides) EXPECT_EQ(vn_test_file_exists(p.path), p.stays) << p.days;
	EXPECT_EQ(vn_test_read_file(fresh_tmp), "a save running elsewhere");
	EXPECT_FALSE(vn_test_file_exists(old_tmp));
}

// Batches started one after the other, each with one more line, until n have run; every status 0.
void run_batches(const std::string &dir, int n)
{
	for (int i = 0; i < n; i++)
	{
		vn_test_write_file(dir + "/many.gqa", "Dimensions 10 px x 10 px\nNew layer \"batch\"\nQuit\n");
		const batch_result r = run_batch(dir, "many.gqa");
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_FALSE(
		    vn_test_file_exists(dir + "/share/Glimmerquill/history-" + std::to_string(r.pid) + ".gqa"));
	}
}

// An editor opens a sound and paints a layer, and is killed. A batch that opens another sound after it leaves its
// history.gqa as it was, and Resume Last Session in the next editor's window gives the painted session. Beside that
// editor another is killed with its session in a side history: eight batches and then fifty leave it there, and
// Resume offers it.
TEST_F(History, AKilledEditorsSessionOutlivesTheBatchesAfterIt)
{
	const std::string project = painted_project();
	const std::string main = data_folder() + "history.gqa";
	crash_painting(project, [&](pid_t) { return main; });
	const std::string recorded = vn_test_read_file(main);
	std::vector<float> other(8820, 0.25f);
	ASSERT_TRUE(save_sound_wav_fl32_file((dir + "/b.wav").c_str(), other.data(), other.size(), 1, 44100));
	vn_test_write_file(dir + "/run.gqa", "Open \"b.wav\"\n\nNew layer \"batch\"\nQuit\n");
	const batch_result r = run_batch(dir, "run.gqa");
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(vn_test_read_file(main), recorded);

	start({}, true);
	choose("File", "Resume Last Session");
	frames(2);
	expect_painted();

	const pid_t crashed = crash_painting(project, [&](pid_t p) { return side_of(p); });
	const std::string session = vn_test_read_file(side_of(crashed));
	for (int batches : {8, 42})
	{
		run_batches(dir, batches);
		EXPECT_EQ(vn_test_read_file(side_of(crashed)), session) << batches;
	}
	restart();
	script("yes\n");
	choose("File", "Resume Last Session");
	frames(2);
	EXPECT_NE(out.find(offer_of(side_of(crashed))), std::string::npos) << out;
	expect_painted();
}

// A process that can make no history of its own, beside an editor: every name of its pid taken, or a data folder it
// may not create files in while the editor's files are writable. It says that the session is not recorded (and, in
// the folder it may not write, that its settings cannot be written: once), and the editor's history stays byte for
// byte as it was.
TEST_F(History, AProcessWithoutAHistoryOfItsOwnWritesNoOthers)
{
	// root runs the batch in the read-only folder as the user nobody, from a copy of the program that this user
	// can reach wherever the build tree lies
	const bool as_nobody = geteuid() == 0;
	std::string program;
	if (as_nobody)
	{
		program = vn_test_program_copy(GQ_EDITOR);
		ASSERT_NE(program, "");
		for (const std::string &p : {program, dir.substr(0, dir.rfind('/'))})
			if (const std::string why = vn_test_unreachable_by_nobody(p, X_OK); !why.empty())
				GTEST_SKIP() << "the batch cannot run as the user nobody: " << why;
	}
	start();
	console();
	enter_line("Dimensions 8 px x 6 px");
	enter_line("New layer \"mine\"");
	const std::string data = data_folder(), mine = history();
	vn_test_write_file(dir + "/run.gqa", "Dimensions 10 px x 10 px\nNew layer \"batch\"\nQuit\n");
	struct no_history_case
	{
		const char *name, *why;
		bool read_only;
	};
	const no_history_case cases[] = {
	    {"every name taken", "every name of this process is taken", false},
	    {"read-only folder", strerror(EACCES), true},
	};
	for (const no_history_case &c : cases)
	{
		std::vector<std::string> taken;
		if (c.read_only)
		{
			// the batch runs as a user of its own where the system would let this one write anyway
			for (const std::string &d : {dir, dir + "/share"}) chmod(d.c_str(), 0755);
			for (const char *name : {"history.gqa", "logfile.txt", "config.txt", "history.lock"})
				chmod((data + name).c_str(), 0666);
			// without its settings file, which the batch then writes with every default it reads
			ASSERT_EQ(rename((data + "config.txt").c_str(), (dir + "/config.kept").c_str()), 0);
			chmod(dir.c_str(), 0777);
			chmod(data.c_str(), 0555);
		}
		const batch_result r = run_batch(
		    dir, "run.gqa",
		    [&](pid_t pid)
		    {
			    if (c.read_only) return;
			    for (int n = 0; n < 100; n++)
				    taken.push_back(vn_test_write_file(data + "history-" + std::to_string(pid) +
				                                           (n ? "-" + std::to_string(n) : "") + ".gqa",
				                                       "another session\n"));
		    },
		    [&]
		    {
			    if (!c.read_only || !as_nobody) return;
			    if (setgroups(0, NULL) != 0 || setgid(vn_test_nobody_gid) != 0 ||
			        setuid(vn_test_nobody_uid) != 0)
				    _exit(125);
			    setenv("HOME", dir.c_str(), 1);
			    unsetenv("GLIMMERQUILL_RESOURCES"); // the copy's own, beside it
			    const char *argv[] = {program.c_str(), "--script", "run.gqa", NULL};
			    execv(program.c_str(), (char **)argv);
			    _exit(127);
		    });
		chmod(data.c_str(), 0755);
		if (c.read_only) rename((dir + "/config.kept").c_str(), (data + "config.txt").c_str());
		EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
		EXPECT_NE(r.err.find("No history of this batch can be made beside the running history " + data +
		                     "history.gqa (" + c.why + "): this session is not being recorded\n"),
		          std::string::npos)
		    << c.name << "\n"
		    << r.err;
		EXPECT_TRUE(history() == mine) << c.name;
		// a settings file that cannot be written is said once
		EXPECT_EQ(occurrences(r.err, "config.txt' couldn't be written"), c.read_only ? 1 : 0) << c.name << "\n"
		                                                                                      << r.err;
		for (const std::string &t : taken) EXPECT_EQ(vn_test_read_file(t), "another session\n");
		for (const std::string &t : taken) unlink(t.c_str());
	}
	enter_line("New layer \"after\"");
	EXPECT_NE(history().find("New layer \"after\""), std::string::npos); // the editor goes on recording
}

// The data folder on a small file system that fills while the editor runs: the first line that does not fit is
// said in the window, once (the file, the reason, that edits are not recorded, how to keep them), and still run;
// the history keeps whole lines only; once there is room again the next line is recorded, and that is said too.
TEST_F(History, AFullDataFolderIsSaidInTheWindowAndTheHistoryKeepsWholeLines)
{
	if (!small_data_file_system()) GTEST_SKIP() << "no small file system can be mounted here: " << strerror(errno);
	start();
	script("ok\nok\n");
	console();
	enter_line("Dimensions 8 px x 6 px");
	const std::string history_file = data_folder() + "history.gqa";
	ASSERT_NE(history().find("Dimensions 8 px x 6 px\n"), std::string::npos);
	// the rest of the file system taken, to the last block
	const std::string filler = fill_data_folder(0);

	const std::string full = "Dialog: Running history: The running history " + history_file +
	                         " cannot be written (No space left on device).";
	std::vector<std::string> lines; // each runs and is recorded whole or not at all
	for (int i = 0; i < 400 && out.find(full) == std::string::npos; i++)
	{
		lines.push_back("New layer \"layer " + std::to_string(i) + " " + std::string(120, 'n') + "\"");
		enter_line(lines.back());
	}
	ASSERT_NE(out.find(full), std::string::npos) << "the full data folder was not said\n" << out;
	EXPECT_NE(out.find("Your edits are not recorded from now on"), std::string::npos) << out;
	EXPECT_NE(out.find("save the project with File > Save..."), std::string::npos) << out;
	for (int i = 0; i < 3; i++)
	{
		// longer than any line that fitted: none of them can
		lines.push_back("New layer \"unrecorded " + std::to_string(i) + " " + std::string(400, 'u') + "\"");
		enter_line(lines.back());
	}
	EXPECT_EQ(occurrences(out, "cannot be written"), 1) << out;
	ASSERT_EQ(f->doc.count, (int)lines.size());
	EXPECT_EQ(std::string(f->doc.layers[f->doc.count - 1].name), "unrecorded 2 " + std::string(400, 'u'));
	auto expect_whole_lines = [&](const std::string &h)
	{
		ASSERT_FALSE(h.empty());
		EXPECT_EQ(h.back(), '\n');
		size_t at = 0;
		for (size_t nl; (nl = h.find('\n', at)) != std::string::npos; at = nl + 1)
		{
			const std::string l = h.substr(at, nl - at);
			const bool whole =
			    l.rfind("New layer", 0) != 0 || std::find(lines.begin(), lines.end(), l) != lines.end();
			EXPECT_TRUE(whole) << "a line cut short: " << l;
		}
	};
	const std::string cut = history();
	expect_whole_lines(cut);
	EXPECT_EQ(cut.find("unrecorded"), std::string::npos);

	ASSERT_EQ(unlink(filler.c_str()), 0);
	lines.push_back("New layer \"after\"");
	enter_line(lines.back());
	const std::string again = history();
	expect_whole_lines(again);
	EXPECT_NE(again.find("\nNew layer \"after\"\n"), std::string::npos) << again;
	EXPECT_EQ(again.rfind(cut, 0), 0u); // what was recorded stays
	EXPECT_NE(out.find("Dialog: Running history: The running history " + history_file +
	                   " can be written again: your edits are recorded from now on."),
	          std::string::npos)
	    << out;
}

// config.txt, history.gqa and logfile.txt in the setups people and backups leave, each under a real editor and a
// batch: the user's own symbolic link to a file elsewhere is written through (the settings changed are kept for the
// next start, the session recorded there); a link another user planted, one to nothing or to a pipe is refused,
// said in the window, and nothing outside changes (the session then goes into a side history); a hard link (a
// snapshot's) is replaced by a file of its own, the other name keeping what it held. A data folder that is itself
// a link is used as it is.
struct DataFolderFile : History, testing::WithParamInterface<int>
{
	enum setup_t
	{
		OWN_LINK,
		OTHERS_LINK,
		LINK_TO_NOTHING,
		LINK_TO_PIPE,
		HARD_LINK,
		FOLDER_LINK,
		CHAIN_OWN,         // the user's own link to the user's own link elsewhere, to the file
		CHAIN_OTHERS_LINK, // ... the second link another user's, in a folder like /tmp (sticky)
		CHAIN_OPEN_FOLDER, // ... the second link in a folder that everyone may write to (not sticky)
		LINK_LOOP,         // the user's own link into a loop of links
		NULL_LINK,         // the user's own link to /dev/null: nothing is kept
	};
	struct file_case
	{
		const char *name;
		setup_t setup;
		const char *why; // what a refusal says, after the file's path ("@" standing for the link on the way)
	};
	static constexpr file_case cases[] = {
	    {"config.txt", OWN_LINK, nullptr},
	    {"config.txt", OTHERS_LINK, "It is a symbolic link that another user owns."},
	    {"config.txt", LINK_TO_NOTHING, "It is a symbolic link to nothing."},
	    {"config.txt", LINK_TO_PIPE, "It is a symbolic link to a pipe."},
	    {"config.txt", HARD_LINK, nullptr},
	    {"history.gqa", OWN_LINK, nullptr},
	    {"history.gqa", OTHERS_LINK, "it is a symbolic link that another user owns"},
	    {"history.gqa", LINK_TO_NOTHING, "it is a symbolic link to nothing"},
	    {"history.gqa", LINK_TO_PIPE, "it is a symbolic link to a pipe"},
	    {"history.gqa", HARD_LINK, nullptr},
	    {"logfile.txt", OWN_LINK, nullptr},
	    {"logfile.txt", OTHERS_LINK, "it is a symbolic link that another user owns"},
	    {"logfile.txt", LINK_TO_NOTHING, "it is a symbolic link to nothing"},
	    {"logfile.txt", LINK_TO_PIPE, "it is a symbolic link to a pipe"},
	    {"logfile.txt", HARD_LINK, nullptr},
	    {"", FOLDER_LINK, nullptr},
	    {"config.txt", CHAIN_OWN, nullptr},
	    {"config.txt", CHAIN_OTHERS_LINK, "It leads through @, a symbolic link that another user owns."},
	    {"config.txt", CHAIN_OPEN_FOLDER, "It leads through @, a folder that another user may write to."},
	    {"config.txt", LINK_LOOP, "It is a symbolic link in a loop of links."},
	    {"config.txt", NULL_LINK, nullptr},
	    {"history.gqa", CHAIN_OWN, nullptr},
	    {"history.gqa", CHAIN_OTHERS_LINK, "it leads through @, a symbolic link that another user owns"},
	    {"history.gqa", CHAIN_OPEN_FOLDER, "it leads through @, a folder that another user may write to"},
	    {"history.gqa", LINK_LOOP, "it is a symbolic link in a loop of links"},
	    {"history.gqa", NULL_LINK, nullptr},
	    {"logfile.txt", CHAIN_OWN, nullptr},
	    {"logfile.txt", CHAIN_OTHERS_LINK, "it leads through @, a symbolic link that another user owns"},
	    {"logfile.txt", CHAIN_OPEN_FOLDER, "it leads through @, a folder that another user may write to"},
	    {"logfile.txt", LINK_LOOP, "it is a symbolic link in a loop of links"},
	    {"logfile.txt", NULL_LINK, nullptr},
	};
	static std::string name_of(int i)
	{
		static const char *const setups[] = {"own_link",     "others_link",       "link_to_nothing",
		                                     "link_to_pipe", "hard_link",         "data_folder_link",
		                                     "chain_own",    "chain_others_link", "chain_open_folder",
		                                     "link_loop",    "link_to_dev_null"};
		std::string n = std::string(cases[i].name) + (cases[i].name[0] ? "_" : "") + setups[cases[i].setup];
		std::replace(n.begin(), n.end(), '.', '_');
		return n;
	}
	// A real editor given project, stopped by SIGTERM once its session is in history and want (when given) is on
	// its standard output; what it showed in boxes (its answers scripted) is its standard output.
	std::string run_editor_until(const std::string &project, const std::function<std::string(pid_t)> &history,
	                             const std::string &want, std::string *history_file = nullptr,
	                             const std::string &ran = "New layer \"mine\"")
	{
		const std::string answers = vn_test_write_file(dir + "/answers.txt", std::string(20, '\n'));
		const std::string said = dir + "/editor_err.txt", shown = dir + "/editor_out.txt";
		std::string h;
		const pid_t pid = spawn_editor(
		    dir, {project}, said, [&](pid_t p) { h = history(p); },
		    [&]()
		    {
			    setenv("GLIMMERQUILL_DIALOG_SCRIPT", answers.c_str(), 1);
			    if (!freopen(shown.c_str(), "w", stdout)) _exit(127);
		    });
		EXPECT_TRUE(wait_for_text(pid, h == "stderr" ? said : h, ran)) << vn_test_read_file(said);
		if (!want.empty())
		{
			EXPECT_TRUE(wait_for_text(pid, shown, want)) << vn_test_read_file(said);
		}
		EXPECT_EQ(exit_status(pid, [] { return true; }), 0) << vn_test_read_file(said);
		if (history_file) *history_file = h;
		return vn_test_read_file(shown) + vn_test_read_file(said);
	}
};

TEST_P(DataFolderFile, IsWrittenAsThePersonSetItUp)
{
	const file_case &c = cases[GetParam()];
	const std::string elsewhere = dir + "/elsewhere", data = data_folder(), at = data + c.name;
	std::filesystem::create_directories(elsewhere);
	if (c.setup == FOLDER_LINK)
	{
		std::filesystem::create_directories(elsewhere + "/Glimmerquill");
		std::filesystem::create_directories(dir + "/share");
		ASSERT_EQ(symlink((elsewhere + "/Glimmerquill").c_str(), (dir + "/share/Glimmerquill").c_str()), 0);
	}
	else
		std::filesystem::create_directories(data);
	const bool config = c.name == std::string("config.txt");
	std::string on_the_way; // the link or folder a refusal names
	const std::string outside = elsewhere + "/" + (c.name[0] ? c.name : "none"),
	                  before = std::string(c.name) == "config.txt" ? "Glimmerquill 1.12\nTool\n\tWidth: 33 px\n"
	                                                               : "// the user's own notes\n";
	vn_test_write_file(outside, before);
	switch (c.setup)
	{
	case OWN_LINK:
	case OTHERS_LINK:
		ASSERT_EQ(symlink(outside.c_str(), at.c_str()), 0);
		if (c.setup == OTHERS_LINK && lchown(at.c_str(), 65534, 65534) != 0)
			GTEST_SKIP() << "no link of another user can be made here: " << strerror(errno);
		break;
	case LINK_TO_NOTHING:
		ASSERT_EQ(symlink((elsewhere + "/missing").c_str(), at.c_str()), 0);
		break;
	case LINK_TO_PIPE:
		ASSERT_EQ(mkfifo((elsewhere + "/pipe").c_str(), 0600), 0);
		ASSERT_EQ(symlink((elsewhere + "/pipe").c_str(), at.c_str()), 0);
		break;
	case HARD_LINK:
		ASSERT_EQ(link(outside.c_str(), at.c_str()), 0);
		break;
	case FOLDER_LINK:
		break;
	case CHAIN_OWN:
	case CHAIN_OTHERS_LINK:
	case CHAIN_OPEN_FOLDER:
	{
		// at -> hop/name -> ../name, hop a folder of the user's own, like /tmp, or open to everyone
		const std::string hop = elsewhere + (c.setup == CHAIN_OWN           ? "/links"
		                                     : c.setup == CHAIN_OPEN_FOLDER ? "/open"
		                                                                    : "/sticky");
		ASSERT_EQ(mkdir(hop.c_str(), 0755), 0);
		ASSERT_EQ(chmod(hop.c_str(), c.setup == CHAIN_OWN           ? 0755
		                             : c.setup == CHAIN_OPEN_FOLDER ? 0777
		                                                            : 01777),
		          0);
		const std::string second = hop + "/" + c.name;
		ASSERT_EQ(symlink(("../" + std::string(c.name)).c_str(), second.c_str()), 0);
		if (c.setup == CHAIN_OTHERS_LINK && geteuid() != 0)
			GTEST_SKIP() << "only root can make a link that another user owns";
		if (c.setup == CHAIN_OTHERS_LINK)
		{
			ASSERT_EQ(lchown(second.c_str(), 65534, 65534), 0) << strerror(errno);
		}
		ASSERT_EQ(symlink(second.c_str(), at.c_str()), 0);
		on_the_way = c.setup == CHAIN_OPEN_FOLDER ? hop : second;
		break;
	}
	case LINK_LOOP:
		ASSERT_EQ(symlink((elsewhere + "/loop_b").c_str(), (elsewhere + "/loop_a").c_str()), 0);
		ASSERT_EQ(symlink((elsewhere + "/loop_a").c_str(), (elsewhere + "/loop_b").c_str()), 0);
		ASSERT_EQ(symlink((elsewhere + "/loop_a").c_str(), at.c_str()), 0);
		break;
	case NULL_LINK:
		ASSERT_EQ(symlink("/dev/null", at.c_str()), 0);
		break;
	}
	const bool refused = c.why != nullptr, history = std::string(c.name) == "history.gqa",
	           log = std::string(c.name) == "logfile.txt", own_link = c.setup == OWN_LINK || c.setup == CHAIN_OWN,
	           kept_nothing = c.setup == NULL_LINK;
	// with nothing recorded, the editor's word that a line of the session ran is on its stderr
	const std::string project =
	    vn_test_write_file(dir + "/p.gqa", std::string("Dimensions 8 px x 6 px\nNew layer \"mine\"\n") +
	                                           (history && kept_nothing ? "Quit\n" : ""));
	const std::string settings_box = "Dialog: Settings: The settings file " + at + " cannot be written. ";
	const std::string want = !refused ? ""
	                         : history
	                             ? "Dialog: Running history: The running history " + at + " cannot be written ("
	                         : log ? "Dialog: Log file: The log file " + at + " cannot be used ("
	                               : settings_box;
	std::string recorded;
	const std::string shown = run_editor_until(
	    project,
	    [&](pid_t p)
	    {
		    if (history && refused) return side_of(p);
		    if (history && kept_nothing) return std::string("stderr");
		    return history && own_link ? outside : data + "history.gqa";
	    },
	    want, &recorded, history && kept_nothing ? "Quit refused" : "New layer \"mine\"");
	if (refused)
	{
		std::string why = std::string(c.why) + (history || log ? ")" : "");
		if (why.find('@') != std::string::npos) why.replace(why.find('@'), 1, on_the_way);
		EXPECT_NE(shown.find(want + why), std::string::npos) << shown;
		EXPECT_EQ(occurrences(shown, want), 1) << shown;
		if (history)
		{
			EXPECT_NE(shown.find("This session is recorded in " + recorded + " instead"), std::string::npos)
			    << shown;
		}
		struct stat st;
		ASSERT_EQ(lstat(at.c_str(), &st), 0);
		EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
		EXPECT_FALSE(vn_test_file_exists(elsewhere + "/missing"));
	}
	auto expect_written = [&](const std::string &file)
	{
		const std::string now = vn_test_read_file(file);
		if (config)
		{
			EXPECT_NE(now.find("\tWidth: 33 px\n"), std::string::npos) << now; // kept at the next start
			EXPECT_NE(now.find("\tSample rate: "), std::string::npos) << now;  // the defaults written back
		}
		else if (history)
		{
			EXPECT_NE(now.find("New layer \"mine\""), std::string::npos) << now;
		}
		else if (log)
		{
			EXPECT_NE(now.find("Output log"), std::string::npos) << now.substr(0, 2000);
		}
	};
	if (own_link)
	{
		struct stat st;
		ASSERT_EQ(lstat(at.c_str(), &st), 0);
		EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the user's link was replaced";
		expect_written(outside);
	}
	else if (kept_nothing)
	{
		// nothing said of it, no side history, and the link stays
		EXPECT_EQ(shown.find(at), std::string::npos) << shown;
		char to[64] = "";
		EXPECT_EQ(readlink(at.c_str(), to, sizeof to - 1), 9);
		EXPECT_STREQ(to, "/dev/null");
		for (const auto &e : std::filesystem::directory_iterator(data))
			EXPECT_NE(e.path().filename().string().rfind("history-", 0), 0u) << e.path();
	}
	else if (c.setup == HARD_LINK)
	{
		// a file of its own now, and the snapshot's name keeps what it held
		struct stat st;
		ASSERT_EQ(lstat(at.c_str(), &st), 0);
		EXPECT_TRUE(S_ISREG(st.st_mode));
		EXPECT_EQ(st.st_nlink, 1u);
		expect_written(at);
	}
	else if (c.setup == FOLDER_LINK)
	{
		expect_written(data + "history.gqa");
		expect_written(data + "config.txt");
		expect_written(data + "logfile.txt");
	}
	if (!own_link && c.setup != FOLDER_LINK && !(c.setup == LINK_TO_PIPE))
	{
		EXPECT_TRUE(vn_test_read_file(outside) == before) << vn_test_read_file(outside).substr(0, 2000);
	}

	// a batch after it: its work done, the same refusal said on its stderr, the settings read and kept
	const std::string saved = dir + "/out.gqa";
	vn_test_write_file(dir + "/b.gqa",
	                   "Dimensions 8 px x 6 px\nNew layer \"batch\"\nSave \"" + saved + "\"\nQuit\n");
	const batch_result b = run_batch(dir, dir + "/b.gqa");
	EXPECT_EQ(b.status, 0) << b.err;
	EXPECT_TRUE(vn_test_file_exists(saved)) << b.err;
	if (refused && !history)
	{
		EXPECT_NE(b.err.find(at), std::string::npos) << b.err;
	}
	if (own_link || c.setup == HARD_LINK) expect_written(own_link ? outside : at);
	if (kept_nothing)
	{
		EXPECT_EQ(b.err.find(at), std::string::npos) << b.err;
	}
	if (config && own_link)
	{
		struct stat st;
		ASSERT_EQ(lstat(at.c_str(), &st), 0);
		EXPECT_TRUE(S_ISLNK(st.st_mode));
	}
	EXPECT_EQ(shown.find("AddressSanitizer"), std::string::npos) << shown;
	EXPECT_EQ(b.err.find("AddressSanitizer"), std::string::npos) << b.err;
}

INSTANTIATE_TEST_SUITE_P(Of, DataFolderFile, testing::Range(0, (int)std::size(DataFolderFile::cases)),
                         [](const testing::TestParamInfo<int> &i) { return DataFolderFile::name_of(i.param); });

// Sessions of editors that have ended: two written within one second and one dated next year. Resume offers the
// newer of the two, never the one in the future, and the running history when it is declined; taken, the session
// replaces the running history, which is kept as a side history that the next Resume offers and gives back (and
// when no copy can be made, it is not taken). No session's file is removed.
TEST_F(History, ResumeOffersTheNewestSessionAndKeepsTheOneItReplaces)
{
	start();
	console();
	enter_line("Dimensions 8 px x 6 px");
	enter_line("New layer \"mine\"");
	const std::string mine = document_bits(f->doc);
	struct timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	const time_t second = now.tv_sec - 5;
	struct other_session
	{
		const char *layer;
		time_t seconds;
		long nanoseconds;
		std::string path, text;
	};
	other_session sessions[] = {{"older", second, 100000000, {}, {}},
	                            {"newer", second, 900000000, {}, {}},
	                            {"future", now.tv_sec + 366 * 86400L, 0, {}, {}}};
	for (other_session &o : sessions)
	{
		o.path = side_of(ended_pid());
		o.text = "Dimensions 6 px x 4 px\nNew layer \"" + std::string(o.layer) + "\"\nQuit\n";
		vn_test_write_file(o.path, o.text);
		date_file(o.path, o.seconds, o.nanoseconds);
	}
	// with no name left for the copy, the session is not taken over the running history
	script("yes\nok\nno\nyes\nyes\n");
	restart();
	date_file(history_path, second - 600);
	const std::string before = vn_test_read_file(history_path);
	std::vector<std::string> names;
	for (int n = 0; n < 100; n++)
		names.push_back(vn_test_write_file(data_folder() + "history-" + std::to_string(getpid()) +
		                                       (n ? "-" + std::to_string(n) : "") + ".gqa",
		                                   ""));
	choose("File", "Resume Last Session");
	frames(2);
	EXPECT_NE(out.find("cannot be kept (every name of this process is taken), so the session in " +
	                   sessions[1].path + " is not resumed over it."),
	          std::string::npos)
	    << out;
	EXPECT_EQ(f->doc.count, 0);
	EXPECT_TRUE(vn_test_read_file(history_path) == before);
	for (const std::string &n : names) unlink(n.c_str());

	std::string replaced;
	for (int taken = 0; taken < 2; taken++)
	{
		restart();
		date_file(history_path, second - 600);
		replaced = vn_test_read_file(history_path);
		choose("File", "Resume Last Session");
		frames(2);
		ASSERT_NE(out.find(offer_of(sessions[1].path)), std::string::npos) << out;
		if (!taken)
		{
			EXPECT_EQ(document_bits(f->doc), mine);
		}
	}
	ASSERT_EQ(f->doc.count, 1);
	EXPECT_STREQ(f->doc.layers[0].name, "newer");
	EXPECT_EQ(key[KEY_QUIT].load(), 0);

	// the running history that was replaced is a side history of this process now, marked as kept, and the next
	// Resume gives it
	std::string kept;
	for (const auto &e : std::filesystem::directory_iterator(data_folder()))
		if (e.path().filename().string().rfind("history-" + std::to_string(getpid()), 0) == 0 &&
		    vn_test_read_file(e.path().string()) == kept_mark(getpid(), false) + replaced)
			kept = e.path().string();
	ASSERT_NE(kept, "") << replaced;
	choose("File", "Resume Last Session");
	frames(2);
	EXPECT_NE(out.find(kept_offer_of(kept)), std::string::npos) << out;
	EXPECT_EQ(f->doc.width, 8); // replayed over the document shown, as any Resume
	ASSERT_GT(f->doc.count, 0);
	EXPECT_STREQ(f->doc.layers[f->doc.count - 1].name, "mine");
	for (const char *never : {"older", "future"})
		EXPECT_EQ(out.find("history-" + std::string(never)), std::string::npos);
	EXPECT_EQ(out.find(sessions[0].path), std::string::npos) << out;
	EXPECT_EQ(out.find(sessions[2].path), std::string::npos) << out;
	for (const other_session &o : sessions) EXPECT_EQ(vn_test_read_file(o.path), o.text) << o.layer;
	EXPECT_EQ(vn_test_read_file(kept), kept_mark(getpid(), true) + replaced);
}

// history.lock as a folder, a socket and a link to nothing: an editor that opens a sound and paints is killed with
// its session in a side history, and the next editor's Resume offers it and gives it back; history.gqa, which no
// one holds then, is offered as well. Before any session, Resume says that there is none.
TEST_F(History, ResumeReachesTheSessionWhateverTheLockIs)
{
	const std::string project = painted_project(), data = data_folder(), lock = data + "history.lock";
	struct broken_lock
	{
		const char *kind;
		std::function<void()> make;
	};
	const broken_lock locks[] = {
	    {"folder", [&] { ASSERT_EQ(mkdir(lock.c_str(), 0755), 0); }},
	    {"socket", [&] { ASSERT_TRUE(vn_test_make_socket(lock)) << lock; }},
	    {"symbolic link", [&] { ASSERT_EQ(symlink((dir + "/nothing").c_str(), lock.c_str()), 0); }},
	};
	start();
	script("ok\n");
	choose("File", "Resume Last Session");
	frames(2);
	EXPECT_NE(
	    out.find("Dialog: Resume Last Session: No session to resume was found in " + dir + "/share/Glimmerquill."),
	    std::string::npos)
	    << out;
	// history.gqa, of a session that held the lock before it broke, is no running program's
	vn_test_write_file(data + "history.gqa", "Dimensions 5 px x 3 px\nNew layer \"locked\"\n");
	date_file(data + "history.gqa", time(NULL) - 600);
	restart({},
	        [&]
	        {
		        std::filesystem::remove_all(lock);
		        locks[0].make();
	        });
	script("yes\n");
	choose("File", "Resume Last Session");
	frames(2);
	EXPECT_NE(out.find(offer_of(data + "history.gqa")), std::string::npos) << out;
	ASSERT_EQ(f->doc.count, 1);
	EXPECT_STREQ(f->doc.layers[0].name, "locked");
	for (const broken_lock &l : locks)
	{
		SCOPED_TRACE(l.kind);
		restart({},
		        [&]
		        {
			        std::filesystem::remove_all(lock);
			        l.make();
		        });
		EXPECT_FALSE(history_owned());
		std::string said;
		const pid_t crashed = crash_painting(
		    project, [&](pid_t p) { return side_of(p); }, &said);
		EXPECT_NE(said.find("The lock " + lock + " of the running history cannot be used (it is a " +
		                    std::string(l.kind) + "); this one records into " + side_of(crashed)),
		          std::string::npos)
		    << said;
		script("yes\n");
		choose("File", "Resume Last Session");
		frames(2);
		EXPECT_NE(out.find(offer_of(side_of(crashed))), std::string::npos) << out;
		expect_painted();
	}
}

// Waits for the file name (with prefix: a name that begins so) to be created in the folder that the inotify
// descriptor fd watches while pid runs; false when the process ended first.
bool wait_for_created(int fd, pid_t pid, const std::string &name, bool prefix = false)
{
	alignas(struct inotify_event) char buf[8192];
	bool created = false, ended = false;
	vn_wait_until(
	    name + " to be created", [&]() { return created || ended; },
	    [&]()
	    {
		    struct pollfd p = {fd, POLLIN, 0};
		    if (poll(&p, 1, 20) > 0)
		    {
			    const ssize_t n = read(fd, buf, sizeof buf);
			    for (ssize_t at = 0; at < n && !created;)
			    {
				    const struct inotify_event *e = (const struct inotify_event *)(buf + at);
				    created =
				        e->len && (prefix ? std::string(e->name).rfind(name, 0) == 0 : name == e->name);
				    at += (ssize_t)(sizeof *e + e->len);
			    }
		    }
		    else if (waitpid(pid, NULL, WNOHANG) != 0)
			    ended = true;
	    });
	return created;
}

// An editor given its running history to open replays it and rewrites it through a copy, and is killed as soon as
// the copy exists: the history stays whole, the copy is left, and a later start keeps it while it is fresh and
// removes it once stale; a running process's copy stays however old.
TEST_F(History, AKilledRewriteLeavesACopyThatALaterStartRemoves)
{
	const std::string data = data_folder(), main = data + "history.gqa";
	std::filesystem::create_directories(data);
	std::string history, copy;
	for (int attempt = 1; attempt <= 5 && copy.empty(); attempt++)
	{
		// long enough that the rewrite takes a while: comments of 2000 bytes
		history = "Dimensions 8 px x 6 px\nNew layer \"kept\"\n";
		const std::string comment = "// " + std::string(1996, 'x') + "\n";
		for (int i = 0; i < 20000 * attempt; i++) history += comment;
		vn_test_write_file(main, history);
		const int fd = inotify_init1(IN_CLOEXEC);
		ASSERT_GE(fd, 0);
		ASSERT_GE(inotify_add_watch(fd, data.c_str(), IN_CREATE), 0);
		std::string name;
		const pid_t pid = spawn_editor(dir, {main}, dir + "/rewrite.txt",
		                               [&](pid_t p) { name = "history_" + std::to_string(p) + ".gqa"; });
		const bool created = wait_for_created(fd, pid, name);
		kill_now(pid);
		close(fd);
		ASSERT_TRUE(created) << vn_test_read_file(dir + "/rewrite.txt");
		if (vn_test_file_exists(data + name))
			copy = data + name;
		else // the rewrite ended before the kill
			EXPECT_NE(vn_test_read_file(main).find("New layer \"kept\""), std::string::npos);
	}
	ASSERT_NE(copy, "");
	EXPECT_TRUE(vn_test_read_file(main) == history); // neither emptied by the open nor replaced by the copy

	const pid_t live = live_pid();
	const std::string live_copy = data + "history_" + std::to_string(live) + ".gqa";
	vn_test_write_file(live_copy, "a rewrite running");
	date_file(live_copy, time(NULL) - 7200);
	vn_test_write_file(dir + "/run.gqa", "Quit\n");
	for (bool stale : {false, true})
	{
		if (stale) date_file(copy, time(NULL) - VN_SAVE_TEMP_STALE_SECONDS - 60);
		const batch_result r = run_batch(dir, "run.gqa");
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(vn_test_file_exists(copy), !stale);
		EXPECT_TRUE(vn_test_file_exists(live_copy));
	}
	kill_now(live);
	EXPECT_TRUE(vn_test_read_file(main) == history);
}

// SIGHUP (the terminal that started a batch closed) while the batch writes a save is taken as SIGTERM is: the save
// is finished, whole, with no temporary left, and the batch ends before its next line; under nohup, where SIGHUP is
// ignored, the batch runs on to its end.
TEST_F(History, SighupDuringABatchsSaveFinishesTheSave)
{
	vn_test_write_file(
	    dir + "/run.gqa",
	    "Dimensions 30000 px x 200 px\nNew layer \"a\"\nSave \"out.wav\"\nSave \"after.wav\"\nQuit\n");
	for (const bool nohup : {false, true})
	{
		SCOPED_TRACE(nohup ? "under nohup" : "SIGHUP handled");
		unlink((dir + "/out.wav").c_str());
		unlink((dir + "/after.wav").c_str());
		const int fd = inotify_init1(IN_CLOEXEC);
		ASSERT_GE(fd, 0);
		ASSERT_GE(inotify_add_watch(fd, dir.c_str(), IN_CREATE), 0);
		std::string temp;
		const std::string err = dir + "/hup.txt";
		const pid_t pid = spawn_editor(
		    dir, {"--script", "run.gqa"}, err, [&](pid_t p) { temp = ".vn-save-" + std::to_string(p) + "-"; },
		    [nohup] { signal(SIGHUP, nohup ? SIG_IGN : SIG_DFL); });
		const bool writing = wait_for_created(fd, pid, temp, true); // the first save's temporary
		kill(pid, SIGHUP);
		close(fd);
		const int status = exit_status(pid);
		ASSERT_TRUE(writing) << vn_test_read_file(err);
		EXPECT_EQ(status, 0) << vn_test_read_file(err);
		size_t frames_n = 0;
		int channels = 0, rate = 0;
		float *snd = load_sound_wav_file((dir + "/out.wav").c_str(), &frames_n, &channels, &rate);
		ASSERT_NE(snd, nullptr) << vn_test_read_file(err);
		free(snd);
		EXPECT_GT(frames_n, (size_t)rate * 10); // the whole picture's sound
		EXPECT_EQ(vn_test_file_exists(dir + "/after.wav"), nohup);
		for (const auto &e : std::filesystem::directory_iterator(dir))
			EXPECT_EQ(e.path().filename().string().rfind(".vn-save-", 0), std::string::npos) << e.path();
	}
}

// A long replay: one layer multiplied steps times after a refused line (the sign, on stderr, that it runs), then
// the layer "last".
std::string long_replay(int steps)
{
	std::string h = "Glimmerquill Archive v1.2.3\n\nDimensions 600 px x 300 px\nNew layer \"a\"\nNot a command\n";
	for (int i = 0; i < steps; i++) h += "Multiply layer by 1.00001\n";
	return h + "New layer \"last\"\n";
}

// What the frames between a replay's lines are given: one event each, the pointer where it says.
struct replay_event
{
	int x, y;
	uint32_t mask;
	vn_event_t ev;
};
std::deque<replay_event> replay_script;

// A click of the left button on the Quit button of f's window.
std::deque<replay_event> quit_button_click(const frame_t *f)
{
	const control_t &q = ctrl[CTRL_QUIT_BUTTON];
	const int qx = q.x + q.hit_x, qy = q.y + q.hit_y + f->menu_bar_h;
	vn_event_t down{}, up{};
	down.type = VN_EV_BUTTON_DOWN, up.type = VN_EV_BUTTON_UP;
	down.button = up.button = 1;
	down.clicks = up.clicks = 1;
	return {{qx, qy, 1, down}, {qx, qy, 0, up}};
}
int (*outside_replay)(frame_t *, vn_event_t *);
int64_t replay_frames_seen, replay_presented; // frames run between the lines, and frames presented by then

int poll_during_replay(frame_t *f, vn_event_t *ev)
{
	if (!f->replaying) return outside_replay(f, ev);
	static int64_t served = -1;
	if (served == f->frames) return 0;
	served = f->frames;
	// the first frame shows the progress window; the script's events come in the frames after it
	if (++replay_frames_seen == 1 || replay_script.empty()) return 0;
	if (replay_presented == 0) replay_presented = f->presented;
	const replay_event &r = replay_script.front();
	headless_ptr.x = r.x, headless_ptr.y = r.y, headless_ptr.mask = r.mask;
	*ev = r.ev;
	replay_script.pop_front();
	return 1;
}

// Quit clicked while a long replay runs, of the running history (Resume Last Session) and of a project opened: the
// progress window shows how far it got, the click stops the replay between two lines and the program ends without
// a question. The document holds the lines that ran; the running history is left byte for byte as it was after a
// Resume, and after a project holds the lines of it that ran and no other.
struct ReplayStopped : History, testing::WithParamInterface<bool>
{
};

TEST_P(ReplayStopped, ByQuitKeepsWhatRan)
{
	const bool resume = GetParam();
	start();
	const std::string lines = long_replay(50000), project = dir + "/long.gqa";
	vn_test_write_file(resume ? std::string(history_path) : project, lines);
	replay_script = quit_button_click(f);
	replay_frames_seen = replay_presented = 0;
	outside_replay = f->poll_event;
	f->poll_event = poll_during_replay;
	const int64_t presented = f->presented;

	testing::internal::CaptureStderr();
	if (resume)
		choose("File", "Resume Last Session");
	else
	{
		script(project + "\n");
		press_key('o', 18); // the import dialog, its chooser answered
		frames(2);
		click(dialog_import_layout(), 50, 0);
	}
	const std::string err = testing::internal::GetCapturedStderr();
	f->poll_event = outside_replay;
	EXPECT_TRUE(replay_script.empty()) << "the replay ended before the click: " << err;
	EXPECT_GT(replay_presented, presented) << "no progress window was presented";
	gui_layout_t *P = dialog_replay_progress_layout();
	ASSERT_TRUE(P->made);
	EXPECT_STREQ(P->elem[0]->label, "Replaying");
	EXPECT_EQ(std::string(P->elem[10]->label).rfind(resume ? "history.gqa: " : "long.gqa: ", 0), 0u)
	    << P->elem[10]->label;
	EXPECT_NE(last_run, 0) << "the program goes on";
	EXPECT_EQ(out.find("Save them before quitting?"), std::string::npos) << out; // no question

	const std::string said = "was stopped after line ";
	const size_t at = err.find(said);
	ASSERT_NE(at, std::string::npos) << err;
	const int64_t ran = atoll(err.c_str() + at + said.size());
	EXPECT_GT(ran, 5);
	EXPECT_LT(ran, 50006);
	ASSERT_EQ(f->doc.count, 1);
	EXPECT_STREQ(f->doc.layers[0].name, "a");
	const std::string h = history();
	if (resume)
		EXPECT_TRUE(h == lines) << "the running history changed";
	else
	{
		size_t end = 0;
		for (int64_t n = 0; n < ran; n++) end = lines.find('\n', end) + 1;
		// the refused line is kept as a comment, the others as they were
		std::string kept = lines.substr(0, end);
		kept.replace(kept.find("Not a command"), 0, "// ");
		const size_t from = h.find(kept.substr(0, 40));
		ASSERT_NE(from, std::string::npos) << h.substr(0, 400);
		EXPECT_EQ(h.substr(from), kept + "\n");
	}
}

INSTANTIATE_TEST_SUITE_P(Of, ReplayStopped, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &i) { return i.param ? "Resume" : "AProject"; });

// A resumed history of 2,000 selections copies nothing into the undo buffer, and an edit after them is undone on
// the layer selected last.
TEST_F(History, ResumedSelectionsCopyNothing)
{
	start();
	std::string h = "Dimensions 64 px x 32 px\nNew layer \"a\"\nNew layer \"b\"\n";
	for (int i = 0; i < 2000; i++) h += i % 2 ? "Selected layer 1\n" : "Selected layer -1\n";
	vn_test_write_file(history_path, h + "Selected layer 0\n");
	const int64_t copied = layer_undo_bytes_copied.load();
	choose("File", "Resume Last Session");
	frames(2);
	EXPECT_EQ(layer_undo_bytes_copied.load(), copied);
	ASSERT_EQ(f->doc.count, 2);
	EXPECT_EQ(f->doc.selected, 0);
	console();
	enter_line("Operation fill white");
	const std::string white = document_bits(f->doc);
	enter_line("Undo");
	EXPECT_NE(document_bits(f->doc), white);
	for (int l = 0; l < 2; l++) EXPECT_EQ(f->doc.layers[l].data[5][5], 0.f) << l;
}
// The words of the offer of a session that opened wav with edits edits, last written when path was.
std::string holds_text(const std::string &wav, int edits, const std::string &path)
{
	struct stat st;
	EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
	char when[64];
	struct tm tm;
	localtime_r(&st.st_mtime, &tm);
	strftime(when, sizeof when, "on %Y-%m-%d at %H:%M:%S", &tm);
	return "It opened " + wav + ", holds " + std::to_string(edits) + " edits and was last written " + when + ".";
}

// An editor opens a.wav, paints and ends; a batch opening b.wav is killed once its history holds its lines. Beside
// it lie side histories of ended processes that hold nothing that runs (a header and a comment). Resume in the next
// editor's window gives the editor's session without a question; no file is removed.
TEST_F(History, AKilledBatchHidesNoEditorsSession)
{
	const std::string project = painted_project(), main = data_folder() + "history.gqa";
	const pid_t painter = spawn_editor(dir, {project}, dir + "/painter.txt");
	ASSERT_TRUE(wait_for_text(painter, main, "Operation fill white")) << vn_test_read_file(dir + "/painter.txt");
	kill(painter, SIGTERM);
	ASSERT_EQ(exit_status(painter), 0) << vn_test_read_file(dir + "/painter.txt");
	const std::string recorded = vn_test_read_file(main);

	std::vector<float> other(8820, 0.25f);
	ASSERT_TRUE(save_sound_wav_fl32_file((dir + "/b.wav").c_str(), other.data(), other.size(), 1, 44100));
	vn_test_write_file(dir + "/run.gqa", "Open \"b.wav\"\n\nNew layer \"batch\"\n// the end\n");
	std::string batch_history;
	const pid_t batch = spawn_editor(dir, {"--script", "run.gqa"}, dir + "/batch.txt",
	                                 [&](pid_t p) { batch_history = side_of(p); });
	ASSERT_TRUE(wait_for_text(batch, batch_history, "// the end")) << vn_test_read_file(dir + "/batch.txt");
	kill_now(batch);
	const std::string batch_lines = vn_test_read_file(batch_history);
	ASSERT_NE(batch_lines.find("Open \""), std::string::npos) << batch_lines;
	EXPECT_EQ(batch_lines.rfind("// Glimmerquill session of process " + std::to_string(batch) + " (start ", 0), 0u)
	    << batch_lines;
	std::vector<std::string> idle;
	for (const std::string &text : {std::string("Glimmerquill Archive v1.2.3\n// a comment\n"),
	                                std::string("\n\nTime 2026-01-01 10:00:00\n// Open \"x.gqa\"\n")})
		idle.push_back(vn_test_write_file(side_of(ended_pid()), text));
	EXPECT_EQ(vn_test_read_file(main), recorded);

	start({}, true);
	script("yes\n"); // an answer that no question takes
	choose("File", "Resume Last Session");
	frames(2);
	EXPECT_EQ(out.find("Dialog: Resume Last Session"), std::string::npos) << out;
	expect_painted();
	EXPECT_EQ(vn_test_read_file(batch_history), batch_lines);
	for (const std::string &i : idle) EXPECT_TRUE(vn_test_file_exists(i)) << i;
}

// An editor's session is replaced by a Yes: the box says where the running history is kept; after a quit the next
// editor's Resume offers the copy back, once; so is a copy that an editor which has ended kept, however old.
TEST_F(History, ASessionReplacedByYesIsOfferedToTheNextEditor)
{
	const std::string project = painted_project();
	start();
	console();
	enter_line("Dimensions 8 px x 6 px");
	enter_line("New layer \"mine\"");
	const std::string mine = document_bits(f->doc);
	const pid_t crashed = crash_painting(project, [&](pid_t p) { return side_of(p); });

	restart();
	const std::string replaced = vn_test_read_file(history_path);
	script("yes\nyes\nno\nno\n");
	const std::string copy = side_of(getpid());
	choose("File", "Resume Last Session");
	frames(2);
	EXPECT_NE(out.find(offer_of(side_of(crashed))), std::string::npos) << out;
	EXPECT_NE(out.find("Taking it keeps the running history in " + copy +
	                   ", which the next Resume Last Session offers back."),
	          std::string::npos)
	    << out;
	expect_painted();
	EXPECT_EQ(vn_test_read_file(copy), kept_mark(getpid(), false) + replaced);

	// quit, and a new editor: the replaced session is offered and given back
	restart();
	choose("File", "Resume Last Session");
	frames(2);
	EXPECT_NE(out.find(kept_offer_of(copy)), std::string::npos) << out;
	EXPECT_EQ(document_bits(f->doc), mine);
	EXPECT_EQ(vn_test_read_file(copy), kept_mark(getpid(), true) + replaced);

	// once offered it is not offered again; the copy that Yes kept is, and so is one that an editor which has
	// ended kept a day ago; then none is
	const std::string second = copy.substr(0, copy.size() - 4) + "-1.gqa";
	const pid_t gone = ended_pid();
	const std::string older = side_of(gone);
	vn_test_write_file(older, "// Glimmerquill session of process " + std::to_string(gone) +
	                              " (start 12), kept when Resume Last Session replaced it: not offered yet\n"
	                              "Dimensions 5 px x 3 px\nNew layer \"older\"\n");
	date_file(older, time(NULL) - 86400);
	restart();
	for (const std::string &offered : {second, older, std::string()})
	{
		out.clear();
		choose("File", "Resume Last Session");
		frames(2);
		if (offered.empty())
			EXPECT_EQ(out.find("Dialog: Resume Last Session"), std::string::npos) << out;
		else
			EXPECT_NE(out.find(kept_offer_of(offered)), std::string::npos) << out;
		EXPECT_EQ(out.find(copy + "."), std::string::npos) << out;
	}
	EXPECT_TRUE(vn_test_file_exists(older));
}

// The pid of an editor killed with its session in a side history is taken by a sleeping process: the session is
// offered, with the file it opened, its edits and when it was last written, and Yes gives it.
TEST_F(History, ADeadEditorsPidHeldByASleeperHidesNoSession)
{
	const std::string project = painted_project();
	start();
	const pid_t crashed = crash_painting(project, [&](pid_t p) { return side_of(p); });
	// the system hands the pid out again (where it lets a process choose the next one, else the session is moved
	// under the sleeper's pid, its mark kept as a reused pid would leave it)
	pid_t sleeper = -1;
	for (int i = 0; i < 50 && sleeper != crashed; i++)
	{
		if (sleeper > 0) kill_now(sleeper);
		if (FILE *n = fopen("/proc/sys/kernel/ns_last_pid", "w"))
		{
			fprintf(n, "%d", (int)crashed - 1);
			fclose(n);
		}
		sleeper = live_pid();
	}
	std::string session = side_of(crashed);
	if (sleeper != crashed)
	{
		std::string text = vn_test_read_file(session);
		const std::string was = "process " + std::to_string(crashed) + " ";
		const size_t at = text.find(was);
		ASSERT_LT(at, text.find('\n')) << text;
		text.replace(at, was.size(), "process " + std::to_string(sleeper) + " ");
		unlink(session.c_str());
		session = vn_test_write_file(side_of(sleeper), text);
	}
	ASSERT_EQ(kill(sleeper, 0), 0);

	restart();
	script("yes\n");
	choose("File", "Resume Last Session");
	frames(2);
	kill_now(sleeper);
	EXPECT_NE(out.find(offer_of(session) + "\n\n" + holds_text(dir + "/a.wav", 2, session)), std::string::npos)
	    << out;
	expect_painted();
}

// A side history that this editor may not read is not offered, and that is said: Resume gives the running history.
TEST_F(History, AnUnreadableSideHistoryIsNotOffered)
{
	start();
	console();
	enter_line("Dimensions 8 px x 6 px");
	enter_line("New layer \"mine\"");
	const std::string mine = document_bits(f->doc), data = data_folder();
	const std::string hidden =
	    vn_test_write_file(side_of(ended_pid()), "Dimensions 6 px x 4 px\nNew layer \"x\"\n");
	ASSERT_EQ(chmod(hidden.c_str(), 0), 0);
	restart();
	script("yes\n"); // an answer that no question takes
	date_file(history_path, time(NULL) - 600);
	// as a user of its own where the system would let this one read anyway
	const bool as_other = geteuid() == 0;
	if (as_other)
	{
		for (const std::string &d : {dir, dir + "/share"}) chmod(d.c_str(), 0755);
		chmod(data.c_str(), 0777);
		for (const auto &e : std::filesystem::directory_iterator(data))
			if (e.path().string() != hidden) chmod(e.path().c_str(), 0666);
		chmod((dir + "/answers.txt").c_str(), 0644); // the boxes' answers, read when the box comes
		// a private temporary folder (mode 700) keeps that user from them
		for (const auto &[p, mode] :
		     {std::pair<std::string, int>{dir + "/answers.txt", R_OK}, {data, R_OK | W_OK | X_OK}})
			if (const std::string why = vn_test_unreachable_by_nobody(p, mode); !why.empty())
				GTEST_SKIP() << "the editor cannot run as another user here: " << why;
		ASSERT_EQ(seteuid(65534), 0);
	}
	testing::internal::CaptureStderr();
	// the answers that the editor says it cannot read end the wait at once
	auto unreadable = []
	{
		const char *e = wrf_last_stderr();
		return e && strstr(e, "Dialog script") && strstr(e, "cannot be read");
	};
	choose("File", "Resume Last Session");
	// the box, and the replay after it, come in the frames a loaded machine needs
	frames_until("the box about the side history",
	             [&] {
		             return unreadable() || out.find("Dialog: Resume Last Session: The session in " + hidden) !=
		                                        std::string::npos;
	             });
	if (!unreadable()) frames_until("the running history replayed", [&] { return document_bits(f->doc) == mine; });
	const std::string err = testing::internal::GetCapturedStderr();
	if (as_other)
	{
		ASSERT_EQ(seteuid(0), 0);
	}
	ASSERT_FALSE(unreadable()) << err;
	EXPECT_EQ(occurrences(out, "Dialog: Resume Last Session: The session in " + hidden + " cannot be read (" +
	                               strerror(EACCES) + "), so Resume Last Session does not offer it."),
	          1)
	    << out;
	EXPECT_EQ(out.find("Resume that session instead?"), std::string::npos) << out;
	EXPECT_NE(
	    err.find("The session in " + hidden + " cannot be read (" + strerror(EACCES) + "): it is not offered"),
	    std::string::npos)
	    << err;
	EXPECT_EQ(document_bits(f->doc), mine);
}

// What the frames during a replayed line's load are given: one event each once the load's window is up.
std::deque<replay_event> load_script;
int64_t load_frames, load_presented_from, load_presented_to; // frames run while the line loads, and presented

int poll_during_load(frame_t *f, vn_event_t *ev)
{
	if (!f->replaying) return outside_replay(f, ev);
	static int64_t served = -1;
	if (served == f->frames) return 0;
	served = f->frames;
	if (!interp.loading) return 0;
	if (load_frames++ == 0) load_presented_from = f->presented;
	load_presented_to = f->presented;
	// the load's window is shown in the frames before the click
	if (load_frames < 4 || load_script.empty()) return 0;
	const replay_event &r = load_script.front();
	headless_ptr.x = r.x, headless_ptr.y = r.y, headless_ptr.mask = r.mask;
	*ev = r.ev;
	load_script.pop_front();
	return 1;
}

// Quit clicked while a resumed history's Open line analyses its sound: frames run and are presented meanwhile with
// the load's progress window, the click stops the analysis and the program ends without a question, and the
// running history is left byte for byte as it was.
TEST_F(History, AResumedOpenShowsItsProgressAndTakesQuit)
{
	start();
	const std::string wav = chord_wav(dir, "long.wav", 2.);
	const std::string lines = "Glimmerquill Archive v1.2.3\n\nOpen \"" + wav + "\"\n\nNew layer \"after\"\n";
	vn_test_write_file(history_path, lines);
	anal_row_hook = headless_hold_analysis_until_stopped; // the analysis runs until it is stopped
	load_script = quit_button_click(f);
	load_frames = load_presented_from = load_presented_to = 0;
	outside_replay = f->poll_event;
	f->poll_event = poll_during_load;

	testing::internal::CaptureStderr();
	choose("File", "Resume Last Session");
	const std::string err = testing::internal::GetCapturedStderr();
	f->poll_event = outside_replay;
	// a stopped load's thread may still be in its last row, which reads the hook: it ends before the hook goes
	EXPECT_TRUE(file_loader_stop(&f->snd.loader, vn_wait_bound_s)) << "the stopped load's thread did not end";
	anal_row_hook = NULL;
	EXPECT_TRUE(load_script.empty()) << "the load ended before the click: " << err;
	EXPECT_GT(load_frames, 3);
	EXPECT_GT(load_presented_to, load_presented_from) << "no frame was presented during the load";
	gui_layout_t *P = dialog_import_load_progress_layout();
	ASSERT_TRUE(P->made);
	EXPECT_NE(std::string(P->elem[10]->label).find('%'), std::string::npos) << P->elem[10]->label;
	EXPECT_NE(last_run, 0) << "the program goes on";
	EXPECT_EQ(out.find("Save them before quitting?"), std::string::npos) << out;
	EXPECT_NE(err.find("was stopped after line 3"), std::string::npos) << err;
	EXPECT_EQ(f->doc.count, 0);
	EXPECT_TRUE(history() == lines) << "the running history changed";
}
// A command file that names its sound by a path relative to its folder, beside it and in a subfolder: a real
// editor given it records the sound by the path opened, so that Resume finds it from the data folder; a batch
// run from elsewhere opens it too.
TEST_F(History, ResumeFindsTheSoundACommandFileNamedByARelativePath)
{
	const std::string folder = dir + "/project";
	std::filesystem::create_directories(folder + "/snd");
	for (const char *relative : {"b.wav", "snd/b.wav"})
	{
		SCOPED_TRACE(relative);
		const std::string wav = chord_wav(folder, relative, 0.1), p = folder + "/p.gqa";
		vn_test_write_file(p, std::string("Open \"") + relative + "\"\n\nNew layer \"mine\"\n");
		// a real editor records it while no session of this process holds the running history
		auto record = [&]()
		{
			const std::string said = dir + "/relative_err.txt", h = data_folder() + "history.gqa";
			unlink(h.c_str()); // the last session's
			const pid_t pid = spawn_editor(dir, {p}, said);
			EXPECT_TRUE(wait_for_text(pid, h, "New layer \"mine\"")) << vn_test_read_file(said);
			EXPECT_EQ(exit_status(pid, [] { return true; }), 0);
			EXPECT_NE(vn_test_read_file(h).find("Open \"" + wav + "\"\n"), std::string::npos)
			    << vn_test_read_file(h);
		};
		if (started)
			restart({}, record);
		else
		{
			record();
			start({}, true);
		}
		testing::internal::CaptureStderr();
		choose("File", "Resume Last Session");
		frames(2);
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(err.find("was not found"), std::string::npos) << err;
		EXPECT_EQ(out.find("Dialog: Resume Last Session"), std::string::npos) << out;
		EXPECT_GT(orig_len, 0);
		ASSERT_GT(f->doc.count, 0);
		EXPECT_STREQ(f->doc.layers[f->doc.count - 1].name, "mine");

		const std::string saved = folder + "/out.wav";
		vn_test_write_file(folder + "/b.gqa",
		                   std::string("Open \"") + relative + "\"\nSave \"" + saved + "\"\nQuit\n");
		const batch_result b = run_batch(dir, folder + "/b.gqa");
		EXPECT_EQ(b.status, 0) << b.err;
		EXPECT_EQ(b.err.find("was not found"), std::string::npos) << b.err;
		EXPECT_TRUE(vn_test_file_exists(saved)) << b.err;
		std::filesystem::remove(saved);
		std::filesystem::remove(wav);
	}
}

// A project replayed into a full data folder: what went into the running history before the disk filled holds
// whole lines only, and the failure is said once.
TEST_F(History, AProjectReplayedIntoAFullDataFolderKeepsWholeLines)
{
	if (!small_data_file_system()) GTEST_SKIP() << "no small file system can be mounted here: " << strerror(errno);
	std::string project_text = "Dimensions 8 px x 6 px\n";
	std::vector<std::string> lines;
	for (int i = 0; i < 200; i++)
	{
		lines.push_back("New layer \"layer " + std::to_string(i) + " " + std::string(100, 'n') + "\"");
		project_text += lines.back() + "\n";
	}
	const std::string project = vn_test_write_file(dir + "/big.gqa", project_text);
	fill_data_folder(3 * 4096); // but for three pages
	start({project});
	script("ok\nok\n");
	frames(4);
	const std::string h = history(), full = "cannot be written (No space left on device)";
	ASSERT_GT(h.size(), 1000u) << "nothing of the project was recorded";
	EXPECT_EQ(h.back(), '\n') << h.substr(h.size() > 200 ? h.size() - 200 : 0);
	size_t at = 0;
	int recorded = 0;
	for (size_t nl; (nl = h.find('\n', at)) != std::string::npos; at = nl + 1)
	{
		const std::string l = h.substr(at, nl - at);
		const bool whole = l.empty() || l.rfind("//", 0) == 0 || l.rfind("Time ", 0) == 0 ||
		                   l.rfind("Glimmerquill Archive", 0) == 0 || l == "Dimensions 8 px x 6 px" ||
		                   std::find(lines.begin(), lines.end(), l) != lines.end();
		EXPECT_TRUE(whole) << "a line cut short: " << l;
		recorded += l.rfind("New layer", 0) == 0;
	}
	EXPECT_GT(recorded, 10);
	EXPECT_LT(recorded, (int)lines.size());
	EXPECT_EQ(f->doc.count, (int)lines.size()) << "the project's lines ran";
	EXPECT_EQ(
	    occurrences(out, "Dialog: Running history: The running history " + data_folder() + "history.gqa " + full),
	    1)
	    << out;
}

// Kept copies whose marks are longer than the one that replaces them (leading zeros, spaces a hand put there):
// marked as offered, the file is the new mark and the session's lines, nothing of the old mark left to run.
TEST_F(History, AKeptCopysLongMarkIsReplacedWhole)
{
	start();
	console();
	enter_line("Dimensions 8 px x 6 px");
	enter_line("New layer \"mine\"");
	const std::string session = "Dimensions 5 px x 3 px\nNew layer \"kept\"\n";
	for (const char *pad : {"000000000000", "   "})
	{
		SCOPED_TRACE(pad);
		const pid_t gone = ended_pid();
		const std::string copy = side_of(gone);
		vn_test_write_file(copy, "// Glimmerquill session of process " + std::to_string(gone) + " (start " +
		                             pad + "12), kept when Resume Last Session replaced it: not offered yet\n" +
		                             session);
		date_file(copy, time(NULL) - 60);
		out.clear();
		script("no\n");
		testing::internal::CaptureStderr();
		choose("File", "Resume Last Session");
		frames(2);
		testing::internal::GetCapturedStderr();
		EXPECT_NE(out.find(kept_offer_of(copy)), std::string::npos) << out;
		EXPECT_EQ(vn_test_read_file(copy), "// Glimmerquill session of process " + std::to_string(gone) +
		                                       " (start 12), kept when Resume Last Session replaced it: "
		                                       "offered already\n" +
		                                       session);
		struct stat st;
		ASSERT_EQ(stat(copy.c_str(), &st), 0);
		EXPECT_LT(st.st_mtime, time(NULL) - 30) << "the session's own time changed";
		std::filesystem::remove(copy);
	}
}

// An editor killed while it makes its side history (another holds the running history) leaves it empty: the next
// start removes it; one of a process that still runs stays.
TEST_F(History, AnEmptySideHistoryOfAKilledEditorGoesAtTheNextStart)
{
	std::filesystem::create_directories(data_folder());
	const std::string lock = data_folder() + "history.lock";
	const int held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	ASSERT_GE(held, 0);
	ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
	struct unlock_at_end
	{
		int fd;
		~unlock_at_end() { close(fd); }
	} unlock{held};
	const std::string said = dir + "/killed_err.txt";
	std::string side;
	const pid_t pid = spawn_editor(dir, {}, said, [&](pid_t p) { side = side_of(p); });
	EXPECT_TRUE(vn_wait_until(
	    side + " to be made", [&] { return vn_test_file_exists(side) || waitpid(pid, NULL, WNOHANG) != 0; },
	    [] { usleep(2000); }));
	kill_now(pid);
	ASSERT_TRUE(vn_test_file_exists(side));
	ASSERT_EQ(vn_test_read_file(side), "");
	const pid_t running = live_pid();
	const std::string running_side = vn_test_write_file(side_of(running), "");
	const batch_result b = run_batch(dir, vn_test_write_file(dir + "/b.gqa", "Dimensions 8 px x 6 px\nQuit\n"));
	EXPECT_EQ(b.status, 0) << b.err;
	EXPECT_FALSE(vn_test_file_exists(side)) << "the killed editor's empty history stayed";
	EXPECT_TRUE(vn_test_file_exists(running_side));
	kill_now(running);
}

} // namespace
