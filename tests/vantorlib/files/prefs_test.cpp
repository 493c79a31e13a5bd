#include "vantorlib/files/prefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_env.h"
#include "support/test_files.h"

namespace
{

std::string memory_text(const pref_file_t &pf)
{
	std::string s;
	for (int i = 0; i < pf.line_count; i++) s += std::string(pf.lines[i]) + "\n";
	return s;
}

// Names in the folder that aren't the given file (temporary files left behind).
std::vector<std::string> other_entries(const std::string &dir, const std::string &keep)
{
	std::vector<std::string> names;
	DIR *d = opendir(dir.c_str());
	if (d == NULL) return names;
	while (struct dirent *e = readdir(d))
	{
		std::string n = e->d_name;
		if (n != "." && n != ".." && n != keep) names.push_back(n);
	}
	closedir(d);
	return names;
}

struct PrefFile
{
	std::string dir, path;
	pref_file_t pf = {};

	explicit PrefFile(const std::string &initial = "", bool create = false)
	{
		dir = vn_test_tmpdir("prefs");
		path = dir + "/config.txt";
		if (create) vn_test_write_file(path, initial);
		pf = pref_set_file_by_path(path.c_str());
	}
	~PrefFile()
	{
		pref_file_save_wait();
		free_pref_file(&pf);
	}
	// The file on disk once every queued save is written
	std::string disk()
	{
		pref_file_save_wait();
		return vn_test_read_file(path);
	}
	// Runs f and tells whether it wrote the file
	template <typename F> bool writes(F f)
	{
		pref_file_save_wait();
		remove(path.c_str());
		f();
		pref_file_save_wait();
		bool wrote = vn_test_file_exists(path);
		if (!wrote) vn_test_write_file(path, memory_text(pf));
		return wrote;
	}
};

} // namespace

TEST(Prefs, InsertionSequenceFromMissingFile)
{
	PrefFile p;
	p.path = p.dir + "/new folder/config.txt"; // missing folder, created by the first save
	free_pref_file(&p.pf);
	p.pf = pref_set_file_by_path(p.path.c_str());
	ASSERT_EQ(p.pf.line_count, 0);

	EXPECT_STREQ(pref_get_string(&p.pf, "Glimmerquill", nullptr), nullptr); // a NULL default creates nothing
	EXPECT_EQ(p.pf.line_count, 0);

	EXPECT_TRUE(p.writes([&] { EXPECT_STREQ(pref_handle_string(&p.pf, "Glimmerquill", " ", "1.12", 0), "1.12"); }));
	EXPECT_TRUE(
	    p.writes([&] { EXPECT_EQ(pref_get_double(&p.pf, "Audio output:Sample rate", " Hz", 44100), 44100); }));
	EXPECT_EQ(p.disk(), "Glimmerquill 1.12\n\nAudio output\n\tSample rate: 44100 Hz\n");

	// Reads of stored values and sets to the same value write nothing
	EXPECT_FALSE(
	    p.writes([&] { EXPECT_EQ(pref_get_double(&p.pf, "Audio output:Sample rate", " Hz", 48000), 44100); }));
	EXPECT_FALSE(
	    p.writes([&] { EXPECT_STREQ(pref_handle_string(&p.pf, "Glimmerquill", " ", "1.13", 0), "1.12"); }));
	EXPECT_TRUE(
	    p.writes([&] { EXPECT_EQ(pref_set_double(&p.pf, "Audio output:Sample rate", " Hz", 48000), 48000); }));
	EXPECT_FALSE(p.writes([&] { pref_set_double(&p.pf, "Audio output:Sample rate", " Hz", 48000); }));

	EXPECT_EQ(pref_get_double(&p.pf, "Audio output:Buffer length", " samples", 1024), 1024);
	xy_t dim = pref_get_2val(&p.pf, "Interface:Window dimensions", "x", NULL, 1920, 1080);
	EXPECT_EQ(dim.x, 1920);
	EXPECT_EQ(dim.y, 1080);
	// A new name of an existing section goes before the empty line that ends it, a deeper one under its parent
	EXPECT_EQ(pref_get_onoff(&p.pf, "Audio output:Volume limiter", 1), 1);
	EXPECT_EQ(pref_get_double(&p.pf, "Audio output:Volume limiter:Threshold", " dB", -6), -6);
	xy_t fr = pref_get_2val(&p.pf, "Analysis:Frequency range", " - ", " Hz", 27.5, 20000);
	EXPECT_EQ(fr.x, 27.5);
	EXPECT_EQ(fr.y, 20000);
	EXPECT_STREQ(pref_set_onoff(&p.pf, "Interface:Window is maximised", 0), "off");

	const char *expected = "Glimmerquill 1.12\n"
	                       "\n"
	                       "Audio output\n"
	                       "\tSample rate: 48000 Hz\n"
	                       "\tBuffer length: 1024 samples\n"
	                       "\tVolume limiter: on\n"
	                       "\t\tThreshold: -6 dB\n"
	                       "\n"
	                       "Interface\n"
	                       "\tWindow dimensions: 1920x1080\n"
	                       "\tWindow is maximised: off\n"
	                       "\n"
	                       "Analysis\n"
	                       "\tFrequency range: 27.5 - 20000 Hz\n";
	EXPECT_EQ(memory_text(p.pf), expected);
	EXPECT_EQ(p.disk(), expected);

	// Loading it again gives the same lines and values
	pref_file_t again = pref_set_file_by_path(p.path.c_str());
	EXPECT_EQ(memory_text(again), expected);
	EXPECT_EQ(pref_get_double(&again, "Audio output:Volume limiter:Threshold", " dB", 0), -6);
	EXPECT_EQ(pref_get_onoff(&again, "Interface:Window is maximised", 1), 0);
	free_pref_file(&again);
}

