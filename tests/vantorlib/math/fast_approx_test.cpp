/*
 * Holds the table-driven approximations to their stated error bounds and their special cases. A
 * common sweep compares scalar functions with long double references; further tests probe segment
 * ends, clamping, NaN and argument reduction. The vector forms are then required to equal the
 * scalar ones exactly, after allowing for their different clamping. The short erf builds its table
 * on demand in per-thread state, so its tests depend on which width was asked for last. A final
 * test asks the generator script whether the stored tables are current.
 */
#include "vantorlib/math/fast_approx.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "support/test_env.h"
#include "vantorlib/math/fft_sizes.h"

namespace
{
const long double two_pi = 6.283185307179586476925286766559L;

// The stated bounds are two-digit figures: an error that rounds to the bound meets it.
double bound_limit(double b) { return b + 0.5 * pow(10., floor(log10(b)) - 1.); }

// The fraction is taken in double. For t = -1e-20 it rounds to 1, a full turn, whose cosine is
// still 1.
long double cos_turns(double t) { return cosl(two_pi * (long double)(t - floor(t))); }
// The sRGB transfer curve with its input clamped to 0..1: linear up to 0.0031308, a power curve
// above.
long double lsrgb_ref(long double x)
{
	x = fminl(fmaxl(x, 0.L), 1.L);
	return x <= 0.0031308L ? 12.92L * x : 1.055L * powl(x, 1.L / 2.4L) - 0.055L;
}
// Shifts erf from -1..1 to 0..1, so x = 0 gives 0.5.
long double erfr_ref(long double x) { return 0.5L * erfl(x) + 0.5L; }
long double sqr(long double v) { return v * v; }

// One row of the sweep: the function and its reference over lo..hi, both ends included. bound
// limits the relative error if relative is set and the absolute error otherwise.
struct sweep_case
{
	const char *name;
	std::function<long double(double)> fn, ref;
	double lo, hi, bound;
	bool relative;
};

// The short erf as the normalised integral of its window, by Simpson's rule.
long double short_erf_by_integration(long double x, long double w)
{
	// The window is the square of a Gaussian lowered so that it reaches 0 at t = w. Dividing by
	// its integral over 0..w makes the result exactly 1 at the edge.
	auto win = [w](long double t)
	{
		long double v = expl(-0.5L * t * t) - expl(-0.5L * w * w);
		return v * v;
	};
	auto integrate = [&](long double a, long double b)
	{
		// Simpson's rule needs an even number of intervals; inner points get weights 4 and 2
		// alternately and the ends 1.
		const int n = 2000;
		long double h = (b - a) / n, s = win(a) + win(b);
		for (int i = 1; i < n; i++) s += win(a + i * h) * (i & 1 ? 4 : 2);
		return s * h / 3;
	};
	return integrate(0, x) / integrate(0, w);
}
} // namespace

