// The GUI layer composited over an sRGB buffer, and byte reordering for presentation.
#include "vantorlib/graphics/screen_convert.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <smmintrin.h>
#include <tmmintrin.h>

#include "vantorlib/core/cpu_features.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/transfer.h"

// check_cpuinfo caches the processor's answer and applies the test mask.
int check_ssse3(void) { return check_cpuinfo(CPU_HAS_SSSE3); }

int check_sse41(void) { return check_cpuinfo(CPU_HAS_SSE41); }

// ---- Compositor ----

static const int32_t *comp_slrgb, *comp_lsrgb;
// Guards both table pointers above; comp_tables_init has to run before either of them is read.
static std::once_flag comp_tables_once;

static void comp_tables_init()
{
	// A thread that arrives while another is filling the pointers waits here, so after return both
	// are set.
	std::call_once(comp_tables_once,
	               []
	               {
		               comp_slrgb = get_lut_slrgb().lut;
		               comp_lsrgb = get_lut_lsrgb().lut;
	               });
}

// One pixel. The background is opaque, so the over operation reduces to
// (L.c * a + B.c * (32768 - a)) >> 15, capped at 1.0. The fourth byte is always the background's.
static inline void composite_pixel(const srgb_t *bg, const lrgb_t *l, srgb_t *out, const int32_t *sl, const int32_t *ls)
{
	lrgb_t L = *l;
	// Going through the linear tables and back could change a byte, so a transparent layer pixel
	// copies the background directly.
	if (L.a == 0)
	{
		*out = *bg;
		return;
	}

	uint32_t r = L.r, g = L.g, b = L.b;
	// At 32768 and above the layer's colour is taken as it stands, uncapped, so ls is indexed with
	// any 16-bit value.
	if (L.a < 32768)
	{
		uint32_t a = L.a, ia = 32768 - a;
		// The layer's colour is not premultiplied. With r = 16384, a = 16384 and a background of
		// 32768 the sum is 805306368, which shifts down to 24576. Even r = 65535 with a = 32767
		// stays below 2^32.
		r = (r * a + (uint32_t)sl[bg->r] * ia) >> 15;
		g = (g * a + (uint32_t)sl[bg->g] * ia) >> 15;
		b = (b * a + (uint32_t)sl[bg->b] * ia) >> 15;
		// Layer colours may exceed 32768: 65535 at half alpha over a full background gives 49151,
		// which is cut to 32768.
		r = r > 32768 ? 32768 : r;
		g = g > 32768 ? 32768 : g;
		b = b > 32768 ? 32768 : b;
	}
	srgb_t o;
	// Table entries carry five bits below the 8-bit level, so an entry of 4096 gives 128.
	o.r = (uint8_t)(ls[r] >> 5);
	o.g = (uint8_t)(ls[g] >> 5);
	o.b = (uint8_t)(ls[b] >> 5);
	o.a = bg->a;
	*out = o;
}

// Four 32-bit colour lanes (the fourth lane unused) of one pixel blended with its alpha lanes a.
__attribute__((target("ssse3,sse4.1"))) static inline __m128i vn_mm_blend_opaque_bg(__m128i L, __m128i B, __m128i a)
{
	const __m128i one = _mm_set1_epi32(32768);
	__m128i v = _mm_add_epi32(_mm_mullo_epi32(L, a), _mm_mullo_epi32(B, _mm_sub_epi32(one, a)));
	v = _mm_min_epu32(_mm_srli_epi32(v, 15), one);
	// Where a exceeds 32768, one - a is negative and the blended value is meaningless. Those lanes
	// take L instead, uncapped, just as composite_pixel does when only one pixel of the pair is
	// opaque.
	__m128i opaque = _mm_cmpgt_epi32(a, _mm_set1_epi32(32767));
	return _mm_blendv_epi8(v, L, opaque);
}

