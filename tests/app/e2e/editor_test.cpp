// The real editor started headless (SDL's dummy drivers, a private HOME): no argument until SIGTERM, a command
// file after --script opening a tone and saving, and command files that try to escape their folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/base85.h"
#include "app/ui/bitmap_font.h"
#include "app/ui/menus.h"
#include "app/ui/view_render.h"
#include "app/document/tool_settings.h"
#include <zlib.h>

#include "stb_image.h"
#include "stb_image_write.h"
#include "support/editor_controls.h"
#include "support/editor_run.h"
#include "support/hostile_inputs.h"
#include "support/pitch.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/wait.h"
#include "support/x_editor.h"

namespace
{

// The editor's exit waited for: true when it ended, with its status; false, failed, once the wait's bound passed.
bool wait_exit(pid_t pid, int *status)
{
	pid_t w = 0;
	vn_wait_sleeping(
	    "the editor to end", [&]() { return (w = waitpid(pid, status, WNOHANG)) != 0; }, nullptr, 20);
	return w == pid;
}

// Mean brightness of each row of a PNG.
std::vector<double> row_means(const std::string &path, int *w = nullptr, int *h = nullptr)
{
	int x, y, n;
	unsigned char *px = stbi_load(path.c_str(), &x, &y, &n, 1);
	std::vector<double> rows;
	if (!px) return rows;
	for (int j = 0; j < y; j++)
	{
		double sum = 0.;
		for (int i = 0; i < x; i++) sum += px[(size_t)j * x + i];
		rows.push_back(sum / x);
	}
	stbi_image_free(px);
	if (w) *w = x;
	if (h) *h = y;
	return rows;
}

TEST(Editor, NoArgumentRunsUntilSigterm)
{
	const std::string dir = vn_test_tmpdir("e2e_idle");
	const std::string data = dir + "/home/.local/share/Glimmerquill/";
	// the preferences are written at start-up: then the editor runs its frames
	run_result r = run_editor(dir, {}, [&] { return exists(data + "config.txt"); });
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("Quitting program."), std::string::npos) << r.out;
	const std::string log = slurp(data + "logfile.txt");
	EXPECT_EQ(log.rfind("Glimmerquill 1.12.0\n\nOutput log\n\n", 0), 0u) << log;
	EXPECT_NE(log.find("cwd is: " + dir), std::string::npos) << log;
	EXPECT_TRUE(exists(data + "config.txt"));
	EXPECT_FALSE(exists(data + "history.gqa")); // nothing was recorded
}

TEST(Editor, StartUpFailuresEndWithAMessage)
{
	const std::string dir = vn_test_tmpdir("e2e_startup");
	run_result r = run_editor(dir, {}, nullptr, "nosuch");
	EXPECT_EQ(r.status, 1);
	EXPECT_NE(r.err.find("The window cannot be made"), std::string::npos) << r.err;
	r = run_editor(dir, {}, nullptr, "dummy", "/nonexistent-resources");
	EXPECT_EQ(r.status, 1);
	EXPECT_NE(r.err.find("The interface image gfx/palette.png is missing"), std::string::npos) << r.err;
}

TEST(Editor, ScriptOpensAToneSavesAndQuits)
{
	const std::string dir = vn_test_tmpdir("e2e_script");
	ASSERT_EQ(make_tone(dir + "/tone.wav", 1000.), 0);
	vn_test_write_file(dir + "/run.gqa", "Open \"tone.wav\"\n\nSave \"out.png\"\nSave \"out.gqa\"\nQuit\n");
	run_result r = run_editor(dir, {"--script", "run.gqa"});
	ASSERT_EQ(r.status, 0) << r.err;
	int w = 0, h = 0;
	std::vector<double> rows = row_means(dir + "/out.png", &w, &h);
	ASSERT_GT(h, 10);
	// Row 0 is the top of a log scale from 27.5 Hz to 20 kHz
	const double expect = (h - 1) * (1. - log2(1000. / 27.5) / log2(20000. / 27.5));
	int best = 0;
	for (int j = 0; j < h; j++)
		if (rows[j] > rows[best]) best = j;
	EXPECT_NEAR(best, expect, 3.) << "height " << h;
	// The saved project replayed saves the same pixels
	const std::string project = slurp(dir + "/out.gqa");
	ASSERT_NE(project.find("Glimmerquill Archive v1."), std::string::npos);
	vn_test_write_file(dir + "/again.gqa", project + "\nSave \"out2.png\"\nQuit\n");
	r = run_editor(dir, {"--script", "again.gqa"});
	ASSERT_EQ(r.status, 0) << r.err;
	int w2 = 0, h2 = 0;
	EXPECT_EQ(row_means(dir + "/out2.png", &w2, &h2), rows);
	EXPECT_EQ(w2, w);
}

// A BMP stored top-down (a negative height) opens the right way up: the picture it saves is that of the same BMP
// stored bottom-up, bright at the top as drawn.
TEST(Editor, ScriptOpensATopDownBmpTheRightWayUp)
{
	const std::string dir = vn_test_tmpdir("e2e_top_down");
	vn_test_write_file(dir, "down.bmp", bmp24_pattern(301, 203, true));
	vn_test_write_file(dir, "up.bmp", bmp24_pattern(301, 203, false));
	vn_test_write_file(dir + "/run.gqa",
	                   "Open \"down.bmp\"\n\nSave \"down.png\"\nOpen \"up.bmp\"\n\nSave \"up.png\"\nQuit\n");
	run_result r = run_editor(dir, {"--script", "run.gqa"});
	ASSERT_EQ(r.status, 0) << r.err;
	int w = 0, h = 0, uw = 0, uh = 0;
	const std::vector<double> down = row_means(dir + "/down.png", &w, &h),
	                          up = row_means(dir + "/up.png", &uw, &uh);
	ASSERT_EQ(w, 301);
	ASSERT_EQ(h, 203);
	EXPECT_EQ(down, up);
	EXPECT_GT(down[5], down[100] + 20) << "the top is the bright end";
	EXPECT_GT(down[100], down[197] + 20);
}

// A 768 kHz recording opens as any sound: the batch ends well and the tone is at its row.
TEST(Editor, ScriptOpensA768kHzSound)
{
	const std::string dir = vn_test_tmpdir("e2e_768k");
	const std::string cmd = "sox -n -r 768000 '" + dir + "/tone.wav' synth 2 sine 1000 vol 0.5";
	ASSERT_EQ(system(cmd.c_str()), 0);
	vn_test_write_file(dir + "/run.gqa", "Open \"tone.wav\"\n\nSave \"out.png\"\nQuit\n");
	run_result r = run_editor(dir, {"--script", "run.gqa"});
	RecordProperty("seconds", std::to_string(r.seconds));
	ASSERT_EQ(r.status, 0) << r.err;
	int w = 0, h = 0;
	std::vector<double> rows = row_means(dir + "/out.png", &w, &h);
	ASSERT_GT(h, 10);
	EXPECT_EQ(w, 200);
	const double expect = (h - 1) * (1. - log2(1000. / 27.5) / log2(20000. / 27.5));
	EXPECT_NEAR(std::max_element(rows.begin(), rows.end()) - rows.begin(), expect, 3.) << "height " << h;
}

// Fine pitch resolutions that take a few seconds are analysed at the speed measured when they open: 1000 px/octave
// on a 5-second tone opens at its size with the tone at its row.
TEST(Editor, ScriptOpensAToneAtAThousandPixelsAnOctave)
{
#if defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "under ThreadSanitizer this analysis takes about 90 s on two cores; the other builds run this";
#endif
	const std::string dir = vn_test_tmpdir("e2e_fine_pitch");
	ASSERT_EQ(make_tone(dir + "/tone.wav", 1000., 5.), 0);
	vn_test_write_file(dir + "/run.gqa",
	                   "Analysis pitch resolution 1000 px/octave\nOpen \"tone.wav\"\n\nSave \"out.png\"\nQuit\n");
	run_result r = run_editor(dir, {"--script", "run.gqa"});
	RecordProperty("seconds", std::to_string(r.seconds));
	ASSERT_EQ(r.status, 0) << r.err;
	int w = 0, h = 0;
	std::vector<double> rows = row_means(dir + "/out.png", &w, &h);
	EXPECT_EQ(w, 500);
	ASSERT_EQ(h, 9507); // round(1000 log2(20000 / 27.5) + 1)
	const double expect = (h - 1) * (1. - log2(1000. / 27.5) / log2(20000. / 27.5));
	EXPECT_NEAR(std::max_element(rows.begin(), rows.end()) - rows.begin(), expect, 20.);
}

// An Open that a limit refuses fails the batch (status 1) as other refused lines do: the line is said with its
// place after the limit, the estimate and the setting to lower, and the lines after it still run.
TEST(Editor, ScriptWhoseOpenIsRefusedFails)
{
	struct
	{
		const char *name, *setting;
		uint32_t rate, bytes; // of a silent WAV
		const char *said[2];  // texts the refusal holds, the second one after the first
	} cases[] = {
	    // at a given speed: the estimate does not depend on this machine's
	    {"an analysis past two minutes",
	     "Analysis pitch resolution 10000 px/octave",
	     44100,
	     44100,
	     {"tone.wav' was not opened: its analysis would take at least ",
	      " s even on a fast machine, beyond the limit of 120 s: lower the pitch resolution (10000 px/octave)\n"}},
	    // an hour at 8 Hz: 57 KB, as many columns as an hour at 44100 Hz
	    {"an hour at twice the pitch resolution",
	     "Analysis pitch resolution 120 px/octave",
	     8,
	     3600 * 8 * 2,
	     {"tone.wav' would give an image of 360000 x 1142 pixels, which is too large to open: ",
	      "more than the 268435456 pixels a document may have; lower the pitch resolution (120 px/octave) to at "
	      "most 78.2 px/octave\n"}},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::string dir = vn_test_tmpdir("e2e_refused_open");
		vn_test_write_file(dir + "/tone.wav", silent_wav(c.rate, c.bytes));
		vn_test_write_file(dir + "/run.gqa",
		                   std::string(c.setting) + "\nOpen \"tone.wav\"\n\nSave \"out.gqa\"\nQuit\n");
		run_result r = run_editor(dir, {"--script", "run.gqa"}, nullptr, "dummy", nullptr,
		                          {{"VN_ANALYSIS_OPS_PER_SECOND", "1e9"}});
		EXPECT_EQ(r.status, 1) << r.err;
		const size_t at = r.err.find(c.said[0]);
		ASSERT_NE(at, std::string::npos) << r.err;
		EXPECT_NE(r.err.find(c.said[1], at), std::string::npos) << r.err;
		EXPECT_NE(r.err.find("run.gqa:2: Open: 'tone.wav' was not opened\n"), std::string::npos) << r.err;
		EXPECT_EQ(slurp(dir + "/out.gqa").rfind("Glimmerquill Archive v1.", 0), 0u);
	}
}

// A selection beyond the layers, absolute or relative, takes the nearest layer with a note: the batch goes on and
// ends well.
TEST(Editor, ScriptSelectionBeyondTheLayersIsLimited)
{
	const std::string dir = vn_test_tmpdir("e2e_select");
	vn_test_write_file(dir + "/run.gqa",
	                   "Dimensions 4 px x 3 px\nNew layer \"a\"\nNew layer \"b\"\nNew layer \"c\"\n"
	                   "Selected layer 99\nRename layer \"top\"\nSelected layer -9\n"
	                   "Rename layer \"bottom\"\nSave \"out.gqa\"\nQuit\n");
	run_result r = run_editor(dir, {"--script", "run.gqa"});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.err.find("there is no layer 99, the layers are 0 to 2; layer 2 is selected"), std::string::npos)
	    << r.err;
	EXPECT_NE(r.err.find("there is no layer -7, the layers are 0 to 2; layer 0 is selected"), std::string::npos)
	    << r.err;
	const std::string saved = slurp(dir + "/out.gqa");
	const size_t bottom = saved.find("New layer \"bottom\""), middle = saved.find("New layer \"b\""),
	             top = saved.find("New layer \"top\"");
	ASSERT_NE(top, std::string::npos) << saved.substr(0, 2000);
	EXPECT_LT(bottom, middle);
	EXPECT_LT(middle, top);
}

