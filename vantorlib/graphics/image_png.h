// PNG writing through libpng, a row at a time, for images of any size PNG allows (2^31 - 1 pixels a side).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes w x h pixels of four 8-bit channels (rows of stride bytes, top first) as an RGBA PNG into f, through
// fwrite_override. 1 on success; 0 after a message when libpng fails or a write comes up short.
int png_write_rgba8(FILE *f, int w, int h, const uint8_t *rgba, size_t stride);
// The same with row y (w pixels of four channels) given by row(ctx, y, scratch), which returns the row, in scratch
// (w * 4 bytes) or elsewhere: no block of the whole image is needed.
typedef const uint8_t *(*png_row_fn)(void *ctx, int y, uint8_t *scratch);
int png_write_rgba8_rows(FILE *f, int w, int h, png_row_fn row, void *ctx);
