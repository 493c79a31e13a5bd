// Vector text into a 1920 x 1080 16-bit linear plane with the built-in font: glyphs per second with capitals 12 and
// 24 pixels high against clearing the plane (screen_blank), greeked text, calc_strwidth in characters per second,
// and draw_string_bestfit of a four-word label (with its allocations per call, expected 0) and of a 300-word
// paragraph, microseconds per call.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/gui/text_draw.h"
#include "vantorlib/gui/text_wrap.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/gui/zoom.h"

// Allocations counted through the C allocator while counting is on (not under AddressSanitizer, which owns the
// allocator; allocs/call is then -1).
static std::atomic<int64_t> allocations{0};
static std::atomic<bool> counting{false};
#if !defined(__SANITIZE_ADDRESS__)
#define VN_COUNT_ALLOCS 1
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *malloc(size_t n)
{
	if (counting.load(std::memory_order_relaxed)) allocations++;
	return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t s)
{
	if (counting.load(std::memory_order_relaxed)) allocations++;
	return __libc_calloc(n, s);
}
extern "C" void *realloc(void *p, size_t n)
{
	if (counting.load(std::memory_order_relaxed)) allocations++;
	return __libc_realloc(p, n);
}
#endif

static const int W = 1920, H = 1080;
static const lrgb_t grey = {20000, 20000, 20000, 32768};
static const char *line = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 ";

static void setup()
{
	static framebuffer_t f = init_framebuffer(xyi(W, H), xyi(0, 0), RASTER_MODE_LRGB);
	fb = &f;
	zc = init_zoom(NULL, 0.8);
	calc_screen_limits(&zc);
	if (font == NULL)
	{
		vector_font_load_from_header();
		// glyphs are compiled on first use: not part of the timing
		draw_string(font, line, grey, 0, NULL, 0, 20, 2., 1., 0.8);
		screen_blank();
	}
}

// A screenful of lines of capitals cap pixels high.
static void text_screen(benchmark::State &state)
{
	setup();
	const double cap = (double)state.range(0), scale = cap / 6.;
	std::string s;
	while (calc_strwidth(font, s.c_str(), 0, scale) < W) s += line;
	const int rows = (int)(H / (font->line_vspacing * scale)) - 1;
	int64_t glyphs = 0;
	for (auto _ : state)
	{
		for (int r = 0; r < rows; r++)
			draw_string(font, s.c_str(), grey, 0, NULL, 0, (r + 1) * font->line_vspacing * scale, scale, 1.,
			            0.8);
		glyphs += (int64_t)s.size() * rows;
	}
	state.counters["glyphs/s"] = benchmark::Counter((double)glyphs, benchmark::Counter::kIsRate);
}
BENCHMARK(text_screen)->Arg(12)->Arg(24)->Unit(benchmark::kMillisecond);

static void blank_screen(benchmark::State &state)
{
	setup();
	for (auto _ : state) screen_blank();
	state.counters["pixels/s"] =
	    benchmark::Counter((double)W * H * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(blank_screen)->Unit(benchmark::kMillisecond);

static void greeked_screen(benchmark::State &state)
{
	setup();
	const double scale = 0.1;
	std::string s;
	for (int i = 0; i < 300; i++) s += line;
	int64_t glyphs = 0;
	for (auto _ : state)
	{
		for (int r = 0; r < 100; r++)
			draw_string(font, s.c_str(), grey, 0, NULL, 0, 10 + r * 10, scale, 1., 0.8);
		glyphs += (int64_t)s.size() * 100;
	}
	state.counters["glyphs/s"] = benchmark::Counter((double)glyphs, benchmark::Counter::kIsRate);
}
BENCHMARK(greeked_screen)->Unit(benchmark::kMillisecond);

static void strwidth(benchmark::State &state)
{
	setup();
	std::string s;
	for (int i = 0; i < 20; i++) s += line;
	int64_t chars = 0;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(calc_strwidth(font, s.c_str(), 0, 1.));
		chars += (int64_t)s.size();
	}
	state.counters["chars/s"] = benchmark::Counter((double)chars, benchmark::Counter::kIsRate);
}
BENCHMARK(strwidth);

static void bestfit_label(benchmark::State &state)
{
	setup();
	const rect_t box = rect(xy(100, 100), xy(260, 140));
	draw_string_bestfit(font, "OPEN THE FILE NOW", grey, 1, 0.5, 1., 1., 0.8, box);
	allocations = 0;
	counting = true;
	for (auto _ : state) draw_string_bestfit(font, "OPEN THE FILE NOW", grey, 1, 0.5, 1., 1., 0.8, box);
	counting = false;
#ifdef VN_COUNT_ALLOCS
	state.counters["allocs/call"] = (double)allocations.load() / (double)state.iterations();
#else
	state.counters["allocs/call"] = -1;
#endif
}
BENCHMARK(bestfit_label)->Unit(benchmark::kMicrosecond);

static void bestfit_paragraph(benchmark::State &state)
{
	setup();
	std::string s;
	const char *words[] = {"SOUND", "PICTURE", "A", "LAYER", "OF", "THE", "BRIGHT", "TONE", "IS", "PAINTED"};
	for (int i = 0; i < 300; i++) s += std::string(i ? " " : "") + words[(i * 7) % 10];
	const rect_t box = rect(xy(200, 100), xy(1000, 700));
	for (auto _ : state) draw_string_bestfit(font, s.c_str(), grey, 0, 0.5, 1., 1., 0.8, box);
}
BENCHMARK(bestfit_paragraph)->Unit(benchmark::kMicrosecond);
