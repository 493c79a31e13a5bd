// String scanning and parsing. Index: dozenal numbers, scanning and counting, line splitting,
// comparing and searching, string copies.
#include "vantorlib/text/string_parse.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"

// The cast matters: isspace is undefined for negative values, which bytes above 127 have where
// char is signed.
static inline int is_space_byte(char c) { return isspace((unsigned char)c); }

static inline int is_digit_byte(char c) { return c >= '0' && c <= '9'; }

// Only ASCII letters change, whatever the locale, so the bytes of UTF-8 sequences pass through
// untouched.
static inline char lower_byte(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

// The first occurrence of pat (of length len >= 1) in s. Scans only up to the match, so walking a long line
// field by field stays linear.
static const char *find_sub(const char *s, const char *pat, size_t len)
{
	// strncmp stops at the terminator of s, so a partial match at the end does not read past it.
	// With len 1 it compares nothing and the strchr hit is the match.
	for (const char *p = strchr(s, pat[0]); p; p = strchr(p + 1, pat[0]))
		if (strncmp(p + 1, pat + 1, len - 1) == 0) return p;
	return NULL;
}

// ---- Dozenal numbers ----

char *string_parse_fractional_12(const char *s, double *v)
{
	// Groups separated by ';' weigh 1, 1/12, 1/144 and so on: "1;6;6" is 1 + 6/12 + 6/144, about
	// 1.5417.
	double value = 0., w = 1.;
	int neg = 0, groups = 0;

	if (v) *v = 0.;
	if (s == NULL) return NULL;

	const char *p = s;
	while (is_space_byte(*p)) p++;
	if (*p == '-')
	{
		// The sign is kept apart and applied to the whole sum, so "-2;6" is -2.5; left to strtod
		// it would touch the first group only and give -1.5.
		neg = 1;
		p++;
	}

	// At most 20 groups; the weight stays a finite double (12^20 < 1e22)
	for (int i = 0; i < 20; i++)
	{
		char *end;
		double x = strtod(p, &end);
		int read = end != p;
		if (read)
		{
			value += x / w;
			w *= 12.;
			groups++;
			p = end;
		}
		if (*p == ';') p++;
		// A blank has to end the number here, since strtod skips leading blanks and would take the
		// next number as a further group. "1;6 2" gives 1.5 and leaves the pointer at " 2".
		if (*p == '\t' || *p == ' ' || read == 0) break;
	}

	// Returning s itself tells the caller that no number was found; *v is 0 then.
	if (groups == 0) return (char *)s;

	if (neg) value = -value;
	if (v) *v = value;
	return (char *)p;
}

// NULL and text without a number both give 0, so a caller cannot tell them from a real zero.
double doztof(const char *s)
{
	double v = 0.;
	string_parse_fractional_12(s, &v);
	return v;
}

xy_t doztof_xy(const char *sx, const char *sy) { return xy(doztof(sx), doztof(sy)); }

// buf needs 32 bytes. 1.5 becomes 216 parts of 1/144, which split into 1, 6 and 0 and print as
// "1;6"; trailing zero groups are left out, but a zero in the middle stays, as in "1;0;6".
char *sprint_fractional_12(char *buf, double v)
{
	// Rounded to 1/144, ties to even; the count of 144ths is kept within 32 bits
	double r = nearbyint(fabs(v) * 144.);
	int32_t n;
	// NaN and large values are settled before the cast, because converting a double outside
	// int32_t's range is undefined.
	if (std::isnan(r))
		n = 0;
	else if (r >= (double)INT32_MAX)
		n = INT32_MAX;
	else
		n = (int32_t)r;

	// The test on n avoids "-0" for small negatives: -0.001 rounds to 0 parts and prints as "0".
	const char *sign = (v < 0. && n != 0) ? "-" : "";
	int a = n / 144, b = (n / 12) % 12, c = n % 12;

	if (c)
		snprintf(buf, 32, "%s%d;%d;%d", sign, a, b, c);
	else if (b)
		snprintf(buf, 32, "%s%d;%d", sign, a, b);
	else
		snprintf(buf, 32, "%s%d", sign, a);
	return buf;
}

// ---- Scanning and counting ----

char *skip_string(const char *s, const char *fmt)
{
	int n = 0;
	if (s == NULL || fmt == NULL) return (char *)s;
	// fmt must store exactly one int through %n, after suppressed conversions. If matching stops
	// before the %n, n stays 0 and s comes back unchanged.
	sscanf(s, fmt, &n);
	return (char *)s + n;
}

// The line feed in the format matches any run of white space, so blank lines and the next line's
// indentation are skipped too: "ab\n\n  c" leads to "c". The set needs at least one character, so
// a string that begins with a line feed is returned as it is.
char *skip_line(const char *s) { return skip_string(s, "%*[^\n]\n%n"); }

int string_count_words(const char *s)
{
	int count = 0, in_word = 0;
	if (s == NULL) return 0;
	for (; *s; s++)
	{
		if (is_space_byte(*s))
			in_word = 0;
		else if (in_word == 0)
		{
			in_word = 1;
			count++;
		}
	}
	return count;
}

int count_substring_occurrences(const char *s, const char *pat)
{
	int count = 0;
	if (s == NULL || pat == NULL || pat[0] == '\0') return 0;
	size_t len = strlen(pat);
	// Continuing behind each match counts without overlap: "aa" occurs twice in "aaaa".
	for (const char *p = find_sub(s, pat, len); p; p = find_sub(p + len, pat, len)) count++;
	return count;
}

int string_count_fields(const char *s, const char *sep)
{
	if (s == NULL) return 0;
	// Empty fields count, so "a,,b" has 3 and an empty string has 1. A NULL or empty separator
	// also gives 1.
	return count_substring_occurrences(s, sep) + 1;
}

char *strstr_after(const char *s, const char *pat)
{
	if (s == NULL || pat == NULL) return NULL;
	const char *p = strstr(s, pat);
	return p ? (char *)p + strlen(pat) : NULL;
}

int string_get_field_fullarg(const char *s, const char *sep, int n, char *buf, size_t buf_size)
{
	if (s == NULL || sep == NULL) return 0;
	size_t sep_len = strlen(sep);

	if (n < 0)
	{
		// Negative n counts from the end: in "a,b,c" -1 becomes 2, the field "c", while -4 becomes
		// -1 and fails.
		n += string_count_fields(s, sep);
		if (n < 0) return 0;
	}

	// Walk to the start of field n
	const char *p = s;
	// With an empty separator the whole string is field 0 and there are no others.
	if (sep_len)
		for (int i = 0; i < n; i++)
		{
			p = find_sub(p, sep, sep_len);
			if (p == NULL) return 0;
			p += sep_len;
		}
	else if (n > 0)
		return 0;

	const char *end = sep_len ? find_sub(p, sep, sep_len) : NULL;
	size_t len = end ? (size_t)(end - p) : strlen(p);

	if (buf && buf_size)
	{
		// A field that is too long is cut to fit and the result is still 1. Without a buffer the
		// call just tells whether the field exists.
		if (len > buf_size - 1) len = buf_size - 1;
		memcpy(buf, p, len);
		buf[len] = '\0';
	}
	return 1;
}

int string_get_field(const char *s, const char *sep, int n, char *buf)
{
	// A field is never longer than s, so a buffer of strlen(s) + 1 bytes always holds it
	return string_get_field_fullarg(s, sep, n, buf, s ? strlen(s) + 1 : 0);
}

size_t count_linebreaks(FILE *file)
{
	size_t count = 0;
	int c;
	if (file == NULL) return 0;
	while ((c = fgetc(file)) != EOF)
		if (c == '\n') count++;
	// Counting starts at the current position, but the file is left at its beginning, ready to be
	// read.
	rewind(file);
	return count;
}

int find_line_indentation_depth(const char *s)
{
	int depth = 0;
	if (s == NULL) return 0;
	while (s[depth] == '\t') depth++;
	return depth;
}

// Goes by the last c: for '/' in "a/b/c" the result is 4. A match at the very start gives 1, so 0
// can only mean that nothing was found.
size_t strlen_until_after_char(const char *s, char c)
{
	if (s == NULL || c == '\0') return 0;
	const char *p = strrchr(s, c);
	return p ? (size_t)(p - s) + 1 : 0;
}

// Cuts s in place behind the last c, keeping c: "dir/file" becomes "dir/". Without c the string
// stays whole, whereas remove_after_char_copy returns NULL.
char *remove_after_char(char *s, char c)
{
	size_t len = strlen_until_after_char(s, c);
	if (len) s[len] = '\0';
	return s;
}

char *remove_after_char_copy(const char *s, char c)
{
	size_t len = strlen_until_after_char(s, c);
	return len ? make_string_copy_len_fullarg(s, len) : NULL;
}

char **arrayise_text(char *text, int *count)
{
	if (count) *count = 0;
	if (text == NULL) return NULL;

	size_t len = strlen(text);
	if (len == 0)
	{
		// Empty text counts 0 lines but still gets an array whose first entry is the text, so that
		// rebuild_line_array can free the block through lines[0].
		char **array = (char **)calloc(1, sizeof(char *));
		if (array) array[0] = text;
		return array;
	}

	// One line plus one per line feed before the last byte
	size_t lines = 1;
	for (size_t i = 0; i + 1 < len; i++)
		if (text[i] == '\n') lines++;
	// Checked before anything is written, so on failure text is unchanged and still belongs to the
	// caller.
	if (lines > INT_MAX)
	{
		wrfprintf(stderr, "In arrayise_text(): too many lines (%zu)\n", lines);
		return NULL;
	}

	char **array = (char **)calloc(lines, sizeof(char *));
	if (array == NULL) return NULL;
	array[0] = text;
	size_t il = 1;
	for (size_t i = 0; i < len; i++)
		if (text[i] == '\n')
		{
			text[i] = '\0';
			// A line feed at the very end starts no new line: "a\nb\n" has 2 lines. The condition
			// matches the counting loop's, which keeps il within the array.
			if (i + 1 < len) array[il++] = &text[i + 1];
		}

	if (count) *count = (int)lines;
	return array;
}

// ---- Comparing and searching ----

int stricmp(const char *a, const char *b)
{
	// NULL sorts before any string, and two NULLs are equal.
	if (a == NULL || b == NULL) return (a != NULL) - (b != NULL);
	for (;; a++, b++)
	{
		// Compared as signed values, so bytes above 127 sort before ASCII: 0xE9 is -23 and comes
		// before 'a' (97).
		signed char ca = (signed char)lower_byte(*a), cb = (signed char)lower_byte(*b);
		if (ca != cb || ca == 0) return (int)ca - (int)cb;
	}
}

// Looks at no more than n bytes of text, fewer if it ends sooner, and ignores ASCII case. The
// match has to lie wholly within them; an empty pattern matches at the start.
char *strnstr_i(const char *text, const char *pat, size_t n)
{
	if (text == NULL || pat == NULL) return NULL;
	size_t tl = strnlen(text, n), pl = strlen(pat);
	if (pl > tl) return NULL;
	for (size_t i = 0; i + pl <= tl; i++)
	{
		size_t j = 0;
		while (j < pl && lower_byte(text[i + j]) == lower_byte(pat[j])) j++;
		if (j == pl) return (char *)text + i;
	}
	return NULL;
}

void *memmem_vn(const void *buf, size_t len, const void *pat, size_t pat_len)
{
	if (buf == NULL || pat == NULL || pat_len == 0 || pat_len > len) return NULL;
	const uint8_t *b = (const uint8_t *)buf, *q = (const uint8_t *)pat;
	if (pat_len == 1) return (void *)memchr(b, q[0], len);

	size_t last = len - pat_len; // last candidate start
	for (size_t i = 0; i <= last;)
	{
		// Only possible starts are searched, so the memcmp below stays inside buf: with 10 bytes
		// and a pattern of 3, last is 7.
		const uint8_t *p = (const uint8_t *)memchr(b + i, q[0], last - i + 1);
		if (p == NULL) return NULL;
		if (memcmp(p + 1, q + 1, pat_len - 1) == 0) return (void *)p;
		i = (size_t)(p - b) + 1;
	}
	return NULL;
}

int compare_varlen_word_to_fixlen_word(const char *word, size_t len, const char *s)
{
	if (word == NULL || s == NULL) return 0;
	// The lengths are compared first, so word needs no terminator and memcmp reads exactly len
	// bytes of both.
	return strlen(s) == len && memcmp(word, s, len) == 0;
}

int strcmp_len2(const char *s, const char *prefix)
{
	// As with strcmp, 0 means that s begins with prefix; NULL counts as a mismatch.
	if (s == NULL || prefix == NULL) return 1;
	return strncmp(s, prefix, strlen(prefix));
}

int check_for_pattern_at_end_of_string(const char *s, const char *suffix)
{
	if (s == NULL || suffix == NULL) return 0;
	size_t sl = strlen(s), pl = strlen(suffix);
	// Testing the length first keeps s + sl - pl from pointing before s. An empty suffix always
	// matches.
	return pl <= sl && memcmp(s + sl - pl, suffix, pl) == 0;
}

// Finds the last match, trying starts from n - l down to 0. In pat the byte 0xFF stands for any
// byte and 0xFE for a decimal digit; neither occurs in valid UTF-8, so ordinary text can be used
// literally around them.
char *find_pattern_in_string(const char *s, const char *pat)
{
	if (s == NULL || pat == NULL) return NULL;
	size_t n = strlen(s), l = strlen(pat);
	if (n < l) return NULL;

	for (size_t start = n - l + 1; start-- > 0;)
	{
		size_t i;
		for (i = 0; i < l; i++)
		{
			uint8_t pc = (uint8_t)pat[i], sc = (uint8_t)s[start + i];
			if (pc == 0xFF) continue;
			if (pc == 0xFE ? !is_digit_byte((char)sc) : pc != sc) break;
		}
		if (i == l) return (char *)s + start;
	}
	return NULL;
}

char *find_date_time_in_string(const char *s)
{
	// The shape is 19 bytes: four, two and two digits joined by '-', any one byte, then three
	// pairs of digits joined by '.'. Only digits are checked, not ranges, so 99 passes as a month.
	return find_pattern_in_string(s, "\xFE\xFE\xFE\xFE-\xFE\xFE-\xFE\xFE\xFF\xFE\xFE.\xFE\xFE.\xFE\xFE");
}

char *make_string_copy_len_fullarg(const char *s, size_t n)
{
	// SIZE_MAX is refused because n + 1 would wrap to 0. Exactly n bytes are copied, zeros
	// included, so s must have that many readable.
	if (s == NULL || n == SIZE_MAX) return NULL;
	char *copy = (char *)calloc(n + 1, 1);
	if (copy) memcpy(copy, s, n);
	return copy;
}
