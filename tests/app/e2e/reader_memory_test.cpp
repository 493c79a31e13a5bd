// The real editor reading large sounds within a memory limit: a sound opens or is refused in words, never killed
// for what the reading takes; a save writes the file or says why, leaving nothing half-written; a WAV streamed by a
// recorder (sizes left 0xFFFFFFFF) opens whole and unsaid.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <vector>

#include "support/editor_run.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "vantorlib/files/sound_test_helpers.h"

namespace
{

// A PCM file: seconds of a 440 Hz tone in every channel (or a sparse file of silence where the sound is to be
// refused before it is read), as a WAV or an AIFF of 16 or 24 bits, with a LIST chunk of list_bytes before the
// data; a WAV's RIFF and data sizes may be set to what a streaming recorder leaves.
struct pcm_fixture
{
	bool aiff = false;
	int channels = 1, rate = 44100, bits = 16;
	double seconds = 1.;
	size_t list_bytes = 0;
	bool tone = true;
	int64_t riff_size = -1, data_size = -1; // -1: the true sizes
};

// Writes the fixture; false when it could not be written whole.
bool write_pcm(const std::string &path, const pcm_fixture &f)
{
	const int b = f.bits / 8;
	const uint64_t frames = (uint64_t)llround(f.seconds * f.rate);
	const uint64_t data = frames * f.channels * b;
	bytes_t h;
	if (f.aiff)
	{
		put_str(h, "FORM");
		put_be(h, 4 + 26 + 16 + data, 4);
		put_str(h, "AIFFCOMM");
		put_be(h, 18, 4);
		put_be(h, f.channels, 2);
		put_be(h, frames, 4);
		put_be(h, f.bits, 2);
		put_bytes(h, ext80((uint32_t)f.rate));
		put_str(h, "SSND");
		put_be(h, data + 8, 4);
		put_be(h, 0, 8);
	}
	else
	{
		put_str(h, "RIFF");
		put_le(h, f.riff_size >= 0 ? (uint64_t)f.riff_size : 36 + (f.list_bytes ? 8 + f.list_bytes : 0) + data,
		       4);
		put_str(h, "WAVEfmt ");
		put_le(h, 16, 4);
		put_le(h, 1, 2);
		put_le(h, f.channels, 2);
		put_le(h, f.rate, 4);
		put_le(h, (uint64_t)f.rate * f.channels * b, 4);
		put_le(h, f.channels * b, 2);
		put_le(h, f.bits, 2);
		if (f.list_bytes) put_chunk(h, "LIST", bytes_t(f.list_bytes, 'x'), 0);
		put_str(h, "data");
		put_le(h, f.data_size >= 0 ? (uint64_t)f.data_size : data, 4);
	}
	const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	if (fd < 0) return false;
	bool ok = write(fd, h.data(), h.size()) == (ssize_t)h.size();
	if (!f.tone)
		ok = ok && ftruncate(fd, (off_t)(h.size() + data)) == 0;
	else
	{
		// one second of frames, written again and again
		bytes_t sec;
		for (int i = 0; i < f.rate; i++)
		{
			const double v = 0.5 * sin(2. * M_PI * 440. * i / f.rate);
			const int64_t q = (int64_t)llround(v * ((1 << (f.bits - 1)) - 1));
			for (int c = 0; c < f.channels; c++)
			{
				if (f.aiff)
					put_be(sec, (uint64_t)q, b);
				else
					put_le(sec, (uint64_t)q, b);
			}
		}
		for (uint64_t left = data; ok && left > 0;)
		{
			const size_t n = left < sec.size() ? (size_t)left : sec.size();
			ok = write(fd, sec.data(), n) == (ssize_t)n;
			left -= n;
		}
	}
	return close(fd) == 0 && ok;
}

std::string dimensions_of(const std::string &project)
{
	const size_t at = project.find("Dimensions ");
	return at == std::string::npos ? "" : project.substr(at, project.find('\n', at) - at);
}

// The names in dir beside those expected.
[[maybe_unused]] std::vector<std::string> others_in(const std::string &dir, const std::set<std::string> &expected)
{
	std::vector<std::string> left;
	if (DIR *d = opendir(dir.c_str()))
	{
		while (const dirent *e = readdir(d))
		{
			const std::string n = e->d_name;
			if (n != "." && n != ".." && !expected.count(n)) left.push_back(n);
		}
		closedir(d);
	}
	return left;
}

// The batch run in dir, its status a signal's (128 +) only when something killed it.
[[maybe_unused]] bool killed(const run_result &r) { return r.status > 128 || r.status < 0; }

} // namespace

