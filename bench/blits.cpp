// Scaled blits, filled triangles and the gaussian blur: blit_scale_float of a 3-minute one-channel layer
// (18,000 x 571) reduced to 1,000 x 571 and at 1:1 (source megapixels per second) against a memcpy of the source,
// blit_scale_lrgb of a 4096 x 571 float raster into 1920 x 1080 (frames per second), triangles of 10 and 100
// pixels (triangles and box pixels per second) and gaussian_blur with sigma 2 and 8 on 1000 x 571 x 4
// (megapixels per second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "vantorlib/graphics/blit_scale.h"
#include "vantorlib/graphics/draw_polygon.h"
#include "vantorlib/graphics/float_image_proc.h"
#include "vantorlib/graphics/framebuffer.h"

// Each function prepares its input outside the timed loop and repeats one call on it, with
// ClobberMemory wherever the results would otherwise go unread. The two layer benchmarks share one
// lazily built source and count source pixels, so a reduction, a 1:1 blit and a memcpy compare
// directly. The raster and triangle benchmarks draw through the global fb, which they point at a
// static framebuffer that outlives the call.
static const int LW = 18000, LH = 571;

// Built on the first call and then shared, so its 10,278,000 floats are filled once and outside
// the timed loops.
static std::vector<float> &layer()
{
	static std::vector<float> v = []
	{
		std::vector<float> l((size_t)LW * LH);
		// Scrambles the index into repeatable values from 0 to 0.999: i = 1 gives 2654435761 %
		// 1000 = 761, so 0.761.
		for (size_t i = 0; i < l.size(); i++) l[i] = (float)((i * 2654435761u) % 1000) * 1e-3f;
		return l;
	}();
	return v;
}

static void layer_memcpy(benchmark::State &state)
{
	std::vector<float> &src = layer();
	std::vector<float> dst(src.size());
	for (auto _ : state)
	{
		memcpy(dst.data(), src.data(), src.size() * sizeof(float));
		benchmark::ClobberMemory();
	}
	// An iteration-invariant rate is multiplied by the iteration count and divided by the time, so
	// the value given here is one pass: 10.278 megapixels.
	state.counters["src_Mpx/s"] =
	    benchmark::Counter((double)LW * LH * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(layer_memcpy)->Unit(benchmark::kMillisecond);

static void layer_blit_scale_float(benchmark::State &state)
{
	std::vector<float> &src = layer();
	const int dw = (int)state.range(0);
	std::vector<float> dst((size_t)dw * LH);
	// With dw = 1000 the x scale is 1/18, so 18 source columns fall on each destination column;
	// with dw = LW it is exactly 1.
	const xy_t scale = xy((double)dw / LW, 1.);
	for (auto _ : state)
	{
		blit_scale_float(dst.data(), xyi(dw, LH), src.data(), xyi(LW, LH), 1, get_pixel_address_contig, scale,
		                 xy(0, 0));
		benchmark::ClobberMemory();
	}
	state.counters["src_Mpx/s"] =
	    benchmark::Counter((double)LW * LH * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(layer_blit_scale_float)->Arg(1000)->Arg(LW)->Unit(benchmark::kMillisecond);

static void raster_blit_scale_lrgb(benchmark::State &state)
{
	// Static because the library may call a benchmark function several times while it settles the
	// iteration count; the frame is then allocated only once.
	static framebuffer_t f = init_framebuffer(xyi(1920, 1080), xyi(0, 0), RASTER_MODE_LRGB);
	fb = &f;
	raster_t r = make_raster(NULL, xyi(4096, 571), xyi(0, 0), RASTER_MODE_FRGB);
	for (size_t i = 0; i < (size_t)4096 * 571; i++) r.frgb[i] = {0.1f, 0.2f, (float)(i % 7) * 0.01f, 1.f};
	for (auto _ : state)
	{
		// Clearing the frame is inside the loop, so its cost is part of the frame rate.
		memset(f.r.lrgb, 0, (size_t)1920 * 1080 * sizeof(lrgb_t));
		blit_scale_lrgb(r, xy(1920. / 4096., 1080. / 571.), xy(0, 0));
		benchmark::ClobberMemory();
	}
	state.counters["frames/s"] = benchmark::Counter(1., benchmark::Counter::kIsIterationInvariantRate);
	free_raster(&r);
}
BENCHMARK(raster_blit_scale_lrgb)->Unit(benchmark::kMillisecond);

static void filled_triangles(benchmark::State &state)
{
	static framebuffer_t f = init_framebuffer(xyi(1920, 1080), xyi(0, 0), RASTER_MODE_LRGB);
	fb = &f;
	const double size = (double)state.range(0);
	const lrgb_t colour = {3000, 2000, 1000, 4000};
	// counter-clockwise on the screen, so every triangle draws
	std::vector<triangle_t> tris;
	for (int i = 0; i < 200; i++)
	{
		// x stays within 200 to 1599 and y within 200 to 799, so even triangles of size 100 lie
		// wholly inside the 1920 x 1080 frame.
		double x = 200 + (i * 37) % 1400, y = 200 + (i * 53) % 600;
		tris.push_back(triangle(xy(x, y + size), xy(x + size, y + size), xy(x + 0.5 * size, y)));
	}
	double box = 0.;
	for (auto &t : tris)
	{
		xy_t p[3] = {t.a, t.b, t.c};
		rect_t b = get_bounding_box_for_polygon(p, 3);
		// Counts the whole pixels in the bounding box widened by 2.4 on each side. Size 10 at x =
		// 200 spans 198 to 212, which is 15 pixels, so a box is 225 pixels and the 200 triangles
		// make 45,000.
		box += (floor(b.p1.x + 2.4) - ceil(b.p0.x - 2.4) + 1) * (floor(b.p1.y + 2.4) - ceil(b.p0.y - 2.4) + 1);
	}
	for (auto _ : state)
		for (auto &t : tris) draw_triangle(colour, blend_add, 0.8, 1., t);
	state.counters["triangles/s"] =
	    benchmark::Counter((double)tris.size(), benchmark::Counter::kIsIterationInvariantRate);
	state.counters["box_px/s"] = benchmark::Counter(box, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(filled_triangles)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

static void blur(benchmark::State &state)
{
	const int W = 1000, H = 571, C = 4;
	std::vector<float> in((size_t)W * H * C), out(in.size());
	for (size_t i = 0; i < in.size(); i++) in[i] = (float)(i % 13) * 0.07f;
	for (auto _ : state)
	{
		gaussian_blur(in.data(), out.data(), xyi(W, H), C, (double)state.range(0));
		benchmark::ClobberMemory();
	}
	// Counts image pixels, not channel values: 0.571 megapixels a pass, although four floats are
	// blurred for each.
	state.counters["Mpx/s"] =
	    benchmark::Counter((double)W * H * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(blur)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
