// The engine's real FFT with cached plans at the lengths it uses: band and column lengths (2,3,5-smooth), odd block
// lengths, lengths with a large prime factor, and the padded length of a long sound. A forward and an inverse
// transform per iteration; points/s counts both.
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
BENCHMARK(BM_fftf)
    ->Arg(402)     // 2 * 3 * 67
    ->Arg(1000)    // columns of 10 s
    ->Arg(18000)   // columns of 3 min
    ->Arg(10800)   // short block length
    ->Arg(177147)  // 3^11, odd block length
    ->Arg(100003)  // prime
    ->Arg(131071)  // prime
    ->Arg(1048576) // 2^20
    ->Arg(442368)  // padded 10 s sound
    ->Arg(7962624) // padded 3 min sound
    ->Unit(benchmark::kMicrosecond);
