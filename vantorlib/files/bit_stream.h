// Bit fields in byte arrays (bit 0 is the most significant bit of byte 0), bit reversal and bit-reversed
// enumerations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/vector_types.h"

int get_bit_32(uint32_t v, int n); // bit n (0 to 31), 0 outside

// The n-bit field (1 to 31) starting at bit_pos, its first bit the most significant of the result; 0 for n < 1.
// Reads only the bytes the field covers.
uint32_t get_bits_in_stream(const uint8_t *data, size_t bit_pos, int n);
// The same for data of data_size bytes: bits beyond the end read as 0, nothing past data_size is touched.
uint32_t get_bits_in_stream_bounded(const uint8_t *data, size_t data_size, size_t bit_pos, int n);
// Writes the low n bits (1 to 64) of value in the same order, other bits of the touched bytes unchanged.
void set_bits_in_stream(uint8_t *data, size_t bit_pos, int n, uint64_t value);

uint32_t reverse_bits32(uint32_t v);
uint64_t reverse_bits64(uint64_t v);
uint32_t reverse_n_bits32(uint32_t v, int n); // reversal of the low n bits (1 to 32); 0 for n < 1
uint64_t reverse_n_bits64(uint64_t v, int n); // (1 to 64)

// The next value of the bit-reversed enumeration of 0 ... size-1 (start with *counter = 0); size calls give each
// value once (size 8: 0 4 2 6 1 5 3 7). 0 for size below 2.
uint32_t reverse_iterator_bits32(uint32_t *counter, uint32_t size);
// The next position of the 2-D bit-reversed (de-interleaved Morton) enumeration of size.x * size.y positions,
// coarse positions first; size.x * size.y calls give each once. (0,0) for an empty size.
xyi_t reverse_iterator_bits_2d(uint64_t *counter, xyi_t size);
