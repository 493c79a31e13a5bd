// Document operations on a layer of 18,000 x 571 floats (three minutes at 100 px/s): base85 encoding into an
// archive stream and decoding back, against a memcpy of the same floats (float bytes per second); the waveform
// strip of such a composite for 1,000 and 18,000 visible columns (ms per strip, as after each zoom and stroke);
// rescaling the document to 9,000 x 571 (source bytes per second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/main/engine_inputs_fill.h"
#include "app/engine/layered_image.h"
#include "app/document/layers.h"
#include "app/document/palettes.h"
#include "app/document/resample.h"
#include "app/document/waveform.h"
#include "app/commands/base85.h"
#include "app/document/front_end.h"
#include "app/engine/sound.h"
#include "vantorlib/core/memory.h"

// Builds pseudo-random float layers and times document operations on them, with the setup kept
// outside the timed loops. The encoder, the decoder and the plain copy work on a bare
// layer_fixture, while the waveform strip and the rescale need a whole document, so doc_fixture
// copies such a layer into one. Byte rates count the source floats, 41,112,000 bytes a pass,
// whatever size the output has. The strip benchmark also sets process-wide state (rainbow, crop_x,
// crop_w) before its loop.
static const int LAYER_W = 18000, LAYER_H = 571;
static const size_t LAYER_N = (size_t)LAYER_W * LAYER_H;

// The row pointers address data, so a member-wise copy of a fixture would still point into the
// original's floats.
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
			// The top 24 bits fit a float exactly and give 0 up to 0.1: the first s, 1015568748,
			// becomes 3967065 and then about 0.0236.
			v = (float)(s >> 8) / 16777216.f * 0.1f;
		}
		for (int y = 0; y < LAYER_H; y++) rows[y] = &data[(size_t)y * LAYER_W];
	}
};

static void base85_encode(benchmark::State &state)
{
	layer_fixture l;
	// Base85 takes five characters for each four-byte float; the 64 spare bytes leave room for
	// what else is printed.
	std::vector<char> out(LAYER_N * 5 + 64);
	FILE *f = fmemopen(out.data(), out.size(), "w");
	// The buffer has to be set before any other operation on the stream.
	setvbuf(f, NULL, _IOFBF, 1 << 16);
	for (auto _ : state)
	{
		// Flushes the previous pass and starts over, as a second pass appended to the first would
		// overrun out.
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
	// text and len are only valid once the stream is flushed or closed; the buffer is then the
	// caller's to free.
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

// A document of one layer of the fixture's values, its composite the same, on an octave scale from 27.5 Hz.
struct doc_fixture
{
	layered_image_t doc;
	sound_t s{};
	doc_fixture()
	{
		layered_image_init(&doc);
		new_dimensions(&doc, LAYER_W, LAYER_H, 1);
		layer_fixture l;
		doc.layers[0].data = (float **)calloc_2d_contig(LAYER_H, LAYER_W, sizeof(float));
		for (int y = 0; y < LAYER_H; y++)
		{
			memcpy(doc.layers[0].data[y], l.rows[(size_t)y], LAYER_W * sizeof(float));
			// Nothing composites the layer here, so the image gets its values directly.
			memcpy(doc.image[y], l.rows[(size_t)y], LAYER_W * sizeof(float));
		}
		doc.count = 1;
		doc.selected = 0;
		doc.view_w = 1740; // a 1920-pixel screen
		// Points into this same object, so a fixture must not be copied or moved.
		s.image = &doc;
		s.freq_min = 27.5f;
		s.freq_max = 20000.f;
		s.logbase = 2.f;
	}
	~doc_fixture() { layered_image_free(&doc); }
};

static void waveform_strip(benchmark::State &state)
{
	static const uint8_t colours[9 * 4] = {255, 0,   0,   255, 255, 128, 0,   255, 255, 255, 0,   255,
	                                       0,   255, 0,   255, 0,   255, 255, 255, 0,   0,   255, 255,
	                                       128, 0,   255, 255, 255, 0,   255, 255, 16,  16,  16,  255};
	rainbow.colour = (uint8_t *)colours;
	rainbow.colour_w = 9;
	rainbow.colour_h = 1;
	doc_fixture f;
	crop_x = 0;
	fill_engine_inputs();
	// The view stays 1740 wide, so 18,000 columns put about 10.3 behind each pixel and 1,000 about
	// 0.57.
	crop_w = (int)state.range(0);
	for (auto _ : state) benchmark::DoNotOptimize(waveform_gen(&f.s, f.doc.view_w, 55));
	rainbow.colour = NULL;
	state.SetLabel(std::to_string(state.range(0)) + " visible columns");
}
BENCHMARK(waveform_strip)->Arg(1000)->Arg(18000)->Unit(benchmark::kMillisecond);

static void rescale_to_half_width(benchmark::State &state)
{
	doc_fixture f;
	for (auto _ : state)
	{
		rescale_image(&f.doc, LAYER_W / 2, LAYER_H);
		state.PauseTiming();
		// The target width is fixed, so without this untimed reset later passes would go from
		// 9,000 columns to 9,000.
		new_dimensions(&f.doc, LAYER_W, LAYER_H, 1);
		state.ResumeTiming();
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(LAYER_N * sizeof(float)));
}
BENCHMARK(rescale_to_half_width)->Unit(benchmark::kMillisecond);
