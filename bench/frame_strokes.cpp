// The main loop's side of a tool stroke on a 1920 x 1080 window: one held frame of the white paint spray (the
// point queued, the drain painting it on its own thread) and of the rectangle tool, in microseconds per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "app/engine/layered_image.h"
#include "app/document/layers.h"
#include "app/document/paint_queue.h"
#include "app/ui/view_render.h"
#include "app/main/frame_strokes.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/core/memory.h"

namespace
{
void *no_redraw(void *) { return NULL; }

// A 6000 x 571 document in a 1800 x 900 view (a 1920 x 1080 window), one layer
struct bench_doc
{
	layered_image_t doc{};
	sound_t s{};
	bench_doc()
	{
		layered_image_init(&doc);
		new_dimensions(&doc, 6000, 571, 1);
		doc.count = 1;
		doc.selected = 0;
		doc.layers[0].data = (float **)calloc_2d_contig(571, 6000, sizeof(float));
		doc.layers[0].conv_set = 1;
		doc.view_x = VIEW_X;
		doc.view_y = view_y();
		doc.view_w = 1800;
		doc.view_h = 900;
		change_zoom_gq(&doc, 1, 1, 3000, 285);
		s.image = &doc;
		s.freq_min = 27.5f;
		s.freq_max = 20000.f;
		s.logbase = 2.f;
		s.pps = 100.f;
		stroke_hooks.redraw_thread = no_redraw;
	}
	~bench_doc()
	{
		stroke_hooks = stroke_hooks_default;
		layered_image_free(&doc);
	}
};

void stroke_frames(benchmark::State &state, int tool)
{
	bench_doc b;
	std::atomic<int> dirty{0};
	vn_thread_t redraw = 0;
	stroke_t st{};
	mouse_ax = VIEW_X + 100;
	mouse_ay = view_y() + 450;
	stroke_press(&st, &b.s, tool, NULL, &dirty, &redraw);
	int frame = 0;
	for (auto _ : state)
	{
		mouse_ax = VIEW_X + 100 + (frame * 3) % 1600;
		mouse_ay = view_y() + 300 + (frame % 200);
		stroke_step(&st, &b.s, NULL, 0, frame == 0, 20.f, 0.5f, NULL);
		frame++;
	}
	stroke_release(&st);
	while (!stroke_end_check(&st, &b.s, &redraw)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void BM_stroke_frame_white_spray(benchmark::State &state) { stroke_frames(state, TOOL_WHITE); }
void BM_stroke_frame_rectangle(benchmark::State &state) { stroke_frames(state, TOOL_RECT); }
BENCHMARK(BM_stroke_frame_white_spray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_stroke_frame_rectangle)->Unit(benchmark::kMicrosecond);
} // namespace
