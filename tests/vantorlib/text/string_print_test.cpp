// Index: Growing strings, Human-readable values, Indented and escaped output, String arrays.
#include <gtest/gtest.h>
#include "vantorlib/text/string_print.h"
#include "vantorlib/text/string_parse.h"
#include "vantorlib/core/memory.h"
#include "support/test_env.h"
#include "support/unescape.h"

#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Runs f with a memory stream and returns what it wrote.
template <typename F> static std::string capture_stream(F f)
{
	// open_memstream makes data and size valid when the stream is flushed or closed, so both are
	// read after fclose. Building the string from pointer and length keeps any zero byte that f
	// wrote. The stream's buffer belongs to the caller, hence the free.
	char *data = NULL;
	size_t size = 0;
	FILE *m = open_memstream(&data, &size);
	f(m);
	fclose(m);
	std::string s(data, size);
	free(data);
	return s;
}

// Gives the tests a variadic way into vsprintf_alloc, which takes a va_list. The result is a heap
// string that the caller frees.
static char *alloc_printf(const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	char *s = vsprintf_alloc(fmt, args);
	va_end(args);
	return s;
}

// ---- Growing strings ----

TEST(GrowingString, AppendReplaceAndGrowth)
{
	char *s = NULL;
	size_t as = 0;
	sprintf_realloc(&s, &as, 1, "%s", "ab"); // append onto nothing
	EXPECT_STREQ(s, "ab");
	EXPECT_EQ(as, 3u); // sized exactly from 0
	// The third argument chooses between appending (1) and replacing (0). "ab5" needs 4 bytes with
	// its terminator and the buffer has 3, so it must grow.
	sprintf_realloc(&s, &as, 1, "%d", 5);
	EXPECT_STREQ(s, "ab5");
	EXPECT_EQ(as, 6u); // ceil(4 * 1.5)
	// Replacing with a shorter text keeps the allocation: "x" needs 2 bytes, yet the recorded size
	// stays 6.
	sprintf_realloc(&s, &as, 0, "%s", "x");
	EXPECT_STREQ(s, "x");
	EXPECT_EQ(as, 6u);
	free(s);

	// An allocated size of 10 that must hold 12 bytes grows to 18
	s = (char *)calloc(10, 1);
	strcpy(s, "abcdefg");
	as = 10;
	// Seven letters, four digits and the terminator make the 12 bytes, and 12 * 1.5 is 18.
	sprintf_realloc(&s, &as, 1, "%04d", 12);
	EXPECT_STREQ(s, "abcdefg0012");
	EXPECT_EQ(as, 18u);
	free(s);

	// Without an allocated size the string is sized exactly each time
	s = NULL;
	// Each pass appends one digit and one comma, so 1000 passes give 2000 characters.
	for (int i = 0; i < 1000; i++) sprintf_realloc(&s, NULL, 1, "%d,", i % 10);
	EXPECT_EQ(strlen(s), 2000u);
	EXPECT_EQ(std::string(s, 6), "0,1,2,");
	free(s);

	// Without a string pointer a new string is returned
	char *n = sprintf_realloc(NULL, NULL, 1, "%s-%d", "new", 7);
	EXPECT_STREQ(n, "new-7");
	free(n);

	std::string big(100000, 'q');
	char *b = alloc_printf("<%s>", big.c_str());
	EXPECT_EQ(strlen(b), 100002u);
	free(b);
}

TEST(GrowingString, InPlaceHelpers)
{
	// The helpers edit the string they are given, so the inputs are arrays; writing into a string
	// literal is undefined.
	char s[] = "a-b-c";
	EXPECT_STREQ(replace_char(s, '-', '+'), "a+b+c");
	char u[] = "MiXeD 123";
	EXPECT_STREQ(string_tolower(u), "mixed 123");
	EXPECT_EQ(string_tolower(NULL), nullptr);

	char dst[8];
	// The source is a heap copy that the call takes over, so the test does not free it. dst needs
	// 6 bytes for "moved" and its terminator.
	EXPECT_STREQ(strcpy_then_free(dst, make_string_copy("moved")), "moved");
}

// ---- Human-readable values ----

