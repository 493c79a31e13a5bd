/*
 * Checks the conversion between UTF-8, UTF-16 and single code points, stepping through UTF-8 text
 * by characters, and opening files by a UTF-8 path. Most cases are tables of bytes or units with
 * the expected code point, length or index, and the malformed ones matter as much as the good
 * ones. UTF-8 input mostly goes through an exactly sized heap copy, so a decoder that trusts a
 * lead byte and runs beyond the terminator shows up under AddressSanitizer. Decoding leaves the
 * index on the last byte or unit it used, and the loops here rely on that with their own
 * increment.
 */
#include "vantorlib/text/utf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace
{

// A heap copy sized to the bytes and their terminator exactly, so that AddressSanitizer flags any read past the NUL.
struct exact_string
{
	uint8_t *p;
	explicit exact_string(const std::string &s)
	{
		p = (uint8_t *)malloc(s.size() + 1);
		memcpy(p, s.c_str(), s.size() + 1);
	}
	~exact_string() { free(p); }
};

// The decoder moves i to the last byte of a character and the loop's i++ steps off it: for C3 A9 i
// goes from 0 to 1, then to 2. An invalid byte leaves i alone, so the increment passes over just
// that byte and the loop still ends.
std::vector<uint32_t> decode_all(const std::string &s)
{
	exact_string e(s);
	std::vector<uint32_t> out;
	for (int i = 0; e.p[i]; i++) out.push_back(utf8_to_unicode32(&e.p[i], &i));
	return out;
}

} // namespace

TEST(Utf8, CharSize)
{
	struct
	{
		const char *bytes;
		// 1 to 4 is the length of a whole sequence, 0 marks a continuation byte standing first,
		// and -1 a bad lead byte or a sequence that is broken off.
		int size;
	} cases[] =
	    {
	        {"\x41", 1},          {"\xC3\xA9", 2},  {"\xE2\x82\xAC", 3}, {"\xF0\x9F\x98\x80", 4},
	        {"\xA9", 0},          {"\xC3\x41", -1}, {"\xFF", -1},        {"\xF8\x88\x80\x80\x80", -1},
	        {"\xE2\x82", -1},     // truncated by the terminator
	        {"\xF0\x9F\x98", -1}, // truncated by the terminator
	        {"\xF0", -1},         {"\xE2", -1},
	    };
	for (auto &c : cases)
	{
		exact_string e(c.bytes);
		EXPECT_EQ(utf8_char_size(e.p), c.size) << c.bytes;
	}
}

TEST(Utf8, DecodeOneCharacter)
{
	struct
	{
		const char *bytes;
		uint32_t cp;
		// The length less one. It is 0 both for a one-byte character and for an invalid byte, so
		// only the returned code point tells the two apart.
		int advance;
	} cases[] = {
	    {"A", 0x41, 0},
	    {"\xC3\xA9", 0xE9, 1},
	    {"\xE2\x82\xAC", 0x20AC, 2},
	    {"\xF0\x9F\x98\x80", 0x1F600, 3},
	    {"\xF4\x8F\xBF\xBF", 0x10FFFF, 3},
	    // invalid: the index stays put
	    {"\xA9", UTF8_INVALID, 0},
	    {"\xFF", UTF8_INVALID, 0},
	    {"\xE2\x82", UTF8_INVALID, 0},
	    {"\xF0\x9F\x98", UTF8_INVALID, 0},
	    {"\xC0\x80", UTF8_INVALID, 0},         // overlong NUL
	    {"\xC1\xBF", UTF8_INVALID, 0},         // overlong 0x7F
	    {"\xE0\x80\xAF", UTF8_INVALID, 0},     // overlong '/'
	    {"\xF0\x8F\xBF\xBF", UTF8_INVALID, 0}, // overlong 0xFFFF
	};
	for (auto &c : cases)
	{
		exact_string e(c.bytes);
		// Starting from 10 shows that the decoder adds to the caller's index instead of
		// overwriting it, while the text itself is read from the pointer given.
		int i = 10;
		EXPECT_EQ(utf8_to_unicode32(e.p, &i), c.cp) << c.bytes;
		EXPECT_EQ(i, 10 + c.advance) << c.bytes;
		// The index is optional; a null one must not change the result.
		EXPECT_EQ(utf8_to_unicode32(e.p, nullptr), c.cp) << c.bytes;
	}
	EXPECT_EQ(utf8_to_unicode32((const uint8_t *)nullptr, nullptr), 0u);
}

