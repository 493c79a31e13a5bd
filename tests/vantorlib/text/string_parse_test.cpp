// Index: Dozenal numbers, Scanning and counting, Comparing and searching, Reading values.
#include <gtest/gtest.h>
#include "vantorlib/text/string_parse.h"
#include "vantorlib/files/xy_file.h"
#include "vantorlib/core/memory.h"
#include "support/test_env.h"
#include "support/test_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ---- Dozenal numbers ----

TEST(Dozenal, ParseTable)
{
	struct Case
	{
		const char *text;
		double value;
		int end; // offset of the returned position
	};
	// Groups are decimal numbers separated by semicolons, each worth a twelfth of the one before:
	// "10;0;6" is 10 + 0/12 + 6/144, and "1.5;6" is 1.5 + 0.5 = 2. The sign covers the whole
	// number, so "-0;8" is negative although its first group is zero.
	const Case cases[] = {
	    {"  -1;6", -1.5, 6},
	    {"10;0;6", 10. + 6. / 144., 6},
	    {"-0;8", -8. / 12., 4},
	    {"1.5;6", 2., 5},
	    {"1;2 3", 1. + 2. / 12., 3},              // a space ends the number
	    {"1;2\t3", 1. + 2. / 12., 3},             // so does a tab
	    {"1;2\n3", 1. + 2. / 12. + 3. / 144., 5}, // a line feed does not
	    {"1;;2", 1., 3},                          // stops at the 2
	    {"7;", 7., 2},
	    {"abc", 0., 0},
	    {"   x", 0., 0}, // nothing read: the position before the white space
	    {"-", 0., 0},
	    {"", 0., 0},
	    {";5", 0., 0},
	};
	for (const Case &c : cases)
	{
		// The 99 shows that text without a number still stores 0.
		double v = 99.;
		char *end = string_parse_fractional_12(c.text, &v);
		EXPECT_DOUBLE_EQ(v, c.value) << c.text;
		EXPECT_EQ(end - c.text, c.end) << c.text;
		EXPECT_DOUBLE_EQ(doztof(c.text), c.value) << c.text;
	}
	xy_t p = doztof_xy("1;6", "-2");
	EXPECT_EQ(p.x, 1.5);
	EXPECT_EQ(p.y, -2.);
	EXPECT_EQ(doztof(NULL), 0.);
}

TEST(Dozenal, LongGroupsAndManyGroups)
{
	// At most twenty groups are read; the rest is left for the caller
	std::string many;
	for (int i = 0; i < 25; i++) many += "1;";
	double v, expect = 0., w = 1.;
	for (int i = 0; i < 20; i++, w *= 12.) expect += 1. / w;
	char *end = string_parse_fractional_12(many.c_str(), &v);
	EXPECT_DOUBLE_EQ(v, expect);
	// Each group "1;" takes two characters, so twenty groups end at offset 40.
	EXPECT_EQ(end - many.c_str(), 40);

	// Very long digit groups stay in floating point
	std::string digits = "1;" + std::string(5000, '9');
	// 5000 nines go beyond the range of double and give infinity instead of wrapping round as an
	// integer would.
	EXPECT_TRUE(std::isinf(doztof(digits.c_str())));
	std::string tiny = "2;0." + std::string(5000, '0') + "1";
	// The second group is too small to change the sum, so the result is exactly 2.
	EXPECT_EQ(doztof(tiny.c_str()), 2.);
	std::string big = std::string(300, '1') + ";" + std::string(300, '5');
	EXPECT_TRUE(std::isfinite(doztof(big.c_str())));
}