TEST(HumanReadable, Sizes)
{
	struct Case
	{
		size_t size;
		const char *text;
	};
	const size_t KiB = 1024, MiB = KiB * KiB, GiB = MiB * KiB, TiB = GiB * KiB;
	// A unit gives way to the next at 9000, and decimals shrink as the number grows: 9000 / 1024
	// is 8.79 kB, 92160 is exactly 90 kB and has one decimal, 921600 is 900 kB and has none. 92159
	// still shows two decimals although it rounds to 90.00, so the format is chosen before
	// rounding. From 9000 TB the output turns scientific, and SIZE_MAX prints as -1.
	const Case cases[] = {
	    {0, "0 bytes"},
	    {8999, "8999 bytes"},
	    {9000, "8.79 kB"},
	    {92159, "90.00 kB"},
	    {92160, "90.0 kB"},
	    {921600, "900 kB"},
	    {1048576, "1024 kB"},
	    {9215999, "9000 kB"},
	    {9216000, "8.79 MB"},
	    {10 * MiB, "10.00 MB"},
	    {900 * MiB, "900 MB"},
	    {9000 * MiB, "8.79 GB"},
	    {100 * GiB, "100.0 GB"},
	    {9000 * GiB, "8.79 TB"},
	    {8999 * TiB, "8999 TB"},
	    {9000 * TiB, "9.896e+15 B"},
	    {SIZE_MAX - 1, "1.845e+19 B"},
	    {SIZE_MAX, "-1"},
	};
	for (const Case &c : cases)
	{
		char buf[VN_SPRINT_BUF_SIZE];
		EXPECT_STREQ(sprint_size(buf, c.size), c.text) << c.size;
	}
}

TEST(HumanReadable, Durations)
{
	struct Case
	{
		double s;
		const char *text;
	};
	// 59.6 stays in seconds although it rounds to 60, so the unit is chosen before rounding.
	// 200000 s is 2 days (172800 s) plus 27200 s, which is 7.56 hours. A year is 31557600 s, or
	// 365.25 days.
	const Case cases[] = {
	    {0., "0 sec"},
	    {59.6, "60 sec"},
	    {90., "1.5 min"},
	    {600., "10 min"},
	    {7200., "2.0 hours"},
	    {90000., "1 day and 1.0 hours"},
	    {200000., "2 days and 7.6 hours"},
	    {2. * 31557600., "2.00 years"},
	    {1e300, "3.17e+292 years"},
	};
	for (const Case &c : cases)
	{
		char buf[VN_SPRINT_BUF_SIZE];
		EXPECT_STREQ(sprint_duration(buf, c.s), c.text) << c.s;
	}
}

TEST(HumanReadable, Timestamps)
{
	char buf[VN_SPRINT_BUF_SIZE];
	// The second argument is the number of decimals. 3723.456 is 3600 + 2 * 60 + 3.456, and two
	// decimals round the seconds to 03.46.
	EXPECT_STREQ(sprint_timestamp(buf, 2, 3723.456), "01:02:03.46");
	EXPECT_STREQ(sprint_timestamp(buf, 0, -5.), "-00:00:05");
	EXPECT_STREQ(sprint_timestamp(buf, 2, 59.999), "00:01:00.00"); // rounding carries into the minutes
	EXPECT_STREQ(sprint_timestamp(buf, 3, 0.5), "00:00:00.500");
	// Hours do not wrap into days: 360000 s is 100 hours, and the field widens to three digits.
	EXPECT_STREQ(sprint_timestamp(buf, 0, 360000.), "100:00:00");
	// The short form leaves out leading zero units and the padding of the first one shown, but
	// keeps later fields at two digits: 61.5 gives 1:01.5.
	EXPECT_STREQ(sprint_timestamp_short(buf, 0, 59.), "59");
	EXPECT_STREQ(sprint_timestamp_short(buf, 1, 61.5), "1:01.5");
	EXPECT_STREQ(sprint_timestamp_short(buf, 0, 3600.), "1:00:00");
	EXPECT_STREQ(sprint_timestamp_short(buf, 0, -61.), "-1:01");
	EXPECT_STREQ(sprint_timestamp_short(buf, 2, 0.5), "0.50");

	// Out-of-range values and decimals stay within the buffer
	const double odd[] = {1e300, -1e300, INFINITY, NAN, 9.3e9};
	// Only the length is checked here, not the text. 9.3e9 s at nine decimals is 9.3e18 units,
	// just above the largest signed 64-bit integer (about 9.22e18), so it probes the edge of
	// integer arithmetic.
	for (double v : odd)
		for (int d : {-3, 0, 9, 40})
		{
			sprint_timestamp(buf, d, v);
			EXPECT_LT(strlen(buf), sizeof(buf));
			sprint_timestamp_short(buf, d, v);
			EXPECT_LT(strlen(buf), sizeof(buf));
		}
	// A request for 40 decimals is cut to nine.
	EXPECT_STREQ(sprint_timestamp(buf, 40, 1.), "00:00:01.000000000");
}

