// Fixed-point functions by table lookup. Intermediates that can leave 32 bits are formed in 64 bits; a value
// "with its low 32 bits kept" is converted to int32_t (modular).
#include "vantorlib/math/fixed_point.h"

#include <bit>

int log2_ffo32(uint32_t a) { return 32 - std::countl_zero(a); }

void umul64wide(uint64_t a, uint64_t b, uint64_t *hi, uint64_t *lo)
{
	uint64_t al = a & 0xFFFFFFFFu, ah = a >> 32, bl = b & 0xFFFFFFFFu, bh = b >> 32;
	uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
	// middle column: the high half of ll plus the low halves of the cross products, carries into the top
	uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
	*lo = (mid << 32) | (ll & 0xFFFFFFFFu);
	*hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
}

void mul64wide(int64_t a, int64_t b, int64_t *hi, uint64_t *lo)
{
	uint64_t h;
	umul64wide((uint64_t)a, (uint64_t)b, &h, lo);
	if (a < 0) h -= (uint64_t)b;
	if (b < 0) h -= (uint64_t)a;
	*hi = (int64_t)h;
}

int64_t mulshift(int64_t a, int64_t b, int s)
{
	int64_t hi;
	uint64_t lo;
	mul64wide(a, b, &hi, &lo);
	if (s <= 0) return (int64_t)lo;
	if (s > 63) s = 63;
	return (int64_t)((lo >> s) | ((uint64_t)hi << (64 - s)));
}

// c0 + (((c1 + ((c2 x) >> shift)) x) >> shift): 64-bit products, low 32 bits kept at each step.
static inline int32_t quad_segment(const int32_t *c, int64_t x, int shift)
{
	int32_t t = (int32_t)((uint32_t)c[1] + (uint32_t)(int32_t)(((int64_t)c[2] * x) >> shift));
	return (int32_t)((uint32_t)c[0] + (uint32_t)(int32_t)(((int64_t)t * x) >> shift));
}

int64_t fpdiv_d2(int32_t a, int32_t b, int n)
{
	uint32_t ab = (uint32_t)fastabs(b); // 2^31 for the most negative b
	int L = log2_ffo32(ab);
	if (L == 0) return 0; // b = 0 is outside the contract
	// top bit on bit 30, then 26 fractional bits: e in [2^26, 2^27)
	int64_t e = (int64_t)((((uint64_t)ab << 31) >> L) >> 4);
	const int32_t *c = &fpdiv_lut[((e - (1 << 26)) >> 19) * 3];
	int64_t R = quad_segment(c, e, 27); // about 2^54 / e
	int64_t p = (int64_t)a * R;
	int s = L - n + 27;
	if (s >= 0)
		p >>= s < 63 ? s : 63;
	else
		p = (int64_t)((uint64_t)p << (-s < 63 ? -s : 63));
	return b < 0 ? (int64_t)(0 - (uint64_t)p) : p;
}

int32_t fplog2_d1i(uint32_t a)
{
	int L = log2_ffo32(a);
	uint32_t m = (uint32_t)((uint64_t)a << (32 - L)); // 0 for a = 0, which then reads entry 0
	int i = m >> 22;
	int64_t w = (m >> 6) & 0xFFFF;
	int64_t t0 = fraclog2[i], t1 = fraclog2[i + 1];
	int64_t v = ((t0 * 256 + (((t1 - t0) * w) >> 8)) >> 5) + ((int64_t)L << 26);
	return (int32_t)v;
}

uint32_t fpexp2_d1i(int32_t a)
{
	if (a < 0) return 0;
	int xi = a >> 26;
	int i = (a >> 16) & 1023;
	int64_t w = (a >> 2) & 0x3FFF;
	int64_t t0 = fracexp2[i], t1 = fracexp2[i + 1];
	uint64_t v = (uint64_t)(t0 * 8 + (((t1 - t0) * w) >> 11)); // 2^frac * 2^30
	if (xi <= 30) return (uint32_t)(v >> (30 - xi));
	return (uint32_t)(v * 2);
}

uint32_t fppow(uint32_t a, int32_t b, int n)
{
	int64_t base = (int64_t)n << 26;
	int64_t x = base + ((((int64_t)fplog2_d1i(a) - base) * b) >> 26);
	if (x > INT32_MAX) x = INT32_MAX; // beyond 32 bits: saturate
	if (x < -1) x = -1;
	return fpexp2_d1i((int32_t)x);
}

int32_t fpcos_d2(uint32_t a)
{
	const int32_t *c = &fpcos_lut_d2[(a >> 24) * 3];
	return (int32_t)((uint32_t)quad_segment(c, a, 32) << 5);
}

int32_t fpcos_d1i(uint32_t a)
{
	int i = a >> 22;
	int64_t w = (a >> 7) & 0x7FFF;
	int64_t t0 = fpcos_lut_d1i[i], t1 = fpcos_lut_d1i[i + 1];
	return (int32_t)(t0 * 128 + (((t1 - t0) * w) >> 8));
}

int32_t fpatan2_d2(int32_t y, int32_t x)
{
	uint32_t ay = (uint32_t)fastabs(y), ax = (uint32_t)fastabs(x);
	uint32_t sum = ay + ax;
	if (sum == 0) return 0;
	int32_t p, q;
	if (sum < 0x7FFFFFFFu)
	{
		p = (int32_t)(ay - ax);
		q = (int32_t)sum;
	}
	else
	{
		p = (int32_t)((ay >> 1) - (ax >> 1));
		q = (int32_t)((ay >> 1) + (ax >> 1));
	}
	// tan(theta - pi/4) with 30 fractional bits; the division's error can step just past +-1
	int64_t r = fpdiv_d2(p, q, 30);
	if (r > (1 << 30)) r = 1 << 30;
	if (r < -(1 << 30)) r = -(1 << 30);
	const int32_t *c = &fpatan2_lut_off[((r >> 24) + 65) * 3];
	uint32_t e = (uint32_t)quad_segment(c, r, 30);
	if (x < 0) e = 0x80000000u - e;
	if (y < 0) e = 0u - e;
	return (int32_t)e;
}

int32_t fpgauss_d1i(int32_t a)
{
	int32_t aa = fastabs(a);
	if ((uint32_t)aa > 0x3FFFFu) return 0;
	int i = aa >> 10;
	int64_t f = (aa >> 2) & 0xFF;
	int64_t t0 = fpgauss_lut_d1i[i], t1 = fpgauss_lut_d1i[i + 1];
	return (int32_t)(2 * t0 + (((t1 - t0) * f) >> 7));
}

int32_t fpgauss_d0(int32_t a)
{
	int32_t aa = fastabs(a);
	if ((uint32_t)aa > 0x3FFFFu) return 0;
	return (int32_t)fpgauss_lut_d0[aa >> 8] << 15;
}

int32_t fperfr_d1i(int32_t a)
{
	if (a > 0x3FFFF) return 1 << 30;
	if (a < -0x3FFFF) return 0;
	int i = (a + 0x40000) >> 11;
	int64_t f = a & 0x7FF;
	int64_t t0 = fperfr_lut_d1i[i], t1 = fperfr_lut_d1i[i + 1];
	return (int32_t)(t0 * 64 + (((t1 - t0) * f) >> 5));
}

int32_t fperfr_d0(int32_t a)
{
	if (a > 0x3FFFF) return 1 << 30;
	if (a < -0x3FFFF) return 0;
	return (int32_t)fperfr_lut_d0[(a + 0x40000) >> 9] << 15;
}
