#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "app/engine/engine_inputs.h"
#include "app/engine/engine_hooks.h"
#include "app/engine/fftf.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "synth_fixture.h"
#include "vantorlib/files/sound_read.h"

namespace
{

// 8 kHz, 4 rows, knob pps 6: blocks of 24 columns over a width-column image (sound at 6 columns per second).
const synth_knobs_t KNOBS = {200.f, 3000.f, 6.f, 2.f};

void fill_random(layered_image_t *doc, unsigned seed)
{
	std::mt19937 g(seed);
	std::uniform_real_distribution<float> d(0.f, 1.f);
	for (int r = 0; r < doc->height; r++)
		for (int c = 0; c < doc->width; c++) doc->image[r][c] = d(g);
}

std::vector<float> storage(const sound_t *s)
{
	std::vector<float> v((size_t)s->len);
	for (int64_t i = 0; i < s->len; i++) v[i] = snd_at(s, i);
	return v;
}

// Energy centroid of y over [a, b).
double centroid(const std::vector<float> &y, int64_t a, int64_t b)
{
	double m = 0., e = 0.;
	for (int64_t t = a < 0 ? 0 : a; t < b && t < (int64_t)y.size(); t++)
	{
		m += (double)t * y[t] * y[t];
		e += (double)y[t] * y[t];
	}
	return e > 0. ? m / e : -1.;
}

} // namespace

TEST(Synthesis, FirstBlockFollowsTheViewAndStaysInRange)
{
	struct
	{
		int crop, bw, count, want;
	} cases[] = {{0, 400, 90, 0}, {1000, 400, 90, 4}, {-1000, 400, 90, 0}, {1000000, 400, 90, 89}, {5, 0, 90, 0}};
	for (auto &c : cases) EXPECT_EQ(synthesis_first_block(c.crop, c.bw, c.count), c.want) << c.crop;
}

TEST(Synthesis, PassEqualsBlockByBlockSynthesis)
{
	saved_engine_globals keep;
	SOUND_SAMPLERATE = 8000;
	engine_inputs.workers = 2;
	engine_inputs.live = 0;
	engine_inputs.suspend = 0;
	lossless_mode = 0;
	engine_inputs.crop_x = 100; // the pass starts in the middle and wraps round
	synth_doc d(200, 4);
	fill_random(&d.doc, 7);
	{
		synth_state st(&d.doc);
		sound_t *s = st.s;
		synthesis_restart(s, &KNOBS, SYNTH_RESTART_FULL);
		EXPECT_EQ(s->block_width, 24);
		EXPECT_EQ(s->block_count, 17);
		EXPECT_EQ(s->first_block, 7);
		EXPECT_EQ(s->band_count.load(), 4);
		synthesis_wait(s);
		for (int b = 0; b < s->block_count; b++) ASSERT_EQ(s->block_status[b].load(), 2) << b;
		const std::vector<float> pass = storage(s);
		const float vol = s->vol.load();
		float **chans[1] = {s->blocks};
		EXPECT_EQ(vol, norm_vol(chans, s->len, 1));

		memset(s->blocks[0], 0, (size_t)SND_BLOCK_SAMPLES * sizeof(float));
		sound_peaks_reset(s, 0);
		for (int b = s->block_count - 1; b >= 0; b--) ASSERT_EQ(synthesis_block(s, b, 1), 1);
		const std::vector<float> seq = storage(s);
		for (size_t i = 0; i < seq.size(); i++) ASSERT_EQ(pass[i], seq[i]) << i;
		EXPECT_EQ(s->vol.load(), vol);

		// a negative view position starts at block 0
		engine_inputs.crop_x = -500;
		synthesis_restart(s, &KNOBS, SYNTH_RESTART_KEEP);
		EXPECT_EQ(s->first_block, 0);
	}
}

