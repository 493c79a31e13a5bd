#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "app/engine/engine_inputs.h"
#include "app/engine/fftf.h"
#include "app/engine/freq_map.h"
#include "app/engine/live_noise.h"
#include "app/engine/live_volume.h"
#include "play_fixture.h"
#include "support/live_noise_hold.h"
#include "support/measured_run.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/math/fft_plans.h"
#include "vantorlib/math/fft_sizes.h"

// Builds the loop for the document through live_noise_reinit and waits for the preparation thread.
static void build_loop(sound_t *s, int units, float fmin, float fmax, float base, uint32_t seed)
{
	s->live_loop_units = units;
	s->freq_min = fmin;
	s->freq_max = fmax;
	s->logbase = base;
	wrsrand(seed);
	live_noise_reinit(s, nullptr);
	vn_thread_join_and_null(&s->live_noise_thread);
}

// The full-band noise spectrum the build starts from, drawn again from the same seed.
static std::vector<float> noise_spectrum(int n, float base, uint32_t seed)
{
	wrsrand(seed);
	std::vector<float> x(n);
	for (float &v : x) v = dblrand();
	EXPECT_EQ(fftf(x.data(), x.data(), n, 0), 0);
	const double e = 0.5 - 0.5 * base;
	for (int k = 1; k < (n + 1) / 2; k++)
	{
		x[k] *= (float)pow((double)k, e);
		x[n - k] *= (float)pow((double)k, e);
	}
	if (n % 2 == 0) x[n / 2] *= (float)pow(n / 2., e);
	return x;
}

// Spectrum of the sum of all bands of the loop.
static std::vector<float> band_sum_spectrum(const sound_t *s, int h)
{
	const int n = s->live_loop_len;
	std::vector<float> sum(n, 0.f);
	for (int t = 0; t < n; t++)
		for (int r = 0; r < h; r++) sum[t] += s->live_noise[(size_t)t * h + r];
	EXPECT_EQ(fftf(sum.data(), sum.data(), n, 0), 0);
	return sum;
}

// Between the first and the last row the bands' Hann windows sum to 1, so the bands add up to the full-band noise
// there; below the band of the first row and above that of the last there is nothing.
TEST(LiveNoise, BandsSumToTheFullBandNoise)
{
	play_globals g;
	SOUND_SAMPLERATE = 8000;
	const int units = 20, h = 9;
	const int n = live_loop_length(units, 8000, 100.f);
	ASSERT_GT(n, 500);

	// Linear scale with rows 20 bins apart from bin 40: the windows sum to 1 exactly.
	{
		play_doc d(0, h);
		play_state ps(&d.doc);
		const float bin = 8000.f / n;
		build_loop(ps.s, units, 40 * bin, (40 + 20 * (h - 1)) * bin, 1.f, 77);
		ASSERT_NE(ps.s->live_noise, nullptr);
		ASSERT_EQ(ps.s->live_loop_len, n);
		EXPECT_EQ(live_noise_preparing, 0);
		EXPECT_EQ(ps.s->live_bands_done, h);

		const std::vector<float> want = noise_spectrum(n, 1.f, 77), got = band_sum_spectrum(ps.s, h);
		double scale = 0.;
		for (int k = 1; k < n / 2; k++) scale = fmax(scale, fabs(want[k]));
		for (int k = 1; k < n / 2; k++)
		{
			const int j = k - 1; // the weight at bin j applies to bin j + 1
			if (j >= 40 && j <= 40 + 20 * (h - 1))
			{
				ASSERT_NEAR(got[k], want[k], 1e-4 * scale) << "bin " << k;
				ASSERT_NEAR(got[n - k], want[n - k], 1e-4 * scale) << "bin " << k;
			}
			else if (j < 20 || j >= 40 + 20 * h)
			{
				ASSERT_NEAR(got[k], 0.f, 1e-5 * scale) << "bin " << k;
				ASSERT_NEAR(got[n - k], 0.f, 1e-5 * scale) << "bin " << k;
			}
		}

		// Row r of the loop is band h - 1 - r; band_rms counts from the lowest band.
		for (int i = 0; i < h; i++)
		{
			double sq = 0.;
			for (int t = 0; t < n; t++) sq += pow(ps.s->live_noise[(size_t)t * h + (h - 1 - i)], 2);
			EXPECT_NEAR(ps.s->band_rms[i], sqrt(sq / n), 1e-6) << i;
		}
	}

	// Octave scale, a longer loop: the edges fall between bins, so the windows only nearly sum to 1.
	{
		play_doc d(0, 13);
		play_state ps(&d.doc);
		build_loop(ps.s, 4 * units, 250.f, 2000.f, 2.f, 78);
		const int n = ps.s->live_loop_len;
		ASSERT_NE(ps.s->live_noise, nullptr);
		const std::vector<float> want = noise_spectrum(n, 2.f, 78), got = band_sum_spectrum(ps.s, 13);
		double err = 0., ref = 0., scale = 0.;
		for (int k = 1; k < n / 2; k++) scale = fmax(scale, fabs(want[k]));
		for (int k = 1; k < n / 2; k++)
		{
			const double f = (k - 1) * 8000. / n;
			if (f >= 250. && f <= 2000.)
			{
				err += pow(got[k] - want[k], 2) + pow(got[n - k] - want[n - k], 2);
				ref += pow(want[k], 2) + pow(want[n - k], 2);
			}
			else if (f < 250. * pow(2., -0.25) - 8000. / n || f > 2000. * pow(2., 0.25) + 8000. / n)
			{
				ASSERT_NEAR(got[k], 0.f, 1e-5 * scale) << "bin " << k;
			}
		}
		EXPECT_LT(sqrt(err / ref), 0.02);
	}
}

