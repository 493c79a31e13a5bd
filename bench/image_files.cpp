// Image files: float TIFF writing and reading against a plain fwrite and read of the same bytes, LZW decoding,
// PNG decoding into the sRGB and the lrgb plane against stb_image's decode alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "vantorlib/files/raw_file.h"
#include "vantorlib/core/buffer.h"
#include "vantorlib/graphics/image_decode.h"
#include "vantorlib/graphics/image_write.h"
#include "vantorlib/graphics/tiff_read.h"
#include "tests/support/lzw_encode.h"

// Measures image encoding and decoding on generated data, with raw file access or a bare decode as
// the baseline that separates format overhead from disk and memory cost. Inputs come from fixed
// formulas and seeds, so runs see the same pixels. Files go into one temporary directory, created
// on the first call and remembered, with /tmp as the fallback when it can't be created. Inputs are
// prepared before the timed loops, and the benchmarks unlink the files they make.
static std::string bench_dir()
{
	static std::string dir;
	if (dir.empty())
	{
		char t[] = "/tmp/vnbench-image-XXXXXX";
		dir = mkdtemp(t) ? t : "/tmp";
	}
	return dir;
}

// A slow sine scaled into 0 to 1, repeating about every 6283 values, so the payload is the same on
// each run.
static std::vector<float> bench_floats(size_t n)
{
	std::vector<float> v(n);
	for (size_t i = 0; i < n; i++) v[i] = (float)(0.5 + 0.5 * sin(i * 0.001));
	return v;
}

// Args: width, height, channels
static void BM_TiffWrite(benchmark::State &state)
{
	const xyi_t dim = {(int)state.range(0), (int)state.range(1)};
	const int ch = (int)state.range(2);
	std::vector<float> px = bench_floats((size_t)dim.x * dim.y * ch);
	const std::string path = bench_dir() + "/w.tif";
	for (auto _ : state)
		if (save_image_tiff(path.c_str(), px.data(), dim, ch, ch, 32) == 0) state.SkipWithError("save failed");
	// Counts only the float payload, four bytes per value, and leaves out the TIFF structure, so
	// the rate lines up with the plain fwrite.
	state.SetBytesProcessed((int64_t)state.iterations() * px.size() * 4);
	unlink(path.c_str());
}

static void BM_PlainFwrite(benchmark::State &state)
{
	const size_t n = (size_t)state.range(0) * state.range(1) * state.range(2);
	std::vector<float> px = bench_floats(n);
	const std::string path = bench_dir() + "/w.raw";
	for (auto _ : state)
	{
		FILE *f = fopen(path.c_str(), "wb");
		fwrite(px.data(), 4, n, f);
		fclose(f);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * n * 4);
	unlink(path.c_str());
}

static void BM_TiffRead(benchmark::State &state)
{
	const xyi_t dim = {(int)state.range(0), (int)state.range(1)};
	const int ch = (int)state.range(2);
	std::vector<float> px = bench_floats((size_t)dim.x * dim.y * ch);
	const std::string path = bench_dir() + "/r.tif";
	// Written once outside the loop, so only loading is timed. The loop frees each result, which
	// makes allocation and release part of the measured cost.
	save_image_tiff(path.c_str(), px.data(), dim, ch, ch, 32);
	for (auto _ : state)
	{
		xyi_t d;
		int c = 0;
		float *p = load_tiff_file(path.c_str(), &d, &c);
		benchmark::DoNotOptimize(p);
		free(p);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * px.size() * 4);
	unlink(path.c_str());
}

static void BM_PlainRead(benchmark::State &state)
{
	const size_t n = (size_t)state.range(0) * state.range(1) * state.range(2);
	std::vector<float> px = bench_floats(n);
	const std::string path = bench_dir() + "/r.raw";
	FILE *f = fopen(path.c_str(), "wb");
	fwrite(px.data(), 4, n, f);
	fclose(f);
	for (auto _ : state)
	{
		size_t size;
		uint8_t *p = load_raw_file(path.c_str(), &size);
		benchmark::DoNotOptimize(p);
		free(p);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * n * 4);
	unlink(path.c_str());
}

// Starts with an arrow because it continues a BENCHMARK registration. Sharing it keeps the four
// benchmarks on equal payloads: 4096 x 571 x 1 floats is about 9.4 MB, and 1920 x 1080 x 3 is
// about 24.9 MB.
#define TIFF_SIZES ->Args({4096, 571, 1})->Args({1920, 1080, 3})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_TiffWrite) TIFF_SIZES;
BENCHMARK(BM_PlainFwrite) TIFF_SIZES;
BENCHMARK(BM_TiffRead) TIFF_SIZES;
BENCHMARK(BM_PlainRead) TIFF_SIZES;

