// TIFF LZW strips (codes most significant bit first, 9 to 12 bits wide, widening one entry early) and the
// horizontal differencing predictor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/buffer.h"
#include "vantorlib/core/vector_types.h"

// Decodes one LZW strip of compressed_size bytes, appending at most strip_bytes bytes to out (room is made).
// 0 on a clean strip (code 257, the byte count reached or the data's end), -1 after an out-of-range code.
int tiff_lzw_decode(const uint8_t *compressed, size_t compressed_size, buffer_t *out, size_t strip_bytes);
// Undoes horizontal differencing in place on samples of bits (8, 16 or 32) in the given byte order.
void tiff_lzw_diff_decode(uint8_t *data, xyi_t dim, int channels, int bits, int big_endian);

// The code-width rule: maxcode = 2^bits - 2; when maxcode < index, bits + 1 (at most 12) and a new maxcode.
void tiff_lzw_calc_maxcode(int bits, int *maxcode);
void tiff_lzw_calc_bpc(int index, int *bits, int *maxcode);
