// The kernel's share of the editor's work, as a whole process run by a --script batch (SDL's dummy drivers, a
// private HOME): the system time, the minor page faults and the peak resident size of the lossless save of a
// 3-minute sound (opened, saved twice) and of the open of a 10-minute one. What the allocator maps and unmaps
// again in every loop shows here and not in the user time. GQ_BENCH_EDITOR=PATH measures another build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "child_process.h"
#include "editor_bench.h"

namespace
{

// Runs the batch of lines, reporting its system time, faults and peak per run.
void run_batch(benchmark::State &state, const std::string &name, const std::string &lines)
{
	const std::string script = work_dir() + "/" + name + ".gqa";
	FILE *f = fopen(script.c_str(), "w");
	if (f == NULL) return state.SkipWithError("no script");
	fputs(lines.c_str(), f);
	fclose(f);
	double sys = 0., faults = 0., peak = 0.;
	for (auto _ : state)
	{
		const child_run r = run_child(NULL, 0, {editor_path(), "--script", script}, editor_child_env);
		if (r.seconds < 0.) return state.SkipWithError("the editor failed");
		state.SetIterationTime(r.seconds);
		sys += r.sys_s, faults += (double)r.minor_faults, peak = std::max(peak, r.peak_mib);
	}
	const double runs = (double)state.iterations();
	state.counters["sys_s"] = sys / runs;
	state.counters["minor_faults"] = faults / runs;
	state.counters["peak_mib"] = peak;
}

void BM_lossless_save_kernel_time(benchmark::State &state)
{
	const std::string file = sound(180.), dir = work_dir();
	run_batch(state, "lossless",
	          "Open \"" + file + "\"\n\nSynthesis lossless\n\nSave \"" + dir + "/a.wav\"\nSave \"" + dir +
	              "/b.wav\"\nQuit\n");
	unlink((dir + "/a.wav").c_str());
	unlink((dir + "/b.wav").c_str());
}
BENCHMARK(BM_lossless_save_kernel_time)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_open_10_minutes_kernel_time(benchmark::State &state)
{
	run_batch(state, "open600", "Open \"" + sound(600.) + "\"\n\nQuit\n");
}
BENCHMARK(BM_open_10_minutes_kernel_time)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