TEST(Dozenal, PrintTable)
{
	struct Case
	{
		double v;
		const char *text;
	};
	// Values are rounded to whole 144ths and printed with at most two places, without trailing
	// zeros: 70.5 goes to 70 = 5 * 12 + 10, hence "0;5;10". A value that rounds to zero loses its
	// minus sign. The clamped count is 2147483647 = 14913080 * 144 + 127, and 127 is 10 * 12 + 7.
	const Case cases[] = {
	    {1.5, "1;6"},
	    {2., "2"},
	    {-0.5, "-0;6"},
	    {1. / 144., "0;0;1"},
	    {-0.001, "0"},
	    {0., "0"},
	    {-1. - 11. / 12. - 11. / 144., "-1;11;11"},
	    {71.5 / 144., "0;6"},    // ties go to the even count of 144ths
	    {70.5 / 144., "0;5;10"}, // (0.5 - 1/288 is such a tie)
	    {71.4 / 144., "0;5;11"},
	    {NAN, "0"},
	    {1e300, "14913080;10;7"}, // clamped to the 32-bit count
	    {-INFINITY, "-14913080;10;7"},
	};
	for (const Case &c : cases)
	{
		char buf[32];
		EXPECT_STREQ(sprint_fractional_12(buf, c.v), c.text) << c.v;
	}
}

TEST(Dozenal, PrintParseRoundTrip)
{
	char buf[32], again[32];
	// 7 and 144 share no factor, so the 858 steps meet every remainder of 144 and with it every
	// pair of places.
	for (int k = -3000; k <= 3000; k += 7)
	{
		double v = k / 144.;
		sprint_fractional_12(buf, v);
		double back = doztof(buf);
		EXPECT_NEAR(back, v, 1e-12) << buf;
		// Printing the parsed value again must give the same text, so repeated editing does not
		// drift.
		EXPECT_STREQ(sprint_fractional_12(again, back), buf);
	}
}

// ---- Scanning and counting ----

TEST(StringScan, CountsAndSkips)
{
	EXPECT_EQ(string_count_words(" a  bb\tc\n"), 3);
	EXPECT_EQ(string_count_words(""), 0);
	EXPECT_EQ(string_count_words(NULL), 0);
	// Fields number one more than the separators, so empty text is one empty field, while NULL has
	// none.
	EXPECT_EQ(string_count_fields("a,b", ","), 2);
	EXPECT_EQ(string_count_fields("", ","), 1);
	EXPECT_EQ(string_count_fields(NULL, ","), 0);
	// Matches do not overlap: "aaaa" holds "aa" twice, not three times.
	EXPECT_EQ(count_substring_occurrences("aaaa", "aa"), 2);
	EXPECT_EQ(count_substring_occurrences("aaa", "aa"), 1);
	EXPECT_EQ(count_substring_occurrences("abc", ""), 0);

	const char *s = "Key: value";
	// The result points just past the match, here at "value".
	EXPECT_EQ(strstr_after(s, ": "), s + 5);
	EXPECT_EQ(strstr_after(s, "nope"), nullptr);
	EXPECT_EQ(strstr_after(NULL, "a"), nullptr);
	EXPECT_EQ(strstr_after(s, NULL), nullptr);

	const char *t = "first line\nsecond";
	EXPECT_STREQ(skip_line(t), "second");
	const char *last = "no line feed";
	// Without a line feed the result is the end of the string, not NULL, so it can be read without
	// a check.
	EXPECT_EQ(*skip_line(last), '\0');
	// The format reads like scanf's: %*d passes over the number without storing it, the space
	// skips white space and %n marks where the rest begins.
	EXPECT_STREQ(skip_string("  12 rest", "%*d %n"), "rest");

	// Only the tabs before the first other character count.
	EXPECT_EQ(find_line_indentation_depth("\t\tx\t"), 2);
	EXPECT_EQ(find_line_indentation_depth("x"), 0);
}

TEST(StringScan, CutAfterLastChar)
{
	char path[] = "dir/sub/file.txt";
	// The length includes the last slash itself: "dir/sub/" has 8 characters.
	EXPECT_EQ(strlen_until_after_char(path, '/'), 8u);
	// The copy comes first because remove_after_char then shortens the string in place.
	char *copy = remove_after_char_copy(path, '/');
	EXPECT_STREQ(copy, "dir/sub/");
	free(copy);
	EXPECT_STREQ(remove_after_char(path, '/'), "dir/sub/");

	char plain[] = "file";
	EXPECT_EQ(strlen_until_after_char(plain, '/'), 0u);
	// When the character is absent the copying form returns NULL, while the in-place form leaves
	// the text whole.
	EXPECT_EQ(remove_after_char_copy(plain, '/'), nullptr);
	EXPECT_STREQ(remove_after_char(plain, '/'), "file");
}