TEST(Synthesis, BlocksMarkedToDoDuringOrBehindThePassStayToDo)
{
	saved_engine_globals keep;
	SOUND_SAMPLERATE = 8000;
	engine_inputs.workers = 1;
	engine_inputs.live = 0;
	engine_inputs.suspend = 0;
	lossless_mode = 0;
	engine_inputs.crop_x = 0;
	synth_doc d(120, 4);
	fill_random(&d.doc, 3);
	synth_state st(&d.doc);
	sound_t *s = st.s;

	// the worker claims block 0 and waits for the composite
	vn_mutex_lock(&d.doc.layers_mutex);
	synthesis_restart(s, &KNOBS, SYNTH_RESTART_FULL);
	wait_for(s->block_status[0], 1);
	ASSERT_EQ(s->block_status[0].load(), 1);
	engine_inputs.suspend = 1; // hold the pass after this block
	s->blocks_changed = 0;
	vn_mutex_unlock(&d.doc.layers_mutex);
	ASSERT_TRUE(vn_wait_sleeping("the blocks changed", [&]() { return s->blocks_changed.load() != 0; }));
	ASSERT_EQ(s->block_status[0].load(), 2);

	s->block_status[0] = 0; // edited behind the pass
	vn_mutex_lock(&d.doc.layers_mutex);
	engine_inputs.suspend = 0;
	wait_for(s->block_status[1], 1);
	s->block_status[1] = 0; // edited while being synthesised
	vn_mutex_unlock(&d.doc.layers_mutex);
	synthesis_wait(s);

	EXPECT_EQ(s->block_status[0].load(), 0);
	EXPECT_EQ(s->block_status[1].load(), 0);
	for (int b = 2; b < s->block_count; b++) EXPECT_EQ(s->block_status[b].load(), 2) << b;
}

TEST(Synthesis, StoppingIsPromptAndLeavesBlocksToDo)
{
	saved_engine_globals keep;
	SOUND_SAMPLERATE = 8000;
	engine_inputs.workers = 1;
	engine_inputs.live = 0;
	lossless_mode = 0;
	engine_inputs.crop_x = 0;
	synth_doc d(120, 4);
	fill_random(&d.doc, 5);
	synth_state st(&d.doc);
	sound_t *s = st.s;

	// during a suspension
	engine_inputs.suspend = 1;
	synthesis_restart(s, &KNOBS, SYNTH_RESTART_FULL);
	sleep_ms(20);
	const double t = get_time_hr();
	end_sound_threads(s);
	EXPECT_LT(get_time_hr() - t, 0.5);
	for (int b = 0; b < s->block_count; b++) EXPECT_EQ(s->block_status[b].load(), 0);
	engine_inputs.suspend = 0;

	// during a block: it goes back to do and keeps the samples it had
	vn_mutex_lock(&d.doc.layers_mutex);
	synthesis_restart(s, &KNOBS, SYNTH_RESTART_FULL);
	wait_for(s->block_status[0], 1);
	for (int64_t i = 0; i < s->len; i++) s->blocks[0][i] = 0.25f;
	s->stop = 1;
	vn_mutex_unlock(&d.doc.layers_mutex);
	end_sound_threads(s);
	for (int b = 0; b < s->block_count; b++) EXPECT_EQ(s->block_status[b].load(), 0);
	for (int64_t i = 0; i < s->len; i++) ASSERT_EQ(s->blocks[0][i], 0.25f) << i;
}

// A click painted at column c is heard at c / pps seconds, anywhere in a 10-minute image, in noise and lossless
// synthesis, at rates whose block length is (48 kHz) and is not (44.1 kHz) an exact number of columns.
class SynthesisClicks : public testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(SynthesisClicks, AreHeardInTheirColumnsAcrossALongImage)
{
	const int rate = std::get<0>(GetParam()), lossless = std::get<1>(GetParam());
	saved_engine_globals keep;
	engine_inputs.workers = 1;
	engine_inputs.live = 0;
	engine_inputs.long_blocks = 0;
	SOUND_SAMPLERATE = rate;
	lossless_mode = lossless;
	const int width = 60000; // 10 minutes at 100 px/s
	const int clicks[] = {30, 30017, 59980, width - 1};
	const synth_knobs_t k = {1000.f, 2000.f, 100.f, 2.f};
	const double spc = rate / 100.;
	synth_doc d(width, 1, lossless);
	std::vector<float> orig;
	if (lossless)
	{
		orig.resize((size_t)nearbyint(width * spc));
		uint32_t x = 1;
		for (float &v : orig) v = (float)(int32_t)(x = x * 1664525u + 1013904223u) * 4.656613e-10f;
		orig_snd = orig.data();
		orig_len = (int)orig.size();
		for (int c = 0; c < width; c++) d.doc.orig_image[0][c] = 1.f; // ratio 0 but at the clicks
	}
	for (int c : clicks) d.doc.image[0][c] = 1.f;
	synth_state st(&d.doc);
	sound_t *s = st.s;
	engine_inputs.suspend = 1; // geometry and noises only
	synthesis_restart(s, &k, SYNTH_RESTART_FULL);
	end_sound_threads(s);
	engine_inputs.suspend = 0;
	ASSERT_EQ(s->len, (int)nearbyint(width * spc));

