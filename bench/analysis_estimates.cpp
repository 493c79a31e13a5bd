// What the analysis says it will take against what it takes, and what saying it costs.
//   BM_estimate_against_run/case/threads/busy: for each case its estimate of seconds and bytes, made as the check
//     before an open makes it, and the run's own time and heap peak beyond the sound, on a quiet machine or with
//     every core this process may use taken by two busy threads at the window's priority (the analysis runs a step
//     below it, as when opened), on the engine's threads (0) or on one. The cases are the settings that make an
//     analysis long or large (5-second sounds at 44100 Hz but for the longer ones). Counters: est_s (at the fast
//     machine's speed the check assumes), run_s, est_MB, peak_MB, est_over_run, est_over_peak; thread_ops_per_s,
//     the operations the estimate counts that one of the run's threads did a second, which the check's speed must
//     stay well above; and, quiet, ops_per_cpu_s, those operations over the processor time the run took. Each case
//     starts with no plans made and its analysis follows its check, as an open does.
//   BM_check/minutes/busy: the check alone (anal_affordable at the defaults) for a sound of 1, 10 and 60 minutes,
//     quiet or with the cores busy as above: what every open pays before it analyses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "app/document/front_end.h"
#include "app/engine/analysis.h"
#include "app/engine/analysis_cost.h"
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
    {"1500 px/octave", 5., 27.5f, 20000.f, 1500.f, 100.f},
    {"2000 px/octave", 5., 27.5f, 20000.f, 2000.f, 100.f},
    {"2500 px/octave", 5., 27.5f, 20000.f, 2500.f, 100.f},
    {"4000 px/octave", 5., 27.5f, 20000.f, 4000.f, 100.f},
    {"0.5 - 20000 Hz", 5., 0.5f, 20000.f, 60.f, 100.f},
    {"0.1 - 0.2 Hz", 5., 0.1f, 0.2f, 60.f, 100.f},
    {"0.01 - 0.02 Hz", 5., 0.01f, 0.02f, 60.f, 100.f},
    {"2000 px/s", 5., 27.5f, 20000.f, 60.f, 2000.f},
    {"ten minutes at the defaults", 600., 27.5f, 20000.f, 60.f, 100.f},
    {"one hour at the defaults", 3600., 27.5f, 20000.f, 60.f, 100.f},
    {"one hour at 120 px/octave", 3600., 27.5f, 20000.f, 120.f, 100.f},
};

const int rate = 44100;

double cpu_seconds(const struct rusage &r)
{
	return (double)(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
	       1e-6 * (double)(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

int rows_of(float fmin, float fmax, float bpo) { return (int)nearbyint(log2(fmax / fmin) * bpo + 1.); }

void BM_estimate_against_run(benchmark::State &state)
{
	const estimate_case &c = cases[state.range(0)];
	const int threads = (int)state.range(1), busy = (int)state.range(2);
	state.SetLabel(std::string(c.name) + (threads ? ", one thread" : "") + (busy ? ", busy" : ", quiet"));
	const int n = (int)(c.seconds * rate);
	std::vector<float> x((size_t)n);
	for (int i = 0; i < n; i++) x[(size_t)i] = (float)(0.5 * sin(2. * M_PI * 440. * i / rate));
	const int height = rows_of(c.fmin, c.fmax, c.bpo);
	const float fmax = c.fmax / rate, pps = c.pps / rate, fmin = c.fmin / rate;
	const double memory = (double)usable_memory_bytes();
	setenv("VN_PHYSICAL_MEMORY", "1000000000000000", 1); // measured, not refused
	anal_threads = threads;

	vn_busy_threads busier(busy ? 2 * vn_usable_cpu_count() : 0);
	anal_cost_t cost = {}, at_one = {};
	double run_s = 0., cpu_s = 0., peak = 0.;
	const char *error = nullptr;
	// on a thread of its own a step below the spinners, as the loader's
	auto measure = [&]()
	{
		vn_thread_set_priority_background();
		fftf_free_plans(); // as in a process that has made none: the check's plans serve the analysis after it
		setenv("VN_ANALYSIS_OPS_PER_SECOND", "1", 1); // its seconds are the operations a thread does
		const int counted = anal_estimate(n, rate, height, fmax, pps, fmin, c.bpo, 24.f, 100.f, 2.f, &at_one);
		unsetenv("VN_ANALYSIS_OPS_PER_SECOND");
		if (counted != 0 ||
		    anal_estimate(n, rate, height, fmax, pps, fmin, c.bpo, 24.f, 100.f, 2.f, &cost) != 0)
		{
			error = "no estimate";
			return;
		}
		if (at_one.seconds > 1.2e12 || cost.bytes > 0.8 * memory) // two minutes at 10^10 a thread
		{
			error = "beyond what is run here";
			return;
		}
		vn_heap_peak heap;
		anal_row_hook = vn_heap_peak::note;
		struct rusage r0, r1;
		getrusage(RUSAGE_SELF, &r0);
		const double t0 = get_time_hr();
		int width = 0;
		float **rows =
		    anal_accepted(x.data(), n, rate, &width, height, fmax, pps, fmin, c.bpo, 24.f, 100.f, 2.f);
		run_s = get_time_hr() - t0;
		getrusage(RUSAGE_SELF, &r1);
		cpu_s = cpu_seconds(r1) - cpu_seconds(r0);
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
	anal_threads = 0;
	state.counters["est_s"] = cost.seconds;
	state.counters["run_s"] = run_s;
	state.counters["est_over_run"] = run_s > 0. ? cost.seconds / run_s : 0.;
	state.counters["thread_ops_per_s"] = run_s > 0. ? at_one.seconds / run_s : 0.;
	if (!busy && cpu_s > 0.) state.counters["ops_per_cpu_s"] = cost.work / cpu_s; // busy, the spinners would count
	state.counters["est_MB"] = cost.bytes / 1e6;
	state.counters["peak_MB"] = peak / 1e6;
	state.counters["est_over_peak"] = peak > 0. ? cost.bytes / peak : 0.;
}

void BM_check(benchmark::State &state)
{
	const int minutes = (int)state.range(0), busy = (int)state.range(1);
	state.SetLabel(busy ? "busy" : "quiet");
	const int n = minutes * 60 * rate;
	const float fmin = 27.5f, fmax = 20000.f, bpo = 60.f;
	setenv("VN_PHYSICAL_MEMORY", "1000000000000000", 1); // accepted, whatever this machine's memory
	vn_busy_threads busier(busy ? 2 * vn_usable_cpu_count() : 0);
	for (auto _ : state)
		if (!anal_affordable(n, rate, rows_of(fmin, fmax, bpo), fmax / rate, 100.f / rate, fmin / rate, bpo,
		                     24.f, 100.f, 2.f, "The bench's analysis"))
			state.SkipWithError("refused");
	unsetenv("VN_PHYSICAL_MEMORY");
}

} // namespace

// arg 0: the case, arg 1: the analysis' threads (0: the engine's), arg 2: 1 with every usable core busy
BENCHMARK(BM_estimate_against_run)
    ->ArgsProduct({benchmark::CreateDenseRange(0, (int)(sizeof cases / sizeof cases[0]) - 1, 1), {0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// arg 0: minutes of sound, arg 1: 1 with every usable core busy
BENCHMARK(BM_check)->ArgsProduct({{1, 10, 60}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
