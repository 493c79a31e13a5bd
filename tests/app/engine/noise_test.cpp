#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/commands/config.h"
#include "app/engine/fftf.h"
#include "app/engine/noise.h"
#include "app/engine/sound.h"
#include "support/engine_globals.h"
#include "vantorlib/core/log.h"

namespace
{

// Band noises for a small block set-up, freed on destruction.
struct noises
{
	int bw, h, L = 0, rate;
	float fmin, pps, fmax, base;
	float **n = nullptr;
	int *len = nullptr;
	saved_engine_globals keep;
	noises(int bw_, int h_, int rate_, float fmin_, float pps_, float fmax_, float base_)
	    : bw(bw_), h(h_), rate(rate_), fmin(fmin_), pps(pps_), fmax(fmax_), base(base_)
	{
		SOUND_SAMPLERATE = rate; // the block length follows the engine's rate
		wrsrand(1);
		n = init_noise_array(bw, h, &L, rate, fmin, pps, fmax, base, &len);
	}
	~noises()
	{
		free_noise_array(n, h);
		free(len);
	}
	std::vector<float> synth(const std::vector<float> &block, double t0, const std::atomic<int> *stop = nullptr)
	{
		float *y =
		    synt_noise(block.data(), bw, h, L, rate, n, len, fmin, pps, fmax, base, t0, pps / rate, stop, 0);
		std::vector<float> r(y, y + L);
		free(y);
		return r;
	}
};

double rms(const float *a, int64_t n)
{
	double s = 0.;
	for (int64_t i = 0; i < n; i++) s += (double)a[i] * a[i];
	return n > 0 ? sqrt(s / n) : 0.;
}

} // namespace

TEST(NoiseSynthesis, BandNoisesKeepTheirLengthsAndTheirBase)
{
	noises ns(24, 8, 8000, 200.f, 100.f, 3000.f, 2.f);
	ASSERT_NE(ns.n, nullptr);
	EXPECT_EQ(ns.L, 1920); // 2 * round(8000 * 12 / 100), already 2,3,5-smooth
	const int m = band_margin(24), u = 24;
	for (int r = 0; r < ns.h; r++) EXPECT_GE(ns.len[r], u) << r;
	// lengths never shrink going up (bottom row is the last array)
	for (int r = 0; r + 1 < ns.h; r++) EXPECT_GE(ns.len[r], ns.len[r + 1]) << r;
	EXPECT_GE(ns.len[0], 4 * m + 1);

	// Another thread changing the global base must not change the block (nor make it read past a band noise)
	std::vector<float> block((size_t)ns.h * ns.bw, 0.7f);
	std::vector<float *> rows(ns.h);
	for (int r = 0; r < ns.h; r++) rows[r] = block.data() + r * ns.bw;
	const float fmin_n = 200.f / 8000, fmax_n = 3000.f / 8000, pps_n = 100.f / 8000;
	LOGBASE.store(2.f);
	float *a =
	    filter_mask(ns.n, ns.len, rows.data(), 24, ns.L, ns.h, fmax_n, pps_n, fmin_n, 2.f, 0., pps_n, nullptr, 0);
	LOGBASE.store(1.f);
	float *b =
	    filter_mask(ns.n, ns.len, rows.data(), 24, ns.L, ns.h, fmax_n, pps_n, fmin_n, 2.f, 0., pps_n, nullptr, 0);
	ASSERT_TRUE(a && b);
	for (int i = 0; i < ns.L; i++) ASSERT_EQ(a[i], b[i]) << i;
	EXPECT_GT(rms(a, ns.L), 0.);
	free(a);
	free(b);
	LOGBASE.store(2.f);
}

TEST(NoiseSynthesis, SteadyRowGivesSteadyNoiseInItsBand)
{
	// one row between 1 and 2 kHz at 8 kHz; the block's 24 columns span its first 24 * 80 samples
	noises ns(24, 1, 8000, 1000.f, 100.f, 2000.f, 2.f);
	ASSERT_NE(ns.n, nullptr);
	std::vector<float> y0 = ns.synth(std::vector<float>(24, 0.f), 0.);
	std::vector<float> yh = ns.synth(std::vector<float>(24, 0.5f), 0.);
	std::vector<float> y1 = ns.synth(std::vector<float>(24, 1.f), 0.);
	for (float x : y0) ASSERT_EQ(x, 0.f);
	const double level = rms(y1.data() + 480, 960);
	EXPECT_GT(level, 0.);
	EXPECT_NEAR(rms(yh.data() + 480, 960) / level, 0.5, 1e-3);
	EXPECT_NEAR(rms(y1.data() + 480, 480) / rms(y1.data() + 960, 480), 1., 0.35); // steady

	// its spectrum lies in its band, which reaches from the row below (500 Hz for a single row) to 2 kHz
	EXPECT_EQ(fftf(y1.data(), y1.data(), ns.L, 0), 0);
	double in = 0., out = 0.;
	for (int k = 1; k < ns.L / 2; k++)
	{
		const double p = (double)y1[k] * y1[k] + (double)y1[ns.L - k] * y1[ns.L - k];
		const double f = 8000. * k / ns.L;
		(f > 450. && f < 2200. ? in : out) += p;
	}
	EXPECT_LT(out, 0.01 * in);
}