	const double cps = sound_cols_per_sample(s);
	for (int c : clicks)
	{
		// the blocks whose windows hold columns c - 3 .. c + 3
		for (int b = 0; b < s->block_count; b++)
		{
			int64_t from, to;
			block_window(b, s->block_width, cps, &from, &to);
			if (to > (c - 3) * spc && from < (c + 3) * spc)
			{
				ASSERT_EQ(synthesis_block(s, b, 0), 1);
			}
		}
		const int64_t a = (int64_t)((c - 3) * spc), e = (int64_t)((c + 3) * spc);
		std::vector<float> y((size_t)(e - a));
		for (int64_t t = a; t < e; t++) y[t - a] = t < s->len ? snd_at(s, t) : 0.f;
		const double at = centroid(y, 0, (int64_t)y.size()) + a;
		if (lossless && c == width - 1)
		{
			// the last column's ratio holds up to the sound's end, a column past its centre
			EXPECT_GT(at / spc, c - 0.5);
			EXPECT_LT(at / spc, c + 1.);
		}
		else
			EXPECT_NEAR(at / spc, c, 0.5) << "column " << c;
	}
}

INSTANTIATE_TEST_SUITE_P(RatesAndModes, SynthesisClicks,
                         testing::Combine(testing::Values(44100, 48000), testing::Values(0, 1)));

TEST(Synthesis, LosslessSkipsSilenceAndKeepsEverythingFinite)
{
	saved_engine_globals keep;
	SOUND_SAMPLERATE = 8000;
	engine_inputs.workers = 1;
	engine_inputs.live = 0;
	lossless_mode = 1;
	engine_inputs.crop_x = 0;
	// 200 columns at 100 px/s; knob pps 6 gives 24-column blocks, 1920 samples each, 960 apart
	synth_doc d(200, 4, 1);
	fill_random(&d.doc, 11);
	for (int r = 0; r < 4; r++)
		for (int c = 0; c < 200; c++) d.doc.orig_image[r][c] = d.doc.image[r][c];
	d.doc.orig_image[1][150] = 0.f; // x / 0
	d.doc.orig_image[2][160] = 0.f;
	d.doc.image[2][160] = 0.f; // 0 / 0
	d.doc.image[3][170] = NAN;
	std::vector<float> orig(16000);
	std::mt19937 g(2);
	std::uniform_real_distribution<float> u(-0.5f, 0.5f);
	for (int t = 0; t < 16000; t++) orig[t] = t >= 6000 && t < 11000 ? 0.f : u(g);
	orig[12000] = NAN;
	orig[12500] = INFINITY;
	orig_snd = orig.data();
	orig_len = 16000;
	synth_state st(&d.doc);
	sound_t *s = st.s;

	engine_inputs.suspend = 1;
	synthesis_restart(s, &KNOBS, SYNTH_RESTART_FULL);
	end_sound_threads(s);
	engine_inputs.suspend = 0;
	ASSERT_EQ(s->len, 16000);
	ASSERT_EQ(s->block_len.load(), 1920);
	for (int64_t i = 0; i < s->len; i++) s->blocks[0][i] = 0.25f;
	sound_peaks_reset(s, 1);
	synthesis_restart(s, &KNOBS, SYNTH_RESTART_KEEP);
	synthesis_wait(s);

	for (int b = 0; b < s->block_count; b++) EXPECT_EQ(s->block_status[b].load(), 2) << b;
	// blocks 7 to 9 lie wholly over the silent stretch: their windows keep the old samples
	int64_t from, to, f2, t2;
	block_window(7, 24, sound_cols_per_sample(s), &from, &t2);
	block_window(9, 24, sound_cols_per_sample(s), &f2, &to);
	ASSERT_EQ(from, 7200);
	ASSERT_EQ(to, 10080);
	for (int64_t i = from; i < to; i++) ASSERT_EQ(s->blocks[0][i], 0.25f) << i;
	int changed = 0;
	for (int64_t i = 0; i < s->len; i++)
	{
		ASSERT_TRUE(std::isfinite(s->blocks[0][i])) << i;
		changed += s->blocks[0][i] != 0.25f;
	}
	EXPECT_GT(changed, 12000);
	EXPECT_TRUE(std::isfinite(s->vol.load()) && s->vol.load() > 0.f);
	float **chans[1] = {s->blocks};
	EXPECT_EQ(s->vol.load(), norm_vol(chans, s->len, 1));
}

