// The draw queue at 1920 x 1080: the GUI-like frame recorded as entries directly and through the recording queue
// (entries per second, microseconds per frame) against drawing it directly, and compiling 10,000 entries into the
// sectors' lists (microseconds).
#include <benchmark/benchmark.h>

#include <cstring>

#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/drawq_shapes.h"
#include "vantorlib/graphics/drawq_thread.h"
#include "vantorlib/graphics/framebuffer.h"

#include "gui_like_frame.h"

static const int W = 1920, H = 1080;
static const lrgb_t colour = {3000, 2000, 1000, 4000};

// A framebuffer of the benchmark's size in the given mode, made current for the calling thread.
static framebuffer_t *queue_frame(int use_drawq, int use_dqnq)
{
	static framebuffer_t frames[3];
	framebuffer_t *f = &frames[use_drawq ? 1 + use_dqnq : 0];
	fb = f;
	if (f->w == 0)
	{
		if (use_drawq == 0)
			*f = init_framebuffer(xyi(W, H), xyi(0, 0), RASTER_MODE_LRGB);
		else
		{
			f->w = W, f->h = H, f->maxdim = xyi(W, H);
			f->use_drawq = use_drawq, f->use_dqnq = use_dqnq;
			drawq_alloc();
		}
	}
	return f;
}

static void direct(benchmark::State &state)
{
	framebuffer_t *f = queue_frame(0, 0);
	const gui_like_frame_t g = make_gui_like_frame(W, H);
	for (auto _ : state)
	{
		draw_gui_like_frame(g, colour);
		memset(f->r.lrgb, 0, (size_t)W * H * sizeof(lrgb_t));
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(direct)->Unit(benchmark::kMicrosecond);

static void recorded(benchmark::State &state)
{
	const int dqnq = (int)state.range(0);
	framebuffer_t *f = queue_frame(2, dqnq);
	const gui_like_frame_t g = make_gui_like_frame(W, H);
	int64_t entries = 0;
	for (auto _ : state)
	{
		draw_gui_like_frame(g, colour);
		if (dqnq) dqnq_drain_wait();
		entries += f->entry_count;
		drawq_reinit();
	}
	state.counters["entries/s"] = benchmark::Counter((double)entries, benchmark::Counter::kIsRate);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(recorded)->Arg(0)->Arg(1)->ArgName("dqnq")->Unit(benchmark::kMicrosecond)->UseRealTime();

static void compile_lists(benchmark::State &state)
{
	framebuffer_t *f = queue_frame(2, 0);
	drawq_reinit();
	uint32_t s = 5;
	const frgb_t c = {0.1f, 0.2f, 0.3f, 1.f};
	for (int i = 0; i < 10000; i++)
	{
		const double x = bench_rnd(s) * W, y = bench_rnd(s) * H;
		if (i % 2)
			draw_point_dq(x, y, 1, c, 1);
		else
			draw_line_thin_dq(xy(x, y), xy(x + bench_rnd(s) * 80 - 40, y + bench_rnd(s) * 80 - 40), 0.8, c,
			                  1);
	}
	for (auto _ : state) drawq_compile_lists();
	state.counters["entries"] = f->entry_count;
	state.counters["list words"] = f->entry_list_size;
	drawq_reinit();
}
BENCHMARK(compile_lists)->Unit(benchmark::kMicrosecond);