// Frequency ranges given by a note with or without its unit word set the range that the project saves; text after
// the range refuses the line, said with its number, and fails the batch, whose other lines still run.
TEST(Editor, ScriptFrequencyRangesTakeNotes)
{
	const std::string dir = vn_test_tmpdir("e2e_range");
	vn_test_write_file(dir + "/run.gqa",
	                   "Dimensions 4 px x 3 px\nFrequency range 100 Hz - A7 note\nSave \"a.gqa\"\n"
	                   "Frequency range A1 - A7 note\nSave \"b.gqa\"\nQuit\n");
	run_result r = run_editor(dir, {"--script", "run.gqa"});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(slurp(dir + "/a.gqa").find("\nFrequency range 100 Hz - 3520 Hz\n"), std::string::npos);
	EXPECT_NE(slurp(dir + "/b.gqa").find("\nFrequency range 55 Hz - 3520 Hz\n"), std::string::npos);
	vn_test_write_file(dir + "/more.gqa", "Dimensions 4 px x 3 px\nFrequency range A1 - A7 note and more\n"
	                                      "Save \"c.gqa\"\nQuit\n");
	r = run_editor(dir, {"--script", "more.gqa"});
	EXPECT_EQ(r.status, 1) << r.err;
	EXPECT_NE(r.err.find("more.gqa:2: Frequency range: \"<value> <unit> - <value> <unit>\" is expected\n"),
	          std::string::npos)
	    << r.err;
	const std::string kept = slurp(dir + "/c.gqa");
	EXPECT_NE(kept.find("Dimensions 4 px x 3 px"), std::string::npos) << kept.substr(0, 2000);
	EXPECT_EQ(kept.find("Frequency range 55 Hz"), std::string::npos) << kept.substr(0, 2000);
}

// Under a file size limit the save fails with the write's reason, the editor goes on to its end (the limit's signal
// does not kill it), and the file it would have replaced stays.
TEST(Editor, FileSizeLimitFailsTheSaveAloud)
{
	const std::string dir = vn_test_tmpdir("e2e_fsize");
	ASSERT_EQ(make_tone(dir + "/tone.wav", 1000.), 0);
	vn_test_write_file(dir + "/out.wav", "old sound");
	vn_test_write_file(dir + "/run.gqa", "Open \"tone.wav\"\n\nSave \"out.wav\"\nQuit\n");
	run_result r = run_editor(dir, {"--script", "run.gqa"}, nullptr, "dummy", nullptr, {},
	                          []
	                          {
		                          signal(SIGXFSZ, SIG_DFL); // as a shell leaves it
		                          struct rlimit lim = {64 << 10, 64 << 10};
		                          setrlimit(RLIMIT_FSIZE, &lim);
	                          });
	EXPECT_EQ(r.status, 1) << "a batch whose save failed ends with 1 (not killed by a signal): " << r.err;
	EXPECT_NE(r.err.find(strerror(EFBIG)), std::string::npos) << r.err;
	EXPECT_EQ(slurp(dir + "/out.wav"), "old sound");
	for (const auto &e : std::filesystem::directory_iterator(dir))
		EXPECT_EQ(e.path().filename().string().rfind(".vn-save-", 0), std::string::npos) << e.path();
}

TEST(Editor, ExpressionsHaveTheColourBuiltIns)
{
	// lsrgb(1) and slrgb(1) are 1 once the colour curves are registered, NaN (a refused size) before
	const std::string dir = vn_test_tmpdir("e2e_builtins");
	vn_test_write_file(dir + "/run.gqa", "Dimensions 40 px x 30*lsrgb(1)*slrgb(1) px\nSave \"d.png\"\nQuit\n");
	run_result r = run_editor(dir, {"--script", "run.gqa"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.err.find("graphics_register_vnip_builtins"), std::string::npos) << r.err;
	int w = 0, h = 0;
	row_means(dir + "/d.png", &w, &h);
	EXPECT_EQ(w, 40);
	EXPECT_EQ(h, 30);
}

TEST(Editor, HostileScriptsStayInTheirFolder)
{
	const std::string dir = vn_test_tmpdir("e2e_hostile");
	mkdir((dir + "/sub").c_str(), 0700);
	vn_test_write_file(dir + "/victim.png", "keep");
	std::string script = "Dimensions 99999999 px x 99999999 px\n"
	                     "Base85 100 words\nabc\n"
	                     "Save \"../victim.png\"\n"
	                     "Save \"" +
	                     dir +
	                     "/abs.png\"\n"
	                     "Save \"../../escape.png\"\n" +
	                     std::string(100000, 'X') + "\nQuit\n";
	script += std::string("Gamma 0.5\0\0junk\n", 17);
	vn_test_write_file(dir + "/sub/h.gqa", script);
	run_result r = run_editor(dir, {"--script", "sub/h.gqa"});
	EXPECT_EQ(r.status, 1) << r.err; // its saves were refused: the batch failed
	EXPECT_NE(r.err.find("outside the folder"), std::string::npos) << r.err;
	EXPECT_EQ(slurp(dir + "/victim.png"), "keep");
	EXPECT_FALSE(exists(dir + "/abs.png"));
	EXPECT_FALSE(exists(dir + "/../escape.png"));
	EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
}

TEST(Editor, QuitWithoutTheOptionIsRefused)
{
	const std::string dir = vn_test_tmpdir("e2e_noquit");
	vn_test_write_file(dir + "/q.gqa", "Quit\n");
	run_result r = run_editor(dir, {"q.gqa"},
	                          [&] { return slurp(dir + "/stderr.txt").find("Quit refused") != std::string::npos; });
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("Opening file : " + dir + "/q.gqa"), std::string::npos) << r.out;
	EXPECT_NE(r.err.find("Quit"), std::string::npos) << r.err; // the refusal is said
}

// A pipe that nobody writes to, given as the argument: the editor says it cannot open it and goes on to answer
// SIGTERM, never waiting on the pipe.
TEST(Editor, APipeAsTheArgumentIsRefusedAndSigtermEndsIt)
{
	const std::string dir = vn_test_tmpdir("e2e_pipe_arg");
	ASSERT_EQ(mkfifo((dir + "/pipe.wav").c_str(), 0600), 0);
	vn_test_write_file(dir + "/answers.txt", "ok\n");
	run_result r = run_editor(dir, {"pipe.wav"},
	                          [&] { return slurp(dir + "/stdout.txt").find(" -> ok") != std::string::npos; },
	                          "dummy", nullptr, {{"GLIMMERQUILL_DIALOG_SCRIPT", dir + "/answers.txt"}});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("It is a pipe, not a regular file."), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("Quitting program."), std::string::npos) << r.out;
}

// Hostile preferences: each value out of its range is said once, naming the key and the range, the default is
// used and written back, and the editor opens a sound and saves within little memory.
TEST(Editor, PreferencesOutOfRangeTakeTheirDefaults)
{
	struct pref_case
	{
		const char *section, *name, *value, *written; // written: the line the file holds afterwards
	};
	const pref_case cases[] = {
	    {"Interface", "Waveform height", "2147483647 px", "55 px"},
	    {"Interface", "Waveform height", "100000 px", "55 px"},
	    {"Audio output", "Sample rate", "400000000 Hz", "44100 Hz"},
	    {"Audio output", "Sample rate", "1 Hz", "44100 Hz"},
	    {"Audio output", "Buffer length", "1e9 samples", "1024 samples"},
	    {"Audio output", "Live synthesis cursor rate", "1e30 times/second", "20 times/second"},
	    {"Audio output", "Live synthesis noise loop duration", "1e5 sec", "2 sec"},
	    {"Tool", "Spray harmonics", "2147483647 harmonics", "100 harmonics"},
	    {"Tool", "Width", "-1e9 px", "20 px"},
	    {"Analysis", "Frequency range", "0 - 1e30 Hz", "27.5 - 20000 Hz"},
	    {"Analysis", "Pitch resolution", "1e9 pixels/octave", "60 pixels/octave"},
	    {"Analysis", "Time resolution", "1e30 pixels/second", "100 pixels/second"},
	    {"Analysis", "Frequency scale", "1e9", "2"},
	    {"History recording", "Embedded file size limit", "-5 MB", "0 MB"},
	};
	const long physical_kib = sysconf(_SC_PHYS_PAGES) * (sysconf(_SC_PAGESIZE) / 1024);
	for (const pref_case &c : cases)
	{
		const std::string key = std::string(c.section) + ":" + c.name;
		SCOPED_TRACE(key + " " + c.value);
		const std::string dir = vn_test_tmpdir("e2e_prefs"), data = dir + "/home/.local/share/Glimmerquill";
		std::filesystem::create_directories(data);
		vn_test_write_file(data + "/config.txt", std::string("Glimmerquill 1.12\n") + c.section + "\n\t" +
		                                             c.name + ": " + c.value + "\n");
		ASSERT_EQ(make_tone(dir + "/tone.wav", 1000.), 0);
		vn_test_write_file(dir + "/run.gqa", "Open \"tone.wav\"\n\nSave \"out.png\"\nQuit\n");
		run_result r = run_editor(dir, {"--script", "run.gqa"});
		RecordProperty("seconds", std::to_string(r.seconds));
		EXPECT_EQ(r.status, 0) << r.err;
		const std::string said = "of \"" + key + "\" is out of range (";
		const size_t at = r.err.find(said);
		EXPECT_NE(at, std::string::npos) << r.err;
		EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "said once\n" << r.err;
		EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
		EXPECT_TRUE(exists(dir + "/out.png")) << r.err;
		EXPECT_GT(r.peak_kib, 0);
		EXPECT_LT(r.peak_kib, 1024 * 1024) << "KiB at the peak";
		EXPECT_LT(r.peak_kib, physical_kib / 8) << "KiB at the peak";
		const std::string now = slurp(data + "/config.txt");
		EXPECT_NE(now.find(std::string("\t") + c.name + ": " + c.written + "\n"), std::string::npos) << now;
	}
}

// Hand-made hostile projects given to the editor as its batch: each is refused with a message, the editor goes on
// to save and quit (status 1 after a refused line), its memory stays small, and nothing in the folder changes but the
// saved file.
class EditorHostile : public testing::TestWithParam<int>
{
};

// The peak resident size of the editor given a batch that only sizes a layer, saves and quits, on two processors,
// measured once
long idle_editor_peak_kib(void)
{
	static long kib = -1;
	if (kib < 0)
	{
		const std::string dir = vn_test_tmpdir("e2e_idle");
		vn_test_write_file(dir + "/idle.gqa",
		                   "Dimensions 40 px x 30 px\nNew layer \"a\"\nSave \"out.gqa\"\nQuit\n");
		kib = run_editor(dir, {"--script", "idle.gqa"}, nullptr, "dummy", nullptr, {asan_no_quarantine()},
		                 [] { vn_test_at_most_cpus(2); })
		          .peak_kib;
	}
	return kib;
}

// A field of /proc/PID/status in KiB ("VmRSS:"), -1 when the process is gone
long status_kib(pid_t pid, const char *field)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(in, line))
		if (line.rfind(field, 0) == 0) return atol(line.c_str() + strlen(field));
	return -1;
}

// Seconds of processor time the process has taken, -1 when it is gone
double cpu_seconds(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const size_t at = text.rfind(')');
	if (at == std::string::npos) return -1.;
	std::istringstream fields(text.substr(at + 2));
	std::string f;
	unsigned long long utime = 0, stime = 0;
	for (int i = 3; i <= 15 && fields >> f; i++)
		if (i == 14)
			utime = std::stoull(f);
		else if (i == 15)
			stime = std::stoull(f);
	return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

// Watches a running editor for term_when: its peak resident size, and whether it has gone idle (less than a fifth of
// a core over the last second).
struct editor_watch
{
	long peak_kib = 0, rss_kib = 0;
	double last_cpu = -1.;
	std::chrono::steady_clock::time_point last_at{};
	bool idle = false;
	void poll()
	{
		const pid_t pid = running_editor;
		if (pid <= 0) return;
		peak_kib = std::max(peak_kib, status_kib(pid, "VmHWM:"));
		rss_kib = status_kib(pid, "VmRSS:");
		const auto now = std::chrono::steady_clock::now();
		if (last_cpu < 0. || now - last_at >= std::chrono::seconds(1))
		{
			const double cpu = cpu_seconds(pid);
			if (last_cpu >= 0.)
				idle = cpu - last_cpu < 0.2 * std::chrono::duration<double>(now - last_at).count();
			last_cpu = cpu, last_at = now;
		}
	}
};

// When a watched editor is stopped for what did not come: before run_editor's own bound, so that the test says what
std::chrono::steady_clock::time_point editor_give_up(void)
{
	return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
	                                              std::chrono::duration<double>(vn_wait_bound_s - 30.));
}

// An 8-bit grey PNG of w x h pixels
void write_grey_png(const std::string &path, int w, int h)
{
	std::vector<unsigned char> px((size_t)w * h, 80);
	ASSERT_TRUE(stbi_write_png(path.c_str(), w, h, 1, px.data(), w));
}

// The editor's peak and resident sizes, idle with a small picture in the window (measured once)
struct idle_window
{
	long peak_kib = -1, rss_kib = -1;
};
const idle_window &idle_window_sizes(void)
{
	static idle_window kib;
	if (kib.peak_kib < 0)
	{
		const std::string dir = vn_test_tmpdir("e2e_window_idle");
		write_grey_png(dir + "/small.png", 1, 200);
		editor_watch w;
		const auto give_up = editor_give_up();
		run_editor(dir, {"small.png"},
		           [&]
		           {
			           w.poll();
			           return (w.idle && w.peak_kib > 0) || std::chrono::steady_clock::now() > give_up;
		           },
		           "dummy", nullptr, {asan_no_quarantine()});
		kib = {w.peak_kib, w.rss_kib};
	}
	return kib;
}