TEST(Synthesis, UneditedLosslessKeepsSteadyNoiseToBothEnds)
{
	saved_engine_globals keep;
	SOUND_SAMPLERATE = 8000;
	engine_inputs.workers = 1;
	engine_inputs.live = 0;
	lossless_mode = 1;
	engine_inputs.crop_x = 0;
	// 16050 samples at 100 px/s: 200 columns and a fraction, the sound ending between two column centres
	const int n = 16050, width = 200;
	std::vector<float> x(n);
	std::mt19937 g(4);
	std::uniform_real_distribution<float> u(-1.f, 1.f);
	for (float &v : x) v = u(g);
	EXPECT_EQ(fftf(x.data(), x.data(), n, 0), 0); // steady noise of 450 Hz to 1.8 kHz, well inside the rows' range
	for (int k = 1; k < (n + 1) / 2; k++)
		if (k * 8000. / n < 450. || k * 8000. / n > 1800.) x[k] = x[n - k] = 0.f;
	x[0] = x[n / 2] = 0.f;
	EXPECT_EQ(fftf(x.data(), x.data(), n, 1), 0);
	orig_snd = x.data();
	orig_len = n;
	synth_doc d(width, 16, 1);
	for (int r = 0; r < 16; r++)
		for (int c = 0; c < width; c++) d.doc.image[r][c] = d.doc.orig_image[r][c] = 0.5f;
	synth_state st(&d.doc);
	sound_t *s = st.s;
	synthesis_restart(s, &KNOBS, SYNTH_RESTART_FULL);
	synthesis_wait(s);
	ASSERT_EQ(s->len, n);

	// the gain from the middle (about 1.5), then the error against it from the first to the last sample
	double xy = 0., xx = 0.;
	for (int t = n / 4; t < 3 * n / 4; t++)
	{
		xy += (double)x[t] * snd_at(s, t);
		xx += (double)x[t] * x[t];
	}
	const double gain = xy / xx;
	EXPECT_NEAR(gain, 1.5, 0.15);
	auto rel_error = [&](int a, int b)
	{
		double e = 0., r = 0.;
		for (int t = a; t < b; t++)
		{
			e += (snd_at(s, t) - gain * x[t]) * (snd_at(s, t) - gain * x[t]);
			r += gain * gain * x[t] * x[t];
		}
		return sqrt(e / r);
	};
	const int col = n / width; // samples a column
	// the filter bank's error at the sound's abrupt start stays; what went was the envelope's fall towards the ends
	EXPECT_LT(rel_error(n / 4, 3 * n / 4), 0.02);
	EXPECT_LT(rel_error(0, col / 4), 0.07);     // the first quarter column
	EXPECT_LT(rel_error(0, col), 0.03);         // the first column
	EXPECT_LT(rel_error(n - col / 4, n), 0.07); // the last quarter column
	EXPECT_LT(rel_error(n - col, n), 0.03);     // the last column
}

TEST(Synthesis, PeakTableGivesTheFullScanResult)
{
	saved_engine_globals keep;
	synth_doc d(10, 1);
	synth_state st(&d.doc);
	sound_t *s = st.s;
	// inside one storage block, and across three of them
	for (const int64_t len :
	     {(int64_t)3 * SND_PEAK_CHUNK + 123, (int64_t)2 * SND_BLOCK_SAMPLES + 5 * SND_PEAK_CHUNK + 7})
	{
		resize_sound(s, s->blocks, len);
		s->len = (int)len;
		sound_peaks_reset(s, 1);
		std::mt19937 g(4);
		float **chans[1] = {s->blocks};
		std::vector<float> y(1000);
		const int64_t span = len < SND_BLOCK_SAMPLES ? 150000 : len / 8;
		for (int round = 0; round < 40; round++)
		{
			const float level =
			    round == 20 ? 0.001f : (float)(g() % 1000) / 100.f; // one write lowers the peak
			for (float &v : y) v = level * ((float)(g() % 2001) / 1000.f - 1.f);
			const int64_t from = g() % len, to = from + g() % span;
			blit_sound(s->blocks, y.data(), (int)y.size(), len, from, to, (int64_t)(g() % 1000));
			ASSERT_EQ(norm_vol_update(s, from, to, len), norm_vol(chans, len, 1)) << round;
		}
		// overwrite everything quietly: the old peaks must not survive
		for (float &v : y) v = 0.5f;
		blit_sound(s->blocks, y.data(), 1000, len, 0, len, 0);
		EXPECT_EQ(norm_vol_update(s, 0, len, len), 2.f);
	}
}