TEST(HumanReadable, LargeNumbersInWords)
{
	struct Case
	{
		double x;
		const char *text;
	};
	// Numbers keep about three significant digits, except that thousands below the word range are
	// written out with a comma, as in 1,234. Negative zero loses its sign. Beyond trillions and
	// billionths the exponent is a multiple of three, so 1e20 becomes 100 e+18 and 1e-20 becomes
	// 10 e-21.
	const Case cases[] = {
	    {0., "0"},
	    {-0., "0"},
	    {0.25, "0.250"},
	    {0.05, "0.050"},
	    {1.5, "1.50"},
	    {42., "42.0"},
	    {999., "999"},
	    {1234., "1,234"},
	    {-1234., "-1,234"},
	    {12345., "12.3 thousand"},
	    {-2500000., "-2.5 million"},
	    {7e9, "7 billion"},
	    {3.3e12, "3.3 trillion"},
	    {0.005, "5 thousandths"},
	    {2e-7, "0.2 millionths"},
	    {3e-10, "0.3 billionths"},
	    {1e20, "100 e+18"},
	    {1e-20, "10 e-21"},
	    {INFINITY, "inf"},
	};
	for (const Case &c : cases)
	{
		char buf[VN_SPRINT_BUF_SIZE];
		EXPECT_STREQ(sprint_large_num_simple(buf, c.x), c.text) << c.x;
	}
	char buf[VN_SPRINT_BUF_SIZE];
	sprint_large_num_simple(buf, 5e-324); // smallest subnormal: no division by zero
	EXPECT_STREQ(buf, "4.94 e-324");
	// 308 is not a multiple of three, so the exponent drops to 306 and the number becomes 170.
	sprint_large_num_simple(buf, 1.7e308);
	EXPECT_STREQ(buf, "170 e+306");
}

TEST(HumanReadable, LargeNumberScratchIsPerThread)
{
	// Without a buffer each thread gets its own scratch, which keeps its text
	std::vector<std::thread> threads;
	// The flags are ints because each thread writes its own element. A vector<bool> packs its
	// elements into shared bits, and such writes would race.
	std::vector<int> ok(4, 0);
	for (int t = 0; t < 4; t++)
		threads.emplace_back(
		    [t, &ok]()
		    {
			    // Each thread formats a different number, 2001 to 5001, so text written by another
			    // thread would not match expect.
			    double x = 1000. * (t + 2) + 1.;
			    char expect[VN_SPRINT_BUF_SIZE];
			    snprintf(expect, sizeof(expect), "%d,001", t + 2);
			    int good = 1;
			    for (int i = 0; i < 2000; i++)
			    {
				    // The comparison follows each call at once, and 2000 rounds give the threads
				    // time to overlap.
				    char *s = sprint_large_num_simple(NULL, x);
				    good &= strcmp(s, expect) == 0;
			    }
			    ok[t] = good;
		    });
	for (auto &th : threads) th.join();
	for (int t = 0; t < 4; t++) EXPECT_EQ(ok[t], 1) << t;

	char *mine = sprint_large_num_simple(NULL, 1.);
	char *other = NULL;
	std::thread([&other]() { other = sprint_large_num_simple(NULL, 2.); }).join();
	// The second thread has ended by now, so other is compared as an address and its text is not
	// read.
	EXPECT_NE(mine, other);
	// The text from the first call on this thread survives the call made on the other one.
	EXPECT_STREQ(mine, "1.00");
}

