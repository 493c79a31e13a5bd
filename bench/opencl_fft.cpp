// 2-D complex FFTs at the layer convolution's padded sizes (10 s and 1 min documents of 571 rows): clFFT on the
// OpenCL device, host-device copies included as clfft_2d does them, against the CPU float plans. Reports million
// points per second (each forward and each backward transform counting x * y points), and the time to bake a clFFT
// plan cold (empty PoCL kernel cache), with the kernel cache warm, and again within the process. Baking builds
// clFFT's programs; PoCL compiles them for their work-group size on the first transform, outside these times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "vantorlib/graphics/clfft_plans.h"
#include "vantorlib/graphics/opencl_context.h"
#include "vantorlib/math/fft_plans.h"

// Before OpenCL loads: PoCL's CPU device counts as a device, and its kernel cache starts empty in a folder of its
// own, removed at exit.
static std::string pocl_cache_dir;
static int bench_env = []
{
	setenv("VN_OPENCL_DEVICE", "cpu", 0);
	char templ[] = "/tmp/vn-bench-pocl-XXXXXX";
	if (mkdtemp(templ))
	{
		pocl_cache_dir = templ;
		setenv("POCL_CACHE_DIR", templ, 1);
		atexit(
		    []
		    {
			    std::error_code ec;
			    std::filesystem::remove_all(pocl_cache_dir, ec);
		    });
	}
	return 0;
}();

static void teardown_clfft(void) { clfft_setup(0); }

// The context, made once; clFFT is loaded then too, so that its teardown at exit runs before the library unloads.
static clctx_t *bench_ctx(void)
{
	static clctx_t c;
	static int ret = init_cl_context(&c, 0);
	static int set_up = ret == CL_SUCCESS && clfft_setup(1) == CL_SUCCESS && atexit(teardown_clfft) == 0;
	return set_up ? &c : NULL;
}

static std::vector<float> noise(xyi_t dim)
{
	std::vector<float> v((size_t)dim.x * dim.y * 2);
	uint32_t s = 1;
	for (float &x : v)
	{
		s = s * 1664525u + 1013904223u;
		x = (float)((double)(s >> 8) / 16777216. - 0.5);
	}
	return v;
}

static void set_points_rate(benchmark::State &state, xyi_t dim)
{
	state.counters["Mpoints"] =
	    benchmark::Counter((double)state.iterations() * 2. * dim.x * dim.y * 1e-6, benchmark::Counter::kIsRate);
}

static double seconds_since(std::chrono::steady_clock::time_point t0)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Baking one plan of the size: 0 cold, 1 with PoCL's kernel cache warm (clFFT set up afresh), 2 again in-process.
static void BM_clfft_bake(benchmark::State &state)
{
	clctx_t *c = bench_ctx();
	if (c == NULL)
	{
		state.SkipWithError("no OpenCL device");
		return;
	}
	xyi_t dim = xyi((int)state.range(0), (int)state.range(1));
	const int kind = (int)state.range(2);
	if (kind == 2)
	{
		clfft_plan_t plan = {};
		clfft_update_plan_2d(c, &plan, dim);
		clfft_free_plan(&plan);
	}

	for (auto _ : state)
	{
		if (kind == 1) clfft_setup(0); // forgets clFFT's own kernels, PoCL's disk cache stays

		clfft_plan_t plan = {};
		auto t0 = std::chrono::steady_clock::now();
		int ret = clfft_update_plan_2d(c, &plan, dim);
		state.SetIterationTime(seconds_since(t0));
		clfft_free_plan(&plan);
		if (ret != CL_SUCCESS)
		{
			state.SkipWithError("clFFT plan failed");
			return;
		}
	}
}

static void BM_clfft_2d_fwd_bwd(benchmark::State &state)
{
	clctx_t *c = bench_ctx();
	if (c == NULL)
	{
		state.SkipWithError("no OpenCL device");
		return;
	}
	xyi_t dim = xyi((int)state.range(0), (int)state.range(1));
	std::vector<float> data = noise(dim);
	clfft_plan_t plan = {};
	// PoCL compiles each kernel for its work-group size on its first run: one untimed round first
	if (clfft_2d(c, &plan, data.data(), dim, 0) != CL_SUCCESS ||
	    clfft_2d(c, &plan, data.data(), dim, 1) != CL_SUCCESS)
	{
		state.SkipWithError("clFFT transform failed");
		return;
	}

	for (auto _ : state)
	{
		clfft_2d(c, &plan, data.data(), dim, 0);
		clfft_2d(c, &plan, data.data(), dim, 1);
		benchmark::ClobberMemory();
	}
	set_points_rate(state, dim);
	clfft_free_plan(&plan);
}

static void BM_cfft_2D_float_fwd_bwd(benchmark::State &state)
{
	xyi_t dim = xyi((int)state.range(0), (int)state.range(1));
	std::vector<float> data = noise(dim);
	cfft_plan_t plan = {};
	cfft_2D_create_plan(&plan, dim, sizeof(float));

	for (auto _ : state)
	{
		cfft_2D(&plan, data.data(), 0);
		cfft_2D(&plan, data.data(), 1);
		benchmark::ClobberMemory();
	}
	set_points_rate(state, dim);
	cfft_plan_free(&plan);
}

// The cold bakes run first, while PoCL's cache is empty.
#define BAKE(kind) ->Args({2000, 1152, kind})->Args({12000, 1152, kind})
BENCHMARK(BM_clfft_bake) BAKE(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_clfft_bake) BAKE(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_clfft_bake) BAKE(2)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

#define SIZES ->Args({2000, 1152})->Args({12000, 1152})
BENCHMARK(BM_clfft_2d_fwd_bwd) SIZES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_cfft_2D_float_fwd_bwd) SIZES->Unit(benchmark::kMillisecond)->UseRealTime();
