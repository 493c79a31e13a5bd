#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/engine/freq_map.h"
#include "app/engine/lossless.h"
#include "app/engine/noise.h"
#include "vantorlib/core/log.h"

namespace
{

// 8 kHz, 24-column blocks at 100 px/s (L = 1920), 25 rows over 200-3200 Hz at 6 rows per octave.
constexpr int RATE = 8000, BW = 24, L = 1920, H = 25;
constexpr float FMIN = 200.f, FMAX = 3200.f;
constexpr float CPS = 100.f / RATE;

// Frequency of row r counted from the bottom.
float row_freq(int r)
{
	LOGBASE.store(2.f);
	return log_pos((float)r / (H - 1), FMIN, FMAX);
}

std::vector<float> filter(const std::vector<float> &x, const std::vector<float> &ratio,
                          const std::atomic<int> *stop = nullptr)
{
	int mask_len = 0, n = 0;
	float *y = filter_mask_filter(x.data(), (int)x.size(), ratio.data(), BW, L, RATE, FMAX, CPS, FMIN, 2.f,
	                              &mask_len, H, 0, 6, stop, 0., 0, &n, 0);
	EXPECT_EQ(mask_len, BW);
	EXPECT_GE(n, L);
	std::vector<float> r(y, y + L);
	free(y);
	return r;
}

// Amplitude of the component at f Hz over samples [a, b).
double amplitude(const std::vector<float> &y, double f, int a, int b)
{
	double c = 0., s = 0.;
	for (int t = a; t < b; t++)
	{
		c += y[t] * cos(2. * M_PI * f * t / RATE);
		s += y[t] * sin(2. * M_PI * f * t / RATE);
	}
	return 2. * sqrt(c * c + s * s) / (b - a);
}

std::vector<float> sines(std::initializer_list<float> freqs)
{
	std::vector<float> x(L);
	for (int t = 0; t < L; t++)
		for (float f : freqs) x[t] += 0.3f * (float)sin(2. * M_PI * f * t / RATE + f);
	return x;
}

} // namespace

TEST(LosslessFilter, MaskBlockRatios)
{
	const float nan = NAN, inf = INFINITY;
	struct
	{
		float edited, orig, want;
	} cases[] = {
	    {0.5f, 1.f, 0.5f}, {2.f, 0.5f, 4.f}, {0.f, 0.f, 1.f}, {1.f, 0.f, 1.f},     {1.f, nan, 1.f},
	    {nan, 1.f, 0.f},   {1.f, inf, 1.f},  {inf, 2.f, 0.f}, {1.f, 1e-40f, 1e6f}, {-1.f, 1e-40f, -1e6f},
	};
	for (auto &c : cases)
	{
		float e[3] = {c.edited, c.edited, c.edited}, o[3] = {c.orig, c.orig, c.orig};
		float *er[1] = {e}, *orr[1] = {o};
		float out[4];
		mask_block(er, orr, out, 1, 3, 4, 0); // the fourth column lies past the image: the last one's ratio
		EXPECT_EQ(out[0], c.want) << c.edited << " / " << c.orig;
		EXPECT_EQ(out[3], c.want);
	}
	float e[3] = {0.2f, 0.4f, 0.6f}, o[3] = {1.f, 1.f, 0.5f};
	float *er[1] = {e}, *orr[1] = {o};
	float out[4];
	mask_block(er, nullptr, out, 1, 3, 4, 0); // no original image: unchanged
	EXPECT_EQ(out[0], 1.f);
	EXPECT_EQ(out[3], 1.f);
	mask_block(er, orr, out, 1, 3, 4, 1); // block 1 starts at column 2, the image's last
	EXPECT_EQ(out[0], 1.2f);
	for (int k = 1; k < 4; k++) EXPECT_EQ(out[k], 1.2f) << k;
	mask_block(er, orr, out, 1, 0, 4, 0); // no image at all
	for (int k = 0; k < 4; k++) EXPECT_EQ(out[k], 0.f) << k;
}

TEST(LosslessFilter, UneditedBlockGivesBackTheOriginal)
{
	// three kernel weights one column apart sum to about 1.5, and the band weights add up to about 1
	const std::vector<float> x = sines({310.f, 777.f, 1500.f, 2400.f});
	const std::vector<float> y = filter(x, std::vector<float>((size_t)H * BW, 1.f));
	double err = 0., ref = 0.;
	for (int t = L / 4; t < 3 * L / 4; t++)
	{
		err += (y[t] / 1.5 - x[t]) * (y[t] / 1.5 - x[t]);
		ref += (double)x[t] * x[t];
	}
	EXPECT_LT(sqrt(err / ref), 0.05);
}

TEST(LosslessFilter, ZeroedRowRemovesOnlyItsBand)
{
	const int j = 12, far = 3;
	const float fj = row_freq(j), ff = row_freq(far);
	const std::vector<float> x = sines({fj, ff});
	std::vector<float> ratio((size_t)H * BW, 1.f);
	const std::vector<float> kept = filter(x, ratio);
	for (int k = 0; k < BW; k++) ratio[(size_t)(H - 1 - j) * BW + k] = 0.f; // rows are stored top first
	const std::vector<float> y = filter(x, ratio);

	const int a = L / 4, b = 3 * L / 4;
	EXPECT_LT(amplitude(y, fj, a, b), 0.05 * amplitude(kept, fj, a, b));       // -26 dB
	EXPECT_NEAR(amplitude(y, ff, a, b) / amplitude(kept, ff, a, b), 1., 0.03); // the far band stays
}

TEST(LosslessFilter, StopAndBadSamples)
{
	std::vector<float> x = sines({500.f});
	std::atomic<int> stop{1};
	for (float v : filter(x, std::vector<float>((size_t)H * BW, 1.f), &stop)) ASSERT_EQ(v, 0.f);

	// non-finite samples of the original count as silence; huge ratios stay finite
	x[100] = NAN;
	x[200] = INFINITY;
	const std::vector<float> y = filter(x, std::vector<float>((size_t)H * BW, LOSSLESS_RATIO_MAX));
	double e = 0.;
	for (float v : y)
	{
		ASSERT_TRUE(std::isfinite(v));
		e += v * v;
	}
	EXPECT_GT(e, 0.);

	// too little original: what is missing is silence, not a read past the end
	const std::vector<float> shortx(x.begin(), x.begin() + 50);
	int ml, n;
	float *z = filter_mask_filter(shortx.data(), 50, std::vector<float>((size_t)H * BW, 1.f).data(), BW, L, RATE,
	                              FMAX, CPS, FMIN, 2.f, &ml, H, 0, 6, nullptr, 0., 0, &n, 0);
	ASSERT_NE(z, nullptr);
	free(z);
	EXPECT_EQ(filter_mask_filter(x.data(), L, nullptr, BW, L, RATE, FMAX, CPS, FMIN, 2.f, &ml, H, 0, 6, nullptr, 0.,
	                             0, &n, 0),
	          nullptr);
}