// A component matches a whole name only, so settings whose names begin alike never overwrite each other.
TEST(Prefs, KeysMatchWholeNames)
{
	struct Case
	{
		const char *file;
		const char *expected;
	} cases[] = {
	    {"Audio output\n\tLive synthesis cursor rate: 20 times/second\n",
	     "Audio output\n\tLive synthesis cursor rate: 20 times/second\n\tLive synthesis: on\n"},
	    {"Audio output\n\tLive synthesis: on\n\tLive synthesis cursor rate: 20 times/second\n",
	     "Audio output\n\tLive synthesis: on\n\tLive synthesis cursor rate: 20 times/second\n"},
	    {"Audio output extra\n\tLive synthesis cursor rate: 20 times/second\n",
	     "Audio output extra\n\tLive synthesis cursor rate: 20 times/second\n\nAudio output\n"
	     "\tLive synthesis: on\n\tLive synthesis cursor rate: 30 times/second\n"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.file);
		PrefFile p(c.file, true);
		double want_rate = strstr(c.file, "extra") ? 30 : 20;
		EXPECT_EQ(pref_get_onoff(&p.pf, "Audio output:Live synthesis", 1), 1);
		EXPECT_EQ(pref_get_double(&p.pf, "Audio output:Live synthesis cursor rate", " times/second", 30),
		          want_rate);
		EXPECT_EQ(pref_get_onoff(&p.pf, "Audio output:Live synthesis", 0), 1);
		EXPECT_EQ(memory_text(p.pf), c.expected);
	}

	// A value line can head a block
	PrefFile p("Audio output\n\tVolume limiter: on\n\t\tThreshold: -3 dB\n\tVolume: 2\n", true);
	EXPECT_EQ(pref_get_double(&p.pf, "Audio output:Volume limiter:Threshold", " dB", -6), -3);
	EXPECT_EQ(pref_get_double(&p.pf, "Audio output:Volume", "", 5), 2);
	EXPECT_EQ(pref_find_loc(&p.pf, "Audio output:Volume limiter"), 1);
	EXPECT_EQ(pref_find_loc(&p.pf, "Audio output:Volume limiter:Threshold"), 2);
	EXPECT_EQ(p.pf.line_count, 4);
}

