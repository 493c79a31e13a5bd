#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/engine/freq_map.h"
#include "app/engine/sound.h"
#include "vantorlib/core/log.h"

namespace
{
struct base_guard
{
	float old;
	explicit base_guard(float b) : old(LOGBASE.load()) { LOGBASE.store(b); }
	~base_guard() { LOGBASE.store(old); }
};
} // namespace

TEST(FreqMap, LogPosEdgeValues)
{
	{
		base_guard g(1.f);
		EXPECT_FLOAT_EQ(log_pos(0.5f, 100.f, 400.f), 250.f);
	}
	base_guard g(2.f);
	EXPECT_NEAR(log_pos(0.5f, 100.f, 400.f), 200.f, 1e-3);
	EXPECT_NEAR(log_pos(0.f, 100.f, 1600.f), 100.f, 1e-3);
	EXPECT_NEAR(log_pos(1.f, 100.f, 1600.f), 1600.f, 1e-2);
	// one row below the bottom of a 5-row image over 4 octaves: an octave below
	EXPECT_NEAR(log_pos(-1.f / 4.f, 100.f, 1600.f), 50.f, 1e-3);
}

// The relative position of f between two reference frequencies, as the engine computes it.
static float rel_pos(float f, float a, float b, float fmin, float fmax)
{
	float lo = log_pos_inv(a, fmin, fmax), hi = log_pos_inv(b, fmin, fmax);
	return (log_pos_inv(f, fmin, fmax) - lo) / (hi - lo);
}

TEST(FreqMap, LogPosInvGivesScalePositions)
{
	{
		base_guard g(2.f);
		EXPECT_NEAR(rel_pos(400.f, 100.f, 1600.f, 100.f, 1600.f), 0.5, 1e-5);
	}
	// Round trip through log_pos on several scales, normalised frequencies as the engine uses them
	const float fmin = 27.5f / 44100.f, fmax = 20000.f / 44100.f;
	for (float b : {1.f, 1.3f, 2.f, 4.f}) // steeper bases crowd the low rows onto fmin in single precision
	{
		base_guard g(b);
		for (float p : {0.1f, 0.37f, 0.5f, 0.9f})
			EXPECT_NEAR(rel_pos(log_pos(p, fmin, fmax), fmin, fmax, fmin, fmax), p, 2e-4) << b << " " << p;
	}
}

TEST(FreqMap, LogPosInvStaysFiniteBelowTheScaleFloor)
{
	// On a base-2 scale frequency 0 (a band edge at bin 0) has no position; it must not become -inf and turn
	// window weights into NaN. Larger bases have their floor just below fmin.
	const float fmin = 27.5f / 44100.f, fmax = 20000.f / 44100.f;
	for (float b : {2.f, 3.f, 1000.f})
	{
		base_guard g(b);
		for (float f : {0.f, -0.01f})
		{
			float v = log_pos_inv(f, fmin, fmax);
			EXPECT_TRUE(std::isfinite(v)) << b << " " << f;
			EXPECT_LT(v, log_pos_inv(fmin, fmin, fmax));
		}
		EXPECT_TRUE(std::isfinite(log_pos_inv(log_pos_floor(fmin, fmax), fmin, fmax)));
		EXPECT_LE(log_pos_floor(fmin, fmax), log_pos(-0.5f, fmin, fmax));
	}
}

TEST(FreqMap, SmoothLengths)
{
	const int cases[][2] = {{0, 0}, {1, 1}, {7, 8}, {74, 75}, {176400, 177147}, {10584, 10800}, {61, 64}};
	for (auto &c : cases) EXPECT_EQ(nextlprime(c[0]), c[1]) << c[0];
	EXPECT_EQ(smallprimes(402), 67);
	EXPECT_EQ(largeprimes(3840), 1);
	EXPECT_EQ(smallprimes(0), 0);
	EXPECT_EQ(nextsprime(61), 64);
}

TEST(FreqMap, NoiseFromTheProgramGenerator)
{
	wrsrand(12345);
	int r1 = wrrand(), r2 = wrrand(), r3 = wrrand();
	wrsrand(12345);
	EXPECT_EQ(rand_u32(), (uint32_t)r1 << 30 | (uint32_t)r2 << 15 | (uint32_t)r3);
	float lo = 1.f, hi = -1.f;
	for (int i = 0; i < 20000; i++)
	{
		float v = dblrand();
		lo = std::min(lo, v);
		hi = std::max(hi, v);
	}
	EXPECT_GE(lo, -1.f);
	EXPECT_LE(hi, 1.f);
	EXPECT_LT(lo, -0.99f);
	EXPECT_GT(hi, 0.99f);
}

