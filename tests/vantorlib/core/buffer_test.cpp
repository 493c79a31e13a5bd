/*
 * Checks the growable byte buffer and the string helpers beside it: how appends grow the block,
 * what lies after the text, and what null, empty, overlong or wrapping arguments give. Throughout,
 * len counts the bytes of text and as the bytes allocated, with a zero kept at buf[len]. The tests
 * share no state, and the tables run one check over rows of input and expected result.
 */
#include <gtest/gtest.h>
#include "vantorlib/core/buffer.h"
#include "support/test_env.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Goes by len and not by the terminator, so a wrong len or a zero inside the text shows in the
// comparison.
static std::string text_of(const buffer_t &b) { return std::string(b.buf ? b.buf : "", b.len); }

TEST(Buffer, PrintfGrowsExactlyThenByHalf)
{
	buffer_t b = {};
	bufprintf(&b, "%s", "abc");
	EXPECT_EQ(b.as, 4u);
	EXPECT_EQ(b.len, 3u);
	bufprintf(&b, "%c%c", 'd', 'e');
	// The first text got exactly 3 + 1 bytes. This one needs 5 + 1 = 6, and half as much again
	// makes 9.
	EXPECT_EQ(b.as, 9u);
	EXPECT_EQ(b.len, 5u);
	EXPECT_STREQ(b.buf, "abcde");
	for (size_t i = b.len; i < b.as; i++) EXPECT_EQ(b.buf[i], 0) << i;

	// The limit is on the text added, not on the whole: 3 of the 6 characters go in and len
	// becomes 8.
	bufnprintf(&b, 3, "%s", "fghijk");
	EXPECT_EQ(text_of(b), "abcdefgh");
	EXPECT_EQ(b.buf[b.len], 0);
	bufnprintf(&b, 10, "%d", 42); // n above the text's length
	EXPECT_EQ(text_of(b), "abcdefgh42");

	// A long text goes through in one piece
	std::string big(10000, 'q');
	bufprintf(&b, "%s", big.c_str());
	EXPECT_EQ(b.len, 10010u);
	EXPECT_EQ(text_of(b).substr(10), big);
	free_buf(&b);
	EXPECT_EQ(b.buf, nullptr);
	EXPECT_EQ(b.as + b.len + b.read_pos, 0u);

	EXPECT_EQ(bufprintf(NULL, "x"), nullptr);
	free_buf(NULL);
}

TEST(Buffer, WriteKeepsZerosAndRefusesWrappingSizes)
{
	buffer_t b = {};
	const char bytes[] = {'x', 0, 'y'};
	bufwrite(&b, bytes, 3);
	ASSERT_EQ(b.len, 3u);
	EXPECT_EQ(memcmp(b.buf, bytes, 3), 0);
	EXPECT_EQ(b.buf[3], 0);

	char *before = b.buf;
	EXPECT_EQ(bufwrite(&b, NULL, 5), before);
	EXPECT_EQ(b.len, 3u);

	// A length that would wrap len + n + 1 around is refused instead of writing past the block
	EXPECT_EQ(bufwrite(&b, bytes, SIZE_MAX - 1), b.buf);
	EXPECT_EQ(b.len, 3u);

	// Appending the buffer's own bytes survives the reallocation
	for (int i = 0; i < 6; i++) bufwrite(&b, b.buf, b.len);
	// Six doublings of 3 bytes make 192, and the last 3 must still be the first pattern.
	EXPECT_EQ(b.len, 3u << 6);
	EXPECT_EQ(memcmp(&b.buf[b.len - 3], bytes, 3), 0);
	free_buf(&b);
	EXPECT_EQ(bufwrite(NULL, bytes, 3), nullptr);
}

TEST(Buffer, ClearKeepsAllocationAndAppendStaysTerminated)
{
	buffer_t b = buf_string_copy("hello world");
	EXPECT_EQ(b.len, 11u);
	size_t as = b.as;
	clear_buf(&b);
	EXPECT_EQ(b.len, 0u);
	bufprintf(&b, "z");
	EXPECT_STREQ(b.buf, "z");
	// "z" and its terminator fit the block that held eleven characters, so nothing is allocated
	// anew.
	EXPECT_EQ(b.as, as);

	// append_buf into a cleared buffer must not leave the old text readable after the new one
	clear_buf(&b);
	buffer_t src = buf_string_copy("ab");
	append_buf(&b, &src);
	EXPECT_STREQ(b.buf, "ab");
	append_buf(&b, &b); // appending itself
	EXPECT_STREQ(b.buf, "abab");

	buffer_t empty = {};
	EXPECT_EQ(append_buf(&b, &empty), &b);
	EXPECT_EQ(append_buf(&b, NULL), &b);
	EXPECT_EQ(append_buf(NULL, &src), nullptr);
	EXPECT_STREQ(b.buf, "abab");

	buffer_t none = buf_string_copy(NULL);
	EXPECT_EQ(none.buf, nullptr);
	EXPECT_EQ(none.as, 0u);
	clear_buf(&none); // nothing allocated
	free_buf(&src);
	free_buf(&b);
}