// Outside text: CR-LF ends, garbage values, a cut last line and a missing section read as the defaults.
TEST(Prefs, BadFileContentReadsAsDefaults)
{
	PrefFile p("Tool\r\n\tWidth: abc px\r\n\tName: yes\r\n\tRange: 5 - \r\n\tSpan: 50 - 15000 Hz\r\n"
	           "\tIntensity:\r\n\tShape: x\r\n\tCut",
	           true);
	EXPECT_EQ(pref_get_double(&p.pf, "Tool:Width", " px", 3), 3);
	EXPECT_FALSE(p.writes([&] { EXPECT_EQ(pref_get_onoff(&p.pf, "Tool:Name", 1), -1); }));
	xy_t r = pref_get_2val(&p.pf, "Tool:Range", " - ", "", 1, 2);
	EXPECT_EQ(r.x, 1);
	EXPECT_EQ(r.y, 2);
	xy_t s = pref_get_2val(&p.pf, "Tool:Span", " - ", " Hz", 1, 2);
	EXPECT_EQ(s.x, 50);
	EXPECT_EQ(s.y, 15000);
	EXPECT_EQ(pref_get_double(&p.pf, "Tool:Intensity", "%", 100), 100);
	EXPECT_STREQ(pref_get_string(&p.pf, "Tool:Shape", "circle"), "x");
	EXPECT_EQ(pref_get_double(&p.pf, "Tool:Cut", "", 7), 7);
	EXPECT_EQ(pref_get_double(&p.pf, "Missing:Value", "", 8), 8);

	const char *expected = "Tool\n\tWidth: 3 px\n\tName: yes\n\tRange: 1 - 2\n\tSpan: 50 - 15000 Hz\n"
	                       "\tIntensity: 100%\n\tShape: x\n\tCut: 7\n\nMissing\n\tValue: 8\n";
	EXPECT_EQ(memory_text(p.pf), expected);
	EXPECT_EQ(p.disk(), expected);

	// Zero bytes and a lone CR at the end don't cut or spoil the text
	vn_test_write_file(p.path, std::string("A\n\tx: 1\n\0\tgarbage\nB\n\ty: on\r", 27));
	pref_file_load(&p.pf);
	EXPECT_EQ(pref_get_double(&p.pf, "A:x", "", 0), 1);
	EXPECT_EQ(pref_get_onoff(&p.pf, "B:y", 0), 1);
	EXPECT_EQ(p.pf.line_count, 5);
}

// What the program writes reads back without a word: every unit it writes numbers with, its pairs, and the unit
// left out, written by hand in other spacing or case or in the short names of the command language.
TEST(Prefs, WrittenValuesReadBackSilently)
{
	const char *const units[] = {
	    " Hz", " samples", " times/second", " px", "%", " harmonics", " pixels/octave", " pixels/second",
	    "",    " MB",      " dB",           " sec"};
	const double values[] = {44100., 0.1, 1e6, -6., 2.3, 0.};
	auto key = [&](size_t u, size_t k) { return "Units:" + std::to_string(u) + " " + std::to_string(k); };
	PrefFile p;
	for (size_t u = 0; u < std::size(units); u++)
		for (size_t k = 0; k < std::size(values); k++)
			pref_set_double(&p.pf, key(u, k).c_str(), units[u], values[k]);
	pref_set_2val(&p.pf, "Pairs:Frequency range", " - ", " Hz", 0.01, 1e6);
	pref_set_2val(&p.pf, "Pairs:Window dimensions", "x", "", 1920, 1080);
	p.disk();

	PrefFile by_hand("Typed\n\tRate:48000\n\tTime resolution: 100 px/s\n\tPitch resolution: 60 PX/Octave\n"
	                 "\tIntensity: 25 %\n\tLoop: 2 s \n\tRange: 27.5 -  20000hz\n",
	                 true);
	pref_file_t again = pref_set_file_by_path(p.path.c_str());
	testing::internal::CaptureStderr();
	for (size_t u = 0; u < std::size(units); u++)
		for (size_t k = 0; k < std::size(values); k++)
			EXPECT_EQ(pref_get_double(&again, key(u, k).c_str(), units[u], 7.), values[k]) << units[u];
	const xy_t range = pref_get_2val(&again, "Pairs:Frequency range", " - ", " Hz", 1, 2);
	const xy_t dim = pref_get_2val(&again, "Pairs:Window dimensions", "x", "", 1, 2);
	EXPECT_EQ(pref_get_double(&by_hand.pf, "Typed:Rate", " Hz", 1), 48000);
	EXPECT_EQ(pref_get_double(&by_hand.pf, "Typed:Time resolution", " pixels/second", 1), 100);
	EXPECT_EQ(pref_get_double(&by_hand.pf, "Typed:Pitch resolution", " pixels/octave", 1), 60);
	EXPECT_EQ(pref_get_double(&by_hand.pf, "Typed:Intensity", "%", 1), 25);
	EXPECT_EQ(pref_get_double(&by_hand.pf, "Typed:Loop", " sec", 1), 2);
	const xy_t typed = pref_get_2val(&by_hand.pf, "Typed:Range", " - ", " Hz", 1, 2);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(range.x, 0.01);
	EXPECT_EQ(range.y, 1e6);
	EXPECT_EQ(dim.x, 1920);
	EXPECT_EQ(dim.y, 1080);
	EXPECT_EQ(typed.x, 27.5);
	EXPECT_EQ(typed.y, 20000);
	EXPECT_EQ(memory_text(again), p.disk()); // nothing rewritten
	free_pref_file(&again);
}

