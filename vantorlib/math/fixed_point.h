// Integer helpers and fixed-point division, logarithm, exponential, power, cosine, atan2, gaussian and erfr by
// table lookup, for drawing code that stays in integer arithmetic.
//
// An integer v with n fractional bits stands for v / 2^n. Angles are unsigned 32-bit fractions of a turn.
// Suffixes: _d0 nearest entry, _d1i linear interpolation between samples, _d2 quadratic segments.
#pragma once

#include <cstdint>

// ---- Tables (layouts are part of the interface) ----
// Sample tables; round(v) is floor(v + 0.5).
extern const int32_t fraclog2[1025];        // round(log2(i/1024) * 2^23), entry 0 = entry 1 = -10 * 2^23
extern const int32_t fracexp2[1025];        // round(2^(i/1024) * 2^27)
extern const int32_t fpcos_lut_d1i[1025];   // round(cos(2 pi i/1024) * 2^23)
extern const int32_t fpgauss_lut_d1i[257];  // round(e^-(i/64)^2 * 2^29)
extern const uint16_t fpgauss_lut_d0[1024]; // round(e^-(i/256)^2 * 2^15)
extern const int32_t fperfr_lut_d1i[257];   // round(erfr(i/32 - 4) * 2^24)
extern const uint16_t fperfr_lut_d0[1024];  // round(erfr(i/128 - 4) * 2^15)

// Quadratic segment tables: c0, c1, c2 per segment, in the absolute input.
extern const int32_t fpdiv_lut[128 * 3];       // 2^54 / e for e in [2^26, 2^27), segment (e - 2^26) >> 19
extern const int32_t fpcos_lut_d2[256 * 3];    // cos(2 pi a / 2^32) * 2^25, segment a >> 24
extern const int32_t fpatan2_lut_off[130 * 3]; // (1/8 + atan(r / 2^30) / 2 pi) * 2^32, entry (r >> 24) + 65

// ---- Integer helpers ----
// Absolute value; the most negative value maps to itself.
static inline int32_t fastabs(int32_t a)
{
	uint32_t m = (uint32_t)(a >> 31);
	return (int32_t)(((uint32_t)a ^ m) - m);
}
static inline int64_t fastabs64(int64_t a)
{
	uint64_t m = (uint64_t)(a >> 63);
	return (int64_t)(((uint64_t)a ^ m) - m);
}

// Bit length: 32 minus the count of leading zeros (0 for 0, 1 for 1, 32 for 2^31 and above).
int log2_ffo32(uint32_t a);

// Full 128-bit products (high and low words).
void umul64wide(uint64_t a, uint64_t b, uint64_t *hi, uint64_t *lo);
void mul64wide(int64_t a, int64_t b, int64_t *hi, uint64_t *lo);
// The signed 128-bit product a * b shifted right by s (0 <= s <= 63), low 64 bits.
int64_t mulshift(int64_t a, int64_t b, int s);

// ---- Fixed-point functions ----
// a * 2^n / b (b != 0), within about 2e-8 relative.
int64_t fpdiv_d2(int32_t a, int32_t b, int n);
// log2(a) with 26 fractional bits; fplog2_d1i(0) is -10 * 2^26.
int32_t fplog2_d1i(uint32_t a);
// 2^x truncated, for a = x with 26 fractional bits (every non-negative a is below 32); 0 for negative a.
uint32_t fpexp2_d1i(int32_t a);
// (a / 2^n)^(b / 2^26) with n fractional bits; saturates where 2^x leaves 32 bits.
uint32_t fppow(uint32_t a, int32_t b, int n);
// cos of an angle with 30 fractional bits, by quadratic segments (about 1.3e-7) or by interpolation.
int32_t fpcos_d2(uint32_t a);
int32_t fpcos_d1i(uint32_t a);
// atan2(y, x) as a signed angle (2^32 per turn), within 28 units; 0 when both are 0.
// Arguments must be above the most negative 32-bit value.
int32_t fpatan2_d2(int32_t y, int32_t x);
// e^(-x^2) with 30 fractional bits for a = x with 16 fractional bits; 0 for abs(x) >= 4.
int32_t fpgauss_d1i(int32_t a);
int32_t fpgauss_d0(int32_t a);
// The caller guarantees abs(a) <= 0x3ffff.
static inline int32_t fpgauss_d0_nocheck(int32_t a) { return (int32_t)fpgauss_lut_d0[fastabs(a) >> 8] << 15; }
// erfr(x) = 0.5 erf(x) + 0.5 with 30 fractional bits for a = x with 16 fractional bits; 2^30 above 4, 0 below -4.
int32_t fperfr_d1i(int32_t a);
int32_t fperfr_d0(int32_t a);
