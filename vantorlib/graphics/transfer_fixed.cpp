/*
 * Computes the sRGB curve, its inverse and the base-2 logarithm and exponential with 32-bit
 * integer polynomials on four lanes. The SSE vectors only carry data: lanes are stored to an
 * array, worked on one by one and loaded back. lsrgb_by_pow_simd chains logarithm, division by 2.4
 * and exponential, while the deg4 and deg3 converters use a polynomial around a square root or a
 * square. Each coefficient belongs with its shift and its place in the chain, so they can't be
 * changed singly.
 */
#include "vantorlib/graphics/transfer_fixed.h"

#include <cmath>

#include "vantorlib/math/bit_tricks.h"

namespace
{
typedef struct
{
	int32_t c;
	int s;
} coef_shift_t;

// Wrapping 32-bit arithmetic on signed values
inline int32_t mul32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
inline int32_t add32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }

// Filled and read with unaligned loads and stores, so it needs no special alignment.
struct lanes_t
{
	int32_t v[4];
};

inline lanes_t from_m128i(__m128i x)
{
	lanes_t l;
	_mm_storeu_si128((__m128i *)l.v, x);
	return l;
}

inline __m128i to_m128i(const lanes_t &l) { return _mm_loadu_si128((const __m128i *)l.v); }

// p = m c0; p = ((p + ck) >> sk) m for each further term; the last term only shifts
int32_t log2_poly(int32_t m, int32_t c0, const coef_shift_t *cs, int count)
{
	int32_t p = mul32(m, c0);
	for (int k = 0; k < count; k++)
	{
		p = add32(p, cs[k].c) >> cs[k].s;
		// The last term is the constant, so no multiplication follows it. At m = 0 the degree 3
		// set leaves 778821 >> 7 = 6084, which is 7.25e-4 in Q8.23 and so the error at log2(1).
		if (k < count - 1) p = mul32(p, m);
	}
	return p;
}

__m128i log2_q8_23(__m128 x, int32_t c0, const coef_shift_t *cs, int count)
{
	lanes_t l = from_m128i(_mm_castps_si128(x));
	for (int i = 0; i < 4; i++)
	{
		uint32_t bits = (uint32_t)l.v[i];
		// The exponent field already sits at the integer part of Q8.23; the sum removes its bias
		// of 127. For 8.0 the bits 0x41000000 become 0x01800000, which is 3.0. A set sign bit
		// would corrupt this, hence positive input only.
		int32_t e = (int32_t)((bits & 0xFF800000u) + 0xC0800000u);
		int32_t m = (int32_t)((bits & 0x7FFFFFu) >> 8);
		l.v[i] = add32(log2_poly(m, c0, cs, count), e);
	}
	return to_m128i(l);
}

__m128 exp2_q8_23(__m128i x, int32_t c0, const coef_shift_t *cs, int count)
{
	lanes_t l = from_m128i(x);
	for (int i = 0; i < 4; i++)
	{
		// Negative input works because the low 23 bits of two's complement are the fraction above
		// the floor: -0.5 gives the exponent of 0.5 and the fraction 0.5.
		uint32_t ebits = ((uint32_t)l.v[i] + 0x3F800000u) & 0xFF800000u;
		int32_t m = (int32_t)(((uint32_t)l.v[i] & 0x7FFFFFu) >> 8);
		int32_t p = mul32(m, c0);
		for (int k = 0; k < count; k++) p = mul32(add32(p, cs[k].c) >> cs[k].s, m);
		// At the largest m, 32767, both coefficient sets give 8388096 here, just under 2^23, so
		// the OR can't spill into the exponent.
		p >>= 7;
		l.v[i] = (int32_t)((uint32_t)p | ebits);
	}
	return _mm_castsi128_ps(to_m128i(l));
}

// The count passed with a log2 table equals the degree; for an exp2 table it is one less, as that
// polynomial has no constant term.
const coef_shift_t log2_deg5[] = {{-1630660052, 16}, {1767669508, 16}, {-1518776154, 16}, {1547901123, 15}, {37581, 7}};
const coef_shift_t log2_deg4[] = {{1354966101, 16}, {-1445138939, 16}, {1543297316, 14}, {257698, 8}};
const coef_shift_t log2_deg3[] = {{-1230540898, 16}, {1521822479, 15}, {778821, 7}};
const coef_shift_t exp2_deg4[] = {{888569466, 17}, {1037821216, 17}, {744104196, 15}};
const coef_shift_t exp2_deg3[] = {{964355891, 17}, {747760043, 15}};

inline lanes_t lrgb_lanes(lrgb_t p) { return {{p.r, p.g, p.b, p.a}}; }
} // namespace