// A number followed by anything but its unit is unreadable: the default takes its place and is said.
TEST(Prefs, TrailingTextIsReplacedAndSaid)
{
	struct Case
	{
		const char *stored, *unit, *said, *written;
	};
	const Case cases[] = {
	    {"1O0 pixels/octave", " pixels/octave", "\"1O0 pixels/octave\" of \"A:v\" is not a number, 60 is used",
	     "60 pixels/octave"},
	    {"100,5 pixels/octave", " pixels/octave", "\"100,5 pixels/octave\" of \"A:v\" is not a number, 60 is used",
	     "60 pixels/octave"},
	    {"48000abc Hz", " Hz", "\"48000abc Hz\" of \"A:v\" is not a number, 60 is used", "60 Hz"},
	    {"1\xc0\xaf"
	     "00 pixels/second",
	     " pixels/second",
	     "\"1\xc0\xaf"
	     "00 pixels/second\" of \"A:v\" is not a number, 60 is used",
	     "60 pixels/second"},
	    {"0x1p pixels/octave", " pixels/octave", "\"0x1p pixels/octave\" of \"A:v\" is not a number, 60 is used",
	     "60 pixels/octave"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.stored);
		PrefFile p(std::string("A\n\tv: ") + c.stored + "\n", true);
		testing::internal::CaptureStderr();
		EXPECT_EQ(pref_get_double(&p.pf, "A:v", c.unit, 60), 60);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Configuration value ") + c.said + "\n");
		EXPECT_EQ(p.disk(), std::string("A\n\tv: ") + c.written + "\n");
	}

	// Pairs: anything but the separator between the numbers, or but the suffix after them
	const char *const pairs[] = {"-5x-5 Hz", "27.5x - 20000 Hz", "27.5 - 20000xyz Hz", "0x - 0x Hz",
	                             "27.5 - 20000 Hz 5"};
	for (const char *stored : pairs)
	{
		SCOPED_TRACE(stored);
		PrefFile p(std::string("A\n\tr: ") + stored + "\n", true);
		testing::internal::CaptureStderr();
		const xy_t r = pref_get_2val(&p.pf, "A:r", " - ", " Hz", 27.5, 20000);
		EXPECT_EQ(testing::internal::GetCapturedStderr(),
		          std::string("Configuration value \"") + stored +
		              "\" of \"A:r\" is not two numbers, 27.5 - 20000 Hz is used\n");
		EXPECT_EQ(r.x, 27.5);
		EXPECT_EQ(r.y, 20000);
		EXPECT_EQ(p.disk(), "A\n\tr: 27.5 - 20000 Hz\n");
	}
}

