// TIFF reader: one image of 8- or 16-bit sRGB or 32-bit float linear samples, uncompressed or LZW, either byte
// order, into float pixels in linear light; the stored samples unconverted; LZW and its horizontal predictor.
//
// Every offset and count read from a file is checked against the file's size: strips outside it stay zero,
// IFD chains that loop or leave the file end the walk, and sizes above RASTER_MAX_PIXELS are refused. Failures
// print a message and set the thread's last error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/buffer.h"
#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/raster.h"
#include "vantorlib/graphics/tiff_lzw.h"
#include "vantorlib/graphics/tiff_tags.h"

typedef struct
{
	uint32_t width, height;
	int32_t big_endian;
	uint32_t samples_per_pixel, bits_per_sample, compression, photometric, sample_format, predictor;
	const uint8_t *strip_offsets; // into the file's data, or the StripOffsets entry's value field for one strip
	uint32_t strip_count, rows_per_strip;
	uint32_t planar_config;
	uint32_t bytes_per_strip;         // 0 when it would not fit in 32 bits
	uint32_t strip_offsets_type;      // 3 (SHORT) or 4 (LONG)
	const uint8_t *strip_byte_counts; // as strip_offsets, NULL when the file gives none
	uint32_t strip_byte_counts_count, strip_byte_counts_type;
	uint32_t tiled; // 1 when a TileWidth or TileOffsets entry was read
} tiff_info_t;

// Byte-order readers of the file being read, set by load_tiff_info (little-endian at start).
extern thread_local uint32_t (*read16)(const void *p, size_t *n);
extern thread_local uint32_t (*read32)(const void *p, size_t *n);

// 1 when size bytes of data begin "II*\0" or "MM\0", else 0.
int is_file_tiff_mem(const uint8_t *data, size_t size);

// Float pixels (dim.x * dim.y * channels, rows from the top) of a file, NULL when it cannot be read or decoded
// (dim then (0, 0)). A channels value below 1 becomes the file's samples per pixel.
float *load_tiff_file(const char *path, xyi_t *dim, int *channels);
float *load_tiff_mem(const uint8_t *data, size_t size, xyi_t *dim, int *channels);
// A raster around a four-channel float plane; a zeroed raster when nothing could be decoded.
raster_t load_tiff_mem_raster(raster_t *r, const uint8_t *data, size_t size);
raster_t load_tiff_file_raster(raster_t *r, const char *path);

// Header and IFD walk: zeroes info, reads until an IFD of compression 1 or 5 or the end of the chain. 1 when the
// header is TIFF, else 0 after "In load_tiff_info(): not a little or big endian TIFF file\n".
int load_tiff_info(tiff_info_t *info, const uint8_t *data, size_t size);
// Reads the IFD at offset into info; the offset of the next IFD (0 at the end or when the IFD leaves the file).
uint32_t load_tiff_ifd(const uint8_t *data, size_t size, uint32_t offset, tiff_info_t *info);
// Records the 12-byte entry's value when its tag is one the reader uses.
void load_tiff_ifd_entry(const uint8_t *data, size_t size, const uint8_t *entry, tiff_info_t *info);

// Float pixels from the assembled samples (width * height * samples_per_pixel in the file's byte order); a layout
// the reader does not convert leaves them zero.
float *load_tiff_pix_data_fl32(const uint8_t *samples, int channels, const tiff_info_t *info);

// The stored samples (width * height * samples_per_pixel of bits/8 bytes, each strip from its offset) of an
// uncompressed file of photometric interpretation 0 to 2, zero-filled otherwise; NULL when nothing can be read or
// (after a message) when that is more than any supported layout of the file's size expands to.
uint8_t *load_tiff_mem_raw(const uint8_t *data, size_t size, tiff_info_t *info);
uint8_t *load_tiff_file_raw(const char *path, tiff_info_t *info);