TEST(Synthesis, LiveRestartRebuildsTheLoopOnlyWhenItsParametersChange)
{
	saved_engine_globals keep;
	SOUND_SAMPLERATE = 8000;
	engine_inputs.workers = 1;
	engine_inputs.live = 1;
	lossless_mode = 0;
	synth_doc d(120, 4);
	synth_state st(&d.doc);
	sound_t *s = st.s;
	static int calls;
	calls = 0;
	engine_hooks.live_noise_rebuild = [](sound_t *s, const synth_knobs_t *k)
	{
		calls++;
		free(s->live_noise);
		s->live_noise = (float *)calloc(4, sizeof(float));
		s->live_freq_min = k->freq_min;
		s->live_freq_max = k->freq_max;
		s->live_logbase = k->logbase;
	};
	synthesis_restart(s, &KNOBS, SYNTH_RESTART_FULL);
	EXPECT_EQ(calls, 1);
	EXPECT_EQ(s->blocks[1], nullptr); // no storage beyond the first block in live mode
	EXPECT_EQ(s->band_noise, nullptr);
	EXPECT_EQ(s->workers[0], (vn_thread_t)0);
	synthesis_restart(s, &KNOBS, 0);
	EXPECT_EQ(calls, 1);
	synth_knobs_t k2 = KNOBS;
	k2.freq_max = 2500.f;
	synthesis_restart(s, &k2, 0);
	EXPECT_EQ(calls, 2);

	// leaving live mode releases the loop and builds band noises
	engine_inputs.live = 0;
	synthesis_restart(s, &k2, 0);
	EXPECT_EQ(s->live_noise, nullptr);
	EXPECT_NE(s->band_noise, nullptr);
	synthesis_wait(s);
	engine_hooks_reset();
}

TEST(Synthesis, RenderEqualsStorageTimesVolInEveryMode)
{
	saved_engine_globals keep;
	SOUND_SAMPLERATE = 8000;
	engine_inputs.workers = 1;
	engine_inputs.crop_x = 0;
	const std::string dir = vn_test_tmpdir("render");
	synth_doc d(120, 4, 1);
	for (int r = 0; r < 4; r++)
	{
		d.doc.image[r][100] = 1.f; // a click at 100 / 6 s
		for (int c = 0; c < 120; c++) d.doc.orig_image[r][c] = 0.5f;
	}
	synth_state st(&d.doc);
	sound_t *s = st.s;
	auto read = [](const std::string &path)
	{
		size_t frames = 0;
		int ch = 0, rate = 0;
		float *x = load_sound_wav_file(path.c_str(), &frames, &ch, &rate);
		EXPECT_EQ(ch, 1);
		EXPECT_EQ(rate, 8000);
		std::vector<float> v(x, x + frames);
		free(x);
		return v;
	};

	// live synthesis on and processing suspended: the render still sets up and finishes
	engine_inputs.live = 1;
	engine_inputs.suspend = 1;
	lossless_mode = 0;
	synthesis_restart(s, &KNOBS, SYNTH_RESTART_FULL);
	ASSERT_EQ(s->band_noise, nullptr);
	s->vol = 0.125f; // the live loudness estimate
	ASSERT_EQ(render_sound_file(s, &KNOBS, (dir + "/live.wav").c_str()), 1);
	EXPECT_EQ(s->vol.load(), 0.125f);
	EXPECT_EQ(s->blocks[1], nullptr);
	const std::vector<float> live = read(dir + "/live.wav");
	ASSERT_EQ((int64_t)live.size(), 160000);
	const double at = centroid(live, (int64_t)(97 * 8000 / 6.), (int64_t)(103 * 8000 / 6.));
	EXPECT_NEAR(at / (8000 / 6.), 100., 0.5);
	float peak = 0.f;
	for (float v : live) peak = fmaxf(peak, fabsf(v));
	EXPECT_NEAR(peak, 1.f, 1e-6);

	// block mode: the file is the storage times vol, the same sound as the live render's
	engine_inputs.live = 0;
	engine_inputs.suspend = 0;
	ASSERT_EQ(render_sound_file(s, &KNOBS, (dir + "/block.wav").c_str()), 1);
	const std::vector<float> block = read(dir + "/block.wav");
	ASSERT_EQ(block.size(), live.size());
	for (size_t i = 0; i < block.size(); i++)
	{
		ASSERT_EQ(block[i], snd_at(s, (int64_t)i) * s->vol.load()) << i;
		ASSERT_EQ(block[i], live[i]) << i;
	}

	// lossless: the original's length
	std::vector<float> orig(16000);
	for (int t = 0; t < 16000; t++) orig[t] = (float)sin(t * 0.3);
	orig_snd = orig.data();
	orig_len = 16000;
	lossless_mode = 1;
	ASSERT_EQ(render_sound_file(s, &KNOBS, (dir + "/lossless.aiff").c_str()), 1);
	ASSERT_EQ(render_sound_file(s, &KNOBS, (dir + "/lossless.wav").c_str()), 1);
	const std::vector<float> ll = read(dir + "/lossless.wav");
	ASSERT_EQ(ll.size(), 16000u);
	for (size_t i = 0; i < ll.size(); i++) ASSERT_EQ(ll[i], snd_at(s, (int64_t)i) * s->vol.load()) << i;

	// failed writes are reported
	EXPECT_EQ(render_sound_file(s, &KNOBS, (dir + "/missing/x.wav").c_str()), 0);
	EXPECT_EQ(render_sound_file(s, &KNOBS, (dir + "/x.unknown").c_str()), 0);
}

