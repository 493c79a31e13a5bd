// Speed of each fast approximation against the standard library function it replaces, in evaluations per
// second, over arrays of 4096 arguments spread over the function's useful range.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "vantorlib/math/fast_approx.h"
#include "vantorlib/math/fft_sizes.h"
#include "vantorlib/math/fixed_point.h"
#include "vantorlib/math/random.h"

namespace
{
// Each benchmark prepares its arguments before the timed loop, then sums the function's results
// over all of them in every iteration. PAIR makes two benchmarks that share type, range and
// arguments, so their rates compare directly. The four-lane, fixed-point and random-number
// functions are registered singly, through the same loops and counters.
const int N = 4096;

template <class T> std::vector<T> spread(double lo, double hi)
{
	std::vector<T> v(N);
	// Stepping by the golden ratio's fraction covers the range evenly but out of order, so
	// neighbouring arguments differ widely. For -20 to 20, i = 1 gives about 4.72 and i = 2 about
	// -10.56.
	for (int i = 0; i < N; i++) v[i] = (T)(lo + (hi - lo) * std::fmod(i * 0.6180339887498949, 1.));
	return v;
}

template <class T, class F> void run(benchmark::State &state, double lo, double hi, F f)
{
	std::vector<T> in = spread<T>(lo, hi);
	for (auto _ : state)
	{
		T sum = 0;
		for (int i = 0; i < N; i++) sum += f(in[i]);
		// Without a use of the sum the compiler could drop the whole loop.
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * N);
	state.counters["evals/s"] = benchmark::Counter((double)state.iterations() * N, benchmark::Counter::kIsRate);
}

float lsrgb_std(float x)
{
	// A NaN fails this comparison and becomes 0.
	x = x > 0.f ? x : 0.f;
	x = x < 1.f ? x : 1.f;
	// Both branches give about 0.0405 at the threshold, so the curve has no visible step there.
	return x <= 0.0031308f ? 12.92f * x : 1.055f * powf(x, 1.f / 2.4f) - 0.055f;
}

// four lanes at a time; each call counts four evaluations
template <class F> void run_ps(benchmark::State &state, double lo, double hi, F f)
{
	std::vector<float> in = spread<float>(lo, hi);
	for (auto _ : state)
	{
		__m128 sum = _mm_setzero_ps();
		// Loads four floats from i on, so N must stay a multiple of 4 or the last load would run
		// past the vector.
		for (int i = 0; i < N; i += 4) sum = _mm_add_ps(sum, f(_mm_loadu_ps(&in[i])));
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * N);
	state.counters["evals/s"] = benchmark::Counter((double)state.iterations() * N, benchmark::Counter::kIsRate);
}
} // namespace

// fast and ref are expressions pasted into a lambda, so they must name their argument x.
#define PAIR(name, T, lo, hi, fast, ref)                                                                               \
	static void BM_##name##_fast(benchmark::State &s)                                                              \
	{                                                                                                              \
		run<T>(s, lo, hi, [](T x) { return fast; });                                                           \
	}                                                                                                              \
	static void BM_##name##_std(benchmark::State &s)                                                               \
	{                                                                                                              \
		run<T>(s, lo, hi, [](T x) { return ref; });                                                            \
	}                                                                                                              \
	BENCHMARK(BM_##name##_fast);                                                                                   \
	BENCHMARK(BM_##name##_std);

// The ranges keep to each function's domain: log2 starts above 0, and pow with exponent 1.7 needs
// a non-negative base. The cos_tr functions take turns, hence the 2 pi in their references.
PAIR(exp2, double, -20., 20., fastexp2(x), exp2(x))
PAIR(log2, double, 1e-6, 1e6, fastlog2(x), log2(x))
PAIR(pow, double, 0.01, 100., fastpow(x, 1.7), pow(x, 1.7))
PAIR(sqrt, double, 1e-6, 1e6, fastsqrt(x), sqrt(x))
PAIR(exp_limited, double, -12.9, 0., fastexp_limited(x), exp(x))
PAIR(cos_tr_d2, double, -4., 4., fastcos_tr_d2(x), cos(2. * M_PI * x))
PAIR(cos_tr_d3, double, -4., 4., fastcos_tr_d3(x), cos(2. * M_PI * x))
PAIR(cos_tr_d4, double, -4., 4., fastcos_tr_d4(x), cos(2. * M_PI * x))
PAIR(cos_tr_d5, double, -4., 4., fastcos_tr_d5(x), cos(2. * M_PI * x))
PAIR(cosf_tr_d2, float, -4., 4., fastcosf_tr_d2(x), cosf(6.2831853f * x))
PAIR(atan2, double, -1000., 1000., fastatan2(x, 400.), atan2(x, 400.))
PAIR(lsrgbf, float, 0., 1., fast_lsrgbf(x), lsrgb_std(x))
PAIR(gaussianf_d0, float, -3., 3., fastgaussianf_d0(x), expf(-x *x))
PAIR(gaussianf_d1, float, -4., 4., fastgaussianf_d1(x), expf(-x *x))
PAIR(erfrf_d0, float, -3., 3., fasterfrf_d0(x), 0.5f * erff(x) + 0.5f)
PAIR(erfrf_d1, float, -4., 4., fasterfrf_d1(x), 0.5f * erff(x) + 0.5f)
PAIR(short_erf, double, -2.9, 2.9, fastshort_erf(x, 3.), short_erf(x, 3.))

static void BM_gaussian_d1_ps(benchmark::State &s) { run_ps(s, -4., 4., _mm_gaussian_d1_ps); }
static void BM_erfr_d1_ps(benchmark::State &s) { run_ps(s, -4., 4., _mm_erfr_d1_ps); }
static void BM_frgb_to_srgb(benchmark::State &s) { run_ps(s, 0., 1., _mm_frgb_to_srgb); }
BENCHMARK(BM_gaussian_d1_ps);
BENCHMARK(BM_erfr_d1_ps);
BENCHMARK(BM_frgb_to_srgb);

// fixed point against the double functions
static void BM_fpatan2_d2(benchmark::State &s)
{
	// With the second argument fixed at 400000, the ratio runs from -2.5 to 2.5. The conversions
	// to and from double are part of the measured time.
	run<double>(s, -1e6, 1e6, [](double y) { return (double)fpatan2_d2((int32_t)y, 400000); });
}
static void BM_fpcos_d2(benchmark::State &s)
{
	// The upper bound is the largest uint32_t, so the cast stays in range.
	run<double>(s, 0., 4294967295., [](double a) { return (double)fpcos_d2((uint32_t)a); });
}
static void BM_fplog2_d1i(benchmark::State &s)
{
	// Starts at 1 because 0 has no logarithm.
	run<double>(s, 1., 4294967295., [](double a) { return (double)fplog2_d1i((uint32_t)a); });
}
BENCHMARK(BM_fpatan2_d2);
BENCHMARK(BM_fpcos_d2);
BENCHMARK(BM_fplog2_d1i);

// normal random numbers: the polar method against the one-hash approximation
static void BM_gaussian_rand(benchmark::State &s)
{
	// The argument is ignored; the array only sets the number of draws, 4096 per iteration.
	run<double>(s, 0., 1., [](double) { return gaussian_rand(); });
}
static void BM_gaussian_rand_approx(benchmark::State &s)
{
	run<double>(s, 0., 1., [](double) { return gaussian_rand_approx(); });
}
BENCHMARK(BM_gaussian_rand);
BENCHMARK(BM_gaussian_rand_approx);