__m128i log2_simd_q8_23_deg3(__m128 x) { return log2_q8_23(x, 10184, log2_deg3, 3); }
__m128i log2_simd_q8_23_deg4(__m128 x) { return log2_q8_23(x, -10486, log2_deg4, 4); }
__m128i log2_simd_q8_23_deg5(__m128 x) { return log2_q8_23(x, 11516, log2_deg5, 5); }
__m128 exp2_simd_q8_23_deg3(__m128i x) { return exp2_q8_23(x, 10366, exp2_deg3, 2); }
__m128 exp2_simd_q8_23_deg4(__m128i x) { return exp2_q8_23(x, 7174, exp2_deg4, 3); }

__m128i div_by_2_4_simd(__m128i x)
{
	lanes_t l = from_m128i(x);
	for (int i = 0; i < 4; i++)
	{
		// The shifts build 4/3 of v in d, then (v + 2/3 v) / 4. Truncation can fall short: 2400
		// gives d = 3199 and the result 999.
		int32_t v = l.v[i];
		int32_t a = add32(v, v >> 2);
		int32_t b = add32(a, a >> 4);
		int32_t c = add32(b, b >> 8);
		int32_t d = add32(c, c >> 16);
		l.v[i] = add32(v, d >> 1) >> 2;
	}
	return to_m128i(l);
}

__m128i lsrgb_by_pow_simd(lrgb_t p)
{
	lanes_t v = lrgb_lanes(p), out;
	float f[4];
	for (int i = 0; i < 4; i++) f[i] = (float)v.v[i];
	__m128i q = log2_simd_q8_23_deg3(_mm_loadu_ps(f));
	q = _mm_add_epi32(div_by_2_4_simd(q), _mm_set1_epi32(15280658));
	_mm_storeu_ps(f, exp2_simd_q8_23_deg3(q));
	for (int i = 0; i < 4; i++)
	{
		// 102 is the last 1.15 value in the linear part (102 / 32768 = 0.00311). Zero also lands
		// there, so its meaningless logarithm is dropped. Above it, f + 512 lies between 512 and
		// 1024, where one float step is 2^-14, so the bits count output units directly.
		if (v.v[i] > 102)
			out.v[i] = (int32_t)(float_as_u32(f[i] + 512.f) - 1141080474u);
		else
			out.v[i] = mul32(v.v[i], 13494682) >> 13;
	}
	return to_m128i(out);
}

double lsrgb_simd_test(double x)
{
	lrgb_t p = {(uint16_t)nearbyint(x * 32768.), 0, 0, 0};
	return from_m128i(lsrgb_by_pow_simd(p)).v[0] * 0x1p-14;
}

__m128i lsrgb_deg4_simd(lrgb_t p)
{
	lanes_t v = lrgb_lanes(p), out;
	const uint32_t b256 = float_as_u32(256.f);
	for (int i = 0; i < 4; i++)
	{
		if (v.v[i] <= 102)
		{
			out.v[i] = mul32(v.v[i], 421709);
			continue;
		}
		// v / 32768 exactly, then its square root rounded to 1.15
		float lin = u32_as_float(b256 + (uint32_t)v.v[i]) - 256.f;
		// Floats from 256 to 512 step by 2^-15, so the bit difference is the root in 1.15. For
		// linear 1.0, s is 32768 and the polynomial ends at 1069060493, or 254.88 levels.
		int32_t s = (int32_t)(float_as_u32(sqrtf(lin) + 256.f) - b256);
		int32_t q = mul32(s, -17142);
		q = mul32(add32(q, 1592348186) >> 15, s);
		q = mul32(add32(q, -1878770691) >> 16, s);
		q = mul32(add32(q, 1531779084) >> 15, s);
		out.v[i] = add32(q, -38628979);
	}
	return to_m128i(out);
}

srgb_t lsrgb_deg4_simd_u8(lrgb_t p)
{
	lanes_t l = from_m128i(lsrgb_deg4_simd(p));
	uint8_t o[4];
	for (int i = 0; i < 4; i++)
	{
		// Adding half a level before the shift rounds to nearest; linear values over 1.0 exceed
		// 255 and need the limit.
		int32_t v = add32(l.v[i], 1 << 21) >> 22;
		o[i] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
	}
	return {o[0], o[1], o[2], o[3]};
}

lrgb_t slrgb_deg3_simd(srgb_t p)
{
	const int32_t in[4] = {p.r, p.g, p.b, p.a};
	uint16_t o[4];
	for (int i = 0; i < 4; i++)
	{
		int32_t v = in[i], r;
		// Level 10 is the last one in the linear part (10 / 255 = 0.0392). Above it the cubic
		// gives the square root of the linear value, squared at the end: level 255 yields q =
		// 32768 and r = 32768.
		if (v > 10)
		{
			int32_t q = mul32(v, -1787535);
			q = mul32(add32(q, 1565190841) >> 9, v);
			q = mul32(add32(q, 1548300717) >> 9, v);
			q = add32(q, 27439799) >> 15;
			r = (int32_t)(((uint32_t)q * (uint32_t)q) >> 15);
		}
		else
			r = mul32(v, 167914300) >> 24;
		o[i] = (uint16_t)(r < 0 ? 0 : r > 65535 ? 65535 : r);
	}
	return {o[0], o[1], o[2], o[3]};
}