// A save whose rendered sound would not fit in the memory left is refused in words before its storage is taken,
// and nothing is written.
TEST(Synthesis, ARenderThatWouldNotFitIsRefusedAndWritesNothing)
{
	saved_engine_globals keep;
	SOUND_SAMPLERATE = 8000;
	engine_inputs.workers = 1;
	engine_inputs.crop_x = 0;
	engine_inputs.live = 0;
	engine_inputs.suspend = 0;
	lossless_mode = 0;
	const std::string dir = vn_test_tmpdir("render_room");
	synth_doc d(4000, 4); // 667 s: 5.3 M samples, three blocks of storage
	synth_state st(&d.doc);
	const std::string path = dir + "/big.wav";
	{
		vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", vn_test_machine_leaving(1 << 20).c_str());
		testing::internal::CaptureStderr();
		EXPECT_EQ(render_sound_file(st.s, &KNOBS, path.c_str()), 0);
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(err.find("The rendered sound would take"), std::string::npos) << err;
		EXPECT_NE(err.find("this process has left."), std::string::npos) << err;
	}
	EXPECT_FALSE(vn_test_file_exists(path));
	EXPECT_EQ(st.s->blocks[1], nullptr) << "no storage taken";
}

TEST(Synthesis, ParallelRenderWritesTheSerialFile)
{
	saved_engine_globals keep;
	SOUND_SAMPLERATE = 8000;
	engine_inputs.crop_x = 0;
	engine_inputs.live = 0;
	engine_inputs.suspend = 0;
	const std::string dir = vn_test_tmpdir("render_threads");
	auto bytes = [](const std::string &path)
	{
		FILE *f = fopen(path.c_str(), "rb");
		std::vector<char> v;
		if (f == NULL) return v;
		char b[4096];
		size_t n;
		while ((n = fread(b, 1, sizeof b, f)) > 0) v.insert(v.end(), b, b + n);
		fclose(f);
		return v;
	};
	// widths of 1, 3 and 17 blocks; 1 worker, a few, and more workers than blocks
	for (int width : {20, 60, 200})
		for (int lossless = 0; lossless < 2; lossless++)
		{
			synth_doc d(width, 4, 1);
			fill_random(&d.doc, (unsigned)width);
			for (int r = 0; r < 4; r++)
				for (int c = 0; c < width; c++) d.doc.orig_image[r][c] = 0.5f;
			std::vector<float> orig((size_t)width * 8000 / 6);
			for (size_t t = 0; t < orig.size(); t++)
				orig[t] = (float)sin((double)t * 0.3) * (t % 7 ? 1.f : 0.2f);
			orig_snd = orig.data();
			orig_len = (int)orig.size();
			lossless_mode = lossless;
			std::vector<char> serial;
			synth_state st(&d.doc); // one state: the band noises are drawn once
			for (int threads : {1, 3, 40})
			{
				render_threads = threads;
				const std::string path = dir + "/r" + std::to_string(threads) + ".wav";
				ASSERT_EQ(render_sound_file(st.s, &KNOBS, path.c_str()), 1) << width << " " << threads;
				if (threads == 1)
				{
					ASSERT_GT(st.s->block_count, 0);
					serial = bytes(path);
					ASSERT_GT(serial.size(), 1000u);
					continue;
				}
				EXPECT_TRUE(bytes(path) == serial)
				    << width << " lossless " << lossless << " threads " << threads;
			}
		}
}
