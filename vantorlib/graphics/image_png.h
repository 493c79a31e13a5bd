// PNG writing through libpng, a row at a time, for images of any size PNG allows (2^31 - 1 pixels a side).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes w x h pixels of four 8-bit channels (rows of stride bytes, top first) as an RGBA PNG into f, through
// fwrite_override. 1 on success; 0 after a message when libpng fails or a write comes up short.
int png_write_rgba8(FILE *f, int w, int h, const uint8_t *rgba, size_t stride);
