// Presentation and the input step: sdl_flip_fb_srgb at 1920 x 1080 on SDL's dummy driver against a memcpy of the
// same 8 MB, and the input step of a frame with 0 or 100 events and 1,000 registered controls.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/ctrl_id.h"
#include "vantorlib/gui/input_sys.h"
#include "vantorlib/gui/keyboard.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/sdl_window.h"
#include "vantorlib/gui/zoom.h"

// The display and memcpy benchmarks both report bytes per second over four-byte pixels, so their
// rates compare directly. The input benchmark replaces the global framebuffer pointer and some
// input_sys callbacks with its own, then runs each frame in a fixed order: pre-event calls,
// events, post-event call, control checks. It puts both globals back before returning, since fb
// would otherwise point at a dead local.
static void BM_sdl_flip_fb_srgb_1920x1080(benchmark::State &state)
{
	// The zero lets a video driver already set in the environment win, while the software renderer
	// is forced. Both must be set before SDL starts.
	setenv("SDL_VIDEODRIVER", "dummy", 0);
	setenv("SDL_RENDER_DRIVER", "software", 1);
	if (!sdl_graphics_init_full("bench", xyi(1920, 1080), xyi(0, 0), 0))
	{
		state.SkipWithError("no window");
		return;
	}
	std::vector<srgb_t> img((size_t)fbs.w * fbs.h, srgb_t{10, 20, 30, 255});
	for (auto _ : state) sdl_flip_fb_srgb(img.data());
	state.SetBytesProcessed(state.iterations() * (int64_t)img.size() * 4);
	sdl_quit_actions();
	free_raster(&fbs.r);
}
BENCHMARK(BM_sdl_flip_fb_srgb_1920x1080)->Unit(benchmark::kMicrosecond);

static void BM_memcpy_8MB(benchmark::State &state)
{
	std::vector<uint8_t> a(1920 * 1080 * 4, 1), b(a.size());
	for (auto _ : state)
	{
		memcpy(b.data(), a.data(), a.size());
		benchmark::DoNotOptimize(b.data());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)a.size());
}
BENCHMARK(BM_memcpy_8MB)->Unit(benchmark::kMicrosecond);

// A frame's input step with state.range(0) motion and button events and 1,000 boxes registered.
static void BM_input_step(benchmark::State &state)
{
	framebuffer_t *saved = fb;
	framebuffer_t f = init_framebuffer(xyi(1920, 1080), xyi(0, 0), RASTER_MODE_LRGB);
	fb = &f;
	input_sys_t sys = input_sys;
	input_sys.global_mouse_state = [](int *x, int *y) -> uint32_t
	{
		*x = 700;
		*y = 500;
		return 0;
	};
	input_sys.window_rect = []() { return recti(xyi(0, 0), xyi(1919, 1079)); };
	input_sys.mod_state = []() { return 0; };
	zc = init_zoom(&mouse, 0.8);
	calc_screen_limits(&zc);
	init_mouse();

	std::vector<vn_event_t> events(state.range(0));
	for (size_t i = 0; i < events.size(); i++)
	{
		// Every tenth event is a button event, alternating down and up: index 9 presses, 19
		// releases. With 100 events that gives 90 motions, 5 presses and 5 releases, ending
		// released.
		events[i].type = i % 10 == 9 ? (i % 20 == 9 ? VN_EV_BUTTON_DOWN : VN_EV_BUTTON_UP) : VN_EV_MOTION;
		events[i].button = 1;
		events[i].xrel = 1;
	}
	const int controls = 1000;
	for (auto _ : state)
	{
		mouse_pre_event_proc(&mouse);
		keyboard_pre_event_proc(&mouse);
		for (const vn_event_t &e : events)
		{
			sdl_mouse_event_proc(&mouse, &zc, e);
			sdl_keyboard_event_proc(&mouse, e);
		}
		mouse_post_event_proc(&mouse, &zc);
		for (int i = 0; i < controls; i++)
		{
			// Lays the boxes out in 40 columns and 25 rows with 0.1 gaps; control 41 starts at x =
			// -15.2, y = -8.3.
			const double x = (i % 40) * 0.8 - 16., y = (i / 40) * 0.7 - 9.;
			benchmark::DoNotOptimize(check_ctrl_id(0, 0, 0, 0, rect(xy(x, y), xy(x + 0.7, y + 0.6))));
		}
	}
	input_sys = sys;
	fb = saved;
	free_raster(&f.r);
}
BENCHMARK(BM_input_step)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);
