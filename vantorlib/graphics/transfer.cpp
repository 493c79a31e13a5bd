/*
 * Evaluates the sRGB and gamma 2.2 curves in double precision and turns them into lookup tables
 * for fixed-point and float pixel code. The scalar functions feed the sRGB table getters; a getter
 * fills a local record on its first call, publishes it to a file-level static and returns it by
 * value, so callers share the same arrays. s16lrgb goes through one of these getters, while
 * slrgb_lut reads a generated table and needs no build. dither_lut_init stands apart: it draws
 * random numbers and hands a new table to its caller on each call.
 */
#include "vantorlib/graphics/transfer.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "vantorlib/graphics/generated/slrgb_table.h"
#include "vantorlib/math/random.h"

double lsrgb(double x)
{
	// Negative input takes the linear branch, so pow never gets a negative base.
	if (x <= 0.0031308) return x * 12.92;
	return 1.055 * pow(x, 0.4166666666666667) - 0.055;
}

double slrgb(double x)
{
	if (x <= 0.04045) return x / 12.92;
	return pow((x + 0.055) / 1.055, 2.4);
}

double s8lrgb(double x) { return slrgb(x * 0.00392156862745098); }

double ssqrgb(double x) { return sqrt(slrgb(x)); }

// ---- Tables ----
// Each table has its own record and once flag; the record is filled completely before call_once returns, so
// a thread arriving during the build waits and never sees a partial table.

static lut_t alloc_lut(int32_t size, int want_int, int want_float)
{
	lut_t l = {};
	l.lut_size = size;
	if (want_int) l.lut = (int32_t *)calloc((size_t)size, sizeof(int32_t));
	if (want_float) l.flut = (float *)calloc((size_t)size, sizeof(float));
	if ((want_int && l.lut == NULL) || (want_float && l.flut == NULL)) abort(); // a few hundred kB at most
	return l;
}

static int32_t encoded_x8160(double v)
{
	// Only the top is limited: adding 0.5 and truncating rounds correctly for values from 0 up,
	// which is what the callers pass. For example 0.5 gives 4080.
	if (v > 1.) v = 1.;
	return (int32_t)(v * 8160. + 0.5);
}

static lut_t lsrgb_l, slrgb_l, lg22rgb_l, g22lrgb_l, s16lrgb_l, lsrgb_fl_l, ssqrgb_l;
static std::once_flag lsrgb_once, slrgb_once, lg22rgb_once, g22lrgb_once, s16lrgb_once, lsrgb_fl_once, ssqrgb_once;

lut_t get_lut_lsrgb()
{
	std::call_once(lsrgb_once,
	               []
	               {
		               lut_t l = alloc_lut(65536, 1, 0);
		               for (int i = 0; i < l.lut_size; i++) l.lut[i] = encoded_x8160(lsrgb((double)i / 32768.));
		               lsrgb_l = l;
	               });
	return lsrgb_l;
}

lut_t get_lut_slrgb()
{
	std::call_once(slrgb_once,
	               []
	               {
		               lut_t l = alloc_lut(256, 1, 1);
		               for (int i = 0; i < l.lut_size; i++)
		               {
			               double v = slrgb((double)i / 255.);
			               l.lut[i] = (int32_t)(v * 32768. + 0.5);
			               l.flut[i] = (float)v;
		               }
		               slrgb_l = l;
	               });
	return slrgb_l;
}

lut_t get_lut_lg22()
{
	std::call_once(lg22rgb_once,
	               []
	               {
		               lut_t l = alloc_lut(65536, 1, 0);
		               for (int i = 0; i < l.lut_size; i++)
			               l.lut[i] = encoded_x8160(pow((double)i / 32768., 0.45454545454545453));
		               lg22rgb_l = l;
	               });
	return lg22rgb_l;
}

lut_t get_lut_g22lrgb()
{
	std::call_once(g22lrgb_once,
	               []
	               {
		               lut_t l = alloc_lut(256, 1, 1);
		               for (int i = 0; i < l.lut_size; i++)
		               {
			               l.flut[i] = (float)pow((double)i / 255., 2.2);
			               // Taken from the float just stored, not from the double result, so both
			               // columns describe the same rounded value.
			               l.lut[i] = (int32_t)((double)l.flut[i] * 32768. + 0.5);
		               }
		               g22lrgb_l = l;
	               });
	return g22lrgb_l;
}

lut_t get_lut_s16lrgb()
{
	std::call_once(s16lrgb_once,
	               []
	               {
		               lut_t l = alloc_lut(65536, 0, 1);
		               for (int i = 0; i < l.lut_size; i++) l.flut[i] = (float)slrgb((double)i / 65535.);
		               s16lrgb_l = l;
	               });
	return s16lrgb_l;
}

lut_t get_lut_lsrgb_fl()
{
	std::call_once(lsrgb_fl_once,
	               []
	               {
		               lut_t l = alloc_lut(16384, 1, 0);
		               // v + 1/32 for v in [0, 1] has bits 0x3D000000 to 0x3F840000: buckets 4096 to 14400,
		               // each entry the curve at the lower end of its bucket
		               for (int i = 4096; i <= 14400; i++)
		               {
			               // Inverts the index step of lsrgb_fl: entry 4096 gives u = 0, entry
			               // 14400 gives u = 1 and the value 8160. The 1/32 offset keeps buckets
			               // near zero 2^-16 wide; near 1 they are 2^-11 wide.
			               float u = u32_as_float(0x3D000000u + ((uint32_t)(i - 4096) << 12)) - 0.03125f;
			               l.lut[i] = (int32_t)(lsrgb(u) * 8160. + 0.5);
		               }
		               lsrgb_fl_l = l;
	               });
	return lsrgb_fl_l;
}

lut_t get_lut_ssqrgb()
{
	std::call_once(ssqrgb_once,
	               []
	               {
		               lut_t l = alloc_lut(256, 1, 0);
		               for (int i = 0; i < l.lut_size; i++)
			               l.lut[i] = (int32_t)(sqrt(slrgb((double)i / 255.)) * 4092. + 0.5);
		               ssqrgb_l = l;
	               });
	return ssqrgb_l;
}

lut_t dither_lut_init()
{
	// The mean of 16 is half of the 32 steps in a level, so an offset can take the place of the
	// fixed + 16 before >> 5. Offsets can be negative or above 31, so the shifted level can leave
	// 0 to 255.
	lut_t l = alloc_lut(16384, 1, 0);
	for (int i = 0; i < l.lut_size; i++) l.lut[i] = (int32_t)nearbyint(gaussian_rand() * 22.6 + 16.);
	return l;
}

// The 16-bit index covers the 65536 entries exactly, so no bounds check is needed.
float s16lrgb(uint16_t i) { return get_lut_s16lrgb().flut[i]; }

lrgb_t slrgb_lut(srgb_t p) { return {slrgb_table[p.r], slrgb_table[p.g], slrgb_table[p.b], slrgb_table[p.a]}; }
