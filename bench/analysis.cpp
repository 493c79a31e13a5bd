// Analysis of a sound into its image at the default parameters (27.5 - 20000 Hz, 60 px/octave, minimum 24,
// 100 columns/s, transition 100 columns/s, base 2, 44100 Hz): seconds of audio analysed per second, peak memory,
// on one thread (the former path) and on every core as the engine counts them; then opening a 3-minute WAV file to
// its image next to SoX drawing its spectrogram of the same size (skipped when sox is missing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "app/main/globals.h"
#include "app/veskf/analysis.h"
#include "app/veskf/fftf.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/sound_read.h"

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
	for (auto _ : state)
	{
		float **rows = anal(x.data(), n, rate, &width, height, 0, fmax / rate, pps / rate, fmin / rate, bpo,
		                    min_bpo, transition, 2.f);
		benchmark::DoNotOptimize(rows);
		if (rows == nullptr)
		{
			state.SkipWithError("anal failed");
			break;
		}
		free_2d(rows, 1);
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
}
// arg 1: threads, 0 for the engine's core count
BENCHMARK(BM_anal)->ArgsProduct({{10, 180}, {1, 2, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

static void put_le(FILE *f, uint32_t v, int n)
{
	for (int i = 0; i < n; i++) fputc((int)(v >> (8 * i)) & 255, f);
}

// A 3-minute mono 16-bit WAV of the test sound; the path, or "" when it cannot be written.
static std::string wav_fixture()
{
	static std::string path;
	if (!path.empty()) return path;
	const int rate = 44100, n = 180 * rate;
	std::vector<float> x = test_sound(n, rate);
	char templ[] = "/tmp/vnbench-anal-XXXXXX.wav";
	const int fd = mkstemps(templ, 4);
	if (fd < 0) return "";
	FILE *f = fdopen(fd, "wb");
	if (f == NULL) return "";
	fwrite("RIFF", 1, 4, f), put_le(f, 36 + 2 * (uint32_t)n, 4), fwrite("WAVEfmt ", 1, 8, f);
	put_le(f, 16, 4), put_le(f, 1, 2), put_le(f, 1, 2), put_le(f, rate, 4), put_le(f, rate * 2, 4);
	put_le(f, 2, 2), put_le(f, 16, 2), fwrite("data", 1, 4, f), put_le(f, 2 * (uint32_t)n, 4);
	for (float v : x) put_le(f, (uint16_t)(int16_t)lrintf(v * 32767.f), 2);
	fclose(f);
	path = templ;
	atexit([]() { remove(path.c_str()); });
	return path;
}

// arg 0: 0 our reader and analysis on every core, 1 SoX's spectrogram of 18000 x 571 (written to a PNG)
static void BM_open_wav(benchmark::State &state)
{
	const std::string path = wav_fixture();
	if (path.empty())
	{
		state.SkipWithError("the WAV file could not be written");
		return;
	}
	const int sox = (int)state.range(0);
	if (sox && system("sox --version >/dev/null 2>&1") != 0)
	{
		state.SkipWithError("sox is missing");
		return;
	}
	const std::string png = path + ".png";
	const std::string cmd = "sox '" + path + "' -n spectrogram -x 18000 -y 571 -o '" + png + "' 2>/dev/null";
	const int rate = 44100;
	const float fmin = 27.5f, fmax = 20000.f, bpo = 60.f;
	const int height = (int)nearbyint(log2(fmax / fmin) * bpo + 1.);
	anal_threads = 0;
	for (auto _ : state)
	{
		if (sox)
		{
			if (system(cmd.c_str()) != 0)
			{
				state.SkipWithError("sox failed");
				break;
			}
			continue;
		}
		size_t frames = 0;
		int chan = 0, r = 0, width = 0;
		float *x = load_sound_wav_file(path.c_str(), &frames, &chan, &r);
		float **rows = x ? anal(x, (int)frames, rate, &width, height, 0, fmax / rate, 100.f / rate, fmin / rate,
		                        bpo, 24.f, 100.f, 2.f)
		                 : nullptr;
		free(x);
		if (rows == nullptr)
		{
			state.SkipWithError("reading or analysis failed");
			break;
		}
		free_2d(rows, 1);
	}
	remove(png.c_str());
	state.SetLabel(sox ? "sox spectrogram" : "WAV reader and anal");
}
BENCHMARK(BM_open_wav)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
