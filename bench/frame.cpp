// The editor's frame, headless at 1920 x 1080: an idle frame (nothing changed, nothing presented) beyond its 1 ms
// sleep, and its processor time (cpu_us: the main thread's, process_cpu_us: every thread's, per frame), a frame
// that draws and presents everything, the plain copy of the frame's bytes to compare with, and the frames while a
// 3-minute sound plays live and the pointer paints on it (median and 99th percentile), the frames while the live
// noise loop is rebuilt and while sounds are analysed, and the share of a core the loop takes while it waits for
// input, with and without a dialog open.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "app/ui/overlays.h"
#include "app/ui/view_render.h"
#include "app/ui/window.h"
#include "app/main/frame.h"
#include "app/main/frame_strokes.h"
#include "bench/playing_frame.h"
#include "app/document/front_end.h"
#include "app/engine/analysis.h"
#include "app/engine/live_noise.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/files/sound_write.h"

// Processor time in seconds of the whole process (the calling thread's is get_thread_time_hr).
static double process_cpu_s(void)
{
	rusage u;
	getrusage(RUSAGE_SELF, &u);
	return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
	       1e-6 * (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Per-frame processor time counters over the frames since (thread0, process0).
static void cpu_counters(benchmark::State &state, double thread0, double process0)
{
	const double n = state.iterations() > 0 ? (double)state.iterations() : 1.;
	state.counters["cpu_us"] = (get_thread_time_hr() - thread0) * 1e6 / n;
	state.counters["process_cpu_us"] = (process_cpu_s() - process0) * 1e6 / n;
}

// The median, 99th percentile and longest of frames of ms milliseconds, and the share over 33 ms.
static void frame_ms_counters(benchmark::State &state, std::vector<double> &ms)
{
	std::sort(ms.begin(), ms.end());
	if (ms.empty()) return;
	state.counters["median_ms"] = ms[ms.size() / 2];
	state.counters["p99_ms"] = ms[std::min(ms.size() - 1, (size_t)(0.99 * (double)ms.size()))];
	state.counters["max_ms"] = ms.back();
	state.counters["over_33ms"] =
	    (double)(ms.end() - std::upper_bound(ms.begin(), ms.end(), 33.)) / (double)ms.size();
}

// The i-th of frames with the pointer moving over the view from (x0, y0): its ms beyond the 1 ms sleep into ms.
static void pointer_frame(benchmark::State &state, frame_t *f, int x0, int y0, int64_t i, std::vector<double> *ms)
{
	queue_pointer(VN_EV_MOTION, x0 + (int)((i * 7) % 400), y0 + (int)((i * 3) % 200));
	const double t0 = get_time_hr();
	frame_run(f);
	const double t = get_time_hr() - t0 - 0.001;
	ms->push_back(t * 1e3);
	state.SetIterationTime(t > 0 ? t : 1e-9);
}

static void BM_frame_idle(benchmark::State &state)
{
	frame_t *f = bench_frame();
	if (!f) return state.SkipWithError("no start-up");
	frame_run(f);
	const double c0 = get_thread_time_hr(), p0 = process_cpu_s();
	for (auto _ : state)
	{
		const double t0 = get_time_hr();
		frame_run(f);
		state.SetIterationTime(get_time_hr() - t0 - 0.001 > 0 ? get_time_hr() - t0 - 0.001 : 1e-9);
	}
	cpu_counters(state, c0, p0);
	state.counters["presented"] = (double)f->presented;
}
BENCHMARK(BM_frame_idle)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The share of a core the editor's loop takes while it waits for input, with no dialog (0), with About open (1)
// and with the console open (2): the process's processor time over that time plus the waits the frames chose
// (the real loop waits that long for an event; headless frames sleep 1 ms instead).
static void BM_frame_waiting_cpu(benchmark::State &state)
{
	frame_t *f = bench_frame();
	if (!f) return state.SkipWithError("no start-up");
	const int dialog = state.range(0) == 1 ? KEY_ABOUT_DIALOG : state.range(0) == 2 ? KEY_CONSOLE : -1;
	if (dialog >= 0) key[dialog] = 1;
	for (int i = 0; i < 10; i++) frame_run(f); // the dialog's first frames
	const double p0 = process_cpu_s();
	double waits = 0.;
	for (auto _ : state)
	{
		const double t0 = get_time_hr();
		frame_run(f);
		waits += f->wait_ms * 1e-3;
		state.SetIterationTime(get_time_hr() - t0);
	}
	const double cpu = process_cpu_s() - p0;
	state.counters["cpu_percent"] = 100. * cpu / (cpu + waits);
	state.counters["wait_ms"] = state.iterations() ? 1e3 * waits / (double)state.iterations() : 0.;
	if (dialog >= 0) key[dialog] = 0;
	for (int i = 0; i < 3; i++) frame_run(f);
}
BENCHMARK(BM_frame_waiting_cpu)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

static void BM_frame_full_redraw(benchmark::State &state)
{
	frame_t *f = bench_frame();
	if (!f) return state.SkipWithError("no start-up");
	for (auto _ : state)
	{
		f->screen_dirty = 1;
		frame_draw(f);
		frame_present(f);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)SCRN_W * SCRN_H * 4);
}
BENCHMARK(BM_frame_full_redraw)->Unit(benchmark::kMicrosecond);

static void BM_frame_bytes_copy(benchmark::State &state)
{
	frame_t *f = bench_frame();
	if (!f) return state.SkipWithError("no start-up");
	for (auto _ : state)
	{
		memcpy(sfb1, sfb0, (size_t)SCRN_W * SCRN_H * 4);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)SCRN_W * SCRN_H * 4);
}
BENCHMARK(BM_frame_bytes_copy)->Unit(benchmark::kMicrosecond);

