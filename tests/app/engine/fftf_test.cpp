#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/engine/analysis.h"
#include "app/engine/fftf.h"
#include "support/test_env.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/math/fft_plans.h"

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
			const double a = -2. * M_PI * (double)((int64_t)j * k % n) / n;
			re += x[j] * cos(a);
			im += x[j] * sin(a);
		}
		out[k] = re * s;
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
		EXPECT_EQ(fftf(y.data(), y.data(), n, 0), 0);
		double err = 0.;
		for (int i = 0; i < n; i++) err = std::max(err, fabs(y[i] - want[i]));
		EXPECT_LT(err, 2e-5 * sqrt((double)n));

		EXPECT_EQ(fftf(y.data(), y.data(), n, 1), 0);
		err = 0.;
		for (int i = 0; i < n; i++) err = std::max(err, fabs((double)y[i] - x[i]));
		EXPECT_LT(err, 1e-5 * sqrt((double)n));
	}
}

TEST(Fftf, ImpulseOfEightAndSeparateDestination)
{
	std::vector<float> x(8, 0.f), y(8, -1.f);
	x[0] = 1.f;
	EXPECT_EQ(fftf(x.data(), y.data(), 8, 0), 0);
	for (int i = 0; i < 8; i++) EXPECT_NEAR(y[i], i <= 4 ? 1. / sqrt(8.) : 0., 1e-7) << i;
	EXPECT_EQ(x[0], 1.f); // the source is left alone
	EXPECT_EQ(fftf(y.data(), y.data(), 8, 1), 0);
	for (int i = 0; i < 8; i++) EXPECT_NEAR(y[i], i == 0 ? 1. : 0., 1e-7) << i;

	// unaligned data takes another plan and gives the same result
	std::vector<float> buf(9, 0.f);
	buf[1] = 1.f;
	EXPECT_EQ(fftf(buf.data() + 1, buf.data() + 1, 8, 0), 0);
	for (int i = 0; i < 8; i++) EXPECT_NEAR(buf[i + 1], i <= 4 ? 1. / sqrt(8.) : 0., 1e-7) << i;
}

