// Composites from two threads with live synthesis on while the audio callback plays the transposed copy and the
// main thread stops the engine's threads: meant for ThreadSanitizer (make tsan) as much as for the checks.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "app/document/compositing.h"
#include "app/document/redraw.h"
#include "app/document/spray.h"
#include "app/engine/engine_inputs.h"
#include "app/engine/live_volume.h"
#include "app/engine/playback.h"
#include "app/engine/synthesis.h"
#include "support/engine_globals.h"
#include "doc_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "vantorlib/files/prefs.h"

namespace
{
// A sound playing doc live at 100 pixels a second over a 64-sample noise loop of h bands
sound_t *live_sound(layered_image_t *doc, int h, bool band_rms)
{
	sound_t *s = new sound_t;
	sound_init(s, doc);
	s->limiter.init = 1;
	s->limiter.on = 0;
	s->pps = 100.f;
	const int len = 64;
	s->live_noise = (float *)calloc((size_t)len * h, sizeof(float));
	for (int i = 0; i < len * h; i++) s->live_noise[i] = (float)sin(i * 0.37);
	if (band_rms)
	{
		s->band_rms = (float *)calloc(h, sizeof(float));
		for (int r = 0; r < h; r++) s->band_rms[r] = 1.f;
	}
	s->live_loop_len = len;
	s->band_count = h;
	s->stopped = 0;
	return s;
}
} // namespace

TEST(LiveThreads, TwoCompositorsTheCallbackAndEndSoundThreads)
{
	saved_keys keys;
	saved_engine_globals engine;
	fake_hooks hooks;
	if (pref_def.path == NULL) pref_def = pref_set_file_by_path((vn_test_tmpdir("doc") + "/config.txt").c_str());
	const int w = 24, h = 8;
	test_doc t(w, h);
	t.add_layer([](int x, int y) { return 0.01f * (x + y); });
	t.add_constant(0.f);
	sound_t *s = live_sound(&t.doc, h, true);
	key[KEY_LIVE_SYNTH] = 1;
	engine_inputs.live = 1;

	std::atomic<int> done{0}, callbacks{0};
	auto compositor = [&](int layer)
	{
		for (int i = 0; i < 150; i++)
		{
			vn_mutex_lock(&t.doc.layers_mutex);
			t.doc.layers[layer].data[i % h][i % w] += 0.5f;
			vn_mutex_unlock(&t.doc.layers_mutex);
			t.doc.layers_dirty = 1;
			process_layers(s);
			live_volume_after_composite(s);
		}
	};
	std::thread audio(
	    [&]
	    {
		    std::vector<float> buf(2 * 128);
		    while (!done)
		    {
			    audio_callback(s, (uint8_t *)buf.data(), (int)(buf.size() * sizeof(float)));
			    callbacks++;
		    }
	    });
	std::thread a(compositor, 0), b(compositor, 1);
	vn_wait_until(
	    "five audio callbacks", [&]() { return callbacks >= 5; }, []() { std::this_thread::yield(); });
	for (int i = 0; i < 50; i++) end_sound_threads(s); // joins the volume thread while the compositors start it
	a.join();
	b.join();
	done = 1;
	audio.join();
	end_sound_threads(s);

	EXPECT_TRUE(std::isfinite(s->vol.load()));
	EXPECT_GT(s->vol.load(), 0.f);
	EXPECT_EQ(t.doc.vol_thread, (vn_thread_t)0);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) EXPECT_EQ(t.doc.transposed[x][y], t.px(x, y));
	sound_free(s);
	delete s;
}

namespace
{
// Holds the given mutexes on a thread of its own until released, as a composite or a reallocation would.
struct lock_holder
{
	std::atomic<int> held{0}, release{0};
	std::thread th;
	explicit lock_holder(std::vector<vn_mutex_t *> m)
	    : th(
	          [this, m]
	          {
		          for (vn_mutex_t *x : m) vn_mutex_lock(x);
		          held = 1;
		          vn_wait_until(
		              "the holder's release", [this]() { return release != 0; },
		              []() { std::this_thread::yield(); });
		          for (vn_mutex_t *x : m) vn_mutex_unlock(x);
	          })
	{
		vn_wait_until(
		    "the mutexes held", [this]() { return held != 0; }, []() { std::this_thread::yield(); });
	}
	~lock_holder()
	{
		release = 1;
		th.join();
	}
};

bool all_zero(const std::vector<float> &b)
{
	for (float v : b)
		if (v != 0.f) return false;
	return true;
}
} // namespace

// The callback never waits for the document: it plays the columns it has while a composite holds the layers and
// the transposed copy, and gives a silent buffer while the buffers or the noise loop are being replaced. A spray
// dab is heard within two buffers of its composite.
TEST(LiveThreads, CallbackNeverWaitsAndHearsAStrokeWithinTwoBuffers)
{
	saved_keys keys;
	saved_engine_globals engine;
	fake_hooks hooks;
	if (pref_def.path == NULL) pref_def = pref_set_file_by_path((vn_test_tmpdir("doc") + "/config.txt").c_str());
	const int w = 24, h = 8;
	test_doc t(w, h);
	t.add_constant(0.f);
	sound_t *s = live_sound(&t.doc, h, false);
	key[KEY_LIVE_SYNTH] = 1;
	key[KEY_LOOP_PLAYBACK] = 1;
	engine_inputs.live = 1;
	engine_inputs.loop = 1;
	process_layers(s);
	live_volume_after_composite(s);

	const int frames = 512;
	auto play = [&](lock_holder *hold = nullptr)
	{
		std::vector<float> buf(2 * frames, 5.f);
		auto f = std::async(std::launch::async, [&]
		                    { audio_callback(s, (uint8_t *)buf.data(), (int)(buf.size() * sizeof(float))); });
		const bool ready = f.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
		EXPECT_TRUE(ready) << "the callback waited for the document";
		if (!ready && hold) hold->release = 1;
		f.wait();
		return buf;
	};
	EXPECT_TRUE(all_zero(play()));

	// A dab over the whole image, composited as the stroke redraw does
	paint_point_abs_layer(s, 0, 0, 0, SPRAY_WHITE, 1, 12.f, 4.f, 30.f, 10.f, 1.f);
	EXPECT_EQ(t.doc.layers_dirty.load(), 2);
	process_layers(s);
	live_volume_after_composite(s);
	const bool heard = !all_zero(play()) || !all_zero(play());
	EXPECT_TRUE(heard);

	// A composite holding the document: the callback goes on with the columns it has
	{
		lock_holder hold({&t.doc.layers_mutex, &t.doc.transposed_mutex});
		EXPECT_FALSE(all_zero(play(&hold)));
	}
	// The buffers being reallocated, or the noise loop replaced: a silent buffer, at once
	for (vn_mutex_t *m : {&t.doc.playback_mutex, &t.doc.noise_loop_mutex})
	{
		const double pos = s->live_pos.load();
		lock_holder hold({m});
		EXPECT_TRUE(all_zero(play(&hold)));
		EXPECT_EQ(s->live_pos.load(), pos); // the position waits too
	}
	EXPECT_FALSE(all_zero(play()));
	end_sound_threads(s);
	sound_free(s);
	delete s;
}