TEST(HumanReadable, Ordinals)
{
	// Entries pair with suffix by index, so both arrays must keep the same length. 11, 12, 13 and
	// 111 take "th" despite their last digit. The sign is ignored, and INT_MIN is there because
	// negating it overflows an int.
	const int n[] = {1, 2, 3, 4, 11, 12, 13, 21, 111, 0, 22, 103, -2, INT_MIN};
	const char *suffix[] = {"st", "nd", "rd", "th", "th", "th", "th", "st", "th", "th", "nd", "rd", "nd", "th"};
	for (size_t i = 0; i < sizeof(n) / sizeof(n[0]); i++)
		EXPECT_STREQ(get_english_ordinal(n[i]), suffix[i]) << n[i];
}

TEST(HumanReadable, Dates)
{
	// The first three letters decide, with case respected: "Septembre" matches Sep, while "dec"
	// and the two-letter "Ja" give NULL.
	EXPECT_STREQ(short_month_to_long_month("Dec"), "December");
	EXPECT_STREQ(short_month_to_long_month("Septembre"), "September");
	EXPECT_EQ(short_month_to_long_month("dec"), nullptr);
	EXPECT_EQ(short_month_to_long_month("Ja"), nullptr);
	EXPECT_EQ(short_month_to_long_month(NULL), nullptr);

	char buf[VN_SPRINT_BUF_SIZE];
	// This is the layout of __DATE__, which pads a one-digit day with a space, so the two spaces
	// must read as one separator.
	EXPECT_STREQ(date_macro_to_nice_date(buf, "Jan  2 2024"), "January 2nd, 2024");
	EXPECT_STREQ(date_macro_to_nice_date(buf, "Dec 14 2026"), "December 14th, 2026");
	EXPECT_STREQ(date_macro_to_nice_date(buf, "Foo 3 2020"), "Foo 3rd, 2020"); // unknown month as given
	// A date without a year leaves an empty string in the buffer, not the old text.
	EXPECT_STREQ(date_macro_to_nice_date(buf, "Jan 2"), "");
	EXPECT_STREQ(date_macro_to_nice_date(buf, "garbage"), "");
	EXPECT_STREQ(date_macro_to_nice_date(buf, NULL), "");
	std::string long_month(500, 'M');
	// Both parts are oversized: a month of 500 letters and a year that no 32-bit int can hold. The
	// check is on length alone.
	date_macro_to_nice_date(buf, (long_month + " 1 99999999999999").c_str());
	EXPECT_LT(strlen(buf), sizeof(buf));

	EXPECT_EQ(get_date_macro_year("Jan  2 2024"), 2024);
	EXPECT_EQ(get_date_macro_year("Jan  2"), -1);
	EXPECT_EQ(get_date_macro_year(""), -1);

	char info[VN_COMPILE_DATE_BUF_SIZE];
	sprint_compile_date_fullarg(info, "lab", "Jan  2 2024", "12:34:56");
	std::string s = info;
	// rfind with position 0 can match only at the start, so this tests a prefix; the two lines
	// that follow the first are merely counted.
	EXPECT_EQ(s.rfind("Compiled on January 2nd, 2024 at 12:34:56 in lab\n", 0), 0u) << s;
	EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 3);
	// With a NULL place the " in ..." part is left out.
	sprint_compile_date_fullarg(info, NULL, "Jan  2 2024", "12:34:56");
	EXPECT_EQ(std::string(info).rfind("Compiled on January 2nd, 2024 at 12:34:56\n", 0), 0u);
	std::string far(5000, 'L');
	sprint_compile_date_fullarg(info, far.c_str(), "Jan  2 2024", "12:34:56");
	EXPECT_LT(strlen(info), sizeof(info));

	char now[16];
	sprint_localtime_now(now);
	EXPECT_EQ(strlen(now), 8u);
	EXPECT_NE(find_pattern_in_string(now, "\xFE\xFE.\xFE\xFE.\xFE\xFE"), nullptr);
	// The clock may have moved on since the call above, so the two outputs are not compared with
	// each other.
	std::string written = capture_stream([](FILE *f) { fprint_localtime_now(f); });
	EXPECT_EQ(written.size(), 8u);
}

