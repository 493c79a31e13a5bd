// Dropouts of live playback while painting: the audio callback runs on its own thread at the real buffer period
// (1,024 frames at 44.1 kHz, 23.2 ms) playing a 10-minute document (60,000 columns of 571 rows), while another
// thread paints spray dabs into it at 60 points a second and composites after each, as the stroke drains and
// redraws do. Argument 0 is the run's length in seconds (30 by default), argument 1 how a stroke is composited:
// 0 the dab's own rectangle (as strokes are), 1 all of the document after every dab (as the stroke redraw did).
// The callback runs on the benchmark's thread, raised to real-time priority when the system allows it (as audio
// threads are), so that a loaded machine's scheduling weighs less.
//   late:         callbacks that ended after their buffer's deadline (the goal is 0)
//   worst_ms:     the slowest callback, wall time (the goal is under a quarter of the period)
//   worst_cpu_ms: the slowest callback in processor time
//   waited:       callbacks that gave up the processor of their own accord (blocked on a lock): the goal is 0
//   preempted:    callbacks the scheduler interrupted (the machine's load, not the callback's)
//   worst_wake_ms: the latest a callback started after its time (the scheduler's wake-up, before the callback)
//   period_ms:    the buffer period
//   composites:   composites made by the painter meanwhile
// BM_FramePaintingDropouts runs the editor's own frame instead, headless, with a 3-minute sound playing in live
// synthesis through SDL's dummy audio driver (its thread calls the callback at the buffer period) while strokes of
// the white spray are fed to the frame as pointer events, each ending in the frame's synthesis restart; with
// loaded 1 every processor is kept busy by spinning threads meanwhile.
//   due:           buffers the run's real time asks for (its length over the buffer period)
//   buffers:       buffers played meanwhile (the goal is due: fewer is sound that never came)
//   silent:        buffers played whose samples were all zero (the goal is 0)
//   longest_gap_ms: the longest real time without sound: between two sounding buffers (or the run's start or end
//                  and the nearest), less the period the earlier one lasts (the goal is 0)
//   strokes:       strokes ended meanwhile
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <vector>

#include "app/main/engine_inputs_fill.h"
#include "app/main/frame_strokes.h"
#include "app/engine/audio_out.h"
#include "app/ui/overlays.h"
#include "bench/playing_frame.h"
#include "app/document/compositing.h"
#include "app/document/redraw.h"
#include "app/engine/layered_image.h"
#include "app/document/layers.h"
#include "app/document/spray.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/engine/live_volume.h"
#include "app/engine/playback.h"
#include "app/engine/sound.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/threads.h"

namespace
{
const int FRAMES = 1024, COLUMNS = 60000, ROWS = 571, LOOP = 90000;
const int64_t WARM_UP = 8; // callbacks played before the counting starts

uint32_t lcg = 4321;
float cheap_noise(void)
{
	lcg = lcg * 1664525u + 1013904223u;
	return (float)(int32_t)lcg * (1.f / 2147483648.f);
}

int64_t now_ns(void)
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

int64_t thread_cpu_ns(void)
{
	timespec t;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

void sleep_until_ns(int64_t t)
{
	timespec ts = {(time_t)(t / 1000000000), (long)(t % 1000000000)};
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, NULL) != 0)
	{
	}
}

// The 10-minute document with one faint layer, composited and transposed, and its sound state playing it live.
struct long_doc
{
	layered_image_t doc{};
	sound_t *s;
	long_doc()
	{
		layered_image_init(&doc);
		new_dimensions(&doc, COLUMNS, ROWS, 1);
		doc.count = 1;
		doc.selected = 0;
		doc.layers[0].data = (float **)calloc_2d_contig(ROWS, COLUMNS, sizeof(float));
		for (int y = 0; y < ROWS; y++)
			for (int x = 0; x < COLUMNS; x++) doc.layers[0].data[y][x] = 0.01f * fabsf(cheap_noise());
		layer_defaults(&doc);
		s = new sound_t;
		sound_state_init(s, &doc);
		s->live_noise = (float *)malloc((size_t)LOOP * ROWS * sizeof(float));
		for (size_t i = 0; i < (size_t)LOOP * ROWS; i++) s->live_noise[i] = cheap_noise();
		s->live_loop_len = LOOP;
		s->band_count = ROWS;
		s->pps = 100.f;
		s->freq_min = 27.5f;
		s->freq_max = 20000.f;
		s->logbase = 2.f;
		s->vol = 1.f;
		s->stopped = 0;
		limiter_set_defaults(&s->limiter);
		doc.layers_dirty = 1;
		process_layers(s);
		live_volume_after_composite(s);
		calc_max_vol_live_join(s);
	}
	~long_doc()
	{
		calc_max_vol_live_join(s);
		sound_state_free(s);
		delete s;
		layered_image_free(&doc);
	}
};

