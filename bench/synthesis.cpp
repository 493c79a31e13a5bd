// Block synthesis at the defaults (571 rows, 100 px/s, 27.5 Hz to 20 kHz on a base-2 scale, 44.1 kHz): one block's
// core, a whole worker pass over a 3-minute image, in noise and lossless mode, the cost of a pass as the sound
// grows, the save render on several workers, and a stand-in interface thread beside a full synthesis load. Figures
// are seconds of sound per second of wall time (real-time factor). "pauses 1" is the former way of leaving time to
// the interface (1 ms every few rows), "pauses 0" leaves it to the workers' low priority alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/main/engine_inputs_fill.h"
#include "app/engine/layered_image.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/engine/lossless.h"
#include "app/engine/noise.h"
#include "app/engine/sound.h"
#include "app/engine/synthesis.h"
#include "app/engine/synthesis_ctx.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/timing.h"

namespace
{

struct bench_setup
{
	layered_image_t doc{};
	sound_t *s = nullptr;
	std::vector<float> orig;
	int lossless;

	bench_setup(int minutes, int rows, int lossless_, int workers = 1) : lossless(lossless_)
	{
		SOUND_SAMPLERATE = 44100;
		CORE_COUNT = workers;
		crop_x = 0;
		key[KEY_LIVE_SYNTH] = 0;
		fill_engine_inputs();
		lossless_mode = lossless;
		const int width = minutes * 60 * 100;
		layered_image_init(&doc);
		doc.width = width;
		doc.height = rows;
		doc.image = (float **)calloc_2d_contig((size_t)rows, (size_t)width, sizeof(float));
		doc.orig_image = (float **)calloc_2d_contig((size_t)rows, (size_t)width, sizeof(float));
		doc.orig_w = width;
		doc.orig_h = rows;
		uint32_t x = 12345;
		for (int r = 0; r < rows; r++)
			for (int c = 0; c < width; c++)
			{
				x = x * 1664525u + 1013904223u;
				doc.image[r][c] = (float)(x >> 8) * (1.f / 16777216.f);
				doc.orig_image[r][c] = 0.5f;
			}
		if (lossless)
		{
			orig.resize((size_t)width * 441);
			for (float &v : orig) v = (float)(int32_t)(x = x * 1664525u + 1013904223u) * 2e-10f;
			orig_snd = orig.data();
			orig_len = (int)orig.size();
		}
		s = new sound_t;
		sound_state_init(s, &doc);
		// geometry and band noises, no pass yet
		key[KEY_SUSPEND] = 1;
		fill_engine_inputs();
		const synth_knobs_t k = knobs();
		synthesis_restart(s, &k, SYNTH_RESTART_FULL);
		end_sound_threads(s);
		key[KEY_SUSPEND] = 0;
		fill_engine_inputs();
	}
	~bench_setup()
	{
		sound_state_free(s);
		delete s;
		layered_image_free(&doc);
		orig_snd = nullptr;
		orig_len = 0;
		lossless_mode = 0;
		CORE_COUNT = 1;
		fill_engine_inputs();
		synth_row_pauses = 0;
	}
	static synth_knobs_t knobs() { return {27.5f, 20000.f, 100.f, 2.f}; }
	double seconds() const { return (double)s->len / SOUND_SAMPLERATE; }
	// One full worker pass, as the editor runs it (the worker's 1 ms pauses included).
	void pass()
	{
		const synth_knobs_t k = knobs();
		synthesis_restart(s, &k, 0);
		synthesis_wait(s);
	}
};

constexpr int DEFAULT_ROWS = 571; // 27.5 Hz to 20 kHz at 60 pixels per octave

double process_cpu_s(void)
{
	timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Sound seconds per second of processor time over all threads: the rate per worker however busy the machine is.
void cpu_rate(benchmark::State &state, double sound_s, double cpu_s)
{
	state.counters["sound_s_per_cpu_s"] = cpu_s > 0. ? sound_s / cpu_s : 0.;
}

// The core of one block (no pauses): image copy, synthesis, and writing its window.
void block_core(benchmark::State &state, int lossless)
{
	bench_setup b(3, DEFAULT_ROWS, lossless);
	sound_t *s = b.s;
	const int bw = s->block_width, h = b.doc.height, L = s->block_len, blk = s->block_count / 2;
	const double cps = sound_cols_per_sample(s);
	std::vector<float> buf((size_t)h * bw);
	int64_t from, to;
	block_window(blk, bw, cps, &from, &to);
	const double t0 = block_col0_pos(blk, bw, cps);
	auto one_block = [&]()
	{
		float *y;
		int n = L;
		int64_t origin = 0;
		if (lossless)
		{
			mask_block(b.doc.image, b.doc.orig_image, buf.data(), h, b.doc.width, bw, blk);
			origin = (int64_t)nearbyint(t0);
			int ml;
			y = filter_mask_filter(orig_snd + origin, (int)(orig_len - origin), buf.data(), bw, L, 44100,
			                       s->freq_max, (float)cps, s->freq_min, 2.f, &ml, h, 0, 6, nullptr,
			                       (origin - t0) * cps, 0, &n, 0);
		}
		else
		{
			image_block(b.doc.image, buf.data(), h, b.doc.width, bw, blk);
			y = synt_noise(buf.data(), bw, h, L, 44100, s->band_noise, s->band_noise_info.len, s->freq_min,
			               s->band_noise_info.pps, s->freq_max, 2.f, t0, cps, nullptr, 0);
		}
		blit_sound(s->blocks, y, n, s->len, from, to, origin);
		free(y);
		benchmark::DoNotOptimize(norm_vol_update(s, from, to, s->len));
	};
	// transform plans made outside the timing, as a worker's first block makes them for its pass (first_block_ms)
	const double c0 = process_cpu_s();
	one_block();
	state.counters["first_block_ms"] = (process_cpu_s() - c0) * 1e3;
	for (auto _ : state) one_block();
	// each block adds its window, half a block, of new sound
	state.counters["sound_s_per_s"] =
	    benchmark::Counter((double)(to - from) / 44100. * state.iterations(), benchmark::Counter::kIsRate);
	state.counters["block_len"] = L;
}

// The pauses alone of one block's pass (1 ms after every second row in lossless mode, every hundredth in noise
// mode), as sound seconds per second: the ceiling of a whole pass whatever the block's core costs.
void BM_BlockPauses(benchmark::State &state)
{
	const int every = (int)state.range(0);
	for (auto _ : state)
		for (int j = 0; j < DEFAULT_ROWS; j++)
			if (j % every == 0) sleep_ms(1);
	// a 3-minute pass: 90 blocks of 2 s of new sound each
	state.counters["sound_s_per_s"] =
	    benchmark::Counter(180. / 90. * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_NoiseBlock(benchmark::State &state) { block_core(state, 0); }
void BM_LosslessBlock(benchmark::State &state) { block_core(state, 1); }

void whole_pass(benchmark::State &state, int minutes, int rows, int lossless, int pauses)
{
	bench_setup b(minutes, rows, lossless);
	synth_row_pauses = pauses;
	const double c0 = process_cpu_s();
	for (auto _ : state) b.pass();
	cpu_rate(state, b.seconds() * state.iterations(), process_cpu_s() - c0);
	state.counters["sound_s_per_s"] =
	    benchmark::Counter(b.seconds() * state.iterations(), benchmark::Counter::kIsRate);
	state.counters["blocks"] = b.s->block_count;
}

void BM_NoisePass3min(benchmark::State &state) { whole_pass(state, 3, DEFAULT_ROWS, 0, (int)state.range(0)); }
void BM_LosslessPass3min(benchmark::State &state) { whole_pass(state, 3, DEFAULT_ROWS, 1, (int)state.range(0)); }
// Growth of a full noise pass with the sound's length, in minutes (arg 0)
void BM_NoisePassGrowth(benchmark::State &state)
{
	whole_pass(state, (int)state.range(0), DEFAULT_ROWS, 0, (int)state.range(1));
}

// Saving a 3-minute synthesis to a sound file on `workers` threads, the file written included. The former save
// rendered on one thread with the pauses. Process CPU time is measured too: on a busy machine the
// workers share the processors with the others.
void BM_Save3min(benchmark::State &state)
{
	const int lossless = (int)state.range(0), workers = (int)state.range(1), pauses = (int)state.range(2);
	bench_setup b(3, DEFAULT_ROWS, lossless, workers);
	render_threads = workers;
	synth_row_pauses = pauses;
	char path[] = "/tmp/bench_save_XXXXXX.wav";
	const int fd = mkstemps(path, 4);
	if (fd < 0)
	{
		state.SkipWithError("no temporary file");
		return;
	}
	close(fd);
	const synth_knobs_t k = bench_setup::knobs();
	const double c0 = process_cpu_s();
	for (auto _ : state)
		if (!render_sound_file(b.s, &k, path)) state.SkipWithError("the render failed");
	cpu_rate(state, b.seconds() * state.iterations(), process_cpu_s() - c0);
	unlink(path);
	render_threads = 0;
	state.counters["sound_s_per_s"] =
	    benchmark::Counter(b.seconds() * state.iterations(), benchmark::Counter::kIsRate);
	state.counters["workers"] = workers;
}

// A stand-in for the interface and audio threads: every 5 ms a normal-priority thread does a fixed piece of work
// (a pass over a 4 MB buffer, about what a frame's compositing or a callback at 2,000 rows reads) and its time is
// taken, first alone, then while a full synthesis pass of 8 workers runs in the background. slowdown = the work's
// median time under load / its median time alone; wake_late = how much later than asked the thread woke (95th
// percentile), alone and under load.
double work_piece(std::vector<float> &buf)
{
	timespec t0, t1;
	clock_gettime(CLOCK_MONOTONIC, &t0);
	float acc = 0.f;
	for (int rep = 0; rep < 4; rep++)
		for (size_t i = 0; i < buf.size(); i++)
		{
			buf[i] = buf[i] * 0.999f + 0.001f;
			acc += buf[i];
		}
	benchmark::DoNotOptimize(acc);
	clock_gettime(CLOCK_MONOTONIC, &t1);
	return (double)(t1.tv_sec - t0.tv_sec) * 1e3 + (double)(t1.tv_nsec - t0.tv_nsec) * 1e-6;
}

double median_ms(std::vector<double> v)
{
	if (v.empty()) return 0.;
	std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
	return v[v.size() / 2];
}

// One measure: a 5 ms sleep, how late the thread woke (as a callback would be late), then the work piece.
void measure(std::vector<float> &buf, std::vector<double> &late, std::vector<double> &work)
{
	timespec a, z;
	clock_gettime(CLOCK_MONOTONIC, &a);
	sleep_ms(5);
	clock_gettime(CLOCK_MONOTONIC, &z);
	late.push_back((double)(z.tv_sec - a.tv_sec) * 1e3 + (double)(z.tv_nsec - a.tv_nsec) * 1e-6 - 5.);
	work.push_back(work_piece(buf));
}

double p95(std::vector<double> v)
{
	if (v.empty()) return 0.;
	std::sort(v.begin(), v.end());
	return v[v.size() * 95 / 100];
}

void BM_InterfaceUnderLoad(benchmark::State &state)
{
	const int lossless = (int)state.range(0), pauses = (int)state.range(1);
	bench_setup b(lossless ? 3 : 10, DEFAULT_ROWS, lossless, 8); // a pass outlasting the measures
	synth_row_pauses = pauses;
	std::vector<float> buf((size_t)1 << 20, 0.5f);
	std::vector<double> alone, loaded, late_alone, late;
	for (auto _ : state)
	{
		for (int i = 0; i < 60; i++) measure(buf, late_alone, alone);
		const synth_knobs_t k = bench_setup::knobs();
		synthesis_restart(b.s, &k, 0); // 8 workers at low priority
		for (int i = 0; i < 60; i++) measure(buf, late, loaded);
		end_sound_threads(b.s);
	}
	state.counters["alone_ms"] = median_ms(alone);
	state.counters["loaded_ms"] = median_ms(loaded);
	state.counters["slowdown"] = median_ms(loaded) / median_ms(alone);
	state.counters["wake_late_p95_alone_ms"] = p95(late_alone);
	state.counters["wake_late_p95_ms"] = p95(late);
}

} // namespace

BENCHMARK(BM_BlockPauses)->Arg(2)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NoiseBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LosslessBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NoisePass3min)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("pauses")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_LosslessPass3min)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("pauses")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_NoisePassGrowth)
    ->ArgsProduct({{1, 3, 10, 30}, {0}})
    ->ArgNames({"minutes", "pauses"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_Save3min)
    ->Args({1, 1, 1})
    ->Args({1, 1, 0})
    ->Args({1, 8, 0})
    ->Args({0, 1, 1})
    ->Args({0, 1, 0})
    ->Args({0, 8, 0})
    ->ArgNames({"lossless", "workers", "pauses"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_InterfaceUnderLoad)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"lossless", "pauses"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
