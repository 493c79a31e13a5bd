#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/engine_inputs.h"
#include "app/main/globals_owned.h"
#include "app/engine/analysis.h"
#include "app/engine/live_noise.h"
#include "play_fixture.h"
#include "synth_fixture.h"
#include "support/wait.h"
#include "vantorlib/core/msg_ring.h"
#include "vantorlib/globals_owned.h"

// ---- The hook table ----

TEST(EngineHooks, DefaultsAreInPlaceAndResetPutsThemBack)
{
	EXPECT_EQ(engine_hooks.audio_open, engine_hooks_default.audio_open);
	EXPECT_EQ(engine_hooks.audio_unpause, engine_hooks_default.audio_unpause);
	EXPECT_EQ(engine_hooks.live_noise_rebuild, &live_noise_rebuild);
	EXPECT_EQ(engine_hooks.live_noise_built, engine_hooks_default.live_noise_built);
	audio_out_install_hooks();
	EXPECT_EQ(engine_hooks.audio_open, &init_sdl_audio);
	EXPECT_EQ(engine_hooks.audio_unpause, &sdl_audio_unpause);
	EXPECT_EQ(engine_hooks.live_noise_rebuild, &live_noise_rebuild); // left alone
	engine_hooks_reset();
	EXPECT_EQ(engine_hooks.audio_open, engine_hooks_default.audio_open);
}

// Without an installed output sound_init opens nothing and says so once per run, whatever the number of states.
TEST(EngineHooks, NoAudioOutputIsSaidOnce)
{
	play_globals g;
	play_doc d(0, 0);
	testing::internal::CaptureStderr();
	{
		play_state a(&d.doc), b(&d.doc);
		EXPECT_EQ(a.s->audio_device, 0u);
		EXPECT_EQ(b.s->audio_device, 0u);
	}
	const std::string err = testing::internal::GetCapturedStderr();
	const std::string msg = "no audio output is installed";
	const size_t first = err.find(msg);
	EXPECT_TRUE(first == std::string::npos || err.find(msg, first + 1) == std::string::npos) << err;
	EXPECT_EQ(err.find("could not be opened"), std::string::npos);
}

static int opens, unpauses;

// sound_init opens through the table, then starts the output once the state is set up.
TEST(EngineHooks, SoundInitOpensAndStartsThroughTheTable)
{
	play_globals g;
	play_doc d(0, 0);
	opens = unpauses = 0;
	engine_hooks.audio_open = [](sound_t *s)
	{
		opens++;
		EXPECT_EQ(s->blocks, nullptr); // before the state is set up
		s->audio_device = 42;
		return 0;
	};
	engine_hooks.audio_unpause = [](sound_t *s)
	{
		unpauses++;
		EXPECT_NE(s->blocks, nullptr); // after
		EXPECT_EQ(s->audio_device, 42u);
	};
	{
		play_state ps(&d.doc);
		EXPECT_EQ(opens, 1);
		EXPECT_EQ(unpauses, 1);
		ps.s->audio_device = 0;
	}
	engine_hooks.audio_open = [](sound_t *s)
	{
		opens++;
		return -1;
	};
	engine_hooks.audio_unpause = engine_hooks_default.audio_unpause;
	testing::internal::CaptureStderr();
	{
		play_state ps(&d.doc);
	}
	EXPECT_NE(
	    testing::internal::GetCapturedStderr().find("The audio output could not be opened: nothing can be heard"),
	    std::string::npos);
	engine_hooks_reset();
}

// With nothing installed, a live restart still gets its noise loop from the default rebuild.
TEST(EngineHooks, LiveRestartBuildsItsLoopWithoutAnInstaller)
{
	saved_engine_globals keep;
	engine_hooks_reset();
	SOUND_SAMPLERATE = 8000;
	engine_inputs.workers = 1;
	engine_inputs.live = 1;
	lossless_mode = 0;
	synth_doc d(60, 6);
	synth_state st(&d.doc);
	sound_t *s = st.s;
	s->live_loop_units = 40;
	const synth_knobs_t k = {100.f, 3000.f, 100.f, 2.f};
	synthesis_restart(s, &k, SYNTH_RESTART_FULL);
	vn_thread_join_and_null(&s->live_noise_thread);
	ASSERT_NE(s->live_noise, nullptr);
	EXPECT_GT(s->live_loop_len, 0);
	EXPECT_EQ(s->live_bands_done, 6);
	EXPECT_EQ(s->live_freq_max, 3000.f);
	EXPECT_EQ(live_noise_preparing.load(), 0);
}

