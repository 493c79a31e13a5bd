// Hostile and damaged files: each is refused (or read) at a small cost with a message that says why.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/archive.h"
#include "support/hostile_inputs.h"
#include "support/interp_fixture.h"
#include "support/recorded_history.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/files/sound_read.h"
#include "vantorlib/graphics/image_decode.h"

namespace
{
enum how_t
{
	IMAGE_READER, // the library's image decoder, which knows formats by their content
	OPEN_LINE,    // an "Open" line of the command language, as a project file or the console gives it
	REPLAY,       // the whole file replayed as a project from elsewhere
};

struct hostile_case
{
	const char *file;
	how_t how;
	const char *reason; // a word the message must hold
};

std::string fixture(const char *name) { return vn_test_source_dir() + "/tests/fixtures/hostile/" + name; }

// What one case said, run in this process: the last error, or the interpreter's report.
std::string run_case(const hostile_case &c)
{
	vn_clear_last_error();
	const std::string path = fixture(c.file);
	if (c.how == IMAGE_READER)
	{
		raster_t r = load_image_lib(NULL, path.c_str(), RASTER_MODE_SRGB);
		const bool got = r.srgb != NULL || r.frgb != NULL;
		free_raster(&r);
		if (got) return "read";
		return vn_last_error_text();
	}
	interp_fixture f;
	f.run("Dimensions 40 px x 30 px");
	f.run("New layer \"a\"");
	testing::internal::CaptureStderr();
	if (c.how == OPEN_LINE)
	{
		f.run("Open \"" + path + "\"");
		loaded_file_reception(f.s);
	}
	else
		replay_file(path.c_str(), f.s, f.title, &f.redraw, LINES_FROM_ELSEWHERE);
	const std::string err = testing::internal::GetCapturedStderr();
	// The document is as it was
	const std::string changed = f.doc.width != 40 || f.doc.height != 30 ? "the document changed " : "";
	return changed + err + vn_last_error_text();
}

const hostile_case hostile_cases[] = {
    {"fits-65M-pixels-in-36-bytes.fits", IMAGE_READER, "BITPIX"},
    {"fits-oom-36-bytes.fits", IMAGE_READER, "BITPIX"},
    {"png-2GB-chunk-in-49-bytes.png", IMAGE_READER, "PNG chunk"},
    {"jpeg-fill-bytes-before-start-103-bytes.jpg", IMAGE_READER, "couldn't be decoded"},
    {"tiff-oom-a.tif", OPEN_LINE, "TIFF"},
    {"tiff-oom-b.tif", OPEN_LINE, "TIFF"},
    {"tiff-9s-to-read.tif", OPEN_LINE, "TIFF"},
    {"project-oom-123-bytes.gqa", REPLAY, "not a regular file"},
    {"ogg-leak.ogg", OPEN_LINE, "Ogg Vorbis"},
    {"flac-silent-frames-bomb.flac", OPEN_LINE, "FLAC"},
    {"ogg-silent-packets-bomb.ogg", OPEN_LINE, "Ogg Vorbis"},
};
constexpr int hostile_count = (int)(sizeof hostile_cases / sizeof hostile_cases[0]);

// Runs case index (none when -1) of the test named by filter in a fresh run of this program, whose allocator keeps
// no freed memory aside, on two processors at most, with env set; its peak resident size in KiB (-1 when it failed, or
// ran beyond 300 s, a bound only a hang reaches), and what it said.
long child_peak_kib(int index, std::string *said, const char *filter = "HostileFiles.DISABLED_OneCase",
                    const std::vector<std::pair<std::string, std::string>> &env = {})
{
	const std::string out = vn_test_tmpdir("hostile") + "/said.txt";
	const pid_t pid = fork();
	if (pid == 0)
	{
		char self[4096];
		const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
		if (n <= 0) _exit(126);
		self[n] = 0;
		alarm(300);
		vn_test_at_most_cpus(2); // the analysis' scratch and its time check count every core it may use
		for (auto &e : env) setenv(e.first.c_str(), e.second.c_str(), 1);
		setenv("VN_HOSTILE_CASE", std::to_string(index).c_str(), 1);
		setenv("VN_HOSTILE_SAID", out.c_str(), 1);
		const char *asan = getenv("ASAN_OPTIONS");
		setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":quarantine_size_mb=0:detect_leaks=0").c_str(),
		       1);
		if (!freopen("/dev/null", "w", stdout)) _exit(126);
		const std::string f = std::string("--gtest_filter=") + filter;
		execl(self, self, f.c_str(), "--gtest_also_run_disabled_tests", (char *)NULL);
		_exit(127);
	}
	int status = 0;
	struct rusage ru = {};
	if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
	*said = vn_test_read_file(out);
	return ru.ru_maxrss;
}
} // namespace

