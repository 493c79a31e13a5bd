// Analysis of a sound into its image at the default parameters (27.5 - 20000 Hz, 60 px/octave, minimum 24,
// 100 columns/s, transition 100 columns/s, base 2, 44100 Hz): seconds of audio analysed per second, peak memory,
// on one thread, two, and every core as the engine counts them. A first analysis outside the timing pays the
// first-use costs (plans of every length, fresh memory); its time is reported as first_use_s. Opening a WAV file
// to its image, next to SoX, is in open.cpp.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

#include "app/document/front_end.h"
#include "app/engine/analysis.h"
#include "app/engine/fftf.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/timing.h"

static std::vector<float> test_sound(int n, int rate)
{
	std::vector<float> x(n);
	uint32_t r = 7;
	for (int i = 0; i < n; i++)
	{
		r = r * 1664525u + 1013904223u;
		const double t = (double)i / rate;
		x[i] = (float)(0.3 * sin(2. * M_PI * 440. * t) + 0.2 * sin(2. * M_PI * 3150. * t * (1. + 0.1 * t)) +
		               0.1 * ((double)r / 4294967296. - 0.5));
	}
	return x;
}

static void BM_anal(benchmark::State &state)
{
	const int rate = 44100;
	const double seconds = (double)state.range(0);
	const int n = (int)(seconds * rate);
	std::vector<float> x = test_sound(n, rate);
	const float fmin = 27.5f, fmax = 20000.f, bpo = 60.f, min_bpo = 24.f, pps = 100.f, transition = 100.f;
	const int height = (int)nearbyint(log2(fmax / fmin) * bpo + 1.);
	int width = 0;
	anal_threads = (int)state.range(1); // 0: the engine's core count
	struct rusage before;
	getrusage(RUSAGE_SELF, &before); // the process and the sound, before the first analysis
	auto once = [&]() -> bool
	{
		float **rows = anal(x.data(), n, rate, &width, height, 0, fmax / rate, pps / rate, fmin / rate, bpo,
		                    min_bpo, transition, 2.f);
		benchmark::DoNotOptimize(rows);
		if (rows == nullptr) return false;
		free_2d(rows, 1);
		return true;
	};
	double t = get_time_hr();
	if (!once())
	{
		state.SkipWithError("anal failed");
		return;
	}
	const double first = get_time_diff_hr(&t);
	for (auto _ : state)
		if (!once())
		{
			state.SkipWithError("anal failed");
			break;
		}
	struct rusage ru;
	getrusage(RUSAGE_SELF, &ru);
	state.counters["audio_s/s"] =
	    benchmark::Counter(seconds * (double)state.iterations(), benchmark::Counter::kIsRate);
	state.counters["peak_rss_MB"] = (double)ru.ru_maxrss / 1024.;
	state.counters["rss_before_MB"] = (double)before.ru_maxrss / 1024.;
	state.counters["width"] = width;
	state.counters["height"] = height;
	state.counters["threads"] = anal_threads_used.load();
	state.counters["first_use_s"] = first;
	anal_threads = 0;
}
// arg 1: threads, 0 for the engine's core count
BENCHMARK(BM_anal)->ArgsProduct({{10, 180}, {1, 2, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
