// The sRGB transfer curve (and a pure gamma of 2.2), the lookup tables built from it and the dither offsets of
// the 8-bit screen conversion.
//
// Fixed point: a 1.15 linear value has 32768 for 1.0. The linear-to-encoded integer tables hold the encoded
// value times 8160 (an 8-bit level with 5 fractional bits): (entry + 16) >> 5 is the rounded level, 8160 the top.
// Every table is built once, on first request, and lives for the rest of the process.
#pragma once

#include <cstdint>

#include "vantorlib/graphics/raster.h"
#include "vantorlib/math/bit_tricks.h"

typedef struct
{
	int32_t lut_size; // entry count
	float *flut;      // float table or null
	int32_t *lut;     // integer table or null
} lut_t;

// ---- Scalar curves (no clamping) ----
double lsrgb(double x);  // linear -> sRGB: 12.92 x up to 0.0031308, else 1.055 x^(1/2.4) - 0.055
double slrgb(double x);  // sRGB -> linear: x / 12.92 up to 0.04045, else ((x + 0.055) / 1.055)^2.4
double s8lrgb(double x); // slrgb of an 8-bit level (x / 255)
double ssqrgb(double x); // sqrt(slrgb(x))

// ---- Tables (a copy of the process-wide record; never free it) ----
lut_t get_lut_lsrgb();    // 65536 entries by 1.15 linear value: sRGB x 8160, 8160 from 32768 up
lut_t get_lut_slrgb();    // 256 entries by sRGB level: 1.15 linear (lut) and float linear (flut)
lut_t get_lut_lg22();     // 65536 entries by 1.15 linear value: gamma 2.2 encoded x 8160
lut_t get_lut_g22lrgb();  // 256 entries by gamma 2.2 level: 1.15 linear (lut) and float linear (flut)
lut_t get_lut_s16lrgb();  // 65536 entries by 16-bit sRGB level: float linear (flut)
lut_t get_lut_lsrgb_fl(); // 16384 entries indexed by float bits, see lsrgb_fl(): sRGB x 8160
lut_t get_lut_ssqrgb();   // 256 entries by sRGB level: sqrt of linear x 4092 (the green field of sqrgb_t)

// A freshly drawn table of 16384 dither offsets (gaussian, mean 16, deviation 22.6 in 1/32 of a level).
// The caller owns it (free(lut)); each user makes one and keeps it.
lut_t dither_lut_init();

// Entry of the float-indexed table (get_lut_lsrgb_fl().lut) for a linear value v, which must be within 0 to 1.
static inline int32_t lsrgb_fl(const int32_t *table, float v)
{
	return table[(float_as_u32(v + 0.03125f) >> 12) & 0x3FFF];
}

// Float linear value of a 16-bit sRGB level.
float s16lrgb(uint16_t i);

// Each of the four bytes, alpha included, decoded to 1.15 linear by a constant table.
lrgb_t slrgb_lut(srgb_t pixel);
