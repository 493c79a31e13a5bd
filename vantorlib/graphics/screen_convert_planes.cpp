// Conversions between the planes of the screen raster: the screen plane to 8-bit sRGB for presentation
// (bytes B, G, R, A in memory: a 32-bit ARGB word on little-endian), and sRGB or float planes to lrgb.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <xmmintrin.h>
#include <emmintrin.h>

#include "vantorlib/core/log.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/screen_convert.h"
#include "vantorlib/graphics/transfer.h"

namespace
{
// A dither table and its current run.
struct dither_state_t
{
	std::once_flag once;
	const int32_t *lut = nullptr;
	int pos = 0, end = 0;

	void init()
	{
		std::call_once(once, [this] { lut = dither_lut_init().lut; });
	}
	void new_run()
	{
		int a = rand(), b = rand();
		pos = a & 16383;
		end = (a + (b & 1023) + 100) & 16383;
	}
	int next() // the offset at the read position, then advance
	{
		int d = lut[pos];
		pos = (pos + 1) & 16383;
		if (pos == end) new_run();
		return d;
	}
};
} // namespace

static inline uint8_t dithered_level(int32_t entry, int d)
{
	int v = (int16_t)((entry + d) >> 5);
	return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// bytes B, G, R, 255 (one little-endian word, so the stores alias nothing but the output)
static inline void store_bgra(srgb_t *out, uint8_t r, uint8_t g, uint8_t b)
{
	uint32_t w = 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | b;
	memcpy(out, &w, sizeof(w));
}

static size_t screen_pixel_count() { return (fb->w > 0 && fb->h > 0) ? (size_t)fb->w * (size_t)fb->h : 0; }

void convert_lrgb_framebuffer(int dither, const int32_t *table)
{
	static dither_state_t ds;
	lrgb_t *in = fb->r.lrgb;
	srgb_t *out = fb->r.srgb;
	if (in == NULL || out == NULL || table == NULL) return;
	size_t n = screen_pixel_count();

	if (dither != 1)
	{
		for (size_t i = 0; i < n; i++)
			store_bgra(&out[i], (uint8_t)(table[in[i].r] >> 5), (uint8_t)(table[in[i].g] >> 5),
			           (uint8_t)(table[in[i].b] >> 5));
		return;
	}

	ds.init();
	ds.new_run();
	for (size_t i = 0; i < n; i++)
	{
		lrgb_t L = in[i];
		int d = ds.next();
		if (L.r + L.g + L.b < 10) // black stays black
			d = 0;
		store_bgra(&out[i], dithered_level(table[L.r], d), dithered_level(table[L.g], d),
		           dithered_level(table[L.b], d));
	}
}

void convert_lrgb_to_srgb(int dither)
{
	static const int32_t *table;
	static std::once_flag once;
	std::call_once(once, [] { table = get_lut_lsrgb().lut; });
	convert_lrgb_framebuffer(dither, table);
}

void convert_lrgb_to_g22(int dither)
{
	static const int32_t *table;
	static std::once_flag once;
	std::call_once(once, [] { table = get_lut_lg22().lut; });
	convert_lrgb_framebuffer(dither, table);
}

void convert_frgb_to_srgb(int dither)
{
	static dither_state_t ds;
	static const int32_t *table;
	static std::once_flag once;
	std::call_once(once, [] { table = get_lut_lsrgb_fl().lut; });

	const frgb_t *in = fb->r.frgb;
	srgb_t *out = fb->r.srgb;
	const int32_t *lut = table;
	if (in == NULL || out == NULL) return;
	size_t n = screen_pixel_count();

	if (dither == 1)
	{
		ds.init();
		ds.new_run();
	}
	const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f), bias = _mm_set1_ps(0.03125f);
	const __m128i mask = _mm_set1_epi32(0x3FFF);
	for (size_t i = 0; i < n; i++)
	{
		// the four channels clamped (NaN to 0) and turned into table indices as lsrgb_fl() does
		__m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(&in[i].r), zero), one);
		alignas(16) float c[4];
		alignas(16) int32_t idx[4];
		_mm_store_ps(c, v);
		_mm_store_si128((__m128i *)idx,
		                _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(_mm_add_ps(v, bias)), 12), mask));
		float r = c[0], g = c[1], b = c[2];
		int32_t er = lut[idx[0]], eg = lut[idx[1]], eb = lut[idx[2]];
		if (dither == 1)
		{
			int d = ds.next();
			if (r + g + b < 0.00030352696f) d = 0;
			store_bgra(&out[i], dithered_level(er, d), dithered_level(eg, d), dithered_level(eb, d));
		}
		else
			store_bgra(&out[i], (uint8_t)(er >> 5), (uint8_t)(eg >> 5), (uint8_t)(eb >> 5));
	}
}

void convert_linear_rgb_to_srgb(int dither)
{
	if (fb->use_drawq) return;
	if (fb->r.use_frgb)
		convert_frgb_to_srgb(dither);
	else
		convert_lrgb_to_srgb(dither);
}

void convert_srgb_to_lrgb(void)
{
	static const int32_t *table;
	static std::once_flag once;
	std::call_once(once, [] { table = get_lut_slrgb().lut; });

	srgb_t *in = fb->r.srgb;
	lrgb_t *out = fb->r.lrgb;
	if (in == NULL || out == NULL) return;
	size_t n = screen_pixel_count();
	for (size_t i = 0; i < n; i++)
	{
		out[i].r = (uint16_t)table[in[i].r];
		out[i].g = (uint16_t)table[in[i].g];
		out[i].b = (uint16_t)table[in[i].b];
	}
}

// x * 32768 rounded to nearest even as the low 16 bits of the bit pattern of x + 256, for x within 0 to 2
// (outside values are clamped to that range so they cannot wrap).
static inline uint16_t to_fixed15(float x)
{
	x = std::min(std::max(0.f, x), 1.99996948f);
	float s = x + 256.f;
	uint32_t bits;
	memcpy(&bits, &s, sizeof(bits));
	return (uint16_t)(bits & 0xFFFF);
}

static void frgb_to_lrgb_scaled(double ratio, int scaled)
{
	frgb_t *in = fb->r.frgb;
	if (in == NULL) return;
	size_t n = screen_pixel_count();
	if (fb->r.lrgb == NULL)
	{
		// allocated like the other planes so that enlarging the framebuffer can grow it
		size_t count = fb->r.as > n ? fb->r.as : n;
		fb->r.lrgb = (lrgb_t *)calloc(count ? count : 1, sizeof(lrgb_t));
		if (fb->r.lrgb == NULL)
		{
			wrfprintf(stderr, "convert_frgb_to_lrgb(): couldn't allocate %zu pixels\n", count);
			return;
		}
		if (fb->r.as < count) fb->r.as = count;
	}
	lrgb_t *out = fb->r.lrgb;
	for (size_t i = 0; i < n; i++)
	{
		frgb_t p = in[i];
		if (scaled)
		{
			p.r = (float)(p.r * ratio);
			p.g = (float)(p.g * ratio);
			p.b = (float)(p.b * ratio);
			p.a = (float)(p.a * ratio);
		}
		out[i].r = to_fixed15(p.r);
		out[i].g = to_fixed15(p.g);
		out[i].b = to_fixed15(p.b);
		out[i].a = to_fixed15(p.a);
	}
}

void convert_frgb_to_lrgb(void) { frgb_to_lrgb_scaled(1., 0); }

void convert_frgb_to_lrgb_ratio(double ratio) { frgb_to_lrgb_scaled(ratio, 1); }
