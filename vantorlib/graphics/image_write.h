// Image writers: 32-bit float TIFF in linear light with an embedded ICC profile, 8-bit PNG, JPEG and BMP by
// extension, and a 24-bit BMP writer of its own. Every writer saves through a temporary file renamed over the
// target, so a failed save leaves an existing file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/raster.h"

// 1 (the initial value): the samples follow the IFD and the profile; 0: they follow the 8-byte header.
extern int tiff_store_pixels_last;

// By the lower-cased extension: one containing "tif" writes a three-channel float TIFF (from the float plane, else
// a float copy), "png", "jpg", "jpeg" and "bmp" write through save_image_srgb_libstb (from the sRGB plane, else an
// sRGB copy). 1 on success; 0 after a message for another extension or a failed save.
int save_image(const char *path, int quality, raster_t r);

// Writes dim.x * dim.y pixels of stride floats, the first channels of each, as an uncompressed little-endian TIFF.
// 1 on success; 0 for no samples or a size of (0, 0); 0 after a message when bits is not 32, the samples reach
// 8 GiB, the file cannot be created ("save_image_tiff() couldn't open file '%s' for writing.\n") or a write or
// the close fails.
int save_image_tiff(const char *path, const float *samples, xyi_t dim, int stride, int channels, int bits);

// One 12-byte IFD entry: values that fit in 4 bytes inline (count times, padded with zeros), else *value_offset,
// which then advances by count x the type's size rounded up to even. The bytes written.
size_t write_tiff_ifd_entry(FILE *f, uint32_t *value_offset, int tag, int type, uint32_t count, uint32_t value);
// Where the samples start when they come last, for the out-of-line values starting at value_offset; 8 otherwise.
uint64_t tiff_calc_strip_offset(uint32_t value_offset, int channels, int strips);

// A 24-bit BMP of the raster's pixels (bottom-up rows, each padded to 4 bytes). 1 on success; 0 after a message.
int save_raster_bmp(const char *path, raster_t r);
