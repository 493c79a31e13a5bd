// The engine's real FFT with cached plans at the lengths it uses: band and column lengths (2,3,5-smooth), odd block
// lengths, lengths with a large prime factor, and the padded length of a long sound. A forward and an inverse
// transform per iteration; points/s counts both. BM_fftf goes through the wrapper (a plan lookup under the cache's
// lock and scratch allocated per call), BM_fftf_plan through a plan object made once, as the synthesis workers do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "app/veskf/fftf.h"

static void BM_fftf(benchmark::State &state)
{
	const int n = (int)state.range(0);
	std::vector<float> x(n);
	for (int i = 0; i < n; i++) x[i] = (float)sin(0.001 * i * i);
	fftf(x.data(), x.data(), n, 0); // plans made outside the timing
	fftf(x.data(), x.data(), n, 1);
	for (auto _ : state)
	{
		fftf(x.data(), x.data(), n, 0);
		fftf(x.data(), x.data(), n, 1);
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
	fftf_plan_run(&p, x.data(), x.data(), 0); // FFTW plans made outside the timing
	fftf_plan_run(&p, x.data(), x.data(), 1);
	for (auto _ : state)
	{
		fftf_plan_run(&p, x.data(), x.data(), 0);
		fftf_plan_run(&p, x.data(), x.data(), 1);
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