// A tall picture opened in the window: the live noise loop its rows call for at the default duration takes no more
// than a modest budget: 8192 rows get a shorter loop, 200,000 rows none, each said; the editor's memory stays within
// the idle editor, the document and that budget.
TEST(Editor, TallPicturesInTheWindowHoldTheirMemory)
{
	const struct
	{
		int w, h;
		const char *said;
		bool loop;
	} cases[] = {
	    {1, 200000,
	     "a live noise loop for 200000 rows does not fit in 2048 MB of memory; live playback stays silent\n",
	     false},
	    {200, 8192,
	     "\"Audio output:Live synthesis noise loop duration\" of 2 sec for 8192 rows would take 3.0 GB; a "
	     "loop of ",
	     true},
	};
	// the peak for the bound of the peak, the resident size below the loop's pages (the peak is 70 MB above it on
	// 15 cores)
	const long idle_kib = idle_window_sizes().peak_kib, idle_rss_kib = idle_window_sizes().rss_kib;
	ASSERT_GT(idle_kib, 0);
	ASSERT_GT(idle_rss_kib, 0);
	for (const auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
		// a sanitizer makes the build of a 2 GB loop take many minutes beside other tests (twenty on two busy
		// cores), and its shadow hides the loop's own memory: make test runs that row in a release tree of its
		// own
		if (c.loop) continue;
#endif
		const std::string dir = vn_test_tmpdir("e2e_tall");
		write_grey_png(dir + "/tall.png", c.w, c.h);
		editor_watch w;
		double loop_sec = 0.;
		const auto give_up = editor_give_up();
		bool timed_out = false;
		run_result r =
		    run_editor(dir, {"tall.png"},
		               [&]
		               {
			               w.poll();
			               if (std::chrono::steady_clock::now() > give_up) return timed_out = true;
			               const std::string err = slurp(dir + "/stderr.txt");
			               const size_t at = err.find(c.said);
			               if (at == std::string::npos) return false;
			               if (c.loop && loop_sec == 0.) loop_sec = atof(err.c_str() + at + strlen(c.said));
			               // the loop's pages all written, or nothing more to come
			               const double loop_kib = loop_sec * 44100 * c.h * 4 / 1024;
			               return c.loop ? w.rss_kib - idle_rss_kib > 0.95 * loop_kib && w.idle : w.idle;
		               },
		               "dummy", nullptr, {asan_no_quarantine()});
		RecordProperty("peak_kib_" + std::to_string(c.h), std::to_string(w.peak_kib));
		EXPECT_FALSE(timed_out)
		    << "the message, the loop or the idle window did not come within the wait's bound; peak "
		    << w.peak_kib << " KiB\n"
		    << r.err.substr(0, 2000);
		EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
		EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err.substr(0, 2000);
		if (c.loop)
		{
			EXPECT_GE(loop_sec, 0.5) << r.err.substr(0, 2000);
			EXPECT_LT(loop_sec, 2.) << r.err.substr(0, 2000);
		}
		// the document's planes with their row pointers, a few of them, and the loop's budget
		const double doc_kib = 8. * c.h * (c.w * 4. + 8.) / 1024;
		const double loop_kib = c.loop ? (double)((int64_t)2 << 30) / 1024 : 0.;
		const double bound = (double)idle_kib + doc_kib + loop_kib + 128 * 1024;
		EXPECT_LT(w.peak_kib, vn_test_memory_factor * bound) << "KiB at the peak; idle " << idle_kib;
		std::error_code ec;
		std::filesystem::remove_all(dir, ec);
	}
}

// A 60-s loop asked for (in the preferences) beside a 5-s tone in the window, in_child limiting the editor's memory
// to limit bytes: the loop is shortened to what still fits beside the document, said, and built; the
// editor is not killed and ends at SIGTERM. Its peak resident size and the loop's duration go into *peak_kib and
// *loop_seconds.
void long_loop_in_limit(int64_t limit, const std::function<void()> &in_child, long *peak_kib, double *loop_seconds)
{
	const std::string dir = vn_test_tmpdir("e2e_loop_limit"), data = dir + "/home/.local/share/Glimmerquill";
	std::filesystem::create_directories(data);
	vn_test_write_file(data + "/config.txt",
	                   "Glimmerquill 1.12\nAudio output\n\tLive synthesis noise loop duration: 60 sec\n");
	ASSERT_EQ(make_tone(dir + "/tone.wav", 1000., 5.), 0);
	const std::string said = "\"Audio output:Live synthesis noise loop duration\" of 60 sec for ";
	editor_watch w;
	double loop_sec = 0.;
	int rows = 0;
	const auto give_up = editor_give_up();
	bool timed_out = false;
	run_result r = run_editor(
	    dir, {"tone.wav"},
	    [&]
	    {
		    w.poll();
		    if (std::chrono::steady_clock::now() > give_up) return timed_out = true;
		    if (loop_sec == 0.)
		    {
			    const std::string err = slurp(dir + "/stderr.txt");
			    const size_t at = err.find(said), used = err.find("; a loop of ", at);
			    if (at == std::string::npos || used == std::string::npos) return false;
			    rows = atoi(err.c_str() + at + said.size());
			    loop_sec = atof(err.c_str() + used + strlen("; a loop of "));
		    }
		    // the loop's pages all written
		    return w.idle && w.rss_kib > 0.95 * loop_sec * 44100 * rows * 4 / 1024;
	    },
	    "dummy", nullptr, {asan_no_quarantine()}, in_child);
	*peak_kib = w.peak_kib;
	*loop_seconds = loop_sec;
	EXPECT_FALSE(timed_out) << "the message or the loop did not come within the wait's bound; peak " << w.peak_kib
	                        << " KiB\n"
	                        << r.err.substr(0, 2000);
	EXPECT_EQ(r.status, 0) << "not ended by SIGTERM alone (128 + 9: killed)\n" << r.err.substr(0, 2000);
	EXPECT_GT(rows, 0) << r.err.substr(0, 2000);
	EXPECT_GE(loop_sec, 0.5) << r.err.substr(0, 2000);
	EXPECT_LT(loop_sec * 44100 * rows * 4, limit - limit / 16) << "the loop within what the limit leaves\n"
	                                                           << r.err.substr(0, 2000);
	EXPECT_LT(w.peak_kib, limit / 1024) << "KiB at the peak";
	std::error_code ec;
	std::filesystem::remove_all(dir, ec);
}

// A folder removed with all it holds at the end of its scope, also when the test fails
// SIGTERM while a long analysis is in its first part (the whole sound's transform being planned and run, which no
// stop reaches: the sign is the memory its spectrum takes) ends the batch at once, on two cores: the load is left to
// the process's end, the replay is said to be stopped after the Open, and nothing after it runs.
TEST(Editor, SigtermDuringTheSoundsTransformEndsTheBatch)
{
	const std::string dir = vn_test_tmpdir("e2e_term_transform");
	ASSERT_EQ(make_tone(dir + "/tone.wav", 1000., 5.), 0);
	vn_test_write_file(dir + "/run.gqa",
	                   "Analysis pitch resolution 5000 px/octave\nOpen \"tone.wav\"\n\nSave \"out.png\"\nQuit\n");
	// the spectrum of 62208000 points takes 243 MiB: 200 MiB more than when the script started is inside the first
	// part
	long started_kib = -1;
	auto now = []
	{ return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
	double signalled = 0.;
	auto in_transform = [&]
	{
		const long kib = status_kib(running_editor, "VmRSS:");
		if (started_kib < 0 && slurp(dir + "/stdout.txt").find("Opening file") != std::string::npos)
			started_kib = kib;
		if (started_kib < 0 || kib < started_kib + 200 * 1024) return false;
		signalled = now();
		return true;
	};
	run_result r = run_editor(dir, {"--script", "run.gqa"}, in_transform, "dummy", nullptr, {},
	                          []
	                          {
		                          vn_test_at_most_cpus(2);
#if defined(__SANITIZE_THREAD__)
		                          // the batch ends with the load's thread left in its transform, the helpers it
		                          // started unjoined, as the program means to
		                          setenv("TSAN_OPTIONS", "report_thread_leaks=0", 1);
#endif
	                          });
	const double after = now() - signalled;
	RecordProperty("seconds_after_the_signal", std::to_string(after));
	ASSERT_GT(signalled, 0.) << "never in the transform: " << r.err;
	// the transform is left to the process's end: a frame and half a second, far below this on a loaded machine
	EXPECT_LT(after, 10.) << "seconds from the signal to the end";
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.err.find("run.gqa was stopped after line 2"), std::string::npos) << r.err;
	EXPECT_FALSE(exists(dir + "/out.png"));
	EXPECT_NE(r.out.find("Quitting program."), std::string::npos) << r.out;
	EXPECT_TRUE(exists(dir + "/home/.local/share/Glimmerquill/config.txt"));
}

// In a cgroup of 3 GB (made under this process's own, where the machine allows it) a 60-s loop is shortened to fit
// (below the 2 GB that the default duration may take).
TEST(Editor, ALongLoopInAMemoryLimitedCgroupIsShortenedAndSaid)
{
#if defined(__SANITIZE_THREAD__)
	GTEST_SKIP()
	    << "ThreadSanitizer's shadow memory, which the cgroup counts, is several times the program's own; the "
	       "other builds run this";
#endif
	const memory_cgroup cg((int64_t)3 << 30);
	if (!cg.skip.empty()) GTEST_SKIP() << cg.skip;
	long peak_kib = 0;
	double loop_seconds = 0.;
	long_loop_in_limit((int64_t)3 << 30, cg.enter(), &peak_kib, &loop_seconds);
	RecordProperty("peak_kib", std::to_string(peak_kib));
	RecordProperty("loop_seconds", std::to_string(loop_seconds));
}

// Under a data limit of 3 GB the same. A sanitizer's shadow takes terabytes of address space, counted as data, so
// that only a build without one can run under such a limit.
TEST(Editor, ALongLoopUnderADataLimitIsShortenedAndSaid)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizer's shadow memory cannot run under a data limit; make test runs this in a release "
	                "tree of its own";
#else
	long peak_kib = 0;
	double loop_seconds = 0.;
	long_loop_in_limit((int64_t)3 << 30,
	                   []
	                   {
		                   struct rlimit rl = {(rlim_t)3 << 30, (rlim_t)3 << 30};
		                   if (setrlimit(RLIMIT_DATA, &rl) != 0) _exit(126);
	                   },
	                   &peak_kib, &loop_seconds);
	RecordProperty("peak_kib", std::to_string(peak_kib));
	RecordProperty("loop_seconds", std::to_string(loop_seconds));
#endif
}

// What fits in a memory cgroup opens there, the memory it is refused for being what the process has left beside
// what it holds: an image of 8192 x 8192 pixels in 4 GB (its document's estimate 2.1 GB, its peak some 1.5 GB) and an
// hour of sound at the default settings in 12 GB (its estimate 6.6 GB, its peak some 5.3 GB).
TEST(Editor, LargeOpensFitInAMemoryLimitedCgroup)
{
#if defined(__SANITIZE_THREAD__)
	GTEST_SKIP()
	    << "ThreadSanitizer's shadow memory, which the cgroup counts, is several times the program's own; the "
	       "other builds run this";
#endif
	const struct
	{
		const char *name;
		int64_t limit;
		const char *file, *dimensions; // the opened file, the document's size line in the saved project
	} cases[] = {
	    {"an image of 8192 x 8192 pixels in 4 GB", (int64_t)4 << 30, "big.png", "Dimensions 8192 px x 8192 px\n"},
	    {"an hour at the defaults in 12 GB", (int64_t)12 << 30, "hour.wav", "Dimensions 360000 px x "},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
		// an hour's analysis and synthesis at the sanitizer's pace takes beyond the wait's bound
		if (c.limit > ((int64_t)4 << 30)) continue;
#endif
		const memory_cgroup cg(c.limit);
		if (!cg.skip.empty()) GTEST_SKIP() << cg.skip;
		const std::string dir = vn_test_tmpdir("e2e_cgroup_open");
		const removed_at_end remove_dir{dir};
		if (strcmp(c.file, "big.png") == 0)
			write_grey_png(dir + "/" + c.file, 8192, 8192);
		else
			ASSERT_EQ(make_tone(dir + "/" + c.file, 1000., 3600.), 0);
		vn_test_write_file(dir + "/run.gqa",
		                   "Open \"" + std::string(c.file) + "\"\n\nSave \"out.gqa\"\nQuit\n");
		// an hour's analysis and synthesis take minutes on a loaded machine (6 on one of 8 cores and a load of
		// 19), and so does the image's open under the sanitizers on two busy cores (over 4)
		run_result r = run_editor(dir, {"--script", "run.gqa"}, nullptr, "dummy", nullptr,
		                          {asan_no_quarantine()}, cg.enter(), 5 * vn_wait_bound_s);
		const std::string key = c.limit > ((int64_t)4 << 30) ? "hour" : "image";
		RecordProperty(key + "_seconds", std::to_string(r.seconds));
		RecordProperty(key + "_peak_kib", std::to_string(r.peak_kib));
		EXPECT_EQ(r.status, 0) << "(128 + 9: killed by the cgroup)\n" << r.err.substr(0, 2000);
		EXPECT_EQ(r.err.find("was not opened"), std::string::npos) << r.err.substr(0, 2000);
		EXPECT_NE(slurp(dir + "/out.gqa").find(c.dimensions), std::string::npos) << r.err.substr(0, 2000);
		EXPECT_LT(r.peak_kib, c.limit / 1024);
	}
}

