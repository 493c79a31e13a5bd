// Four-lane integer evaluation of the sRGB curve, its inverse, and base-2 logarithms and exponentials by 32-bit
// fixed-point polynomials. Products keep their low 32 bits and sums wrap at 32 bits (done in unsigned arithmetic);
// right shifts are arithmetic. Q8.23 is a signed 32-bit value with 23 fractional bits.
#pragma once

#include <cstdint>
#include <emmintrin.h>

#include "vantorlib/graphics/raster.h"

// log2 of four positive normal floats, in Q8.23; worst errors 7.3e-4, 1.2e-4, 4.6e-5
__m128i log2_simd_q8_23_deg3(__m128 x);
__m128i log2_simd_q8_23_deg4(__m128 x);
__m128i log2_simd_q8_23_deg5(__m128 x);
// 2^x of four Q8.23 values, as floats; worst relative errors 1.9e-4, 2.8e-5
__m128 exp2_simd_q8_23_deg3(__m128i x);
__m128 exp2_simd_q8_23_deg4(__m128i x);
// Each lane divided by 2.4 with shifts and additions (x * 5/12, rounded down)
__m128i div_by_2_4_simd(__m128i x);

// 1.15 linear channels (r, g, b, a) to sRGB in units of 1/(255 * 2^14), through a logarithm and exponential;
// within 0.1 level of the curve up to 1.0.
__m128i lsrgb_by_pow_simd(lrgb_t p);
// The 8-bit sRGB level of the linear value x by lsrgb_by_pow_simd
double lsrgb_simd_test(double x);
// 1.15 linear channels to sRGB in units of 1/(255 * 2^22), by a polynomial in the square root; within 0.25 level
// of the curve up to 1.0 (worst just above the linear part).
__m128i lsrgb_deg4_simd(lrgb_t p);
// lsrgb_deg4_simd rounded to 8-bit levels, limited to 0 to 255
srgb_t lsrgb_deg4_simd_u8(lrgb_t p);
// Four sRGB bytes to 1.15 linear channels, limited to 0 to 65535; within 2.5 % (+2) of the curve
lrgb_t slrgb_deg3_simd(srgb_t p);