// ---- Indented and escaped output ----

TEST(EscapedOutput, Indent)
{
	// Empty lines get no indent, so the output has no trailing blanks on them.
	EXPECT_EQ(capture_stream([](FILE *f) { fprint_indent(f, "\t", 1, "a\n\nb\n"); }), "\ta\n\n\tb\n");
	// The indent string is repeated once per level, two blanks twice here, and no line feed is
	// added after an unfinished last line.
	EXPECT_EQ(capture_stream([](FILE *f) { fprint_indent(f, "  ", 2, "x\ny"); }), "    x\n    y");
	EXPECT_EQ(capture_stream([](FILE *f) { fprint_indent(f, "\t", 0, "x\ny\n"); }), "x\ny\n");
	// Indent and text must both be written as plain data. Used as a format, "%n" would make printf
	// write to memory.
	EXPECT_EQ(capture_stream([](FILE *f) { fprint_indent(f, "%s", 1, "%d\n%n"); }), "%s%d\n%s%n");
}

TEST(EscapedOutput, EscapedBytes)
{
	std::string s = capture_stream(
	    [](FILE *f)
	    {
		    // A question mark is escaped when the byte before it was one too, so no trigraph can
		    // form. Octal escapes have three digits, which stops a following digit from being read
		    // as part of them.
		    const uint8_t bytes[] = {'a', '\t', '\n', '"', '\\', '?', '?', '?', 0, 31, 127, 0xFF, '~', ' '};
		    uint8_t prev = 0;
		    for (uint8_t c : bytes)
		    {
			    // The function keeps no state, so the caller must pass the previous byte; 0 stands
			    // for none at the start.
			    fprint_escaped_byte(f, prev, c);
			    prev = c;
		    }
	    });
	EXPECT_EQ(s, "a\\t\\n\\\"\\\\?\\?\\?\\000\\037\\177\\377~ ");
}

TEST(EscapedOutput, FileToHeaderConstant)
{
	std::string dir = vn_test_tmpdir("headerconst");
	std::string path = dir + "/blob.bin";
	std::string content;
	// 37 is odd, so i * 37 % 256 runs through all 256 byte values in every 256 steps.
	for (int i = 0; i < 4001; i++) content += (char)(i * 37 % 256);
	// The literal is split so that this source holds no trigraph itself. It brings the content to
	// 4006 bytes, so the second line break falls just before the end.
	content += "??"
	           "=\"\\";
	FILE *f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fwrite(content.data(), 1, content.size(), f);
	fclose(f);

	ASSERT_EQ(convert_file_to_header_const_string(path.c_str()), 1);
	FILE *h = fopen((path + ".h").c_str(), "rb");
	ASSERT_NE(h, nullptr);
	std::string out;
	int c;
	while ((c = fgetc(h)) != EOF) out += (char)c;
	fclose(h);

	EXPECT_EQ(out.front(), '"');
	EXPECT_EQ(out.substr(out.size() - 2), "\";");
	EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2); // after bytes 2000 and 4000
	EXPECT_EQ(out.find("??"), std::string::npos);           // no trigraph survives
	// The round trip is the real check: decoding the generated literal must give back the input
	// byte for byte.
	EXPECT_EQ(vn_test_unescape_c(out), content);

	testing::internal::CaptureStderr();
	EXPECT_EQ(convert_file_to_header_const_string((dir + "/missing").c_str()), 0);
	testing::internal::GetCapturedStderr();
	// A failed conversion must not leave a header behind.
	FILE *none = fopen((dir + "/missing.h").c_str(), "rb");
	EXPECT_EQ(none, nullptr);
	if (none) fclose(none);
}