// ---- Playing and painting ----

// Frames while the sound plays and the white spray is dragged across the view, in ms beyond the 1 ms sleep.
static void BM_frame_playing_painting(benchmark::State &state)
{
	frame_t *f = playing_frame();
	if (!f) return state.SkipWithError("no playing document");
	mouse_function = TOOL_WHITE;
	const int x0 = f->doc.view_x + 20, y0 = f->doc.view_y + f->menu_bar_h + 20;
	const int w = f->doc.view_w - 40, h = f->doc.view_h - 40;
	queue_pointer(VN_EV_MOTION, x0, y0);
	frame_run(f);
	queue_pointer(VN_EV_BUTTON_DOWN, x0, y0);
	std::vector<double> ms;
	int64_t i = 0, stroke_frames = 0;
	const double c0 = get_thread_time_hr(), p0 = process_cpu_s();
	for (auto _ : state)
	{
		queue_pointer(VN_EV_MOTION, x0 + (int)((i * 7) % w), y0 + (int)((i * 3) % h));
		const double t0 = get_time_hr();
		frame_run(f);
		const double t = get_time_hr() - t0 - 0.001;
		ms.push_back(t * 1e3);
		state.SetIterationTime(t > 0 ? t : 1e-9);
		stroke_frames += key[KEY_STROKE].load() != 0;
		i++;
	}
	cpu_counters(state, c0, p0);
	queue_pointer(VN_EV_BUTTON_UP, x0, y0);
	for (int k = 0; k < 50; k++) frame_run(f);
	frame_ms_counters(state, ms);
	state.counters["painting"] = (double)stroke_frames / (double)(i > 0 ? i : 1);
	state.counters["playing"] = f->snd.stopped ? 0. : 1.;
}
BENCHMARK(BM_frame_playing_painting)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Frames while the live noise loop is rebuilt again and again (as a change of the frequency range asks) and the
// pointer moves over the view, in ms beyond the 1 ms sleep (median, 99th percentile, longest), with the builds'
// mean seconds. Arg: the loop's workers (0: as the editor chooses, every usable core; 1: one). Run it under
// taskset -c 0,1 for a machine of two cores.
static void BM_frame_during_loop_build(benchmark::State &state)
{
	frame_t *f = playing_frame();
	if (!f) return state.SkipWithError("no playing document");
	live_noise_workers = (int)state.range(0);
	const int x0 = f->doc.view_x + 20, y0 = f->doc.view_y + f->menu_bar_h + 20;
	std::vector<double> ms;
	double build_started = 0., build_s = 0.;
	int builds = 0, workers = live_noise_worker_count();
	int64_t i = 0;
	for (auto _ : state)
	{
		if (!live_noise_preparing.load())
		{
			if (build_started > 0.) build_s += get_time_hr() - build_started, builds++;
			end_sound_threads(&f->snd);
			live_noise_rebuild(&f->snd, NULL);
			build_started = get_time_hr();
		}
		pointer_frame(state, f, x0, y0, i++, &ms);
	}
	while (live_noise_preparing.load()) frame_run(f);
	live_noise_workers = 0;
	frame_ms_counters(state, ms);
	state.counters["workers"] = workers;
	state.counters["build_s"] = builds ? build_s / builds : 0.;
}
BENCHMARK(BM_frame_during_loop_build)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3000);

