// What the main window's status line says when live playback is silent or its loop shorter than asked, on the
// editor started headless: a document too tall for any loop, a loop shortened to fit, a loop still being built.
#include <cstdlib>
#include <regex>
#include <string>

#include "app/commands/doc_files.h"
#include "app/engine/live_noise.h"
#include "app/engine/settings.h"
#include "support/headless_frame.h"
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

// Holds the loop's build before it starts until released.
std::atomic<int> build_held{0}, build_release{0};
void hold_build()
{
	build_held = 1;
	vn_wait_sleeping("the test to release the live noise build", []() { return build_release.load() != 0; });
}
} // namespace

// The memory the process may use decides: the loop of 2 s is too large for the document's rows, or even the
// shortest one is; the status line says so in words, with the length of the loop that plays.
struct memory_case
{
	const char *memory;
	int rows;
	const char *said; // a pattern of the whole line
};
struct LiveStatusInMemory : LiveStatus, testing::WithParamInterface<memory_case>
{
};

TEST_P(LiveStatusInMemory, TheStatusLineSaysWhyLivePlaybackIsSilentOrShortened)
{
	const memory_case &c = GetParam();
	vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", c.memory);
	open_grey(50, c.rows);
	ASSERT_TRUE(frames_until(
	    "the loop's build to end", []() { return live_noise_preparing.load() == 0; }, [&]() { return status(); }));
	frames(2);
	std::smatch m;
	const std::string line = status();
	RecordProperty("status_line", line);
	ASSERT_TRUE(std::regex_match(line, m, std::regex(c.said))) << line;
	if (m.size() < 2)
	{
		EXPECT_EQ(f->snd.live_noise, nullptr);
		return;
	}
	ASSERT_TRUE(loop_ready());
	char sec[32];
	snprintf(sec, sizeof sec, "%.2f", (double)f->snd.live_loop_len / SOUND_SAMPLERATE);
	EXPECT_EQ(m[1].str(), sec) << "the loop that plays";
}

INSTANTIATE_TEST_SUITE_P(
    TooTallOrShortened, LiveStatusInMemory,
    testing::Values(memory_case{"402653184", 1000,
                                "The live noise loop lasts ([0-9.]+) sec instead of 2\\.04 sec, to fit in memory"},
                    memory_case{
                        "134217728", 3000,
                        "Live playback stays silent: a noise loop for the 3000 rows of this document does not fit in "
                        "memory"}));

TEST_F(LiveStatus, TheStatusLineCountsTheBandsOfALoopBeingBuiltAndClearsWhenItIsIn)
{
	build_held = 0;
	build_release = 0;
	live_noise_build_hook = hold_build;
	struct unhook
	{
		~unhook()
		{
			build_release = 1;
			live_noise_build_hook = NULL;
		}
	} unhook_at_end;
	open_grey(100, 40);
	ASSERT_TRUE(frames_until("the build held", []() { return build_held.load() != 0; }));
	press_key(' ', 44);
	frames(2);
	EXPECT_EQ(status(), "Live playback is silent until its noise loop is ready: 0/40 bands prepared");
	build_release = 1;
	ASSERT_TRUE(frames_until(
	    "the loop in", [&]() { return loop_ready(); }, [&]() { return status(); }));
	frames(2);
	EXPECT_EQ(status(), "");
}
