// Antialiased drawing into a 1920 x 1080 16-bit linear plane: thin lines (lines and touched pixels per second)
// against filling as many pixels through the rectangle's interior and with memset, filled rectangles and discs
// (pixels per second), and a GUI-like frame of mixed primitives (microseconds per frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "vantorlib/graphics/draw_circle.h"
#include "vantorlib/graphics/draw_line.h"
#include "vantorlib/graphics/draw_primitives.h"
#include "vantorlib/graphics/draw_rect.h"
#include "vantorlib/graphics/framebuffer.h"

#include "gui_like_frame.h"

static const int W = 1920, H = 1080;
static const lrgb_t colour = {3000, 2000, 1000, 4000};

// The benchmark's framebuffer, made current for the calling thread.
static framebuffer_t *bench_frame()
{
	static framebuffer_t f = init_framebuffer(xyi(W, H), xyi(0, 0), RASTER_MODE_LRGB);
	fb = &f;
	return &f;
}

static int64_t touched;
static void blend_count(lrgb_t *, lrgb_t, int32_t) { touched++; }

static std::vector<bench_seg_t> make_lines(double len, int n) { return bench_make_lines(W, H, len, n); }

static void thin_lines(benchmark::State &state)
{
	bench_frame();
	const double len = (double)state.range(0);
	auto lines = make_lines(len, 1000);
	touched = 0;
	for (auto &l : lines) draw_line_thin_lrgb(l.p1, l.p2, 0.8, colour, blend_count, 1);
	const int64_t per_pass = touched;

	for (auto _ : state)
		for (auto &l : lines) draw_line_thin_lrgb(l.p1, l.p2, 0.8, colour, blend_add, 1);
	state.SetItemsProcessed(state.iterations() * (int64_t)lines.size());
	state.counters["pixels/s"] =
	    benchmark::Counter((double)per_pass * state.iterations(), benchmark::Counter::kIsRate);
	state.counters["pixels/line"] = (double)per_pass / lines.size();
}
BENCHMARK(thin_lines)->Arg(10)->Arg(400);

// As many pixels as a pass of 1000 lines of the given length touches, filled through the rectangle's
// interior (one blend per pixel at constant weight) and with memset.
static int64_t line_pass_pixels(double len)
{
	bench_frame();
	auto lines = make_lines(len, 1000);
	touched = 0;
	for (auto &l : lines) draw_line_thin_lrgb(l.p1, l.p2, 0.8, colour, blend_count, 1);
	return touched;
}

static void rect_interior_fill(benchmark::State &state)
{
	bench_frame();
	const int64_t n = line_pass_pixels((double)state.range(0));
	// in pieces of at most 1800 x 1000 pixels, the frame's inner part
	const int pieces = (int)((n + 1799999) / 1800000);
	const double per = (double)n / pieces, wd = fmin(1800., sqrt(per * 1.8));
	rect_t box = rect(xy(50, 40), xy(50 + wd - 1, 40 + per / wd - 1));
	for (auto _ : state)
		for (int i = 0; i < pieces; i++) draw_rect_full_lrgb(box, 0.8, colour, blend_add, 1);
	state.counters["pixels/s"] = benchmark::Counter((double)n * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(rect_interior_fill)->Arg(10)->Arg(400);

static void memset_fill(benchmark::State &state)
{
	framebuffer_t *f = bench_frame();
	const int64_t n = line_pass_pixels((double)state.range(0));
	const int64_t plane = (int64_t)W * H;
	for (auto _ : state)
	{
		for (int64_t done = 0; done < n; done += plane)
			memset(f->r.lrgb, 0, (size_t)(n - done < plane ? n - done : plane) * sizeof(lrgb_t));
		benchmark::ClobberMemory();
	}
	state.counters["pixels/s"] = benchmark::Counter((double)n * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(memset_fill)->Arg(10)->Arg(400);

static void filled_rects(benchmark::State &state)
{
	bench_frame();
	const double side = 2. * (double)state.range(0);
	uint32_t s = 5;
	std::vector<rect_t> boxes(200);
	for (auto &b : boxes)
	{
		xy_t p = xy(5 + bench_rnd(s) * (W - side - 10), 5 + bench_rnd(s) * (H - side - 10));
		b = rect(p, xy(p.x + side, p.y + side));
	}
	touched = 0;
	for (auto &b : boxes) draw_rect_full_lrgb(b, 0.8, colour, blend_count, 1);
	const int64_t per_pass = touched;
	for (auto _ : state)
		for (auto &b : boxes) draw_rect_full_lrgb(b, 0.8, colour, blend_add, 1);
	state.counters["pixels/s"] =
	    benchmark::Counter((double)per_pass * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(filled_rects)->Arg(10)->Arg(100);

static void discs(benchmark::State &state)
{
	bench_frame();
	const double R = (double)state.range(0);
	uint32_t s = 9;
	std::vector<xy_t> c(200);
	for (auto &p : c) p = xy(R + 5 + bench_rnd(s) * (W - 2 * R - 10), R + 5 + bench_rnd(s) * (H - 2 * R - 10));
	touched = 0;
	for (auto &p : c) draw_circle_lrgb(0, colour, blend_count, p.x, p.y, R, 0.8, 1);
	const int64_t per_pass = touched;
	for (auto _ : state)
		for (auto &p : c) draw_circle_lrgb(0, colour, blend_add, p.x, p.y, R, 0.8, 1);
	state.counters["pixels/s"] =
	    benchmark::Counter((double)per_pass * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(discs)->Arg(10)->Arg(100);

// 2000 lines, 200 rectangles, 100 discs and 50 arcs of GUI sizes.
static void gui_frame(benchmark::State &state)
{
	bench_frame();
	const gui_like_frame_t f = make_gui_like_frame(W, H);
	for (auto _ : state) draw_gui_like_frame(f, colour);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(gui_frame)->Unit(benchmark::kMicrosecond);