// The preparation is the engine's own state; the hook hears its start and its end, on the threads that change it.
TEST(EngineHooks, LiveNoisePreparationIsReported)
{
	saved_engine_globals keep;
	engine_hooks_reset();
	static std::vector<int> heard;
	static std::mutex heard_mutex;
	heard.clear();
	engine_hooks.live_noise_prep = [](int on)
	{
		std::lock_guard<std::mutex> lock(heard_mutex);
		heard.push_back(on);
	};
	SOUND_SAMPLERATE = 8000;
	engine_inputs.workers = 1;
	synth_doc d(60, 6);
	synth_state st(&d.doc);
	sound_t *s = st.s;
	s->live_loop_units = 40;
	const synth_knobs_t k = {100.f, 3000.f, 100.f, 2.f};
	live_noise_rebuild(s, &k);
	vn_thread_join_and_null(&s->live_noise_thread);
	EXPECT_EQ(live_noise_preparing.load(), 0);
	ASSERT_NE(s->live_noise, nullptr);
	{
		std::lock_guard<std::mutex> lock(heard_mutex);
		EXPECT_EQ(heard, (std::vector<int>{1, 0}));
	}
	engine_hooks_reset();
}

// ---- The state's set-up and end ----

TEST(SoundState, StateInitAndFreeTakeCareOfTheMutexes)
{
	saved_engine_globals keep;
	engine_inputs.workers = 2;
	synth_doc d(10, 2);
	sound_t *s = new sound_t;
	sound_state_init(s, &d.doc);
	EXPECT_EQ(vn_mutex_trylock(&s->claim_mutex), 1);
	EXPECT_EQ(vn_mutex_unlock(&s->claim_mutex), 0);
	EXPECT_EQ(vn_mutex_trylock(&s->stream_mutex), 1);
	EXPECT_EQ(vn_mutex_unlock(&s->stream_mutex), 0);
	ASSERT_NE(s->workers, nullptr);
	// a thread still running on the state is joined by the end
	static std::atomic<int> ran;
	ran = 0;
	ASSERT_TRUE(vn_thread_create(
	    &s->workers[1],
	    [](void *) -> void *
	    {
		    std::this_thread::sleep_for(std::chrono::milliseconds(50));
		    ran = 1;
		    return NULL;
	    },
	    NULL));
	sound_state_free(s);
	EXPECT_EQ(ran.load(), 1);
	EXPECT_EQ(s->blocks, nullptr); // zero-filled
	EXPECT_EQ(s->workers, nullptr);
	delete s;
	sound_state_free(NULL);
}

// ---- What playback reads of the front end ----

TEST(PlayKnobs, TheTimeKnobComesThroughTheRecord)
{
	play_globals g;
	play_doc d(100, 1, [](int, int) { return 1.; });
	play_state ps(&d.doc);
	ps.loop(4, 1, [](int, int) { return 1.; });
	engine_inputs.live = 1;
	ps.s->pps = 100.f;
	ps.s->vol = 1e4f;
	ps.s->stopped = 0;

	ps.play(441);
	EXPECT_NEAR(ps.s->live_pos, 1., 1e-9); // 441 samples at 100 columns a second

	control_t controls[CTRL_COUNT] = {};
	controls[CTRL_TIME_RES].value = 200.f;
	ctrl = controls;
	controls_sync_play_knobs();
	EXPECT_EQ(play_knobs.time_res_set.load(), 1);
	EXPECT_EQ(play_knobs.time_res.load(), 200.f);
	ps.play(441);
	EXPECT_NEAR(ps.s->live_pos, 3., 1e-9); // now at 200

	// a knob at 0 silences live playback, as the knob itself did
	controls[CTRL_TIME_RES].value = 0.f;
	controls_sync_play_knobs();
	for (float v : ps.play(16)) EXPECT_EQ(v, 0.f);
	EXPECT_NEAR(ps.s->live_pos, 3., 1e-9);

	// without controls the state's pps is back
	ctrl = nullptr;
	controls_sync_play_knobs();
	EXPECT_EQ(play_knobs.time_res_set.load(), 0);
	ps.play(441);
	EXPECT_NEAR(ps.s->live_pos, 4., 1e-9);
}

// Playback that stops by itself raises play_stopped; the front end turns its button off and clears it.
TEST(PlayKnobs, StoppingByItselfTurnsThePlayButtonOff)
{
	play_globals g;
	play_doc d(0, 0);
	play_state ps(&d.doc);
	ps.store(std::vector<float>(100, 0.25f));
	control_t controls[CTRL_COUNT] = {};
	controls[CTRL_PLAY_PAUSE].state = 1;
	ctrl = controls;
	play_knobs.play_stopped = 0;
	ps.s->stopped = 0;
	ps.play(64);
	ps.play(64); // reaches the end
	EXPECT_EQ(play_knobs.play_stopped.load(), 0);
	ps.play(64); // finds itself there and stops
	EXPECT_EQ(ps.s->stopped, 1);
	EXPECT_EQ(play_knobs.play_stopped.load(), 1);
	EXPECT_EQ(controls[CTRL_PLAY_PAUSE].state.load(), 1); // the audio thread touches no control
	controls_sync_play_knobs();
	EXPECT_EQ(controls[CTRL_PLAY_PAUSE].state.load(), 0);
	EXPECT_EQ(play_knobs.play_stopped.load(), 0);
	ctrl = nullptr;
	controls_sync_play_knobs();
}

