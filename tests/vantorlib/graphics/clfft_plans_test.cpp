/*
 * Checks the clFFT transforms against a CPU plan and a directly summed DFT, and checks how often
 * plans and the library itself are made and torn down. The fixture sets clFFT up on top of the
 * OpenCL fixture and saves the table of loaded functions. Tests that count calls put wrappers into
 * that table, which pass the work on through real_clfft, and the fixture restores the table
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "vantorlib/graphics/clfft_plans.h"
#include "vantorlib/math/fft_plans.h"
#include "opencl_test_helpers.h"

class ClfftTest : public OpenCLTest
{
      protected:
	clfft_loader_t saved_clfft;
	static void TearDownTestSuite()
	{
		// clFFT goes down before the OpenCL state it was set up on.
		clfft_setup(0);
		OpenCLTest::TearDownTestSuite();
	}
	void SetUp() override
	{
		OpenCLTest::SetUp();
		// Repeated for every test, since a test may leave the library shut down, as the one-shot
		// test does with clfft_setup(0). The table is saved after it, so that the copy holds
		// loaded functions.
		ASSERT_EQ(clfft_setup(1), CL_SUCCESS);
		saved_clfft = vn_clfft;
	}
	void TearDown() override
	{
		vn_clfft = saved_clfft;
		OpenCLTest::TearDown();
	}
};

// Repeatable values in [-1, 1) from a generator that relies on 32-bit wraparound. The top 24 bits
// of the seed are divided by 2^24, so 0 gives -1 and the largest value stays just below 1.
static std::vector<float> noise(size_t count, uint32_t seed)
{
	std::vector<float> v(count);
	for (size_t i = 0; i < count; i++)
	{
		seed = seed * 1664525u + 1013904223u;
		v[i] = (float)((seed >> 8) * (1. / 16777216.) * 2. - 1.);
	}
	return v;
}

static double max_abs(const std::vector<float> &v)
{
	double m = 0.;
	for (float x : v) m = std::max(m, (double)std::fabs(x));
	return m;
}

// Runs over the length of a, so b must be at least as long.
static double max_abs_diff(const std::vector<float> &a, const std::vector<float> &b)
{
	double m = 0.;
	for (size_t i = 0; i < a.size(); i++) m = std::max(m, (double)std::fabs(a[i] - b[i]));
	return m;
}

TEST_F(ClfftTest, ForwardMatchesTheCPUPlanAndBackwardRestores)
{
	// The second size is not a power of two and has an odd side. One plan serves both, so the loop
	// also covers a change of size in a plan already in use.
	const xyi_t sizes[] = {{64, 64}, {60, 45}};
	clfft_plan_t plan = {};
	for (xyi_t dim : sizes)
	{
		const size_t count = (size_t)dim.x * dim.y * 2;
		std::vector<float> orig = noise(count, dim.x * 1000 + dim.y), data = orig, cpu = orig;

		ASSERT_EQ(clfft_2d(&c, &plan, data.data(), dim, 0), CL_SUCCESS);
		cfft_plan_t cplan = {};
		cfft_2D_create_plan(&cplan, dim, sizeof(float));
		ASSERT_EQ(cfft_2D(&cplan, cpu.data(), 0), 0);
		cfft_plan_free(&cplan);
		// The tolerance is relative to the largest CPU value, because the size of the spectrum
		// depends on the scaling. The way back is compared absolutely, as the noise lies within 1
		// of zero.
		EXPECT_LT(max_abs_diff(data, cpu), 1e-5 * max_abs(cpu)) << dim.x << " x " << dim.y;

		ASSERT_EQ(clfft_2d(&c, &plan, data.data(), dim, 1), CL_SUCCESS);
		EXPECT_LT(max_abs_diff(data, orig), 1e-5) << dim.x << " x " << dim.y;
	}
	clfft_free_plan(&plan);
	EXPECT_EQ(plan.dim.x, 0);
	EXPECT_EQ(plan.data, nullptr);
}

static decltype(vn_clfft) real_clfft;
static int plans_created, plans_destroyed;
static clfftStatus counting_create(clfftPlanHandle *h, cl_context ctx, const clfftDim dim, const size_t *lengths)
{
	plans_created++;
	return real_clfft.clfftCreateDefaultPlan(h, ctx, dim, lengths);
}
static clfftStatus counting_destroy(clfftPlanHandle *h)
{
	plans_destroyed++;
	return real_clfft.clfftDestroyPlan(h);
}

TEST_F(ClfftTest, APlanIsMadeOncePerSize)
{
	// Must be copied before the wrappers go in, or they would call themselves without end.
	real_clfft = vn_clfft;
	vn_clfft.clfftCreateDefaultPlan = counting_create;
	vn_clfft.clfftDestroyPlan = counting_destroy;
	plans_created = plans_destroyed = 0;

	clfft_plan_t plan = {};
	std::vector<float> data(64 * 64 * 2, 0.f);
	ASSERT_EQ(clfft_2d(&c, &plan, data.data(), xyi(64, 64), 0), CL_SUCCESS);
	cl_mem buffer = plan.data;
	ASSERT_EQ(clfft_2d(&c, &plan, data.data(), xyi(64, 64), 1), CL_SUCCESS);
	EXPECT_EQ(plans_created, 1);
	EXPECT_EQ(plans_destroyed, 0);
	EXPECT_EQ(plan.data, buffer);

	// A new size destroys the old plan before or after making its own, so the counts become 2 made
	// and 1 destroyed; freeing the plan brings the second to 2.
	ASSERT_EQ(clfft_2d(&c, &plan, data.data(), xyi(60, 45), 0), CL_SUCCESS);
	EXPECT_EQ(plans_created, 2);
	EXPECT_EQ(plans_destroyed, 1);
	EXPECT_EQ(plan.dim.x, 60);
	EXPECT_EQ(plan.dim.y, 45);
	clfft_free_plan(&plan);
	EXPECT_EQ(plans_destroyed, 2);
}

static int teardowns;
static clfftStatus counting_teardown()
{
	teardowns++;
	return real_clfft.clfftTeardown();
}

// The one-shot transform shares the library with plans kept elsewhere. If it tore the library down
// after itself regardless, the kept plan would be lost, so it may do so only when it did the
// setup.
TEST_F(ClfftTest, TheOneShot1DTransformLeavesAKeptPlanUsable)
{
	real_clfft = vn_clfft;
	vn_clfft.clfftTeardown = counting_teardown;
	teardowns = 0;

	const xyi_t dim = {64, 64};
	clfft_plan_t plan = {};
	std::vector<float> orig = noise((size_t)dim.x * dim.y * 2, 5), data = orig;
	ASSERT_EQ(clfft_2d(&c, &plan, data.data(), dim, 0), CL_SUCCESS);

	// forward real transform against a direct DFT scaled by 1/n, then back
	const int n = 64;
	// A real input of 64 values gives 64 / 2 + 1 = 33 complex bins, stored as 66 floats, hence n +
	// 2.
	std::vector<float> x = noise(n, 9), spectrum(n + 2), back(n);
	// The direction is -1 for forward and 1 for backward here, while clfft_2d() takes 0 and 1.
	ASSERT_EQ(clfft_1d_selfcontained_local(&c, x.data(), spectrum.data(), -1, n), CL_SUCCESS);
	for (int k = 0; k <= n / 2; k++)
	{
		double re = 0., im = 0.;
		for (int i = 0; i < n; i++)
		{
			double a = -2. * M_PI * k * i / n;
			re += x[i] * cos(a), im += x[i] * sin(a);
		}
		EXPECT_NEAR(spectrum[2 * k], re / n, 1e-5) << k;
		EXPECT_NEAR(spectrum[2 * k + 1], im / n, 1e-5) << k;
	}
	ASSERT_EQ(clfft_1d_selfcontained_local(&c, spectrum.data(), back.data(), 1, n), CL_SUCCESS);
	EXPECT_LT(max_abs_diff(back, x), 1e-5);

	// the kept plan still matches its size and still works
	EXPECT_EQ(teardowns, 0);
	ASSERT_EQ(clfft_2d(&c, &plan, data.data(), dim, 1), CL_SUCCESS);
	EXPECT_LT(max_abs_diff(data, orig), 1e-5);
	clfft_free_plan(&plan);

	// set up by the one-shot transform itself: torn down after it
	clfft_setup(0);
	// Reset after the shutdown above, so that only a teardown by the transform is counted.
	teardowns = 0;
	ASSERT_EQ(clfft_1d_selfcontained_local(&c, x.data(), spectrum.data(), -1, n), CL_SUCCESS);
	EXPECT_EQ(teardowns, 1);
}

TEST_F(ClfftTest, PrintsTheLibraryVersion)
{
	char expected[64];
	snprintf(expected, sizeof expected, "clFFT v%d.%d.%d\n", clfftVersionMajor, clfftVersionMinor,
	         clfftVersionPatch);
	testing::internal::CaptureStdout();
	print_clfft_version();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}
