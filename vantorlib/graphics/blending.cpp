/*
 * Combines a colour with one destination pixel, in 1.15 fixed point where 32768 stands for 1.0,
 * plus two additive versions for float pixels. Apart from blend_solid, which just copies, the
 * fixed-point blends clamp the ratio, multiply in 64 bits, shift back down and saturate what they
 * store. Two of the blends that use the colour's alpha as a weight hand the work to
 * blend_alphablend_sep_alpha, which divides by the combined alpha.
 */
#include "vantorlib/graphics/blending.h"

blend_func_t cur_blend = blend_add;

static inline int32_t clamp_ratio(int32_t r) { return r < 0 ? 0 : r > 32768 ? 32768 : r; }
static inline int64_t cap_1(int64_t v) { return v > 32768 ? 32768 : v; }
// stores never wrap: out-of-range colours saturate at the channel's range
static inline uint16_t sat16(int64_t v) { return v < 0 ? 0 : v > 65535 ? 65535 : (uint16_t)v; }

void blend_add(lrgb_t *d, lrgb_t col, int32_t ratio)
{
	int64_t k = clamp_ratio(ratio);
	// Adding 16384, half of 1 << 15, rounds to nearest: colour 1 at ratio 16384 adds 1, not 0.
	d->r = (uint16_t)cap_1(d->r + ((col.r * k + 16384) >> 15));
	d->g = (uint16_t)cap_1(d->g + ((col.g * k + 16384) >> 15));
	d->b = (uint16_t)cap_1(d->b + ((col.b * k + 16384) >> 15));
	d->a = (uint16_t)cap_1(d->a + ((col.a * k + 16384) >> 15));
}

void blend_solid(lrgb_t *d, lrgb_t col, int32_t ratio) { *d = col; }

void blend_sub(lrgb_t *d, lrgb_t col, int32_t ratio)
{
	int64_t k = clamp_ratio(ratio);
	d->r = sat16(d->r - ((col.r * k) >> 15));
	d->g = sat16(d->g - ((col.g * k) >> 15));
	d->b = sat16(d->b - ((col.b * k) >> 15));
}

// Fades from dc at k = 0 to the product at k = 32768; 16384 times 16384 at full k gives 8192.
static inline uint16_t mul_channel(int64_t dc, int64_t cc, int64_t k)
{
	return sat16(((((cc * dc) >> 15) * k) + dc * (32768 - k)) >> 15);
}

void blend_mul(lrgb_t *d, lrgb_t col, int32_t ratio)
{
	int64_t k = clamp_ratio(ratio);
	d->r = mul_channel(d->r, col.r, k);
	d->g = mul_channel(d->g, col.g, k);
	d->b = mul_channel(d->b, col.b, k);
}

// Shifting by 13 instead of 15 makes the product four times larger, so colour 8192 leaves dc
// unchanged.
static inline uint16_t mul4_channel(int64_t dc, int64_t cc, int64_t k)
{
	return (uint16_t)cap_1(((((cc * dc) >> 13) * k) + dc * (32768 - k)) >> 15);
}

void blend_mul4(lrgb_t *d, lrgb_t col, int32_t ratio)
{
	int64_t k = clamp_ratio(ratio);
	d->r = mul4_channel(d->r, col.r, k);
	d->g = mul4_channel(d->g, col.g, k);
	d->b = mul4_channel(d->b, col.b, k);
}

static inline uint16_t mix(int64_t dc, int64_t cc, int64_t k) { return sat16((cc * k + dc * (32768 - k)) >> 15); }

void blend_blend(lrgb_t *d, lrgb_t col, int32_t ratio)
{
	int64_t k = clamp_ratio(ratio);
	d->r = mix(d->r, col.r, k);
	d->g = mix(d->g, col.g, k);
	d->b = mix(d->b, col.b, k);
}

// The colour's alpha as an opacity: above 1.0 counts as 1.0, so that no weight 32768 - alpha goes negative.
static inline int64_t opacity(uint16_t a) { return cap_1(a); }
// the colour's opacity times the coverage
static inline int64_t cover_alpha(uint16_t a, int32_t ratio) { return (opacity(a) * clamp_ratio(ratio)) >> 15; }

