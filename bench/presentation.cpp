// Presenting a 1920 x 1080 frame through the window in each drawing mode (0 direct, 2 software queue, 1 OpenCL
// queue on whatever device VN_OPENCL_DEVICE allows), on SDL's dummy (headless) driver with the software renderer:
// - frame: the GUI-like frame drawn, then sdl_flip_fb (direct: conversion, upload, present; queues: the previous
//   frame shown while this one renders);
// - image: the editor's path, an sRGB picture handed to sdl_flip_fb_srgb (direct: a copy into the texture; queues:
//   the picture under the queue, rendered and shown before the call returns).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/sdl_window.h"
#include "vantorlib/gui/zoom.h"
#include "vantorlib/platform/sdl_window.h"

#include "gui_like_frame.h"

static const int W = 1920, H = 1080;
static const lrgb_t colour = {3000, 2000, 1000, 4000};

// A window of W x H in mode; 0 when the mode or the size could not be had.
static int open_window(benchmark::State &state, int mode)
{
	setenv("SDL_VIDEODRIVER", "dummy", 0);
	setenv("SDL_RENDER_DRIVER", "software", 0);
	fb = &fbs;
	fbs.use_drawq = mode;
	if (sdl_graphics_init_full("bench", xyi(W, H), xyi(0, 0), 0) != 1 || fbs.use_drawq != mode || fbs.w != W ||
	    fbs.h != H)
	{
		state.SkipWithError("the window could not be had in this mode at 1920 x 1080");
		return 0;
	}
	zc = init_zoom(NULL, 0.8);
	calc_screen_limits(&zc);
	return 1;
}

static void close_window(void)
{
	sdl_quit_actions();
	free_raster(&fbs.r);
	fbs.pixel_ratio = fbs.new_pixel_ratio = 0;
	fbs.w = fbs.h = 0;
	fbs.use_drawq = 0;
	fbs.maxdim = xyi(0, 0);
}

static void counters(benchmark::State &state)
{
	state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
	state.counters["pixels/s"] =
	    benchmark::Counter((double)state.iterations() * W * H, benchmark::Counter::kIsRate);
}

static void frame(benchmark::State &state)
{
	if (!open_window(state, (int)state.range(0))) return;
	const gui_like_frame_t g = make_gui_like_frame(W, H);
	for (int i = 0; i < 2; i++) // the first frames build the OpenCL kernel and place the data
	{
		draw_gui_like_frame(g, colour);
		sdl_flip_fb();
	}
	for (auto _ : state)
	{
		draw_gui_like_frame(g, colour);
		sdl_flip_fb();
	}
	sdl_flip_fb(); // the last frame, still rendering
	counters(state);
	close_window();
}
BENCHMARK(frame)->ArgName("mode")->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void image(benchmark::State &state)
{
	if (!open_window(state, (int)state.range(0))) return;
	std::vector<srgb_t> picture((size_t)W * H);
	for (size_t i = 0; i < picture.size(); i++)
		picture[i] = srgb_t{(uint8_t)(i % W), (uint8_t)(i / W), (uint8_t)(i * 7), 255};
	for (int i = 0; i < 2; i++) sdl_flip_fb_srgb(picture.data());
	for (auto _ : state) sdl_flip_fb_srgb(picture.data());
	counters(state);
	close_window();
}
BENCHMARK(image)->ArgName("mode")->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