TEST(StringScan, GetFieldTable)
{
	struct Case
	{
		const char *s, *sep;
		int n, ret;
		const char *field;
	};
	// Counting starts at 0, and negative numbers count from the end, -1 being the last, so three
	// fields accept -3 to 2. An empty field between two separators is found and returns 1, unlike
	// a missing one.
	const Case cases[] = {
	    {"a;b;c", ";", 1, 1, "b"},       {"a;b;c", ";", -1, 1, "c"}, {"a;b;c", ";", -3, 1, "a"},
	    {"a;b;c", ";", 3, 0, ""},        {"a;b;c", ";", -4, 0, ""},  {"a;;c", ";", 1, 1, ""},
	    {"a::b::c", "::", 2, 1, "c"},    {"abc", ";", 0, 1, "abc"},  {"", ";", 0, 1, ""},
	    {"a;b", ";", 1000000000, 0, ""},
	};
	for (const Case &c : cases)
	{
		char buf[16] = "";
		EXPECT_EQ(string_get_field(c.s, c.sep, c.n, buf), c.ret) << c.s << " " << c.n;
		// The buffer is compared only for fields that exist.
		if (c.ret)
		{
			EXPECT_STREQ(buf, c.field) << c.s << " " << c.n;
		}
	}
	char buf[8];
	EXPECT_EQ(string_get_field(NULL, ";", 0, buf), 0);
}

TEST(StringScan, GetFieldNeverWritesPastTheBuffer)
{
	// Fields longer than the buffer are cut and terminated; the byte after the buffer is untouched
	std::string line = std::string(100000, 'x') + ";" + std::string(5, 'y');
	char buf[9];
	// A marker just behind the 8 bytes the function is told about. With room for the terminator, 7
	// characters of the long field fit.
	buf[8] = '#';
	EXPECT_EQ(string_get_field_fullarg(line.c_str(), ";", 0, buf, 8), 1);
	EXPECT_STREQ(buf, "xxxxxxx");
	EXPECT_EQ(buf[8], '#');
	EXPECT_EQ(string_get_field_fullarg(line.c_str(), ";", -1, buf, 8), 1);
	EXPECT_STREQ(buf, "yyyyy");

	// Many fields
	std::string fields;
	for (int i = 0; i < 50000; i++) fields += std::to_string(i) + ",";
	fields += "end";
	// There are 50001 fields, the numbers 0 to 49999 and then "end".
	EXPECT_EQ(string_get_field_fullarg(fields.c_str(), ",", -1, buf, 8), 1);
	EXPECT_STREQ(buf, "end");
	EXPECT_EQ(string_get_field_fullarg(fields.c_str(), ",", 49999, buf, 8), 1);
	EXPECT_STREQ(buf, "49999");
	// With a size of 0 the field is still reported as found although there is no room even for a
	// terminator.
	EXPECT_EQ(string_get_field_fullarg(fields.c_str(), ",", 0, buf, 0), 1); // nothing written
}

TEST(StringScan, CountLinebreaksRewinds)
{
	FILE *f = tmpfile();
	ASSERT_NE(f, nullptr);
	fputs("a\nb\n\nlast", f);
	rewind(f);
	// Line feeds are counted, not lines: the unfinished "last" adds nothing.
	EXPECT_EQ(count_linebreaks(f), 3u);
	// The position returns to the start of the file, so the caller can count first and then read.
	EXPECT_EQ(ftell(f), 0);
	EXPECT_EQ(fgetc(f), 'a');
	fclose(f);
	EXPECT_EQ(count_linebreaks(NULL), 0u);
}