// A WAV streamed by a recorder, its sizes left 0xFFFFFFFF (or its data size 0 in a RIFF of 0xFFFFFFFF), opens to the
// end of the file with nothing said, as the same sound with its sizes filled in; a WAV cut short is still said.
TEST(ReaderMemory, AStreamedWavOpensWholeAndUnsaid)
{
	const std::string dir = vn_test_tmpdir("e2e_streamed_wav");
	const removed_at_end remove_dir{dir};
	const struct
	{
		const char *name;
		int64_t riff, data;
		bool said; // the reader warns that the file is damaged
	} cases[] = {
	    {"plain", -1, -1, false},
	    {"streamed", 0xFFFFFFFF, 0xFFFFFFFF, false},
	    {"streamed_riff_known", -1, 0xFFFFFFFF, false},
	    {"streamed_data_zero", 0xFFFFFFFF, 0, false},
	    {"cut", -1, 4 * 44100 * 4, true},
	};
	std::string plain;
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		pcm_fixture f;
		f.seconds = 3.;
		f.riff_size = c.riff;
		f.data_size = c.data;
		const std::string wav = std::string(c.name) + ".wav";
		ASSERT_TRUE(write_pcm(dir + "/" + wav, f));
		vn_test_write_file(dir + "/run.gqa", "Open \"" + wav + "\"\n\nSave \"out.gqa\"\nQuit\n");
		unlink((dir + "/out.gqa").c_str());
		const run_result r = run_editor(dir, {"--script", "run.gqa"});
		ASSERT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(r.err.find("the file ends inside") != std::string::npos, c.said) << r.err;
		const std::string dims = dimensions_of(vn_test_read_file(dir + "/out.gqa"));
		ASSERT_NE(dims, "") << r.err;
		if (plain.empty()) plain = dims;
		EXPECT_EQ(dims, plain) << "every sample is read";
	}
}

// Sounds whose reading once took the file and all of its channels at once, at the memory limits that killed the
// editor: each opens or is refused in words with a failed batch, never killed, and what fits now that the readers
// keep only the mixed channel opens. The limits are a release build's: a sanitizer's shadow fills them.
TEST(ReaderMemory, LargeSoundsInACgroupOpenOrAreRefusedNeverKilled)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP()
	    << "the limits are those of a build without a sanitizer, whose shadow the cgroup counts; make test "
	       "runs this in a release tree of its own";
#else
	const int64_t MB = 1 << 20;
	struct reader_case
	{
		const char *name, *file;
		pcm_fixture f;
		int64_t limit;
		int opens; // 1 opens, 0 refused, -1 either
	};
	std::vector<reader_case> cases;
	auto add = [&](const char *name, const char *file, int64_t limit, int opens, auto set)
	{
		reader_case c{name, file, pcm_fixture{}, limit, opens};
		set(c.f);
		cases.push_back(c);
	};
	// at the limits that killed the editor (the estimate of the open now decides) and at those where it opens now
	add("an hour of WAV in 512 MB", "hour.wav", 512 * MB, 0,
	    [](pcm_fixture &f) { f.seconds = 3600., f.tone = false; });
	add("10 minutes of 192 kHz 24-bit WAV in 256 MB", "hires.wav", 256 * MB, 0,
	    [](pcm_fixture &f) { f.seconds = 600., f.rate = 192000, f.bits = 24, f.tone = false; });
	for (const int64_t limit : {524 * MB, 600 * MB})
	{
		add("5 minutes of 8-channel AIFF", "eight.aiff", limit, limit > 524 * MB ? 1 : -1,
		    [](pcm_fixture &f) { f.aiff = true, f.channels = 8, f.seconds = 300.; });
		add("5 minutes of stereo WAV with a 200 kB LIST chunk before its data", "listed.wav", limit,
		    limit > 524 * MB ? 1 : -1,
		    [](pcm_fixture &f) { f.channels = 2, f.seconds = 300., f.list_bytes = 200000; });
	}
	for (const int64_t limit : {267 * MB, 300 * MB})
		add("2 minutes of 32-channel AIFF", "many.aiff", limit, limit > 267 * MB ? 1 : -1,
		    [](pcm_fixture &f) { f.aiff = true, f.channels = 32, f.seconds = 120.; });
	for (const char *file : {"stereo.wav", "stereo.ogg", "stereo.mp3"})
		add("10 minutes of stereo sound", file, 848 * MB, -1,
		    [](pcm_fixture &f) { f.channels = 2, f.seconds = 600.; });
	for (const reader_case &c : cases)
	{
		SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.limit / MB) + " MB");
		const memory_cgroup cg(c.limit);
		if (!cg.skip.empty()) GTEST_SKIP() << cg.skip;
		const std::string dir = vn_test_tmpdir("e2e_reader_memory");
		const removed_at_end remove_dir{dir};
		// Ogg Vorbis and MP3 encoded from the WAV by the Debian tools
		const std::string path = dir + "/" + c.file, ext = path.substr(path.size() - 4);
		ASSERT_TRUE(write_pcm(ext == ".wav" || ext == "aiff" ? path : path + ".wav", c.f));
		if (ext == ".ogg" || ext == ".mp3")
		{
			const std::string cmd = ext == ".ogg"
			                            ? "sox '" + path + ".wav' '" + path + "'"
			                            : "lame --silent -b 128 '" + path + ".wav' '" + path + "'";
			const int encoded = system(cmd.c_str());
			unlink((path + ".wav").c_str());
			if (encoded != 0)
			{
				ADD_FAILURE() << cmd << " failed (packages.txt lists sox and lame)";
				continue;
			}
		}
		vn_test_write_file(dir + "/run.gqa", "Open \"" + std::string(c.file) + "\"\nQuit\n");
		const std::function<void()> enter = cg.enter();
		const run_result r = run_editor(
		    dir, {"--script", "run.gqa"}, nullptr, "dummy", nullptr, {},
		    [&]
		    {
			    enter();
			    vn_test_at_most_cpus(2); // the figures of a small machine's pools
		    },
		    3 * vn_wait_bound_s);
		RecordProperty(std::string(c.file) + "_" + std::to_string(c.limit / MB) + "_peak_kib",
		               std::to_string(r.peak_kib));
		ASSERT_FALSE(killed(r)) << "status " << r.status << " (128 + 9: killed by the cgroup)\n"
		                        << r.err.substr(0, 2000);
		const bool opened = r.status == 0;
		if (!opened)
		{
			EXPECT_NE(r.err.find("run.gqa:1: Open: "), std::string::npos) << r.err.substr(0, 2000);
			EXPECT_NE(r.err.find("this process has left"), std::string::npos) << "said in words\n"
			                                                                  << r.err.substr(0, 2000);
		}
		if (c.opens >= 0)
		{
			EXPECT_EQ(opened, c.opens == 1) << r.err.substr(0, 2000);
		}
		unlink(path.c_str());
	}
