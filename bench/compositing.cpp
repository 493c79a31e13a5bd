// Throughput of the screen compositing and conversions on a 1920 x 1080 frame, with the SSSE3/SSE4.1 paths
// allowed and forced off. Reports pixels per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/core/cpu_features.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/screen_convert.h"

// Layers and backgrounds come from a generator with fixed seeds, so every variant of a benchmark
// works on identical pixels. composite and change_order choose their code path through the global
// cpuinfo_disable_mask and set it back to 0 after the loop, or later benchmarks would inherit it.
// convert_screen instead swaps the global fb for a framebuffer of its own and restores it at the
// end.
static const int W = 1920, H = 1080;
static const size_t N = (size_t)W * H;
static const uint32_t NO_SIMD = (1u << CPU_HAS_SSSE3) | (1u << CPU_HAS_SSE41);

// Advances the caller's state and returns it; the unsigned arithmetic wraps modulo 2^32.
static uint32_t lcg(uint32_t &s) { return s = s * 1664525u + 1013904223u; }

// GUI layers: 0 nothing drawn, 1 a typical frame (a fifth drawn, antialiased edges around opaque areas),
// 2 every pixel half covered
static std::vector<lrgb_t> make_layer(int kind)
{
	// Pixels that no case below touches stay fully transparent, which is all of them for kind 0.
	std::vector<lrgb_t> l(N, lrgb_t{0, 0, 0, 0});
	uint32_t s = 7;
	for (size_t i = 0; i < N; i++)
	{
		// Drops the low 8 bits, which repeat with short periods in a generator modulo 2^32. Of the
		// 24 left, the low 15 give a colour from 0 to 32767.
		uint32_t v = lcg(s) >> 8;
		uint16_t c = (uint16_t)(v & 32767);
		// Full coverage is 32768, so 16384 is one half. In kind 1, runs of 64 pixels out of every
		// 320 are drawn; as 1920 is 6 x 320, they line up as vertical bands. One bit then picks an
		// opaque pixel or a partial alpha.
		if (kind == 2)
			l[i] = {c, (uint16_t)(c / 2), 9000, 16384};
		else if (kind == 1 && (i / 64) % 5 == 0)
			l[i] = {c, c, c, (uint16_t)((v >> 16) & 1 ? 32768 : (v >> 1) & 32767)};
	}
	return l;
}

static std::vector<srgb_t> make_background()
{
	std::vector<srgb_t> b(N);
	uint32_t s = 3;
	for (auto &p : b)
	{
		uint32_t v = lcg(s);
		p = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), 255};
	}
	return b;
}

static void composite(benchmark::State &state)
{
	int kind = (int)state.range(0);
	bool simd = state.range(1) != 0;
	// Tested before the mask is changed, so skipping leaves the global untouched.
	if (simd && !(check_cpuinfo(CPU_HAS_SSSE3) && check_cpuinfo(CPU_HAS_SSE41)))
	{
		state.SkipWithError("no SSSE3 and SSE4.1");
		return;
	}
	auto layer = make_layer(kind);
	auto bg = make_background();
	std::vector<srgb_t> out(N);
	cpuinfo_disable_mask = simd ? 0 : NO_SIMD;
	for (auto _ : state)
	{
		blit_lrgb_on_srgb_n(bg.data(), layer.data(), out.data(), N);
		benchmark::DoNotOptimize(out.data());
	}
	cpuinfo_disable_mask = 0;
	state.counters["pixels/s"] = benchmark::Counter((double)N * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(composite)->ArgNames({"layer", "simd"})->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

static void change_order(benchmark::State &state)
{
	bool simd = state.range(0) != 0;
	auto src = make_background();
	std::vector<srgb_t> dst(N);
	cpuinfo_disable_mask = simd ? 0 : NO_SIMD;
	for (auto _ : state)
	{
		srgb_change_order(src.data(), dst.data(), N, PIXEL_ORDER_BGRA);
		benchmark::DoNotOptimize(dst.data());
	}
	cpuinfo_disable_mask = 0;
	state.counters["pixels/s"] = benchmark::Counter((double)N * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(change_order)->ArgNames({"simd"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The screen plane to the texture layout, dithered or not (one path only).
static void convert_screen(benchmark::State &state)
{
	int dither = (int)state.range(0);
	bool use_float = state.range(1) != 0;
	framebuffer_t f = init_framebuffer(xyi(W, H), xyi(0, 0), use_float ? RASTER_MODE_FRGB : RASTER_MODE_LRGB);
	f.r.use_frgb = use_float;
	f.r.srgb = (srgb_t *)calloc(N, sizeof(srgb_t));
	auto layer = make_layer(2);
	// Both formats get the same colours, since 32768 stands for 1.0: a blue of 9000 becomes about
	// 0.275 in float.
	for (size_t i = 0; i < N; i++)
		if (use_float)
			f.r.frgb[i] = {layer[i].r / 32768.f, layer[i].g / 32768.f, layer[i].b / 32768.f, 1.f};
		else
			f.r.lrgb[i] = layer[i];
	// The conversion takes no framebuffer argument and works on fb. The old pointer has to be back
	// before f, a local, is freed and goes out of scope.
	framebuffer_t *prev = fb;
	fb = &f;
	for (auto _ : state)
	{
		convert_linear_rgb_to_srgb(dither);
		benchmark::DoNotOptimize(f.r.srgb);
	}
	fb = prev;
	free_raster(&f.r);
	state.counters["pixels/s"] = benchmark::Counter((double)N * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(convert_screen)->ArgNames({"dither", "float"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