TEST(StringScan, ArrayiseText)
{
	struct Case
	{
		const char *text;
		std::vector<std::string> lines;
	};
	// A closing line feed does not open another line, so "a\nb\n" has two. Carriage returns stay
	// in the text, and empty text has no lines.
	const Case cases[] = {
	    {"a\nb\n", {"a", "b"}}, {"a\n\nb", {"a", "", "b"}}, {"a", {"a"}}, {"\n", {""}},
	    {"\n\n", {"", ""}},     {"a\r\nb", {"a\r", "b"}},   {"", {}},
	};
	for (const Case &c : cases)
	{
		char *text = make_string_copy(c.text);
		int count = -1;
		char **lines = arrayise_text(text, &count);
		ASSERT_NE(lines, nullptr);
		// Holds even for empty text, whose count is 0.
		EXPECT_EQ(lines[0], text);
		ASSERT_EQ(count, (int)c.lines.size()) << c.text;
		for (int i = 0; i < count; i++) EXPECT_EQ(lines[i], c.lines[i]) << c.text << " line " << i;
		// The first row is the text block itself, so freeing one row releases it together with the
		// array; copying or freeing it separately would be wrong.
		free_2d(lines, 1);
	}
	int count = 5;
	EXPECT_EQ(arrayise_text(NULL, &count), nullptr);
	EXPECT_EQ(count, 0);
}

// ---- Comparing and searching ----

TEST(StringSearch, CaseInsensitive)
{
	EXPECT_EQ(stricmp("Hello", "hELLO"), 0);
	EXPECT_LT(stricmp("a", "B"), 0);
	EXPECT_GT(stricmp("abc", "AB"), 0);
	// Bytes are read as signed: 0xE9 is below both 'a' and the terminator
	EXPECT_GT(stricmp("a", "\xE9"), 0);
	// Because of the signed reading, a string that continues with such a byte sorts before its own
	// prefix.
	EXPECT_GT(stricmp("a", "a\xE9"), 0);

	const char *t = "Built-in Audio Analog Stereo";
	EXPECT_EQ(strnstr_i(t, "AUDIO", strlen(t)), t + 9);
	// "Audio" covers bytes 9 to 13, so 14 bytes are just enough and 13 are not.
	EXPECT_EQ(strnstr_i(t, "audio", 14), t + 9);
	EXPECT_EQ(strnstr_i(t, "audio", 13), nullptr); // must lie wholly within n bytes
	// A limit beyond the text is harmless, as the search ends at the terminator.
	EXPECT_EQ(strnstr_i(t, "stereo", 1000), t + 22);
	EXPECT_EQ(strnstr_i(t, "mono", 1000), nullptr);
	EXPECT_EQ(strnstr_i(NULL, "a", 5), nullptr);
}

TEST(StringSearch, MemmemAndFixedWords)
{
	// The zero bytes would stop a string search early, and "COMX" is a near miss that must be
	// passed over before "COMM" at offset 10.
	const uint8_t data[] = {'F', 'O', 'R', 'M', 0, 0,   'C', 'O', 'M', 'X',
	                        'C', 'O', 'M', 'M', 0, 'S', 'S', 'N', 'D'};
	EXPECT_EQ(memmem_vn(data, sizeof(data), "COMM", 4), data + 10);
	EXPECT_EQ(memmem_vn(data, sizeof(data), "SSND", 4), data + 15); // at the very end
	// One byte less cuts off the final D, so the match no longer fits.
	EXPECT_EQ(memmem_vn(data, sizeof(data) - 1, "SSND", 4), nullptr);
	EXPECT_EQ(memmem_vn(data, sizeof(data), "\0", 1), data + 4);
	// An empty pattern is not found here, unlike with find_pattern_in_string.
	EXPECT_EQ(memmem_vn(data, sizeof(data), "X", 0), nullptr);
	EXPECT_EQ(memmem_vn(data, 3, "FORM", 4), nullptr);
	EXPECT_EQ(memmem_vn(NULL, 3, "F", 1), nullptr);

	EXPECT_TRUE(compare_varlen_word_to_fixlen_word("abcdef", 3, "abc"));
	// The lengths must agree as well: the three bytes "abc" match neither the shorter "ab" nor the
	// longer "abcd".
	EXPECT_FALSE(compare_varlen_word_to_fixlen_word("abcdef", 3, "ab"));
	EXPECT_FALSE(compare_varlen_word_to_fixlen_word("abcdef", 3, "abcd"));
	// Only as many characters as the second string has are compared, which makes this a prefix
	// test.
	EXPECT_EQ(strcmp_len2("prefix_rest", "prefix"), 0);
	EXPECT_NE(strcmp_len2("pre", "prefix"), 0);
	EXPECT_TRUE(check_for_pattern_at_end_of_string("take.wav", ".wav"));
	EXPECT_FALSE(check_for_pattern_at_end_of_string("wav", ".wav"));
	EXPECT_FALSE(check_for_pattern_at_end_of_string(NULL, ".wav"));
}

