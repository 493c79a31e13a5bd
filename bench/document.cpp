// The document's hot paths: recompositing a long document of many layers (against a memcpy of the same bytes),
// a stroke's recomposite with a convolution layer, cached and uncached, on the CPU plans and on OpenCL, and the
// transposition of the composite for live synthesis.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/main/engine_inputs_fill.h"
#include "app/document/compositing.h"
#include "app/document/convolution.h"
#include "app/engine/layered_image.h"
#include "app/document/layers.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/core/memory.h"

// 3 minutes at 100 px/s, 571 rows
static const int W = 18000, H = 571;

static int64_t available_memory(void)
{
	FILE *f = fopen("/proc/meminfo", "r");
	if (f == NULL) return physical_memory_bytes();
	char line[256];
	long long kb = -1;
	while (fgets(line, sizeof line, f))
		if (sscanf(line, "MemAvailable: %lld kB", &kb) == 1) break;
	fclose(f);
	return kb < 0 ? physical_memory_bytes() : (int64_t)kb * 1024;
}

struct bench_doc
{
	layered_image_t doc{};
	sound_t s{};
	bench_doc(int w, int h)
	{
		layered_image_init(&doc);
		doc.selected = -1;
		new_dimensions(&doc, w, h, 1);
		s.image = &doc;
	}
	~bench_doc() { layered_image_free(&doc); }
	// A layer of value(x, y) on top, made current; 0 when out of memory.
	template <class F> int add_layer(int blend, F value)
	{
		const int i = doc.count;
		float **d = (float **)calloc_2d_contig((size_t)doc.height, (size_t)doc.width, sizeof(float));
		if (d == NULL) return 0;
		for (int y = 0; y < doc.height; y++)
			for (int x = 0; x < doc.width; x++) d[y][x] = value(x, y);
		doc.layers[i] = layer_t{};
		doc.layers[i].data = d;
		doc.count++;
		doc.selected = i;
		layer_defaults(&doc);
		doc.layers[i].blend = blend;
		return 1;
	}
};

// Recomposite of n layers, all in addition (mixed 0) or in the modes 0 to 8 in turn (mixed 1).
static void BM_recomposite(benchmark::State &state)
{
	const int n = (int)state.range(0), mixed = (int)state.range(1);
	const int64_t layer_bytes = (int64_t)W * H * 4, need = (n + 5) * layer_bytes;
	if (available_memory() < need + need / 4)
	{
		state.SkipWithError("not enough free memory for this many layers");
		return;
	}
	key[KEY_LIVE_SYNTH] = 0;
	fill_engine_inputs();
	key[KEY_VIEW_CUR_GROUP] = 0;
	bench_doc b(W, H);
	for (int i = 0; i < n; i++)
		if (!b.add_layer(mixed ? i % 9 : 0,
		                 [i](int x, int y) { return (float)((x * 13 + y * 7 + i) % 17) * 0.1f; }))
		{
			state.SkipWithError("out of memory");
			return;
		}
	// The composite and the group buffer come from calloc untouched; their first pass would time the kernel's page
	// faults, not compositing
	process_layers(&b.s);
	for (auto _ : state)
	{
		process_layers(&b.s);
		benchmark::DoNotOptimize(b.doc.image[0][0]);
	}
	state.SetBytesProcessed(state.iterations() * n * layer_bytes);
}
BENCHMARK(BM_recomposite)
    ->ArgsProduct({{2, 20, 200}, {0, 1}})
    ->ArgNames({"layers", "mixed"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same bytes copied layer by layer into one destination.
static void BM_memcpy_layers(benchmark::State &state)
{
	const int n = (int)state.range(0);
	const size_t layer_bytes = (size_t)W * H * 4;
	if (available_memory() < (int64_t)((n + 2) * layer_bytes) * 5 / 4)
	{
		state.SkipWithError("not enough free memory for this many layers");
		return;
	}
	std::vector<std::vector<float>> layers(n, std::vector<float>((size_t)W * H, 1.f));
	std::vector<float> dst((size_t)W * H);
	for (auto _ : state)
	{
		for (auto &l : layers) memcpy(dst.data(), l.data(), layer_bytes);
		benchmark::DoNotOptimize(dst.data());
	}
	state.SetBytesProcessed(state.iterations() * n * (int64_t)layer_bytes);
}
BENCHMARK(BM_memcpy_layers)->Arg(2)->Arg(20)->Arg(200)->ArgName("layers")->Unit(benchmark::kMillisecond)->UseRealTime();

// A stroke on a 1000 x 571 document: a picture and a convolution kernel above it that is painted between
// composites. Cached keeps the picture's spectrum; uncached empties the cache first. opencl 1 runs the transforms
// on the OpenCL device (set VN_OPENCL_DEVICE=cpu for PoCL's).
static void BM_stroke_convolution(benchmark::State &state)
{
	const int cached = (int)state.range(0), opencl = (int)state.range(1);
	conv_use_opencl = opencl;
	if (opencl && init_opencl() != 0)
	{
		state.SkipWithError("no usable OpenCL device");
		return;
	}
	key[KEY_LIVE_SYNTH] = 0;
	fill_engine_inputs();
	key[KEY_VIEW_CUR_GROUP] = 0;
	bench_doc b(1000, 571);
	b.add_layer(0, [](int x, int y) { return (float)((x * 13 + y * 7) % 17) * 0.1f; });
	b.add_layer(12, [](int x, int y) { return x == 500 && y == 285 ? 1.f : 0.f; });
	float **kernel = b.doc.layers[1].data;
	process_layers(&b.s);
	int i = 0;
	for (auto _ : state)
	{
		kernel[285 + i % 5][500 + i % 7] += 0.01f;
		i++;
		if (!cached)
		{
			conv_cache_purge_unused();
			conv_cache_purge_unused();
		}
		process_layers(&b.s);
	}
	state.SetItemsProcessed(state.iterations() * 1000 * 571);
	conv_cache_purge_unused();
	conv_cache_purge_unused();
	conv_use_opencl = 1;
}
BENCHMARK(BM_stroke_convolution)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"cached", "opencl"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The transposed copy of an 18000 x 571 composite.
static void BM_transpose(benchmark::State &state)
{
	bench_doc b(W, H);
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++) b.doc.image[y][x] = (float)(x + y);
	for (auto _ : state)
	{
		transpose_composite(&b.doc);
		benchmark::DoNotOptimize(b.doc.transposed[W - 1][H - 1]);
	}
	state.SetItemsProcessed(state.iterations() * (int64_t)W * H);
}
BENCHMARK(BM_transpose)->Unit(benchmark::kMillisecond)->UseRealTime();