// Frames while sounds are analysed one after another on a thread a step below the window (as a file opens) and
// the pointer moves over the view, in ms beyond the 1 ms sleep (median, 99th percentile, longest, share over
// 33 ms). Arg: the analysis' threads (0: as the engine chooses, the physical cores the process may run on; else
// that many). Run it under taskset -c 0,1 beside two busy processes for two busy cores.
static void BM_frame_during_analysis(benchmark::State &state)
{
	frame_t *f = playing_frame();
	if (!f) return state.SkipWithError("no playing document");
	anal_threads = (int)state.range(0);
	const int rate = 44100, n = 30 * rate;
	std::vector<float> x((size_t)n);
	for (int i = 0; i < n; i++) x[(size_t)i] = (float)(0.5 * sin(2. * M_PI * 440. * i / rate));
	std::atomic<bool> stop{false};
	std::atomic<int> analyses{0};
	std::thread analysing(
	    [&]()
	    {
		    vn_thread_set_priority_background();
		    while (!stop.load())
		    {
			    int width = 0;
			    float **rows = anal(x.data(), n, rate, &width, 571, 0, 20000.f / rate, 100.f / rate,
			                        27.5f / rate, 60.f, 24.f, 100.f, 2.f);
			    if (rows) free_2d(rows, 1);
			    analyses++;
		    }
	    });
	const int x0 = f->doc.view_x + 20, y0 = f->doc.view_y + f->menu_bar_h + 20;
	std::vector<double> ms;
	int64_t i = 0;
	for (auto _ : state)
	{
		pointer_frame(state, f, x0, y0, i++, &ms);
	}
	stop = true;
	analysing.join();
	state.counters["threads"] = anal_threads_used.load();
	state.counters["analyses"] = analyses.load();
	anal_threads = 0;
	frame_ms_counters(state, ms);
}
BENCHMARK(BM_frame_during_analysis)->Arg(0)->Arg(8)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3000);

// An idle frame while the sound plays live: nothing moves but the play position.
static void BM_frame_playing_idle(benchmark::State &state)
{
	frame_t *f = playing_frame();
	if (!f) return state.SkipWithError("no playing document");
	std::vector<double> ms;
	const double c0 = get_thread_time_hr(), p0 = process_cpu_s();
	for (auto _ : state)
	{
		const double t0 = get_time_hr();
		frame_run(f);
		const double t = get_time_hr() - t0 - 0.001;
		ms.push_back(t * 1e3);
		state.SetIterationTime(t > 0 ? t : 1e-9);
	}
	cpu_counters(state, c0, p0);
	frame_ms_counters(state, ms);
}
BENCHMARK(BM_frame_playing_idle)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);