// Built loop and live playback together: an image whose only bright row is row 2 from the top plays that row's
// band and nothing else.
TEST(LiveNoise, LivePlaybackPlaysTheBandOfTheBrightRow)
{
	play_globals g;
	SOUND_SAMPLERATE = 8000;
	const int h = 9, n = live_loop_length(20, 8000, 100.f);
	play_doc d(50, h, [](int, int r) { return r == 2 ? 1. : 0.; });
	play_state ps(&d.doc);
	const float bin = 8000.f / n;
	ps.s->band_count = h;                                              // as the restart sets it
	build_loop(ps.s, 20, 40 * bin, (40 + 20 * (h - 1)) * bin, 1.f, 5); // rows 20 bins apart from bin 40
	ASSERT_NE(ps.s->live_noise, nullptr);
	ASSERT_GT(ps.s->vol, 0.f); // the loudness estimate was made once the loop was in
	engine_inputs.live = 1;
	engine_inputs.loop = 1;
	ps.s->pps = 100.f;
	ps.s->stopped = 0;
	const int frames = 4000;
	std::vector<float> out = ps.play(frames), mono(frames);
	for (int i = 0; i < frames; i++) mono[i] = out[2 * i];
	EXPECT_EQ(fftf(mono.data(), mono.data(), frames, 0), 0);

	// row 2 from the top is band 6 from the bottom: bins 40 + 20 * 5 to 40 + 20 * 7 of the loop, in Hz
	const double f_lo = (40 + 20 * 5) * bin, f_hi = (40 + 20 * 7 + 1) * bin;
	double in = 0., all = 0.;
	for (int k = 1; k < frames / 2; k++)
	{
		const double e = pow(mono[k], 2) + pow(mono[frames - k], 2), f = k * 8000. / frames;
		all += e;
		if (f >= f_lo && f <= f_hi) in += e;
	}
	EXPECT_GT(all, 0.);
	EXPECT_GT(in / all, 0.97);
}