// Text parsed from memory gives the lines that loading the same bytes from a file gives; the path is kept.
TEST(Prefs, LoadFromMemoryMatchesFile)
{
	struct
	{
		std::string text, lines;
	} cases[] = {
	    {"", ""},
	    {"A\n\tx: 1\n", "A\n\tx: 1\n"},
	    {"A\r\n\tx: 1\r\n\r\nB", "A\n\tx: 1\n\nB\n"},
	    {std::string("A\0\n\t\0x: 1\r\0\n", 12), "A\n\tx: 1\r\n"}, // zero bytes go after the CR-LF pairs
	    {"A\r\r\n\rB\r", "A\r\n\rB\n"},
	    {"\n\n", "\n\n"},
	};
	PrefFile p;
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.lines);
		vn_test_write_file(p.path, c.text);
		pref_file_load(&p.pf);
		EXPECT_EQ(memory_text(p.pf), c.lines);

		pref_file_t m = {};
		m.path = strdup("kept");
		pref_file_load_mem(&m, c.text.data(), c.text.size());
		EXPECT_STREQ(m.path, "kept");
		EXPECT_EQ(memory_text(m), c.lines);
		free_pref_file(&m);
	}

	pref_file_t m = {};
	pref_file_load_mem(&m, NULL, 5);
	EXPECT_NE(m.lines, nullptr);
	EXPECT_EQ(m.line_count, 0);
	free_pref_file(&m);
}

TEST(Prefs, UninitialisedFileAndBadKeys)
{
	pref_file_t pf = {};
	EXPECT_TRUE(std::isnan(pref_get_double(&pf, "A:b", "", 1)));
	EXPECT_EQ(pref_get_string(&pf, "A:b", "x"), nullptr);
	EXPECT_EQ(pref_get_onoff(&pf, "A:b", 1), -1);
	EXPECT_TRUE(std::isnan(pref_get_2val(&pf, "A:b", "x", "", 1, 2).x));
	EXPECT_EQ(pref_find_loc(&pf, "A:b"), -2);
	EXPECT_EQ(pref_file_save(&pf), 0);

	PrefFile p("\n\nA\n", true);
	EXPECT_TRUE(std::isnan(pref_get_double(&p.pf, "", "", 1))); // never lands on an empty line
	EXPECT_EQ(memory_text(p.pf), "\n\nA\n");
}

// Many changes from two threads: every call is serialised and the last save holds the last lines.
TEST(Prefs, ConcurrentSetsEndWithFileEqualToMemory)
{
	PrefFile p;
	const int n = 150;
	auto worker = [&](int t)
	{
		char key[64];
		for (int i = 0; i < n; i++)
		{
			snprintf(key, sizeof key, "Thread %d:Value %d", t, i % 40);
			EXPECT_EQ(pref_set_double(&p.pf, key, " px", i), i);
			EXPECT_EQ(pref_get_double(&p.pf, "Shared:Limiter threshold", " dB", -6), -6);
			pref_get_onoff(&p.pf, "Shared:Limiter", 1);
		}
	};
	std::thread a(worker, 0), b(worker, 1);
	a.join();
	b.join();

	EXPECT_EQ(p.disk(), memory_text(p.pf));
	pref_file_t again = pref_set_file_by_path(p.path.c_str());
	EXPECT_EQ(memory_text(again), memory_text(p.pf));
	for (int t = 0; t < 2; t++)
		for (int k = 0; k < 40; k++)
		{
			char key[64];
			snprintf(key, sizeof key, "Thread %d:Value %d", t, k);
			int last = n - 1 - ((n - 1 - k) % 40);
			EXPECT_EQ(pref_get_double(&again, key, " px", -1), last) << key;
		}
	free_pref_file(&again);
	EXPECT_TRUE(other_entries(p.dir, "config.txt").empty());
}