TEST(StringSearch, WildcardPatterns)
{
	const char *s = "a1b2";
	// 0xFE stands for a digit here and matches the 1. The literal is split because a hex escape
	// takes every hex digit that follows, and b is one.
	EXPECT_EQ(find_pattern_in_string(s, "\xFE"
	                                    "b"),
	          s + 1);
	EXPECT_EQ(find_pattern_in_string(s, "a1b2c"), nullptr);
	// The search keeps the rightmost match, and an empty pattern still matches at the terminator.
	EXPECT_EQ(find_pattern_in_string(s, ""), s + 4);
	// 0xFF accepts the letter b as well as the digit 2.
	EXPECT_EQ(find_pattern_in_string(s, "\xFF\xFF"), s + 2); // rightmost
	const char *r = "1b2b";
	EXPECT_EQ(find_pattern_in_string(r, "\xFE"
	                                    "b"),
	          r + 2);

	const char *name = "take 2024-03-05 14.07.09 (2023-01-01 00.00.00).wav";
	// The name holds two date-times, and the one in parentheses is returned because it is further
	// right.
	EXPECT_EQ(find_date_time_in_string(name), name + 26);
	// The seconds are missing, and a partial date-time does not count.
	EXPECT_EQ(find_date_time_in_string("2024-03-05 14.07"), nullptr);
}

// ---- Reading values ----

TEST(StringValues, Timestamps)
{
	struct Case
	{
		const char *text;
		double seconds;
	};
	// A time may follow other text, and a comma works as a decimal point. The leading field may
	// exceed 59: "120:00" is 7200 seconds. Later fields need two digits, so "5:7" and "1:2:3" are
	// read as plain numbers and give 5 and 1.
	const Case cases[] = {
	    {"01:02:03", 3723.},
	    {"1:02:03.5", 3723.5},
	    {"at 1:30", 90.},
	    {"00:00:01,5", 1.5},
	    {"00:00:01,250", 1.25},
	    {"1:30,05", 90.05},
	    {"12.5", 12.5},
	    {"no digits", 0.},
	    {"", 0.},
	    {"120:00", 7200.},
	    {"100:00:00", 360000.},
	    {"1234:05.5", 1234. * 60. + 5.5},
	    {"5:7", 5.},
	    {"1:2:3", 1.},
	    {":::", 0.},
	    {"99:99:99,999", 99. * 3600. + 99. * 60. + 99.999},
	};
	for (const Case &c : cases) EXPECT_DOUBLE_EQ(parse_timestamp(c.text), c.seconds) << c.text;
	EXPECT_EQ(parse_timestamp(NULL), 0.);
}

TEST(StringValues, MusicNotes)
{
	struct Case
	{
		const char *text;
		double note; // NaN when unreadable
	};
	// The note is 12 * octave + semitone, so C#3 is 36 + 1 = 37 and D-1 is -12 + 2 = -10. "+50"
	// adds hundredths of a semitone, and text after a space is ignored. The letter must be an
	// upper-case A to G; flats, E# and a missing octave are refused.
	const Case cases[] = {
	    {"C#3", 37.}, {"A4", 57.}, {"C4+50", 48.5}, {"A4 440", 57.}, {"  D-1", -10.}, {"B0", 11.},  {"H2", NAN},
	    {"A", NAN},   {"#3", NAN}, {"CC4", NAN},    {"", NAN},       {"E#4", NAN},    {"Ab4", NAN}, {"a4", NAN},
	};
	for (const Case &c : cases)
	{
		// Refusal is reported as NaN, which equals nothing, so it needs a branch of its own.
		double v = parse_music_note(c.text);
		if (std::isnan(c.note))
			EXPECT_TRUE(std::isnan(v)) << c.text << " gave " << v;
		else
			EXPECT_DOUBLE_EQ(v, c.note) << c.text;
	}
}