TEST(LiveNoise, WorkersShareTheBandsExactly)
{
	play_globals g;
	SOUND_SAMPLERATE = 8000;
	const int h = 10;
	play_doc d(0, h);
	play_state one(&d.doc), four(&d.doc);
	{
		scoped_loop_workers workers(1);
		build_loop(one.s, 20, 100.f, 2000.f, 2.f, 9);
	}
	{
		scoped_loop_workers workers(4); // bands 0-1, 2-4, 5-6, 7-9
		build_loop(four.s, 20, 100.f, 2000.f, 2.f, 9);
	}
	ASSERT_NE(one.s->live_noise, nullptr);
	ASSERT_NE(four.s->live_noise, nullptr);
	const int n = one.s->live_loop_len;
	ASSERT_EQ(four.s->live_loop_len, n);
	for (int64_t i = 0; i < (int64_t)n * h; i++) ASSERT_EQ(one.s->live_noise[i], four.s->live_noise[i]) << i;
	for (int i = 0; i < h; i++) EXPECT_EQ(one.s->band_rms[i], four.s->band_rms[i]);
	EXPECT_EQ(four.s->live_bands_done, h);

	// The single-threaded build gives the same loop (the top band is far from the Nyquist term it leaves alone).
	int n1 = 0;
	wrsrand(9);
	float *loop = init_noise_array_full_bw(20, h, &n1, 8000, 100.f, 100.f, 2000.f, 2.f);
	ASSERT_NE(loop, nullptr);
	ASSERT_EQ(n1, n);
	for (int64_t i = 0; i < (int64_t)n * h; i++) ASSERT_EQ(loop[i], one.s->live_noise[i]) << i;
	free(loop);

	// A one-row image still gives a band inside the range.
	play_doc d1(0, 1);
	play_state ps1(&d1.doc);
	build_loop(ps1.s, 20, 100.f, 3000.f, 2.f, 3);
	ASSERT_NE(ps1.s->live_noise, nullptr);
	double sq = 0.;
	for (int t = 0; t < ps1.s->live_loop_len; t++)
	{
		ASSERT_TRUE(std::isfinite(ps1.s->live_noise[t]));
		sq += pow(ps1.s->live_noise[t], 2);
	}
	EXPECT_GT(sq, 0.);
}

// Builds that leave no loop: each row's message, or NULL where nothing may be said (a message found through an
// empty text would pass whatever was said).
const struct refusal_case
{
	const char *name;
	int h, units;
	float fmin, fmax, base;
	const char *said;
} refusal_cases[] = {
    {"range reversed on an octave scale", 8, 20, 2000.f, 300.f, 2.f, NULL},
    {"no minimum frequency", 8, 20, 0.f, 3000.f, 2.f, NULL},
    {"NaN range", 8, 20, NAN, 3000.f, 1.f, NULL},
    {"the default duration for rows of which not even half a second fits", 200000, 400, 100.f, 3000.f, 2.f,
     "a live noise loop for 200000 rows does not fit in "},
    {"no rows", 0, 20, 100.f, 3000.f, 2.f, NULL},
};

TEST(LiveNoiseRefusals, EveryRowHasAnExpectationThatCanFail)
{
	for (const refusal_case &c : refusal_cases) EXPECT_TRUE(c.said == NULL || c.said[0]) << c.name;
}

TEST(LiveNoise, LengthsAndRefusals)
{
	EXPECT_EQ(live_loop_length(400, 44100, 100.f), 90000); // 2 s at 44.1 kHz: 88,200 rounded up
	EXPECT_EQ(live_loop_length(1, 44100, 100.f), live_loop_length(2, 44100, 100.f));
	EXPECT_EQ(live_loop_length(INT32_MAX, 44100, 100.f), 0);
	EXPECT_EQ(live_loop_length(400, 0, 100.f), 0);

	play_globals g;
	SOUND_SAMPLERATE = 8000;
	// not even half a second of 200000 rows fits
	scoped_loop_room room((int64_t)512 << 20);
	for (const refusal_case &c : refusal_cases)
	{
		SCOPED_TRACE(c.name);
		play_doc d(0, c.h);
		play_state ps(&d.doc);
		ps.loop(4, 2, [](int, int) { return 1.; }); // an old loop, released by the rebuild
		if (c.h == 0) ps.s->live_noise[0] = 0.5f;
		testing::internal::CaptureStderr();
		build_loop(ps.s, c.units, c.fmin, c.fmax, c.base, 1);
		const std::string said = testing::internal::GetCapturedStderr();
		if (c.said)
			EXPECT_NE(said.find(c.said), std::string::npos) << said;
		else
			EXPECT_EQ(said, "");
		EXPECT_EQ(live_noise_preparing, 0);
		if (c.h == 0)
		{
			EXPECT_EQ(ps.s->live_noise[0], 0.5f); // nothing to build for: left alone
			continue;
		}
		EXPECT_EQ(ps.s->live_noise, nullptr);
		EXPECT_EQ(ps.s->live_loop_len, 0);
		EXPECT_EQ(ps.s->live_bands_total, 0);

		// Live playback stays silent.
		d.doc.width = 1;
		d.doc.transposed = (float **)calloc_2d_contig(1, (size_t)c.h, sizeof(float));
		engine_inputs.live = 1;
		ps.s->stopped = 0;
		for (float v : ps.play(16)) ASSERT_EQ(v, 0.f);
	}
}

