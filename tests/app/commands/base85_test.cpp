/*
 * Checks that blocks of floats survive being written as Base85 text and read back with every bit
 * intact, and that damaged text is decoded as far as it goes. Test values are built from bit
 * patterns, placed behind row pointers, written into a memory stream and then read into a second
 * block. Comparisons go through the bits again, since NaNs and signed zeros cannot be told apart
 * by comparing floats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/commands/base85.h"
#include "app/document/front_end.h"

namespace
{
// rows x cols floats behind row pointers
struct grid
{
	std::vector<float> data;
	std::vector<float *> rows;
	// The row pointers lead into data, so data must not be resized afterwards. A fill other than
	// zero lets a test see which cells the reader wrote.
	grid(int r, int c, float fill = 0.f) : data((size_t)r * c, fill), rows(r)
	{
		for (int y = 0; y < r; y++) rows[y] = &data[(size_t)y * c];
	}
	float **p() { return rows.data(); }
};

float from_bits(uint32_t w)
{
	float v;
	memcpy(&v, &w, 4);
	return v;
}
uint32_t bits(float v)
{
	uint32_t w;
	memcpy(&w, &v, 4);
	return w;
}

std::string encode(float **a, int rows, int cols)
{
	char *buf = NULL;
	size_t len = 0;
	FILE *f = open_memstream(&buf, &len);
	fprint_base85(f, a, rows, cols);
	// The buffer and its length are final only once the stream is closed, and the buffer then
	// belongs to the caller.
	fclose(f);
	std::string s(buf, len);
	free(buf);
	return s;
}
} // namespace

TEST(Base85, BitExactRoundTrip)
{
	const uint32_t patterns[] = {0x00000000u, 0x80000000u, 0x7f800000u, 0xff800000u, 0x7fc00000u,
	                             0x7fa12345u, 0xffc00001u, 0x00000001u, 0x807fffffu, 0xffffffffu,
	                             0x3f800000u, 84u,         85u,         0x12345678u};
	const int n = sizeof patterns / sizeof patterns[0];
	grid src(2, n), dst(2, n, 7.f);
	for (int i = 0; i < n; i++)
	{
		src.rows[0][i] = from_bits(patterns[i]);
		// The inverted patterns add a second row of different words, which also tests the step
		// from one row to the next.
		src.rows[1][i] = from_bits(~patterns[i]);
	}
	std::string text = encode(src.p(), 2, n);
	ASSERT_EQ(text.rfind("Base85 28 words\n", 0), 0u);
	std::string data = text.substr(text.find('\n') + 1);
	// Five characters for each of the 28 words, then the closing z and the line break: 142 in all.
	ASSERT_EQ(data.size(), 5u * 2 * n + 2);
	EXPECT_EQ(data.substr(data.size() - 2), "z\n");
	for (char c : data.substr(0, data.size() - 2)) EXPECT_TRUE(c >= '%' && c <= 'y');

	EXPECT_EQ(read_base85(data.c_str(), dst.p(), 2, n), 2 * n);
	for (int i = 0; i < 2 * n; i++) EXPECT_EQ(bits(dst.data[i]), bits(src.data[i])) << i;
}

TEST(Base85, DigitCode)
{
	grid a(1, 2);
	a.rows[0][0] = 0.f;
	a.rows[0][1] = from_bits(84u);
	// Digits run from % for 0 to y for 84, so 84 is y%%%%, while 85 carries into the second
	// character and reads %&%%%.
	EXPECT_EQ(encode(a.p(), 1, 2), "Base85 2 words\n%%%%%y%%%%z\n");
	grid b(1, 1);
	EXPECT_EQ(read_base85("&%%%%", b.p(), 1, 1), 1); // digit 1 first: the least significant
	EXPECT_EQ(bits(b.rows[0][0]), 1u);
	EXPECT_EQ(read_base85("%&%%%", b.p(), 1, 1), 1);
	EXPECT_EQ(bits(b.rows[0][0]), 85u);
}

TEST(Base85, DamagedLines)
{
	struct
	{
		const char *line, *warning;
		int64_t decoded;
	} cases[] = {
	    {"&%%%%&%", "Warning: End of Base85 data reached unexpectedly\n", 1}, // cut after 7 characters
	    {"&%%%%&%%%%z", "Warning: End of Base85 data reached unexpectedly\n", 2},
	    {"&%%%%&% %%&%%%%", "Warning: Invalid Base85 data\n", 1}, // a space
	    {"&%%%%&%%%%{%%%%", "Warning: Invalid Base85 data\n", 2},
	    {"\xc3\xa9%%%", "Warning: Invalid Base85 data\n", 0},
	    {"", "Warning: End of Base85 data reached unexpectedly\n", 0},
	};
	// Each intact group is &%%%%, the word 1. In the first case five characters give one value and
	// the two left over are too few for another, so the result is 1 and the remaining three cells
	// change from 5 to zero.
	for (auto &c : cases)
	{
		grid g(2, 2, 5.f);
		testing::internal::CaptureStderr();
		EXPECT_EQ(read_base85(c.line, g.p(), 2, 2), c.decoded) << c.line;
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << c.line;
		for (int i = 0; i < 4; i++) EXPECT_EQ(bits(g.data[i]), i < c.decoded ? 1u : 0u) << c.line << " " << i;
	}
	// extra characters after the last value are not read
	grid g(1, 1);
	EXPECT_EQ(read_base85("&%%%%garbage", g.p(), 1, 1), 1);
}

TEST(Base85, MissingArguments)
{
	grid g(1, 1, 3.f);
	testing::internal::CaptureStderr();
	EXPECT_EQ(read_base85(NULL, g.p(), 1, 1), 0);
	EXPECT_EQ(read_base85("%%%%%", NULL, 1, 1), 0);
	fprint_base85(stdout, NULL, 1, 1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "read_base85(): line is NULL\nread_base85(): array is NULL\n"
	                                                  "fprint_base85(): array is NULL\n");
	EXPECT_EQ(read_base85("%%%%%", g.p(), 0, 1), 0);
	EXPECT_EQ(read_base85("%%%%%", g.p(), 1, -1), 0);
	EXPECT_EQ(g.rows[0][0], 3.f);

	// nothing is written while an archive is replayed
	key[116] = 1;
	EXPECT_EQ(encode(g.p(), 1, 1), "");
	// The key array is global, so the flag must be lowered for the tests that follow.
	key[116] = 0;
}
