/*
 * Checks how a sound state is set up and how its storage, block lengths and time resolution are
 * sized, without running a synthesis pass. The first test feeds sound_init from engine globals and
 * a preference file; the others mostly run tables of inputs through the sizing functions. The
 * expected lengths are worked out for 44100 Hz, so a test that changes the rate holds a
 * saved_engine_globals to put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/engine/engine_inputs.h"
#include "app/commands/config.h"
#include "app/engine/loader.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "support/engine_globals.h"
#include "support/test_env.h"
#include "vantorlib/files/prefs.h"

TEST(SoundState, InitTakesDefaultsAndPreferences)
{
	std::string dir = vn_test_tmpdir("sound_init");
	pref_def = pref_set_file_by_path((dir + "/config.txt").c_str());
	pref_set_double(&pref_def, "Audio output:Live synthesis noise loop duration", " sec", 1.5);

	saved_engine_globals keep;
	MIN_FREQ = -5.f; // invalid: the state's analysis copy is sanitised, the synthesis range is not
	engine_inputs.workers = 3;
	layered_image_t doc = {};
	sound_t *s = new sound_t;
	sound_init(s, &doc);

	EXPECT_EQ(s->image, &doc);
	EXPECT_EQ(s->stopped, 1);
	EXPECT_EQ(s->len, 0);
	EXPECT_EQ(s->gain, 1.f);
	EXPECT_EQ(s->block_width, 100);
	// 1.5 seconds from the file give 300 units, 200 a second; the default of 2 seconds gives the
	// 400 checked below.
	EXPECT_EQ(s->live_loop_units, 300);
	EXPECT_EQ(s->freq_min, -5.f);
	EXPECT_EQ(s->anal_params.min_freq, 27.5f);
	EXPECT_EQ(s->anal_params.max_freq, MAX_FREQ);
	EXPECT_EQ(s->anal_params.pps, ANAL_PPS);
	EXPECT_EQ(s->anal_params.min_bpo, MIN_BPO);
	EXPECT_EQ(s->anal_params.logbase, ANAL_LOGBASE);
	ASSERT_NE(s->blocks, nullptr);
	ASSERT_NE(s->workers, nullptr);
	// There is a slot for each of the three workers, but setting up the state starts no thread in
	// the last one.
	EXPECT_EQ(s->workers[2], (vn_thread_t)0);
	ASSERT_NE(lut, nullptr);
	EXPECT_NEAR(lut[8000], 1.318, 1e-3);

	// a missing setting is written back with its default
	free_pref_file(&pref_def);
	pref_def = pref_set_file_by_path((dir + "/fresh.txt").c_str());
	sound_t *s2 = new sound_t;
	sound_init(s2, nullptr);
	EXPECT_EQ(s2->live_loop_units, 400);
	// The fallback of 9 differs from the default, so a 2 can only have come from the file.
	EXPECT_DOUBLE_EQ(pref_get_double(&pref_def, "Audio output:Live synthesis noise loop duration", " sec", 9.), 2.);

	sound_free(s);
	sound_free(s2);
	delete s;
	delete s2;
	pref_file_save_wait();
	free_pref_file(&pref_def);
}

TEST(SoundState, SanitizeAnalysisParams)
{
	const float nan = NAN;
	struct
	{
		// A maximum not above the minimum becomes twice the minimum: 50 and 50 give 100, while 50
		// and 60 stay. The last field accepts 1000 but falls back to 2 at 1000.5.
		analysis_params_t in, want;
	} cases[] = {
	    {{27.5f, 20000.f, 100.f, 100.f, 60.f, 24.f, 2.f}, {27.5f, 20000.f, 100.f, 100.f, 60.f, 24.f, 2.f}},
	    {{0.f, 10.f, 0.f, -1.f, 0.f, -3.f, 0.5f}, {27.5f, 55.f, 100.f, 0.f, 60.f, 0.f, 2.f}},
	    {{nan, nan, nan, nan, nan, nan, nan}, {27.5f, 55.f, 100.f, 0.f, 60.f, 0.f, 2.f}},
	    {{50.f, 50.f, 5.f, 0.f, 12.f, 0.f, 1000.f}, {50.f, 100.f, 5.f, 0.f, 12.f, 0.f, 1000.f}},
	    {{50.f, 60.f, 5.f, 0.f, 12.f, 0.f, 1000.5f}, {50.f, 60.f, 5.f, 0.f, 12.f, 0.f, 2.f}},
	};
	for (auto &c : cases)
	{
		analysis_params_t p = c.in;
		sanitize_analysis_params(&p);
		// The comparison is by bytes, so a negative zero in place of 0 would fail.
		EXPECT_EQ(memcmp(&p, &c.want, sizeof p), 0) << c.in.min_freq << " " << c.in.logbase;
	}
	sanitize_analysis_params(nullptr);
}

TEST(SoundState, ResizeSoundKeepsOneBlockMoreThanNeeded)
{
	sound_t *s = new sound_t;
	sound_init(s, nullptr);
	const struct
	{
		// The rows share one state and depend on their order. The block count is n /
		// SND_BLOCK_SAMPLES + 1, with a negative n counted as 0. The length stays as it was until
		// the request for 5000000000 samples sets it to the cap, and the later shrink to 10 leaves
		// it there.
		int64_t n;
		int blocks;
		int len;
	} cases[] = {
	    {0, 1, 0},
	    {SND_BLOCK_SAMPLES - 1, 1, 0},
	    {SND_BLOCK_SAMPLES, 2, 0},
	    {-7, 1, 0},
	    {3 * (int64_t)SND_BLOCK_SAMPLES + 5, 4, 0},
	    {INT64_C(5000000000), 763, SND_MAX_LEN},
	    {10, 1, SND_MAX_LEN},
	};
	for (auto &c : cases)
	{
		resize_sound(s, s->blocks, c.n);
		EXPECT_EQ(snd_block_count, c.blocks) << c.n;
		EXPECT_EQ(s->len, c.len) << c.n;
		int present = 0;
		// Counting over all the slots shows that blocks beyond the new count were released and
		// their pointers cleared.
		for (int i = 0; i < SND_BLOCK_SLOTS; i++) present += s->blocks[i] != nullptr;
		EXPECT_EQ(present, c.blocks) << c.n;
	}
	EXPECT_EQ(s->blocks[0][SND_BLOCK_SAMPLES - 1], 0.f);
	sound_free(s);
	delete s;
}

TEST(SoundState, TimeResolutionAndLengths)
{
	ASSERT_EQ(SOUND_SAMPLERATE, 44100);
	const float min_pps = 44100.f * 24.f / 2621440.f; // about 0.4037
	EXPECT_NEAR(clamp_time_resolution(nullptr, 0.f), min_pps, 1e-6);
	EXPECT_NEAR(clamp_time_resolution(nullptr, 0.1f), min_pps, 1e-6);
	EXPECT_NEAR(clamp_time_resolution(nullptr, NAN), min_pps, 1e-6);
	EXPECT_EQ(clamp_time_resolution(nullptr, 100.f), 100.f);

	layered_image_t doc = {};
	sound_t s = {};
	s.image = &doc;
	doc.width = 100000;
	// 100000 columns at 44100 Hz and 2.205 columns a second make 2000000000 samples, so a long
	// image raises the lowest resolution.
	EXPECT_GE(clamp_time_resolution(&s, 1.f), 2.205f);
	const int capped =
	    sound_len_from_time_resolution(&s, 0.f); // at the cap, give or take the float rounding of pps
	EXPECT_LE(capped, SND_MAX_LEN);
	EXPECT_GT(capped, SND_MAX_LEN - 1000);
	doc.width = 1000;
	EXPECT_EQ(sound_len_from_time_resolution(&s, 100.f), 441000);
	EXPECT_EQ(sound_len_from_time_resolution(&s, 3.f), 14700000);
	doc.width = 0;
	EXPECT_EQ(sound_len_from_time_resolution(&s, 100.f), 0);
	EXPECT_EQ(sound_len_from_time_resolution(nullptr, 100.f), 0);

	// width * rate does not overflow 32 bits
	doc.width = 60000;
	// 60000 * 44100 is 2646000000, above the 32-bit limit of 2147483647, although the quotient
	// fits.
	EXPECT_EQ(sound_len_from_time_resolution(&s, 10.f), 264600000);

	saved_engine_globals keep;
	SOUND_SAMPLERATE = 0;
	EXPECT_EQ(clamp_time_resolution(nullptr, 0.f), ANAL_PPS);
}

TEST(SoundState, BlockGeometry)
{
	const struct
	{
		// The length is bw * 44100 / pps taken up to a larger size where needed: 400 columns need
		// 176400 samples and get 177147, which is 3 to the 11th; 24 need 10584 and get 10800.
		int bw;
		float pps;
		int len;
	} lens[] = {{400, 100.f, 177147}, {24, 100.f, 10800}, {1, 100.f, 900},
	            {24, 0.f, 0},         {24, -1.f, 0},      {48000, 0.5f, 0 /* over 32 bits */}};
	for (auto &c : lens)
	{
		// Starting from -1 shows that a refused input still writes 0.
		int l = -1;
		init_block_len(c.bw, &l, c.pps);
		EXPECT_EQ(l, c.len) << c.bw << " " << c.pps;
	}
	EXPECT_EQ(init_block_len(24, nullptr, 100.f), 0);

	const struct
	{
		// The widths fit 4 seconds of columns, 100 * 4 = 400, or 120 seconds with long blocks, 5 *
		// 120 = 600. Results below 24 are raised to 24, and 7.9 * 4 = 31.6 comes down to 28, a
		// multiple of 4.
		float pps;
		int height, long_blocks, bw;
	} widths[] = {{5.f, 300, 0, 24},      {5.f, 300, 1, 600}, {100.f, 300, 0, 400},
	              {100.f, 2500, 0, 1200}, {0.1f, 300, 1, 24}, {7.9f, 1000, 0, 28}};
	for (auto &c : widths)
		EXPECT_EQ(calc_block_width(c.pps, c.height, c.long_blocks), c.bw) << c.pps << " " << c.height;

	EXPECT_EQ(calc_block_count(1000, 400), 6);
	EXPECT_EQ(calc_block_count(800, 400), 4);
	EXPECT_EQ(calc_block_count(10, 24), 1);
	EXPECT_EQ(calc_block_count(10, 0), 0);
}
