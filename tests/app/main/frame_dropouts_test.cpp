// Live playback through the real frame while the pointer paints: the dummy audio driver's thread plays every
// buffer, and a buffer whose samples are all zero is a dropout.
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
vn_audio_callback_t real_callback = nullptr;

void counting_callback(void *userdata, uint8_t *stream, int len)
{
	real_callback(userdata, stream, len);
	const float *x = (const float *)stream;
	bool loud = false;
	for (int i = 0; i < len / (int)sizeof(float) && !loud; i++) loud = x[i] != 0.f;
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
	const int w = 400, h = 60;
	float **im = (float **)calloc_2d_contig((size_t)h, (size_t)w, sizeof(float));
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) im[y][x] = 0.3f;
	const std::string pic = dir + "/grey.png";
	ASSERT_EQ(save_image_gq(im, w, h, pic.c_str()), 1);
	free_2d(im, 1);
	start({pic});
	ASSERT_TRUE(wait_for_load());
	ASSERT_NE(real_callback, nullptr) << "the frame opened no audio device";

	key[KEY_LIVE_SYNTH_REQ] = 1;
	for (int i = 0; i < 60000 && !(key[KEY_LIVE_SYNTH] && loop_ready()); i++) frames();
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