// One case, run by child_peak_kib in a process of its own.
TEST(HostileFiles, DISABLED_OneCase)
{
	const char *index = getenv("VN_HOSTILE_CASE"), *said = getenv("VN_HOSTILE_SAID");
	ASSERT_TRUE(index && said);
	const int i = atoi(index);
	vn_test_write_file(said, i >= 0 && i < hostile_count ? run_case(hostile_cases[i]) : std::string());
}

TEST(HostileFiles, EachIsRefusedWithAMessageAndLittleMemory)
{
	std::string idle;
	const long base = child_peak_kib(-1, &idle);
	ASSERT_GT(base, 0);
	for (int i = 0; i < hostile_count; i++)
	{
		const hostile_case &c = hostile_cases[i];
		SCOPED_TRACE(c.file);
		std::string said;
		const long peak = child_peak_kib(i, &said);
		ASSERT_GT(peak, 0) << "the child failed";
		EXPECT_LT(peak - base, 100 * 1024) << "KiB beyond an idle run";
		EXPECT_NE(said, "read");
		EXPECT_NE(said.find(c.reason), std::string::npos) << said;
		EXPECT_EQ(said.find("the document changed"), std::string::npos) << said;
	}
}

// A folder, a device and a pipe are refused at once, without reading them.
TEST(HostileFiles, SpecialFilesAreRefused)
{
	const std::string dir = vn_test_tmpdir("special");
	const std::string fifo = dir + "/pipe.wav";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	for (const std::string &p : {dir, std::string("/dev/zero"), fifo})
	{
		SCOPED_TRACE(p);
		vn_clear_last_error();
		size_t size = 1;
		EXPECT_EQ(load_raw_file(p.c_str(), &size), nullptr);
		EXPECT_EQ(size, 0u);
		EXPECT_EQ(vn_last_error_class(), VN_ERR_UNSUPPORTED);
		EXPECT_NE(std::string(vn_last_error_text()).find(p), std::string::npos);
	}
}

// A damaged Ogg stream is refused and leaves nothing allocated behind (the leak checker runs at exit).
TEST(HostileFiles, DamagedOggLeavesNoLeak)
{
	const std::vector<uint8_t> data = vn_test_read_bytes(fixture("ogg-leak.ogg"));
	ASSERT_FALSE(data.empty());
	int channels = 0, rate = 0;
	float *out = NULL;
	stb_vorbis_decode_memory_fl32(data.data(), (int)data.size(), &channels, &rate, &out);
	free(out);
}

// A project file named by an "Open" or "Import" line is refused with a message, not dropped in silence.
TEST(HostileFiles, ProjectOpenedFromALineIsRefusedAloud)
{
	interp_fixture f;
	f.run("Dimensions 4 px x 3 px");
	const std::string other = vn_test_write_file(f.dir, "other.gqa", "Glimmerquill Archive v1.2.3\nQuit\n");
	for (const char *word : {"Open", "Import"})
	{
		testing::internal::CaptureStderr();
		f.run(std::string(word) + " \"" + other + "\"");
		EXPECT_NE(testing::internal::GetCapturedStderr().find("is a project file"), std::string::npos) << word;
		EXPECT_EQ(f.s->loader.path[0], 0) << word;
	}
	EXPECT_EQ(key[KEY_QUIT].load(), 0);
}