TEST(FastApprox, EachTableMeetsItsBound)
{
	// The float rows cast the argument in the reference as well, so rounding x to float is not
	// counted as an error. The log and square root rows sweep the exponent, which spreads the
	// points evenly from 2^-40 to 2^40. The reference for fastgaussianf_d0 drops to 0 beyond 3, as
	// the function does; that for fastgaussianf_d1 needs no cut, because e^-16 is far below its
	// bound.
	const sweep_case cases[] = {
	    {"fastexp2", [](double x) { return fastexp2(x); }, [](double x) { return exp2l(x); }, -30., 30., 6.7e-9,
	     true},
	    {"fastlog2", [](double x) { return fastlog2(exp2(x)); }, [](double x) { return log2l(exp2(x)); }, -40., 40.,
	     8.7e-9, false},
	    {"fastsqrt", [](double x) { return fastsqrt(exp2(x)); }, [](double x) { return sqrtl(exp2(x)); }, -40., 40.,
	     9.3e-10, true},
	    {"fastexp_limited", [](double x) { return fastexp_limited(x); }, [](double x) { return expl(x); }, -14., 0.,
	     9.0e-5, false},
	    {"fastcos_tr_d2", [](double t) { return fastcos_tr_d2(t); }, cos_turns, -2., 2., 6.2e-7, false},
	    {"fastcos_tr_d3", [](double t) { return fastcos_tr_d3(t); }, cos_turns, -2., 2., 1.9e-9, false},
	    {"fastcos_tr_d4", [](double t) { return fastcos_tr_d4(t); }, cos_turns, -2., 2., 4.6e-12, false},
	    {"fastcos_tr_d5", [](double t) { return fastcos_tr_d5(t); }, cos_turns, -2., 2., 9.4e-16, false},
	    {"fastcosf_tr_d2", [](double t) { return fastcosf_tr_d2((float)t); },
	     [](double t) { return cos_turns((float)t); }, -2., 2., 1.9e-6, false},
	    {"fast_lsrgbf", [](double x) { return fast_lsrgbf((float)x); },
	     [](double x) { return lsrgb_ref((float)x); }, -0.1, 1.1, 1.6e-5, false},
	    {"fastgaussianf_d0", [](double x) { return fastgaussianf_d0((float)x); },
	     [](double x) { return fabsl((float)x) > 3.L ? 0.L : expl(-sqr((float)x)); }, -3.3, 3.3, 1.7e-3, false},
	    {"fastgaussianf_d1", [](double x) { return fastgaussianf_d1((float)x); },
	     [](double x) { return expl(-sqr((float)x)); }, -4.5, 4.5, 3.1e-5, false},
	    {"fasterfrf_d0", [](double x) { return fasterfrf_d0((float)x); },
	     [](double x) { return erfr_ref((float)x); }, -3.3, 3.3, 2.2e-3, false},
	    {"fasterfrf_d1", [](double x) { return fasterfrf_d1((float)x); },
	     [](double x) { return erfr_ref((float)x); }, -4.5, 4.5, 3.0e-5, false},
	};
	const int n = 400000;
	for (const sweep_case &c : cases)
	{
		double worst = 0., at = 0.;
		for (int i = 0; i <= n; i++)
		{
			// an irrational stride so that the points do not line up with segment ends
			double x = c.lo + (c.hi - c.lo) * fmod(i * 0.6180339887498949, 1.);
			// The first two points are replaced by the exact ends of the range, which the stride
			// might miss.
			if (i < 2) x = i ? c.hi : c.lo;
			long double r = c.ref(x), e = fabsl(c.fn(x) - r);
			if (c.relative) e /= fabsl(r);
			if (e > worst) worst = (double)e, at = x;
		}
		// For fastexp2 the limit is 6.7e-9 + 0.5e-10 = 6.75e-9.
		EXPECT_LE(worst, bound_limit(c.bound)) << c.name << " at " << at;
	}
}

TEST(FastApprox, SegmentEndsAndFoldingPoints)
{
	// every segment start and the value just below it
	for (int k = 0; k <= 128; k++)
	{
		// Going one double towards 0 lands in the preceding segment, so both sides of a joint are
		// tested; at k = 0 the two values coincide.
		double f = k / 128.;
		for (double t : {f, std::nextafter(f, 0.)})
		{
			ASSERT_NEAR(fastcos_tr_d2(t), (double)cos_turns(t), 6.2e-7) << t;
			ASSERT_NEAR(fastcos_tr_d3(t), (double)cos_turns(t), 1.9e-9) << t;
			ASSERT_NEAR(fastcos_tr_d4(t), (double)cos_turns(t), 4.65e-12) << t;
			ASSERT_NEAR(fastcos_tr_d5(t), (double)cos_turns(t), 9.45e-16) << t;
			// The bound of fastexp2 is relative and 2^t reaches 2 here, so the absolute tolerance
			// is about twice 6.7e-9.
			ASSERT_NEAR(fastexp2(t), exp2(t), 1.4e-8) << t;
		}
	}
	// tiny negative arguments have the fractional part 1
	EXPECT_NEAR(fastexp2(-1e-20), 1., 1e-8);
	EXPECT_NEAR(fastcos_tr_d2(-1e-20), 1., 6.2e-7);
	EXPECT_NEAR(fastcos_tr_d3(-1e-20), 1., 1.9e-9);
	EXPECT_NEAR(fastcosf_tr_d2(-1e-10f), 1.f, 1.9e-6);
	EXPECT_EQ(fastcos_tr_d4(-0.25), fastcos_tr_d4(0.75));
	EXPECT_EQ(fastcos_tr_d5(0.5), -1.);
	EXPECT_NEAR(fastcos_tr_d5(0.25), 0., 1e-15);
	EXPECT_EQ(fastcos_tr_d5(0.), 1.);
}

