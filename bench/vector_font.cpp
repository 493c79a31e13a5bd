// The built-in vector font: loading it from its compressed fileball (milliseconds), and compiling the glyph text of
// every letter into segments (glyphs per second).
#include <benchmark/benchmark.h>

#include "vantorlib/gui/vector_font.h"

static void BM_vector_font_load_builtin(benchmark::State &state)
{
	for (auto _ : state)
	{
		vector_font_t *f = make_font_from_zball(vector_font_zball, vector_font_zball_size);
		benchmark::DoNotOptimize(f->letter_count);
		free_font(f);
	}
}
BENCHMARK(BM_vector_font_load_builtin)->Unit(benchmark::kMillisecond);

static void BM_vector_font_compile_all(benchmark::State &state)
{
	vector_font_t *f = make_font_from_zball(vector_font_zball, vector_font_zball_size);
	int64_t glyphs = 0;
	for (auto _ : state)
	{
		clear_font_vobjs(f);
		for (int i = 0; i < f->letter_count; i++) process_one_glyph(f, i);
		for (int i = 0; i < f->letter_count; i++) glyphs += f->letter[i].vobj != NULL;
	}
	state.counters["glyphs/s"] = benchmark::Counter((double)glyphs, benchmark::Counter::kIsRate);
	free_font(f);
}
BENCHMARK(BM_vector_font_compile_all)->Unit(benchmark::kMillisecond);
