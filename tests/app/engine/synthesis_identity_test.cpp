// Noise synthesis and lossless filtering give bit for bit the samples recorded from an earlier build. The recorded
// hashes hold for one FFTW and libm build on one processor family: where the numeric fingerprint differs, the
// comparison is skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fftw3.h>
#include <random>
#include <vector>

#include "app/engine/engine_inputs.h"
#include "app/engine/lossless.h"
#include "vantorlib/core/log.h"
#include "synth_fixture.h"

namespace
{

// The hash carries over from call to call, so the order of the calls matters but the way a run is
// split between them does not. Floats are hashed by their bits, so a difference in the last bit of
// one sample changes the result.
struct hasher
{
	uint64_t h = 1469598103934665603ull; // FNV-1a
	void bytes(const void *p, size_t n)
	{
		const unsigned char *c = (const unsigned char *)p;
		// The unsigned product wraps modulo 2 to the 64th, as the hash requires.
		for (size_t i = 0; i < n; i++) h = (h ^ c[i]) * 1099511628211ull;
	}
	void floats(const float *p, int64_t n) { bytes(p, (size_t)n * sizeof(float)); }
};

// FFTW's real transforms and libm's float functions as this machine computes them, through neither our FFT nor
// our plans.
uint64_t numeric_fingerprint()
{
	hasher hs;
	// The lengths include a power of two, an odd composite, a prime (7919) and the 64000 samples
	// of the blocks below, to reach different transform code.
	for (int n : {1920, 2025, 4096, 7919, 64000})
	{
		float *x = fftwf_alloc_real((size_t)n);
		fftwf_complex *c = fftwf_alloc_complex((size_t)n / 2 + 1);
		// FFTW_ESTIMATE chooses the plan without timing; measured plans could differ from run to
		// run and round differently.
		fftwf_plan p = fftwf_plan_dft_r2c_1d(n, x, c, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
		// 1.91 * i is formed first, in double, so the square does not overflow an int at i =
		// 63999.
		for (int i = 0; i < n; i++) x[i] = (float)sin(0.37 * i) + 0.25f * (float)cos(1.91 * i * i);
		fftwf_execute(p);
		hs.bytes(c, ((size_t)n / 2 + 1) * sizeof(fftwf_complex));
		fftwf_destroy_plan(p);
		fftwf_free(x);
		fftwf_free(c);
	}
	// Starting at 1 keeps logf and the negative power away from zero.
	for (int i = 1; i < 2000; i++)
	{
		const float v = (float)i * 0.0137f;
		const float r[5] = {sinf(v), cosf(v), logf(v), powf(v, -0.5f), expf(-v)};
		hs.bytes(r, sizeof r);
	}
	return hs.h;
}

// This value and the expected hashes below belong to the same numerics and can only be renewed
// together.
constexpr uint64_t RECORDED_FINGERPRINT = 623627590829790597ull;

// A macro, because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would run on.
#define SKIP_ON_OTHER_NUMERICS()                                                                                       \
	do                                                                                                             \
	{                                                                                                              \
		const uint64_t fp = numeric_fingerprint();                                                             \
		if (fp != RECORDED_FINGERPRINT)                                                                        \
			GTEST_SKIP() << "numeric fingerprint " << fp << " is not the recorded one";                    \
	} while (0)

// 16 kHz, 50 px/s: 200-column blocks of 64000 samples; 90 rows over 40 Hz to 7 kHz.
constexpr int RATE = 16000, BW = 200, H = 90;
constexpr float FMIN = 40.f, FMAX = 7000.f, PPS = 50.f;

// The standard fixes the output of mt19937 but not that of the distributions, so the scaling is
// done by hand. The shift keeps 24 bits, which a float holds exactly, and 1 / 16777216 brings them
// into 0 to just below 1.
std::vector<float> random_floats(size_t n, unsigned seed, float lo, float hi)
{
	std::mt19937 g(seed);
	std::vector<float> v(n);
	for (float &x : v) x = lo + (hi - lo) * (float)(g() >> 8) * (1.f / 16777216.f);
	return v;
}

} // namespace

TEST(SynthesisIdentity, NoiseBandsAndBlocks)
{
	// Comes before the globals are changed, since a skip leaves the test at once.
	SKIP_ON_OTHER_NUMERICS();
	const int old_rate = SOUND_SAMPLERATE;
	SOUND_SAMPLERATE = RATE;
	struct
	{
		float base;
		uint64_t bands, blocks;
	} cases[] = {{2.f, 18325203521572700174ull, 1086248049358950352ull},
	             {1.f, 441990210875998814ull, 5093276018527121671ull}};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.base);
		// Reseeding for each case keeps its noise independent of the cases before it.
		wrsrand(1);
		int L = 0, *len = nullptr;
		float **noise = init_noise_array(BW, H, &L, RATE, FMIN, PPS, FMAX, c.base, &len);
		ASSERT_NE(noise, nullptr);
		ASSERT_EQ(L, 64000);
		hasher hb;
		for (int r = 0; r < H; r++)
		{
			// Each band has its own length; hashing it too catches a sample that moves from one
			// band to the next.
			hb.bytes(&len[r], sizeof len[r]);
			hb.floats(noise[r], len[r]);
		}
		EXPECT_EQ(hb.h, c.bands);

