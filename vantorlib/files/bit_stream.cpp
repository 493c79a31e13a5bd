/*
 * Reads and writes bit fields in byte arrays, with position 0 at the top bit of byte 0, and
 * reverses bit order within integers. Both stream readers share one routine and differ only in the
 * bound they pass. The iterators use reversed counters to visit indices in a scattered order,
 * keeping their state in the caller's counter.
 */
#include "vantorlib/files/bit_stream.h"

int get_bit_32(uint32_t v, int n)
{
	if (n < 0 || n > 31) return 0;
	return (v >> n) & 1;
}

// Gathers the bytes a field covers, those at or past size reading as 0
static uint32_t get_bits(const uint8_t *data, size_t size, size_t bit_pos, int n)
{
	if (n < 1 || data == NULL) return 0;
	if (n > 32) n = 32;

	size_t first = bit_pos >> 3, last = (bit_pos + n - 1) >> 3;
	uint64_t acc = 0;
	for (size_t i = first; i <= last; i++) acc = acc << 8 | (i < size ? data[i] : 0);

	int total = (int)(last - first + 1) * 8;
	int lead = (int)(bit_pos & 7);
	// For bit_pos 6 and n 4, two bytes are gathered and the shift is 16 - 6 - 4 = 6. At most 7 +
	// 32 bits are spanned, so five bytes fit in acc.
	return (uint32_t)((acc >> (total - lead - n)) & ((1ULL << n) - 1));
}

// SIZE_MAX switches the bound off, so the caller must keep the field inside data.
uint32_t get_bits_in_stream(const uint8_t *data, size_t bit_pos, int n) { return get_bits(data, SIZE_MAX, bit_pos, n); }

uint32_t get_bits_in_stream_bounded(const uint8_t *data, size_t data_size, size_t bit_pos, int n)
{
	return get_bits(data, data_size, bit_pos, n);
}

void set_bits_in_stream(uint8_t *data, size_t bit_pos, int n, uint64_t value)
{
	if (n < 1 || data == NULL) return;
	if (n > 64) n = 64;

	int remaining = n;
	size_t byte = bit_pos >> 3;
	int in_byte = (int)(bit_pos & 7);
	while (remaining > 0)
	{
		int room = 8 - in_byte;
		int take = room < remaining ? room : remaining;
		unsigned field_mask = (1u << take) - 1;
		// The high bits of value go first: 1011 at bit 6 puts 10 at the end of one byte and 11 at
		// the start of the next.
		unsigned bits = (unsigned)(value >> (remaining - take)) & field_mask;
		int shift = room - take;
		data[byte] = (uint8_t)((data[byte] & ~(field_mask << shift)) | bits << shift);
		remaining -= take;
		byte++;
		in_byte = 0;
	}
}

uint32_t reverse_bits32(uint32_t v)
{
	v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
	v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
	v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
	v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
	return (v >> 16) | (v << 16);
}

uint64_t reverse_bits64(uint64_t v)
{
	return (uint64_t)reverse_bits32((uint32_t)v) << 32 | reverse_bits32((uint32_t)(v >> 32));
}

uint32_t reverse_n_bits32(uint32_t v, int n)
{
	if (n < 1) return 0;
	if (n > 32) n = 32;
	return reverse_bits32(v) >> (32 - n);
}

uint64_t reverse_n_bits64(uint64_t v, int n)
{
	if (n < 1) return 0;
	if (n > 64) n = 64;
	return reverse_bits64(v) >> (64 - n);
}

static int bit_count_of(uint64_t v) { return v ? 64 - __builtin_clzll(v) : 0; }

uint32_t reverse_iterator_bits32(uint32_t *counter, uint32_t size)
{
	if (size < 2)
	{
		(*counter)++;
		return 0;
	}

	int b = bit_count_of(size - 1);
	uint32_t r;
	do
	{
		// For size 5, b is 3 and the results run 0, 4, 2, 1, 3, with 6, 5 and 7 skipped.
		r = reverse_n_bits32(*counter, b);
		(*counter)++;
	} while (r >= size);
	return r;
}

xyi_t reverse_iterator_bits_2d(uint64_t *counter, xyi_t size)
{
	if (size.x < 1 || size.y < 1) return xyi(0, 0);

	int b = bit_count_of((uint64_t)(size.x > size.y ? size.x : size.y) - 1);
	int32_t x, y;
	do
	{
		uint64_t c = *counter;
		x = y = 0;
		for (int k = 0; k < b; k++)
		{
			x |= (int32_t)((c >> (2 * k)) & 1) << (b - 1 - k);
			y |= (int32_t)((c >> (2 * k + 1)) & 1) << (b - 1 - k);
		}
		(*counter)++;
	} while (x >= size.x || y >= size.y);
	return xyi(x, y);
}