// A number is read only when nothing but its unit follows it; the unit's spacing and case are free, and the short
// and long names of pixels and seconds stand for each other.
TEST(StringValues, NumbersWithTheirUnits)
{
	struct Case
	{
		const char *text, *unit;
		double value; // NaN when refused
	};
	// The refused rows include a letter O in place of a zero, a decimal comma, bytes that are not
	// valid UTF-8, hexadecimal numbers cut short, unfinished or overlong units and the unit of
	// another quantity. A bare number is accepted, but a unit is refused when none was asked for.
	const Case cases[] = {
	    {" 60 pixels/octave", " pixels/octave", 60.},
	    {"60 px/octave", " pixels/octave", 60.},
	    {"60px / Octave  ", " pixels/octave", 60.},
	    {"60", " pixels/octave", 60.},
	    {"100 px/s", "px/s", 100.},
	    {"100 pixels/second", "px/s", 100.},
	    {"2.5 sec", " sec", 2.5},
	    {"2.5 s", " sec", 2.5},
	    {"25%", "%", 25.},
	    {"25 %", "%", 25.},
	    {"48000 hz", " Hz", 48000.},
	    {"1e+06 Hz", " Hz", 1e6},
	    {"-6 dB", " dB", -6.},
	    {"0x400 samples", " samples", 1024.},
	    {"2", "", 2.},
	    {"1O0 pixels/octave", " pixels/octave", NAN},
	    {"100,5 pixels/octave", " pixels/octave", NAN},
	    {"48000abc Hz", " Hz", NAN},
	    {"1\xc0\xaf"
	     "00 pixels/second",
	     " pixels/second", NAN},
	    {"0x1p pixels/octave", " pixels/octave", NAN},
	    {"0x Hz", " Hz", NAN},
	    {"60 pixels/", " pixels/octave", NAN},
	    {"60 pixels/octave extra", " pixels/octave", NAN},
	    {"60 Hzz", " Hz", NAN},
	    {"60 cm", "", NAN},
	    {"20 samples", " Hz", NAN},
	    {"Hz", " Hz", NAN},
	    {"", " Hz", NAN},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.text);
		double v = -1.;
		EXPECT_EQ(parse_number_with_unit(c.text, c.unit, &v), !std::isnan(c.value));
		// On refusal the output keeps its old value, so a caller can preset a default.
		EXPECT_EQ(v, std::isnan(c.value) ? -1. : c.value);
	}
	EXPECT_EQ(parse_number_with_unit(NULL, " Hz", NULL), 0);

	// Where a unit's text ends
	const char *t = "Hz - 20000 Hz";
	// The result points just past the matched text, and NULL means that the text does not match.
	EXPECT_EQ(skip_unit_text(t, "Hz -"), t + 4);
	EXPECT_EQ(skip_unit_text(t, ""), t);
	EXPECT_EQ(skip_unit_text(t, "Hz x"), nullptr);
	EXPECT_EQ(skip_unit_text("x-5 Hz", " - "), nullptr);
}

TEST(StringValues, NumberList)
{
	double *a = NULL;
	size_t count = 0, as = 0;
	// Whatever is not a number separates numbers, so "x-3e2" still yields -300.
	number_list_string_to_array("1, 2.5;x-3e2 abc 4", &a, &count, &as);
	ASSERT_EQ(count, 4u);
	EXPECT_EQ(a[0], 1.);
	EXPECT_EQ(a[1], 2.5);
	EXPECT_EQ(a[2], -300.);
	EXPECT_EQ(a[3], 4.);
	// The allocated size is kept apart from the count, and both have to be passed on unchanged for
	// the next call to append correctly.
	EXPECT_GE(as, count);

	number_list_string_to_array("7 8", &a, &count, &as); // appends
	ASSERT_EQ(count, 6u);
	EXPECT_EQ(a[5], 8.);
	// Text without numbers leaves the earlier entries in place.
	number_list_string_to_array("no numbers here", &a, &count, &as);
	EXPECT_EQ(count, 6u);
	free(a);
}

