// Live playback through the real frame while the pointer paints, and Play pressed before the live noise loop is
// built: the dummy audio driver's thread plays every buffer, and a buffer whose samples are all zero is a dropout.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/commands/doc_files.h"
#include "app/engine/audio_out.h"
#include "app/engine/live_noise.h"
#include "app/engine/synthesis.h"
#include "app/main/frame_restart.h"
#include "support/headless_frame.h"
#include "vantorlib/core/memory.h"

namespace
{
constexpr int CTRL_WHITE_SPRAY = 18;

std::atomic<int64_t> played{0}, silent{0}, loud_run{0};
std::atomic<int64_t> first_loud{-1}; // the count of buffers played before the first loud one since it was -1
vn_audio_callback_t real_callback = nullptr;

void counting_callback(void *userdata, uint8_t *stream, int len)
{
	real_callback(userdata, stream, len);
	const float *x = (const float *)stream;
	bool loud = false;
	for (int i = 0; i < len / (int)sizeof(float) && !loud; i++) loud = x[i] != 0.f;
	int64_t none = -1;
	if (loud) first_loud.compare_exchange_strong(none, played.load());
	played++;
	if (loud)
		loud_run++;
	else
	{
		silent++;
		loud_run = 0;
	}
}

uint32_t counting_opener(const char *name, int rate, int samples, vn_audio_callback_t callback, void *userdata,
                         int allow_any_change, vn_audio_spec_t *want, vn_audio_spec_t *have)
{
	real_callback = callback;
	return vn_audio_open_float_stereo(name, rate, samples, counting_callback, userdata, allow_any_change, want,
	                                  have);
}

// Waits until n more buffers were played (false when the audio thread stalled for about a minute).
bool buffers_played(int64_t n)
{
	const int64_t until = played.load() + n;
	const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (played.load() < until && std::chrono::steady_clock::now() < give_up)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	return played.load() >= until;
}

// A restart slowed down as on a loaded machine: another thread holds the composite lock that the restart stores
// the knobs under until three more buffers were played.
int slow_restarts = 0;
void slow_restart(sound_t *s, const synth_knobs_t *k, int flags)
{
	std::atomic<int> held{0};
	std::thread holder(
	    [&]
	    {
		    vn_mutex_lock(&s->image->layers_mutex);
		    held = 1;
		    buffers_played(3);
		    vn_mutex_unlock(&s->image->layers_mutex);
	    });
	while (!held.load()) std::this_thread::yield();
	synthesis_restart(s, k, flags);
	holder.join();
	slow_restarts++;
}

struct LiveDropouts : HeadlessFrameTest
{
	void SetUp() override
	{
		HeadlessFrameTest::SetUp();
		audio_opener = counting_opener;
	}
	void TearDown() override
	{
		restart_hooks = restart_hooks_default;
		HeadlessFrameTest::TearDown();
		audio_opener = vn_audio_open_float_stereo;
	}
	// A picture of w x h of grey 0.3 opened, and live synthesis asked for.
	void open_grey(int w, int h, std::vector<std::string> before = {})
	{
		float **im = (float **)calloc_2d_contig((size_t)h, (size_t)w, sizeof(float));
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++) im[y][x] = 0.3f;
		const std::string pic = dir + "/grey.png";
		ASSERT_EQ(save_image_gq(im, w, h, pic.c_str()), 1);
		free_2d(im, 1);
		if (!before.empty()) vn_test_write_file(dir + "/run.gqa", "Open \"" + pic + "\"\n");
		before.push_back(before.empty() ? pic : dir + "/run.gqa");
		start(before);
		key[KEY_LIVE_SYNTH_REQ] = 1; // as the preferences ask at start-up
		ASSERT_TRUE(wait_for_load());
		ASSERT_NE(real_callback, nullptr) << "the frame opened no audio device";
		for (int i = 0; i < 1000 && !key[KEY_LIVE_SYNTH]; i++) frames();
		ASSERT_TRUE(key[KEY_LIVE_SYNTH]);
	}
	// Presses Play (the space bar) in a settled frame and counts the buffers played, from the press on, until one
	// sounds (-1: none within about a minute).
	int64_t silent_buffers_after_play()
	{
		frames(5); // what the last change asked to draw is drawn
		const int64_t at_press = played.load();
		first_loud = -1;
		press_key(' ', 44);
		EXPECT_EQ(f->snd.stopped.load(), 0);
		const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (first_loud.load() < 0 && std::chrono::steady_clock::now() < give_up)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return first_loud.load() < 0 ? -1 : first_loud.load() - at_press;
	}
	bool loop_ready()
	{
		vn_mutex_lock(&f->doc.noise_loop_mutex);
		const bool ready = f->snd.live_noise != NULL;
		vn_mutex_unlock(&f->doc.noise_loop_mutex);
		return ready && !live_noise_preparing.load();
	}
};
} // namespace

