// Opening a 3-minute sound to its image, the work the editor does on "Open" (the WAV read and reduced to mono,
// the analysis at the default parameters, the picture normalised and its original copy kept), next to SoX drawing
// its spectrogram of the same size from the same file (skipped when sox is missing).
//   BM_open_process/T: a fresh child process per open on T analysis threads (0: the engine's core count), so that
//     plans and memory are made as in a new editor: wall time and the child's peak memory (ru_maxrss), each also as
//     a share of SoX's.
//   BM_open_warm/T: opens in this process after a first, untimed one (its time reported as first_open_s).
//   BM_sox_spectrogram: SoX's time and peak memory, a child process per run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/commands/opening.h"
#include "child_process.h"
#include "app/engine/analysis.h"
#include "vantorlib/core/timing.h"

namespace
{

const int rate = 44100, seconds = 180;

void put_le(FILE *f, uint32_t v, int n)
{
	for (int i = 0; i < n; i++) fputc((int)(v >> (8 * i)) & 255, f);
}

// A 3-minute mono 16-bit WAV (two tones, a glide and noise); "" when it cannot be written.
const std::string &wav_fixture()
{
	static std::string path;
	if (!path.empty()) return path;
	const int n = seconds * rate;
	char templ[] = "/tmp/vnbench-open-XXXXXX.wav";
	const int fd = mkstemps(templ, 4);
	if (fd < 0) return path;
	FILE *f = fdopen(fd, "wb");
	if (f == NULL) return path;
	fwrite("RIFF", 1, 4, f), put_le(f, 36 + 2 * (uint32_t)n, 4), fwrite("WAVEfmt ", 1, 8, f);
	put_le(f, 16, 4), put_le(f, 1, 2), put_le(f, 1, 2), put_le(f, rate, 4), put_le(f, rate * 2, 4);
	put_le(f, 2, 2), put_le(f, 16, 2), fwrite("data", 1, 4, f), put_le(f, 2 * (uint32_t)n, 4);
	uint32_t r = 7;
	for (int i = 0; i < n; i++)
	{
		r = r * 1664525u + 1013904223u;
		const double t = (double)i / rate;
		const double v = 0.3 * sin(2. * M_PI * 440. * t) + 0.2 * sin(2. * M_PI * 3150. * t * (1. + 0.1 * t)) +
		                 0.1 * ((double)r / 4294967296. - 0.5);
		put_le(f, (uint16_t)(int16_t)lrint(v * 32767.), 2);
	}
	fclose(f);
	path = templ;
	atexit([]() { remove(path.c_str()); });
	return path;
}

// One open into a loader slot, as the editor's "Open" line makes it; 1 when an image came.
int open_once(const std::string &path)
{
	static file_loader_t l;
	l.is_import = 0;
	l.params = analysis_params_t{27.5f, 20000.f, 100.f, 100.f, 60.f, 24.f, 2.f};
	snprintf(l.path, sizeof l.path, "%s", path.c_str());
	const int ok = load_file_isolated_thread(&l) == 0 && l.image != NULL;
	file_loader_clear(&l);
	return ok;
}

int open_in_child(int threads)
{
	anal_threads = threads;
	return open_once(wav_fixture());
}

bool have_sox() { return system("sox --version >/dev/null 2>&1") == 0; }

std::vector<std::string> sox_argv()
{
	const std::string &path = wav_fixture();
	return {"sox", path, "-n", "spectrogram", "-x", "18000", "-y", "571", "-o", path + ".png"};
}

// SoX's time and memory for the fixture, measured once (the median of three runs); seconds < 0 without sox.
const child_run &sox_reference()
{
	static child_run ref;
	static bool done = false;
	if (done) return ref;
	done = true;
	if (wav_fixture().empty() || !have_sox()) return ref;
	std::vector<child_run> runs;
	for (int i = 0; i < 3; i++)
	{
		child_run c = run_child(NULL, 0, sox_argv());
		if (c.seconds < 0.) return ref;
		runs.push_back(c);
	}
	std::sort(runs.begin(), runs.end(),
	          [](const child_run &a, const child_run &b) { return a.seconds < b.seconds; });
	ref = runs[1];
	remove((wav_fixture() + ".png").c_str());
	return ref;
}

void BM_open_process(benchmark::State &state)
{
	if (wav_fixture().empty())
	{
		state.SkipWithError("the WAV file could not be written");
		return;
	}
	const child_run &sox = sox_reference();
	double peak = 0.;
	for (auto _ : state)
	{
		child_run c = run_child(open_in_child, (int)state.range(0), {});
		if (c.seconds < 0.)
		{
			state.SkipWithError("the open failed");
			return;
		}
		state.SetIterationTime(c.seconds);
		if (c.peak_mib > peak) peak = c.peak_mib;
	}
	state.counters["peak_rss_MB"] = peak;
	state.counters["audio_s/s"] =
	    benchmark::Counter(seconds * (double)state.iterations(), benchmark::Counter::kIsRate);
	if (sox.seconds > 0.)
	{
		state.counters["sox_s"] = sox.seconds;
		state.counters["sox_peak_rss_MB"] = sox.peak_mib;
		state.counters["rss_of_sox"] = peak / sox.peak_mib;
	}
}
BENCHMARK(BM_open_process)->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_open_warm(benchmark::State &state)
{
	if (wav_fixture().empty())
	{
		state.SkipWithError("the WAV file could not be written");
		return;
	}
	anal_threads = (int)state.range(0);
	double t = get_time_hr();
	if (!open_once(wav_fixture()))
	{
		state.SkipWithError("the open failed");
		return;
	}
	const double first = get_time_diff_hr(&t);
	for (auto _ : state)
		if (!open_once(wav_fixture()))
		{
			state.SkipWithError("the open failed");
			return;
		}
	state.counters["first_open_s"] = first;
	state.counters["audio_s/s"] =
	    benchmark::Counter(seconds * (double)state.iterations(), benchmark::Counter::kIsRate);
	anal_threads = 0;
}
BENCHMARK(BM_open_warm)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.);

void BM_sox_spectrogram(benchmark::State &state)
{
	if (wav_fixture().empty() || !have_sox())
	{
		state.SkipWithError("sox is missing");
		return;
	}
	double peak = 0.;
	for (auto _ : state)
	{
		child_run c = run_child(NULL, 0, sox_argv());
		if (c.seconds < 0.)
		{
			state.SkipWithError("sox failed");
			return;
		}
		state.SetIterationTime(c.seconds);
		if (c.peak_mib > peak) peak = c.peak_mib;
	}
	remove((wav_fixture() + ".png").c_str());
	state.counters["peak_rss_MB"] = peak;
	state.counters["audio_s/s"] =
	    benchmark::Counter(seconds * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_sox_spectrogram)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
