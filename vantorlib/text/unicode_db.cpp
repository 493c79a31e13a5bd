// Reading character records from a UnicodeData.txt-format file.
#include "vantorlib/text/unicode_db.h"

#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/text/string_parse.h"

enum
{
	ucd_line_max = 256, // longer lines are malformed
	ucd_field_count = 15,
	ucd_reported_max = 10 // malformed lines reported one by one, the rest only counted
};
// More records than code points can only come from a broken file
static const size_t ucd_record_max = 0x110000;

#define UCD_END_MARKER 0xFFFFFFFFu

// Hexadecimal code point of at most 6 digits, whole string; returns 0 when it is not one.
static int parse_hex_codepoint(const char *s, uint32_t *cp)
{
	size_t n = strlen(s);
	if (n == 0 || n > 6 || strspn(s, "0123456789abcdefABCDEF") != n) return 0;
	*cp = (uint32_t)strtoul(s, nullptr, 16);
	return *cp <= 0x10FFFF;
}

// Index of s in names, else 255 (-1 as a decomposition type).
static uint8_t find_name_index(const char *const *names, int count, const char *s)
{
	for (int i = 0; i < count; i++)
		if (strcmp(names[i], s) == 0) return i;
	return 255;
}

// Decomposition field: "<tag> XXXX YYYY ...", "XXXX YYYY ..." (canonical) or empty (none). Returns 0 when malformed.
static int parse_decomposition(const char *field, unicode_data_t *r)
{
	r->decomposition_type = decomp_none;
	r->decomposition[0] = r->decomposition[1] = 0;
	const char *p = field + strspn(field, " ");
	if (*p == 0) return 1;

	const char *close = strchr(p, '>');
	if (close)
	{
		char tag[ucd_line_max];
		size_t len = close + 1 - p;
		memcpy(tag, p, len);
		tag[len] = 0;
		r->decomposition_type = (int8_t)find_name_index(decomp_name, decomp_compat + 1, tag);
		p = close + 1;
	}
	else
		r->decomposition_type = decomp_canonical;

	for (int k = 0; k < 2; k++)
	{
		p += strspn(p, " ");
		if (*p == 0) break;
		char word[8];
		size_t len = strcspn(p, " ");
		if (len >= sizeof(word)) return 0;
		memcpy(word, p, len);
		word[len] = 0;
		if (!parse_hex_codepoint(word, &r->decomposition[k])) return 0;
		p += len;
	}
	return 1;
}

// Optional hexadecimal case mapping; returns 0 when malformed.
static int parse_mapping(const char *field, uint32_t *cp)
{
	*cp = 0;
	return field[0] == 0 || parse_hex_codepoint(field, cp);
}

// Fills r from one line; returns 0 when the line is malformed. The name is left to the caller.
static int parse_ucd_line(const char *line, unicode_data_t *r, char *name)
{
	char field[ucd_line_max];

	if (string_count_fields(line, ";") != ucd_field_count) return 0;

	string_get_field(line, ";", 0, field);
	if (!parse_hex_codepoint(field, &r->codepoint)) return 0;
	string_get_field(line, ";", 1, name);
	string_get_field(line, ";", 2, field);
	r->category = find_name_index(uccat_name, uccat_count, field);
	string_get_field(line, ";", 4, field);
	r->bidi_category = find_name_index(bidicat_name, bidicat_count, field);
	string_get_field(line, ";", 5, field);
	if (!parse_decomposition(field, r)) return 0;
	string_get_field(line, ";", 12, field);
	if (!parse_mapping(field, &r->uppercase)) return 0;
	string_get_field(line, ";", 13, field);
	if (!parse_mapping(field, &r->lowercase)) return 0;
	return 1;
}

