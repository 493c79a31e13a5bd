// Reading values from text. Index: time stamps, note names, numbers and their units, number lists, XML-like
// fields.
#include "vantorlib/text/string_values.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vantorlib/core/buffer.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/text/string_parse.h"

static inline int is_space_byte(char c) { return isspace((unsigned char)c); }

static inline int is_digit_byte(char c) { return c >= '0' && c <= '9'; }

double parse_timestamp(const char *s)
{
	static const char *const patterns[4] = {
	    "\xFE\xFE:\xFE\xFE:\xFE\xFE", "\xFE:\xFE\xFE:\xFE\xFE", // h:mm:ss
	    "\xFE\xFE:\xFE\xFE", "\xFE:\xFE\xFE",                   // m:ss
	};
	double h = 0., m = 0., sec = 0.;
	int n = 0;

	if (s == NULL) return 0.;

	const char *p = NULL;
	int with_hours = 0;
	for (int ip = 0; ip < 4 && p == NULL; ip++)
	{
		p = find_pattern_in_string(s, patterns[ip]);
		with_hours = ip < 2;
	}

	if (p == NULL)
	{
		if (sscanf(s, "%lg%n", &sec, &n) != 1) return 0.;
		return sec;
	}

	// Keep every leading digit of the first field ("120:00" is 120 minutes)
	while (p > s && is_digit_byte(p[-1])) p--;

	if (with_hours)
		sscanf(p, "%lg:%lg:%lg%n", &h, &m, &sec, &n);
	else
		sscanf(p, "%lg:%lg%n", &m, &sec, &n);

	// Digits after a comma are the decimal fraction of the second
	if (n > 0 && p[n] == ',')
	{
		unsigned char d[3] = {0, 0, 0};
		sscanf(&p[n + 1], "%1hhu%1hhu%1hhu", &d[0], &d[1], &d[2]);
		sec += (100. * d[0] + 10. * d[1] + d[2]) / 1000.;
	}

	return (h * 60. + m) * 60. + sec;
}

double parse_music_note(const char *s)
{
	static const char *const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

	if (s == NULL) return NAN;

	// The first word only, so that a following word is never read as cents
	while (is_space_byte(*s)) s++;
	size_t wl = 0;
	while (s[wl] && !is_space_byte(s[wl])) wl++;
	std::string word(s, wl);
	const char *p = word.c_str();

	// Note name: up to two of A-G and #
	char name[3] = {0, 0, 0};
	int nl = 0;
	while (nl < 2 && ((p[nl] >= 'A' && p[nl] <= 'G') || p[nl] == '#'))
	{
		name[nl] = p[nl];
		nl++;
	}
	int index = -1;
	for (int i = 0; i < 12; i++)
		if (strcmp(name, names[i]) == 0) index = i;
	if (index < 0) return NAN;
	p += nl;

	// Octave (required), then optional cents
	char *end;
	long octave = strtol(p, &end, 10);
	if (end == p) return NAN;
	p = end;
	double cents = strtod(p, &end);
	if (end == p) cents = 0.;

	return (double)octave * 12. + index + cents * 0.01;
}

// ---- Numbers and their units ----

// The next word (a run of ASCII letters) or sign (any other byte) at *p, spaces before it skipped, in the form
// units are compared in; *p moves past it. "" at the end of the text.
static std::string next_unit_word(const char **p)
{
	const char *s = *p;
	while (is_space_byte(*s)) s++;
	const char *start = s;
	while (isalpha((unsigned char)*s)) s++;
	if (s == start && *s) s++;
	*p = s;
	std::string w(start, (size_t)(s - start));
	for (char &c : w) c = (char)tolower((unsigned char)c);
	if (w == "pixels" || w == "pixel") return "px";
	if (w == "sec" || w == "secs" || w == "second" || w == "seconds") return "s";
	return w;
}

const char *skip_unit_text(const char *s, const char *unit)
{
	if (s == NULL) return NULL;
	if (unit == NULL) return s;
	const char *p = s, *u = unit;
	for (;;)
	{
		const std::string want = next_unit_word(&u);
		if (want.empty()) return p;
		if (next_unit_word(&p) != want) return NULL;
	}
}

int parse_number_with_unit(const char *s, const char *unit, double *v)
{
	if (s == NULL || v == NULL) return 0;
	char *end;
	const double d = strtod(s, &end);
	if (end == s) return 0;
	const char *p = skip_unit_text(end, unit);
	if (p == NULL) p = end;
	while (is_space_byte(*p)) p++;
	if (*p) return 0;
	*v = d;
	return 1;
}

double *number_list_string_to_array(const char *s, double **array, size_t *count, size_t *alloc)
{
	if (array == NULL || count == NULL || alloc == NULL) return NULL;
	if (s == NULL) return *array;

	const char *p = s;
	while (*p)
	{
		char *end;
		double v = strtod(p, &end);
		if (end == p)
		{
			p++;
			continue;
		}
		p = end;
		*alloc = alloc_enough_pattern(array, *count + 1, *alloc, sizeof(double), 0, 1.2);
		(*array)[*count] = v;
		(*count)++;
	}
	return *array;
}

// ---- XML-like fields ----

char *xml_copy_field_string(const char *s, const char *end, const char *open, const char *close)
{
	if (s == NULL || open == NULL || close == NULL) return NULL;
	const char *p = strstr(s, open);
	if (p == NULL || (end && p >= end)) return NULL;
	p += strlen(open);
	const char *q = strstr(p, close);
	if (q == NULL || (end && q > end)) return NULL;
	return make_string_copy_len_fullarg(p, (size_t)(q - p));
}

double xml_copy_field_number(const char *s, const char *end, const char *tag)
{
	if (s == NULL || tag == NULL) return 0.;
	const char *p = strstr(s, tag);
	if (p == NULL || (end && p >= end)) return 0.;
	return atof(p + strlen(tag));
}
