// The engine's real FFT with cached plans at the lengths it uses: band and column lengths (2,3,5-smooth), odd block
// lengths, lengths with a large prime factor, and the padded length of a long sound. A forward and an inverse
// transform per iteration; points/s counts both. BM_fftf goes through the wrapper (a plan lookup under the cache's
// lock and scratch allocated per call), BM_fftf_plan through a plan object made once, as the synthesis workers do.
// BM_sound_spectrum: the forward transform of a whole padded sound as the analysis takes it, through fftf
// (arg 0: a padded copy, FFTW's transform into scratch, the halfcomplex repacking) and through the kept in-place
// plan in FFTW's own layout (arg 1); forward only, points/s counts it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/engine/analysis.h"
#include "app/engine/fftf.h"

static void BM_fftf(benchmark::State &state)
{
	const int n = (int)state.range(0);
	std::vector<float> x(n);
	for (int i = 0; i < n; i++) x[i] = (float)sin(0.001 * i * i);
	benchmark::DoNotOptimize(fftf(x.data(), x.data(), n, 0)); // plans made outside the timing
	benchmark::DoNotOptimize(fftf(x.data(), x.data(), n, 1));
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(fftf(x.data(), x.data(), n, 0));
		benchmark::DoNotOptimize(fftf(x.data(), x.data(), n, 1));
		benchmark::ClobberMemory();
	}
	state.counters["points/s"] =
	    benchmark::Counter(2. * n * (double)state.iterations(), benchmark::Counter::kIsRate);
}
static void BM_fftf_plan(benchmark::State &state)
{
	const int n = (int)state.range(0);
	std::vector<float> x(n);
	for (int i = 0; i < n; i++) x[i] = (float)sin(0.001 * i * i);
	fftf_plan_t p;
	fftf_plan_make(&p, n);
	benchmark::DoNotOptimize(fftf_plan_run(&p, x.data(), x.data(), 0)); // FFTW plans made outside the timing
	benchmark::DoNotOptimize(fftf_plan_run(&p, x.data(), x.data(), 1));
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(fftf_plan_run(&p, x.data(), x.data(), 0));
		benchmark::DoNotOptimize(fftf_plan_run(&p, x.data(), x.data(), 1));
		benchmark::ClobberMemory();
	}
	fftf_plan_free(&p);
	state.counters["points/s"] =
	    benchmark::Counter(2. * n * (double)state.iterations(), benchmark::Counter::kIsRate);
}

static void fftf_sizes(benchmark::internal::Benchmark *b)
{
	for (int n : {402,      // 2 * 3 * 67
	              1000,     // columns of 10 s
	              18000,    // columns of 3 min
	              10800,    // short block length
	              177147,   // 3^11, odd block length
	              100003,   // prime
	              131071,   // prime
	              1048576,  // 2^20
	              442368,   // padded 10 s sound
	              7962624}) // padded 3 min sound
		b->Arg(n);
	b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_fftf)->Apply(fftf_sizes);
BENCHMARK(BM_fftf_plan)->Apply(fftf_sizes);

static void BM_sound_spectrum(benchmark::State &state)
{
	const int N = 8847360, n = 180 * 44100; // the padded length of 3 minutes at the default analysis
	std::vector<float> x(n);
	for (int i = 0; i < n; i++) x[i] = (float)sin(0.001 * i * i);
	const int kept = (int)state.range(0);
	fftf_plan_t hold = {};
	if (kept) fftf_plan_hold(&hold, N);
	auto once = [&]()
	{
		if (kept)
		{
			float *spec = (float *)anal_alloc_large((size_t)(N / 2 + 1) * 2 * sizeof(float));
			memcpy(spec, x.data(), (size_t)n * sizeof(float));
			memset(&spec[n], 0, (size_t)(2 * (N / 2 + 1) - n) * sizeof(float));
			fftf_plan_r2c_inplace(&hold, spec);
			benchmark::DoNotOptimize(spec);
			free(spec);
		}
		else
		{
			float *spec = (float *)calloc((size_t)N, sizeof(float));
			memcpy(spec, x.data(), (size_t)n * sizeof(float));
			benchmark::DoNotOptimize(fftf(spec, spec, N, 0));
			benchmark::DoNotOptimize(spec);
			free(spec);
		}
	};
	once(); // plans made outside the timing
	for (auto _ : state) once();
	fftf_plan_free(&hold);
	state.counters["points/s"] =
	    benchmark::Counter((double)N * (double)state.iterations(), benchmark::Counter::kIsRate);
	state.SetLabel(kept ? "kept in-place plan" : "fftf");
}
BENCHMARK(BM_sound_spectrum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
