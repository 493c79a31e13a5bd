/*
 * Checks reading and writing of fixed-size integers in both byte orders, and of variable-length
 * LEB128 numbers, on streams and in memory. Stream tests work on temporary files and depend on the
 * order of calls, since each read continues where the previous one stopped. The memory readers
 * take an optional byte counter, and expected values are spelled out as bytes so that an error
 * shared by reader and writer cannot hide.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vantorlib/files/io_override.h"

// A temporary stream holding bytes, positioned at the start
static FILE *stream_of(const std::string &bytes)
{
	// tmpfile() gives a file that is deleted when it is closed, so the tests leave nothing behind.
	FILE *f = tmpfile();
	fwrite(bytes.data(), 1, bytes.size(), f);
	rewind(f);
	return f;
}

static std::string contents(FILE *f)
{
	std::string s;
	// C requires a repositioning between writing and reading the same stream. Afterwards the
	// stream stands at its end.
	rewind(f);
	int c;
	while ((c = fgetc(f)) != EOF) s += (char)c;
	return s;
}

TEST(ByteOrder, StreamReaders)
{
	FILE *f = stream_of(std::string("\x12\x34\x56\x78\xFF\xFE\x01\x02\x03\x04\x05\x06\x07\x08"
	                                "\x01\x02\x03\x04\x05\x06\x07\x08\xAA\xBB\xCC\xDD\xEE",
	                                27));
	EXPECT_EQ(fread_BE32(f), 0x12345678u);
	// FF FE reads as unsigned, not as −2.
	EXPECT_EQ(fread_BE16(f), 65534);
	EXPECT_EQ(fread_LE64(f), 0x0807060504030201ULL);
	EXPECT_EQ(fread_BE64(f), 0x0102030405060708ULL);
	EXPECT_EQ(fread_LE16(f), 0xBBAA);
	EXPECT_EQ(fread_byte8(f), 0xCC);
	// Truncated: the missing bytes read as zeros
	EXPECT_EQ(fread_LE32(f), 0xEEDDu);
	EXPECT_TRUE(feof(f));
	fclose(f);
}

TEST(ByteOrder, StreamWritersRoundTrip)
{
	FILE *f = tmpfile();
	// The writers return the number of bytes, not of items.
	EXPECT_EQ(fwrite_BE16(f, 0x0102), 2u);
	EXPECT_EQ(fwrite_BE32(f, 0x03040506), 4u);
	EXPECT_EQ(fwrite_BE64(f, 0x0708090A0B0C0D0EULL), 8u);
	EXPECT_EQ(fwrite_LE64(f, 0x0807060504030201ULL), 8u);
	fwrite_LE16(f, 0x0201);
	fwrite_LE32(f, 0x04030201);
	fwrite_byte8(f, 0x99);
	std::string expected("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E"
	                     "\x01\x02\x03\x04\x05\x06\x07\x08\x01\x02\x01\x02\x03\x04\x99",
	                     29);
	EXPECT_EQ(contents(f), expected);
	fclose(f);
}

TEST(ByteOrder, Leb128)
{
	FILE *f = tmpfile();
	// 624485 splits into the 7-bit groups 0x65, 0x0E and 0x26, lowest first; all but the last
	// carry the continuation bit 0x80, giving E5 8E 26.
	EXPECT_EQ(fwrite_ULEB128(f, 624485), 3u);
	EXPECT_EQ(fwrite_SLEB128(f, -123456), 3u);
	EXPECT_EQ(contents(f), "\xE5\x8E\x26\xC0\xBB\x78");

	// Round trips at the edges of the groups and of the type
	const int64_t values[] = {0, 1, -1, 63, 64, -64, -65, 127, 128, INT64_MAX, INT64_MIN};
	// contents() read up to the end of the file, where C allows writing to go on directly, so
	// these values follow the first six bytes.
	for (int64_t v : values)
	{
		fwrite_SLEB128(f, v);
		fwrite_ULEB128(f, (uint64_t)v);
	}
	rewind(f);
	EXPECT_EQ(fread_LEB128(f, 0), 624485u);
	EXPECT_EQ((int64_t)fread_LEB128(f, 1), -123456);
	for (int64_t v : values)
	{
		EXPECT_EQ((int64_t)fread_LEB128(f, 1), v);
		EXPECT_EQ(fread_LEB128(f, 0), (uint64_t)v);
	}
	fclose(f);
}

// Malformed input: endless continuation bytes stop after 64 bits; a truncated value ends at the end
TEST(ByteOrder, Leb128Malformed)
{
	FILE *f = stream_of(std::string(12, '\xFF') + "\x05");
	// Ten groups of 7 bits cover 64 bits, so reading stops after ten bytes although more follow.
	EXPECT_EQ(fread_LEB128(f, 1), UINT64_MAX);
	EXPECT_EQ(ftell(f), 10);
	fclose(f);

	f = stream_of("\x80\x81");
	// The groups are 0 and 1, so the value is 1 << 7. Bit 6 of the last group is clear, hence no
	// sign extension.
	EXPECT_EQ(fread_LEB128(f, 1), 0x80u);
	EXPECT_EQ(fread_LEB128(f, 0), 0u);
	fclose(f);
}

TEST(ByteOrder, MemoryReaders)
{
	const uint8_t b[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
	const uint8_t ones[] = {0xFF, 0xFF, 0xFF, 0x80};
	size_t n = 0;
	// The counter only adds up the bytes consumed, 3 + 3 + 1 + 1 + 1 = 9; it does not shift the
	// address that is read.
	EXPECT_EQ(read_LE24s(ones, &n), -1);
	EXPECT_EQ(read_BE24(b, &n), 0x010203u);
	// The same byte 0x80 read in three ways: with an offset of 128 it is 0, as two's complement
	// −128, and unsigned 128.
	EXPECT_EQ(read_byte8s_offset(&ones[3], &n), 0);
	EXPECT_EQ(read_byte8s(&ones[3], &n), -128);
	EXPECT_EQ(read_byte8(&ones[3], &n), 0x80u);
	EXPECT_EQ(n, 9u);

	n = 0;
	EXPECT_EQ(read_LEupto64(b, &n, 3), 0x030201u);
	EXPECT_EQ(n, 3u);
	EXPECT_EQ(read_LEupto64(b, NULL, 12), 0x0807060504030201ULL); // clamped to 8

	// The counter may be NULL if the caller does not need it.
	EXPECT_EQ(read_LE16(b, NULL), 0x0201u);
	EXPECT_EQ(read_BE16(b, NULL), 0x0102u);
	EXPECT_EQ(read_LE16s(&ones[2], NULL), (int16_t)0x80FF);
	EXPECT_EQ(read_BE16s(ones, NULL), -1);
	EXPECT_EQ(read_LE24(b, NULL), 0x030201u);
	EXPECT_EQ(read_BE24s(&ones[1], NULL), -128);
	EXPECT_EQ(read_LE32(b, NULL), 0x04030201u);
	EXPECT_EQ(read_BE32(b, NULL), 0x01020304u);
	EXPECT_EQ(read_LE64(b, NULL), 0x0807060504030201ULL);
	n = 0;
	EXPECT_EQ(read_BE64(b, &n), 0x0102030405060708ULL);
	EXPECT_EQ(n, 8u);
}

TEST(ByteOrder, MemoryWriters)
{
	uint8_t m[8];
	print_LE16(m, 0x0102);
	EXPECT_EQ(read_LE16(m, NULL), 0x0102u);
	print_LE24(m, 0x010203);
	EXPECT_EQ(read_LE24(m, NULL), 0x010203u);
	print_LE64(m, 0x0102030405060708ULL);
	EXPECT_EQ(read_LE64(m, NULL), 0x0102030405060708ULL);
	print_BE16(m, 0x0A0B);
	// Looks at the byte itself, as a round trip would also pass if both directions used the wrong
	// order.
	EXPECT_EQ(m[0], 0x0A);
	print_BE24(m, 0x0A0B0C);
	EXPECT_EQ(read_BE24(m, NULL), 0x0A0B0Cu);
	print_BE32(m, 0xDEADBEEF);
	EXPECT_EQ(read_BE32(m, NULL), 0xDEADBEEFu);
	print_BE64(m, 0x1122334455667788ULL);
	EXPECT_EQ(read_BE64(m, NULL), 0x1122334455667788ULL);

	uint8_t *p = m;
	// Unlike the print_ functions, the write_ functions take the address of the pointer and move
	// it past what they wrote, here 1 + 2 bytes.
	write_byte8(&p, 0x42);
	write_LE16(&p, 0x0304);
	EXPECT_EQ(p, m + 3);
	EXPECT_EQ(m[0], 0x42);
	EXPECT_EQ(m[1], 0x04);
	EXPECT_EQ(m[2], 0x03);
}