// A process of the cgroup that holds bytes of memory it has touched (charged to the cgroup) until the end of its
// scope, when it is killed; skip says why where it could not be started.
struct cgroup_neighbour
{
	pid_t pid = 0;
	std::string skip;
	cgroup_neighbour(const memory_cgroup &cg, size_t bytes)
	{
		int ready[2];
		if (pipe(ready) != 0)
		{
			skip = "no pipe";
			return;
		}
		const std::function<void()> enter = cg.enter();
		pid = fork();
		if (pid == 0)
		{
			close(ready[0]);
			enter();
			char *p = (char *)mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			if (p == MAP_FAILED) _exit(125);
			for (size_t i = 0; i < bytes; i += 4096) ((volatile char *)p)[i] = 1;
			if (write(ready[1], "y", 1) != 1) _exit(124);
			for (;;) pause();
		}
		close(ready[1]);
		char c = 0;
		if (pid < 0 || read(ready[0], &c, 1) != 1) skip = "the neighbour could not take its memory";
		close(ready[0]);
	}
	bool alive() const { return pid > 0 && waitpid(pid, NULL, WNOHANG) == 0; }
	~cgroup_neighbour()
	{
		if (pid <= 0) return;
		kill(pid, SIGKILL);
		waitpid(pid, NULL, 0);
	}
};

// In a memory cgroup of 4 GB where a neighbour holds a quarter of it, the room is what the limit leaves beside the
// cgroup's working set, the neighbour counted: a sound whose resampling would take 3 GB (which the limit alone
// leaves room for beside the editor) is refused with the room said, the editor ends as it should and the neighbour
// lives.
TEST(Editor, ANeighbourInTheCgroupIsCountedInTheRoom)
{
#if defined(__SANITIZE_THREAD__)
	GTEST_SKIP()
	    << "ThreadSanitizer's shadow memory, which the cgroup counts, is several times the program's own; the "
	       "other builds run this";
#endif
	const int64_t limit = (int64_t)4 << 30, neighbour_bytes = (int64_t)1 << 30;
	const memory_cgroup cg(limit);
	if (!cg.skip.empty()) GTEST_SKIP() << cg.skip;
	const cgroup_neighbour neighbour(cg, (size_t)neighbour_bytes);
	if (!neighbour.skip.empty()) GTEST_SKIP() << neighbour.skip;
	const std::string dir = vn_test_tmpdir("e2e_cgroup_neighbour");
	const removed_at_end remove_dir{dir};
	// samples at 1 Hz brought to 44100 Hz: for each one out 4 bytes of output, 4 of the inverse transform's scratch
	// and 4.4 of its plan
	const int n = 6000;
	const double estimate = 12.4 * n * 44100.;
	ASSERT_LT(estimate, (double)(limit - limit / 16 - (16 << 20) - (400 << 20))) << "fits the limit alone";
	std::vector<float> snd((size_t)n, 0.25f);
	float *row = snd.data();
	char *buf = NULL;
	size_t len = 0;
	FILE *f = open_memstream(&buf, &len);
	fprint_base85(f, &row, 1, n);
	fclose(f);
	vn_test_write_file(dir + "/run.gqa", "New original sound (" + std::to_string(n) +
	                                         " samples)\nSamplerate 1 Hz\n" + std::string(buf, len) + "\nQuit\n");
	free(buf);
	run_result r =
	    run_editor(dir, {"--script", "run.gqa"}, nullptr, "dummy", nullptr, {asan_no_quarantine()}, cg.enter());
	EXPECT_EQ(r.status, 0) << "(128 + 9: killed by the cgroup)\n" << r.err.substr(0, 2000);
	EXPECT_TRUE(neighbour.alive());
	const std::string said = "GB to resample), more than the ";
	const size_t at = r.err.find(said);
	ASSERT_NE(at, std::string::npos) << "not refused\n" << r.err.substr(0, 2000);
	const double room_gb = atof(r.err.c_str() + at + said.size());
	RecordProperty("room_gb", std::to_string(room_gb));
	// the limit less its margin less the neighbour, less the editor's own working set
	EXPECT_LT(room_gb, (double)(limit - limit / 16 - (16 << 20) - neighbour_bytes) / 1e9 + 0.05) << r.err;
	EXPECT_GT(room_gb, 1.5) << r.err;
}

// A grey 16-bit PNG of w x h pixels, each row a ramp across.
[[maybe_unused]] void write_grey16_png(const std::string &path, uint32_t w, uint32_t h)
{
	std::string row(1 + 2 * (size_t)w, '\0'), raw;
	for (uint32_t x = 0; x < w; x++) row[1 + 2 * (size_t)x] = (char)(x * 7);
	for (uint32_t y = 0; y < h; y++) raw += row;
	uLongf size = compressBound((uLong)raw.size());
	std::string idat(size, '\0');
	ASSERT_EQ(compress2((Bytef *)idat.data(), &size, (const Bytef *)raw.data(), (uLong)raw.size(), 6), Z_OK);
	idat.resize(size);
	auto be32 = [](uint32_t v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; };
	auto chunk = [&](const char *type, const std::string &data)
	{
		const std::string body = type + data;
		return be32((uint32_t)data.size()) + body +
		       be32((uint32_t)crc32(0, (const Bytef *)body.data(), (uInt)body.size()));
	};
	const std::string ihdr = be32(w) + be32(h) + std::string("\x10\x00\x00\x00\x00", 5);
	vn_test_write_file(path, std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) +
	                             chunk("IEND", ""));
}

// A 1000 Hz tone of seconds at rate with channels, 16-bit, in the format of path's extension (WAV and FLAC by sox,
// Ogg and MP3 encoded from a WAV beside it); the command's status.
[[maybe_unused]] int make_sound(const std::string &path, int rate, int channels, double seconds)
{
	const std::string ext = path.substr(path.rfind('.') + 1),
	                  wav = ext == "ogg" || ext == "mp3" ? path + ".wav" : path;
	std::string cmd = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 '" + wav +
	                  "' synth " + std::to_string(seconds) + " sine 1000 vol 0.5";
	if (ext == "ogg") cmd += " && oggenc -Q -o '" + path + "' '" + wav + "'";
	if (ext == "mp3") cmd += " && lame --quiet '" + wav + "' '" + path + "'";
	const int r = system(cmd.c_str());
	if (wav != path) unlink(wav.c_str());
	return r;
}

// The estimate an open is checked by bounds what the open (and an image's the save of its picture) then holds at its
// peak: for
// sounds from 1 s to 10 minutes, at pitch resolutions up to 2000 px/octave, resampled from 22.05, 48 and 192 kHz,
// of two and six channels, from each decoder, for images of each format and depth, and for an import (its estimate
// the last said), the bytes the editor says it estimated beyond what it held are never below its peak resident size
// beyond what it held then, and at most 1.15 times it. Small opens get 8 MB more above: their fixed parts (a megabyte
// of small blocks, the block peaks, the transforms' plans) and the threads' heaps, which vary by a few MB from run to
// run, outweigh what grows with the sound.
TEST(Editor, AnOpensEstimateBoundsItsMeasuredPeak)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP()
	    << "the sanitizers' shadow and redzones change the peak, which the estimate is of the program's own; "
	       "make test runs this in a release tree of its own";
#else
	const struct
	{
		const char *name, *file, *setting;
		double seconds;        // of the tone, 0 for a picture
		int rate, channels;    // of the tone; of a picture its side (2048 x 2048, 16-bit 2048 x 1024)
		const char *then = ""; // lines after the open's
	} cases[] = {
	    {"1 s", "tone1.wav", "", 1., 44100, 1},
	    {"10 s", "tone10.wav", "", 10., 44100, 1},
	    {"60 s", "tone60.wav", "", 60., 44100, 1},
	    {"10 minutes", "tone600.wav", "", 600., 44100, 1},
	    {"10 s at 270 px/octave", "tone10.wav", "Analysis pitch resolution 270 px/octave\n", 10., 44100, 1},
	    {"10 s at 2000 px/octave", "tone10.wav", "Analysis pitch resolution 2000 px/octave\n", 10., 44100, 1},
	    {"90 s at 48 kHz in stereo", "stereo48k.wav", "", 90., 48000, 2},
	    {"60 s at 22.05 kHz", "mono22k.wav", "", 60., 22050, 1},
	    {"10 minutes at 192 kHz", "mono192k.wav", "", 600., 192000, 1},
	    {"30 s of six channels", "six.wav", "", 30., 44100, 6},
	    {"30 s of FLAC in stereo", "tone30.flac", "", 30., 44100, 2},
	    {"30 s of Ogg Vorbis in stereo", "tone30.ogg", "", 30., 44100, 2},
	    {"30 s of MP3 in stereo", "tone30.mp3", "", 30., 44100, 2},
	    {"a grey PNG of 2048 x 2048 pixels", "picture.png", "", 0., 0, 1},
	    {"an RGBA PNG of 2048 x 2048 pixels", "rgba.png", "", 0., 0, 4},
	    {"a 16-bit PNG of 2048 x 1024 pixels", "deep.png", "", 0., 0, 1},
	    {"a JPEG of 2048 x 2048 pixels", "picture.jpg", "", 0., 0, 3},
	    {"a BMP of 2048 x 2048 pixels", "picture.bmp", "", 0., 0, 3},
	    {"60 s imported into a 1-s sound's document", "tone1.wav", "", 1., 44100, 1,
	     "Import \"tone60.wav\"\n\nSave \"out.png\"\n"},
	};
	const std::string dir = vn_test_tmpdir("e2e_open_estimate");
	const removed_at_end remove_dir{dir};
	ASSERT_EQ(make_sound(dir + "/tone60.wav", 44100, 1, 60.), 0);
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::string path = dir + "/" + c.file, ext = path.substr(path.rfind('.') + 1);
		if (!exists(path))
		{
			std::vector<unsigned char> px((size_t)2048 * 2048 * 4);
			for (size_t i = 0; i < px.size(); i++) px[i] = (unsigned char)(i * 7 / 3);
			if (c.seconds > 0.)
				ASSERT_EQ(make_sound(path, c.rate, c.channels, c.seconds), 0);
			else if (ext == "png" && strcmp(c.file, "deep.png") == 0)
				write_grey16_png(path, 2048, 1024);
			else if (ext == "png")
				ASSERT_TRUE(
				    stbi_write_png(path.c_str(), 2048, 2048, c.channels, px.data(), 2048 * c.channels));
			else if (ext == "jpg")
				ASSERT_TRUE(stbi_write_jpg(path.c_str(), 2048, 2048, c.channels, px.data(), 90));
			else
				ASSERT_TRUE(stbi_write_bmp(path.c_str(), 2048, 2048, c.channels, px.data()));
		}
		// an image's estimate counts the save of its picture
		vn_test_write_file(dir + "/run.gqa", std::string(c.setting) + "Open \"" + c.file + "\"\n\n" + c.then +
		                                         (c.seconds > 0. ? "" : "Save \"out.png\"\n") + "Quit\n");
		run_result r = run_editor(dir, {"--script", "run.gqa"}, nullptr, "dummy", nullptr,
		                          {{"VN_SAY_MEMORY_ESTIMATES", "1"}});
		ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
		const std::regex said(": ([0-9]+) B beyond ([0-9]+) B resident\n");
		std::smatch m, last;
		for (std::string rest = r.err; std::regex_search(rest, m, said); rest = m.suffix()) last = m;
		ASSERT_FALSE(last.empty()) << "no estimate said\n" << r.err.substr(0, 2000);
		const double estimate = std::stod(last[1].str()), held = std::stod(last[2].str());
		const double grown = (double)r.peak_kib * 1024. - held;
		RecordProperty(std::string("ratio ") + c.name, std::to_string(estimate / grown));
		EXPECT_GE(estimate, grown) << "bytes beyond " << held << " held";
		EXPECT_LE(estimate, 1.15 * grown + 8e6) << "bytes beyond " << held << " held";
	}
#endif
}

// In memory cgroups of the sizes the peaks fit in, opens that the earlier estimates refused go through: a 10-minute
// 192 kHz recording in 1.5 GB (its peak some 1.4 GB), and a 10-minute tone in 1 GB beside 300 MB of page cache that
// a neighbour read twice (active file pages, which the kernel drops before it kills).
TEST(Editor, OpensThatFitACgroupAreNotRefused)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizers' shadow, which the cgroup counts, changes the peak; make test runs this in a "
	                "release tree of its own";
