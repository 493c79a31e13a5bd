// The editor's frame, headless at 1920 x 1080: an idle frame (nothing changed, nothing presented) beyond its 1 ms
// sleep, a frame that draws and presents everything, and the plain copy of the frame's bytes to compare with.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "app/gui/view_render.h"
#include "app/gui/window.h"
#include "app/main/frame.h"
#include "app/main/globals.h"
#include "vantorlib/core/timing.h"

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
	for (auto _ : state)
	{
		const double t0 = get_time_hr();
		frame_run(f);
		state.SetIterationTime(get_time_hr() - t0 - 0.001 > 0 ? get_time_hr() - t0 - 0.001 : 1e-9);
	}
	state.counters["presented"] = (double)f->presented;
}
BENCHMARK(BM_frame_idle)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
