/*
 * Checks reading and writing bit fields at arbitrary bit positions, bit reversal, and the
 * iterators that visit indexes in bit-reversed order. Field access is compared with a slow
 * reference that fetches one bit at a time. The iterators keep their progress in a counter owned
 * by the caller, which starts at 0, and the tests check that one full round visits each index or
 * cell exactly once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "vantorlib/files/bit_stream.h"

// Bit i of a byte array, most significant bit of byte 0 first
static int ref_bit(const uint8_t *d, size_t i) { return (d[i >> 3] >> (7 - (i & 7))) & 1; }

TEST(BitStream, Examples)
{
	const uint8_t ab[] = {0xAB, 0xCD};
	// Skips the first four bits of AB CD and takes the next eight, the digits B and C.
	EXPECT_EQ(get_bits_in_stream(ab, 4, 8), 0xBCu);
	EXPECT_EQ(get_bits_in_stream(ab, 0, 0), 0u);
	uint8_t z[2] = {0, 0};
	set_bits_in_stream(z, 6, 2, 0x3);
	EXPECT_EQ(z[0], 0x03);
	EXPECT_EQ(z[1], 0x00);
	// Here bit 0 is the least significant, the opposite of the stream functions' numbering.
	EXPECT_EQ(get_bit_32(0x80000000u, 31), 1);
	EXPECT_EQ(get_bit_32(0x80000000u, 30), 0);
	EXPECT_EQ(reverse_n_bits32(1, 3), 4u);
	EXPECT_EQ(reverse_bits32(1), 0x80000000u);
	EXPECT_EQ(reverse_bits64(1), 0x8000000000000000ULL);
	EXPECT_EQ(reverse_n_bits64(0x3, 40), 0xC000000000ULL);
	EXPECT_EQ(reverse_bits32(0x12345678u), 0x1E6A2C48u);
}

// Fields of every width at every bit offset, against a bit-by-bit reference
TEST(BitStream, FieldsMatchReference)
{
	uint8_t data[24];
	// 37 is odd, so the 24 bytes are all different and a read from a wrong byte shows.
	for (int i = 0; i < 24; i++) data[i] = (uint8_t)(i * 37 + 11);

	for (size_t pos = 0; pos < 64; pos += 3)
		for (int n = 1; n <= 31; n++)
		{
			uint32_t ref = 0;
			for (int k = 0; k < n; k++) ref = ref << 1 | ref_bit(data, pos + k);
			ASSERT_EQ(get_bits_in_stream(data, pos, n), ref) << pos << " " << n;
		}

	for (size_t pos = 0; pos < 40; pos += 5)
		for (int n = 1; n <= 64; n += 7)
		{
			uint8_t out[24];
			memcpy(out, data, sizeof out);
			uint64_t value = 0xF0E1D2C3B4A59687ULL;
			set_bits_in_stream(out, pos, n, value);
			for (size_t i = 0; i < 24 * 8; i++)
			{
				// Inside the field the low n bits of value appear, highest first, and its bits
				// above n are ignored. Everything around the field must keep its old content.
				int expected = i >= pos && i < pos + n ? (int)((value >> (n - 1 - (i - pos))) & 1)
				                                       : ref_bit(data, i);
				ASSERT_EQ(ref_bit(out, i), expected) << pos << " " << n << " bit " << i;
			}
		}
}

// A field running off the end of the data reads zeros there, and nothing past it is touched
TEST(BitStream, BoundedReadStopsAtTheEnd)
{
	std::vector<uint8_t> d = {0xFF, 0xFF};
	// Only bits 12 to 15 exist, so four ones are followed by four zeros.
	EXPECT_EQ(get_bits_in_stream_bounded(d.data(), d.size(), 12, 8), 0xF0u);
	EXPECT_EQ(get_bits_in_stream_bounded(d.data(), d.size(), 100, 8), 0u);
	EXPECT_EQ(get_bits_in_stream_bounded(d.data(), d.size(), 0, 16), 0xFFFFu);
}

TEST(BitStream, ReverseIterator)
{
	uint32_t c = 0;
	std::vector<uint32_t> seq;
	for (int i = 0; i < 8; i++) seq.push_back(reverse_iterator_bits32(&c, 8));
	EXPECT_EQ(seq, (std::vector<uint32_t>{0, 4, 2, 6, 1, 5, 3, 7}));

	c = 0;
	seq.clear();
	for (int i = 0; i < 5; i++) seq.push_back(reverse_iterator_bits32(&c, 5));
	// The size 8 order with 6, 5 and 7 left out, since they are not below 5.
	EXPECT_EQ(seq, (std::vector<uint32_t>{0, 4, 2, 1, 3}));

	for (uint32_t size : {2u, 3u, 17u, 100u, 1024u})
	{
		c = 0;
		std::set<uint32_t> seen;
		for (uint32_t i = 0; i < size; i++) seen.insert(reverse_iterator_bits32(&c, size));
		// size distinct values with size − 1 as the largest can only be a permutation of 0 to size
		// − 1.
		EXPECT_EQ(seen.size(), size);
		EXPECT_EQ(*seen.rbegin(), size - 1);
	}

	c = 0;
	EXPECT_EQ(reverse_iterator_bits32(&c, 1), 0u);
	// Size 0 has no valid index, yet the call must return instead of searching on.
	EXPECT_EQ(reverse_iterator_bits32(&c, 0), 0u);
}

TEST(BitStream, ReverseIterator2D)
{
	const xyi_t sizes[] = {{4, 4}, {5, 3}, {1, 7}, {9, 1}, {1, 1}};
	for (xyi_t size : sizes)
	{
		uint64_t c = 0;
		std::set<std::pair<int, int>> seen;
		std::vector<xyi_t> order;
		for (int i = 0; i < size.x * size.y; i++)
		{
			xyi_t p = reverse_iterator_bits_2d(&c, size);
			ASSERT_TRUE(p.x >= 0 && p.x < size.x && p.y >= 0 && p.y < size.y);
			seen.insert({p.x, p.y});
			order.push_back(p);
		}
		EXPECT_EQ((int)seen.size(), size.x * size.y) << size.x << "x" << size.y;
		EXPECT_EQ(order[0].x, 0);
		EXPECT_EQ(order[0].y, 0);
	}

	// Coarse first: a 4x4 grid starts with the corners of its 2x2 lattice
	uint64_t c = 0;
	std::vector<std::pair<int, int>> first;
	for (int i = 0; i < 4; i++)
	{
		xyi_t p = reverse_iterator_bits_2d(&c, xyi(4, 4));
		first.push_back({p.x, p.y});
	}
	EXPECT_EQ(first, (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {0, 2}, {2, 2}}));

	c = 0;
	// A grid without columns has no cell to find, and the call must still end.
	xyi_t p = reverse_iterator_bits_2d(&c, xyi(0, 5));
	EXPECT_EQ(p.x, 0);
}