// One hand-made project replayed as the editor replays a file it is given, run by child_peak_kib.
TEST(HostileFiles, DISABLED_OneInput)
{
	const char *index = getenv("VN_HOSTILE_CASE"), *said = getenv("VN_HOSTILE_SAID"),
	           *dir = getenv("VN_HOSTILE_DIR");
	ASSERT_TRUE(index && said && dir);
	interp_fixture f;
	own_history h(f.dir, false);
	testing::internal::CaptureStderr();
	if (const char *prefs = hostile_inputs[atoi(index)].prefs)
	{
		// the case's preferences read as at start-up, into the analysis settings a load takes
		const std::string cfg = vn_test_write_file(vn_test_tmpdir("hostile_prefs"), "config.txt",
		                                           std::string("Glimmerquill 1.12\n") + prefs);
		pref_def = pref_set_file_by_path(cfg.c_str());
		config_load();
		f.s->anal_params = {MIN_FREQ, MAX_FREQ, ANAL_PPS, TRANSITION_PPS, ANAL_BPO, MIN_BPO, ANAL_LOGBASE};
		sanitize_analysis_params(&f.s->anal_params);
	}
	load_archive((std::string(dir) + "/" + getenv("VN_HOSTILE_PROJECT")).c_str(), f.s, f.title, NULL, &f.redraw,
	             LINES_FROM_ELSEWHERE);
	vn_test_write_file(said, testing::internal::GetCapturedStderr());
}

class HostileInputs : public testing::TestWithParam<int>
{
};

// The hand-made projects through the replay of a file from elsewhere: a message for each, little memory, and
// nothing in the project's folder changed but the file it saves.
TEST_P(HostileInputs, ReplayedAreRefusedAloud)
{
	if (hostile_input_in_data_folder(GetParam())) GTEST_SKIP() << "only the program's start meets its data folder";
	std::string idle;
	const long base = child_peak_kib(-1, &idle);
	ASSERT_GT(base, 0);
	const hostile_input &c = hostile_inputs[GetParam()];
	const std::string dir = vn_test_tmpdir("hostile_input");
	const std::string project = make_hostile_input(GetParam(), dir);
	const std::string before = hostile_folder_listing(dir);
	std::vector<std::pair<std::string, std::string>> env = {{"VN_HOSTILE_DIR", dir},
	                                                        {"VN_HOSTILE_PROJECT", project}};
	if (c.small_memory) env.push_back({"VN_PHYSICAL_MEMORY", std::to_string(HOSTILE_MEMORY_BYTES)});
	std::string said;
	const long peak = child_peak_kib(GetParam(), &said, "HostileFiles.DISABLED_OneInput", env);
	ASSERT_GT(peak, 0) << "the child failed";
	EXPECT_LT(peak - base, vn_test_memory_factor * (c.max_kib ? c.max_kib : 400 * 1024))
	    << "KiB beyond an idle run";
	EXPECT_NE(said.find(c.reason), std::string::npos) << said.substr(0, 2000);
	if (c.prefs_after && !c.reason[0])
	{
		EXPECT_EQ(said.find("Configuration value"), std::string::npos) << said;
	}
	EXPECT_LT(said.size(), 100000u) << "a flood of messages";
	if (c.saved)
	{
		const std::string saved = vn_test_read_file(dir + "/out.gqa");
		EXPECT_NE(saved.find(c.saved), std::string::npos) << saved.substr(0, 2000);
	}
	std::string after = hostile_folder_listing(dir);
	const size_t at = after.find("out.gqa ");
	EXPECT_NE(at, std::string::npos) << "the project's own Save did not run";
	if (at != std::string::npos) after.erase(at, after.find('\n', at) - at + 1);
	EXPECT_EQ(after, before);
	std::error_code ec;
	std::filesystem::remove_all(dir, ec); // the large inputs
}

INSTANTIATE_TEST_SUITE_P(HandMade, HostileInputs, testing::Range(0, hostile_input_count),
                         [](const testing::TestParamInfo<int> &i)
                         {
	                         std::string n = hostile_inputs[i.param].name;
	                         std::replace(n.begin(), n.end(), '-', '_');
	                         return n;
                         });

// Every row expects something a wrong run would not show: a message, the setting used, the project saved, or (the
// data folder's rows) what the batch leaves in that folder.
TEST(HostileTable, EveryRowHasAnExpectationThatCanFail)
{
	for (int i = 0; i < hostile_input_count; i++)
	{
		const hostile_input &c = hostile_inputs[i];
		EXPECT_TRUE(c.reason[0] || c.prefs_after || c.saved || hostile_input_in_data_folder(i)) << c.name;
	}
}