static void BM_LzwDecode(benchmark::State &state)
{
	// A photograph-like row structure: smooth ramps with a little noise
	std::vector<uint8_t> img(1920 * 1080 * 3);
	uint32_t s = 1;
	for (size_t i = 0; i < img.size(); i++)
	{
		s = s * 1664525u + 1013904223u;
		// The column ramp gives 0 to 239, the channel adds 0, 40 or 80, and the top two random
		// bits add 0 to 3. The cast wraps sums above 255: column 1919, channel 2 with noise 3
		// makes 322, stored as 66.
		img[i] = (uint8_t)((i / 3 % 1920) / 8 + (i % 3) * 40 + (s >> 30));
	}
	const std::vector<uint8_t> z = lzw_encode(img);
	buffer_t out = {};
	for (auto _ : state)
	{
		// Only the length is reset, so the output buffer is kept from one decode to the next and
		// released once after the loop.
		out.len = 0;
		tiff_lzw_decode(z.data(), z.size(), &out, img.size());
		benchmark::DoNotOptimize(out.buf);
	}
	// Checks the last decode outside the timed loop, so the comparison costs nothing in the
	// result. The length is tested first, which keeps memcmp within the decoded bytes.
	if (out.len != img.size() || memcmp(out.buf, img.data(), img.size()))
		state.SkipWithError("LZW round trip differs");
	free_buf(&out);
	state.SetBytesProcessed((int64_t)state.iterations() * img.size());
}
BENCHMARK(BM_LzwDecode)->Unit(benchmark::kMillisecond);

// A 1920 x 1080 PNG of a smooth picture with noise, made by the library's writer
static const std::vector<uint8_t> &bench_png()
{
	// Kept between calls, so the picture is encoded once however often the decode benchmark is
	// entered with its different modes.
	static std::vector<uint8_t> png;
	if (png.empty())
	{
		raster_t r = make_raster(NULL, {1920, 1080}, {0, 0}, RASTER_MODE_SRGB);
		uint32_t s = 5;
		for (int i = 0; i < 1920 * 1080; i++)
		{
			s = s * 1664525u + 1013904223u;
			const int x = i % 1920, y = i / 1920;
			// No channel wraps: red reaches at most 239 + 3 = 242, green 215 and blue 249.
			r.srgb[i] = {(uint8_t)(x / 8 + (s >> 30)), (uint8_t)(y / 5), (uint8_t)((x + y) / 12), 255};
		}
		const std::string path = bench_dir() + "/b.png";
		save_image(path.c_str(), 92, r);
		free_raster(&r);
		size_t size;
		uint8_t *d = load_raw_file(path.c_str(), &size);
		png.assign(d, d + size);
		free(d);
		unlink(path.c_str());
	}
	return png;
}

// Arg: 0 stb_image alone, else the raster mode decoded into
static void BM_PngDecode(benchmark::State &state)
{
	const std::vector<uint8_t> &png = bench_png();
	const int mode = (int)state.range(0);
	for (auto _ : state)
	{
		if (mode == 0)
		{
			int w, h;
			uint8_t *p = stb_image_decode_rgba8(png.data(), png.size(), &w, &h);
			benchmark::DoNotOptimize(p);
			free(p);
		}
		else
		{
			raster_t r;
			load_image_mem_builtin(&r, png.data(), png.size(), mode);
			benchmark::DoNotOptimize(r.srgb);
			free_raster(&r);
		}
	}
	state.SetLabel(mode == 0 ? "stb_image alone" : mode == RASTER_MODE_SRGB ? "into sRGB" : "into lrgb");
	// A plain rate counter is divided by elapsed time only, so the pixel count must already
	// include the iterations.
	state.counters["pixels_per_s"] =
	    benchmark::Counter(1920. * 1080. * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PngDecode)->Arg(0)->Arg(RASTER_MODE_SRGB)->Arg(RASTER_MODE_LRGB)->Unit(benchmark::kMillisecond);

// PNG writing of a spectrogram-sized picture (a sound's columns by 571 rows), through the file writer
static void BM_PngWrite(benchmark::State &state)
{
	const int w = (int)state.range(0), h = 571;
	raster_t r = make_raster(NULL, {w, h}, {0, 0}, RASTER_MODE_SRGB);
	uint32_t s = 7;
	for (int64_t i = 0; i < (int64_t)w * h; i++)
	{
		s = s * 1664525u + 1013904223u;
		// Brightness rises down the picture: the last row, 570, gives 570 * 255 / 571 / 2 = 127 in
		// integer steps, and the top four random bits add up to 15, so the value stays within a
		// byte.
		const uint8_t v = (uint8_t)((i / w) * 255 / h / 2 + (s >> 28));
		r.srgb[i] = {v, v, v, 255};
	}
	const std::string path = bench_dir() + "/w.png";
	for (auto _ : state)
		if (!save_image(path.c_str(), 92, r)) state.SkipWithError("PNG write failed");
	free_raster(&r);
	// Reads the last written file back after timing, just to learn its size for the file_MB
	// counter; the contents are freed at once.
	size_t size = 0;
	free(load_raw_file(path.c_str(), &size));
	unlink(path.c_str());
	state.counters["pixels_per_s"] =
	    benchmark::Counter((double)w * h * (double)state.iterations(), benchmark::Counter::kIsRate);
	state.counters["file_MB"] = (double)size / 1e6;
}
BENCHMARK(BM_PngWrite)->Arg(16384)->Unit(benchmark::kMillisecond);
