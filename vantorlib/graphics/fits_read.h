// FITS reader: one two-dimensional image of 16- or 32-bit integer samples (signed, big-endian, physical value
// BZERO + BSCALE * stored), normalised to 0-1 by DATAMIN and DATAMAX (or the samples' own range when those are
// missing or empty) into grey float pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/raster.h"

// 1 when size bytes of data begin with "SIMPLE  =", else 0.
int is_file_fts_mem(const uint8_t *data, size_t size);

// A raster around a four-channel float plane decoded by load_fts_mem; zeroed when nothing was decoded.
raster_t load_fts_mem_raster(raster_t *r, const uint8_t *data, size_t size);

// width * height * channels floats (rows in file order, the first on top), NULL after a message when the header
// has no END card, lacks NAXIS1 or NAXIS2 or announces more pixels than a raster or the data can hold. dim gets
// NAXIS1 and NAXIS2 ((0, 0) without a result); a channels value below 1 becomes 1, above 4 becomes 4.
// BITPIX other than 16 and 32 gives zero pixels.
float *load_fts_mem(const uint8_t *data, size_t size, xyi_t *dim, int *channels);

// The value after the first occurrence of keyword in the header's size bytes, read as " = %d" (" = %lg");
// -1 (NaN) when the keyword is absent or no number follows.
int fts_read_int(const char *header, size_t size, const char *keyword);
double fts_read_double(const char *header, size_t size, const char *keyword);
