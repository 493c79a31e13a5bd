// Mipmaps and the other periphery kits: building every level of an 8192 x 8192 float mipmap depth-first and level
// by level, against a plain 2 x 2 box reduction of a flat array (megapixels of level 0 per second); compressed
// texture encoding and decoding of a 512 x 512 tile (megapixels per second); polynomial-signal evaluation against
// direct windowed-sinc interpolation of the same samples (samples per second); the erf polygon reference build
// (seconds).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "vantorlib/core/memory.h"
#include "vantorlib/files/polynomial_signal.h"
#include "vantorlib/graphics/compressed_texture.h"
#include "vantorlib/graphics/mipmap.h"
#include "vantorlib/math/erf_polygon_ref.h"

// Each group prepares its input before the timed loop and repeats only the work being measured.
// The two library mipmap builds share one driver that receives the update function as a pointer,
// while the box reduction and the windowed sinc are written out here as plain loops to compare
// against. Throughput counters state the work of one iteration and let the benchmark library scale
// it by the iteration count. The erf build takes no prepared input and reports time alone.
static const int MD = 8192;

// Writes through the tile lookup because level 0 can't be indexed as one flat array. Masking with
// 255 keeps the channels in 0 to 1: at x = 100, y = 50 red is 850 & 255 = 82, or about 0.32.
static void fill_level0(mipmap_t &m)
{
	for (int y = 0; y < MD; y++)
		for (int x = 0; x < MD; x++)
			*(frgb_t *)get_tile_pixel_ptr(xyi(x, y), RASTER_MODE_FRGB, m.lvl[0]) = {
			    (float)((x * 7 + y * 3) & 255) / 255.f, (float)(x & 255) / 255.f, (float)(y & 255) / 255.f,
			    1.f};
}

