// What the image harnesses share: a file decoded from memory through the library's loader into every plane, each
// plane read to its last pixel, and the signatures that keep a format's harness on its own decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_common.h"
#include "vantorlib/graphics/fits_read.h"
#include "vantorlib/graphics/image_decode.h"
#include "vantorlib/graphics/image_jpeg.h"
#include "vantorlib/graphics/tiff_read.h"

static const int fuzz_all_modes = RASTER_MODE_SRGB | RASTER_MODE_LRGB | RASTER_MODE_FRGB | RASTER_MODE_SQRGB;

// Reads the first and the last byte of a plane of n elements, so that a plane too small for its size shows.
static inline void fuzz_touch_ends(const void *p, size_t n, size_t elem)
{
	if (p && n) fuzz_touch(p, 1), fuzz_touch((const char *)p + n * elem - 1, 1);
}

// Decodes the file into the planes of mode; every plane present must hold dim.x * dim.y pixels. Returns the
// pixel count.
static inline size_t fuzz_decode_image(const uint8_t *data, size_t size, int mode)
{
	raster_t r;
	load_image_mem_builtin(&r, data, size, mode);
	const size_t n = (size_t)raster_pixel_count(r.dim);
	fuzz_touch_ends(r.srgb, n, sizeof *r.srgb);
	fuzz_touch_ends(r.lrgb, n, sizeof *r.lrgb);
	fuzz_touch_ends(r.frgb, n, sizeof *r.frgb);
	fuzz_touch_ends(r.sqrgb, n, sizeof *r.sqrgb);
	free_raster(&r);
	return n;
}

// The most pixels the stb_image, JPEG and TIFF paths decode in a harness: their loops are the same at any size, and
// a few hundred bytes may otherwise describe a million pixels, which at fuzzing speed leaves few runs a second.
static const uint64_t fuzz_image_max_pixels = 1 << 14;

// fuzz_setup, and the harness's pixel limit.
static inline void fuzz_image_setup(const char *name)
{
	fuzz_setup(name);
	image_decode_pixel_limit_override = fuzz_image_max_pixels;
}

// Decodes into the sRGB plane, then, for images of up to 256 x 256 pixels, into every plane: the conversions
// are the same loops at any size, and the largest images a file may describe would not fit the harness's memory
// limit in all four planes at once.
static inline void fuzz_decode_image_all(const uint8_t *data, size_t size)
{
	if (fuzz_decode_image(data, size, RASTER_MODE_SRGB) <= 1 << 16) fuzz_decode_image(data, size, fuzz_all_modes);
}

// 1 when the size bytes of data begin with the n bytes of sig.
static inline int fuzz_starts_with(const uint8_t *data, size_t size, const char *sig, size_t n)
{
	return size >= n && memcmp(data, sig, n) == 0;
}

// The format that the loader takes the file for, by the signatures it checks, in its order; TGA, which
// has none, is what is left.
enum fuzz_image_format
{
	FUZZ_TIFF,
	FUZZ_FITS,
	FUZZ_JPEG,
	FUZZ_PNG,
	FUZZ_BMP,
	FUZZ_GIF,
	FUZZ_PSD,
	FUZZ_PIC,
	FUZZ_PNM,
	FUZZ_HDR,
	FUZZ_TGA
};

static inline fuzz_image_format fuzz_image_format_of(const uint8_t *d, size_t n)
{
	if (is_file_tiff_mem(d, n)) return FUZZ_TIFF;
	if (is_file_fts_mem(d, n)) return FUZZ_FITS;
	if (check_data_is_jpeg(d, n)) return FUZZ_JPEG;
	if (fuzz_starts_with(d, n, "\x89PNG\r\n\x1a\n", 8)) return FUZZ_PNG;
	if (fuzz_starts_with(d, n, "BM", 2)) return FUZZ_BMP;
	if (fuzz_starts_with(d, n, "GIF8", 4)) return FUZZ_GIF;
	if (fuzz_starts_with(d, n, "8BPS", 4)) return FUZZ_PSD;
	if (fuzz_starts_with(d, n, "\x53\x80\xf6\x34", 4)) return FUZZ_PIC;
	if (n >= 2 && d[0] == 'P' && (d[1] == '5' || d[1] == '6')) return FUZZ_PNM;
	if (fuzz_starts_with(d, n, "#?RADIANCE\n", 11) || fuzz_starts_with(d, n, "#?RGBE\n", 7)) return FUZZ_HDR;
	return FUZZ_TGA;
}

// The body of a format's harness: inputs of another format are passed over (they cost nothing and add no
// coverage); the others are decoded as fuzz_decode_image_all does.
static inline int fuzz_image_format_one(const uint8_t *data, size_t size, fuzz_image_format format)
{
	if (fuzz_image_format_of(data, size) == format) fuzz_decode_image_all(data, size);
	return 0;
}

// The harness of one format: fuzz_image_NAME.cpp holds FUZZ_IMAGE_HARNESS(NAME, FORMAT).
#define FUZZ_IMAGE_HARNESS(name, format)                                                                               \
	extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)                                                   \
	{                                                                                                              \
		fuzz_image_setup("image_" name);                                                                       \
		return 0;                                                                                              \
	}                                                                                                              \
	extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)                                        \
	{                                                                                                              \
		return fuzz_image_format_one(data, size, format);                                                      \
	}