TEST(FastApprox, NamedValuesAndLimits)
{
	EXPECT_NEAR(fastexp2(0.), 1., 7e-9);
	EXPECT_NEAR(fastexp2(10.5), 1448.1546878700492, 1448.2 * 7e-9);
	// 2^-1023 would be subnormal; the fast version returns 0 for it.
	EXPECT_EQ(fastexp2(-1023.), 0.);
	EXPECT_EQ(fastexp2(-5000.), 0.);
	EXPECT_EQ(fastexp2(5000.), INFINITY);
	EXPECT_NEAR(fastsqrt(2.), 1.4142135623730951, 1.5e-9);
	EXPECT_NEAR(fastsqrt(0.25), 0.5, 0.5e-9);
	EXPECT_EQ(fastlog2(1.), 0.);
	EXPECT_NEAR(fastpow(2., 10.), 1024., 1024. * 3e-8);
	EXPECT_NEAR(fastpow(10., -0.5), 0.31622776601683794, 3e-9);

	EXPECT_EQ(fast_lsrgbf(-1.f), 0.f);
	EXPECT_EQ(fast_lsrgbf(0.f), 0.f);
	EXPECT_EQ(fast_lsrgbf(2.f), fast_lsrgbf(1.f));
	EXPECT_NEAR(fast_lsrgbf(1.f), 1.f, 1.6e-5);
	// On the linear part the result is the plain product, so equality is exact.
	EXPECT_EQ(fast_lsrgbf(0.0004f), 12.92f * 0.0004f);
	EXPECT_EQ(fast_lsrgbf(NAN), 0.f);

	EXPECT_EQ(fastgaussianf_d0(3.001f), 0.f);
	// The table is a fit and does not pass exactly through 1 at the centre.
	EXPECT_NEAR(fastgaussianf_d0(0.f), 0.99999857f, 1e-7);
	EXPECT_EQ(fastgaussianf_d1(-0.5f), fastgaussianf_d1(0.5f));
	EXPECT_EQ(fastgaussianf_d1(4.5f), 0.f);
	EXPECT_EQ(fasterfrf_d1(5.f), 1.f);
	EXPECT_EQ(fasterfrf_d1(-5.f), 0.f);
	EXPECT_EQ(fasterfrf_d0(3.5f), 1.f);
	EXPECT_EQ(fasterfrf_d0(-3.5f), 0.f);

	EXPECT_EQ(fastexp_limited(0.), 1.);
	EXPECT_EQ(fastexp_limited(-13.), 0.);
	EXPECT_EQ(fastexp_limited(-20.), 0.);
	// Both positive arguments give NaN but share one message. A positive call earlier in the same
	// process would already have used it up and left err empty.
	testing::internal::CaptureStderr();
	EXPECT_TRUE(std::isnan(fastexp_limited(0.5)));
	EXPECT_TRUE(std::isnan(fastexp_limited(2.)));
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(err, "fastexp_limited() doesn't take positive values\n"); // once in the process

	EXPECT_NEAR(fastatan2(1000., 0.), M_PI / 2., 1e-8);
	EXPECT_NEAR(fastatan2(0., -1000.), M_PI, 1e-8);
	// The arguments are rounded to integers first, so 0.4 becomes 0 and the angle of (0, 0) is 0.
	EXPECT_EQ(fastatan2(0.4, 0.4), 0.);
	// The largest double below 0.5. Rounding by adding 0.5 and truncating would turn it into 1 and
	// the angle into π/4.
	EXPECT_EQ(fastatan2(0.49999999999999994, 0.49999999999999994), 0.);
	EXPECT_NEAR(fastatan2(0.5, 0.5), M_PI / 4., 1e-7); // halves away from zero
	// The rounded pair is (-1, -3).
	EXPECT_NEAR(fastatan2(-0.5, -2.5), atan2(-1., -3.), 1e-7);
	EXPECT_NEAR(fastatan2(-3e5, -3e5), -0.75 * M_PI, 1e-7);
	// Clamping to about 2^31 leaves the angle some 5e-10 short of π/2, well inside the tolerance.
	EXPECT_NEAR(fastatan2(1e12, 1.), M_PI / 2., 1e-7); // clamped to 32 bits
	EXPECT_TRUE(std::isnan(fastatan2(NAN, 1.)));

	EXPECT_NEAR(gaussrad(1., 3.), 8.755269, 1e-6);
	EXPECT_EQ(gaussrad(2e-4, 3.), 0.);
	EXPECT_NEAR(gaussrad(1., 3.), 8.755269, 1e-6); // remembered value
	// The radius is proportional to the second argument: 8.755269 / 3 = 2.918423.
	EXPECT_NEAR(gaussrad(1., 1.), 8.755269 / 3., 1e-6);

	// polynomial_from_lut: Horner's rule on one segment, degrees 0 to 6
	const double t[] = {9., 9., 1., 2., 3.};
	EXPECT_EQ(polynomial_from_lut(t, 4, 0, 5.), 3.);
	// A segment holds degree + 1 coefficients, lowest power first. Segment 1 of degree 1 therefore
	// starts at t[2], giving 1 + 2 · 2 = 5.
	EXPECT_EQ(polynomial_from_lut(t, 1, 1, 2.), 1. + 2. * 2.);
	EXPECT_TRUE(std::isnan(polynomial_from_lut(t, 0, 7, 0.5)));
	EXPECT_TRUE(std::isnan(polynomial_from_lut(t, 0, -1, 0.5)));
	const float tf[] = {1.f, 2.f, 3.f};
	EXPECT_EQ(polynomial_from_lutf(tf, 0, 2, 2.f), 17.f);
	EXPECT_TRUE(std::isnan(polynomial_from_lutf(tf, 0, 7, 0.5f)));
}

