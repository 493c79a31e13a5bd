// The text parsers. The first byte chooses the parser; the rest is a text, or two texts split at the first zero
// byte (a and b below).
//   0  dozenal numbers of a and b, printed back
//   1  UTF-8 decoding of a: sizes, code points, steps both ways, conversion to UTF-16 and back
//   2  UTF-16 decoding of the rest (little-endian units, a zero unit added): code points, conversion to UTF-8
//   3  a escaped as a C literal (both forms) and byte by byte
//   4  time stamps, note names and number lists
//   5  XML-like fields of a, tag b
//   6  fields, counts and searches of a with b as separator or pattern
//   7  double-double numbers
//   8  lines of a split in place, indentation, cutting after a character
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "vantorlib/core/ddouble.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/text/string_escape.h"
#include "vantorlib/text/string_parse.h"
#include "vantorlib/text/string_values.h"
#include "vantorlib/text/utf.h"

static FILE *null_file;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("text_parsers");
	null_file = fopen("/dev/null", "w");
	return 0;
}

static void check_end(const char *s, const char *end)
{
	if (end && (end < s || end > s + strlen(s))) abort();
}

static void utf8_walk(const char *s)
{
	int len = (int)strlen(s);
	for (int i = 0; i < len; i++)
	{
		utf8_char_size(s + i);
		int j = i;
		uint32_t cp = utf8_to_unicode32(s + i, &j);
		if (j < i || j >= len) abort();
		char buf[8];
		sprint_unicode(buf, cp);
		int next = find_next_utf8_char(s, i), prev = find_prev_utf8_char(s, i);
		if (next <= i || next > len || prev > i || prev < 0) abort();
	}
	// Text of valid characters that UTF-16 can hold comes back from UTF-16 unchanged
	int valid = 1;
	for (int i = 0; i < len && valid; i++)
	{
		uint32_t cp = utf8_to_unicode32(s + i, &i);
		valid = cp < 0x110000 && (cp < 0xD800 || cp > 0xDFFF);
	}
	int n16 = strlen_utf8_to_utf16(s);
	uint16_t *u16 = utf8_to_utf16(s, NULL);
	if (u16 == NULL || strlen_utf16(u16) != n16) abort();
	uint8_t *back = utf16_to_utf8(u16, NULL);
	if (back == NULL || (valid && strcmp((const char *)back, s) != 0)) abort();
	free(back);
	free(u16);
}

static void utf16_walk(const uint8_t *data, size_t size)
{
	std::vector<uint16_t> u(size / 2 + 1, 0);
	for (size_t i = 0; i + 1 < size; i += 2) u[i / 2] = (uint16_t)(data[i] | data[i + 1] << 8);
	int len = strlen_utf16(u.data());
	for (int i = 0; i < len; i++)
	{
		utf16_char_size(&u[i]);
		int j = i;
		uint32_t cp = utf16_to_unicode32(&u[i], &j);
		if (j < i || j >= len) abort();
		uint16_t buf[4];
		sprint_utf16(buf, cp);
	}
	int n8 = strlen_utf16_to_utf8(u.data());
	uint8_t *u8 = utf16_to_utf8(u.data(), NULL);
	if (u8 == NULL || (int)strlen((char *)u8) != n8) abort();
	free(u8);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1) return 0;
	std::string rest((const char *)data + 1, size - 1);
	size_t zero = rest.find('\0');
	std::string sa = rest.substr(0, zero), sb = zero == std::string::npos ? "" : rest.substr(zero + 1);
	const char *a = sa.c_str(), *b = sb.c_str();
	char buf[32]; // what sprint_fractional_12 asks for

	switch (data[0] % 9)
	{
	case 0:
	{
		double v = 0.;
		char *end = string_parse_fractional_12(a, &v);
		check_end(a, end);
		sprint_fractional_12(buf, v);
		doztof_xy(a, b);
		sprint_fractional_12(buf, doztof(b));
		break;
	}
	case 1:
		utf8_walk(a);
		break;
	case 2:
		utf16_walk(data + 1, size - 1);
		break;
	case 3:
	{
		free(text_to_multiline_c_literal(a, 0));
		free(text_to_multiline_c_literal(a, 1));
		uint8_t prev = 0;
		for (const char *p = a; *p; p++)
		{
			fprint_escaped_byte(null_file, prev, (uint8_t)*p);
			prev = (uint8_t)*p;
		}
		break;
	}
	case 4:
	{
		parse_timestamp(a);
		parse_music_note(a);
		double *list = NULL;
		size_t count = 0, alloc = 0;
		list = number_list_string_to_array(a, &list, &count, &alloc);
		if (count) fuzz_touch(list, count * sizeof(double));
		free(list);
		break;
	}
	case 5:
	{
		std::string open = "<" + sb + ">", close = "</" + sb + ">";
		free(xml_copy_field_string(a, a + strlen(a), open.c_str(), close.c_str()));
		xml_copy_field_number(a, a + strlen(a), b);
		break;
	}
	case 6:
	{
		std::vector<char> field(sa.size() + 1);
		for (int n = -2; n < 3; n++)
		{
			string_get_field(a, b, n, field.data());
			string_get_field_fullarg(a, b, n, buf, sizeof buf);
		}
		string_count_words(a);
		string_count_fields(a, b);
		count_substring_occurrences(a, b);
		check_end(a, strstr_after(a, b));
		check_end(a, strnstr_i(a, b, sa.size()));
		check_end(a, find_pattern_in_string(a, b));
		check_end(a, find_date_time_in_string(a));
		memmem_vn(sa.data(), sa.size(), sb.data(), sb.size());
		check_for_pattern_at_end_of_string(a, b);
		stricmp(a, b);
		strcmp_len2(a, b);
		break;
	}
	case 7:
	{
		char *end = NULL;
		string_to_ddouble(a, &end);
		check_end(a, end);
		break;
	}
	case 8:
	{
		check_end(a, skip_line(a));
		find_line_indentation_depth(a);
		free(remove_after_char_copy(a, b[0] ? b[0] : '/'));
		strlen_until_after_char(a, '/');
		char *text = strdup(a);
		int count = 0;
		char **lines = arrayise_text(text, &count);
		for (int i = 0; i < count; i++) fuzz_touch(lines[i], strlen(lines[i]));
		if (lines)
			free_2d(lines, 1);
		else
			free(text);
		break;
	}
	}
	return 0;
}
