// A frame at 1920 x 1080 with the import dialog open (its layout, frame and controls, then the GUI layer blended
// over the screen's picture) against the same frame without it (microseconds per frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/ui/dialog_import.h"
#include "app/document/front_end.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/screen_convert.h"
#include "vantorlib/gui/ctrl_id.h"
#include "vantorlib/gui/mouse.h"
#include "vantorlib/gui/sdl_services.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/window_manager.h"
#include "vantorlib/gui/zoom.h"

struct frame_scene_t
{
	std::vector<srgb_t> background, output;
	int import_on = 0, screen_dirty = 0, gui_drawn = 0;
	frame_scene_t()
	{
		init_mouse();
		mouse.window_focus = mouse.window_inside = 1;
		init_tls_fb(xyi(1920, 1080));
		if (font == NULL) vector_font_load_from_header();
		background.assign((size_t)1920 * 1080, srgb_t{40, 60, 80, 255});
		output.resize(background.size());
	}
	~frame_scene_t()
	{
		window_manager_free();
		free_tls_fb();
	}
	void frame(int with_dialog)
	{
		screen_blank();
		ctrl_id_cycle();
		if (with_dialog) dialog_import_root(NULL, NULL, &screen_dirty, &import_on, &gui_drawn);
		window_manager();
		blit_lrgb_on_srgb(background.data(), output.data());
		benchmark::ClobberMemory();
	}
};

static void BM_frame_with_import_dialog(benchmark::State &state)
{
	frame_scene_t s;
	vn_event_t e{};
	e.type = VN_EV_DROP_FILE;
	e.file = strdup("/nonexistent/picture.png"); // a file is selected: the open panel stays shut
	dropfile_event_proc(e);
	free(e.file);
	for (int i = 0; i < 3; i++) s.frame(1);
	for (auto _ : state) s.frame(1);
	key[KEY_IMPORT] = 0;
}
BENCHMARK(BM_frame_with_import_dialog)->Unit(benchmark::kMicrosecond);

static void BM_frame_without_dialog(benchmark::State &state)
{
	frame_scene_t s;
	for (auto _ : state) s.frame(0);
}
BENCHMARK(BM_frame_without_dialog)->Unit(benchmark::kMicrosecond);
