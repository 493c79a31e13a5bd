// Throughput of the CPU FFT plans: in-place complex transforms, forward then backward, per precision and size.
// Reports transforms per second and complex samples per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "vantorlib/math/fft_plans.h"

static void fill(void *data, size_t elem_size, int64_t count)
{
	uint32_t s = 1;
	for (int64_t i = 0; i < 2 * count; i++)
	{
		s = s * 1664525u + 1013904223u;
		double v = (double)(s >> 8) / 16777216. - 0.5;
		if (elem_size == 4)
			((float *)data)[i] = (float)v;
		else
			((double *)data)[i] = v;
	}
}

static void run(benchmark::State &state, xyi_t dim, size_t elem_size)
{
	int64_t count = (int64_t)dim.x * dim.y;
	void *data = calloc((size_t)count, 2 * elem_size);
	fill(data, elem_size, count);

	cfft_plan_t plan;
	if (dim.y == 1)
		cfft_1D_create_plan(&plan, dim.x, elem_size);
	else
		cfft_2D_create_plan(&plan, dim, elem_size);

	int dir = 0;
	for (auto _ : state)
	{
		cfft_2D(&plan, data, dir); // forward and backward in turn keep the data's scale
		dir ^= 1;
		benchmark::ClobberMemory();
	}
	state.counters["transforms/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
	state.counters["samples/s"] =
	    benchmark::Counter((double)state.iterations() * (double)count, benchmark::Counter::kIsRate);

	cfft_plan_free(&plan);
	free(data);
}

static void BM_cfft_1D_float(benchmark::State &state) { run(state, xyi((int)state.range(0), 1), 4); }
static void BM_cfft_1D_double(benchmark::State &state) { run(state, xyi((int)state.range(0), 1), 8); }
static void BM_cfft_2D_float(benchmark::State &state) { run(state, xyi((int)state.range(0), (int)state.range(1)), 4); }
static void BM_cfft_2D_double(benchmark::State &state) { run(state, xyi((int)state.range(0), (int)state.range(1)), 8); }

// Powers of two, fast 2,3,5 sizes of the table, and an odd power of 3
#define SIZES_1D ->Arg(1024)->Arg(4096)->Arg(6000)->Arg(65536)->Arg(177147)->Arg(1000000)
BENCHMARK(BM_cfft_1D_float) SIZES_1D;
BENCHMARK(BM_cfft_1D_double) SIZES_1D;
#define SIZES_2D ->Args({256, 256})->Args({1000, 750})->Args({1024, 1024})
BENCHMARK(BM_cfft_2D_float) SIZES_2D;
BENCHMARK(BM_cfft_2D_double) SIZES_2D;