void BM_LivePlaybackWhilePainting(benchmark::State &state)
{
	const double seconds = (double)state.range(0);
	const int whole = (int)state.range(1);
	SOUND_SAMPLERATE = 44100;
	key[KEY_LIVE_SYNTH] = 1;
	key[KEY_LOOP_PLAYBACK] = 1;
	fill_engine_inputs();
	long_doc d;
	state.SetLabel(thread_set_high_priority() == 0 ? "real-time" : "normal priority");
	const int64_t period = (int64_t)FRAMES * 1000000000 / SOUND_SAMPLERATE;

	for (auto _ : state)
	{
		std::atomic<int> stop{0};
		std::atomic<int64_t> composites{0};
		// Strokes across the part of the document that plays, 60 points a second
		std::thread painter(
		    [&]
		    {
			    int64_t next = now_ns(), i = 0;
			    while (!stop.load())
			    {
				    const float x = (float)(d.s->live_pos.load() + 50. + (double)(i % 400));
				    const float y = (float)(50 + (i * 7) % (ROWS - 100));
				    paint_point_abs_layer(d.s, 0, 2, 0, SPRAY_WHITE, (i % 60) == 0, x, y, 12.f, 12.f,
				                          0.3f);
				    if (whole) d.doc.layers_dirty = 1;
				    process_layers(d.s);
				    live_volume_after_composite(d.s);
				    composites++;
				    i++;
				    next += 1000000000 / 60;
				    if (!whole) sleep_until_ns(next);
			    }
		    });

		std::vector<float> buf(2 * FRAMES);
		const int64_t t0 = now_ns(), count = (int64_t)(seconds * 1e9 / (double)period);
		int64_t late = 0, worst = 0, worst_cpu = 0, waited = 0, preempted = 0, worst_wake = 0;
		for (int64_t k = 0; k < count; k++)
		{
			const int64_t due = t0 + k * period;
			sleep_until_ns(due);
			rusage u0, u1;
			getrusage(RUSAGE_THREAD, &u0);
			const int64_t a = now_ns(), ca = thread_cpu_ns();
			audio_callback(d.s, (uint8_t *)buf.data(), (int)(buf.size() * sizeof(float)));
			const int64_t b = now_ns(), cb = thread_cpu_ns();
			getrusage(RUSAGE_THREAD, &u1);
			benchmark::DoNotOptimize(buf.data());
			if (k < WARM_UP) continue;
			if (b - a > worst) worst = b - a;
			if (a - due > worst_wake) worst_wake = a - due;
			if (cb - ca > worst_cpu) worst_cpu = cb - ca;
			if (b > due + period) late++;
			waited += u1.ru_nvcsw != u0.ru_nvcsw;
			preempted += u1.ru_nivcsw != u0.ru_nivcsw;
		}
		stop = 1;
		painter.join();
		state.counters["late"] = (double)late;
		state.counters["worst_cpu_ms"] = (double)worst_cpu * 1e-6;
		state.counters["waited"] = (double)waited;
		state.counters["worst_wake_ms"] = (double)worst_wake * 1e-6;
		state.counters["preempted"] = (double)preempted;
		state.counters["callbacks"] = (double)(count - WARM_UP);
		state.counters["worst_ms"] = (double)worst * 1e-6;
		state.counters["period_ms"] = (double)period * 1e-6;
		state.counters["composites"] = (double)composites.load();
	}
	key[KEY_LIVE_SYNTH] = 0;
	key[KEY_LOOP_PLAYBACK] = 0;
	fill_engine_inputs();
}
BENCHMARK(BM_LivePlaybackWhilePainting)
    ->ArgsProduct({{30}, {0, 1}})
    ->ArgNames({"seconds", "whole"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- Through the frame ----

std::atomic<int64_t> played{0}, silent{0}, last_sound_ns{0}, longest_gap_ns{0}, period_ns{0};
vn_audio_callback_t device_callback = nullptr;

// The time since the last sound beyond the period it lasted, kept when it is the longest.
void note_gap(int64_t t)
{
	const int64_t gap = t - last_sound_ns.load() - period_ns.load();
	if (gap > longest_gap_ns.load()) longest_gap_ns = gap;
}

// The program's callback, then a look at what it played and when.
void counting_callback(void *userdata, uint8_t *stream, int len)
{
	device_callback(userdata, stream, len);
	const int64_t t = now_ns();
	const float *x = (const float *)stream;
	bool loud = false;
	for (int i = 0; i < len / (int)sizeof(float) && !loud; i++) loud = x[i] != 0.f;
	played++;
	if (!loud)
	{
		silent++;
		return;
	}
	note_gap(t);
	last_sound_ns = t;
}

uint32_t counting_opener(const char *name, int rate, int samples, vn_audio_callback_t callback, void *userdata,
                         int allow_any_change, vn_audio_spec_t *want, vn_audio_spec_t *have)
{
	device_callback = callback;
	return vn_audio_open_float_stereo(name, rate, samples, counting_callback, userdata, allow_any_change, want,
	                                  have);
}

void BM_FramePaintingDropouts(benchmark::State &state)
{
	const double seconds = (double)state.range(0);
	const int loaded = (int)state.range(1);
	audio_opener = counting_opener; // before the frame opens its device
	frame_t *f = playing_frame();
	if (!f || device_callback == nullptr) return state.SkipWithError("no playing document");
	mouse_function = TOOL_WHITE;
	const int x0 = f->doc.view_x + 20, y0 = f->doc.view_y + f->menu_bar_h + 20;
	const int w = f->doc.view_w - 40, h = f->doc.view_h - 40;
	for (auto _ : state)
	{
		std::atomic<int> stop{0};
		std::vector<std::thread> spinners;
		for (unsigned i = 0; loaded && i < std::thread::hardware_concurrency(); i++)
			spinners.emplace_back(
			    [&]
			    {
				    volatile uint64_t x = 0;
				    while (!stop.load(std::memory_order_relaxed)) x = x + 1;
			    });
		const int64_t period = (int64_t)SOUND_BUFFERLEN * 1000000000 / SOUND_SAMPLERATE;
		period_ns = period;
		silent = 0;
		const int64_t played0 = played.load();
		int64_t strokes = 0, i = 0;
		const int64_t t0 = now_ns();
		last_sound_ns = t0 - period; // the run starts with a buffer due
		longest_gap_ns = 0;
		while ((double)(now_ns() - t0) < seconds * 1e9)
		{
			// a stroke of 20 frames, then frames until it has ended and the restart has run
			queue_pointer(VN_EV_MOTION, x0 + (int)((i * 37) % w), y0 + (int)((i * 11) % h));
			frame_run(f);
			queue_pointer(VN_EV_BUTTON_DOWN, pointer_x, pointer_y);
			for (int k = 0; k < 20; k++, i++)
			{
				queue_pointer(VN_EV_MOTION, x0 + (int)((i * 7) % w), y0 + (int)((i * 3) % h));
				frame_run(f);
			}
			queue_pointer(VN_EV_BUTTON_UP, pointer_x, pointer_y);
			for (int k = 0; k < 5000 && (k < 2 || f->stroke.tool != 0 || f->doc.redraw_state != 0); k++)
				frame_run(f);
			strokes++;
		}
		const int64_t t1 = now_ns();
		note_gap(t1);
		stop = 1;
		for (std::thread &t : spinners) t.join();
		state.counters["due"] = (double)((t1 - t0) / period);
		state.counters["silent"] = (double)silent.load();
		state.counters["longest_gap_ms"] = (double)longest_gap_ns.load() * 1e-6;
		state.counters["buffers"] = (double)(played.load() - played0);
		state.counters["strokes"] = (double)strokes;
		state.counters["playing"] = f->snd.stopped ? 0. : 1.;
	}
}
BENCHMARK(BM_FramePaintingDropouts)
    ->ArgsProduct({{20}, {0, 1}})
    ->ArgNames({"seconds", "loaded"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
