#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/engine_inputs.h"
#include "app/engine/freq_map.h"
#include "play_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "vantorlib/core/cpu_features.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/math/fft_sizes.h"

// Block mode over a 6-sample sound whose sample k is 0.1 (k + 1): the sample index each frame of a 16-frame buffer
// played (-1 for silence), for every looping and direction mode.
TEST(Playback, BlockModeTrace)
{
	struct
	{
		const char *name;
		int loop_held, loop_on, pause_after, dir, start;
		std::vector<int> trace;
		int stopped, dir_after, pos_after;
	} cases[] = {
	    {"forward", 0, 0, 0, 0, 0, {0, 1, 2, 3, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, 0, 0, 6},
	    {"loop playback", 0, 1, 0, 0, 0, {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3}, 0, 0, 4},
	    {"loop key", 1, 0, 0, 0, 2, {2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}, 0, 0, 0},
	    {"pause after loop", 0, 1, 1, 0, 3, {3, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, 1, 0, 0},
	    {"ping-pong", 1, 0, 0, 1, 0, {0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5}, 0, -1, 4},
	    {"ping-pong backwards", 1, 0, 0, -1, 2, {2, 1, 0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 1, 2, 3}, 0, 1, 4},
	    {"reverse", 0, 0, 0, 1, 4, {4, 3, 2, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, 1, 1, 0},
	    {"reverse looped", 0, 1, 0, 1, 1, {1, 0, 5, 4, 3, 2, 1, 0, 5, 4, 3, 2, 1, 0, 5, 4}, 0, 1, 3},
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		play_globals g;
		play_doc d(0, 0);
		play_state ps(&d.doc);
		ps.store({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
		engine_inputs.loop_held = c.loop_held;
		engine_inputs.loop = c.loop_on;
		engine_inputs.pause_after_loop = c.pause_after;
		engine_inputs.reverse = c.dir;
		ps.s->play_pos = c.start;
		ps.s->stopped = 0;

		std::vector<float> out = ps.play(16);
		std::vector<int> trace;
		for (int i = 0; i < 16; i++)
		{
			EXPECT_EQ(out[2 * i], out[2 * i + 1]);
			trace.push_back(out[2 * i] == 0.f ? -1 : (int)lrintf(out[2 * i] * 10.f) - 1);
		}
		EXPECT_EQ(trace, c.trace);
		EXPECT_EQ(ps.s->stopped, c.stopped);
		EXPECT_EQ(engine_inputs.reverse, c.dir_after);
		EXPECT_EQ(ps.s->play_pos, c.pos_after);

		// The next buffer of a sound that ended is silent and the sound is stopped.
		if (c.trace.back() == -1)
		{
			out = ps.play(16);
			for (float v : out) EXPECT_EQ(v, 0.f);
			EXPECT_EQ(ps.s->stopped, 1);
		}
	}
}

TEST(Playback, BlockModeOutputIsFiniteAndClamped)
{
	play_globals g;
	play_doc d(0, 0);
	play_state ps(&d.doc);
	ps.store({NAN, INFINITY, 2.f, -3.f, 0.5f});
	ps.s->stopped = 0;
	const std::vector<float> out = ps.play(5);
	const float want[5] = {0.f, 0.f, 1.f, -1.f, 0.5f};
	for (int i = 0; i < 5; i++)
	{
		EXPECT_EQ(out[2 * i], want[i]) << i;
		EXPECT_EQ(out[2 * i + 1], want[i]) << i;
	}
}

static float kernel_at(double q)
{
	const double idx = q * 5333.3335;
	const int i = (int)idx;
	return (float)(lut[i] + (lut[i + 1] - lut[i]) * (idx - i));
}

// At x = 3.7 the columns are 3, 4 and 5 with kernel positions 2.2, 1.2 and 0.2. Each image row r holds column
// 3 + r alone, and the noise of sample t is row t alone, so frame t plays the weight of column 3 + t.
TEST(Playback, LiveWeightsFollowTheKernel)
{
	play_globals g;
	play_doc d(8, 3, [](int c, int r) { return c == 3 + r ? 1. : 0.; });
	play_state ps(&d.doc);
	ps.loop(3, 3, [](int t, int r) { return t == r ? 1. : 0.; });
	engine_inputs.live = 1;
	ps.s->pps = 1e-3f; // the position barely moves
	const double dx = (double)1e-3f / 44100.;
	ps.s->live_pos = 3.7 - dx;
	ps.s->vol = 2.f; // the output stays below 1
	ps.s->stopped = 0;

	std::vector<float> out = ps.play(3);
	const double q[3] = {2.2, 1.2, 0.2};
	for (int t = 0; t < 3; t++)
	{
		EXPECT_NEAR(out[2 * t], kernel_at(q[t]) / 2, 2e-5) << t;
		EXPECT_EQ(out[2 * t], out[2 * t + 1]);
	}
	EXPECT_NEAR(kernel_at(2.2) + kernel_at(1.2) + kernel_at(0.2), 1.5, 0.01);
	EXPECT_NEAR(ps.s->live_pos, 3.7 + 2 * dx, 1e-9);
	EXPECT_EQ(ps.s->play_pos, (int)lrint(44100. * ps.s->live_pos / (double)1e-3f));
	EXPECT_EQ(ps.s->live_loop_pos, 0); // wrapped round the 3-sample loop

	// A sum more than ten times vol raises vol so that the sample plays at 0.75.
	ps.s->live_pos = 3.7 - dx;
	ps.s->vol = 0.01f;
	out = ps.play(1);
	EXPECT_NEAR(out[0], 0.75f, 1e-6);
	EXPECT_NEAR(ps.s->vol, 1.333333f * kernel_at(2.2), 1e-5);
}

// Runs one callback on its own thread; false when it did not return within the time limit.
static bool callback_returns(play_state &ps, int frames, std::vector<float> *out)
{
	std::promise<void> done;
	std::future<void> f = done.get_future();
	std::thread t(
	    [&ps, frames, out, &done]
	    {
		    *out = ps.play(frames);
		    done.set_value();
	    });
	if (!vn_wait_sleeping("the callback to return",
	                      [&]() { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
	{
		t.detach(); // stuck with stream_mutex held: nothing more can be checked
		return false;
	}
	t.join();
	return true;
}

TEST(Playback, ScrubbingPastTheEndReturns)
{
	play_globals g;
	play_doc d(4, 2, [](int, int) { return 1.; });
	play_state ps(&d.doc);
	ps.loop(10, 2, [](int, int) { return 1.; });
	engine_inputs.live = 1;
	engine_inputs.scrub = 1;
	live_cursor_fps = 1000.f; // glides of 44 samples
	ps.s->pps = 100.f;
	ps.s->vol = 1.f;
	ps.s->live_pos = 1.;
	ps.s->stopped = 0;

	// Without looping the position is kept past the end: no wrap, no stop, silence there.
	engine_inputs.current_x = 100.f;
	std::vector<float> out;
	ASSERT_TRUE(callback_returns(ps, 1024, &out));
	EXPECT_EQ(ps.s->stopped, 0);
	EXPECT_DOUBLE_EQ(ps.s->live_pos, 100.);
	for (int i = 200; i < 1024; i++) ASSERT_EQ(out[2 * i], 0.f) << i;

	// With looping a far position wraps into the image at once.
	engine_inputs.loop = 1;
	engine_inputs.current_x = 1e15f;
	ASSERT_TRUE(callback_returns(ps, 1024, &out));
	EXPECT_EQ(ps.s->stopped, 0);
	EXPECT_GE(ps.s->live_pos, 0.);
	EXPECT_LT(ps.s->live_pos, 4.);
}

TEST(Playback, LivePlaybackEndsAndResumes)
{
	struct
	{
		const char *name;
		int loop_on, pause_after, dir;
		double start;
	} cases[] = {
	    {"forward to the end", 0, 0, 0, 2.5},
	    {"reverse to the start", 0, 0, 1, 1.0},
	    {"pause after the loop", 1, 1, 0, 2.5},
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		play_globals g;
		play_doc d(4, 2, [](int, int) { return 1.; });
		play_state ps(&d.doc);
		ps.loop(10, 2, [](int, int) { return 1.; });
		engine_inputs.live = 1;
		engine_inputs.loop = c.loop_on;
		engine_inputs.pause_after_loop = c.pause_after;
		engine_inputs.reverse = c.dir;
		ps.s->pps = 4410.f; // 0.1 column a sample
		ps.s->vol = 1.f;
		ps.s->live_pos = c.start;
		ps.s->stopped = 0;

		std::vector<float> out = ps.play(64);
		EXPECT_EQ(ps.s->stopped, 1);
		EXPECT_EQ(ps.s->live_pos, 0.);
		EXPECT_NE(out[0], 0.f);
		EXPECT_EQ(out[2 * 63], 0.f);
		EXPECT_EQ(ps.s->len, 40);

		// Playing again starts from the beginning (and, after a loop, does not stop at once).
		engine_inputs.reverse = 0;
		ps.s->stopped = 0;
		out = ps.play(4);
		EXPECT_EQ(ps.s->stopped, 0);
		EXPECT_NEAR(ps.s->live_pos, 0.4, 1e-9);
		EXPECT_NE(out[2 * 3], 0.f);
	}
}

TEST(Playback, LiveJumpWhileStopped)
{
	play_globals g;
	play_doc d(4, 2, [](int, int) { return 1.; });
	play_state ps(&d.doc);
	ps.loop(10, 2, [](int, int) { return 1.; });
	engine_inputs.live = 1;
	engine_inputs.jump = 1;
	engine_inputs.current_x = 2.25f;
	ps.s->pps = 100.f;
	ps.s->vol = 1.f;
	const std::vector<float> out = ps.play(32);
	for (float v : out) EXPECT_EQ(v, 0.f);
	EXPECT_EQ(engine_inputs.jump, 0);
	EXPECT_DOUBLE_EQ(ps.s->live_pos, 2.25);
	EXPECT_EQ(ps.s->play_pos, 992); // 44100 * 2.25 / 100, rounded
	EXPECT_EQ(ps.s->stopped, 1);
}

// A step of one loud sample then a steady level below the threshold: the gain drops to threshold / peak at once,
// holds for the sustain time, then eases back to 1 along a raised cosine over the release time.
TEST(Limiter, StepHoldsThenReleases)
{
	const double rate = 1000., sustain = 0.05, release = 0.1;
	for (int channels : {1, 2})
	{
		SCOPED_TRACE(channels);
		limiter_state_t l = {};
		limiter_set_defaults(&l);
		l.sustain = sustain;
		l.release = release;
		const double thr = l.threshold;
		ASSERT_NEAR(thr, 0.501187, 1e-6);

		const int frames = 300;
		std::vector<float> x((size_t)frames * channels, 0.2f);
		for (int c = 0; c < channels; c++) x[c] = 1.f;
		std::vector<float> y = x;
		smooth_limiter(y.data(), channels, frames, &l, rate);

		double last_gain = 0.;
		for (int i = 0; i < frames; i++)
		{
			const double t = i / rate, gain = y[(size_t)i * channels] / x[(size_t)i * channels];
			double want;
			if (t <= sustain + 1e-9)
				want = thr;
			else if (t <= sustain + release + 1e-9)
				want = thr / (thr + (1. - thr) * (0.5 + 0.5 * cos((t - sustain) * M_PI / release)));
			else
				want = 1.;
			ASSERT_NEAR(gain, want, 2e-5) << "frame " << i;
			for (int c = 1; c < channels; c++)
				ASSERT_EQ(y[(size_t)i * channels + c], y[(size_t)i * channels]);
			ASSERT_GE(gain, last_gain - 1e-9) << "frame " << i;
			last_gain = gain;
		}
		EXPECT_EQ(l.peak, 0.);
	}

	// A sample reaching half the easing peak restarts the release from there.
	limiter_state_t l = {};
	limiter_set_defaults(&l);
	l.sustain = sustain;
	l.release = release;
	std::vector<float> y(200, 0.f);
	y[0] = 1.f;
	y[100] = 0.45f; // t = 0.1: the easing peak is about 0.75, half of it below 0.45
	smooth_limiter(y.data(), 1, 200, &l, rate);
	const double thr = l.threshold;
	const double g = thr + (1. - thr) * (0.5 + 0.5 * cos((0.1 - sustain) * M_PI / release));
	EXPECT_NEAR(y[100], 0.45 * thr / g, 1e-5);
	EXPECT_NEAR(l.peak, g, 1e-5);
	EXPECT_LT(l.time_since_peak, 0.1); // restarted at frame 100
}

TEST(Limiter, PreferencesAreReadOnlyOutsideTheCallback)
{
	play_globals g;
	const std::string dir = vn_test_tmpdir("limiter");
	pref_def = pref_set_file_by_path((dir + "/config.txt").c_str());
	play_doc d(0, 0);
	play_state ps(&d.doc);
	ps.store({0.9f, 0.9f});
	ps.s->limiter = {};
	ps.s->stopped = 0;
	const std::vector<float> out = ps.play(2);
	EXPECT_NEAR(out[0], 0.9 * db_to_vol(-6.) / 0.9, 1e-6); // the defaults, without any preference read
	EXPECT_EQ(ps.s->limiter.init, 1);
	EXPECT_EQ(pref_get_string(&pref_def, "Audio output:Volume limiter", NULL), nullptr);

	pref_set_onoff(&pref_def, "Audio output:Volume limiter", 0);
	pref_set_double(&pref_def, "Audio output:Volume limiter:Threshold", " dB", -12.);
	sound_limiter_configure(ps.s);
	EXPECT_EQ(ps.s->limiter.on, 0);
	EXPECT_NEAR(ps.s->limiter.threshold, db_to_vol(-12.), 1e-12);
	EXPECT_DOUBLE_EQ(ps.s->limiter.sustain, 2.3);
	pref_file_save_wait();
	free_pref_file(&pref_def);
}

TEST(LiveKernel, SimdMatchesScalar)
{
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> u(-1.f, 1.f);
	std::vector<live_row_sum_t> forms = {live_row_sum_sse2};
	if (check_cpuinfo(CPU_HAS_AVX2) && check_cpuinfo(CPU_HAS_FMA)) forms.push_back(live_row_sum_avx2);
	for (int rows : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 571, 1000, 2000})
	{
		std::vector<float> c0(rows), c1(rows), c2(rows), n(rows);
		double mag = 0.;
		for (int r = 0; r < rows; r++)
		{
			c0[r] = u(rng);
			c1[r] = u(rng);
			c2[r] = u(rng);
			n[r] = u(rng);
			mag += (fabs(c0[r]) + fabs(c1[r]) + fabs(c2[r])) * fabs(n[r]);
		}
		const float w0 = 0.3f, w1 = 1.1f, w2 = 0.07f;
		const float want = live_row_sum_scalar(c0.data(), c1.data(), c2.data(), n.data(), rows, w0, w1, w2);
		for (live_row_sum_t f : forms)
			EXPECT_NEAR(f(c0.data(), c1.data(), c2.data(), n.data(), rows, w0, w1, w2), want,
			            1e-6 * (mag + 1.))
			    << rows << " rows";
	}

	// The selection follows the processor switch, so the SSE2 form is what a processor without AVX2 gets.
	const uint32_t mask = cpuinfo_disable_mask.load();
	cpuinfo_disable_mask = mask | (1u << CPU_HAS_AVX2);
	EXPECT_EQ(live_row_sum_select(), live_row_sum_sse2);
	cpuinfo_disable_mask = mask;
}