static void mipmap_build(benchmark::State &state, void (*update)(int, mipmap_t))
{
	mipmap_t m;
	alloc_mipmap_defaults(&m, RASTER_MODE_FRGB, xyi(MD, MD));
	fill_level0(m);
	for (auto _ : state)
	{
		update(RASTER_MODE_FRGB, m);
		benchmark::ClobberMemory();
	}
	// Only level 0 is counted, about 67.1 megapixels per iteration, although the work lies in the
	// smaller levels. The plain box build counts the same way, so the figures compare.
	state.counters["Mpx/s"] =
	    benchmark::Counter((double)MD * MD * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
	free_mipmap(&m);
}
static void mipmap_build_depth_first(benchmark::State &state)
{
	mipmap_build(state, update_mipmap_sublevels_depth_first);
}
static void mipmap_build_level_by_level(benchmark::State &state)
{
	mipmap_build(state, update_mipmap_sublevels_level_by_level);
}
BENCHMARK(mipmap_build_depth_first)->Unit(benchmark::kMillisecond);
BENCHMARK(mipmap_build_level_by_level)->Unit(benchmark::kMillisecond);

// The same levels from one flat array per level, each pixel the mean of its 2 x 2 block
static void mipmap_build_plain_box(benchmark::State &state)
{
	std::vector<std::vector<frgb_t>> lv;
	std::vector<xyi_t> dim;
	// Halves with rounding up until the width falls below 4, giving 12 levels from 8192 down to 4.
	for (xyi_t d = xyi(MD, MD); d.x >= 4; d = xyi((d.x + 1) / 2, (d.y + 1) / 2))
	{
		lv.emplace_back((size_t)d.x * d.y, frgb_t{0, 0, 0, 0});
		dim.push_back(d);
	}
	for (size_t i = 0; i < lv[0].size(); i++) lv[0][i] = {(float)(i & 255) / 255.f, 0.5f, 0.25f, 1.f};
	for (auto _ : state)
	{
		// Levels must be built in ascending order, since each one reads the level just before it.
		for (size_t L = 1; L < lv.size(); L++)
		{
			const xyi_t s = dim[L - 1], d = dim[L];
			const frgb_t *a = lv[L - 1].data();
			frgb_t *o = lv[L].data();
			for (int y = 0; y < d.y; y++)
				for (int x = 0; x < d.x; x++)
				{
					// Stands in for neighbours beyond the right or bottom edge. The sum is still
					// divided by four, so such a block would fade towards transparent black; the
					// sizes used here are all even, so every block has its four pixels.
					const frgb_t z = {0, 0, 0, 0};
					const int x0 = 2 * x, y0 = 2 * y;
					frgb_t p = a[(size_t)y0 * s.x + x0];
					frgb_t q = x0 + 1 < s.x ? a[(size_t)y0 * s.x + x0 + 1] : z;
					frgb_t r = y0 + 1 < s.y ? a[(size_t)(y0 + 1) * s.x + x0] : z;
					frgb_t t =
					    x0 + 1 < s.x && y0 + 1 < s.y ? a[(size_t)(y0 + 1) * s.x + x0 + 1] : z;
					o[(size_t)y * d.x + x] = {
					    (p.r + q.r + r.r + t.r) * 0.25f, (p.g + q.g + r.g + t.g) * 0.25f,
					    (p.b + q.b + r.b + t.b) * 0.25f, (p.a + q.a + r.a + t.a) * 0.25f};
				}
		}
		benchmark::ClobberMemory();
	}
	state.counters["Mpx/s"] =
	    benchmark::Counter((double)MD * MD * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(mipmap_build_plain_box)->Unit(benchmark::kMillisecond);

static raster_t tile_image()
{
	raster_t r = make_raster(NULL, xyi(512, 512), xyi(0, 0), RASTER_MODE_FRGB);
	for (int y = 0; y < 512; y++)
		for (int x = 0; x < 512; x++)
			r.frgb[(size_t)y * 512 + x] = {x / 511.f, y / 511.f,
			                               (float)(0.5 + 0.5 * sin(x * 0.05 + y * 0.03)), 1.f};
	return r;
}

static void texture_encode(benchmark::State &state)
{
	raster_t r = tile_image();
	for (auto _ : state)
	{
		raster_t t = frgb_to_compressed_texture(NULL, r);
		benchmark::DoNotOptimize(t.buf);
		free_raster(&t);
	}
	state.counters["Mpx/s"] = benchmark::Counter(512. * 512. * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
	free_raster(&r);
}
BENCHMARK(texture_encode)->Unit(benchmark::kMillisecond);

static void texture_decode(benchmark::State &state)
{
	raster_t r = tile_image();
	// Encoded once before the loop, so the timing covers decoding and the allocation and release
	// of its result.
	raster_t t = frgb_to_compressed_texture(NULL, r);
	for (auto _ : state)
	{
		raster_t d = compressed_texture_to_frgb(t);
		benchmark::DoNotOptimize(d.frgb);
		free_raster(&d);
	}
	state.counters["Mpx/s"] = benchmark::Counter(512. * 512. * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
	free_raster(&t);
	free_raster(&r);
}
BENCHMARK(texture_decode)->Unit(benchmark::kMillisecond);

// 1 s of a 48 kHz signal, evaluated at 48,000 points 0.73 sample apart
static const double PS_RATE = 48000., PS_CUTOFF = 20000., PS_TRANS = 4000.;
// Two sines at about 382 Hz and 5424 Hz for the 48 kHz rate, both well below the 20 kHz cutoff.
static std::vector<float> ps_samples()
{
	std::vector<float> x(48000);
	for (size_t i = 0; i < x.size(); i++) x[i] = (float)(sin(i * 0.05) + 0.3 * sin(i * 0.71));
	return x;
}

static void polynomial_signal_evaluation(benchmark::State &state)
{
	std::vector<float> x = ps_samples();
	polynomial_signal_t s = sample_signal_to_polynomial_signal(x.data(), x.size(), sampling_func_float_mono, 0, 5,
	                                                           PS_RATE, 1e9, PS_CUTOFF, PS_TRANS, 1e-6);
	std::vector<double> out(x.size());
	for (auto _ : state)
	{
		// The step is given in seconds. The last point falls near sample 35039, so the evaluation
		// stays inside the 48,000 samples.
		polynomial_signal_eval(&s, out.size(), out.data(), NULL, 0, 0., 0.73 / PS_RATE);
		benchmark::ClobberMemory();
	}
	state.counters["samples/s"] =
	    benchmark::Counter((double)out.size(), benchmark::Counter::kIsIterationInvariantRate);
	polynomial_signal_free(&s);
}
BENCHMARK(polynomial_signal_evaluation)->Unit(benchmark::kMillisecond);

// The same kernel (window and scaled sinc) summed over the samples within its span at every point
static void direct_windowed_sinc(benchmark::State &state)
{
	std::vector<float> x = ps_samples();
	// Half the kernel span in samples: 4.5 * 48000 / 4000 = 54, plus one, is 55, so each output
	// point visits up to 111 samples.
	const int half = (int)ceil(4.5 * PS_RATE / PS_TRANS) + 1;
	const double S2 = half / PS_RATE, gain = 2. * PS_CUTOFF / PS_RATE;
	std::vector<double> out(x.size());
	for (auto _ : state)
	{
		for (size_t k = 0; k < out.size(); k++)
		{
			const double t = k * 0.73 / PS_RATE;
			const long c = lrint(t * PS_RATE);
			double sum = 0.;
			for (long i = c - half; i <= c + half; i++)
			{
				// Samples outside the signal count as silence. At k = 10 the centre is sample 7
				// and the span starts at -48, so the negative indices are skipped.
				if (i < 0 || i >= (long)x.size()) continue;
				const double W = t - i / PS_RATE, X = fabs(W) / S2;
				if (X >= 1.) continue;
				// The subtracted constant equals the Gaussian at X = 1, so the window falls to
				// zero at the edge of its span instead of ending in a step.
				const double e =
				    exp(-(1.7677669529663689 * X) * (1.7677669529663689 * X)) - 0.0439369336234074;
				const double th = 2. * M_PI * PS_CUTOFF * W;
				// Squaring e shapes the window, and the divisor is its squared value at X = 0,
				// which makes the peak 1. The test on W avoids 0 / 0 at the centre of the sinc,
				// where the limit is 1.
				sum += x[i] * e * e / 0.9140565868894128 * gain * (W == 0. ? 1. : sin(th) / th);
			}
			out[k] = sum;
		}
		benchmark::ClobberMemory();
	}
	state.counters["samples/s"] =
	    benchmark::Counter((double)out.size(), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(direct_windowed_sinc)->Unit(benchmark::kMillisecond);

static void erf_reference_build(benchmark::State &state)
{
	for (auto _ : state)
	{
		double **c = erf_polygon_ref_polynomial(xyi(40, 21), 0, 3.1, 1.1);
		benchmark::DoNotOptimize(c);
		free_2d(c, 1);
	}
}
// Fixes the count at one build, so the library doesn't repeat it to fill its usual minimum time.
BENCHMARK(erf_reference_build)->Unit(benchmark::kSecond)->Iterations(1);
