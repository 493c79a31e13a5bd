// The document view's display of an 18,000 x 571 composite into a 1,800 x 571 view (tent filter and nearest
// neighbour, in frames per second) and spray dabs painted by paint_point_abs (dabs per second, radii 5 and 40 px).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "app/engine/layered_image.h"
#include "app/document/layers.h"
#include "app/document/spray.h"
#include "app/ui/view_render.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/core/memory.h"

namespace
{
// A document with one layer of a decaying harmonic pattern
struct bench_doc
{
	layered_image_t doc{};
	sound_t s{};
	bench_doc(int w, int h)
	{
		layered_image_init(&doc);
		new_dimensions(&doc, w, h, 1);
		doc.count = 1;
		doc.selected = 0;
		doc.layers[0].data = (float **)calloc_2d_contig((size_t)h, (size_t)w, sizeof(float));
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				doc.image[y][x] = doc.layers[0].data[y][x] =
				    (float)((x * 31 + y * 17) % 97) / 97.f * expf(-(float)y / 200.f);
		s.image = &doc;
		s.freq_min = 27.5f;
		s.freq_max = 20000.f;
		s.logbase = 2.f;
		s.pps = 100.f;
	}
	~bench_doc() { layered_image_free(&doc); }
};

void display(benchmark::State &state, int nearest)
{
	bench_doc b(18000, 571);
	change_zoom_gq(&b.doc, 1, 1, 9000, 285);
	key[KEY_FORCE_SMOOTH_DISPLAY] = !nearest; // over 1999 columns the view would take nearest neighbour
	for (auto _ : state)
	{
		uint8_t *out = resize_image_generic_zoom(b.doc.image, NULL, 0, &b.doc, 1800, 571, nearest);
		benchmark::DoNotOptimize(out);
		free(out);
	}
	key[KEY_FORCE_SMOOTH_DISPLAY] = 0;
	state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_display_tent(benchmark::State &state) { display(state, 0); }
void BM_display_nearest(benchmark::State &state) { display(state, 1); }
BENCHMARK(BM_display_tent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_display_nearest)->Unit(benchmark::kMillisecond);

void BM_paint_point_abs(benchmark::State &state)
{
	const float r = (float)state.range(0);
	bench_doc b(2000, 571);
	int k = 0;
	for (auto _ : state)
	{
		// A click dab at a new place each time, its strength small so the layer stays in range
		paint_point_abs(NULL, &b.s, 0, 0, SPRAY_BRIGHTEN, 1, (float)(100 + (k * 37) % 1800),
		                (float)(50 + (k * 13) % 470), r, r, 0.01f);
		k++;
	}
	state.counters["dabs/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_paint_point_abs)->Arg(5)->Arg(40);
} // namespace