// Reads one line of at most ucd_line_max - 1 bytes without its line break. Returns 0 at the end of the file,
// -1 for a line that is too long or holds a NUL byte (the whole line is consumed), 1 otherwise.
static int read_ucd_line(FILE *f, char *line)
{
	size_t len = 0;
	int c, bad = 0;
	while ((c = getc(f)) != EOF && c != '\n')
	{
		if (c == 0 || len + 1 >= ucd_line_max)
			bad = 1;
		else
			line[len++] = (char)c;
	}
	if (c == EOF && len == 0 && !bad) return 0;
	if (len > 0 && line[len - 1] == '\r') len--;
	line[len] = 0;
	return bad ? -1 : 1;
}

unicode_data_t *load_unicode_data_from_file(const char *path, unicode_lut_index_t ***lut_out)
{
	if (lut_out) *lut_out = nullptr;

	FILE *f = fopen_utf8(path, "rb");
	if (f == nullptr)
	{
		wrfprintf(stderr, "UnicodeData.txt file not found.\n");
		return nullptr;
	}

	// One record per line (the last line may lack its line feed), and the end marker
	size_t capacity = count_linebreaks(f) + 1;
	if (capacity > ucd_record_max) capacity = ucd_record_max;
	unicode_data_t *data = (unicode_data_t *)calloc(capacity + 1, sizeof(unicode_data_t));
	unicode_lut_index_t **lut = (unicode_lut_index_t **)calloc(UNICODE_LUT_PAGES, sizeof(unicode_lut_index_t *));
	if (data == nullptr || lut == nullptr)
	{
		wrfprintf(stderr, "Out of memory reading %s\n", path);
		free(data);
		free(lut);
		fclose(f);
		return nullptr;
	}

	char line[ucd_line_max], name[ucd_line_max];
	size_t count = 0, line_number = 0, malformed = 0;
	int status;
	while ((status = read_ucd_line(f, line)) != 0)
	{
		line_number++;
		if (status > 0 && line[0] == 0) continue;

		unicode_data_t *r = &data[count];
		if (status < 0 || !parse_ucd_line(line, r, name))
		{
			memset(r, 0, sizeof(*r));
			if (++malformed <= ucd_reported_max)
				wrfprintf(stderr, "%s: line %zu is malformed, skipped\n", path, line_number);
			continue;
		}
		if (count >= capacity)
		{
			wrfprintf(stderr, "%s: more than %zu records, the rest is ignored\n", path, capacity);
			memset(r, 0, sizeof(*r));
			break;
		}

		r->name = name[0] ? strdup(name) : nullptr;
		unicode_data_set_lut(lut, r->codepoint, (unicode_lut_index_t)count);

		// The end of a range: the first record becomes "<Name>" and stands for every code point in between
		if (count > 0 && r->name && strstr(r->name, "Last"))
		{
			unicode_data_t *first = &data[count - 1];
			char *cut = first->name ? strstr((char *)first->name, ", First") : nullptr;
			if (cut) strcpy(cut, ">");
			if (first->codepoint + 1 < r->codepoint)
				unicode_lut_fill_range(lut, first->codepoint + 1, r->codepoint - 1,
				                       (unicode_lut_index_t)(count - 1));
		}
		count++;
	}
	fclose(f);

	if (malformed > ucd_reported_max) wrfprintf(stderr, "%s: %zu malformed lines skipped\n", path, malformed);

	data[count].codepoint = UCD_END_MARKER;
	data[count].name = nullptr;
	if (count == 0)
	{
		wrfprintf(stderr, "%s holds no character records\n", path);
		free_unicode_data(data, lut);
		return nullptr;
	}

	if (lut_out)
		*lut_out = lut;
	else
		free_unicode_data(nullptr, lut);
	return data;
}

int32_t unicode_data_loaded_count(const unicode_data_t *data)
{
	int32_t n = 0;
	if (data)
		while (data[n].codepoint != UCD_END_MARKER) n++;
	return n;
}

void free_unicode_data(unicode_data_t *data, unicode_lut_index_t **lut)
{
	if (data)
	{
		for (int32_t i = 0; data[i].codepoint != UCD_END_MARKER; i++) free((void *)data[i].name);
		free(data);
	}
	if (lut)
	{
		for (int i = 0; i < UNICODE_LUT_PAGES; i++) free(lut[i]);
		free(lut);
	}
}
