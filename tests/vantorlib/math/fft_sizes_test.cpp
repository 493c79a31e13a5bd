/*
 * Checks FFT size selection, array sums and RMS, decibel conversion, window functions and their
 * running integrals. Expected results are worked out apart from the library: sizes by dividing out
 * 2, 3 and 5, running integrals by Simpson's rule, the rest by closed formulas or short hand sums.
 * The tests share no state, so they can run in any order. Exact comparisons are kept for results
 * that must hit a value, such as a limit or a window's edge; the others carry a tolerance.
 */
#include "vantorlib/math/fft_sizes.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

namespace
{
bool smooth(int64_t n)
{
	// Zero has to leave here: 0 % 2 is 0 and 0 / 2 stays 0, so the loop below would never end.
	if (n < 1) return false;
	for (int p : {2, 3, 5})
		while (n % p == 0) n /= p;
	return n == 1;
}

// Simpson's rule
template <class F> double integrate(F f, double a, double b, int steps = 2000)
{
	// steps must be even, because the 1, 4, 2, ..., 4, 1 weights pair up the intervals; an odd
	// count would give a wrong integral without any error.
	double h = (b - a) / steps, s = f(a) + f(b);
	for (int i = 1; i < steps; i++) s += f(a + i * h) * (i % 2 ? 4. : 2.);
	return s * h / 3.;
}
} // namespace

TEST(FftSizes, FastSizeTable)
{
	int count = 0;
	const int *t = get_fast_fft_size_table(&count);
	ASSERT_EQ(count, 245);
	EXPECT_EQ(t[0], 60);
	EXPECT_EQ(t[count - 1], 6635520);
	for (int i = 0; i < count; i++)
	{
		EXPECT_TRUE(smooth(t[i])) << t[i];
		if (i > 0)
		{
			// Strict order also rules out duplicates, which the lookup of t[i] + 1 below depends
			// on.
			EXPECT_LT(t[i - 1], t[i]);
		}
		// each entry maps to itself, the number after it to the next entry
		EXPECT_EQ(next_fast_fft_size(t[i]), t[i]);
		if (i + 1 < count)
		{
			EXPECT_EQ(next_fast_fft_size(t[i] + 1), t[i + 1]);
		}
	}

	struct
	{
		// 81 and 90 have no factor above 5, yet both go to 100: the table leaves out some smooth
		// sizes. Past its last entry the search still goes on, as 6635521 gives 6718464 = 2^10 *
		// 3^8.
		int n, size;
	} cases[] = {{INT_MIN, 60}, {0, 60},          {59, 60},           {61, 64},           {81, 100},
	             {90, 100},     {177147, 187500}, {6635520, 6635520}, {6635521, 6718464}, {1073741825, 1074954240}};
	for (auto &c : cases) EXPECT_EQ(next_fast_fft_size(c.n), c.size) << c.n;

	// A full convolution of 50 and 31 rows needs 50 + 31 - 1 = 80, already a fast size. Without
	// the minus one it would be 81, which goes up to 100.
	xyi_t d = calc_2D_fast_convolution_dim(xyi(100, 50), xyi(31, 31));
	EXPECT_EQ(d.x, 135);
	EXPECT_EQ(d.y, 80);
}

TEST(FftSizes, SmoothnessOnAnyInput)
{
	struct
	{
		// rest is what remains once the factors 2, 3 and 5 are divided out: 56 = 8 * 7 leaves 7.
		// Negative smooth numbers leave -1 and zero leaves 0, so callers must compare with 1 and
		// not treat the result as a truth value.
		int n, rest;
	} cases[] = {{0, 0}, {1, 1}, {60, 1}, {56, 7}, {-8, -1}, {-30, -1}, {INT_MIN, -1}, {2 * 3 * 5 * 7 * 11, 77}};
	for (auto &c : cases) EXPECT_EQ(is_composite(c.n), c.rest) << c.n;

	// next_composite against stepping through is_composite
	for (int n = 1, expect = 1; n <= 20000; n++)
	{
		while (is_composite(expect) != 1 || expect < n) expect++;
		// expect is carried from one n to the next and never lowered, which works because the
		// answer cannot fall as n grows.
		ASSERT_EQ(next_composite(n), expect) << n;
	}
	EXPECT_EQ(next_composite(0), 1);
	EXPECT_EQ(next_composite(-100), 1);
	EXPECT_EQ(next_composite(2125764000), 2125764000); // the largest smooth int
	EXPECT_EQ(next_composite(2125764001), 0);          // the next one does not fit
	EXPECT_EQ(next_composite(INT_MAX), 0);
}