TEST(Utf8, DecodeLoopStepsOverInvalidBytes)
{
	EXPECT_EQ(decode_all("\x61\xFF\x62"), (std::vector<uint32_t>{0x61, UTF8_INVALID, 0x62}));
	// An overlong slash is two invalid bytes, never a '/'
	EXPECT_EQ(decode_all("a\xC0\xAF"
	                     "b"),
	          (std::vector<uint32_t>{0x61, UTF8_INVALID, UTF8_INVALID, 0x62}));
	// A truncated sequence at the very end is read no further than the terminator
	EXPECT_EQ(decode_all("x\xF0\x9F\x98"), (std::vector<uint32_t>{0x78, UTF8_INVALID, UTF8_INVALID, UTF8_INVALID}));
	EXPECT_EQ(decode_all("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), (std::vector<uint32_t>{0xE9, 0x20AC, 0x1F600}));
}

TEST(Utf8, EncodeRoundTrip)
{
	// The values sit on both sides of each change of length (0x7F and 0x80, 0x7FF and 0x800,
	// 0xFFFF and 0x10000). 0x1FFFFF is the largest value the 21 payload bits of four bytes can
	// hold, though it lies above Unicode's last code point.
	for (uint32_t cp :
	     {0x01u, 0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu, 0x1FFFFFu})
	{
		// Filled with a nonzero byte so that strlen below finds the right length only if the
		// encoder wrote the terminator itself.
		uint8_t buf[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
		EXPECT_EQ(sprint_unicode(buf, cp), buf);
		int len = (int)strlen((char *)buf);
		// codepoint_utf8_size gives 0 above 0x10FFFF while the encoder still writes four bytes
		// there, so the expected length for 0x1FFFFF is spelled out.
		EXPECT_EQ(len, cp < 0x110000 ? codepoint_utf8_size(cp) : 4) << std::hex << cp;
		EXPECT_EQ(utf8_char_size(buf), len);
		int i = 0;
		EXPECT_EQ(utf8_to_unicode32(buf, &i), cp);
		EXPECT_EQ(i, len - 1);
	}

	uint8_t buf[5];
	sprint_unicode(buf, 0x1F600);
	// Five bytes are compared to take in the terminator.
	EXPECT_EQ(memcmp(buf, "\xF0\x9F\x98\x80", 5), 0);
	// 0x200000 needs 22 bits and no longer fits four bytes, so the result is an empty string.
	EXPECT_STREQ((char *)sprint_unicode(buf, 0x200000), "");
	EXPECT_STREQ((char *)sprint_unicode(buf, 0), "");
	EXPECT_EQ(sprint_unicode((uint8_t *)nullptr, 0x41), nullptr);

	EXPECT_EQ(codepoint_utf8_size(0x10FFFF), 4);
	EXPECT_EQ(codepoint_utf8_size(0x110000), 0);
}

TEST(Utf8, CursorSteps)
{
	// a (1), e acute (2), euro (3), emoji (4): starts at 0, 1, 3, 6, end at 10
	exact_string e("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
	const int starts[] = {0, 1, 3, 6, 10};
	for (int k = 0; k < 4; k++)
	{
		EXPECT_EQ(find_next_utf8_char(e.p, starts[k]), starts[k + 1]);
		EXPECT_EQ(find_prev_utf8_char(e.p, starts[k + 1]), starts[k]);
	}
	EXPECT_EQ(find_next_utf8_char(e.p, 10), 10); // at the end
	// The copy is 11 bytes long, so the answer for index 12 has to be found without reading at
	// that index.
	EXPECT_EQ(find_next_utf8_char(e.p, 12), 12); // beyond it
	EXPECT_EQ(find_prev_utf8_char(e.p, 0), 0);
	EXPECT_EQ(find_next_utf8_char(e.p, 7), 8); // inside a character: one byte

	// The literal is split because the b would otherwise be read as another hex digit of the
	// escape.
	exact_string bad("a\xFF"
	                 "b");
	EXPECT_EQ(find_next_utf8_char(bad.p, 1), 2);
	// Continuation bytes without a lead byte: never below 0
	exact_string cont("\x80\x80");
	EXPECT_EQ(find_prev_utf8_char(cont.p, 2), 0);
}

TEST(Utf16, EncodeDecode)
{
	uint16_t buf[3];
	// 0x1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, go into 0xD83D and its lower ten,
	// 0x200, into 0xDE00.
	sprint_utf16(buf, 0x1F600);
	EXPECT_EQ(buf[0], 0xD83D);
	EXPECT_EQ(buf[1], 0xDE00);
	EXPECT_EQ(buf[2], 0);
	int i = 0;
	EXPECT_EQ(utf16_char_size(buf), 2);
	EXPECT_EQ(utf16_to_unicode32(buf, &i), 0x1F600u);
	EXPECT_EQ(i, 1);

	for (uint32_t cp : {0x41u, 0xFFFFu, 0x10000u, 0x10FFFFu})
	{
		sprint_utf16(buf, cp);
		EXPECT_EQ(strlen_utf16(buf), codepoint_utf16_size(cp));
		EXPECT_EQ(utf16_to_unicode32(buf, nullptr), cp);
	}
	EXPECT_EQ(sprint_utf16(buf, 0x110000)[0], 0);
	EXPECT_EQ(codepoint_utf16_size(0x110000), 0);
	EXPECT_EQ(sprint_utf16(nullptr, 0x41), nullptr);
}

TEST(Utf16, LoneSurrogateKeepsTheNextUnit)
{
	struct
	{
		std::vector<uint16_t> units;
		std::vector<uint32_t> cps;
	} cases[] = {
	    {{0xD800, 0x0041, 0}, {0xD800, 0x41}},            // high surrogate before a letter
	    {{0xDC00, 0xDC00, 0}, {0xDC00, 0xDC00}},          // low surrogates only
	    {{0xDE00, 0xD83D, 0}, {0xDE00, 0xD83D}},          // a pair in the wrong order
	    {{0xD83D, 0xD83D, 0xDE00, 0}, {0xD83D, 0x1F600}}, // a high surrogate then a proper pair
	    {{0xD800, 0}, {0xD800}},                          // at the end
	};
	for (auto &c : cases)
	{
		std::vector<uint32_t> got;
		// A lone surrogate is returned as its own value with the index unmoved, so the unit after
		// it is decoded by itself on the next round.
		for (int i = 0; c.units[i]; i++) got.push_back(utf16_to_unicode32(&c.units[i], &i));
		EXPECT_EQ(got, c.cps);
	}
}

TEST(Utf, ConvertBothWays)
{
	const char *text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
	const uint16_t expected[] = {0x61, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0};

	// Counted in units without the terminator: one each for the first three characters and two for
	// the emoji's surrogate pair.
	EXPECT_EQ(strlen_utf8_to_utf16(text), 5);
	// With no destination the result is allocated, and the caller releases it with free.
	uint16_t *w = utf8_to_utf16(text, nullptr);
	ASSERT_NE(w, nullptr);
	EXPECT_EQ(memcmp(w, expected, sizeof expected), 0);
	EXPECT_EQ(strlen_utf16_to_utf8(w), 10);
	uint8_t *back = utf16_to_utf8(w, nullptr);
	ASSERT_NE(back, nullptr);
	EXPECT_STREQ((char *)back, text);
	free(back);
	free(w);

	// Into the caller's buffers
	uint16_t wbuf[8];
	uint8_t bbuf[16];
	EXPECT_EQ(utf8_to_utf16(text, wbuf), wbuf);
	EXPECT_EQ(memcmp(wbuf, expected, sizeof expected), 0);
	EXPECT_STREQ((char *)utf16_to_utf8(wbuf, bbuf), text);

	// Undecodable bytes are dropped
	EXPECT_EQ(strlen_utf8_to_utf16("a\xFF\xC0\x80\xE2\x82"
	                               "b"),
	          2);
	// The bytes FF, C0, 80, E2 and 82 each fail to decode and leave no replacement unit, so only
	// the two letters remain.
	w = utf8_to_utf16("a\xFF\xC0\x80\xE2\x82"
	                  "b",
	                  nullptr);
	EXPECT_EQ(w[0], 'a');
	EXPECT_EQ(w[1], 'b');
	EXPECT_EQ(w[2], 0);
	free(w);

	// A lone surrogate comes out as its own 3 bytes and the letter after it survives
	const uint16_t lone[] = {0xD800, 0x41, 0};
	EXPECT_EQ(strlen_utf16_to_utf8(lone), 4);
	EXPECT_STREQ((char *)utf16_to_utf8(lone, bbuf), "\xED\xA0\x80"
	                                                "A");

	EXPECT_EQ(utf8_to_utf16((const uint8_t *)nullptr, nullptr), nullptr);
	EXPECT_EQ(utf16_to_utf8(nullptr, nullptr), nullptr);
}

TEST(Utf8, FopenByUtf8Path)
{
	std::string dir = vn_test_tmpdir("utf");
	ASSERT_FALSE(dir.empty());
	std::string path = dir + "/\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.txt";
	FILE *f = fopen_utf8(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fputs("hello", f);
	fclose(f);
	f = fopen_utf8(path.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	char buf[8] = {0};
	// Asking for 7 of the 8 zeroed bytes keeps a terminator in place for the string comparison
	// below.
	EXPECT_EQ(fread(buf, 1, 7, f), 5u);
	fclose(f);
	EXPECT_STREQ(buf, "hello");
	// The file goes first, since a directory can be removed only when it is empty.
	remove(path.c_str());
	remove(dir.c_str());
	EXPECT_EQ(fopen_utf8((dir + "/missing").c_str(), "rb"), nullptr);
}
