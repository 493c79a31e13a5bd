// The running history through the real frame and the real editor: a --script batch run beside an open editor
// writes a history of its own; lines the interpreter refuses are answered in the console and in a batch and are not
// kept as run; a project with a NUL inside a data line opens, is edited and resumes to the same document.
#include <gtest/gtest.h>

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/commands/base85.h"
#include "app/engine/settings.h"
#include "app/commands/history_owner.h"
#include "app/commands/interpreter.h"
#include "app/ui/bitmap_font.h"
#include "app/ui/dialog_newfile.h"
#include "app/ui/menus.h"
#include "support/headless_frame.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/sound_write.h"

namespace
{
constexpr int KC_F3 = 0x4000003C, SC_F3 = 60, KC_RETURN = 13, SC_RETURN = 40;

struct batch_result
{
	int status = -1;
	std::string err;
};

// The editor run in dir as a batch of script, with the environment of this process (its data folder included);
// before_start(pid) runs once the batch's process exists, before the program starts in it.
batch_result run_batch(const std::string &dir, const std::string &script,
                       const std::function<void(pid_t)> &before_start = nullptr)
{
	const std::string err = dir + "/batch_stderr.txt";
	int go[2];
	if (pipe(go) != 0) return {};
	const pid_t pid = fork();
	if (pid == 0)
	{
		close(go[1]);
		char c;
		if (read(go[0], &c, 1) != 1) _exit(126);
		if (chdir(dir.c_str()) != 0 || !freopen(err.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout))
			_exit(127);
		execl(GQ_EDITOR, GQ_EDITOR, "--script", script.c_str(), (char *)NULL);
		_exit(127);
	}
	close(go[0]);
	if (pid > 0 && before_start) before_start(pid);
	if (write(go[1], "g", 1) != 1) ADD_FAILURE() << "the batch was not started";
	close(go[1]);
	batch_result r;
	int status = 0;
	if (waitpid(pid, &status, 0) == pid)
		r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	r.err = vn_test_read_file(err);
	return r;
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
	void TearDown() override
	{
		HeadlessFrameTest::TearDown();
		free_original_sound();
	}
	// The session ends and a new one starts on the same data folder, its history left as it is.
	void restart(std::vector<std::string> a = {})
	{
		headless_frame_end(f);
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
	const std::string which = "belongs to another Glimmerquill; this one records into ";
	const size_t said = r.err.find(which);
	ASSERT_NE(said, std::string::npos) << r.err;
	const size_t at = said + which.size();
	const std::string own = r.err.substr(at, r.err.find('\n', at) - at);
	EXPECT_EQ(own.rfind(data_folder() + "history-", 0), 0u) << own;
	EXPECT_NE(vn_test_read_file(own).find("New layer \"batch\""), std::string::npos);
	EXPECT_EQ(history(), before); // not a byte of the batch's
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
		// a batch of its own data folder, so that it owns the history it writes
		const std::string bdir = vn_test_tmpdir("history_batch");
		const std::string saved = getenv("XDG_DATA_HOME");
		setenv("XDG_DATA_HOME", bdir.c_str(), 1);
		std::string script;
		for (const char *l : setup) script += std::string(l) + "\n";
		script += std::string(c.line) + "\nQuit\n";
		vn_test_write_file(bdir + "/run.gqa", script);
		const batch_result r = run_batch(bdir, "run.gqa");
		setenv("XDG_DATA_HOME", saved.c_str(), 1);
		EXPECT_EQ(r.status, 1) << c.line << "\n" << r.err;
		EXPECT_NE(r.err.find("run.gqa:4: " + std::string(c.answer) + "\n"), std::string::npos) << r.err;
		const std::string h = vn_test_read_file(bdir + "/Glimmerquill/history.gqa");
		EXPECT_NE(h.find("\n// " + std::string(c.line) + "\n"), std::string::npos) << h;
		EXPECT_EQ(h.find("\n" + std::string(c.line) + "\n"), std::string::npos) << h;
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
	for (int i = 0; i < 1000 && f->doc.count < 2; i++) frames();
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

// A pid that ran a process here and no longer does.
pid_t ended_pid()
{
	const pid_t p = fork();
	if (p == 0) _exit(0);
	waitpid(p, NULL, 0);
	return p;
}

// Batches beside the editor on one data folder: the log keeps both processes' messages without a NUL; a side
// history planted under the batch's name, as a link or as an older session of a reused pid, is left as it was and
// the batch records under another name; side histories stay few; a fresh temporary of a save (another machine's)
// stays while an old one goes, in the data folder and in the script's folder.
TEST_F(History, BatchesBesideTheEditorShareTheDataFolderSafely)
{
	start();
	console();
	const std::string data = data_folder();
	const std::string outside = dir + "/outside.txt";
	vn_test_write_file(outside, "not the history's");
	const std::string reused = "an older session of a process that had this pid\n";
	struct timeval old_times[2] = {{time(NULL) - 7200, 0}, {time(NULL) - 7200, 0}};
	for (int i = 0; i < 12; i++)
	{
		const std::string p = data + "history-" + std::to_string(ended_pid()) + ".gqa";
		vn_test_write_file(p, "New layer \"old\"\n");
		utimes(p.c_str(), old_times);
	}
	const std::string fresh_tmp = data + ".vn-save-" + std::to_string(ended_pid()) + "-0.tmp";
	const std::string old_tmp = dir + "/.vn-save-" + std::to_string(ended_pid()) + "-0.tmp";
	vn_test_write_file(fresh_tmp, "a save running elsewhere");
	vn_test_write_file(old_tmp, "cut short");
	utimes(old_tmp.c_str(), old_times);
	vn_test_write_file(dir + "/run.gqa", "Dimensions 10 px x 10 px\nNew layer \"batch\"\nQuit\n");

	for (int planted_link = 1; planted_link >= 0; planted_link--)
	{
		std::string planted;
		const batch_result r =
		    run_batch(dir, "run.gqa",
		              [&](pid_t pid)
		              {
			              planted = data + "history-" + std::to_string(pid) + ".gqa";
			              if (planted_link)
				              ASSERT_EQ(symlink(outside.c_str(), planted.c_str()), 0);
			              else
				              vn_test_write_file(planted, reused);
		              });
		ASSERT_EQ(r.status, 0) << r.err;
		EXPECT_NE(r.err.find("this one records into " + planted.substr(0, planted.size() - 4) + "-1.gqa"),
		          std::string::npos)
		    << r.err;
		if (planted_link)
			EXPECT_EQ(vn_test_read_file(outside), "not the history's");
		else
			EXPECT_EQ(vn_test_read_file(planted), reused);
		unlink(planted.c_str());
	}
	enter_line("Frobnicate 3"); // the editor's own message after the batches'

	const std::string log = vn_test_read_file(data + "logfile.txt");
	EXPECT_EQ(log.find('\0'), std::string::npos);
	EXPECT_NE(log.find("Output log"), log.rfind("Output log")) << log; // the editor's start and a batch's
	EXPECT_NE(log.find("belongs to another Glimmerquill"), std::string::npos) << log;
	EXPECT_NE(log.find("Unknown command: Frobnicate"), std::string::npos) << log;

	int side = 0;
	for (const auto &e : std::filesystem::directory_iterator(data))
		side += e.path().filename().string().rfind("history-", 0) == 0;
	EXPECT_LE(side, HISTORY_SIDE_KEEP);
	EXPECT_EQ(vn_test_read_file(fresh_tmp), "a save running elsewhere");
	EXPECT_FALSE(vn_test_file_exists(old_tmp));
}

// A second editor that recorded beside this one and has ended left a newer session: Resume offers it, resumes the
// running history when the offer is declined, and the other session when it is taken (its Quit not replayed),
// which then is the running history: the side session, older now, is not offered again.
TEST_F(History, ResumeOffersTheNewerSessionOfAnEndedEditor)
{
	start();
	console();
	enter_line("Dimensions 8 px x 6 px");
	enter_line("New layer \"mine\"");
	const std::string mine = document_bits(f->doc);
	const std::string side = data_folder() + "history-" + std::to_string(ended_pid()) + ".gqa";
	vn_test_write_file(side, "Dimensions 6 px x 4 px\nNew layer \"theirs\"\nQuit\n");
	const std::string offer =
	    "Dialog: Resume Last Session: A newer session than the running history was recorded by "
	    "another Glimmerquill that has ended, in " +
	    side;
	script("no\nyes\n");
	for (int taken = 0; taken < 2; taken++)
	{
		restart();
		struct timeval past[2] = {{time(NULL) - 600, 0}, {time(NULL) - 600, 0}};
		ASSERT_EQ(utimes(history_path, past), 0);
		choose("File", "Resume Last Session");
		frames(2);
		ASSERT_NE(out.find(offer), std::string::npos) << out;
		if (!taken) EXPECT_EQ(document_bits(f->doc), mine);
	}
	ASSERT_EQ(f->doc.count, 1);
	EXPECT_STREQ(f->doc.layers[0].name, "theirs");
	EXPECT_EQ(key[KEY_QUIT].load(), 0);

	restart();
	choose("File", "Resume Last Session");
	frames(2);
	EXPECT_EQ(out.find(offer, out.find(offer) + 1), out.rfind(offer)) << out; // asked twice in all
	ASSERT_EQ(f->doc.count, 1);
	EXPECT_STREQ(f->doc.layers[0].name, "theirs");
}
} // namespace