		std::vector<float> block = random_floats((size_t)H * BW, 5, 0.f, 1.f);
		for (int k = 0; k < BW; k++) block[(size_t)7 * BW + k] = 0.f; // a silent row is skipped
		hasher hy;
		// The second start is large and not a whole number, so rounding of the position shows in
		// the hash.
		for (double t0 : {0., 201234.5})
		{
			float *y = synt_noise(block.data(), BW, H, L, RATE, noise, len, FMIN, PPS, FMAX, c.base, t0,
			                      PPS / RATE, nullptr, 0);
			ASSERT_NE(y, nullptr);
			hy.floats(y, L);
			free(y);
		}
		EXPECT_EQ(hy.h, c.blocks);
		free_noise_array(noise, H);
		free(len);
	}
	SOUND_SAMPLERATE = old_rate;
	LOGBASE.store(2.f);
}

TEST(SynthesisIdentity, LosslessFilterInsideTheSound)
{
	SKIP_ON_OTHER_NUMERICS();
	const int L = 64000;
	// The original is 5000 samples longer than the block, so the block that starts at 0 ends
	// inside it.
	const std::vector<float> orig = random_floats((size_t)L + 5000, 9, -0.5f, 0.5f);
	const std::vector<float> ratio = random_floats((size_t)H * BW, 10, 0.f, 2.f);
	struct
	{
		int mode;
		uint64_t want;
	} cases[] = {{6, 14828323521977321956ull}, {5, 18275501708920609737ull}};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.mode);
		int mask_len = 0, n = 0;
		float *y = filter_mask_filter(orig.data(), (int)orig.size(), ratio.data(), BW, L, RATE, FMAX,
		                              PPS / RATE, FMIN, 2.f, &mask_len, H, 0, c.mode, nullptr, 0.3, 0, &n, 0);
		ASSERT_NE(y, nullptr);
		hasher hs;
		hs.floats(y, n);
		free(y);
		EXPECT_EQ(hs.h, c.want);
	}
	LOGBASE.store(2.f);
}

TEST(SynthesisIdentity, WorkerPasses)
{
	SKIP_ON_OTHER_NUMERICS();
	saved_engine_globals keep;
	SOUND_SAMPLERATE = RATE;
	engine_inputs.workers = 1;
	engine_inputs.crop_x = 0;
	engine_inputs.live = 0;
	engine_inputs.suspend = 0;
	const synth_knobs_t knobs = {FMIN, FMAX, PPS, 2.f};
	const int width = 700;
	synth_doc d(width, H, 1);
	const std::vector<float> img = random_floats((size_t)width * H, 21, 0.f, 1.f);
	const std::vector<float> oimg = random_floats((size_t)width * H, 22, 0.1f, 1.f);
	for (int r = 0; r < H; r++)
		for (int c = 0; c < width; c++)
		{
			d.doc.image[r][c] = img[(size_t)r * width + c];
			d.doc.orig_image[r][c] = oimg[(size_t)r * width + c];
		}
	std::vector<float> orig = random_floats((size_t)width * RATE / 50, 23, -0.5f, 0.5f);
	// The global only borrows the vector's storage, so the vector has to outlive the sound states
	// that read it.
	orig_snd = orig.data();
	orig_len = (int)orig.size();

	struct
	{
		int lossless;
		uint64_t want;
	} cases[] = {{0, 3234997342841100906ull}, {1, 16546418557359965630ull}};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.lossless);
		lossless_mode = c.lossless;
		wrsrand(3);
		// A new state for each case draws its noise afresh from seed 3.
		synth_state st(&d.doc);
		sound_t *s = st.s;
		synthesis_restart(s, &knobs, SYNTH_RESTART_FULL);
		synthesis_wait(s);
		ASSERT_EQ(s->block_width, BW);
		for (int b = 0; b < s->block_count; b++) ASSERT_EQ(s->block_status[b].load(), 2) << b;
		// blocks whose columns reach the image's first or last column are left out
		int last = s->block_count - 1;
		while (last > 0 && (int64_t)last * BW / 2 + BW > width) last--;
		// With 700 columns and blocks starting every 100, last comes down to 5, as 5 * 100 + 200 =
		// 700. The windows cover the middle half of their blocks, so the hashed range runs from
		// sample 48000 to 208000.
		int64_t from, to, unused;
		block_window(1, BW, sound_cols_per_sample(s), &from, &unused);
		block_window(last, BW, sound_cols_per_sample(s), &unused, &to);
		ASSERT_LT(from, to);
		hasher hs;
		for (int64_t i = from; i < to; i++)
		{
			const float v = snd_at(s, i);
			hs.floats(&v, 1);
		}
		EXPECT_EQ(hs.h, c.want) << from << " " << to;
	}
	LOGBASE.store(2.f);
}