#else
	const std::string dir = vn_test_tmpdir("e2e_cgroup_fits");
	const removed_at_end remove_dir{dir};
	const struct
	{
		const char *name, *file;
		int rate;
		int64_t limit;
		size_t cache; // bytes of a file read twice in the cgroup first
	} cases[] = {
	    {"10 minutes at 192 kHz in 1.5 GB", "long192k.wav", 192000, (int64_t)3 << 29, 0},
	    {"10 minutes beside active page cache in 1 GB", "long.wav", 44100, (int64_t)1 << 30, (size_t)300 << 20},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		const memory_cgroup cg(c.limit);
		if (!cg.skip.empty()) GTEST_SKIP() << cg.skip;
		ASSERT_EQ(make_sound(dir + "/" + c.file, c.rate, 1, 600.), 0);
		if (c.cache)
		{
			const std::string cached = dir + "/cached.bin";
			{
				std::ofstream f(cached, std::ios::binary);
				const std::string block((size_t)1 << 20, 'x');
				for (size_t k = 0; k < c.cache >> 20; k++) f << block;
			}
			const std::function<void()> enter = cg.enter();
			const pid_t pid = fork();
			if (pid == 0)
			{
				enter();
				// dropped first, so that the reads bring the pages into the cgroup, the second one
				// making them active
				const int fd = open(cached.c_str(), O_RDONLY);
				if (fd < 0 || fsync(fd) != 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0)
					_exit(125);
				char buf[1 << 16];
				for (int pass = 0; pass < 2; pass++)
				{
					lseek(fd, 0, SEEK_SET);
					while (read(fd, buf, sizeof buf) > 0)
					{
					}
				}
				_exit(0);
			}
			int status = 0;
			ASSERT_EQ(waitpid(pid, &status, 0), pid);
			ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
		}
		vn_test_write_file(dir + "/run.gqa",
		                   "Open \"" + std::string(c.file) + "\"\n\nSave \"out.png\"\nQuit\n");
		run_result r = run_editor(dir, {"--script", "run.gqa"}, nullptr, "dummy", nullptr, {}, cg.enter(),
		                          3 * vn_wait_bound_s);
		EXPECT_EQ(r.status, 0) << "(128 + 9: killed by the cgroup)\n" << r.err.substr(0, 2000);
		EXPECT_EQ(r.err.find("was not opened"), std::string::npos) << r.err.substr(0, 2000);
		int w = 0;
		row_means(dir + "/out.png", &w);
		EXPECT_EQ(w, 60000) << r.err.substr(0, 2000);
		unlink((dir + "/out.png").c_str());
		unlink((dir + "/" + c.file).c_str());
		unlink((dir + "/cached.bin").c_str());
	}
#endif
}

// Under a small address-space limit the editor opening a tone and saving its picture either does so or says that
// memory is short, and ends with a status of its own: never killed by a signal (FFTW aborts on an allocation that
// fails, so that what it is given is checked first). A sanitizer's shadow takes terabytes of address space, so that
// only a build without one can run under such a limit.
TEST(Editor, ASmallAddressSpaceIsSaidNeverASignal)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizer's shadow memory cannot run under an address-space limit; make test runs this in "
	                "a release tree of its own";
#else
	const std::string dir = vn_test_tmpdir("e2e_small_as");
	const removed_at_end remove_dir{dir};
	for (double seconds : {5., 1.})
	{
		const std::string tone = "tone" + std::to_string((int)seconds) + ".wav";
		ASSERT_EQ(make_tone(dir + "/" + tone, 1000., seconds), 0);
		vn_test_write_file(dir + "/run" + std::to_string((int)seconds) + ".gqa",
		                   "Open \"" + tone + "\"\n\nSave \"out.png\"\nQuit\n");
	}
	for (int mb : {128, 256, 384})
		for (int seconds : {5, 1})
		{
			SCOPED_TRACE(testing::Message() << mb << " MB, a " << seconds << "-s tone");
			unlink((dir + "/out.png").c_str());
			run_result r = run_editor(dir, {"--script", "run" + std::to_string(seconds) + ".gqa"}, nullptr,
			                          "dummy", nullptr, {},
			                          [mb]
			                          {
				                          struct rlimit rl = {(rlim_t)mb << 20, (rlim_t)mb << 20};
				                          if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(126);
			                          });
			RecordProperty("status_" + std::to_string(mb) + "_" + std::to_string(seconds), r.status);
			EXPECT_LT(r.status, 128) << "killed by a signal\n" << r.err.substr(0, 3000);
			EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err.substr(0, 3000);
			if (!exists(dir + "/out.png"))
			{
				EXPECT_NE(r.status, 0) << r.err.substr(0, 3000);
				EXPECT_NE(r.err.find("memory"), std::string::npos) << "not said\n"
				                                                   << r.err.substr(0, 3000);
			}
		}
#endif
}

// Under a data limit of 96 or 128 MB a 1-s tone opens and its picture is saved: the threads' stacks, which such a limit
// counts whole, are made small enough to leave the open its room.
TEST(Editor, ASmallDataLimitOpensAShortTone)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizer's shadow memory cannot run under a data limit; make test runs this in a release "
	                "tree of its own";
#else
	const std::string dir = vn_test_tmpdir("e2e_small_data");
	const removed_at_end remove_dir{dir};
	ASSERT_EQ(make_tone(dir + "/tone.wav", 1000., 1.), 0);
	vn_test_write_file(dir + "/run.gqa", "Open \"tone.wav\"\n\nSave \"out.png\"\nQuit\n");
	for (int mb : {96, 128})
	{
		SCOPED_TRACE(testing::Message() << mb << " MB");
		unlink((dir + "/out.png").c_str());
		run_result r = run_editor(dir, {"--script", "run.gqa"}, nullptr, "dummy", nullptr, {},
		                          [mb]
		                          {
			                          vn_test_at_most_cpus(2);
			                          struct rlimit rl = {(rlim_t)mb << 20, (rlim_t)mb << 20};
			                          if (setrlimit(RLIMIT_DATA, &rl) != 0) _exit(126);
		                          });
		EXPECT_EQ(r.status, 0) << r.err.substr(0, 3000);
		EXPECT_TRUE(exists(dir + "/out.png")) << r.err.substr(0, 3000);
	}
#endif
}

// The kind (S_IFMT) of every entry of dir, by name
std::map<std::string, mode_t> data_folder_kinds(const std::string &dir)
{
	std::map<std::string, mode_t> kinds;
	std::error_code ec;
	for (const auto &e : std::filesystem::directory_iterator(dir, ec))
	{
		struct stat st;
		if (lstat(e.path().c_str(), &st) == 0) kinds[e.path().filename().string()] = st.st_mode & S_IFMT;
	}
	return kinds;
}

TEST_P(EditorHostile, RefusedAloudInLittleMemory)
{
	const long physical_kib = sysconf(_SC_PHYS_PAGES) * (sysconf(_SC_PAGESIZE) / 1024);
	const hostile_input &c = hostile_inputs[GetParam()];
	SCOPED_TRACE(c.name);
	const long idle_kib = c.max_kib ? idle_editor_peak_kib() : 0;
	const std::string dir = vn_test_tmpdir("e2e_hostile_input"), folder = dir + "/case";
	mkdir(folder.c_str(), 0700);
	const std::string project = make_hostile_input(GetParam(), folder);
	for (const char *d : {"/home", "/home/.local", "/home/.local/share"}) mkdir((dir + d).c_str(), 0700);
	const std::string cannot =
	    make_hostile_data_folder(GetParam(), dir + "/home/.local/share/Glimmerquill", folder);
	if (!cannot.empty()) GTEST_SKIP() << cannot;
	const std::string before = hostile_folder_listing(folder);
	std::vector<std::pair<std::string, std::string>> env = {asan_no_quarantine()};
	if (c.small_memory) env.push_back({"VN_PHYSICAL_MEMORY", std::to_string(HOSTILE_MEMORY_BYTES)});
	if (c.prefs)
	{
		const std::string data = dir + "/home/.local/share/Glimmerquill";
		std::filesystem::create_directories(data);
		vn_test_write_file(data + "/config.txt", std::string("Glimmerquill 1.12\n") + c.prefs);
	}
	const std::string data_dir = dir + "/home/.local/share/Glimmerquill";
	const std::map<std::string, mode_t> kinds_before = data_folder_kinds(data_dir);
	// on two processors, as the idle run: the analysis takes a worker's scratch on each core it may use, and its
	// time check counts them
	run_result r = run_editor(dir, {"--script", "case/" + project}, nullptr, "dummy", nullptr, env,
	                          [] { vn_test_at_most_cpus(2); });
	// what a person waits and the memory it takes, for the record
	RecordProperty("seconds", std::to_string(r.seconds));
	RecordProperty("peak_kib", std::to_string(r.peak_kib));
	// a batch with a refused line ("file:line: ...") did not do all its work; a file that fails to load is said
	// alone
	const int refused_line = r.err.find("case/" + project + ":") != std::string::npos;
	EXPECT_EQ(r.status, refused_line ? 1 : 0) << r.err.substr(0, 2000);
	EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err.substr(0, 2000);
	if (c.prefs_after)
	{
		const std::string now = slurp(dir + "/home/.local/share/Glimmerquill/config.txt");
		EXPECT_NE(now.find(c.prefs_after), std::string::npos) << now;
		if (!c.reason[0])
		{
			EXPECT_EQ(r.err.find("Configuration value"), std::string::npos) << r.err.substr(0, 2000);
		}
	}
	EXPECT_LT(r.err.size(), 100000u) << "a flood of messages";
	EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err.substr(0, 2000);
	EXPECT_GT(r.peak_kib, 0);
	EXPECT_LT(r.peak_kib, 1024 * 1024) << "KiB at the peak";
	EXPECT_LT(r.peak_kib, physical_kib / 8) << "KiB at the peak";
	if (c.max_kib)
	{
		ASSERT_GT(idle_kib, 0);
		EXPECT_LT(r.peak_kib - idle_kib, vn_test_memory_factor * c.max_kib)
		    << "KiB beyond an idle run of " << idle_kib;
	}
	// the saved project is the one new file
	const std::string saved = slurp(folder + "/out.gqa");
	EXPECT_EQ(saved.rfind("Glimmerquill Archive v1.", 0), 0u);
	if (c.saved)
	{
		EXPECT_NE(saved.find(c.saved), std::string::npos) << saved.substr(0, 2000);
	}
	if (hostile_input_in_data_folder(GetParam()))
	{
		// the data folder's special files stay what they were, and the batch leaves no history of its own there
		const std::map<std::string, mode_t> kinds_after = data_folder_kinds(data_dir);
		for (const auto &[name, kind] : kinds_before)
			EXPECT_EQ(kinds_after.count(name) ? kinds_after.at(name) : 0, kind)
			    << name << " changed its kind";
		for (const auto &[name, kind] : kinds_after)
			EXPECT_FALSE(name.rfind("history", 0) == 0 && !kinds_before.count(name))
			    << name << " was left in the data folder";
	}
	std::string after = hostile_folder_listing(folder);
	const size_t at = after.find("out.gqa ");
	if (at != std::string::npos) after.erase(at, after.find('\n', at) - at + 1);
	EXPECT_EQ(after, before);
	std::error_code ec;
	std::filesystem::remove_all(dir, ec); // the large inputs
}

// Hand-made hostile projects given to the editor as its batch: each is refused with a message, the editor goes on
// to save and quit (status 1 after a refused line), its memory stays small, and nothing in the folder changes but the
// saved file.
INSTANTIATE_TEST_SUITE_P(Inputs, EditorHostile, testing::Range(0, hostile_input_count),
                         [](const testing::TestParamInfo<int> &i)
                         {
	                         std::string n = hostile_inputs[i.param].name;
	                         std::replace(n.begin(), n.end(), '-', '_');
	                         return n;
                         });

} // namespace

