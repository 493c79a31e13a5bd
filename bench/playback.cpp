// Playback: the audio callback in live mode (the product's tightest loop) and in block mode, the live synthesis
// kernel alone, the plain read of the noise loop's slice it plays (its memory bound), the two timed side by side,
// and building the live noise loop at the defaults.
//   buffer_fraction: time per 1,024-frame buffer divided by the buffer's duration (23.2 ms at 44.1 kHz)
//   audio_s_per_s:   seconds of audio produced per second (the inverse)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <immintrin.h>
#include <unistd.h>
#include <vector>

#include "app/engine/layered_image.h"
#include "app/commands/controls.h"
#include "app/commands/config.h"
#include "app/engine/live_output.h"
#include "app/document/front_end.h"
#include "app/engine/live_noise.h"
#include "app/engine/playback.h"
#include "app/engine/sound.h"
#include "vantorlib/core/cpu_features.h"
#include "vantorlib/core/memory.h"

static const int FRAMES = 1024;

static void add_counters(benchmark::State &st)
{
	const double dur = (double)FRAMES / SOUND_SAMPLERATE;
	st.counters["buffer_fraction"] =
	    benchmark::Counter(dur, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	st.counters["audio_s_per_s"] = benchmark::Counter(dur, benchmark::Counter::kIsIterationInvariantRate);
}

static uint32_t lcg = 12345;
static float cheap_noise(void)
{
	lcg = lcg * 1664525u + 1013904223u;
	return (float)(int32_t)lcg * (1.f / 2147483648.f);
}

// A noise loop of 90,000 samples (2 s at 44.1 kHz) of `rows` rows, sample-major, shared by the benchmarks that
// compare the kernel with the plain read, so that both read the same memory. One loop is kept at a time.
static const std::vector<float> &shared_loop(int rows)
{
	static std::vector<float> loop;
	static int loop_rows = 0;
	if (loop_rows != rows)
	{
		std::vector<float>().swap(loop);
		loop.resize((size_t)90000 * rows);
		for (float &v : loop) v = cheap_noise();
		loop_rows = rows;
	}
	return loop;
}

// A document of w columns and h rows, its transposed composite filled, and a sound state playing it live with a
// loop of the default length (2 s at 44.1 kHz, 90,000 samples).
struct live_setup
{
	layered_image_t doc{};
	sound_t *s;
	live_setup(int w, int h)
	{
		layered_image_init(&doc);
		doc.width = w;
		doc.height = h;
		doc.transposed = (float **)calloc_2d_contig((size_t)w, (size_t)h, sizeof(float));
		for (int c = 0; c < w; c++)
			for (int r = 0; r < h; r++) doc.transposed[c][r] = fabsf(cheap_noise());
		s = new sound_t;
		sound_state_init(s, &doc);
		const int n = 90000;
		s->live_noise = (float *)malloc((size_t)n * h * sizeof(float));
		for (size_t i = 0; i < (size_t)n * h; i++) s->live_noise[i] = cheap_noise();
		s->live_loop_len = n;
		s->band_count = h;
		s->pps = 100.f;
		s->vol = 1e4f;
		s->stopped = 0;
		limiter_set_defaults(&s->limiter);
	}
	~live_setup()
	{
		sound_state_free(s);
		delete s;
		layered_image_free(&doc);
	}
};

static void BM_LiveCallback(benchmark::State &st)
{
	const int rows = (int)st.range(0);
	const uint32_t mask = cpuinfo_disable_mask.load();
	if (st.range(1) == 0) cpuinfo_disable_mask = mask | (1u << CPU_HAS_AVX2); // SSE2
	live_setup ls(2000, rows);
	key[KEY_LIVE_SYNTH] = 1;
	key[KEY_LOOP_PLAYBACK] = 1;
	std::vector<float> buf(2 * FRAMES);
	for (auto _ : st)
	{
		audio_callback(ls.s, (uint8_t *)buf.data(), (int)(buf.size() * sizeof(float)));
		benchmark::DoNotOptimize(buf.data());
	}
	add_counters(st);
	st.SetLabel(st.range(1) ? (check_cpuinfo(CPU_HAS_AVX2) ? "avx2" : "sse2") : "sse2");
	cpuinfo_disable_mask = mask;
	key[KEY_LIVE_SYNTH] = 0;
	key[KEY_LOOP_PLAYBACK] = 0;
}
BENCHMARK(BM_LiveCallback)
    ->ArgsProduct({{571, 1000, 2000}, {0, 1}})
    ->ArgNames({"rows", "avx2"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The memory bound of the live callback: reading the slice of the noise loop that one buffer plays (1,024 samples of
// every row, contiguous in the loop's sample-major layout) and summing it, nothing else, fetched ahead as far as the
// kernel fetches. A bound that fetches less far than the kernel comes out slower than the kernel.
__attribute__((target("avx2"))) static float sum_slice_avx2(const float *p, int64_t n)
{
	__m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
	int64_t i = 0;
	for (; i + 16 <= n; i += 16)
	{
		_mm_prefetch((const char *)(p + i + 4096), _MM_HINT_T1);
		a = _mm256_add_ps(a, _mm256_loadu_ps(p + i));
		b = _mm256_add_ps(b, _mm256_loadu_ps(p + i + 8));
	}
	float t[8];
	_mm256_storeu_ps(t, _mm256_add_ps(a, b));
	float r = t[0] + t[1] + t[2] + t[3] + t[4] + t[5] + t[6] + t[7];
	for (; i < n; i++) r += p[i];
	return r;
}

// One buffer's slice from sample t of the loop, wrapping at its end.
static float read_slice(const float *loop, int n, int rows, int64_t t)
{
	const int64_t first = t + FRAMES <= n ? FRAMES : n - t;
	float acc = sum_slice_avx2(&loop[(size_t)t * rows], first * rows);
	if (first < FRAMES) acc += sum_slice_avx2(&loop[0], (FRAMES - first) * rows);
	return acc;
}

static void BM_LiveLoopSliceRead(benchmark::State &st)
{
	const int rows = (int)st.range(0);
	if (!check_cpuinfo(CPU_HAS_AVX2))
	{
		st.SkipWithError("no AVX2");
		return;
	}
	const int n = 90000;
	const float *loop = shared_loop(rows).data();
	int64_t t = 0;
	float acc = 0.f;
	for (auto _ : st)
	{
		acc += read_slice(loop, n, rows, t);
		t = (t + FRAMES) % n;
		benchmark::DoNotOptimize(acc);
	}
	add_counters(st);
	st.SetBytesProcessed((int64_t)st.iterations() * FRAMES * rows * 4);
}
BENCHMARK(BM_LiveLoopSliceRead)
    ->Arg(571)
    ->Arg(1000)
    ->Arg(2000)
    ->ArgName("rows")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The kernel's 1,024 samples of one buffer from sample t, each reading the next noise row.
static float kernel_buffer(live_row_sum_t f, const float *c, const float *loop, int n, int rows, int64_t &t)
{
	float acc = 0.f;
	for (int i = 0; i < FRAMES; i++)
	{
		acc += f(&c[0], &c[rows], &c[2 * (size_t)rows], &loop[(size_t)t * rows], rows, 0.3f, 1.2f, 0.1f);
		t = t + 1 < n ? t + 1 : 0;
	}
	return acc;
}

static double now_us(void)
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double)ts.tv_sec * 1e6 + (double)ts.tv_nsec * 1e-3;
}

// The kernel (as selected at run time) against its read bound, timed alternately over the same loop, half a loop
// apart, so that both see the same memory and the same load of the machine: kernel_over_read is the ratio of their
// median buffer times. Separate benchmarks over loops of their own, run at different moments, let the "bound" come
// out slower than the kernel it bounds.
static void BM_LiveKernelVsRead(benchmark::State &st)
{
	const int rows = (int)st.range(0);
	if (!check_cpuinfo(CPU_HAS_AVX2))
	{
		st.SkipWithError("no AVX2");
		return;
	}
	const live_row_sum_t f = live_row_sum_select();
	const int n = 90000;
	const float *loop = shared_loop(rows).data();
	std::vector<float> c(3 * (size_t)rows);
	for (float &v : c) v = cheap_noise();
	std::vector<double> tk, tr;
	int64_t t = 0;
	float acc = 0.f;
	for (auto _ : st)
	{
		const int64_t t_read =
		    (t + n / 2) % n; // a slice of its own, so that neither finds the other's in cache
		const double a = now_us();
		acc += read_slice(loop, n, rows, t_read);
		const double b = now_us();
		acc += kernel_buffer(f, c.data(), loop, n, rows, t);
		const double e = now_us();
		tr.push_back(b - a);
		tk.push_back(e - b);
		st.SetIterationTime((e - b) * 1e-6);
		benchmark::DoNotOptimize(acc);
	}
	std::sort(tk.begin(), tk.end());
	std::sort(tr.begin(), tr.end());
	const double mk = tk.empty() ? 0. : tk[tk.size() / 2], mr = tr.empty() ? 0. : tr[tr.size() / 2];
	st.counters["kernel_us"] = mk;
	st.counters["read_us"] = mr;
	st.counters["kernel_over_read"] = mr > 0. ? mk / mr : 0.;
	st.SetLabel(check_cpuinfo(CPU_HAS_AVX2) && check_cpuinfo(CPU_HAS_FMA) ? "avx2" : "sse2");
}
BENCHMARK(BM_LiveKernelVsRead)
    ->Arg(571)
    ->Arg(1000)
    ->Arg(2000)
    ->ArgName("rows")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The live callback at 571 rows with the live output recorded to a file (1) or not (0): the callback only copies
// into the ring, the writer thread does the file writing.
static void BM_LiveCallbackRecording(benchmark::State &st)
{
	live_setup ls(2000, 571);
	key[KEY_LIVE_SYNTH] = 1;
	key[KEY_LOOP_PLAYBACK] = 1;
	char path[] = "/tmp/bench_live_output_XXXXXX.wav";
	const int fd = mkstemps(path, 4);
	if (fd >= 0) close(fd);
	if (st.range(0) && live_output_start(path, SOUND_SAMPLERATE, 0) == 0)
	{
		st.SkipWithError("no live output file");
		return;
	}
	std::vector<float> buf(2 * FRAMES);
	for (auto _ : st)
	{
		audio_callback(ls.s, (uint8_t *)buf.data(), (int)(buf.size() * sizeof(float)));
		benchmark::DoNotOptimize(buf.data());
	}
	add_counters(st);
	if (st.range(0))
	{
		live_output_stop();
		st.counters["dropped_frames"] = (double)live_output_frames_dropped();
	}
	unlink(path);
	key[KEY_LIVE_SYNTH] = 0;
	key[KEY_LOOP_PLAYBACK] = 0;
}
BENCHMARK(BM_LiveCallbackRecording)->Arg(0)->Arg(1)->ArgName("recording")->UseRealTime()->Unit(benchmark::kMicrosecond);

// The kernel alone over 1,024 samples, each reading the next noise row of the loop, per form.
static void BM_LiveKernel(benchmark::State &st)
{
	const int rows = (int)st.range(0), form = (int)st.range(1);
	live_row_sum_t f = form == 0 ? live_row_sum_scalar : (form == 1 ? live_row_sum_sse2 : live_row_sum_avx2);
	if (form == 2 && !(check_cpuinfo(CPU_HAS_AVX2) && check_cpuinfo(CPU_HAS_FMA)))
	{
		st.SkipWithError("no AVX2");
		return;
	}
	const int n = 90000;
	const float *loop = shared_loop(rows).data();
	std::vector<float> c(3 * (size_t)rows);
	for (float &v : c) v = cheap_noise();
	int64_t t = 0;
	float acc = 0.f;
	for (auto _ : st)
	{
		acc += kernel_buffer(f, c.data(), loop, n, rows, t);
		benchmark::DoNotOptimize(acc);
	}
	add_counters(st);
	st.SetLabel(form == 0 ? "scalar" : (form == 1 ? "sse2" : "avx2"));
}
BENCHMARK(BM_LiveKernel)
    ->ArgsProduct({{571, 1000, 2000}, {0, 1, 2}})
    ->ArgNames({"rows", "form"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Block mode: a stored 10 s sound, looped.
static void BM_BlockCallback(benchmark::State &st)
{
	layered_image_t doc{};
	sound_t *s = new sound_t;
	sound_state_init(s, &doc);
	const int n = 441000;
	resize_sound(s, s->blocks, n);
	s->len = n;
	for (int i = 0; i < n; i++) s->blocks[0][i] = 0.3f * cheap_noise();
	s->vol = 1.f;
	s->stopped = 0;
	limiter_set_defaults(&s->limiter);
	key[KEY_LOOP_PLAYBACK] = 1;
	std::vector<float> buf(2 * FRAMES);
	for (auto _ : st)
	{
		audio_callback(s, (uint8_t *)buf.data(), (int)(buf.size() * sizeof(float)));
		benchmark::DoNotOptimize(buf.data());
	}
	add_counters(st);
	key[KEY_LOOP_PLAYBACK] = 0;
	sound_state_free(s);
	delete s;
}
BENCHMARK(BM_BlockCallback)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The live noise loop at the defaults: 571 rows (27.5 Hz to 20 kHz at 60 pixels per octave), 2 s at 44.1 kHz,
// one worker. Reports the loop's bytes per second of building time.
static void BM_LiveLoopBuild(benchmark::State &st)
{
	layered_image_t doc{};
	layered_image_init(&doc);
	doc.height = 571;
	sound_t *s = new sound_t;
	sound_state_init(s, &doc);
	s->live_loop_units = 400;
	s->freq_min = 27.5f;
	s->freq_max = 20000.f;
	s->logbase = 2.f;
	for (auto _ : st)
	{
		live_noise_reinit(s, nullptr);
		vn_thread_join_and_null(&s->live_noise_thread);
	}
	st.counters["loop_MB"] = (double)s->live_loop_len * 571 * 4 / 1e6;
	st.SetBytesProcessed((int64_t)st.iterations() * s->live_loop_len * 571 * 4);
	sound_state_free(s);
	delete s;
	layered_image_free(&doc);
}
BENCHMARK(BM_LiveLoopBuild)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
