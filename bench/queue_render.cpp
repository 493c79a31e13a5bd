// Rendering a recorded frame at 1920 x 1080: the GUI-like frame by the software renderer (one worker) and by the
// OpenCL kernel (on whatever device VN_OPENCL_DEVICE allows), against the direct back-ends drawing it plus
// convert_linear_rgb_to_srgb; an empty frame, which costs only clearing, against a memset of the output.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "vantorlib/graphics/drawq.h"
#include "vantorlib/graphics/drawq_soft.h"
#include "vantorlib/graphics/opencl_context.h"
#include "vantorlib/graphics/opencl_wrap.h"
#include "vantorlib/graphics/screen_convert.h"

#include "gui_like_frame.h"

static const int W = 1920, H = 1080;
static const lrgb_t colour = {3000, 2000, 1000, 4000};

// Builds a mode's frame on the first call and keeps it in a static slot; later calls only point fb
// at it again, so benchmarks can switch modes in any order.
static framebuffer_t *queue_frame(int mode)
{
	static framebuffer_t frames[3];
	framebuffer_t *f = &frames[mode];
	fb = f;
	// A non-zero width marks the slot as built. It is set before OpenCL starts, so a call after a
	// failed start returns the frame and not NULL; opencl() therefore tests data_cl as well.
	if (f->w) return f;
	if (mode == 0)
	{
		*f = init_framebuffer(xyi(W, H), xyi(0, 0), RASTER_MODE_LRGB);
		f->r.srgb = (srgb_t *)calloc((size_t)W * H, sizeof(srgb_t));
		return f;
	}
	// init_fb_cl and drawq_alloc take no arguments, so fb, the size and the mode have to be in
	// place before they run.
	f->w = W, f->h = H, f->maxdim = xyi(W, H);
	f->use_drawq = mode;
	f->r.srgb = (srgb_t *)calloc((size_t)W * H, sizeof(srgb_t));
	if (mode == 1 && init_fb_cl() != 0) return NULL;
	drawq_alloc();
	return f;
}

static void direct_and_convert(benchmark::State &state)
{
	framebuffer_t *f = queue_frame(0);
	const gui_like_frame_t g = make_gui_like_frame(W, H);
	for (auto _ : state)
	{
		// The clearing is timed on purpose: rendering a queue includes it too.
		memset(f->r.lrgb, 0, (size_t)W * H * sizeof(lrgb_t));
		draw_gui_like_frame(g, colour);
		convert_linear_rgb_to_srgb(0);
	}
	state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(direct_and_convert)->Unit(benchmark::kMillisecond)->UseRealTime();

static void software(benchmark::State &state)
{
	queue_frame(2);
	const gui_like_frame_t g = make_gui_like_frame(W, H);
	const int empty = (int)state.range(0);
	for (auto _ : state)
	{
		if (!empty) draw_gui_like_frame(g, colour);
		drawq_run();
		// Waits for the worker inside the loop, so that each iteration holds one whole render.
		drawq_soft_finish();
	}
	state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
// Wall time, because the rendering runs on a worker whose CPU time the calling thread does not
// show.
BENCHMARK(software)->Arg(0)->Arg(1)->ArgName("empty")->Unit(benchmark::kMillisecond)->UseRealTime();

static void opencl(benchmark::State &state)
{
	framebuffer_t *f = queue_frame(1);
	if (f == NULL || f->data_cl == NULL)
	{
		state.SkipWithError("no OpenCL device");
		return;
	}
	const gui_like_frame_t g = make_gui_like_frame(W, H);
	for (auto _ : state)
	{
		draw_gui_like_frame(g, colour);
		drawq_run();
		// Blocks until the device has finished all queued commands; without it only the submission
		// would be timed.
		clFinish_wrap(f->clctx.command_queue);
	}
	state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(opencl)->Unit(benchmark::kMillisecond)->UseRealTime();

static void memset_output(benchmark::State &state)
{
	framebuffer_t *f = queue_frame(0);
	for (auto _ : state)
	{
		memset(f->r.srgb, 0, (size_t)W * H * sizeof(srgb_t));
		// Makes the compiler treat the memory as read, so it cannot drop the memset.
		benchmark::ClobberMemory();
	}
	state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(memset_output)->Unit(benchmark::kMillisecond);