namespace
{

// A virtual X server of the editor's tests, writing its screen into fbdir.
pid_t start_xvfb(int *display, const std::string &fbdir)
{
	return vn_test_start_xvfb("1280x800x24", fbdir.c_str(), display);
}

// In an editor's child on a virtual X server, under ThreadSanitizer: the software GL driver's own threads are not
// ours, as the tests' suppressions say (written into dir).
static void suppress_gl_driver_races(const std::string &dir)
{
	const std::string supp = dir + "/tsan.supp";
	if (FILE *sf = fopen(supp.c_str(), "w"))
	{
		fputs("race:swrast_dri.so\n", sf);
		fclose(sf);
	}
	setenv("TSAN_OPTIONS", ("suppressions=" + supp).c_str(), 1);
}

// The window on a virtual X server: its framebuffer file read while the editor shows a tone, presented in a drawing
// mode ("0" direct, "2" the software draw queue).
static void shows_the_tones_row_and_the_scales(const char *drawing_mode)
{
	const std::string dir = vn_test_tmpdir("e2e_xvfb");
	ASSERT_EQ(make_tone(dir + "/tone.wav", 1000.), 0);
	vn_test_write_file(dir + "/show.gqa", "Open \"tone.wav\"\n\n");
	int display = 0;
	const std::string fbdir = dir + "/fb";
	mkdir(fbdir.c_str(), 0700);
	const pid_t xvfb = start_xvfb(&display, fbdir);
	ASSERT_GT(xvfb, 0) << "Xvfb did not start";
	setenv("VN_E2E_DISPLAY", (":" + std::to_string(display)).c_str(), 1);
	pid_t ed = fork();
	if (ed == 0)
	{
		if (chdir(dir.c_str()) != 0) _exit(127);
		setenv("HOME", dir.c_str(), 1);
		setenv("XDG_DATA_HOME", (dir + "/.local/share").c_str(), 1);
		setenv("DISPLAY", getenv("VN_E2E_DISPLAY"), 1);
		unsetenv("SDL_VIDEODRIVER");
		setenv("ASAN_OPTIONS", "detect_leaks=0", 1); // the X libraries' own allocations at exit
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		setenv("GLIMMERQUILL_DRAWING_MODE", drawing_mode, 1);
		suppress_gl_driver_races(dir);
		if (!freopen((dir + "/out.txt").c_str(), "w", stdout) ||
		    !freopen((dir + "/err.txt").c_str(), "w", stderr))
			_exit(127);
		execl(GQ_EDITOR, GQ_EDITOR, "--script", "show.gqa", (char *)NULL);
		_exit(127);
	}

	// What the screen shows, measured: the brightest row of a column within the view (the upper part of the
	// window), the median grey of that column, the same row's brightness in another column, and the ink in the
	// left scale's labels (pixels well lighter than the background left of the view).
	struct measures
	{
		bool read = false;
		int best = 0, best_grey = 0, median = 0, other = 0, ink = 0;
	};
	auto measure = [&](const std::string &shot)
	{
		measures m;
		if (shot.size() < 100) return m;
		auto be32 = [&](size_t o)
		{
			return (uint32_t)(uint8_t)shot[o] << 24 | (uint32_t)(uint8_t)shot[o + 1] << 16 |
			       (uint32_t)(uint8_t)shot[o + 2] << 8 | (uint8_t)shot[o + 3];
		};
		const uint32_t header = be32(0), w = be32(16), h = be32(20), bpl = be32(48), colours = be32(76);
		const size_t data = header + (size_t)colours * 12;
		if (w < 8 || h < 8 || shot.size() != data + (size_t)bpl * h) return m;
		auto grey = [&](uint32_t x, uint32_t y)
		{
			const uint8_t *p = (const uint8_t *)shot.data() + data + (size_t)y * bpl + x * 4;
			return (p[0] + p[1] + p[2]) / 3;
		};
		std::vector<int> column;
		const uint32_t y0 = h * 15 / 100, y1 = h * 58 / 100;
		int best = (int)y0;
		for (uint32_t y = y0; y < y1; y++)
			if (grey(w / 4, y) > grey(w / 4, best)) best = (int)y;
		for (uint32_t y = 0; y < h; y++) column.push_back(grey(w / 4, y));
		std::vector<int> sorted = column;
		std::sort(sorted.begin(), sorted.end());
		m.read = true;
		m.best = best;
		m.best_grey = column[best];
		m.median = sorted[h / 2];
		m.other = std::max({grey(w * 3 / 4, best - 1), grey(w * 3 / 4, best), grey(w * 3 / 4, best + 1)});
		for (uint32_t y = 0; y < h; y++)
			for (uint32_t x = 40; x < 110; x++) m.ink += grey(x, y) > m.median + 80;
		return m;
	};
	auto shows_the_tone = [](const measures &m)
	{ return m.read && m.best_grey > m.median + 100 && m.other > m.median + 100 && m.ink > 50; };
	// The picture comes once the sound is analysed: the screen is looked at until it shows it (an editor that never
	// does meets ctest's timeout); twice in a row, so that a window passing over it is not taken for it
	measures m;
	int status = 0, seen = 0;
	bool ended = false;
	// between looks the test waits for the editor to end, at most until the next look is due
	sigset_t child;
	sigemptyset(&child);
	sigaddset(&child, SIGCHLD);
	sigprocmask(SIG_BLOCK, &child, NULL);
	const struct timespec look = {0, 200000000};
	vn_wait_until(
	    "the screen to show the tone",
	    [&]()
	    {
		    m = measure(slurp(fbdir + "/Xvfb_screen0"));
		    seen = shows_the_tone(m) ? seen + 1 : 0;
		    return seen == 2 || (ended = waitpid(ed, &status, WNOHANG) == ed);
	    },
	    [&]() { sigtimedwait(&child, NULL, &look); },
	    [&]()
	    {
		    return "row " + std::to_string(m.best) + " grey " + std::to_string(m.best_grey) + ", median " +
		           std::to_string(m.median) + ", ink " + std::to_string(m.ink);
	    });
	sigprocmask(SIG_UNBLOCK, &child, NULL);
	if (!ended)
	{
		kill(ed, SIGTERM);
		if (!wait_exit(ed, &status))
		{
			kill(ed, SIGKILL);
			waitpid(ed, &status, 0);
		}
	}
	kill(xvfb, SIGTERM);
	waitpid(xvfb, NULL, 0);
	EXPECT_FALSE(ended) << "the editor ended by itself: " << slurp(dir + "/err.txt");
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir + "/err.txt");
	ASSERT_TRUE(m.read) << "no screen image";
	EXPECT_GT(m.best_grey, m.median + 100) << "row " << m.best;
	EXPECT_GT(m.other, m.median + 100);
	EXPECT_GT(m.ink, 50);
}

TEST(EditorXvfb, ShowsTheTonesRowAndTheScales)
{
	if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
	for (const char *mode : {"0", "2"})
	{
		SCOPED_TRACE(std::string("drawing mode ") + mode);
		shows_the_tones_row_and_the_scales(mode);
	}
}

// The editor and its X server ended at once (a test that cannot go on).
void end_editor_x(pid_t ed, pid_t xvfb)
{
	kill(ed, SIGKILL);
	waitpid(ed, NULL, 0);
	kill(xvfb, SIGTERM);
	waitpid(xvfb, NULL, 0);
}

// SIGTERM to the editor, its end waited for (it is killed when it does not end), then the X server ended: whether
// the editor ended by itself, with its status in *status.
bool term_editor_x(pid_t ed, pid_t xvfb, int *status)
{
	kill(ed, SIGTERM);
	const bool ended = wait_exit(ed, status);
	if (!ended) kill(ed, SIGKILL), waitpid(ed, NULL, 0);
	kill(xvfb, SIGTERM);
	waitpid(xvfb, NULL, 0);
	return ended;
}