#endif
}

// Ten minutes of a tone opened in a cgroup that leaves little beside the open, then saved as a WAV: the save writes
// the storage a block at a time (no copy of the whole sound), so that the file is written whole or the save refused
// in words with a failed batch; never killed, and no temporary file left.
TEST(ReaderMemory, ASaveInACgroupWritesOrRefusesNeverKilled)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP()
	    << "the limits are those of a build without a sanitizer, whose shadow the cgroup counts; make test "
	       "runs this in a release tree of its own";
#else
	// 880 MB leave too little for the rendered sound beside the open (refused), 1100 MB enough (written)
	for (const int64_t mb : {880, 1100})
	{
		SCOPED_TRACE(std::to_string(mb) + " MB");
		const memory_cgroup cg(mb << 20);
		if (!cg.skip.empty()) GTEST_SKIP() << cg.skip;
		const std::string dir = vn_test_tmpdir("e2e_save_memory");
		const removed_at_end remove_dir{dir};
		pcm_fixture f;
		f.seconds = 600.;
		ASSERT_TRUE(write_pcm(dir + "/tone.wav", f));
		vn_test_write_file(dir + "/run.gqa", "Open \"tone.wav\"\n\nSave \"out.wav\"\nQuit\n");
		const std::function<void()> enter = cg.enter();
		const run_result r = run_editor(
		    dir, {"--script", "run.gqa"}, nullptr, "dummy", nullptr, {},
		    [&]
		    {
			    enter();
			    vn_test_at_most_cpus(2);
		    },
		    3 * vn_wait_bound_s);
		RecordProperty("save_" + std::to_string(mb) + "_peak_kib", std::to_string(r.peak_kib));
		ASSERT_FALSE(killed(r)) << "status " << r.status << " (128 + 9: killed by the cgroup)\n"
		                        << r.err.substr(0, 2000);
		struct stat st;
		if (mb > 880)
		{
			EXPECT_EQ(r.status, 0) << "it fits\n" << r.err.substr(0, 2000);
		}
		if (r.status == 0)
		{
			ASSERT_EQ(stat((dir + "/out.wav").c_str(), &st), 0) << r.err.substr(0, 2000);
			const std::string head = vn_test_read_file(dir + "/out.wav").substr(0, 44);
			ASSERT_EQ(head.size(), 44u);
			uint32_t data = 0;
			memcpy(&data, &head[40], 4);
			EXPECT_EQ((int64_t)data, (int64_t)st.st_size - 44) << "written whole";
			EXPECT_GT((int64_t)data, (int64_t)4 * 599 * 44100) << "the whole sound";
		}
		else
		{
			EXPECT_NE(r.err.find("this process has left"), std::string::npos) << "said in words\n"
			                                                                  << r.err.substr(0, 2000);
			EXPECT_NE(stat((dir + "/out.wav").c_str(), &st), 0) << "nothing half-written";
		}
		EXPECT_EQ(others_in(dir, {"tone.wav", "run.gqa", "out.wav", "home", "stdout.txt", "stderr.txt"}),
		          std::vector<std::string>{})
		    << "no temporary file left";
		unlink((dir + "/tone.wav").c_str());
	}
#endif
}