TEST(FastApprox, NanSelectsNoSegment)
{
	// Infinity belongs here too, because it has no fractional part to select a segment with.
	for (double v : {(double)NAN, -(double)NAN, (double)INFINITY})
	{
		EXPECT_TRUE(std::isnan(fastcos_tr_d2(v)));
		EXPECT_TRUE(std::isnan(fastcos_tr_d3(v)));
		EXPECT_TRUE(std::isnan(fastcos_tr_d4(v)));
		EXPECT_TRUE(std::isnan(fastcos_tr_d5(v)));
		EXPECT_TRUE(std::isnan(fastcosf_tr_d2((float)v)));
	}
	EXPECT_TRUE(std::isnan(fastexp2(NAN)));
	EXPECT_TRUE(std::isnan(fastexp_limited(NAN)));
	EXPECT_TRUE(std::isnan(fastgaussianf_d0(NAN)));
	EXPECT_TRUE(std::isnan(fastgaussianf_d1(NAN)));
	EXPECT_TRUE(std::isnan(fasterfrf_d0(NAN)));
	EXPECT_TRUE(std::isnan(fasterfrf_d1(NAN)));
	float lanes[4];
	// Unlike the scalar functions, these vector forms do not pass NaN on; a NaN lane ends up at a
	// clamped table position.
	_mm_storeu_ps(lanes, _mm_gaussian_d1_ps(_mm_set1_ps(NAN)));
	EXPECT_EQ(lanes[0], fastgaussianf_d1(4.f)); // the lane is clamped to 4, no wild read
	_mm_storeu_ps(lanes, _mm_frgb_to_srgb(_mm_set1_ps(NAN)));
	EXPECT_EQ(lanes[0], 0.f);
}

TEST(FastApprox, ArgumentReduction)
{
	double t = 1.75, sign = 1.;
	uint32_t bits = fastcos_get_param(&t, &sign, 1);
	EXPECT_EQ(t, 0.25);
	EXPECT_EQ(sign, 1.);
	// Adding 2 puts the reduced value in [2, 4), where the exponent is constant and the mantissa
	// alone gives the position. 2.25 has the upper mantissa bits 0x20000, an eighth of their
	// range.
	EXPECT_EQ(bits, (uint32_t)(double_as_u64(2.25) >> 32) & 0xFFFFF);
	t = 0.4;
	fastcos_get_param(&t, &sign, 1);
	// 0.4 lies 0.1 from the half turn, and cos(0.4 turns) = -cos(0.1 turns), hence the flipped
	// sign.
	EXPECT_DOUBLE_EQ(t, 0.1);
	EXPECT_EQ(sign, -1.);
	t = -0.3, sign = 1.;
	fastcos_get_param(&t, &sign, 3);
	// With 3 as the last argument only whole turns are removed: -0.3 becomes 0.7 and the sign
	// stays.
	EXPECT_DOUBLE_EQ(t, 0.7);
	EXPECT_EQ(sign, 1.);
	float tf = -0.25f;
	EXPECT_EQ(fastcosf_get_param(&tf), float_as_u32(2.75f) & 0x7FFFFF);
	EXPECT_EQ(tf, 0.75f);
}