// Polls cond until it holds: each step of a test waits for what shows that the editor took it; false, failed at the
// caller's line, once the wait's bound passed. With the editor's pid ed: false once it has ended without cond (it is
// left to be waited for).
bool until(const std::function<bool()> &cond, pid_t ed = 0,
           const std::source_location &at = std::source_location::current())
{
	bool ended = false;
	const bool held = vn_wait_until(
	    "the editor to take the step",
	    [&]()
	    {
		    if (cond()) return true;
		    siginfo_t si{};
		    ended = ed > 0 && waitid(P_PID, (id_t)ed, &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == ed;
		    return ended;
	    },
	    []() { usleep(20000); },
	    [&]() { return std::string(ed > 0 ? "the editor still running" : "it never held"); }, vn_wait_bound_s, at);
	return held && (!ended || cond());
}

// An editor on a new virtual X server, in a test folder, that has opened a tone of its own.
struct x_editor
{
	std::string dir, fbdir, history;
	int display = 0;
	pid_t xvfb = -1, ed = -1;
	// Makes the folder (tag) and the tone (seconds long), starts the server and the editor on the tone and waits
	// until its window is there and the sound is opened: false, a failure said and both ended, when not.
	bool open(const char *tag, double seconds)
	{
		dir = vn_test_tmpdir(tag);
		fbdir = dir + "/fb", history = dir + "/share/Glimmerquill/history.gqa";
		if (make_tone(dir + "/tone.wav", 1000., seconds) != 0)
		{
			ADD_FAILURE() << "no tone";
			return false;
		}
		mkdir(fbdir.c_str(), 0700);
		if ((xvfb = start_xvfb(&display, fbdir)) <= 0)
		{
			ADD_FAILURE() << "Xvfb did not start";
			return false;
		}
		ed = vn_x_start_editor(dir, display, GQ_EDITOR, "tone.wav");
		if (until([&] { return !vn_x_window(display).empty(); }, ed) &&
		    until([&] { return slurp(history).find("Open \"") != std::string::npos; }, ed))
			return true;
		finish();
		ADD_FAILURE() << "the editor did not open the sound: " << slurp(dir + "/err.txt");
		return false;
	}
	void finish() { end_editor_x(ed, xvfb); }
};

// SIGTERM while the box about unsaved work is up (a reload after a new layer, keys typed on a virtual X server): the
// box goes, the editor ends at once through its normal shut-down, and the running history still holds the
// document, so that replaying it (what Resume Last Session does) gives it back.
TEST(EditorXvfb, SigtermWhileABoxIsUpEndsAndKeepsTheDocument)
{
	if (system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "no Xvfb or xdotool";
	x_editor x;
	if (!x.open("e2e_term_box", 2.)) return;
	const std::string &dir = x.dir, &history = x.history;
	const int display = x.display;
	const pid_t ed = x.ed, xvfb = x.xvfb;
	auto finish = [&] { x.finish(); };
	vn_x_client(display, {"xdotool", "mousemove", "600", "400"});
	vn_x_client(display, {"xdotool", "windowfocus", "--sync", vn_x_window(display)});
	// a new layer, an edit not saved, once the sound is in (the key is pressed again until then)
	int tries = 0;
	if (!until(
	        [&]
	        {
		        if (slurp(history).find("New layer") != std::string::npos) return true;
		        if (tries++ % 50 == 0) vn_x_client(display, {"xdotool", "key", "n"});
		        return false;
	        },
	        ed))
	{
		finish();
		FAIL() << "the new layer was not made: " << slurp(history);
	}
	// Reload ("r") asks first; the box is a window of a process of the editor's own
	vn_x_client(display, {"xdotool", "key", "r"});
	const std::string children = "/proc/" + std::to_string(ed) + "/task/" + std::to_string(ed) + "/children";
	if (!until([&] { return !slurp(children).empty(); }, ed))
	{
		finish();
		FAIL() << "the box did not come: " << slurp(dir + "/out.txt") << slurp(dir + "/err.txt");
	}
	const pid_t box = (pid_t)atol(slurp(children).c_str());
	const std::string kept = slurp(history);
	size_t made = 0;
	for (size_t p = kept.find("\nNew layer \""); p != std::string::npos; p = kept.find("\nNew layer \"", p + 1))
		made++;

	kill(ed, SIGTERM);
	int status = 0;
	const bool ended = wait_exit(ed, &status);
	const bool box_left = ended && !until([&] { return kill(box, 0) != 0; });
	if (!ended) finish();
	kill(xvfb, SIGTERM);
	waitpid(xvfb, NULL, 0);
	ASSERT_TRUE(ended) << "the editor is still there after SIGTERM";
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir + "/err.txt");
	EXPECT_FALSE(box_left) << "the box outlived the editor";
	EXPECT_NE(slurp(dir + "/out.txt").find("Quitting program."), std::string::npos);
	const std::string h = slurp(history);
	EXPECT_EQ(h, kept) << "the running history changed";

	// the running history replayed gives the document back: the sound's layer and the new ones
	vn_test_write_file(dir + "/back.gqa", h + "\nSave \"back-status.gqa\"\nQuit\n");
	run_result r = run_editor(dir, {"--script", "back.gqa"});
	EXPECT_EQ(r.status, 0) << r.err;
	const std::string back = slurp(dir + "/back-status.gqa");
	size_t layers = 0;
	for (size_t p = back.find("\nNew layer \""); p != std::string::npos; p = back.find("\nNew layer \"", p + 1))
		layers++;
	EXPECT_EQ(layers, 1 + made) << back.substr(0, 400);
}

// The box's processes of the editor ed now (the children of its main thread), "" when it shows none.
std::string box_children(pid_t ed)
{
	return slurp("/proc/" + std::to_string(ed) + "/task/" + std::to_string(ed) + "/children");
}

// A data folder in dir whose log file (boxes >= 1) and settings (boxes >= 2) are links to nothing: a box for each
// waits at the start.
void data_folder_with_boxes(const std::string &dir, int boxes)
{
	const std::string data = dir + "/share/Glimmerquill";
	std::filesystem::create_directories(data);
	if (boxes >= 1) std::filesystem::create_symlink(dir + "/gone/logfile.txt", data + "/logfile.txt");
	if (boxes >= 2) std::filesystem::create_symlink(dir + "/gone/config.txt", data + "/config.txt");
}

// SIGTERM, SIGHUP and SIGINT each end the editor at once whether no box, one or two are queued at the start: the
// box shown goes, one queued after it is not shown but said on stderr, the shut-down is the usual one, and a
// document opened is in the running history.
TEST(EditorXvfb, ASignalEndsTheEditorWhateverBoxesAreQueued)
{
	if (system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "no Xvfb or xdotool";
	const std::string top = vn_test_tmpdir("e2e_signal_boxes");
	int display = 0;
	const std::string fbdir = top + "/fb";
	mkdir(fbdir.c_str(), 0700);
	const pid_t xvfb = start_xvfb(&display, fbdir);
	ASSERT_GT(xvfb, 0) << "Xvfb did not start";
	for (int boxes = 0; boxes <= 2; boxes++)
		for (int sig : {SIGTERM, SIGHUP, SIGINT})
		{
			SCOPED_TRACE(std::to_string(boxes) + " boxes queued, " + strsignal(sig));
			const std::string dir = top + "/" + std::to_string(boxes) + "-" + std::to_string(sig);
			const std::string history = dir + "/share/Glimmerquill/history.gqa";
			data_folder_with_boxes(dir, boxes);
			ASSERT_EQ(make_tone(dir + "/tone.wav", 1000.), 0);
			const pid_t ed = vn_x_start_editor(dir, display, GQ_EDITOR, "tone.wav");
			// the first box up, or without one the sound open
			const bool ready =
			    boxes > 0 ? until([&] { return !box_children(ed).empty(); }, ed)
			              : until([&] { return slurp(history).find("Open \"") != std::string::npos; }, ed);
			const pid_t box = boxes > 0 ? (pid_t)atol(box_children(ed).c_str()) : 0;
			kill(ed, sig);
			int status = 0;
			const bool ended = wait_exit(ed, &status);
			if (!ended)
			{
				kill(ed, SIGKILL);
				waitpid(ed, NULL, 0);
			}
			if (box > 0) kill(box, SIGKILL);
			ASSERT_TRUE(ready) << "nothing to signal: " << slurp(dir + "/err.txt");
			ASSERT_TRUE(ended) << "the editor is still there after the signal: " << slurp(dir + "/err.txt");
			EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir + "/err.txt");
			EXPECT_NE(slurp(dir + "/out.txt").find("Quitting program."), std::string::npos);
			// a box queued behind the one shown says its words on stderr, never in a window
			const std::string err = slurp(dir + "/err.txt");
			const size_t settings = err.find("Settings\nThe settings file ");
			if (settings != std::string::npos)
			{
				EXPECT_NE(err.find("(not shown: the program is ending)", settings), std::string::npos)
				    << err;
			}
			if (boxes == 0)
			{
				EXPECT_NE(slurp(history).find("Open \""), std::string::npos);
			}
		}
	kill(xvfb, SIGTERM);
	waitpid(xvfb, NULL, 0);
}

// The editor killed (SIGKILL) while a box is up: the box's process ends with it, and the next editor takes the
// running history itself rather than a history beside it.
TEST(EditorXvfb, AKilledEditorLeavesNoBoxAndNoLock)
{
	if (system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "no Xvfb or xdotool";
	const std::string dir = vn_test_tmpdir("e2e_kill_box"), data = dir + "/share/Glimmerquill";
	int display = 0;
	const std::string fbdir = dir + "/fb";
	mkdir(fbdir.c_str(), 0700);
	const pid_t xvfb = start_xvfb(&display, fbdir);
	ASSERT_GT(xvfb, 0) << "Xvfb did not start";
	data_folder_with_boxes(dir, 1);
	ASSERT_EQ(make_tone(dir + "/tone.wav", 1000.), 0);
	// the box's process, orphaned, becomes this test's child, to be waited for
	prctl(PR_SET_CHILD_SUBREAPER, 1);
	const pid_t ed = vn_x_start_editor(dir, display, GQ_EDITOR, "tone.wav");
	const bool up = until([&] { return !box_children(ed).empty(); }, ed);
	const pid_t box = up ? (pid_t)atol(box_children(ed).c_str()) : 0;
	kill(ed, SIGKILL);
	waitpid(ed, NULL, 0);
	pid_t w = 0;
	const bool box_gone = box > 0 && vn_wait_sleeping(
	                                     "the box's process to end with the editor",
	                                     [&] { return (w = waitpid(box, NULL, WNOHANG)) != 0; }, nullptr, 20);
	EXPECT_TRUE(up) << "the box did not come: " << slurp(dir + "/err.txt");
	EXPECT_TRUE(box_gone) << "the box outlived the editor";

	// the next editor records into the running history, even beside a box left over
	std::filesystem::remove(data + "/logfile.txt");
	const pid_t next = vn_x_start_editor(dir, display, GQ_EDITOR, "tone.wav");
	const bool recorded =
	    until([&] { return slurp(data + "/history.gqa").find("Open \"") != std::string::npos; }, next);
	kill(next, SIGTERM);
	int status = 0;
	if (!wait_exit(next, &status))
	{
		kill(next, SIGKILL);
		waitpid(next, NULL, 0);
	}
	if (box > 0 && w != box)
	{
		kill(box, SIGKILL);
		waitpid(box, NULL, 0);
	}
	prctl(PR_SET_CHILD_SUBREAPER, 0);
	kill(xvfb, SIGTERM);
	waitpid(xvfb, NULL, 0);
	EXPECT_TRUE(recorded) << slurp(dir + "/err.txt");
	for (const auto &e : std::filesystem::directory_iterator(data))
		EXPECT_EQ(e.path().filename().string().rfind("history-", 0), std::string::npos)
		    << "a side history: " << e.path() << "\n"
		    << slurp(dir + "/err.txt");
}

// SIGTERM while Resume Last Session replays a long running history (chosen with clicks where the editor draws its
// menu on a virtual X server): the replay stops between two lines, the editor ends through its shut-down, and the
// running history is left byte for byte as it was.
TEST(EditorXvfb, SigtermDuringALongResumeEndsAndKeepsTheHistory)
{
	if (system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "no Xvfb or xdotool";
	vn_x_point title, entry;
	ASSERT_TRUE(vn_x_menu_pixels("File", "Resume Last Session", &title, &entry));
	const int tx = title.x, ty = title.y, ex = entry.x, ey = entry.y;
	const std::string dir = vn_test_tmpdir("e2e_term_resume");
	const std::string data = dir + "/share/Glimmerquill", history = data + "/history.gqa";
	std::filesystem::create_directories(data);
	std::string lines =
	    "Glimmerquill Archive v1.2.3\n\nDimensions 600 px x 300 px\nNew layer \"a\"\nNot a command\n";
	for (int i = 0; i < 50000; i++) lines += "Multiply layer by 1.00001\n";
	lines += "New layer \"last\"\n";
	vn_test_write_file(history, lines);
	int display = 0;
	const std::string fbdir = dir + "/fb";
	mkdir(fbdir.c_str(), 0700);
	const pid_t xvfb = start_xvfb(&display, fbdir);
	ASSERT_GT(xvfb, 0) << "Xvfb did not start";
	const pid_t ed = vn_x_start_editor(dir, display, GQ_EDITOR, NULL);
	auto finish = [&] { end_editor_x(ed, xvfb); };
	if (!until([&] { return !vn_x_window(display).empty(); }, ed))
	{
		finish();
		FAIL() << "no window: " << slurp(dir + "/err.txt");
	}
	auto click = [&](int x, int y) { vn_x_click(display, {x, y}); };
	// where the window is on the screen (it may be moved onto it after it is shown), and the screen's pixel at a
	// window pixel
	vn_x_place wp;
	auto placed = [&] { return vn_x_geometry(display, &wp); };
	const std::string shot_path = fbdir + "/Xvfb_screen0";
	auto pixel = [&](int x, int y) { return vn_x_screen{wp.x, wp.y, slurp(shot_path)}.at({x, y}); };
	// once the bar is drawn, the title is clicked until its list covers the place of the entry
	int64_t before = -1;
	int tries = 0;
	const bool opened = until([&] { return placed() && pixel(tx, ty) > 0; }, ed) && (before = pixel(ex, ey)) >= 0 &&
	                    until(
	                        [&]
	                        {
		                        if (pixel(ex, ey) != before) return true;
		                        if (tries++ % 50 == 0) click(tx, ty);
		                        return false;
	                        },
	                        ed);
	if (!opened)
	{
		finish();
		FAIL() << "the File menu did not open: " << slurp(dir + "/err.txt");
	}
	click(ex, ey);
	const std::string err = dir + "/err.txt";
	if (!until([&] { return slurp(err).find("history.gqa:5: Unknown command: Not") != std::string::npos; }, ed))
	{
		finish();
		FAIL() << "the history is not being replayed: " << slurp(err);
	}
	int status = 0;
	const bool ended = term_editor_x(ed, xvfb, &status);
	ASSERT_TRUE(ended) << "the editor is still there after SIGTERM";
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(err);
	EXPECT_NE(slurp(err).find("history.gqa was stopped after line "), std::string::npos) << slurp(err);
	EXPECT_NE(slurp(dir + "/out.txt").find("Quitting program."), std::string::npos);
	EXPECT_TRUE(slurp(history) == lines) << "the running history changed";
}

// Power of x within semitones of f at rate, from its spectrum (x is transformed in place); -1 when no transform could
// be made.
double power_near(std::vector<float> &x, int rate, double f, double semitones)
{
	const int n = (int)x.size();
	if (fftf(x.data(), x.data(), n, 0) != 0) return -1.;
	double e = 0.;
	for (int k = 1; k < (n + 1) / 2; k++)
		if (fabs(log2((double)k * rate / n / f)) <= semitones / 12.)
			e += (double)x[k] * x[k] + (double)x[n - k] * x[n - k];
	return e;
}

// What the live loop of 60 s did in a memory cgroup: the loop's length said, its stderr, the pitch heard near 440 Hz
// and how far the tone stands above the noise at three times its frequency, the processes still alive.
struct loop_heard
{
	std::string skip, err;
	double loop_sec = 0., pitch = NAN, over_noise_db = NAN;
	bool editor_alive = false, neighbour_alive = false;
	long peak_kib = 0;
};

// The editor in a memory cgroup of limit bytes on a virtual X server, with the 60-s loop asked for and a 5-s tone of
// 440 Hz open, played live through SDL's disk driver (Space, once the loop is built); beside it, when neighbour > 0,
// a process of the same cgroup holding that many bytes. Each step waits for what shows it was taken.
loop_heard play_long_loop_in_cgroup(int64_t limit, int64_t neighbour)
{
	loop_heard h;
	const memory_cgroup cg(limit);
	if (!cg.skip.empty())
	{
		h.skip = cg.skip;
		return h;
	}
	if (system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
	{
		h.skip = "no Xvfb or xdotool";
		return h;
	}
	const std::string dir = vn_test_tmpdir("e2e_loop_heard"), raw = dir + "/out.raw", err = dir + "/err.txt";
	std::filesystem::create_directories(dir + "/share/Glimmerquill");
	vn_test_write_file(dir + "/share/Glimmerquill/config.txt",
	                   "Glimmerquill 1.12\nAudio output\n\tLive synthesis noise loop duration: 60 sec\n");
	if (make_tone(dir + "/tone.wav", 440., 5.) != 0)
	{
		ADD_FAILURE() << "no tone";
		return h;
	}
	pid_t nb = 0;
	if (neighbour > 0)
	{
		const std::string held = dir + "/neighbour_holds";
		nb = fork();
		if (nb == 0)
		{
			cg.enter()();
			void *p =
			    mmap(NULL, (size_t)neighbour, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			if (p == MAP_FAILED) _exit(1);
			memset(p, 1, (size_t)neighbour); // resident, as the cgroup counts it
			const int fd = open(held.c_str(), O_WRONLY | O_CREAT, 0600);
			if (fd < 0 || close(fd) != 0) _exit(1);
			for (;;) pause();
		}
		if (!vn_wait_sleeping("the neighbour to hold its memory", [&]() { return exists(held); }))
			neighbour = 0;
	}
	const std::string fbdir = dir + "/fb";
	mkdir(fbdir.c_str(), 0700);
	int display = 0;
	const pid_t xvfb = start_xvfb(&display, fbdir);
	const pid_t ed = xvfb > 0 ? vn_x_start_editor(dir, display, GQ_EDITOR, "tone.wav",
	                                              {{"SDL_AUDIODRIVER", "disk"},
	                                               {"SDL_DISKAUDIOFILE", raw},
	                                               {"ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=0"}},
	                                              cg.enter())
	                          : -1;
	auto alive = [](pid_t pid)
	{
		siginfo_t si{};
		return pid > 0 && waitid(P_PID, (id_t)pid, &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == 0;
	};
	// the loop said shortened, then built: its pages written and the editor idle
	const std::string said = "\"Audio output:Live synthesis noise loop duration\" of 60 sec for ";
	int rows = 0;
	double last_cpu = -1.;
	auto last_at = std::chrono::steady_clock::now();
	bool built =
	    ed > 0 && vn_wait_until(
	                  "the loop to be built",
	                  [&]()
	                  {
		                  if (!alive(ed)) return true;
		                  const std::string e = slurp(err);
		                  const size_t at = e.find(said), used = e.find("; a loop of ", at);
		                  if (at == std::string::npos || used == std::string::npos) return false;
		                  rows = atoi(e.c_str() + at + said.size());
		                  h.loop_sec = atof(e.c_str() + used + strlen("; a loop of "));
		                  const auto now = std::chrono::steady_clock::now();
		                  if (now - last_at < std::chrono::seconds(1)) return false;
		                  const double cpu = cpu_seconds(ed), was = last_cpu;
		                  const double span = std::chrono::duration<double>(now - last_at).count();
		                  last_cpu = cpu, last_at = now;
		                  return was >= 0. && cpu - was < 0.2 * span &&
		                         status_kib(ed, "VmRSS:") > 0.95 * h.loop_sec * 44100 * rows * 4 / 1024;
	                  },
	                  []() { usleep(50000); }, [&]() { return slurp(err); }, 5 * vn_wait_bound_s);
	built = built && alive(ed);
	std::vector<float> heard;
	if (built && !vn_x_window(display).empty())
	{
		vn_x_client(display, {"xdotool", "mousemove", "600", "400"});
		vn_x_client(display, {"xdotool", "windowfocus", "--sync", vn_x_window(display)});
		struct stat st;
		const int64_t frame = 2 * sizeof(float);
		const int64_t from = stat(raw.c_str(), &st) == 0 ? st.st_size / frame * frame : 0;
		vn_x_client(display, {"xdotool", "key", "space"});
		const int64_t want = from + (int64_t)(3.5 * 44100) * frame;
		if (vn_wait_until(
		        "the tone to be played", [&]() { return stat(raw.c_str(), &st) == 0 && st.st_size >= want; },
		        []() { usleep(50000); }, [&]() { return std::to_string(st.st_size) + " bytes played"; }))
		{
			const std::string played = slurp(raw).substr((size_t)from, (size_t)(want - from));
			std::vector<float> lr(played.size() / sizeof(float));
			memcpy(lr.data(), played.data(), lr.size() * sizeof(float));
			size_t first = 0; // the buffers before Play are silent
			while (first < lr.size() && lr[first] == 0.f) first++;
			for (size_t i = first / 2 * 2 + 2 * 4410; i + 1 < lr.size() && heard.size() < 2 * 44100; i += 2)
				heard.push_back(lr[i]);
		}
	}
	h.peak_kib = status_kib(ed, "VmHWM:");
	h.editor_alive = alive(ed);
	h.neighbour_alive = neighbour > 0 && alive(nb);
	if (heard.size() == 2 * 44100)
	{
		h.pitch = pitch_near(heard, 44100, 440.);
		std::vector<float> y = heard;
		const double tone = power_near(heard, 44100, 440., 1.), noise = power_near(y, 44100, 1320., 1.);
		h.over_noise_db = tone > 0. && noise > 0. ? 10. * log10(tone / noise) : NAN;
	}
	if (ed > 0)
	{
		kill(ed, SIGTERM);
		int status = 0;
		if (!wait_exit(ed, &status))
		{
			kill(ed, SIGKILL);
			waitpid(ed, NULL, 0);
		}
	}
	if (nb > 0)
	{
		kill(nb, SIGKILL);
		waitpid(nb, NULL, 0);
	}
	if (xvfb > 0)
	{
		kill(xvfb, SIGTERM);
		waitpid(xvfb, NULL, 0);
	}
	h.err = slurp(err);
	EXPECT_TRUE(built) << "the loop was not built, or the editor ended:\n" << h.err.substr(0, 3000);
	return h;
}

// The 60-s loop in memory cgroups of 256 MB, 1 GB and 4 GB: shortened to fit, said, every band of it built (no
// transform refused) and the tone played at its pitch, far above the noise beside it.
TEST(EditorXvfb, TheLongLoopInAMemoryCgroupIsHeardAtItsPitch)
{
#if defined(__SANITIZE_THREAD__)
	GTEST_SKIP()
	    << "ThreadSanitizer's shadow memory, which the cgroup counts, is several times the program's own; the "
	       "other builds run this";
#endif
	for (int64_t mb : {256, 1024, 4096})
	{
		SCOPED_TRACE(testing::Message() << mb << " MB");
#if defined(__SANITIZE_ADDRESS__)
		if (mb < 1024) continue; // the sanitizer's shadow of the editor alone takes most of 256 MB
#endif
		const loop_heard h = play_long_loop_in_cgroup(mb << 20, 0);
		if (!h.skip.empty()) GTEST_SKIP() << h.skip;
		RecordProperty("loop_seconds_" + std::to_string(mb), std::to_string(h.loop_sec));
		RecordProperty("pitch_" + std::to_string(mb), std::to_string(h.pitch));
		RecordProperty("peak_kib_" + std::to_string(mb), std::to_string(h.peak_kib));
		EXPECT_TRUE(h.editor_alive) << h.err.substr(0, 3000);
		EXPECT_GE(h.loop_sec, 0.5) << h.err.substr(0, 3000);
		EXPECT_LT(h.loop_sec, 60.) << h.err.substr(0, 3000);
		EXPECT_EQ(h.err.find("In fftf("), std::string::npos) << h.err.substr(0, 3000);
		EXPECT_EQ(h.err.find("does not fit"), std::string::npos) << h.err.substr(0, 3000);
		EXPECT_LT(fabs(12. * log2(h.pitch / 440.)), 0.5) << h.pitch << " Hz";
		EXPECT_GT(h.over_noise_db, 20.) << "dB of the tone over the noise at 1320 Hz";
	}
}

// A neighbour holding a quarter of a 4-GB cgroup beside the 60-s loop: the loop is shortened to what the cgroup
// leaves (said), every band built, and both processes live on.
TEST(EditorXvfb, TheLongLoopBesideANeighbourInItsCgroupLeavesBothAlive)
{
#if defined(__SANITIZE_THREAD__)
	GTEST_SKIP()
	    << "ThreadSanitizer's shadow memory, which the cgroup counts, is several times the program's own; the "
	       "other builds run this";
#endif
	const int64_t limit = (int64_t)4 << 30;
	const loop_heard h = play_long_loop_in_cgroup(limit, limit / 4);
	if (!h.skip.empty()) GTEST_SKIP() << h.skip;
	RecordProperty("loop_seconds", std::to_string(h.loop_sec));
	EXPECT_TRUE(h.editor_alive) << h.err.substr(0, 3000);
	EXPECT_TRUE(h.neighbour_alive) << "the neighbour was killed";
	EXPECT_GE(h.loop_sec, 0.5) << h.err.substr(0, 3000);
	EXPECT_LT(h.loop_sec * 44100 * 571 * 4, 0.75 * limit) << "the loop within what the neighbour leaves";
	EXPECT_EQ(h.err.find("In fftf("), std::string::npos) << h.err.substr(0, 3000);
	EXPECT_LT(fabs(12. * log2(h.pitch / 440.)), 0.5) << h.pitch << " Hz";
}

// The wakes (voluntary context switches) of process pid's threads named "llvmpipe-N", the software GL rasteriser
// that presents the window: each presentation wakes them, nothing else does. -1 when there are none.
long rasteriser_wakes(pid_t pid)
{
	long wakes = -1;
	std::error_code ec;
	for (const auto &t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
	{
		if (slurp(t.path().string() + "/comm").rfind("llvmpipe-", 0) != 0) continue;
		const std::string status = slurp(t.path().string() + "/status");
		const size_t at = status.find("\nvoluntary_ctxt_switches:");
		if (at != std::string::npos) wakes = std::max(wakes, 0L) + atol(status.c_str() + at + 26);
	}
	return wakes;
}

// A sound played, painted on with the fifth tool of the left column (the white spray) while it plays, and stopped
// with Space, the pointer left resting over the picture under the tool's cross beside the stopped play bar: the
// window settles (the stroke's redraw, the synthesis it restarts and their progress drawn) and then presents
// nothing, three seconds on end within the wait's bound, the presentations counted by the rasteriser's wakes.
TEST(EditorXvfb, AStoppedWindowUnderTheSprayCursorDrawsNothing)
{
	if (system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "no Xvfb or xdotool";
	x_editor x;
	if (!x.open("e2e_stopped_idle", 60.)) return;
	const std::string &dir = x.dir, &fbdir = x.fbdir, &history = x.history;
	const int display = x.display;
	const pid_t ed = x.ed, xvfb = x.xvfb;
	auto finish = [&] { x.finish(); };
	vn_x_place wp;
	if (!until([&] { return vn_x_geometry(display, &wp) && wp.w > 0; }, ed))
	{
		finish();
		FAIL() << "the window has no place";
	}
	// the controls laid out as the window lays them out at its size
	editor_controls controls;
	const std::string fonts = vn_test_source_dir() + "/app/resources/generated/gfx/font/";
	bitmap_font_t font16{};
	ASSERT_TRUE(font_load(&font16, (fonts + "font16.png").c_str(), (fonts + "font16_limits.png").c_str(), -7));
	const int bar = menu_bar_height(&font16);
	font_free(&font16);
	ASSERT_TRUE(controls.make());
	const int w0 = SCRN_W, h0 = SCRN_H;
	SCRN_W = wp.w, SCRN_H = wp.h - bar;
	after_res_change(ctrl, text, NULL);
	SCRN_W = w0, SCRN_H = h0;
	const control_t &tool = ctrl[18], &play = ctrl[CTRL_PLAY_PAUSE]; // the white spray: fifth down the column
	const int tool_x = tool.x + tool.hit_x, tool_y = tool.y + tool.hit_y + bar;
	// the Play button as it is drawn: its look changes with playback
	const std::string shot_path = fbdir + "/Xvfb_screen0";
	auto play_button = [&]
	{
		const vn_x_screen shot{wp.x, wp.y, slurp(shot_path)};
		std::vector<int64_t> px;
		for (int y = 0; y < play.h; y += 2)
			for (int x = 0; x < play.w; x += 2) px.push_back(shot.at({play.x + x, play.y + bar + y}));
		return px;
	};
	// a row of the picture a little below its top, from a fifth to a half of its width
	const int row = bar + WAVEFORM_H + 47 + 60, x0 = wp.w / 5, x1 = wp.w / 2;
	auto move = [&](int x, int y) { vn_x_move(display, {x, y}); };
	move(x0, row);
	vn_x_client(display, {"xdotool", "windowfocus", "--sync", vn_x_window(display)});
	const std::vector<int64_t> stopped = play_button();
	int tries = 0;
	// Space plays (pressed again until the button shows it)
	if (!until(
	        [&]
	        {
		        const std::vector<int64_t> now = play_button();
		        if (now != stopped && std::count(now.begin(), now.end(), -1) == 0) return true;
		        if (tries++ % 50 == 0) vn_x_client(display, {"xdotool", "key", "space"});
		        return false;
	        },
	        ed))
	{
		finish();
		FAIL() << "the sound does not play: " << slurp(dir + "/err.txt");
	}
	// the white spray chosen and a stroke painted across the picture while the sound plays (again until recorded)
	tries = 0;
	if (!until(
	        [&]
	        {
		        if (slurp(history).find("Draw white spray") != std::string::npos) return true;
		        if (tries++ % 50 != 0) return false;
		        move(tool_x, tool_y);
		        vn_x_client(display, {"xdotool", "click", "1"});
		        move(x0, row);
		        vn_x_client(display, {"xdotool", "mousedown", "1"});
		        for (int i = 1; i <= 8; i++) move(x0 + (x1 - x0) * i / 8, row + (i % 2) * 20);
		        vn_x_client(display, {"xdotool", "mouseup", "1"});
		        return false;
	        },
	        ed))
	{
		finish();
		FAIL() << "no stroke of the white spray: " << slurp(history);
	}
	const bool played_on = play_button() != stopped;
	// Space stops; the pointer rests over the picture, where the stroke ended. (A stop taken before the stroke has
	// ended lets the synthesis restart at its end put the play position back at the start: no bar is left to draw.)
	tries = 0;
	if (!until(
	        [&]
	        {
		        if (play_button() == stopped) return true;
		        if (tries++ % 50 == 0) vn_x_client(display, {"xdotool", "key", "space"});
		        return false;
	        },
	        ed))
	{
		finish();
		FAIL() << "the sound does not stop";
	}
	const long seen = rasteriser_wakes(ed); // the presentations so far
	long wakes = 0;
	auto quiet = [&]
	{
		const long before = rasteriser_wakes(ed);
		const auto from = std::chrono::steady_clock::now();
		while (std::chrono::steady_clock::now() - from < std::chrono::seconds(3)) usleep(50000);
		return (wakes = rasteriser_wakes(ed) - before) == 0;
	};
	const bool settled = seen > 0 && until(quiet, ed);
	int status = 0;
	const bool ended = term_editor_x(ed, xvfb, &status);
	EXPECT_TRUE(played_on) << "the sound ended before the stroke did";
	ASSERT_GT(seen, 0) << "no presentation seen: the window is not presented by a llvmpipe rasteriser";
	EXPECT_TRUE(settled) << "the stopped window goes on drawing: " << wakes << " rasteriser wakes in its last 3 s";
	ASSERT_TRUE(ended) << "the editor is still there after SIGTERM";
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir + "/err.txt");
}

} // namespace
