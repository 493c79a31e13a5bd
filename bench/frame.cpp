// The editor's frame, headless at 1920 x 1080: an idle frame (nothing changed, nothing presented) beyond its 1 ms
// sleep, and its processor time (cpu_us: the main thread's, process_cpu_us: every thread's, per frame), a frame
// that draws and presents everything, the plain copy of the frame's bytes to compare with, and the frames while a
// 3-minute sound plays live and the pointer paints on it (median and 99th percentile), and the share of a core
// the loop takes while it waits for input, with and without a dialog open.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "app/ui/overlays.h"
#include "app/ui/view_render.h"
#include "app/ui/window.h"
#include "app/main/frame.h"
#include "app/main/frame_strokes.h"
#include "app/document/front_end.h"
#include "app/engine/live_noise.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/files/sound_write.h"

// Processor time in seconds: of the calling thread, and of the whole process.
static double thread_cpu_s(void)
{
	timespec t;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}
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
	state.counters["cpu_us"] = (thread_cpu_s() - thread0) * 1e6 / n;
	state.counters["process_cpu_us"] = (process_cpu_s() - process0) * 1e6 / n;
}

static frame_t *bench_frame()
{
	static frame_t *f = nullptr;
	if (f) return f;
	char exe[PATH_MAX] = "";
	const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
	if (n > 0) exe[n] = 0;
	std::string dir(exe);
	dir = dir.substr(0, dir.rfind('/'));
	setenv("GLIMMERQUILL_RESOURCES", (dir + "/../resources").c_str(), 0);
	char home[] = "/tmp/gq-bench-XXXXXX";
	if (!mkdtemp(home)) return nullptr;
	setenv("HOME", home, 1);
	setenv("XDG_DATA_HOME", home, 1);
	setenv("SDL_AUDIODRIVER", "dummy", 1);
	SCRN_W = 1920;
	SCRN_H = 1080;
	f = new frame_t;
	static char name[] = "glimmerquill";
	static char *argv[] = {name, nullptr};
	if (frame_startup_headless(f, 1, argv) != 0) return nullptr;
	frame_run(f); // the first frame lays out and draws
	return f;
}