// A save that fails in the middle (here the file-size limit stands in for a full disk) leaves the old file
// whole and no temporary file behind.
TEST(Prefs, FailedSaveKeepsOldFile)
{
	const std::string old_text = "A\n\tb: 1\n";
	PrefFile p(old_text, true);

	struct rlimit old_limit;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
	void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
	struct rlimit small = old_limit;
	small.rlim_cur = 64;
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

	std::string long_value(500, 'v');
	pref_set_string(&p.pf, "A:long", long_value.c_str());
	pref_file_save_wait();
	int sync_result = pref_file_save(&p.pf);

	setrlimit(RLIMIT_FSIZE, &old_limit);
	signal(SIGXFSZ, old_handler);

	EXPECT_EQ(sync_result, 0);
	EXPECT_EQ(vn_test_read_file(p.path), old_text);
	EXPECT_TRUE(other_entries(p.dir, "config.txt").empty());
	EXPECT_STREQ(pref_get_string(&p.pf, "A:long", ""), long_value.c_str()); // memory keeps the change

	// The next change saves everything
	pref_set_double(&p.pf, "A:b", "", 2);
	EXPECT_EQ(p.disk(), "A\n\tb: 2\n\tlong: " + long_value + "\n");
	EXPECT_EQ(pref_file_save(&p.pf), 1);
}