void blend_alphablendfg(lrgb_t *d, lrgb_t col, int32_t ratio)
{
	int64_t al = cover_alpha(col.a, ratio);
	d->r = mix(d->r, col.r, al);
	d->g = mix(d->g, col.g, al);
	d->b = mix(d->b, col.b, al);
	// Alpha moves towards the colour's own opacity: col.a 16384 at full ratio over d->a 32768
	// gives 24576.
	d->a = sat16((al * opacity(col.a) + (int64_t)d->a * (32768 - al)) >> 15);
}

void blend_blendalphaonly(lrgb_t *d, lrgb_t col, int32_t ratio) { d->a = mix(d->a, col.a, clamp_ratio(ratio)); }

void blend_alphablend(lrgb_t *d, lrgb_t col, int32_t ratio)
{
	*d = blend_alphablend_sep_alpha(*d, col, d->a, (int32_t)cover_alpha(col.a, ratio));
}

// The roles are swapped here: the pixel is the foreground, so one with alpha 32768 stays as it
// was.
void blend_alphablend_behind(lrgb_t *d, lrgb_t col, int32_t ratio)
{
	int64_t al = cover_alpha(col.a, ratio);
	lrgb_t s;
	s.r = sat16((col.r * al + 16384) >> 15);
	s.g = sat16((col.g * al + 16384) >> 15);
	s.b = sat16((col.b * al + 16384) >> 15);
	s.a = sat16((opacity(col.a) * al + 16384) >> 15);
	*d = blend_alphablend_sep_alpha(s, *d, (int32_t)al, d->a);
}

void blend_add_fl(frgb_t *d, frgb_t col, float ratio)
{
	d->r += col.r * ratio;
	d->g += col.g * ratio;
	d->b += col.b * ratio;
}

static inline float clamp01(float v) { return v < 0.f ? 0.f : v > 1.f ? 1.f : v; }

void blend_add_limit_fl(frgb_t *d, frgb_t col, float ratio)
{
	d->r = clamp01(d->r + col.r * ratio);
	d->g = clamp01(d->g + col.g * ratio);
	d->b = clamp01(d->b + col.b * ratio);
}

// fg * f and (bg * t) >> 15 both carry 30 fraction bits and inv carries 15, so the shift by 30
// returns to 1.15.
int32_t alphablend_one_channel(int32_t bg, int32_t fg, int32_t t, int32_t f, int32_t inv)
{
	int64_t v = (((int64_t)fg * f + (((int64_t)bg * t) >> 15)) * inv) >> 30;
	return (int32_t)cap_1(v);
}

lrgb_t blend_alphablend_sep_alpha(lrgb_t bg, lrgb_t fg, int32_t bg_alpha, int32_t fg_alpha)
{
	int32_t a = clamp_ratio(bg_alpha), f = clamp_ratio(fg_alpha);
	// These two exits return an input whole, with its own a field rather than the alpha argument.
	if (f == 0) return bg;
	if (f == 32768) return fg;
	if (a == 0) return {fg.r, fg.g, fg.b, (uint16_t)f};

	int32_t t = (32768 - f) * a; // below 2^30
	int32_t A = (t >> 15) + f;
	if (A == 0) return {0, 0, 0, 0};
	// Past the exits f is at least 1, so A is too. With f and a both 16384, A is 24576 and inv
	// 43690, which weights fg to bg 2 to 1.
	int32_t inv = (1 << 30) / A;
	lrgb_t o;
	o.r = (uint16_t)alphablend_one_channel(bg.r, fg.r, t, f, inv);
	o.g = (uint16_t)alphablend_one_channel(bg.g, fg.g, t, f, inv);
	o.b = (uint16_t)alphablend_one_channel(bg.b, fg.b, t, f, inv);
	o.a = (uint16_t)A;
	return o;
}

blend_func_fl_t get_blend_fl_equivalent(blend_func_t func) { return blend_add_limit_fl; }
