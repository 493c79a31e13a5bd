// The document's files: resampling a sound (3 minutes, 48 to 44.1 kHz) in seconds of audio per second; opening a
// 3-minute WAV up to its reception against the analysis alone; replaying a 1-minute two-layer project in MB/s of
// file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_document.h"
#include "app/engine/layered_image.h"
#include "app/commands/base85.h"
#include "app/commands/config.h"
#include "app/commands/doc_files.h"
#include "app/commands/interpreter.h"
#include "app/commands/opening.h"
#include "app/document/front_end.h"
#include "app/engine/analysis.h"
#include "app/engine/sound.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/files/sound_write.h"

// Two steady tones, whose amplitudes add up to at most 0.5, feed the resampling, the WAV file and
// the analysis. The WAV and the project are written to the scratch folder on first request, before
// the timed loop, and later runs reuse them. Opening and bare analysis work on the same 180
// seconds at 44.1 kHz, so their difference shows what reading and reception add. The two
// benchmarks that load files also check the layer count after each pass and stop with an error if
// it is off.
static std::vector<float> test_sound(int64_t n, int rate)
{
	std::vector<float> x((size_t)n);
	for (int64_t i = 0; i < n; i++)
	{
		const double t = (double)i / rate;
		x[(size_t)i] = (float)(0.3 * sin(2. * M_PI * 440. * t) + 0.2 * sin(2. * M_PI * 3150. * t));
	}
	return x;
}

static void BM_resample_fft(benchmark::State &state)
{
	const int64_t n = 180 * 48000;
	const std::vector<float> x = test_sound(n, 48000);
	for (auto _ : state)
	{
		// count is passed by address and the loop frees only the returned buffer, treating in as
		// handed over. Both are therefore made afresh each pass, and the malloc and memcpy are
		// part of the measured time.
		size_t count = (size_t)n;
		float *in = (float *)malloc((size_t)n * sizeof(float));
		memcpy(in, x.data(), (size_t)n * sizeof(float));
		float *out = resample_fft(in, &count, 48000, 44100);
		benchmark::DoNotOptimize(out);
		free(out);
	}
	state.counters["audio_s/s"] =
	    benchmark::Counter(180. * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_resample_fft)->Unit(benchmark::kMillisecond)->UseRealTime();

static const std::string &wav_3min()
{
	static std::string path;
	if (path.empty())
	{
		path = bench_tmp_dir() + "/three_minutes.wav";
		// Written at the rate that bench_document sets in SOUND_SAMPLERATE: 7,938,000 samples in
		// one channel.
		const std::vector<float> x = test_sound(180 * 44100, 44100);
		save_sound_fl32_file(path.c_str(), x.data(), x.size(), 1, 44100);
	}
	return path;
}

static void BM_open_wav_to_reception(benchmark::State &state)
{
	bench_document b;
	const std::string line = "Open \"" + wav_3min() + "\"";
	for (auto _ : state)
	{
		// run_line takes a writable string, so each pass gets its own copy with the terminating
		// zero that the vector lacks.
		std::vector<char> l(line.begin(), line.end());
		l.push_back(0);
		run_line(l.data(), b.s, NULL, NULL, NULL);
		loaded_file_reception(b.s);
		// Each opening has to replace the sound of the pass before; if layers piled up, the second
		// pass would find 2 and stop.
		if (b.doc.count != 1)
		{
			state.SkipWithError("the file was not received");
			break;
		}
	}
	state.counters["audio_s/s"] =
	    benchmark::Counter(180. * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_open_wav_to_reception)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_analysis_alone(benchmark::State &state)
{
	const int rate = 44100, n = 180 * rate;
	const std::vector<float> x = test_sound(n, rate);
	// 60 rows per octave and one more for the end: log2(20000 / 27.5) is about 9.506, times 60
	// plus 1 is 571.4, rounded to 571 rows.
	const int height = (int)nearbyint(log2(20000. / 27.5) * 60. + 1.);
	for (auto _ : state)
	{
		int width = 0;
		// Frequencies and the time resolution go in as fractions of the sample rate, so 20000 Hz
		// becomes about 0.4535. The values match the anal_params of bench_document, which keeps
		// this comparable with opening the WAV.
		float **rows = anal((float *)x.data(), n, rate, &width, height, 0, 20000.f / rate, 100.f / rate,
		                    27.5f / rate, 60.f, 24.f, 100.f, 2.f);
		benchmark::DoNotOptimize(rows);
		free_2d(rows, 1);
	}
	state.counters["audio_s/s"] =
	    benchmark::Counter(180. * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_analysis_alone)->Unit(benchmark::kMillisecond)->UseRealTime();

// A status-like project of one minute at 100 px/s, 571 rows, two layers with their pixels.
static const std::string &project_1min(size_t *bytes)
{
	static std::string path;
	static size_t size = 0;
	if (path.empty())
	{
		path = bench_tmp_dir() + "/one_minute.gqa";
		// 60 seconds x 100 columns, plus one.
		const int w = 6001, h = 571;
		FILE *f = fopen(path.c_str(), "w");
		fprintf(f,
		        "Glimmerquill Archive v1.2.3\nTitle \"bench\"\n\nClear image\nFrequency range 27.5 Hz - 20000 "
		        "Hz\nTime resolution 100 px/s\nDimensions %d px x %d px\nSynthesis live\n\n",
		        w, h);
		float **im = (float **)calloc_2d_contig(h, w, sizeof(float));
		for (int layer = 0; layer < 2; layer++)
		{
			// One buffer serves both layers, and adding the layer number makes their pixels
			// differ. Values stay below 1: x = 10, y = 5 in layer 1 gives 136 % 101 = 35, so about
			// 0.347.
			for (int y = 0; y < h; y++)
				for (int x = 0; x < w; x++) im[y][x] = (float)((x * 7 + y * 13 + layer) % 101) / 101.f;
			fprintf(f, "New layer \"Layer %d\"\nBlending addition\nGamma 1\n", layer);
			fprint_base85(f, im, h, w);
			fprintf(f, "\n");
		}
		fprintf(f, "Selected layer 1\n");
		// The position after the last write is the file's size. It is kept in a static so that
		// later calls, which skip the writing, can still report it.
		size = (size_t)ftell(f);
		fclose(f);
		free_2d(im, 1);
	}
	*bytes = size;
	return path;
}

static void BM_replay_project(benchmark::State &state)
{
	bench_document b;
	size_t bytes = 0;
	const std::string &path = project_1min(&bytes);
	for (auto _ : state)
	{
		replay_file(path.c_str(), b.s, NULL, NULL, LINES_FROM_ELSEWHERE);
		// The project text begins with "Clear image", and the count has to be 2 after every pass,
		// not only the first.
		if (b.doc.count != 2)
		{
			state.SkipWithError("the project was not replayed");
			break;
		}
	}
	// Megabytes of 10^6 bytes of project text, base85 pixels included, not of decoded floats.
	state.counters["MB/s"] =
	    benchmark::Counter((double)bytes * 1e-6 * (double)state.iterations(), benchmark::Counter::kIsRate);
	state.counters["file_MB"] = (double)bytes * 1e-6;
}
BENCHMARK(BM_replay_project)->Unit(benchmark::kMillisecond)->UseRealTime();
