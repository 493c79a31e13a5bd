// Hostile and damaged files: each is refused (or read) at a small cost with a message that says why.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/interp_fixture.h"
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

// Runs case index (none when -1) in a fresh run of this program, whose allocator keeps no freed memory aside; its
// peak resident size in KiB (-1 when it failed), and what it said.
long child_peak_kib(int index, std::string *said)
{
	const std::string out = vn_test_tmpdir("hostile") + "/said.txt";
	const pid_t pid = fork();
	if (pid == 0)
	{
		char self[4096];
		const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
		if (n <= 0) _exit(126);
		self[n] = 0;
		setenv("VN_HOSTILE_CASE", std::to_string(index).c_str(), 1);
		setenv("VN_HOSTILE_SAID", out.c_str(), 1);
		const char *asan = getenv("ASAN_OPTIONS");
		setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":quarantine_size_mb=0:detect_leaks=0").c_str(),
		       1);
		if (!freopen("/dev/null", "w", stdout)) _exit(126);
		execl(self, self, "--gtest_filter=HostileFiles.DISABLED_OneCase", "--gtest_also_run_disabled_tests",
		      (char *)NULL);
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