TEST(FastApprox, VectorFormsMatchScalar)
{
	alignas(16) float in[4], out[4];
	for (int i = 0; i < 40000; i++)
	{
		for (int l = 0; l < 4; l++) in[l] = (float)(-4.2 + 8.4 * fmod((4 * i + l) * 0.6180339887498949, 1.));
		_mm_store_ps(out, _mm_gaussian_d1_ps(_mm_load_ps(in)));
		// The vector form holds its value beyond 4 while the scalar one drops to 0, so the scalar
		// argument is clamped before comparing. The erf comparison below does the same at both
		// ends.
		for (int l = 0; l < 4; l++) ASSERT_EQ(out[l], fastgaussianf_d1(fminf(fabsf(in[l]), 4.f))) << in[l];
		_mm_store_ps(out, _mm_erfr_d1_ps(_mm_load_ps(in)));
		for (int l = 0; l < 4; l++) ASSERT_EQ(out[l], fasterfrf_d1(fmaxf(fminf(in[l], 4.f), -4.f))) << in[l];
		// Reuses the inputs, mapped from ±4.2 to about -0.13..1.13, so that both colour clamps are
		// reached.
		for (int l = 0; l < 4; l++) in[l] = in[l] * 0.15f + 0.5f;
		_mm_store_ps(out, _mm_frgb_to_srgb(_mm_load_ps(in)));
		for (int l = 0; l < 4; l++) ASSERT_EQ(out[l], fast_lsrgbf(in[l])) << in[l];
	}
	// beyond +-4 the vector forms keep the table value at the end
	_mm_store_ps(out, _mm_erfr_d1_ps(_mm_setr_ps(5.f, -5.f, 4.f, -4.f)));
	EXPECT_EQ(out[0], out[2]);
	EXPECT_NEAR(out[0], 1.f, 3e-5);
	EXPECT_EQ(out[1], out[3]);
	EXPECT_NEAR(out[1], 0.f, 3e-5);

	// the fused cosine with and without the processor's FMA
	if (__builtin_cpu_supports("fma"))
		for (int i = 0; i < 100000; i++)
		{
			double t = -3. + 6. * fmod(i * 0.6180339887498949, 1.);
			// Comparing bit patterns also tells -0 from +0, which a floating-point comparison
			// would not.
			ASSERT_EQ(double_as_u64(fastcos_tr_d5_fma(t)), double_as_u64(fastcos_tr_d5_generic(t))) << t;
		}

	const double special[] = {-1e-20, -0.0, 0.0, 0.5, 1.0, -3.75, 1e15, -1e300, 4503599627370497., NAN};
	for (int i = 0; i < 40000 + 10; i++)
	{
		double a = i < 10 ? special[i] : -50. + 100. * fmod(i * 0.6180339887498949, 1.);
		// The special values are paired in reverse order, so the two lanes hold different cases
		// and a mix-up between them would show.
		double b = i < 10 ? special[9 - i] : a * -1.37;
		xy_t v = fastcos_tr_d3_xy(a, b);
		double sa = fastcos_tr_d3(a), sb = fastcos_tr_d3(b);
		// NaN never equals itself, so it needs its own branch.
		if (std::isnan(sa))
		{
			ASSERT_TRUE(std::isnan(v.x));
		}
		else
		{
			ASSERT_EQ(v.x, sa) << a;
		}
		if (std::isnan(sb))
		{
			ASSERT_TRUE(std::isnan(v.y));
		}
		else
		{
			ASSERT_EQ(v.y, sb) << b;
		}
	}
}