// ---- The audio thread's messages ----

// A resynchronised bus source is reported through the message ring, printed when the ring is drained.
TEST(AudioBus, ResyncIsReportedThroughTheRing)
{
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	msg_ring_drain(); // what earlier tests left
	testing::internal::GetCapturedStderr();
	testing::internal::GetCapturedStdout();

	audiosys_t bus = {};
	audiosys_state_init(&bus, 48000., 480); // 10 ms buffers
	int key_obj = 0;
	auto cb = [](float *, audiosys_t *, int, void *, double, double) {};
	ASSERT_EQ(audiosys_bus_register_on(&bus, cb, &key_obj, 0, 5.), 0);
	std::vector<float> out(2 * 480);
	auto run = [&] { audiosys_callback(&bus, (uint8_t *)out.data(), (int)(out.size() * sizeof(float))); };
	run();
	std::this_thread::sleep_for(std::chrono::milliseconds(60));
	audiosys_bus_register_on(&bus, cb, &key_obj, 0, 5.); // registered again well after the clock's next buffer

	testing::internal::CaptureStdout();
	run();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // nothing printed on the audio thread
	testing::internal::CaptureStdout();
	EXPECT_EQ(msg_ring_drain(), 1);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("audiosys_callback() resync: was off by"),
	          std::string::npos);
	audiosys_state_free(&bus);
}

// ---- The owned globals ----

// What the audio thread reads without a lock never takes one.
TEST(OwnedGlobals, SharedValuesAreLockFreeAtomics)
{
	EXPECT_TRUE(LOGBASE.is_lock_free());
	EXPECT_TRUE(BMSQ_LUT_SIZE.is_lock_free());
	EXPECT_TRUE(LOOP_SIZE_SEC.is_lock_free());
	EXPECT_TRUE(lut.is_lock_free());
	EXPECT_TRUE(anal_progress.is_lock_free());
	EXPECT_TRUE(lossless_mode.is_lock_free());
	EXPECT_TRUE(current_x.is_lock_free());
	EXPECT_TRUE(key[0].is_lock_free());
	EXPECT_TRUE(play_knobs.time_res.is_lock_free());
	EXPECT_TRUE(play_knobs.time_res_set.is_lock_free());
	EXPECT_TRUE(play_knobs.play_stopped.is_lock_free());
	EXPECT_TRUE(rand_seed.is_lock_free());
	EXPECT_TRUE(cpuinfo_disable_mask.is_lock_free());
}

// The engine's paths take the base they are given: a LOGBASE changed by another thread does not move them.
TEST(OwnedGlobals, EnginePathsIgnoreAForeignLogbase)
{
	const float keep = LOGBASE.load();
	std::vector<float> snd(4000);
	for (size_t i = 0; i < snd.size(); i++) snd[i] = sinf((float)i * 0.3f) + 0.5f * sinf((float)i * 0.05f);
	int w1 = 0, w2 = 0;
	float **a = anal(snd.data(), (int)snd.size(), 8000, &w1, 12, 0, 3000.f / 8000, 100.f / 8000, 50.f / 8000, 24.f,
	                 12.f, 100.f, 1.5f);
	ASSERT_NE(a, nullptr);
	std::atomic<int> done{0}, started{0};
	std::thread other(
	    [&]
	    {
		    while (!done.load())
		    {
			    LOGBASE.store(1.f); // a live-noise build of another scale
			    started = 1;
		    }
	    });
	vn_wait_until(
	    "the other thread to start", [&]() { return started.load() != 0; }, []() { std::this_thread::yield(); });
	float **b = anal(snd.data(), (int)snd.size(), 8000, &w2, 12, 0, 3000.f / 8000, 100.f / 8000, 50.f / 8000, 24.f,
	                 12.f, 100.f, 1.5f);
	done = 1;
	other.join();
	ASSERT_NE(b, nullptr);
	ASSERT_EQ(w1, w2);
	for (int r = 0; r < 12; r++)
		for (int c = 0; c < w1; c++) ASSERT_EQ(a[r][c], b[r][c]) << r << " " << c;
	free_2d(a, 1);
	free_2d(b, 1);
	LOGBASE.store(keep);
}