// Saves that keep failing are said once, and again only after one has worked; a symbolic link in the file's place
// is written through when it is the user's own link to a file of the user's own, else said and never written.
TEST(Prefs, FailingSavesAreSaidOnceAndOnlyTheUsersOwnLinkIsWrittenThrough)
{
	PrefFile p("A\n\tb: 1\n", true);
	auto count = [](const std::string &said, const std::string &what)
	{
		int n = 0;
		for (size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1)) n++;
		return n;
	};
	const std::string failed = "File '" + p.path + "' couldn't be written";

	struct rlimit old_limit;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
	void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
	struct rlimit small = old_limit;
	small.rlim_cur = 16;
	const std::string long_value(100, 'v');
	// stderr into a pipe, which the size limit does not bound
	int pipe_fds[2];
	ASSERT_EQ(pipe(pipe_fds), 0);
	const int saved_stderr = dup(2);
	ASSERT_EQ(dup2(pipe_fds[1], 2), 2);
	for (int round = 0; round < 2; round++)
	{
		ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
		for (int i = 0; i < 12; i++)
		{
			pref_set_string(&p.pf, "A:long", (long_value + std::to_string(i)).c_str());
			pref_file_save_wait();
		}
		EXPECT_EQ(pref_file_save(&p.pf), 0);
		setrlimit(RLIMIT_FSIZE, &old_limit);
		EXPECT_EQ(pref_file_save(&p.pf), 1);
	}
	signal(SIGXFSZ, old_handler);
	dup2(saved_stderr, 2);
	close(saved_stderr);
	close(pipe_fds[1]);
	std::string said;
	char buf[4096];
	for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) said.append(buf, (size_t)n);
	close(pipe_fds[0]);
	EXPECT_EQ(count(said, failed), 2) << said;
	EXPECT_EQ(count(said, "File too large"), 2) << said;

	// a link to nothing, or one another user planted, is said and never written through
	const std::string outside = p.dir + "/outside.txt", missing = p.dir + "/missing.txt";
	vn_test_write_file(outside, "the user's own notes\n");
	struct refused_link
	{
		std::string target;
		bool planted;
		const char *why;
	};
	for (const refused_link &c : {refused_link{missing, false, "it is a symbolic link to nothing"},
	                              refused_link{outside, true, "it is a symbolic link that another user owns"}})
	{
		SCOPED_TRACE(c.target);
		if (c.planted && geteuid() != 0) continue; // only root can make a link that another user owns
		ASSERT_EQ(unlink(p.path.c_str()), 0);
		ASSERT_EQ(symlink(c.target.c_str(), p.path.c_str()), 0);
		if (c.planted)
		{
			ASSERT_EQ(lchown(p.path.c_str(), 65534, 65534), 0) << strerror(errno);
		}
		testing::internal::CaptureStderr();
		for (int i = 0; i < 5; i++) pref_set_double(&p.pf, "A:b", "", i);
		EXPECT_EQ(pref_file_save(&p.pf), 0);
		const std::string linked = testing::internal::GetCapturedStderr();
		EXPECT_EQ(linked, failed + ": " + c.why + "\n");
		struct stat st;
		ASSERT_EQ(lstat(p.path.c_str(), &st), 0);
		EXPECT_TRUE(S_ISLNK(st.st_mode));
		ASSERT_EQ(unlink(p.path.c_str()), 0);
		EXPECT_EQ(pref_file_save(&p.pf), 1); // a file of its own again
	}
	EXPECT_EQ(vn_test_read_file(outside), "the user's own notes\n");
	EXPECT_FALSE(vn_test_file_exists(missing));
	EXPECT_EQ(p.disk(), "A\n\tb: 4\n\tlong: " + long_value + "11\n");

	// the user's own link (a dotfiles manager's) is written through, and stays a link
	ASSERT_EQ(unlink(p.path.c_str()), 0);
	ASSERT_EQ(symlink(outside.c_str(), p.path.c_str()), 0);
	pref_set_double(&p.pf, "A:b", "", 7);
	EXPECT_EQ(pref_file_save(&p.pf), 1);
	struct stat st;
	ASSERT_EQ(lstat(p.path.c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	EXPECT_EQ(vn_test_read_file(outside), "A\n\tb: 7\n\tlong: " + long_value + "11\n");
}

// Changes made just before the program exits still reach the disk: many files are queued, then exit().
TEST(Prefs, PendingSavesFinishAtExit)
{
	std::string dir = vn_test_tmpdir("prefs-exit");
	const int files = 60;
	EXPECT_EXIT(
	    {
		    for (int f = 0; f < files; f++)
		    {
			    std::string path = dir + "/config" + std::to_string(f) + ".txt";
			    pref_file_t pf = pref_set_file_by_path(path.c_str());
			    for (int i = 0; i <= 5; i++) pref_set_double(&pf, "Exit:Value", "", i);
			    free_pref_file(&pf);
		    }
		    exit(0);
	    },
	    ::testing::ExitedWithCode(0), "");
	for (int f = 0; f < files; f++)
		EXPECT_EQ(vn_test_read_file(dir + "/config" + std::to_string(f) + ".txt"), "Exit\n\tValue: 5\n") << f;
}

// A settings file that another user could have put in place (here reached through a folder that everyone may write
// to) is read by the rule it is written by: nothing of it is used, that is said once on stderr and for a window, and
// it is never written over in that session. A link to the null device keeps nothing, and says nothing.
TEST(Prefs, AFileTheWalkRefusesIsNeitherReadNorWrittenOver)
{
	const std::string dir = vn_test_tmpdir("prefs_refused"), open = dir + "/open", path = dir + "/config.txt";
	ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
	ASSERT_EQ(chmod(open.c_str(), 0777), 0);
	const std::string planted = "A\n\tb: 33\n";
	vn_test_write_file(open + "/config.txt", planted);
	ASSERT_EQ(symlink((open + "/config.txt").c_str(), path.c_str()), 0);
	char box[8192];
	while (pref_save_failure_take(box, sizeof box))
	{
	}
	testing::internal::CaptureStderr();
	pref_file_t pf = pref_set_file_by_path(path.c_str());
	EXPECT_EQ(pref_get_double(&pf, "A:b", "", 1.), 1.);
	pref_set_double(&pf, "A:c", "", 2.);
	EXPECT_EQ(pref_file_save(&pf), 0);
	pref_file_save_wait();
	const std::string said = testing::internal::GetCapturedStderr();
	EXPECT_EQ(said, "The settings file " + path + " cannot be used (it leads through " + open +
	                    ", a folder that another user may write to): the default settings are used and not kept\n");
	ASSERT_EQ(pref_save_failure_take(box, sizeof box), 1);
	EXPECT_EQ(std::string(box).rfind("The settings file " + path + " cannot be written. It leads through " + open +
	                                     ", a folder that another user may write to.\n\nNothing of it is read",
	                                 0),
	          0u)
	    << box;
	EXPECT_EQ(pref_save_failure_take(box, sizeof box), 0);
	EXPECT_EQ(vn_test_read_file(open + "/config.txt"), planted);
	free_pref_file(&pf);

	ASSERT_EQ(unlink(path.c_str()), 0);
	ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
	testing::internal::CaptureStderr();
	pf = pref_set_file_by_path(path.c_str());
	EXPECT_EQ(pref_get_double(&pf, "A:b", "", 1.), 1.);
	EXPECT_EQ(pref_file_save(&pf), 1);
	pref_file_save_wait();
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(pref_save_failure_take(box, sizeof box), 0);
	free_pref_file(&pf);
}