TEST(FastApprox, ShortErfConfigurations)
{
	struct
	{
		double w;
		int segments, degree;
	} configs[] = {{0.0005, 1, 5}, {0.1, 52, 3}, {0.5, 64, 3}, {1., 64, 3},
	               {1.5, 48, 3},   {3., 96, 3},  {4., 64, 4},  {10., 40, 6}};
	for (auto &c : configs)
	{
		// Any x inside the window will do; the call is made to build the table for c.w, whose
		// shape is read from the state afterwards.
		fastshort_erf(0.1 * c.w, c.w);
		EXPECT_EQ(fastshort_erf_state.segments, c.segments) << c.w;
		EXPECT_EQ(fastshort_erf_state.degree, c.degree) << c.w;
	}
	// rebuilt only when w changes
	uint64_t b = fastshort_erf_state.builds;
	fastshort_erf(0.3, 1.);
	fastshort_erf(0.4, 1.);
	fastshort_erf(0.3, 2.);
	fastshort_erf(0.2, 1.);
	// Widths 1, 2 and 1 again each cause a build and the repeated 1 does not. Returning to 1
	// builds anew because only the latest width is kept.
	EXPECT_EQ(fastshort_erf_state.builds, b + 3);

	// very wide windows keep a bounded table and never need more than degree 6
	for (double w : {16., 100., 1e6, 1e300, (double)INFINITY})
	{
		// As w grows the subtracted edge value vanishes and the squared window becomes e^(-t²), so
		// the result tends to the ordinary erf.
		EXPECT_NEAR(fastshort_erf(0.5, w), erf(0.5), 1e-7) << w;
		EXPECT_EQ(fastshort_erf(12., w), 1.) << w;
		EXPECT_LE(fastshort_erf_state.table.size(), 438u + 7u) << w;
		EXPECT_LE(fastshort_erf_state.degree, 6) << w;
	}
	// a NaN width gives NaN and leaves the table alone
	b = fastshort_erf_state.builds;
	EXPECT_TRUE(std::isnan(fastshort_erf(0.5, NAN)));
	// The last width was infinity, so a build for w = 1 would have been due; a NaN x must return
	// before that.
	EXPECT_TRUE(std::isnan(fastshort_erf(NAN, 1.)));
	EXPECT_EQ(fastshort_erf_state.builds, b);

	// each thread has its own table
	std::thread(
	    []
	    {
		    // A new thread starts with the width -1, not with the one left by the calling thread.
		    EXPECT_EQ(fastshort_erf_state.w, -1.);
		    fastshort_erf(0.2, 3.);
		    EXPECT_EQ(fastshort_erf_state.w, 3.);
	    })
	    .join();
	EXPECT_NE(fastshort_erf_state.w, 3.);
}

TEST(FastApprox, ShortErfAccuracy)
{
	// against the integral of the window itself, for narrow windows too
	for (double w : {1e-45, 1e-30, 0.0005, 0.01, 0.1, 0.5, 1., 1.5, 2., 3., 4., 7., 10., 30.})
	{
		double worst = 0.;
		for (int i = -50; i <= 50; i++)
		{
			// The factor 0.999 keeps x strictly inside the window; the edge and beyond are checked
			// after the loop.
			double x = w * i / 50. * 0.999;
			// For tiny w the two exponentials in the window cancel. Their difference tends to (w²
			// - t²) / 2, so the integral of a squared parabola serves as the reference.
			long double ref = w < 0.0001 ? cumulative_squared_parabola(x / w)
			                             : copysignl(short_erf_by_integration(fabsl(x), w), x);
			double v = fastshort_erf(x, w);
			// Odd symmetry has to be exact, as if the sign were applied to a result for |x|.
			ASSERT_EQ(v, -fastshort_erf(-x, w)) << w << " " << x;
			worst = fmax(worst, (double)fabsl(v - ref));
		}
		EXPECT_LE(worst, 1e-8) << w;
		EXPECT_EQ(fastshort_erf(w, w), 1.);
		EXPECT_EQ(fastshort_erf(-1.5 * w, w), -1.);
	}
	EXPECT_EQ(fastshort_erf(1., 1.), 1.);
	EXPECT_EQ(fastshort_erf(-1., 1.), -1.);
	// the fitted function is accurate where the closed form cancels
	fastshort_erf(0.0001, 0.001);
	// short_erf_fit_func takes no width; it relies on the preceding call having set 0.001 in this
	// thread's state.
	EXPECT_NEAR(short_erf_fit_func(0.0005), (double)short_erf_by_integration(0.0005L, 0.001L), 1e-12);
	EXPECT_EQ(short_erf_fit_func(-0.0005), -short_erf_fit_func(0.0005));
}

TEST(GeneratedTables, AreCurrent)
{
	// Skips on machines without mpmath, which the generator needs to recompute the tables.
	if (system("/usr/bin/python3 -c 'import mpmath' >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "python3 with mpmath is not available";
	std::string cmd = "/usr/bin/python3 '" + vn_test_source_dir() +
	                  "/tools/gen_coefficients.py' --check fast_tables fixed_tables";
	EXPECT_EQ(system(cmd.c_str()), 0) << "run tools/gen_coefficients.py";
}