TEST(StringValues, XyArrayFile)
{
	std::string dir = vn_test_tmpdir("xyarray");
	xy_t *a = (xy_t *)calloc(3, sizeof(xy_t)); // an old array is freed
	size_t count = 99;

	// Without a header the fields are separated by tabs, and a carriage return before the line
	// feed does no harm.
	std::string plain = vn_test_write_file(dir, "plain.txt", "1\t2\r\n3.5\t-4\n7\n");
	ASSERT_NE(parse_xy_array_file(plain.c_str(), &a, &count), nullptr);
	ASSERT_EQ(count, 3u);
	EXPECT_EQ(a[0].x, 1.);
	EXPECT_EQ(a[0].y, 2.);
	EXPECT_EQ(a[1].x, 3.5);
	EXPECT_EQ(a[1].y, -4.);
	EXPECT_EQ(a[2].x, 7.); // missing field stays 0
	EXPECT_EQ(a[2].y, 0.);

	// The header names the separator and the columns, counted from 0 or, when negative, from the
	// end. With x=1 and y=-1 the row "10 ; 20" gives 20 for both, and the three-field row gives 40
	// and 50. The header itself is not a row.
	std::string header =
	    vn_test_write_file(dir, "header.txt", "separator=\" ; \" x=1 y=-1\n10 ; 20\n30 ; 40 ; 50\n");
	parse_xy_array_file(header.c_str(), &a, &count);
	ASSERT_EQ(count, 2u);
	EXPECT_EQ(a[0].x, 20.);
	EXPECT_EQ(a[0].y, 20.);
	EXPECT_EQ(a[1].x, 40.);
	EXPECT_EQ(a[1].y, 50.);

	// A separator and fields far beyond any fixed size
	std::string longsep(40, '|');
	std::string longfield = "1" + std::string(300, '0');
	std::string crafted =
	    "separator=\"" + longsep + "\" x=0 y=1\n" + longfield + longsep + "2\n" + std::string(200000, '5') + "\n";
	std::string crafted_path = vn_test_write_file(dir, "crafted.txt", crafted);
	parse_xy_array_file(crafted_path.c_str(), &a, &count);
	ASSERT_EQ(count, 2u);
	EXPECT_EQ(a[0].x, 1e300);
	EXPECT_EQ(a[0].y, 2.);
	// The 200000 fives exceed the range of double, and that row has no second field, so y is 0.
	EXPECT_TRUE(std::isinf(a[1].x));
	EXPECT_EQ(a[1].y, 0.);

	// An unclosed header is data
	std::string bad = vn_test_write_file(dir, "bad.txt", "separator=\"; x=1 y=0\n");
	parse_xy_array_file(bad.c_str(), &a, &count);
	EXPECT_EQ(count, 1u);

	std::string empty = vn_test_write_file(dir, "empty.txt", "");
	// An empty file is a success with no rows; only the returned pointer tells it from a file that
	// cannot be read.
	EXPECT_NE(parse_xy_array_file(empty.c_str(), &a, &count), nullptr);
	EXPECT_EQ(count, 0u);

	testing::internal::CaptureStderr();
	EXPECT_EQ(parse_xy_array_file((dir + "/missing.txt").c_str(), &a, &count), nullptr);
	testing::internal::GetCapturedStderr();
	// The failed read also releases the old array and clears the pointer, so nothing is left to
	// free here.
	EXPECT_EQ(a, nullptr);
	EXPECT_EQ(count, 0u);
}