static void BM_frame_idle(benchmark::State &state)
{
	frame_t *f = bench_frame();
	if (!f) return state.SkipWithError("no start-up");
	frame_run(f);
	const double c0 = thread_cpu_s(), p0 = process_cpu_s();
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

// The share of a core the editor's loop takes while it waits for input, with no dialog (0) and with About open (1):
// the process's processor time over that time plus the waits the frames chose (the real loop waits that long for
// an event; headless frames sleep 1 ms instead).
static void BM_frame_waiting_cpu(benchmark::State &state)
{
	frame_t *f = bench_frame();
	if (!f) return state.SkipWithError("no start-up");
	key[KEY_ABOUT_DIALOG] = (int)state.range(0);
	for (int i = 0; i < 5; i++) frame_run(f); // the dialog's first frames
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
	key[KEY_ABOUT_DIALOG] = 0;
	for (int i = 0; i < 3; i++) frame_run(f);
}
BENCHMARK(BM_frame_waiting_cpu)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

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

static std::deque<vn_event_t> queued; // the synthetic events of the next frames
static int pointer_x, pointer_y;      // the synthetic pointer in the window, which sits at the desktop's origin

static uint32_t synthetic_mouse_state(int *x, int *y)
{
	*x = pointer_x;
	*y = pointer_y;
	return 0;
}

static recti_t synthetic_window_rect(void)
{
	return recti_t{{0, 0}, {SCRN_W - 1, SCRN_H + frame_main->menu_bar_h - 1}};
}

static int queued_poll(frame_t *f, vn_event_t *ev)
{
	if (queued.empty()) return 0;
	*ev = queued.front();
	queued.pop_front();
	return 1;
}

static void queue_pointer(int type, int x, int y)
{
	pointer_x = x;
	pointer_y = y;
	vn_event_t ev{};
	ev.type = type;
	ev.x = x;
	ev.y = y;
	ev.button = 1;
	ev.clicks = 1;
	queued.push_back(ev);
}

// The bench frame with a 3-minute sound opened (its noise and the test tones of the analysis benchmark), playing in
// live synthesis; NULL when it could not be set up.
static frame_t *playing_frame()
{
	static frame_t *ready = nullptr;
	if (ready) return ready;
	frame_t *f = bench_frame();
	if (!f) return nullptr;
	const int rate = 44100, n = 180 * rate;
	std::vector<float> x(n);
	uint32_t r = 7;
	for (int i = 0; i < n; i++)
	{
		r = r * 1664525u + 1013904223u;
		const double t = (double)i / rate;
		x[i] = (float)(0.3 * sin(2. * M_PI * 440. * t) + 0.1 * ((double)r / 4294967296. - 0.5));
	}
	const std::string path = std::string(getenv("HOME")) + "/three_minutes.wav";
	if (save_sound_fl32_file(path.c_str(), x.data(), n, 1, rate) != 1) return nullptr;
	f->open_file(f, path.c_str());
	const double t0 = get_time_hr();
	while ((f->doc.image == NULL || f->doc.width < 10000 || live_noise_preparing.load() ||
	        f->snd.live_noise == NULL) &&
	       get_time_hr() - t0 < 120.)
		frame_run(f);
	if (f->doc.image == NULL || f->doc.width < 10000) return nullptr;
	if (!key[KEY_LIVE_SYNTH]) key[KEY_LIVE_SYNTH_REQ] = 1;
	key[KEY_LOOP_PLAYBACK_REQ] = 1;
	key[KEY_PLAY_PAUSE] = 1;
	for (int i = 0; i < 20; i++) frame_run(f);
	if (f->snd.stopped || !key[KEY_LIVE_SYNTH]) return nullptr;
	f->poll_event = queued_poll;
	input_sys.global_mouse_state = synthetic_mouse_state;
	input_sys.window_rect = synthetic_window_rect;
	fb->w = SCRN_W; // the window a headless frame has not got, for the pointer's conversions
	fb->h = SCRN_H + f->menu_bar_h;
	calc_screen_limits(&zc);
	ready = f;
	atexit([]() { frame_shutdown(ready); }); // the audio, the loader and the waveform worker end before exit
	return f;
}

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
	const double c0 = thread_cpu_s(), p0 = process_cpu_s();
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
	std::sort(ms.begin(), ms.end());
	if (!ms.empty())
	{
		state.counters["median_ms"] = ms[ms.size() / 2];
		state.counters["p99_ms"] = ms[std::min(ms.size() - 1, (size_t)(0.99 * (double)ms.size()))];
	}
	state.counters["painting"] = (double)stroke_frames / (double)(i > 0 ? i : 1);
	state.counters["playing"] = f->snd.stopped ? 0. : 1.;
}
BENCHMARK(BM_frame_playing_painting)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// An idle frame while the sound plays live: nothing moves but the play position.
static void BM_frame_playing_idle(benchmark::State &state)
{
	frame_t *f = playing_frame();
	if (!f) return state.SkipWithError("no playing document");
	std::vector<double> ms;
	const double c0 = thread_cpu_s(), p0 = process_cpu_s();
	for (auto _ : state)
	{
		const double t0 = get_time_hr();
		frame_run(f);
		const double t = get_time_hr() - t0 - 0.001;
		ms.push_back(t * 1e3);
		state.SetIterationTime(t > 0 ? t : 1e-9);
	}
	cpu_counters(state, c0, p0);
	std::sort(ms.begin(), ms.end());
	if (!ms.empty())
	{
		state.counters["median_ms"] = ms[ms.size() / 2];
		state.counters["p99_ms"] = ms[std::min(ms.size() - 1, (size_t)(0.99 * (double)ms.size()))];
	}
}
BENCHMARK(BM_frame_playing_idle)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);