TEST(NoiseSynthesis, StopFlagGivesSilence)
{
	noises ns(24, 4, 8000, 200.f, 100.f, 3000.f, 2.f);
	std::atomic<int> stop{1};
	std::vector<float> y = ns.synth(std::vector<float>(4 * 24, 1.f), 0., &stop);
	for (float x : y) ASSERT_EQ(x, 0.f);
}

TEST(NoiseSynthesis, ConsecutiveBlocksMeetWithoutASeam)
{
	// At 70 px/s L = 2880 is 5 % longer than the block's 24 columns: blocks still share one noise on one time axis
	noises ns(24, 3, 8000, 300.f, 70.f, 2500.f, 2.f);
	ASSERT_NE(ns.n, nullptr);
	ASSERT_EQ(ns.L, 2880);
	const double cps = 70. / 8000;
	std::vector<float> block((size_t)3 * 24, 1.f);
	for (int b = 1; b < 4; b++)
	{
		std::vector<float> ya = ns.synth(block, block_col0_pos(b - 1, 24, cps));
		std::vector<float> yb = ns.synth(block, block_col0_pos(b, 24, cps));
		int64_t from, to;
		block_window(b, 24, cps, &from, &to);
		double diff = 0., ref = 0.;
		for (int64_t t = from - 40; t < from + 40; t++)
		{
			const float a = ya[t % ns.L], c = yb[t % ns.L];
			diff += (double)(a - c) * (a - c);
			ref += (double)c * c;
		}
		EXPECT_LT(diff, 0.02 * ref) << b;
	}
}

TEST(NoiseSynthesis, BlockWindowsTileTheSound)
{
	struct
	{
		int rate;
		float pps;
		int bw, width;
	} cases[] = {{44100, 100.f, 400, 6000},
	             {48000, 100.f, 400, 6001},
	             {8000, 70.f, 24, 333},
	             {44100, 37.f, 148, 1000},
	             {8000, 100.f, 25, 50}};
	saved_engine_globals keep;
	for (auto &c : cases)
	{
		SOUND_SAMPLERATE = c.rate;
		int L = 0;
		init_block_len(c.bw, &L, c.pps);
		const int64_t len = (int64_t)nearbyint((double)c.width * c.rate / c.pps);
		const double cps = (double)c.width / len;
		const int count = calc_block_count(c.width, c.bw);
		int64_t prev_to = 0;
		for (int b = 0; b < count; b++)
		{
			int64_t from, to;
			block_window(b, c.bw, cps, &from, &to);
			ASSERT_EQ(from, prev_to) << c.rate << " block " << b;
			ASSERT_GT(to, from);
			// the window lies within the block's own L samples
			const double t0 = block_col0_pos(b, c.bw, cps);
			EXPECT_GE((double)from, t0 - 0.5);
			EXPECT_LE((double)to, t0 + L);
			prev_to = to;
		}
		EXPECT_GE(prev_to, len) << c.rate; // the last window reaches the end: the whole image is heard
	}
}

TEST(NoiseSynthesis, BlitWrapsSkipsMissingStorageAndDropsNonFinite)
{
	std::vector<float> b0((size_t)SND_BLOCK_SAMPLES, -1.f);
	float *blocks[SND_BLOCK_SLOTS] = {b0.data()};
	const float y[5] = {1.f, 2.f, NAN, INFINITY, 5.f};
	// sound samples 3..9 from a period of 5 whose element 0 sits at sample 2; len 8 stops it
	blit_sound(blocks, y, 5, 8, 3, 10, 2);
	const float want[10] = {-1.f, -1.f, -1.f, 2.f, 0.f, 0.f, 5.f, 1.f, -1.f, -1.f};
	for (int i = 0; i < 10; i++) EXPECT_EQ(b0[i], want[i]) << i;
	// a window over storage that does not exist writes nothing and does not crash
	blit_sound(blocks, y, 5, (int64_t)3 * SND_BLOCK_SAMPLES, SND_BLOCK_SAMPLES - 2, SND_BLOCK_SAMPLES + 3, 0);
	EXPECT_EQ(b0[SND_BLOCK_SAMPLES - 1], y[(SND_BLOCK_SAMPLES - 1) % 5]);

	float **chans[1] = {blocks};
	EXPECT_FLOAT_EQ(norm_vol(chans, 8, 1), 1.f / 5.f);
	EXPECT_EQ(norm_vol(chans, 0, 1), 0.f);
}

TEST(NoiseSynthesis, ImageBlockCopiesItsColumnsOnly)
{
	float r0[5] = {1, 2, 3, 4, 5}, r1[5] = {6, NAN, 8, 9, 10};
	float *img[2] = {r0, r1};
	float buf[2 * 4];
	image_block(img, buf, 2, 5, 4, 2); // columns 4.. of a 5-column image
	const float want[8] = {5, 0, 0, 0, 10, 0, 0, 0};
	for (int i = 0; i < 8; i++) EXPECT_EQ(buf[i], want[i]) << i;
	image_block(img, buf, 2, 5, 4, 0);
	EXPECT_EQ(buf[4 + 1], 0.f); // NaN
	EXPECT_EQ(buf[3], 4.f);
}