__attribute__((target("ssse3,sse4.1"))) void alphablend_lrgb_on_srgb_simd128(const srgb_t *background,
                                                                             const lrgb_t *layer, srgb_t *output,
                                                                             const int32_t *sl, const int32_t *ls)
{
	__m128i L = _mm_loadu_si128((const __m128i *)layer);
	// each pixel's alpha in its four lanes
	__m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(L, 0xFF), 0xFF);
	// True when both alphas are zero, so the pair is copied without any table lookup.
	if (_mm_testz_si128(alpha, alpha))
	{
		memcpy(output, background, 2 * sizeof(srgb_t));
		return;
	}

	const srgb_t *b = background;
	__m128i zero = _mm_setzero_si128();
	// Interleaving with zero widens the 16-bit channels to unsigned 32-bit lanes, as the products
	// need more than 16 bits.
	__m128i L0 = _mm_unpacklo_epi16(L, zero), L1 = _mm_unpackhi_epi16(L, zero);
	__m128i a0 = _mm_unpacklo_epi16(alpha, zero), a1 = _mm_unpackhi_epi16(alpha, zero);
	alignas(16) int32_t v[8];
	if (layer[0].a >= 32768 && layer[1].a >= 32768)
	{
		// both opaque: the layer's own colours, no background needed
		_mm_store_si128((__m128i *)&v[0], L0);
		_mm_store_si128((__m128i *)&v[4], L1);
	}
	else
	{
		// The background is looked up one channel at a time; the fourth lane can be 0 because the
		// output's fourth byte comes from the background.
		__m128i B0 = _mm_setr_epi32(sl[b[0].r], sl[b[0].g], sl[b[0].b], 0);
		__m128i B1 = _mm_setr_epi32(sl[b[1].r], sl[b[1].g], sl[b[1].b], 0);
		_mm_store_si128((__m128i *)&v[0], vn_mm_blend_opaque_bg(L0, B0, a0));
		_mm_store_si128((__m128i *)&v[4], vn_mm_blend_opaque_bg(L1, B1, a1));
	}

	// a transparent pixel keeps its background bytes exactly
	srgb_t o[2];
	for (int p = 0; p < 2; p++)
		if (layer[p].a)
			o[p] = {(uint8_t)(ls[v[4 * p]] >> 5), (uint8_t)(ls[v[4 * p + 1]] >> 5),
			        (uint8_t)(ls[v[4 * p + 2]] >> 5), b[p].a};
		else
			o[p] = b[p];
	memcpy(output, o, sizeof(o));
}

// Carries the same target attribute as the pair function so that the compiler may inline it; call
// it only after both processor checks.
__attribute__((target("ssse3,sse4.1"))) static void composite_pairs(const srgb_t *bg, const lrgb_t *layer, srgb_t *out,
                                                                    size_t pairs, const int32_t *sl, const int32_t *ls)
{
	for (size_t i = 0; i < pairs; i++)
		alphablend_lrgb_on_srgb_simd128(&bg[2 * i], &layer[2 * i], &out[2 * i], sl, ls);
}

void blit_lrgb_on_srgb_n(const srgb_t *background, const lrgb_t *layer, srgb_t *output, size_t n)
{
	comp_tables_init();
	const int32_t *sl = comp_slrgb, *ls = comp_lsrgb;
	size_t i = 0;
	if (n >= 2 && check_ssse3() && check_sse41())
	{
		composite_pairs(background, layer, output, n / 2, sl, ls);
		// The pairs cover the even part of n: with n = 7, three pairs are done and pixel 6 is left
		// to composite_pixel.
		i = n & ~(size_t)1;
	}
	for (; i < n; i++) composite_pixel(&background[i], &layer[i], &output[i], sl, ls);
}

void blit_lrgb_on_srgb(const srgb_t *background, srgb_t *output)
{
	// Without a layer plane or with an empty size, output is left unwritten.
	if (fb->r.lrgb == NULL || fb->w <= 0 || fb->h <= 0) return;
	blit_lrgb_on_srgb_n(background, fb->r.lrgb, output, (size_t)fb->w * (size_t)fb->h);
}

// ---- Byte reordering ----

srgb_t srgb_change_order_pixel(srgb_t p, int code)
{
	switch (code)
	{
	case 0:
		return p;
	case 1:
		// Codes 1 and 2 undo themselves when applied twice, but code 3 does not: 10, 20, 30, 40
		// becomes 40, 10, 20, 30.
		return {p.a, p.b, p.g, p.r};
	case 2:
		return {p.b, p.g, p.r, p.a};
	case 3:
		return {p.a, p.r, p.g, p.b};
	default:
		return {0, 0, 0, 0};
	}
}

__attribute__((target("ssse3"))) static size_t change_order_ssse3(const srgb_t *src, srgb_t *dst, size_t count,
                                                                  int code)
{
	// Each index names the source byte for that output position and must agree with
	// srgb_change_order_pixel. Any code but 1 and 2 gets the shuffle of code 3, so the caller
	// filters codes first.
	__m128i shuf;
	if (code == 1)
		shuf = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
	else if (code == 2)
		shuf = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
	else
		shuf = _mm_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14);
	size_t groups = count / 4;
	for (size_t i = 0; i < groups; i++)
	{
		// The four pixels are loaded before they are stored, which lets src and dst be the same
		// buffer.
		__m128i v = _mm_loadu_si128((const __m128i *)&src[4 * i]);
		_mm_storeu_si128((__m128i *)&dst[4 * i], _mm_shuffle_epi8(v, shuf));
	}
	// With count = 10 this returns 8, and the caller finishes the last two pixels.
	return groups * 4;
}

void srgb_change_order(const srgb_t *src, srgb_t *dst, size_t count, int code)
{
	if (code == 0)
	{
		if (src != dst) memmove(dst, src, count * sizeof(srgb_t));
		return;
	}
	size_t i = 0;
	if (code >= 1 && code <= 3 && check_ssse3()) i = change_order_ssse3(src, dst, count, code);
	for (; i < count; i++) dst[i] = srgb_change_order_pixel(src[i], code);
}
