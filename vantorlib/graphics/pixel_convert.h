// Conversions of single pixels between lrgb_t, frgb_t, srgb_t and sqrgb_t, reads and writes of one pixel of a
// raster whatever its plane, averages of square-root pixels and channel-count conversion of float pixels.
//
// A clamped channel is first limited to 0 to 1 (NaN counts as 0 wherever the result is an integer).
// Raster pixels are given by their index y * width + x; an index outside dim.x * dim.y reads as a raster
// without planes would and writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/raster.h"

// A double linear value to a 1.15 channel: int(v * 32768 + 0.5), saturated to 0 to 65535 (NaN gives 0).
static inline uint16_t lrgb_channel_from_double(double v)
{
	double s = v * 32768. + 0.5;
	if (!(s >= 0.)) return 0;
	if (s >= 65535.) return 65535;
	return (uint16_t)(int32_t)s;
}

// ---- Single pixels ----
frgb_t clamp_frgba(frgb_t p);      // all four channels limited to 0 to 1
frgb_t lrgb_to_frgb(lrgb_t p);     // all four channels x 2^-15
frgb_t srgb_to_frgb(srgb_t p);     // all four bytes through the float sRGB table
frgb_t sqrgb_to_frgb(sqrgb_t p);   // squared fields, alpha 1
lrgb_t frgb_to_lrgb(frgb_t p);     // clamped, round(x * 32768) ties to even
lrgb_t frgb_to_lrgb_sse(frgb_t p); // the same
srgb_t frgb_to_srgb(frgb_t p);     // clamped, fast sRGB curve, round(s * 255); alpha through the curve too
frgb_t lsrgb_fast_frgb(frgb_t p);  // r, g, b clamped and sRGB-encoded (0 to 1); alpha unchanged
sqrgb_t frgb_to_sqrgb(frgb_t p);   // clamped, round(sqrt(x) * 1023) (green * 4092); alpha ignored
sqrgb_t lrgb_to_sqrgb(lrgb_t p);   // the same in integers; channels above 32768 count as 32768

// ---- Raster pixels ----
// From the first plane present in the order srgb, frgb, sqrgb, lrgb; 0 in every byte without any.
srgb_t get_raster_pixel_in_srgb(size_t index, raster_t r);
// From the first plane present in the order frgb, lrgb, sqrgb, srgb; NaN in every channel without any.
frgb_t get_raster_pixel_in_frgb(size_t index, raster_t r);
// The pixel at pos, all zero outside the raster.
frgb_t get_raster_pixel_in_frgb_xyi(xyi_t pos, raster_t r);

// Four floats r, g, b, a in lanes 0 to 3.
__m128 _mm_lrgb_to_ps(lrgb_t p);
__m128 _mm_srgb_to_ps(srgb_t p);
__m128 _mm_sqrgb_to_ps(sqrgb_t p);

// Reads give zeros for an index outside the raster or a missing plane; writes then do nothing.
__m128 _mm_get_raster_pixel_frgb_to_ps(raster_t r, size_t index);
__m128 _mm_get_raster_pixel_lrgb_to_ps(raster_t r, size_t index);
__m128 _mm_get_raster_pixel_srgb_to_ps(raster_t r, size_t index);
__m128 _mm_get_raster_pixel_sqrgb_to_ps(raster_t r, size_t index);
void _mm_set_raster_pixel_ps_to_frgb(raster_t r, size_t index, __m128 v);  // unclamped
void _mm_set_raster_pixel_ps_to_lrgb(raster_t r, size_t index, __m128 v);  // clamped, x 32768, ties to even
void _mm_set_raster_pixel_ps_to_srgb(raster_t r, size_t index, __m128 v);  // clamped, fast sRGB curve, x 255
void _mm_set_raster_pixel_ps_to_sqrgb(raster_t r, size_t index, __m128 v); // lanes 0-2 clamped and rooted

// ---- Averages of square-root pixels over a 2x2 block, missing pixels black ----
sqrgb_t average_sqrgb_4(sqrgb_t p1, sqrgb_t p2, sqrgb_t p3, sqrgb_t p4); // root mean square per field
sqrgb_t average_sqrgb_2(sqrgb_t p1, sqrgb_t p2);
sqrgb_t average_sqrgb_1(sqrgb_t p); // every field halved

// One float pixel of 1 to 4 channels into another channel count: 3+ channels to 1 average their first three,
// a 4-channel destination gets alpha 1 unless the source has one, a grey or 2-channel source fills missing
// colour channels with its first. Counts outside 1 to 4 write nothing.
void image_float_channel_conversion(const float *src, int src_ch, float *dst, int dst_ch);