TEST(FreqMap, KernelTableAndInterpolation)
{
	float *t = bmsq_lut();
	ASSERT_NE(t, nullptr);
	EXPECT_NEAR(t[0], 0., 1e-6);
	EXPECT_NEAR(t[16000], 0., 1e-5);
	EXPECT_NEAR(t[8000], 1.318, 1e-3);
	EXPECT_EQ(t[16001], 0.f);
	free(t);

	// A constant onto as many points: about 1.5 away from the ends, less within a column of them
	std::vector<float> in(50, 1.f), out(50, 0.f);
	blackman_square_interpolation(in.data(), out.data(), 50, 50);
	for (int i = 2; i < 48; i++) EXPECT_NEAR(out[i], 1.5, 0.01) << i;
	EXPECT_LT(out[0], 1.45f);
	EXPECT_LT(out[49], 1.45f);

	// Upsampling adds into out and stays smooth
	std::vector<float> up(200, 1.f);
	blackman_square_interpolation(in.data(), up.data(), 50, 200);
	for (int i = 10; i < 190; i++) EXPECT_NEAR(up[i], 2.5, 0.02) << i;
}

TEST(FreqMap, BlackmanDownsampling)
{
	// A ramp comes out as the ramp at the output positions (the window is symmetric) away from the ends
	std::vector<float> ramp(1000);
	for (int i = 0; i < 1000; i++) ramp[i] = (float)i;
	float *d = blackman_downsampling(ramp.data(), 1000, 37);
	ASSERT_NE(d, nullptr);
	const double r = 1000. / 37.;
	for (int i = 1; i < 36; i++) EXPECT_NEAR(d[i], i * r, 1e-2) << i;
	EXPECT_GT(d[0], 0.f); // only the existing half of the window
	free(d);
	EXPECT_EQ(blackman_downsampling(ramp.data(), 1000, 0), nullptr);

	// Irregular data against the weighted mean written out, for wide and for almost unit windows
	std::vector<float> x(1000);
	for (int i = 0; i < 1000; i++) x[i] = (float)sin(0.05 * i * i) + 0.3f;
	for (int n_out : {37, 999})
	{
		float *got = blackman_downsampling(x.data(), 1000, n_out);
		ASSERT_NE(got, nullptr);
		const double rr = 1000. / n_out;
		for (int i = 0; i < n_out; i++)
		{
			double sum = 0., wsum = 0.;
			for (int j = (int)ceil(i * rr - rr); j <= (int)floor(i * rr + rr); j++)
			{
				if (j < 0 || j > 999) continue;
				const double u = (j - i * rr + rr) / rr;
				const double w = 0.42 - 0.5 * cos(M_PI * u) + 0.08 * cos(2. * M_PI * u);
				sum += w * x[j];
				wsum += w;
			}
			ASSERT_NEAR(got[i], wsum > 0. ? sum / wsum : 0., 1e-5) << n_out << " " << i;
		}
		free(got);
	}
}

TEST(FreqMap, SpectrumConversions)
{
	std::vector<float> s = {-2.f, 3.f, -1.f, 0.5f, 4.f, 2.f, -3.f};
	std::vector<float> p = s;
	polar(p.data(), 7);
	EXPECT_FLOAT_EQ(p[0], 2.f);
	EXPECT_NEAR(p[1], hypot(3., -3.), 1e-6);
	EXPECT_NEAR(p[6], atan2(-3., 3.), 1e-6);
	dsp_array_rect(p.data(), 7);
	for (int i = 1; i < 7; i++) EXPECT_NEAR(p[i], s[i], 1e-5) << i;

	// The envelope of an amplitude-modulated tone is its modulation
	const int n = 4000;
	std::vector<float> x(n);
	for (int i = 0; i < n; i++)
		x[i] = (float)((1. + 0.5 * sin(2. * M_PI * 3. * i / n)) * sin(2. * M_PI * 400. * i / n));
	int count = n;
	float *e = envelope(x.data(), &count, 1.f);
	ASSERT_EQ(e, x.data());
	for (int i = 0; i < n; i += 97) EXPECT_NEAR(e[i], 1. + 0.5 * sin(2. * M_PI * 3. * i / n), 0.01) << i;
	float *down = envelope(x.data(), &count, 0.1f);
	ASSERT_NE(down, nullptr);
	EXPECT_EQ(count, 400);
	free(down);
}

TEST(FreqMap, CosFast)
{
	double err = 0.;
	for (float x = -20.f; x < 20.f; x += 0.01f) err = std::max(err, fabs(cosfastf(x) - cos(x)));
	EXPECT_LT(err, 1e-4);
}
