// Screen conversions: the GUI layer composited over an sRGB buffer, byte reordering for presentation, and
// conversions between the planes of the screen raster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

#include "vantorlib/graphics/raster.h"

// Byte-order codes of presented pixels (input in memory order r, g, b, a = b0 b1 b2 b3)
enum
{
	PIXEL_ORDER_RGBA = 0, // unchanged
	PIXEL_ORDER_ABGR = 1, // b3 b2 b1 b0, reversed
	PIXEL_ORDER_BGRA = 2, // b2 b1 b0 b3: a 32-bit ARGB word on a little-endian machine
	PIXEL_ORDER_ARGB = 3, // b3 b0 b1 b2
};

// SSSE3 / SSE4.1 present (asked once, then cached; cpuinfo_disable_mask applies on every call)
int check_ssse3(void);
int check_sse41(void);

// Composites the GUI layer (the current framebuffer's lrgb plane, w x h pixels) over background into output
// (distinct buffers). Output bytes are in memory order r, g, b, a (srgb_change_order code 2 then gives the
// presentation's B, G, R, A); the fourth byte is always the background's. The two-pixel path gives the same
// bytes as the one-pixel path.
void blit_lrgb_on_srgb(const srgb_t *background, srgb_t *output);
// The same over n pixels of explicit buffers.
void blit_lrgb_on_srgb_n(const srgb_t *background, const lrgb_t *layer, srgb_t *output, size_t n);
// Two adjacent pixels at once (SSE4.1): background and output are 8 bytes, layer 2 pixels.
void alphablend_lrgb_on_srgb_simd128(const srgb_t *background, const lrgb_t *layer, srgb_t *output,
                                     const int32_t *slrgb_table, const int32_t *lsrgb_table);

// Writes count pixels of src reordered by code into dst (which may be src). Codes other than 0 to 3 give 0.
void srgb_change_order(const srgb_t *src, srgb_t *dst, size_t count, int code);
srgb_t srgb_change_order_pixel(srgb_t p, int code);

// Screen plane to the screen raster's srgb plane, bytes B, G, R, A in memory (the presentation's
// SDL_PIXELFORMAT_ARGB8888 texture on little-endian), alpha byte 255. Nothing in a draw-queue mode.
void convert_linear_rgb_to_srgb(int dither);
void convert_lrgb_to_srgb(int dither);
void convert_lrgb_to_g22(int dither);
void convert_lrgb_framebuffer(int dither, const int32_t *table);
void convert_frgb_to_srgb(int dither);

// srgb plane to r, g, b of the lrgb plane (alpha untouched); both planes must exist.
void convert_srgb_to_lrgb(void);
// Float plane to lrgb (allocated zero-filled for w x h when missing), x * 32768 rounded to nearest even.
void convert_frgb_to_lrgb(void);
void convert_frgb_to_lrgb_ratio(double ratio);