TEST(FftSizes, ArraySumsAndRms)
{
	const float f[] = {1.f, -2.f, 3.f, -4.f, 5.f, -6.f};
	const double d[] = {1., -2., 3., -4., 5., -6.};
	EXPECT_EQ(array_sumf(f, 6), -3.f);
	EXPECT_EQ(array_sum(d, 6), -3.);
	EXPECT_EQ(array_sum_sqf(f, 6), 91.f);
	EXPECT_EQ(array_sum_sq(d, 6), 91.);
	EXPECT_FLOAT_EQ(root_mean_squaref(f, 6), sqrtf(91.f / 6.f));
	EXPECT_DOUBLE_EQ(root_mean_square(d, 6), sqrt(91. / 6.));
	EXPECT_EQ(array_sumf(f, 0), 0.f);

	// three stereo frames: left 1, 3, 5, right -2, -4, -6
	EXPECT_FLOAT_EQ(root_mean_squaref_chan(f, 3, 0, 2), sqrtf(35.f / 3.f));
	EXPECT_FLOAT_EQ(root_mean_squaref_chan(f, 3, 1, 2), sqrtf(56.f / 3.f));
	// The same array read as two frames of three channels: channel 1 holds -2 and 5.
	EXPECT_FLOAT_EQ(root_mean_squaref_chan(f, 2, 1, 3), sqrtf((4.f + 25.f) / 2.f));
	// No channels at all, or a channel index equal to the channel count, gives NaN instead of a
	// read.
	EXPECT_TRUE(std::isnan(root_mean_squaref_chan(f, 3, 0, 0)));
	EXPECT_TRUE(std::isnan(root_mean_squaref_chan(f, 3, 2, 2)));
}

TEST(FftSizes, LevelsSincAndWindows)
{
	EXPECT_NEAR(db_to_vol(-6.), 0.501187, 1e-6);
	EXPECT_NEAR(vol_to_db(0.5), -6.0206, 1e-4);
	EXPECT_NEAR(vol_to_db(db_to_vol(-17.3)), -17.3, 1e-12);

	// The argument is t = 2 pi times the product, and the value sin(t) / t: 0.25 gives t = pi/2
	// and so 2/pi. A zero in either parameter makes t zero, where the limit 1 is expected instead
	// of 0/0.
	EXPECT_EQ(sinc(0., 3.), 1.);
	EXPECT_EQ(sinc(2., 0.), 1.);
	EXPECT_NEAR(sinc(0.25, 1.), 2. / M_PI, 1e-15);
	EXPECT_NEAR(sinc(0.5, 1.), 0., 1e-15);
	EXPECT_EQ(sinc_hilbert(0., 3.), 0.);
	EXPECT_EQ(sinc_hilbert(2., 0.), 0.);
	EXPECT_NEAR(sinc_hilbert(0.25, 1.), 2. / M_PI, 1e-15);

	EXPECT_DOUBLE_EQ(blackman(0., 3.), 1.);
	// Halfway out the cosine terms are 0.42 + 0.5 * 0 - 0.08 = 0.34.
	EXPECT_NEAR(blackman(1.5, 3.), 0.34, 1e-15);
	EXPECT_EQ(blackman(3., 3.), 0.);
	EXPECT_EQ(blackman(-7., 3.), 0.);
	EXPECT_NEAR(blackman(2.9999, 3.), 0., 1e-6); // continuous at the edge

	// short gaussian window: 1 at the centre, 0 at the edges, the renormalised gaussian between
	for (double s : {0., 0.5, 2.})
	{
		// The floor of 1e-4 keeps 1 - g above zero when s is 0. It is then about 1e-8, so the
		// quotient below loses around half its digits, hence the looser 1e-6 there.
		double sp = fmax(s, 1e-4), g = exp(-sp * sp);
		EXPECT_NEAR(short_gaussian_window(0., 4., s, 1.), 1., 1e-9) << s;
		EXPECT_EQ(short_gaussian_window(4., 4., s, 1.), 0.) << s;
		EXPECT_EQ(short_gaussian_window(-5., 4., s, 2.), 0.) << s;
		EXPECT_NEAR(short_gaussian_window(1., 4., s, 2.), pow((exp(-sp * sp / 16.) - g) / (1. - g), 2.), 1e-6)
		    << s;
		EXPECT_EQ(short_gaussian_window(1., 4., -s, 2.), short_gaussian_window(1., 4., s, 2.)) << s;
	}
	// without a width x is unscaled and the window ends at its natural range
	double range = short_gaussian_window_range(2., 1.);
	EXPECT_NEAR(range, 2. / sqrt(1. - exp(-4.)), 1e-15);
	EXPECT_NEAR(short_gaussian_window(0.5, 0., 2., 1.), (exp(-1.) - exp(-4.)) / (1. - exp(-4.)), 1e-15);
	EXPECT_EQ(short_gaussian_window(1.5, 0., 2., 1.), 0.); // past 1 the base is negative: clamped
	EXPECT_EQ(short_gaussian_window(range, 0., 2., 1.), 0.);

	EXPECT_NEAR(short_gaussian_window_sq(1., 2., 0.), 0.5625, 1e-15); // (1 - 1/4)^2
	// The exponent is halved here, unlike in short_gaussian_window: x = 1, w = 2, s = 2 gives (1 *
	// 2 / 2)^2 / 2 = 0.5, and 2 at the edge.
	EXPECT_NEAR(short_gaussian_window_sq(1., 2., 2.), pow((exp(-0.5) - exp(-2.)) / (1. - exp(-2.)), 2.), 1e-15);
	EXPECT_EQ(short_gaussian_window_sq(2., 2., 2.), 0.);
}

