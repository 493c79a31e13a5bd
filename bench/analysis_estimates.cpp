// What the analysis says it will take against what it takes: for each case its estimate of seconds and bytes,
// made as the check before an open makes it, and the run's own time and heap peak beyond the sound, on a quiet
// machine and with every core this process may use taken by two busy threads at the window's priority (the
// analysis runs a step below it, as when opened). The cases are the settings that make an analysis long or large
// (5-second sounds at 44100 Hz but for the one-hour one). Counters: est_s, run_s, est_MB, peak_MB and their
// ratios est_over_run and est_over_peak. Each case starts with no plans made and its analysis follows its check, as
// an open does, so the plans the check makes serve the analysis and its peak is of the plans the check did not make
// (the suite's TheMemoryEstimateBoundsThePeak measures the peak from none).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/document/front_end.h"
#include "app/engine/analysis.h"
#include "app/engine/fftf.h"
#include "tests/support/measured_run.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/platform/system_info.h"

namespace
{

struct estimate_case
{
	const char *name;
	double seconds;
	float fmin, fmax, bpo, pps;
};

const estimate_case cases[] = {
    {"defaults", 5., 27.5f, 20000.f, 60.f, 100.f},
    {"1000 px/octave", 5., 27.5f, 20000.f, 1000.f, 100.f},
    {"2000 px/octave", 5., 27.5f, 20000.f, 2000.f, 100.f},
    {"3000 px/octave", 5., 27.5f, 20000.f, 3000.f, 100.f},
    {"0.5 - 20000 Hz", 5., 0.5f, 20000.f, 60.f, 100.f},
    {"0.1 - 0.2 Hz", 5., 0.1f, 0.2f, 60.f, 100.f},
    {"0.01 - 0.02 Hz", 5., 0.01f, 0.02f, 60.f, 100.f},
    {"2000 px/s", 5., 27.5f, 20000.f, 60.f, 2000.f},
    {"one hour at 120 px/octave", 3600., 27.5f, 20000.f, 120.f, 100.f},
};

void BM_estimate_against_run(benchmark::State &state)
{
	const estimate_case &c = cases[state.range(0)];
	const int busy = (int)state.range(1);
	state.SetLabel(std::string(c.name) + (busy ? ", busy" : ", quiet"));
	const int rate = 44100, n = (int)(c.seconds * rate);
	std::vector<float> x((size_t)n);
	for (int i = 0; i < n; i++) x[(size_t)i] = (float)(0.5 * sin(2. * M_PI * 440. * i / rate));
	const int height = (int)nearbyint(log2(c.fmax / c.fmin) * c.bpo + 1.);
	const float fmax = c.fmax / rate, pps = c.pps / rate, fmin = c.fmin / rate;
	const double memory = (double)usable_memory_bytes();
	setenv("VN_PHYSICAL_MEMORY", "1000000000000000", 1); // measured, not refused

	vn_busy_threads busier(busy ? 2 * vn_usable_cpu_count() : 0);
	anal_cost_t cost = {};
	double run_s = 0., peak = 0.;
	const char *error = nullptr;
	// on a thread of its own a step below the spinners, as the loader's
	auto measure = [&]()
	{
		vn_thread_set_priority_background();
		fftf_free_plans(); // as in a process that has made none: the check's plans serve the analysis after it
		if (anal_estimate(n, rate, height, fmax, pps, fmin, c.bpo, 24.f, 100.f, 2.f, &cost) != 0)
		{
			error = "no estimate";
			return;
		}
		if (cost.seconds > 600. || cost.bytes > 0.8 * memory)
		{
			error = "beyond what is run here";
			return;
		}
		vn_heap_peak heap;
		anal_row_hook = vn_heap_peak::note;
		// the time limit is the estimate's own: run past it as the measure
		setenv("VN_ANALYSIS_OPS_PER_SECOND", "1e30", 1);
		const double t0 = get_time_hr();
		int width = 0;
		float **rows = anal(x.data(), n, rate, &width, height, 0, fmax, pps, fmin, c.bpo, 24.f, 100.f, 2.f);
		run_s = get_time_hr() - t0;
		unsetenv("VN_ANALYSIS_OPS_PER_SECOND");
		anal_row_hook = nullptr;
		peak = heap.stop();
		if (rows == nullptr)
			error = "anal failed";
		else
			free_2d(rows, 1);
	};
	for (auto _ : state)
	{
		std::thread run(measure);
		run.join();
		if (error) state.SkipWithError(error);
	}
	unsetenv("VN_PHYSICAL_MEMORY");
	state.counters["est_s"] = cost.seconds;
	state.counters["run_s"] = run_s;
	state.counters["est_over_run"] = run_s > 0. ? cost.seconds / run_s : 0.;
	state.counters["est_MB"] = cost.bytes / 1e6;
	state.counters["peak_MB"] = peak / 1e6;
	state.counters["est_over_peak"] = peak > 0. ? cost.bytes / peak : 0.;
}

} // namespace

// arg 0: the case, arg 1: 1 with every usable core busy
BENCHMARK(BM_estimate_against_run)
    ->ArgsProduct({benchmark::CreateDenseRange(0, (int)(sizeof cases / sizeof cases[0]) - 1, 1), {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
