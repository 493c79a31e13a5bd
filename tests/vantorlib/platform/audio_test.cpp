/*
 * Runs the audio wrapper through a device's whole life on the dummy driver, checks its fallback
 * after a failed start, and scans the source tree for toolkit includes outside the platform layer.
 * The device test must go in order: restart, open, unpause, close, quit, with the callback counter
 * read between steps to show when callbacks may run. Both audio tests end by quitting, so neither
 * leaves a driver running for the other.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "support/test_env.h"
#include "support/wait.h"
#include "vantorlib/platform/audio.h"

// The test programs run with SDL's dummy audio driver (tests/support).
TEST(PlatformAudio, DriversAndTheDummyDevice)
{
	const int nd = vn_audio_driver_count();
	ASSERT_GT(nd, 0);
	bool has_dummy = false;
	for (int i = 0; i < nd; i++)
	{
		ASSERT_NE(vn_audio_driver_name(i), nullptr) << i;
		has_dummy |= strcmp(vn_audio_driver_name(i), "dummy") == 0;
	}
	EXPECT_TRUE(has_dummy);
	// Indices outside 0 to nd - 1 give a null pointer.
	EXPECT_EQ(vn_audio_driver_name(-1), nullptr);
	EXPECT_EQ(vn_audio_driver_name(nd), nullptr);

	ASSERT_EQ(vn_audio_restart("dummy"), 0);
	EXPECT_STREQ(vn_audio_current_driver(), "dummy");

	// Static storage lets the lambda use the counter without a capture, which it needs to convert
	// to a plain function pointer. The value outlives a run of the test, hence the explicit reset.
	static std::atomic<int> calls;
	calls = 0;
	int tag = 7;
	vn_audio_spec_t want, have;
	const uint32_t dev = vn_audio_open_float_stereo(
	    NULL, 48000, 256,
	    [](void *ud, uint8_t *stream, int len)
	    {
		    memset(stream, 0, (size_t)len);
		    // Counting only when the value is 7 also proves that the user pointer arrives intact.
		    if (*(int *)ud == 7) calls++;
	    },
	    &tag, 0, &want, &have);
	ASSERT_NE(dev, 0u) << vn_audio_error();
	EXPECT_EQ(want.freq, 48000);
	EXPECT_EQ(want.format, VN_AUDIO_F32);
	EXPECT_EQ(want.channels, 2);
	EXPECT_EQ(want.samples, 256);
	EXPECT_EQ(want.userdata, &tag);
	EXPECT_EQ(have.format, VN_AUDIO_F32);
	EXPECT_EQ(have.channels, 2);
	EXPECT_GT(have.samples, 0);

	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	EXPECT_EQ(calls.load(), 0); // left paused
	vn_audio_pause(dev, 0);
	EXPECT_TRUE(vn_wait_sleeping(
	    "a callback once unpaused", [&]() { return calls.load() > 0; }, nullptr, 5));
	vn_audio_close(dev);
	// Read after the close, so callbacks that ran before it are already included.
	const int after = calls.load();
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	EXPECT_EQ(calls.load(), after); // closed: no callback any more
	vn_audio_pause(0, 0);           // device 0: nothing
	vn_audio_close(0);

	vn_audio_quit();
	EXPECT_EQ(vn_audio_current_driver(), nullptr);
}

// The environment's SDL_AUDIODRIVER wins over the driver asked for, as for every SDL program.
TEST(PlatformAudio, AnUnknownDriverFailsThenTheDefaultStarts)
{
	{
		// The inner block confines the bad driver name to the failing restart; the default start
		// after it must not see it.
		vn_test_scoped_env driver("SDL_AUDIODRIVER", "no_such_driver");
		EXPECT_EQ(vn_audio_restart("dummy"), -1);
		EXPECT_STRNE(vn_audio_error(), "");
		EXPECT_EQ(vn_audio_current_driver(), nullptr);
	}
	EXPECT_EQ(vn_audio_start_default(), 0);
	EXPECT_NE(vn_audio_current_driver(), nullptr);
	vn_audio_quit();
}

// ---- Only the platform layer includes SDL's or GTK's headers ----

static void list_sources(const std::string &dir, std::vector<std::string> *out)
{
	DIR *d = opendir(dir.c_str());
	// A folder that cannot be opened adds nothing, so the caller has to check that enough files
	// were found.
	if (d == NULL) return;
	while (dirent *e = readdir(d))
	{
		const std::string name = e->d_name;
		if (name == "." || name == "..") continue;
		const std::string path = dir + "/" + name;
		struct stat st;
		if (stat(path.c_str(), &st) != 0) continue;
		if (S_ISDIR(st.st_mode))
			list_sources(path, out);
		else if (name.size() > 2 && (name.ends_with(".cpp") || name.ends_with(".h") || name.ends_with(".c")))
			out->push_back(path);
	}
	closedir(d);
}

TEST(PlatformLayer, NothingElseIncludesSdlOrGtk)
{
	const std::string root = vn_test_source_dir();
	// Paths listed here, relative to the root, would be exempt from the check; the list is empty.
	const std::vector<std::string> pending = {};
	std::vector<std::string> files;
	for (const char *top : {"app", "vantorlib", "tests", "bench", "tools"}) list_sources(root + "/" + top, &files);
	// Guards against a wrong root, with which the loop would pass without checking anything.
	ASSERT_GT(files.size(), 50u);
	int platform_files = 0;
	for (const std::string &path : files)
	{
		// The extra 1 drops the slash after the root.
		const std::string rel = path.substr(root.size() + 1);
		if (rel.starts_with("vantorlib/platform/"))
		{
			platform_files++;
			continue;
		}
		bool allowed = false;
		for (const std::string &p : pending) allowed |= rel == p;
		if (allowed) continue;
		std::ifstream f(path);
		std::string line;
		int n = 0;
		while (std::getline(f, line))
		{
			n++;
			// Only lines whose first non-blank character is # are examined, so the names may
			// appear freely in code and strings.
			const size_t h = line.find_first_not_of(" \t");
			if (h == std::string::npos || line.compare(h, 1, "#") != 0) continue;
			if (line.find("include") == std::string::npos) continue;
			EXPECT_EQ(line.find("SDL"), std::string::npos) << rel << ":" << n << ": " << line;
			EXPECT_EQ(line.find("gtk/"), std::string::npos) << rel << ":" << n << ": " << line;
			EXPECT_EQ(line.find("gdk/"), std::string::npos) << rel << ":" << n << ": " << line;
		}
	}
	EXPECT_GT(platform_files, 0);
}