TEST(FftSizes, ShortErfIsTheNormalisedIntegralOfItsWindow)
{
	// its derivative is proportional to (e^(-x^2/2) - e^(-w^2/2))^2 on [-w, w]
	for (double w : {0.5, 2., 5., 40.})
	{
		double g = exp(-0.5 * w * w);
		auto win = [g](double t)
		{
			double v = exp(-0.5 * t * t) - g;
			return v * v;
		};
		double total = integrate(win, -w, w);
		for (double x : {-0.7, -0.2, 0., 0.3, 0.9})
		{
			// The share of the area left of x * w runs from 0 to 1; doubling it and taking off 1
			// gives the -1 to 1 range of an erf.
			double expect = 2. * integrate(win, -w, x * w) / total - 1.;
			EXPECT_NEAR(short_erf(x * w, w), expect, 1e-9) << w << " " << x;
		}
		EXPECT_DOUBLE_EQ(short_erf(w, w), 1.) << w;
		EXPECT_DOUBLE_EQ(short_erf(-2. * w, w), -1.) << w;
		EXPECT_DOUBLE_EQ(short_erf(3. * w, w), 1.) << w;
	}
}

TEST(FftSizes, ParabolaIntegralsAndRampKernel)
{
	for (double x : {-1., -0.4, 0., 0.25, 0.8, 1.})
	{
		double sq = 2. * integrate([](double t) { return pow(1. - t * t, 2.); }, -1., x) /
		                integrate([](double t) { return pow(1. - t * t, 2.); }, -1., 1.) -
		            1.;
		double cu = 2. * integrate([](double t) { return pow(1. - t * t, 3.); }, -1., x) /
		                integrate([](double t) { return pow(1. - t * t, 3.); }, -1., 1.) -
		            1.;
		EXPECT_NEAR(cumulative_squared_parabola(x), sq, 1e-12) << x;
		EXPECT_NEAR(cumulative_cubed_parabola(x), cu, 1e-12) << x;
	}
	EXPECT_EQ(cumulative_squared_parabola(3.), 1.);
	EXPECT_EQ(cumulative_cubed_parabola(-3.), -1.);

	EXPECT_EQ(ramp_kernel(0.), 0.25);
	EXPECT_NEAR(ramp_kernel_discrete(1), -0.101321, 1e-6);
	EXPECT_EQ(ramp_kernel_discrete(0), 0.25);
	EXPECT_EQ(ramp_kernel_discrete(-4), 0.);
	// the sampled kernel is the continuous one at integers
	for (int n = -7; n <= 7; n++) EXPECT_NEAR(ramp_kernel(n), ramp_kernel_discrete(n), 1e-15) << n;
	EXPECT_NEAR(ramp_kernel(1e-9), 0.25, 1e-12);
}

// This suite has its own name, so a test filter on FftSizes does not run it.
TEST(ShortErf, NarrowAndWideWindowsStayAccurate)
{
	// A vanishing window tends to the squared parabola's integral, with no cancellation on the way
	for (double w : {1e-2, 1e-4, 1e-8})
		for (double s : {-0.9, -0.25, 0.1, 0.5, 1.})
			EXPECT_NEAR(short_erf(s * w, w), cumulative_squared_parabola(s), 2e-5 + w) << w << " " << s;
	// Wide and infinite windows are a plain gaussian, never NaN
	for (double w : {30., 1e300, (double)INFINITY}) EXPECT_NEAR(short_erf(0.7, w), erf(0.7), 1e-15) << w;
	EXPECT_EQ(short_erf(1e9, 5.), 1.);
	EXPECT_EQ(short_erf(-1e9, 5.), -1.);
	EXPECT_TRUE(std::isnan(short_erf(NAN, 1.)));
	// Both sides of the series/closed-form switch agree
	EXPECT_NEAR(short_erf(0.8, 2.), short_erf(0.8, std::nextafter(2., 3.)), 1e-12);
}