TEST(Fftf, ConcurrentCallsOverManySizes)
{
	// More sizes than the plan cache keeps, from several threads at once: plans are made, shared and evicted
	// while in use elsewhere.
	auto work = [](int offset, int *bad)
	{
		for (int n = 2 + offset; n < 700; n += 3)
		{
			std::vector<float> x = test_signal(n, (unsigned)n), y = x;
			EXPECT_EQ(fftf(y.data(), y.data(), n, 0), 0);
			EXPECT_EQ(fftf(y.data(), y.data(), n, 1), 0);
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
	for (int t = 0; t < 6; t++) threads.emplace_back(work, t % 3, &bad[t]);
	for (auto &t : threads) t.join();
	for (int t = 0; t < 6; t++) EXPECT_EQ(bad[t], 0) << t;
	fftf_free_plans();
}

TEST(Fftf, PlanObjectsGiveTheWrappersBits)
{
	for (int n : {1, 2, 15, 402, 3840, 7919, 177147})
	{
		SCOPED_TRACE(n);
		fftf_plan_t p;
		ASSERT_EQ(fftf_plan_make(&p, n), 1);
		EXPECT_EQ(fftf_thread_plan(n), fftf_thread_plan(n)); // kept
		for (int dir : {0, 1})
			for (int offset : {0, 1}) // aligned and unaligned data take plans of their own
			{
				const std::vector<float> x = test_signal(n, 7);
				std::vector<float> buf(n + 1), want(n + 1), got(n + 1);
				float *w = want.data() + offset, *g = got.data() + offset, *d = buf.data() + offset;
				EXPECT_EQ(fftf(x.data(), w, n, dir), 0);
				for (int rep = 0; rep < 2; rep++)
				{
					std::copy(x.begin(), x.end(), d);
					EXPECT_EQ(fftf_plan_run(&p, d, d, dir), 0);
					ASSERT_EQ(memcmp(d, w, n * sizeof(float)), 0) << dir << " " << offset;
				}
				EXPECT_EQ(fftf_thread_run(x.data(), g, n, dir), 0); // separate destination
				ASSERT_EQ(memcmp(g, w, n * sizeof(float)), 0) << dir << " " << offset;
			}
		fftf_plan_free(&p);
		EXPECT_EQ(p.n, 0);
		fftf_plan_free(&p); // twice is harmless
	}
	fftf_plan_t empty;
	EXPECT_EQ(fftf_plan_make(&empty, 0), 0);
	std::vector<float> x(4, 1.f);
	EXPECT_EQ(fftf_plan_run(&empty, x.data(), x.data(), 0), 0); // nothing
	EXPECT_EQ(x[1], 1.f);
	EXPECT_EQ(fftf_thread_plan(-3), nullptr);
}

TEST(Fftf, PlansOutliveTheCacheAndRunConcurrently)
{
	// A plan keeps working while its length is evicted from every cache and the caches are emptied
	const int n = 1000;
	fftf_plan_t held;
	ASSERT_EQ(fftf_plan_make(&held, n), 1);
	const std::vector<float> x = test_signal(n, 5);
	std::vector<float> want(n);
	EXPECT_EQ(fftf(x.data(), want.data(), n, 0), 0);
	for (int m = 2; m < 600; m++) // more lengths than the shared cache keeps
	{
		std::vector<float> v(m);
		EXPECT_EQ(fftf(v.data(), v.data(), m, 0), 0);
	}
	// the thread's own plans over their bound
	for (int m : {200000, 202500, 207360, 216000, 218700, 234375, 250000, 259200, 270000, 273375, 291600, 312500,
	              324000, 337500, 345600, 360000})
	{
		std::vector<float> big(m);
		EXPECT_EQ(fftf_thread_run(big.data(), big.data(), m, 0), 0);
	}
	fftf_free_plans();
	std::vector<float> y(n);
	EXPECT_EQ(fftf_plan_run(&held, x.data(), y.data(), 0), 0);
	EXPECT_EQ(memcmp(y.data(), want.data(), n * sizeof(float)), 0);

	// Threads with plan objects of one length, whose FFTW plans are made on first use by whichever comes first
	fftf_free_plans();
	int bad[4] = {};
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back(
		    [&, t]
		    {
			    fftf_plan_t p;
			    fftf_plan_make(&p, 4097);
			    const std::vector<float> in = test_signal(4097, 9);
			    std::vector<float> ref(4097), out(4097);
			    for (int rep = 0; rep < 20; rep++)
			    {
				    const int dir = (rep + t) & 1;
				    const int made =
				        fftf_plan_run(&p, in.data(), out.data(), dir) == 0 &&
				        fftf_thread_run(in.data(), ref.data(), 4097, dir) == 0; // another plan
				    if (!made || memcmp(out.data(), ref.data(), 4097 * sizeof(float)) != 0) bad[t]++;
			    }
			    fftf_plan_free(&p);
		    });
	for (auto &t : threads) t.join();
	for (int t = 0; t < 4; t++) EXPECT_EQ(bad[t], 0) << t;
	fftf_plan_free(&held);
}

// The in-place forward transform in FFTW's layout is fftf's spectrum times sqrt(n) up to rounding; the bare inverse
// of a plan, given fftf_plan_run's scaled values, gives its bits; a remade plan keeps scratch large enough for it.
TEST(Fftf, InPlaceForwardAndBareInverse)
{
	for (int n : {2, 9, 60, 97, 1000, 4096})
	{
		SCOPED_TRACE(n);
		std::vector<float> x(n);
		for (int i = 0; i < n; i++) x[i] = (float)sin(0.3 * i + 0.001 * i * i) + (i % 7 == 0 ? 0.5f : 0.f);
		const std::vector<double> want = naive_r2hc(x);
		fftf_plan_t hold;
		ASSERT_EQ(fftf_plan_hold(&hold, n), 1);
		float *data = (float *)anal_alloc_large(2 * (n / 2 + 1) * sizeof(float));
		memcpy(data, x.data(), n * sizeof(float));
		ASSERT_EQ(fftf_plan_r2c_inplace(&hold, data), 0);
		const double s = 1. / sqrt((double)n);
		double err = 0., mag = 0.;
		for (int k = 0; k <= n / 2; k++)
		{
			err = std::max(err, fabs(data[2 * k] * s - want[k]));
			if (k > 0 && 2 * k != n) err = std::max(err, fabs(data[2 * k + 1] * s - want[n - k]));
			mag = std::max(mag, fabs(want[k]));
		}
		EXPECT_LE(err, 1e-5 * (mag + 1.));
		fftf_plan_free(&hold);

		// fftf_plan_run's inverse of the halfcomplex spectrum against the bare inverse of its scaled packing
		std::vector<float> hc(n), ref(n), got(n);
		EXPECT_EQ(fftf(x.data(), hc.data(), n, 0), 0);
		fftf_plan_t p = {};
		ASSERT_EQ(fftf_plan_remake(&p, 4 * n), 1); // a longer length first: its scratch is kept
		void *scratch = p.cplx;
		ASSERT_EQ(fftf_plan_remake(&p, n), 1);
		EXPECT_EQ(p.cplx, scratch);
		EXPECT_EQ(fftf_plan_run(&p, hc.data(), ref.data(), 1), 0);
		const float sc = (float)(1. / sqrt((double)n));
		float *c = (float *)p.cplx;
		c[0] = hc[0] * sc, c[1] = 0.f;
		for (int k = 1; k < (n + 1) / 2; k++) c[2 * k] = hc[k] * sc, c[2 * k + 1] = hc[n - k] * sc;
		if (n % 2 == 0) c[n] = hc[n / 2] * sc, c[n + 1] = 0.f;
		ASSERT_EQ(fftf_plan_c2r(&p, got.data()), 0);
		EXPECT_EQ(memcmp(got.data(), ref.data(), n * sizeof(float)), 0);
		fftf_plan_free(&p);
		free(data);
	}
}

// A transform that cannot be made (no memory left for its buffers or plan) fails its caller, said, for each way in;
// one of nothing or of one point is made without memory.
TEST(Fftf, ATransformThatCannotBeMadeFailsItsCaller)
{
	vn_test_scoped_env machine("VN_PHYSICAL_MEMORY", "1048576"); // a machine of 1 MB: no room at all
	const int n = 1 << 20;
	std::vector<float> x(n, 1.f), y(n, 0.f);
	testing::internal::CaptureStderr();
	EXPECT_EQ(fftf(x.data(), y.data(), n, 0), -1);
	EXPECT_EQ(fftf(x.data(), x.data(), n - 3, 1), -1);
	EXPECT_EQ(fftf_thread_run(x.data(), y.data(), n + 2, 0), -1);
	fftf_plan_t p, held;
	EXPECT_EQ(fftf_plan_make(&p, n + 4), 0);
	ASSERT_EQ(fftf_plan_hold(&held, n + 4), 1); // a hold on the plans has no scratch for fftf_plan_run
	EXPECT_EQ(fftf_plan_run_prepare(&held, y.data(), 1), -1);
	fftf_plan_free(&held);
	const std::string said = testing::internal::GetCapturedStderr();
	EXPECT_NE(said.find("In fftf(): a transform of 1048576 points would take"), std::string::npos) << said;
	EXPECT_EQ(fftf(x.data(), y.data(), 1, 0), 0);
	EXPECT_EQ(y[0], 1.f);
	EXPECT_EQ(fftf(x.data(), y.data(), 0, 0), 0);
}

// FFTW aborts the program when an allocation of its own fails: under an address-space limit a transform that does
// not fit is refused with a message, and one that fits is still made. A sanitizer's shadow takes terabytes of
// address space, so that only a build without one can run under such a limit.
TEST(Fftf, ATransformBeyondTheAddressSpaceIsRefusedNotAborted)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizer's shadow memory cannot run under an address-space limit; make test runs this in "
	                "a release tree of its own";
#else
	const pid_t pid = fork();
	if (pid == 0)
	{
		// 64 MB beyond what is mapped now, of which the margin takes a sixteenth and 16 MB
		struct rlimit rl;
		getrlimit(RLIMIT_AS, &rl);
		rl.rlim_cur = (rlim_t)memory_held().mapped + ((rlim_t)64 << 20);
		if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(2);
		fftf_plan_t big, small;
		if (fftf_plan_make(&big, 1 << 26) != 0) _exit(3); // 256 MB of scratch alone
		cfft_plan_t c;
		cfft_1D_create_plan(&c, 1 << 24, 8); // 256 MB to plan in
		if (c.fwd != NULL) _exit(4);
		if (fftf_plan_make(&small, 4096) != 1) _exit(5);
		std::vector<float> x(4096, 1.f);
		EXPECT_EQ(fftf_plan_run(&small, x.data(), x.data(), 0), 0);
		fftf_plan_free(&small);
		_exit(x[0] > 63.f && x[0] < 65.f ? 0 : 6); // 4096 ones scaled by 1/64
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
#endif
}