TEST(EscapedOutput, MultilineLiterals)
{
	struct Case
	{
		const char *text;
		int join;
		const char *literal;
	};
	// The last literal is left open, without its closing quote. A final line feed starts one more,
	// empty literal. Tabs stay as they are, while control byte 1 and bytes above 127 become octal.
	const Case cases[] = {
	    {"ab\ncd", 0, "\t\t\"ab\",\n\t\t\"cd"},
	    {"a\n\nb\nc", 1, "\t\t\"a\", \"\",\n\t\t\"b\", \"c"},
	    {"a\n", 0, "\t\t\"a\",\n\t\t\""},
	    {"", 0, "\t\t\""},
	    {"say \"hi\"\\ ??"
	     "= ?\t\xC3\xA9\x01",
	     0,
	     "\t\t\"say \\\"hi\\\"\\\\ \\??"
	     "= ?\t\\303\\251\\001"},
	};
	for (const Case &c : cases)
	{
		char *r = text_to_multiline_c_literal(c.text, c.join);
		EXPECT_STREQ(r, c.literal) << c.text;
		free(r);
	}
	EXPECT_EQ(text_to_multiline_c_literal(NULL, 0), nullptr);
}

// ---- String arrays ----

static std::vector<std::string> lines_of(char **lines, int count)
{
	// Copies into std::string, so whole arrays can be compared with == and stay valid after the
	// lines are freed.
	std::vector<std::string> v;
	for (int i = 0; i < count; i++) v.push_back(lines[i]);
	return v;
}

TEST(StringArray, CopyAndFind)
{
	const char *a[] = {"one", "two", "three"};
	char **copy = make_string_array_copy(a, 3);
	ASSERT_NE(copy, nullptr);
	// The strings are copied too, not just the pointers to them.
	EXPECT_NE(copy[1], a[1]);
	EXPECT_STREQ(copy[1], "two");
	EXPECT_EQ(find_string_in_string_array("three", copy, 3), 2);
	EXPECT_EQ(find_string_in_string_array("four", copy, 3), -1);
	// The count bounds the search, so the third entry is not seen.
	EXPECT_EQ(find_string_in_string_array("three", copy, 2), -1);
	// The count is passed here because the array came from make_string_array_copy; arrays from
	// arrayise_text are released with 1 below, whatever their length.
	free_2d(copy, 3);
}

TEST(StringArray, InsertAndReplaceLines)
{
	int count = 0;
	// The final line feed ends the third line and does not start a fourth.
	char **lines = arrayise_text(make_string_copy("a\nb\nc\n"), &count);
	ASSERT_EQ(count, 3);

	const char *two[] = {"x", ""};
	// Inserting may move the array, so its result must replace lines; count is updated through the
	// pointer.
	lines = string_array_insert_lines(lines, &count, two, 2, 1);
	EXPECT_EQ(lines_of(lines, count), (std::vector<std::string>{"a", "x", "", "b", "c"}));
	// An index past the end appends.
	lines = string_array_insert_line(lines, &count, "end", 99);
	EXPECT_EQ(lines_of(lines, count), (std::vector<std::string>{"a", "x", "", "b", "c", "end"}));
	lines = string_array_insert_line(lines, &count, "start", 0);
	EXPECT_EQ(count, 7);
	EXPECT_STREQ(lines[0], "start");
	// The inserted text, the empty line at index 3, lies in the array being changed, so it must be
	// read before the old storage goes.
	lines = string_array_insert_line(lines, &count, lines[3], 7); // a line of the array itself
	EXPECT_STREQ(lines[7], "");

	lines = string_array_replace_line(lines, &count, "B", 4);
	EXPECT_EQ(lines_of(lines, count), (std::vector<std::string>{"start", "a", "x", "", "B", "c", "end", ""}));
	char **same = string_array_replace_line(lines, &count, "never", 8); // out of range: unchanged
	EXPECT_EQ(same, lines);
	EXPECT_EQ(count, 8);
	free_2d(lines, 1);

	// From an empty text
	count = 0;
	// An empty text counts as no lines; otherwise the insert below would leave two.
	lines = arrayise_text(make_string_copy(""), &count);
	lines = string_array_insert_line(lines, &count, "only", 0);
	EXPECT_EQ(lines_of(lines, count), (std::vector<std::string>{"only"}));
	free_2d(lines, 1);
}