// calc_max_vol_live takes the loudest column and weights image row r (counted from the top) by the level of band
// band_count - 1 - r (counted from the bottom).
TEST(LiveVolume, RowsMeetTheirOwnBands)
{
	play_globals g;
	// columns top row first: the loudest is column 1, loud at the top
	play_doc d(3, 2,
	           [](int c, int r)
	           {
		           const double v[3][2] = {{0.1, 0.1}, {1.0, 0.0}, {0.0, 0.5}};
		           return v[c][r];
	           });
	play_state ps(&d.doc);
	ps.loop(1, 2, [](int, int) { return 0.; });
	ps.s->band_rms = (float *)calloc(2, sizeof(float));
	ps.s->band_rms[0] = 1.f;   // lowest band
	ps.s->band_rms[1] = 100.f; // highest band
	calc_max_vol_live(ps.s);
	EXPECT_NEAR(ps.s->vol, 3. * sqrt(3.) * 100., 1e-3);

	// Fewer bands than rows: only the rows that have a band count, and band_rms is never read past band_count.
	free(ps.s->band_rms);
	ps.s->band_rms = (float *)calloc(1, sizeof(float));
	ps.s->band_rms[0] = 2.f;
	ps.s->band_count = 1;
	calc_max_vol_live(ps.s);
	EXPECT_NEAR(ps.s->vol, 3. * sqrt(3.) * 2., 1e-4);

	// Without a loop vol is left alone.
	free(ps.s->live_noise);
	ps.s->live_noise = nullptr;
	ps.s->vol = 7.f;
	calc_max_vol_live(ps.s);
	EXPECT_EQ(ps.s->vol, 7.f);
}