TEST_F(LiveDropouts, PaintingWhileLivePlaybackPlaysDropsNoBuffer)
{
	open_grey(400, 60);
	for (int i = 0; i < 60000 && !loop_ready(); i++) frames();
	ASSERT_TRUE(loop_ready());
	key[KEY_LOOP_PLAYBACK_REQ] = 1;
	key[KEY_PLAY_PAUSE] = 1;
	for (int i = 0; i < 60000 && f->snd.stopped.load() != 0; i++) frames();
	ASSERT_EQ(f->snd.stopped.load(), 0);
	for (int i = 0; i < 600000 && loud_run.load() < 8; i++) frames();
	ASSERT_GE(loud_run.load(), 8) << "live playback never sounded";

	restart_hooks.restart = slow_restart;
	silent = 0;
	const int64_t played0 = played.load();
	click_control(CTRL_WHITE_SPRAY);
	const int x = f->doc.view_x + 20, y = f->doc.view_y + f->menu_bar_h + 20;
	for (int stroke = 0; stroke < 4; stroke++)
	{
		move_to(x + 30 * stroke, y);
		button(1);
		for (int i = 1; i <= 5; i++) move_to(x + 30 * stroke + 4 * i, y + 3 * i);
		button(0);
		for (int i = 0; i < 5000 && (f->stroke.tool != 0 || f->doc.redraw_state != 0); i++) frames();
		ASSERT_EQ(f->stroke.tool, 0);
	}
	ASSERT_TRUE(buffers_played(2));
	EXPECT_GE(slow_restarts, 4) << "every stroke ends with a synthesis restart";
	EXPECT_GE(played.load() - played0, 12);
	EXPECT_EQ(silent.load(), 0) << "of " << played.load() - played0 << " buffers played while painting";
	EXPECT_EQ(f->snd.stopped.load(), 0);
}

// Holds the live noise preparation before it builds anything until released (bounded for a broken test).
std::atomic<int> build_held{0}, build_release{0};
void hold_live_noise_build()
{
	build_held = 1;
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
	while (!build_release.load() && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A machine so busy that the loop's preparation has not run when Play is pressed: Play makes a short loop at once
// and the first or second buffer after the key sounds; the whole loop replaces it once built.
TEST_F(LiveDropouts, PlayBeforeTheLoopIsBuiltSoundsWithinTwoBuffers)
{
	build_held = 0;
	build_release = 0;
	live_noise_build_hook = hold_live_noise_build;
	struct unhook
	{
		~unhook()
		{
			build_release = 1;
			live_noise_build_hook = NULL;
		}
	} unhook_at_end;
	open_grey(400, 60);
	for (int i = 0; i < 60000 && !build_held.load(); i++) frames();
	ASSERT_TRUE(build_held.load());
	EXPECT_EQ(live_noise_preparing.load(), 1);
	EXPECT_EQ(f->snd.live_bands_done.load(), 0);

	key[KEY_LOOP_PLAYBACK_REQ] = 1;
	const int64_t silent_after_key = silent_buffers_after_play();
	RecordProperty("silent_buffers_after_play", std::to_string(silent_after_key));
	EXPECT_GE(silent_after_key, 0) << "live playback never sounded";
	EXPECT_LE(silent_after_key, 2);
	const int quick_len = f->snd.live_loop_len;
	EXPECT_GT(quick_len, 0);
	EXPECT_LT(quick_len, 44100);

	build_release = 1;
	for (int i = 0; i < 600000 && !loop_ready(); i++) frames();
	ASSERT_TRUE(loop_ready());
	EXPECT_GT(f->snd.live_loop_len, quick_len) << "the whole loop replaced the short one";
	loud_run = 0;
	ASSERT_TRUE(buffers_played(3));
	EXPECT_GT(loud_run.load(), 0);
}

// A batch builds no loop it will not play (its Quit has no preparation to wait for), only the short one of a few
// milliseconds; Play in it still sounds at once and starts the whole loop.
TEST_F(LiveDropouts, ABatchBuildsTheLoopOnlyWhenPlayed)
{
	const int64_t builds = live_noise_builds.load();
	open_grey(200, 40, {"--script"});
	frames(20);
	key[KEY_LOOP_PLAYBACK_REQ] = 1;
	EXPECT_EQ(live_noise_builds.load(), builds);
	EXPECT_EQ(live_noise_preparing.load(), 0);
	EXPECT_LT(f->snd.live_loop_len, 44100 / 4) << "no more than the short loop";

	const int64_t silent_after_key = silent_buffers_after_play();
	EXPECT_GE(silent_after_key, 0) << "live playback never sounded";
	EXPECT_LE(silent_after_key, 2);
	EXPECT_EQ(live_noise_builds.load(), builds + 1);
}
