/*
 * Checks fftf against a direct sum over the definition and against its own inverse. A last
 * argument of 0 gives the halfcomplex spectrum and 1 goes back; both are scaled by 1/sqrt(n), so a
 * round trip restores the input with no further division. The error limits in the first test grow
 * with sqrt(n).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "app/veskf/fftf.h"

// Halfcomplex spectrum of x by the definition, scaled by 1/sqrt(n).
static std::vector<double> naive_r2hc(const std::vector<float> &x)
{
	const int n = (int)x.size();
	std::vector<double> out(n, 0.);
	const double s = 1. / sqrt((double)n);
	for (int k = 0; k <= n / 2; k++)
	{
		double re = 0., im = 0.;
		for (int j = 0; j < n; j++)
		{
			// Reducing j * k modulo n drops whole turns, so the angle stays small and precise for
			// large n.
			const double a = -2. * M_PI * (double)((int64_t)j * k % n) / n;
			re += x[j] * cos(a);
			im += x[j] * sin(a);
		}
		out[k] = re * s;
		// Real parts fill 0 to n/2 and imaginary parts run backwards from the end: for n = 8, k =
		// 1 to 3 go to 7 to 5. k = 0 and k = 4 have no imaginary slot.
		if (k > 0 && n - k != k) out[n - k] = im * s;
	}
	return out;
}

static std::vector<float> test_signal(int n, unsigned seed)
{
	std::vector<float> x(n);
	for (int i = 0; i < n; i++) x[i] = (float)sin(0.37 * i + seed) + 0.5f * (float)cos(1.91 * i * i + 0.1 * seed);
	return x;
}

TEST(Fftf, MatchesNaiveDftAndRoundTrips)
{
	for (int n : {1, 2, 8, 15, 67, 402, 3840})
	{
		SCOPED_TRACE(n);
		std::vector<float> x = test_signal(n, 3), y = x;
		std::vector<double> want = naive_r2hc(x);
		fftf(y.data(), y.data(), n, 0);
		double err = 0.;
		for (int i = 0; i < n; i++) err = std::max(err, fabs(y[i] - want[i]));
		EXPECT_LT(err, 2e-5 * sqrt((double)n));

		fftf(y.data(), y.data(), n, 1);
		err = 0.;
		for (int i = 0; i < n; i++) err = std::max(err, fabs((double)y[i] - x[i]));
		EXPECT_LT(err, 1e-5 * sqrt((double)n));
	}
}

TEST(Fftf, ImpulseOfEightAndSeparateDestination)
{
	std::vector<float> x(8, 0.f), y(8, -1.f);
	x[0] = 1.f;
	fftf(x.data(), y.data(), 8, 0);
	for (int i = 0; i < 8; i++) EXPECT_NEAR(y[i], i <= 4 ? 1. / sqrt(8.) : 0., 1e-7) << i;
	EXPECT_EQ(x[0], 1.f); // the source is left alone
	fftf(y.data(), y.data(), 8, 1);
	for (int i = 0; i < 8; i++) EXPECT_NEAR(y[i], i == 0 ? 1. : 0., 1e-7) << i;

	// unaligned data takes another plan and gives the same result
	std::vector<float> buf(9, 0.f);
	buf[1] = 1.f;
	fftf(buf.data() + 1, buf.data() + 1, 8, 0);
	for (int i = 0; i < 8; i++) EXPECT_NEAR(buf[i + 1], i <= 4 ? 1. / sqrt(8.) : 0., 1e-7) << i;
}

TEST(Fftf, ConcurrentCallsOverManySizes)
{
	// More sizes than the plan cache keeps, from several threads at once: plans are made, shared and evicted
	// while in use elsewhere.
	auto work = [](int offset, int *bad)
	{
		for (int n = 2 + offset; n < 300; n += 3)
		{
			std::vector<float> x = test_signal(n, (unsigned)n), y = x;
			fftf(y.data(), y.data(), n, 0);
			fftf(y.data(), y.data(), n, 1);
			for (int i = 0; i < n; i++)
				if (fabsf(y[i] - x[i]) > 1e-4f)
				{
					(*bad)++;
					break;
				}
		}
	};
	int bad[6] = {};
	std::vector<std::thread> threads;
	// Threads t and t + 3 share an offset, so they ask for the same sizes; the three offsets
	// together cover 2 to 299.
	for (int t = 0; t < 6; t++) threads.emplace_back(work, t % 3, &bad[t]);
	for (auto &t : threads) t.join();
	for (int t = 0; t < 6; t++) EXPECT_EQ(bad[t], 0) << t;
	fftf_free_plans();
}