TEST(Buffer, CopyPartAndAllocEnough)
{
	buffer_t b = buf_string_copy("abcdef");
	buffer_t p = buf_copy_part(b, 2, 3);
	EXPECT_STREQ(p.buf, "cde");
	EXPECT_EQ(p.len, 3u);
	EXPECT_EQ(p.as, 4u);
	free_buf(&p);

	// A part reaching past the text is cut at its end
	p = buf_copy_part(b, 4, 100);
	EXPECT_STREQ(p.buf, "ef");
	free_buf(&p);
	// The start lies past the text, and 50 + SIZE_MAX would wrap to 49; the result is an empty
	// string with a block of its own, not NULL.
	p = buf_copy_part(b, 50, SIZE_MAX);
	EXPECT_EQ(p.len, 0u);
	EXPECT_STREQ(p.buf, "");
	free_buf(&p);

	EXPECT_EQ(buf_alloc_enough(&b, 100), 100u);
	// A smaller request leaves the block as it is.
	EXPECT_EQ(buf_alloc_enough(&b, 50), 100u);
	EXPECT_STREQ(b.buf, "abcdef");
	EXPECT_EQ(b.buf[99], 0);
	free_buf(&b);
}

TEST(Buffer, GmtimeFormat)
{
	buffer_t b = {};
	bufprintf(&b, "at ");
	// Appends in UTC, whatever the machine's time zone: the time is 50829 s past midnight, which
	// is 14 h, 7 min and 9 s.
	bufprint_gmtime(&b, 1709647629);
	EXPECT_STREQ(b.buf, "at 2024-03-05 14.07.09");
	free_buf(&b);
}

TEST(Buffer, RemoveFirstBytes)
{
	buffer_t b = buf_string_copy("abcd");
	buf_alloc_enough(&b, 8);
	buf_remove_first_bytes(&b, 2);
	EXPECT_EQ(b.len, 2u);
	EXPECT_STREQ(b.buf, "cd");
	// The old places of "cd" at 2 and 3 must be cleared too, not only the bytes past the former
	// end.
	for (size_t i = 2; i < b.as; i++) EXPECT_EQ(b.buf[i], 0) << i;

	buf_remove_first_bytes(&b, 0);
	EXPECT_STREQ(b.buf, "cd");
	// More than the text holds empties it, and len stops at 0 instead of wrapping.
	buf_remove_first_bytes(&b, 10);
	EXPECT_EQ(b.len, 0u);
	for (size_t i = 0; i < b.as; i++) EXPECT_EQ(b.buf[i], 0) << i;
	free_buf(&b);

	buffer_t none = {};
	buf_remove_first_bytes(&none, 3);
	EXPECT_EQ(none.buf, nullptr);
}

TEST(Buffer, LineCountAndLineStarts)
{
	struct
	{
		const char *s;
		size_t count;
	} counts[] = {{"a\nb\n", 2}, {"a\nb", 2}, {"", 0}, {"\n", 1}, {"\n\n", 2}, {"abc", 1}};
	// A last line without a newline counts, and a closing newline starts no further line, so both
	// "a\nb" and "a\nb\n" have 2.
	for (auto &c : counts) EXPECT_EQ(get_string_linecount(c.s, 0), c.count) << c.s;
	EXPECT_EQ(get_string_linecount(NULL, 0), 0u);
	EXPECT_EQ(get_string_linecount("a\nb\nc", 3), 2u); // only the first len - 1 bytes count

	struct
	{
		const char *s;
		int64_t n, start;
	} starts[] = {
	    {"l1\nl2\nl3\n", 1, 3}, {"l1\nl2\nl3\n", 2, 6},  {"l1\nl2\nl3\n", 3, 8}, // too few newlines: len - 1
	    {"l1\nl2\nl3\n", 0, 0}, {"l1\nl2\nl3\n", -2, 0}, {"x", 1, 0},
	};
	// n is the number of newlines to pass: each line here takes 3 bytes, so 1 gives 3 and 2 gives
	// 6, while 0 or less gives the start.
	for (auto &c : starts) EXPECT_EQ(string_find_start_nth_line(c.s, 0, c.n), c.start) << c.s << " n=" << c.n;
	EXPECT_EQ(string_find_start_nth_line(NULL, 0, 1), -1);
	EXPECT_EQ(string_find_start_nth_line("", 0, 1), -1);
}

TEST(Buffer, Tail)
{
	struct
	{
		const char *text;
		size_t lines, left;
		const char *result;
	} cases[] = {
	    {"l1\nl2\nl3\n", 2, 2, "l2\nl3\n"}, {"l1\nl2\nl3\n", 5, 3, "l1\nl2\nl3\n"},
	    {"l1\nl2\nl3", 1, 1, "l3"},         {"l1\nl2\nl3\n", 3, 3, "l1\nl2\nl3\n"},
	    {"l1\nl2\nl3\n", 0, 0, ""},
	};
	for (auto &c : cases)
	{
		buffer_t b = buf_string_copy(c.text);
		// The return value is the number of lines kept, at most those there are: 5 asked of 3
		// gives 3. Asking for 0 empties the text but keeps the block, which is read below.
		EXPECT_EQ(buf_tail(&b, c.lines), c.left) << c.text << " " << c.lines;
		EXPECT_EQ(text_of(b), c.result) << c.text << " " << c.lines;
		EXPECT_EQ(b.buf[b.len], 0);
		free_buf(&b);
	}
	buffer_t empty = {};
	EXPECT_EQ(buf_tail(&empty, 3), 0u);
}

TEST(Buffer, FormattingHelpers)
{
	char dst[32];
	EXPECT_EQ(sprintf_ret(dst, "%d-%s", 7, "x"), dst);
	EXPECT_STREQ(dst, "7-x");
	// vstrlenf takes a va_list, which only a variadic function can make.
	auto measure = [](const char *format, ...)
	{
		va_list args;
		va_start(args, format);
		int n = vstrlenf(format, args);
		va_end(args);
		return n;
	};
	// "00003|abc" is 5 + 1 + 3 characters, the terminator not counted.
	EXPECT_EQ(measure("%05d|%s", 3, "abc"), 9);
	EXPECT_EQ(measure(""), 0);
}