TEST(StringValues, XmlFields)
{
	const char *doc = "<a><name>Foo</name><rate>44100</rate></a>";
	const char *end = doc + strlen(doc);
	char *name = xml_copy_field_string(doc, end, "<name>", "</name>");
	EXPECT_STREQ(name, "Foo");
	free(name);
	// The offsets are 3 for "<name>", 9 for "Foo" and 12 for "</name>". The end limits where a tag
	// may start, not where it finishes, so 3 is too early for the opening tag, 10 too early for
	// the closing one, and 12 is enough.
	EXPECT_EQ(xml_copy_field_string(doc, doc + 3, "<name>", "</name>"), nullptr);  // open after end
	EXPECT_EQ(xml_copy_field_string(doc, doc + 10, "<name>", "</name>"), nullptr); // close after end
	name = xml_copy_field_string(doc, doc + 12, "<name>", "</name>");              // close right at end
	EXPECT_STREQ(name, "Foo");
	free(name);
	EXPECT_EQ(xml_copy_field_string(doc, end, "<name>", "</nope>"), nullptr);

	EXPECT_EQ(xml_copy_field_number(doc, end, "<rate>"), 44100.);
	// A field that is missing or out of bounds reads as 0, the same as a field holding zero.
	EXPECT_EQ(xml_copy_field_number(doc, doc + 10, "<rate>"), 0.);
	EXPECT_EQ(xml_copy_field_number(doc, end, "<gain>"), 0.);

	char *copy = make_string_copy_len_fullarg("abcdef", 3);
	EXPECT_STREQ(copy, "abc");
	free(copy);
	EXPECT_EQ(make_string_copy_len_fullarg(NULL, 3), nullptr);
}

// Truncated, overlong and garbage text through every parser: no crash, no sanitizer report
TEST(StringParse, HostileInputs)
{
	std::vector<std::string> inputs = {
	    "",
	    ";",
	    "-",
	    "--",
	    ";;;;",
	    "-;-;-",
	    "\t",
	    "\n\n\n",
	    ":",
	    "::",
	    "00:",
	    ",",
	    "99:99:",
	    "1:2:3:4:5:6",
	    "00:00:00,",
	    "00:00:00,x",
	    "#",
	    "##9",
	    "C#",
	    "C#99999999999999999999",
	    "nan",
	    "inf;inf",
	    "1e99999;1e-99999",
	    "0x1p3;0x",
	    "\xFF\xFE\x80",
	    "separator=\"",
	    "separator=\"\" x=1 y=2",
	    std::string(1, '\0'),
	    std::string(20000, ';'),
	    std::string(20000, '9'),
	    std::string(20000, ':'),
	    std::string(5000, '1') + ":" + std::string(5000, '2'),
	};
	std::string repeated;
	for (int i = 0; i < 2000; i++) repeated += "12:34:56,7 ";
	inputs.push_back(repeated);

	std::string dir = vn_test_tmpdir("hostile");
	for (size_t i = 0; i < inputs.size(); i++)
	{
		// The parsers see the text up to its first zero byte, while the file written below gets
		// the whole string.
		const char *s = inputs[i].c_str();
		double v;
		char *end = string_parse_fractional_12(s, &v);
		// The returned position must stay within the text, terminator included, since callers go
		// on reading from it.
		EXPECT_TRUE(end >= s && end <= s + strlen(s)) << i;
		double t = parse_timestamp(s);
		// NaN is tolerated only where the text itself spells it.
		EXPECT_FALSE(std::isnan(t) && strstr(s, "nan") == NULL) << i;
		parse_music_note(s);
		string_count_words(s);
		char field[8];
		// The 8-byte field buffer is far shorter than some inputs, so cutting is exercised as
		// well.
		string_get_field_fullarg(s, ";", 3, field, sizeof(field));
		string_get_field_fullarg(s, ":", -2, field, sizeof(field));
		find_date_time_in_string(s);
		strnstr_i(s, "A", 3);
		skip_line(s);
		double *a = NULL;
		size_t count = 0, as = 0;
		number_list_string_to_array(s, &a, &count, &as);
		free(a);
		parse_number_with_unit(s, " pixels/second", &v);
		skip_unit_text(s, ";:-");

		char *copy = make_string_copy(s);
		int lines = 0;
		char **array = arrayise_text(copy, &lines);
		// Releases the copy along with the array, so the copy is not freed on its own.
		free_2d(array, 1);

		// Starts from NULL for each input, so no array is carried over from the one before.
		xy_t *xy = NULL;
		size_t n = 0;
		std::string path = vn_test_write_file(dir, "h.txt", inputs[i]);
		parse_xy_array_file(path.c_str(), &xy, &n);
		free(xy);
	}
}
