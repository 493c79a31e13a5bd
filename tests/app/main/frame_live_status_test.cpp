// What the main window's status line says when live playback is silent or its loop shorter than asked, on the
// editor started headless: a document too tall for any loop, a loop shortened to fit, a loop still being built.
#include <cstdlib>
#include <string>

#include "app/commands/doc_files.h"
#include "app/engine/live_noise.h"
#include "app/engine/settings.h"
#include "support/headless_frame.h"
#include "support/live_noise_hold.h"
#include "support/test_env.h"
#include "vantorlib/core/memory.h"

namespace
{
struct LiveStatus : HeadlessFrameTest
{
	// A grey picture of w x h opened with live synthesis asked for.
	void open_grey(int w, int h)
	{
		float **im = (float **)calloc_2d_contig((size_t)h, (size_t)w, sizeof(float));
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++) im[y][x] = 0.3f;
		const std::string pic = dir + "/grey.png";
		ASSERT_EQ(save_image_gq(im, w, h, pic.c_str()), 1);
		free_2d(im, 1);
		start({pic});
		key[KEY_LIVE_SYNTH_REQ] = 1;
		ASSERT_TRUE(wait_for_load());
		ASSERT_TRUE(frames_until("live synthesis on", []() { return key[KEY_LIVE_SYNTH] != 0; }));
	}
	std::string status() { return text[5].text; }
};

// Whether line is pattern, a number (digits and points, put in *number) standing in it for its '#'.
bool said_as(const std::string &line, const std::string &pattern, std::string *number)
{
	const size_t at = pattern.find('#');
	if (at == std::string::npos) return line == pattern;
	const std::string head = pattern.substr(0, at), tail = pattern.substr(at + 1);
	if (line.size() <= head.size() + tail.size() || line.compare(0, head.size(), head) != 0 ||
	    line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
		return false;
	*number = line.substr(head.size(), line.size() - head.size() - tail.size());
	return number->find_first_not_of("0123456789.") == std::string::npos;
}
} // namespace

// The memory the process has left decides (a room given to the loop's rule, which does not move with what the process
// holds): the loop of 2 s is too large for the document's rows, or even the shortest one is; the status line says so
// in words, with the length of the loop that plays.
struct memory_case
{
	long long room; // bytes left beside what the process holds, the loop taking at most half
	int rows;
	const char *said; // the whole line, '#' standing for the loop's seconds where it names them
};
struct LiveStatusInMemory : LiveStatus, testing::WithParamInterface<memory_case>
{
};

TEST_P(LiveStatusInMemory, TheStatusLineSaysWhyLivePlaybackIsSilentOrShortened)
{
	const memory_case &c = GetParam();
	const scoped_loop_room given(c.room);
	scoped_loop_workers four(4);
	open_grey(50, c.rows);
	ASSERT_TRUE(frames_until(
	    "the loop's build to end", []() { return live_noise_preparing.load() == 0; }, [&]() { return status(); }));
	std::string seconds;
	ASSERT_TRUE(frames_until(
	    "the status line's words", [&]() { return said_as(status(), c.said, &seconds); },
	    [&]() { return status(); }));
	const std::string line = status();
	RecordProperty("status_line", line);
	ASSERT_TRUE(said_as(line, c.said, &seconds)) << line;
	if (seconds.empty())
	{
		EXPECT_EQ(f->snd.live_noise, nullptr);
		return;
	}
	ASSERT_TRUE(loop_ready());
	char sec[32];
	snprintf(sec, sizeof sec, "%.2f", (double)f->snd.live_loop_len / SOUND_SAMPLERATE);
	EXPECT_EQ(seconds, sec) << "the loop that plays";
}

INSTANTIATE_TEST_SUITE_P(
    TooTallOrShortened, LiveStatusInMemory,
    testing::Values(
        memory_case{384ll << 20, 1000, "The live noise loop lasts # sec instead of 2.04 sec, to fit in memory"},
        memory_case{128ll << 20, 3000,
                    "Live playback stays silent: a noise loop for the 3000 rows of this document does not fit in "
                    "memory"}));

TEST_F(LiveStatus, TheStatusLineCountsTheBandsOfALoopBeingBuiltAndClearsWhenItIsIn)
{
	held_live_noise_build hold;
	open_grey(100, 40);
	ASSERT_TRUE(frames_until("the build held", []() { return held_live_noise_build::held.load() != 0; }));
	press_key(' ', 44);
	const std::string building = "Live playback is silent until its noise loop is ready: 0/40 bands prepared";
	EXPECT_TRUE(frames_until(
	    "the status line to count the bands", [&]() { return status() == building; }, [&]() { return status(); }));
	hold.release();
	ASSERT_TRUE(frames_until(
	    "the loop in", [&]() { return loop_ready(); }, [&]() { return status(); }));
	EXPECT_TRUE(frames_until(
	    "the status line to clear", [&]() { return status().empty(); }, [&]() { return status(); }));
}

// With no audio output at all (no driver starts), the status line says that nothing can be heard, why, and where
// another output is chosen.
TEST_F(LiveStatus, TheStatusLineSaysThatNothingCanBeHeardWithoutAnAudioOutput)
{
	const char *was = getenv("SDL_AUDIODRIVER");
	const std::string kept = was ? was : "";
	setenv("SDL_AUDIODRIVER", "none-such", 1);
	start();
	// the reason in parentheses, whatever the driver said
	const std::string head = "Nothing can be heard: no audio driver could be started (",
	                  tail = "). Options > Audio Output Device... chooses another output";
	auto said = [&](const std::string &line)
	{
		return line.size() > head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
		       line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
	};
	EXPECT_TRUE(frames_until(
	    "the status line's words", [&]() { return said(status()); }, [&]() { return status(); }));
	if (was)
		setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
	else
		unsetenv("SDL_AUDIODRIVER");
}