// One computation runs, one more waits, and a third caller returns at once.
TEST(LiveVolume, OneRunsOneWaitsTheRestReturn)
{
	play_globals g;
	play_doc d(2, 1, [](int c, int) { return c + 1.; });
	play_state ps(&d.doc);
	ps.loop(1, 1, [](int, int) { return 0.; });
	ps.s->band_rms = (float *)calloc(1, sizeof(float));
	ps.s->band_rms[0] = 1.f;

	vn_mutex_lock(&d.doc.transposed_mutex); // holds the first caller inside
	std::thread first([&] { calc_max_vol_live(ps.s); });
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	std::thread second([&] { calc_max_vol_live(ps.s); });
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	auto third = std::async(std::launch::async, [&] { calc_max_vol_live(ps.s); });
	const bool returned =
	    vn_wait_sleeping("the third caller to return",
	                     [&]() { return third.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
	vn_mutex_unlock(&d.doc.transposed_mutex);
	EXPECT_TRUE(returned);
	first.join();
	second.join();
	third.wait();
	EXPECT_NEAR(ps.s->vol, 3. * sqrt(3.) * 2., 1e-5);

	// Requests on the volume worker are served without waiting, and end with its join.
	ps.s->vol = 0.f;
	for (int i = 0; i < 5; i++) calc_max_vol_live_start(ps.s);
	calc_max_vol_live_join(ps.s);
	EXPECT_NEAR(ps.s->vol, 3. * sqrt(3.) * 2., 1e-5);
	calc_max_vol_live_start(ps.s);
	calc_max_vol_live_join(ps.s);
}

// A loop beyond its memory budget (half of what still fits in memory, here a room given to the rule) is said at the
// rebuild, once, before its build runs; live playback is silent meanwhile, and the loop built is shortened to fit,
// with every band built. A rebuild with the same settings builds the same loop and says nothing more.
TEST(LiveNoise, ALoopBeyondItsBudgetIsShortenedAndSaidOnce)
{
	play_globals g;
	SOUND_SAMPLERATE = 8000;
	const int64_t room = (int64_t)32 << 20;
	const scoped_loop_room given(room);
	scoped_loop_workers workers(2);
	const int h = 40, units = 12000; // 60 s: 77 MB for the loop alone
	const int whole = live_loop_length(units, 8000, 100.f);
	ASSERT_GT(live_loop_bytes(whole, h), 2 * room);
	play_doc d(0, h);
	play_state ps(&d.doc);
	// the build waits until the state during it was looked at
	static std::atomic<int> release{0};
	live_noise_build_hook = []()
	{ vn_wait_sleeping("the test to release the build", []() { return release.load() != 0; }); };
	struct unhook
	{
		~unhook()
		{
			release = 1;
			live_noise_build_hook = NULL;
		}
	} unhook_at_end;
	const std::string what = "\"Audio output:Live synthesis noise loop duration\" of 60 sec for 40 rows";
	std::string said;
	int first_len = 0;
	for (int k = 0; k < 2; k++)
	{
		ps.s->live_loop_units = units;
		ps.s->freq_min = 100.f;
		ps.s->freq_max = 3000.f;
		ps.s->logbase = 2.f;
		release = 0;
		testing::internal::CaptureStderr();
		live_noise_reinit(ps.s, nullptr);
		const std::string at_reinit = testing::internal::GetCapturedStderr();
		said += at_reinit;
		if (k == 0)
		{
			EXPECT_NE(at_reinit.find(what), std::string::npos) << at_reinit;
		}
		EXPECT_EQ(ps.s->live_noise, nullptr) << "nothing plays while the loop is built";
		EXPECT_EQ(ps.s->live_loop_len, 0);
		EXPECT_EQ(live_noise_preparing.load(), 1);
		testing::internal::CaptureStderr();
		release = 1;
		vn_thread_join_and_null(&ps.s->live_noise_thread);
		said += testing::internal::GetCapturedStderr();
		ASSERT_NE(ps.s->live_noise, nullptr);
		EXPECT_GT(ps.s->live_loop_len, 8000);
		EXPECT_LT(ps.s->live_loop_len, whole);
		EXPECT_EQ(ps.s->live_bands_done.load(), h);
		EXPECT_LE(live_loop_bytes(ps.s->live_loop_len, h), ps.s->live_loop_budget.load());
		EXPECT_LE(live_loop_bytes(ps.s->live_loop_len, h), room / 2) << "half of the room";
		if (k == 0) first_len = ps.s->live_loop_len;
		EXPECT_EQ(ps.s->live_loop_len, first_len) << "the same settings, the same loop";
	}
	EXPECT_EQ(said.find("In fftf("), std::string::npos) << said;
	const size_t at = said.find(what);
	EXPECT_NE(at, std::string::npos) << said;
	EXPECT_EQ(said.find(what, at + 1), std::string::npos) << said;
	char used[64];
	snprintf(used, sizeof used, "a loop of %.2f sec is used", ps.s->live_loop_len / 8000.);
	EXPECT_NE(said.find(used), std::string::npos) << said;
}

// A build whose transforms cannot be made (the process has no memory left, though the loop's budget was given room)
// leaves no loop, said, never one with bands missing or holding spectrum values.
TEST(LiveNoise, ABuildWhoseTransformsCannotBeMadeLeavesNoLoop)
{
	play_globals g;
	SOUND_SAMPLERATE = 8000;
	const scoped_loop_room given((int64_t)1 << 30);
	vn_test_scoped_env machine("VN_PHYSICAL_MEMORY", "1048576"); // a machine of 1 MB: no room at all
	const int h = 12;
	play_doc d(0, h);
	play_state ps(&d.doc);
	ps.loop(4, h, [](int, int) { return 1.; }); // an old loop, released by the rebuild
	testing::internal::CaptureStderr();
	build_loop(ps.s, 200, 100.f, 3000.f, 2.f, 1);
	const std::string said = testing::internal::GetCapturedStderr();
	EXPECT_NE(said.find("In fftf("), std::string::npos) << said;
	EXPECT_NE(said.find("does not fit in "), std::string::npos) << said;
	EXPECT_EQ(ps.s->live_noise, nullptr) << said;
	EXPECT_EQ(ps.s->live_loop_len, 0);
	EXPECT_EQ(live_noise_preparing.load(), 0);
	int n = 0;
	EXPECT_EQ(init_noise_array_full_bw(200, h, &n, 8000, 100.f, 100.f, 3000.f, 2.f), nullptr);
	EXPECT_EQ(n, 0);
}

// Where nothing may be played (a batch) a rebuild says nothing of a loop it does not build; playback starting
// builds it and says then that it was shortened.
TEST(LiveNoise, ALoopLeftForPlaybackIsSaidWhenItIsBuilt)
{
	play_globals g;
	SOUND_SAMPLERATE = 8000;
	const scoped_loop_room given((int64_t)32 << 20);
	struct reset
	{
		~reset() { live_noise_on_demand = 0; }
	} reset_at_end;
	const int h = 41;
	play_doc d(0, h);
	play_state ps(&d.doc);
	ps.s->live_loop_units = 12000; // 60 s: beyond the 32 MB it may take
	ps.s->freq_min = 100.f, ps.s->freq_max = 3000.f, ps.s->logbase = 2.f;
	live_noise_on_demand = 1;
	testing::internal::CaptureStderr();
	live_noise_reinit(ps.s, nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(ps.s->live_noise_thread, (vn_thread_t)0) << "nothing is built";
	testing::internal::CaptureStderr();
	live_noise_for_play(ps.s);
	vn_thread_join_and_null(&ps.s->live_noise_thread);
	const std::string said = testing::internal::GetCapturedStderr();
	ASSERT_NE(ps.s->live_noise, nullptr);
	char used[64];
	snprintf(used, sizeof used, "a loop of %.2f sec is used", ps.s->live_loop_len / 8000.);
	EXPECT_NE(said.find("of 60 sec for 41 rows would take"), std::string::npos) << said;
	EXPECT_NE(said.find(used), std::string::npos) << said;
}

// The loop of the default duration is held to a modest budget: 571, 1,500 and 5,000 rows keep their 2 s, 8,192 rows
// get a shorter loop and 200,000 rows none; a duration asked for takes at most half of what still fits in memory
// (none, 12 GB, 4 GB, or 1 MB), with the loop it replaces given back, the other half left for what is done beside.
TEST(LiveNoise, TheDefaultDurationKeepsAModestBudgetAndAnAskedOneHalfTheRoom)
{
	play_globals g;
	SOUND_SAMPLERATE = 44100;
	scoped_loop_workers workers(4);
	const double half_a_second = live_loop_length(100, 44100, 100.f) / 44100.;
	const int64_t G = (int64_t)1 << 30, M = (int64_t)1 << 20, none = INT64_MAX;
	const struct
	{
		int units, h, asked;
		int64_t room, freed; // the room beside what the process holds, the bytes of the loop replaced
		double lo, hi;       // the loop's duration in seconds, 0 for none
	} cases[] = {
	    {400, 571, 0, none, 0, 2.04, 2.04},   {400, 1500, 0, none, 0, 2.04, 2.04},
	    {400, 5000, 0, none, 0, 2.04, 2.04},  {400, 8192, 0, none, 0, 1.2, 1.6},
	    {400, 200000, 0, none, 0, 0., 0.},    {400, 8192, 1, none, 0, 2.04, 2.04},
	    {12000, 571, 1, none, 0, 63.7, 63.8}, {12000, 571, 1, 12 * G, 0, 50., 60.},
	    {12000, 571, 0, 16 * G, 0, 15., 20.}, {12000, 571, 1, 4 * G, 0, 15., 20.},
	    {12000, 571, 1, M, 4 * G, 15., 20.}, // the loop replaced gives its 4 GB back
	    {12000, 571, 1, M, 0, 0., 0.},
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.units << " units, " << c.h << " rows, asked " << c.asked
		                                << ", room " << c.room << ", freed " << c.freed);
		const int64_t budget = live_loop_budget_of(c.room, c.freed, c.asked);
		if (c.room != none)
		{
			EXPECT_LE(budget, (c.room + c.freed) / 2);
		}
		const int n = live_loop_length(c.units, 44100, 100.f);
		const int fit = live_loop_length_fitting(n, c.h, budget);
		EXPECT_GE(fit / 44100., c.lo - 0.005);
		EXPECT_LE(fit / 44100., c.hi + 0.005);
		if (fit)
		{
			EXPECT_GE(fit / 44100., half_a_second);
			EXPECT_LE(live_loop_bytes(fit, c.h), budget);
		}
		// the build decides as the rule does, given the room it has once the loop in force is gone
		const scoped_loop_room given(c.room == none ? 0 : c.room + c.freed);
		if (c.room != none)
		{
			EXPECT_EQ(live_loop_choose(nullptr, c.units, 44100, c.h, c.asked, c.freed).n, fit);
		}
	}
	EXPECT_EQ(live_loop_budget_of(-5, 0, 1), 0);
	EXPECT_EQ(live_loop_budget_of(none, 3 * G, 1), none);
	EXPECT_EQ(live_loop_budget_of(none, 0, 0), LIVE_LOOP_DEFAULT_BYTES);
}

// What a build allocates at its peak (the loop, the spectrum, every worker's batch of bands and transform, the
// transforms' plans) is what live_loop_bytes tells, so that the budget bounds the process's memory: the heap is
// looked at after every band too, when all of it is held.
TEST(LiveNoise, ABuildAllocatesNoMoreThanItsEstimate)
{
	play_globals g;
	SOUND_SAMPLERATE = 44100;
	scoped_loop_workers workers(3);
	const struct
	{
		int units, h;
	} cases[] = {{400, 100}, {400, 600}, {200, 20}}; // 20 rows: no more scratch than rows
	struct unhook
	{
		~unhook() { live_noise_band_hook = NULL; }
	} unhook_at_end;
	for (auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.units << " units, " << c.h << " rows");
		play_doc d(0, c.h);
		const int n = live_loop_length(c.units, 44100, 100.f);
		{
			play_state warm(&d.doc);
			build_loop(warm.s, c.units, 100.f, 3000.f, 2.f, 1); // what a build leaves behind, if anything
		}
		play_state ps(&d.doc);
		vn_heap_peak heap;
		live_noise_band_hook = vn_heap_peak::note;
		build_loop(ps.s, c.units, 100.f, 3000.f, 2.f, 1);
		live_noise_band_hook = NULL;
		const double peak = heap.stop();
		ASSERT_EQ(ps.s->live_loop_len, n);
		const int64_t loop = (int64_t)n * c.h * 4, plans = (int64_t)(2 * vn_fftw_plan_bytes(n, sizeof(float)));
		EXPECT_GE(peak, (double)loop) << "the loop itself is counted";
		EXPECT_GT(peak, 0.95 * (double)(live_loop_bytes(n, c.h) - plans))
		    << "the spectrum and every worker's scratch and transform are held during the build";
		EXPECT_LE(peak, (double)(live_loop_bytes(n, c.h) + (1 << 20))) << "beyond the estimate";
	}
}

// A stop asked for while the bands are being built ends the build within a band: no loop is left, not every band
// was made, and the flag is lowered for the next build. A new build supersedes one still running the same way.
TEST(LiveNoise, StopEndsThePreparationWithinABand)
{
	play_globals g;
	SOUND_SAMPLERATE = 44100;
	const int h = 256;
	play_doc d(0, h);
	play_state ps(&d.doc);
	scoped_loop_workers workers(1);
	ps.s->live_loop_units = 600; // 3 s: a transform of 132300 samples for each band
	ps.s->freq_min = 27.5f;
	ps.s->freq_max = 20000.f;
	ps.s->logbase = 2.f;
	for (int round = 0; round < 2; round++)
	{
		live_noise_reinit(ps.s, nullptr); // the second round supersedes the first build
		vn_wait_sleeping("a band of the build done", [&]() { return ps.s->live_bands_done.load() >= 1; });
	}
	ASSERT_GT(ps.s->live_bands_done.load(), 0) << "the build never started a band";
	live_noise_cancel(ps.s);
	EXPECT_EQ(ps.s->live_noise_thread, (vn_thread_t)0);
	EXPECT_EQ(ps.s->live_noise, nullptr);
	EXPECT_EQ(ps.s->live_loop_len, 0);
	EXPECT_LT(ps.s->live_bands_done.load(), h);
	EXPECT_EQ(live_noise_preparing.load(), 0);
	EXPECT_EQ(ps.s->live_noise_stop.load(), 0);

	// the next build runs to its end
	const int small = 12;
	play_doc d2(0, small);
	play_state ps2(&d2.doc);
	build_loop(ps2.s, 20, 100.f, 2000.f, 2.f, 5);
	EXPECT_NE(ps2.s->live_noise, nullptr);
	EXPECT_EQ(ps2.s->live_bands_done.load(), small);
}
