// Document operations on a layer of 18,000 x 571 floats (three minutes at 100 px/s): base85 encoding into an
// archive stream and decoding back, against a memcpy of the same floats. Reports float bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/io/base85.h"

static const int LAYER_W = 18000, LAYER_H = 571;
static const size_t LAYER_N = (size_t)LAYER_W * LAYER_H;

struct layer_fixture
{
	std::vector<float> data;
	std::vector<float *> rows;
	layer_fixture() : data(LAYER_N), rows(LAYER_H)
	{
		uint32_t s = 1;
		for (auto &v : data)
		{
			s = s * 1664525u + 1013904223u;
			v = (float)(s >> 8) / 16777216.f * 0.1f;
		}
		for (int y = 0; y < LAYER_H; y++) rows[y] = &data[(size_t)y * LAYER_W];
	}
};

static void base85_encode(benchmark::State &state)
{
	layer_fixture l;
	std::vector<char> out(LAYER_N * 5 + 64);
	FILE *f = fmemopen(out.data(), out.size(), "w");
	setvbuf(f, NULL, _IOFBF, 1 << 16);
	for (auto _ : state)
	{
		rewind(f);
		fprint_base85(f, l.rows.data(), LAYER_H, LAYER_W);
		benchmark::DoNotOptimize(out.data());
	}
	fclose(f);
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(LAYER_N * sizeof(float)));
}
BENCHMARK(base85_encode)->Unit(benchmark::kMillisecond);

static void base85_decode(benchmark::State &state)
{
	layer_fixture l;
	char *text = NULL;
	size_t len = 0;
	FILE *f = open_memstream(&text, &len);
	fprint_base85(f, l.rows.data(), LAYER_H, LAYER_W);
	fclose(f);
	const char *line = strchr(text, '\n') + 1;
	layer_fixture dst;
	for (auto _ : state)
	{
		int64_t n = read_base85(line, dst.rows.data(), LAYER_H, LAYER_W);
		benchmark::DoNotOptimize(n);
		benchmark::DoNotOptimize(dst.data.data());
	}
	if (memcmp(dst.data.data(), l.data.data(), LAYER_N * sizeof(float)) != 0)
		state.SkipWithError("round trip differs");
	free(text);
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(LAYER_N * sizeof(float)));
}
BENCHMARK(base85_decode)->Unit(benchmark::kMillisecond);

static void layer_memcpy(benchmark::State &state)
{
	layer_fixture src;
	std::vector<float> dst(LAYER_N);
	for (auto _ : state)
	{
		memcpy(dst.data(), src.data.data(), LAYER_N * sizeof(float));
		benchmark::DoNotOptimize(dst.data());
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(LAYER_N * sizeof(float)));
}
BENCHMARK(layer_memcpy)->Unit(benchmark::kMillisecond);
