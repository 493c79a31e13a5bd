// Index: Block text, Substitutions, Decompositions, Indexes, Fileballs and the built-in font, Saving.
// Vector fonts read from block text, substitution and decomposition files, indexes in folders and fileballs, and
// written back to their block files.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/gui/vector_font.h"
#include "vantorlib/text/utf.h"

// The glyph text being gathered and the letter it belongs to (-1: none, such as lines before the first header).
static thread_local buffer_t gd_buf;
// Held as an index because creating letters can move the letter array. Together with gd_buf it
// carries the state from one line to the next, so the loaders reset both before and after their
// text.
static thread_local int gd_letter = -1;

// ---- Block text ----

void font_glyphdata_finalise(vector_font_t *f)
{
	while (gd_buf.len && gd_buf.buf[gd_buf.len - 1] == '\n') gd_buf.buf[--gd_buf.len] = '\0';
	// Text gathered without a letter is dropped here, and the buffer is emptied either way, so the
	// next glyph starts with no text.
	if (f && gd_letter >= 0 && gd_letter < f->letter_count)
	{
		letter_t *l = &f->letter[gd_letter];
		free(l->glyphdata);
		// A header with no lines after it gives an empty string, not NULL, so process_one_glyph
		// compiles an empty glyph instead of trying a decomposition.
		l->glyphdata = make_string_copy(gd_buf.buf ? gd_buf.buf : "");
	}
	clear_buf(&gd_buf);
}

// The code point of a glyph header line, or -1 when the line is no header, -2 for a header of no valid code point.
static int64_t parse_glyph_header(const char *s)
{
	if (strncmp(s, "glyph ", 6) != 0) return -1;
	// The quoted form holds a single byte, so "glyph 'A'" is 0x41; other characters are written in
	// hexadecimal, as in "glyph 00E9".
	if (s[6] == '\'' && s[7] && s[8] == '\'') return (unsigned char)s[7];
	char *end;
	unsigned long cp = strtoul(&s[6], &end, 16);
	if (end == &s[6]) return -1;
	// Kept apart from -1 so that a bad header still ends the glyph before it instead of being
	// added to its text.
	return cp <= 0x10FFFF ? (int64_t)cp : -2;
}

// A header closes the previous glyph and opens a new letter; anything else is added to the text
// gathered so far. Leading blanks are dropped, which undoes the tab written by save_font_block.
void font_block_process_line(vector_font_t *f, const char *line, const char *name, int line_number)
{
	while (*line == ' ' || *line == '\t') line++;
	int64_t cp = parse_glyph_header(line);
	if (cp == -1)
	{
		bufprintf(&gd_buf, "%s\n", line);
		return;
	}
	font_glyphdata_finalise(f);
	if (cp == -2)
	{
		wrfprintf(stderr, "Font block '%s', line %d: invalid code point in \"%s\"\n", name, line_number, line);
		gd_letter = -1;
		return;
	}
	gd_letter = font_create_letter(f, (uint32_t)cp);
}

void make_font_block_from_text(vector_font_t *f, char *text, const char *name)
{
	if (f == NULL || text == NULL) return;
	gd_letter = -1;
	clear_buf(&gd_buf);
	int line_number = 0;
	for (char *p = text; p && *p;)
	{
		char *eol = strchr(p, '\n');
		// Lines are cut in place by a zero that is turned back into a line feed afterwards, so
		// text must be writable; a carriage return before it stays cut.
		if (eol) *eol = '\0';
		size_t len = strlen(p);
		if (len && p[len - 1] == '\r') p[len - 1] = '\0';
		font_block_process_line(f, p, name, ++line_number);
		if (eol) *eol = '\n';
		p = eol ? eol + 1 : NULL;
	}
	font_glyphdata_finalise(f);
	gd_letter = -1;
	free_buf(&gd_buf);
}

void make_font_block(vector_font_t *f, const char *path)
{
	buffer_t b = buf_load_raw_file_dos_conv(path); // reports a file it cannot read
	if (b.buf == NULL) return;
	make_font_block_from_text(f, b.buf, path);
	free_buf(&b);
}

int make_font_block_from_struct(vector_font_t *f, fileball_t *fb, const char *name)
{
	fileball_subfile_t *sf = fileball_find_subfile(fb, name);
	if (sf == NULL)
	{
		wrfprintf(stderr, "Subfile \"%s\" not found in make_font_block_from_struct()\n", name);
		return 0;
	}
	// The copy gives the parser a terminated text that it may write into, and leaves the
	// fileball's data unchanged.
	std::string text(sf->data, sf->size);
	make_font_block_from_text(f, text.data(), name);
	return 1;
}

// ---- Substitutions ----

// 1 when following aliases from target comes back to cp
static int alias_leads_to(vector_font_t *f, uint32_t target, uint32_t cp)
{
	// Bounded at 64 steps; a longer chain is treated as a loop. With A already drawn as B, adding
	// B = A starts at A, reaches B and is refused. A letter aliased to itself is refused at the
	// first test.
	for (int i = 0; i < 64; i++)
	{
		if (target == cp) return 1;
		letter_t *l = get_letter(f, target);
		if (l == NULL || l->alias <= 0) return 0;
		target = (uint32_t)l->alias;
	}
	return 1;
}

void make_font_aliases_from_text(vector_font_t *f, const char *text)
{
	if (f == NULL || text == NULL) return;
	for (const char *p = text; p && *p;)
	{
		const char *eol = strchr(p, '\n');
		char *end;
		if (isxdigit((unsigned char)*p))
		{
			unsigned long cp = strtoul(p, &end, 16);
			const char *s = end;
			while (*s == ' ' || *s == '\t') s++;
			if (*s == '=')
			{
				s++;
				while (*s == ' ' || *s == '\t') s++;
				unsigned long target = 0;
				if (s[0] == '\'' && s[1] && s[2] == '\'')
					target = (unsigned char)s[1];
				else if (isxdigit((unsigned char)*s))
					target = strtoul(s, &end, 16);
				// A target of 0 is refused because alias 0 means none. The loop test runs before
				// the letter is created, so a refused line adds nothing to the font.
				if (cp <= 0x10FFFF && target > 0 && target <= 0x10FFFF &&
				    !alias_leads_to(f, (uint32_t)target, (uint32_t)cp))
				{
					// The new letter takes over the code point, even from one with glyph text, so
					// a substitution read later wins over an earlier block.
					int index = font_create_letter(f, (uint32_t)cp);
					if (index >= 0) f->letter[index].alias = (int32_t)target;
				}
			}
		}
		p = eol ? eol + 1 : NULL;
	}
}

void make_font_aliases(vector_font_t *f, const char *path)
{
	buffer_t b = buf_load_raw_file_dos_conv(path);
	if (b.buf == NULL) return;
	make_font_aliases_from_text(f, b.buf);
	free_buf(&b);
}

int make_font_aliases_from_struct(vector_font_t *f, fileball_t *fb, const char *name)
{
	fileball_subfile_t *sf = fileball_find_subfile(fb, name);
	if (sf == NULL)
	{
		wrfprintf(stderr, "Subfile \"%s\" not found in make_font_aliases_from_struct()\n", name);
		return 0;
	}
	std::string text(sf->data, sf->size);
	make_font_aliases_from_text(f, text.c_str());
	return 1;
}

// ---- Decompositions ----

static uint32_t decode_field(const char *s)
{
	uint32_t cp = utf8_to_unicode32(s, NULL);
	return cp <= 0x10FFFF ? cp : UTF8_INVALID;
}

static void cjkdec_append(vector_font_t *f, uint32_t word)
{
	f->cjkdec_as = (int)alloc_enough_pattern(&f->cjkdec_data, (size_t)f->cjkdec_count + 1, (size_t)f->cjkdec_as,
	                                         sizeof(uint32_t), 0, 2.);
	f->cjkdec_data[f->cjkdec_count++] = word;
}

// A line holds a character, a layout number and up to three components, stored as the code point,
// a word of count and layout, and the components. "A 0 B C" becomes 41, 00020000, 42, 43 in
// hexadecimal.
void cjkdec_load_text(vector_font_t *f, const char *text)
{
	if (f == NULL || text == NULL) return;
	int line_number = 0;
	for (const char *p = text; p && *p;)
	{
		const char *eol = strchr(p, '\n');
		size_t len = eol ? (size_t)(eol - p) : strlen(p);
		line_number++;
		char line[128], field[5][128];
		if (len > 127)
			wrfprintf(stderr, "Decomposition line %d is longer than 127 bytes\n", line_number);
		else
		{
			memcpy(line, p, len);
			line[len] = '\0';
			int layout = 0;
			int n =
			    sscanf(line, "%127s %d %127s %127s %127s", field[0], &layout, field[2], field[3], field[4]);
			uint32_t cp = n >= 2 ? decode_field(field[0]) : UTF8_INVALID;
			if (n >= 2 && cp == UTF8_INVALID)
				wrfprintf(stderr, "Decomposition line %d: invalid character in \"%s\"\n", line_number,
				          line);
			else if (n >= 2 && cp)
			{
				uint32_t comp[3];
				int nc = 0;
				for (int i = 2; i < n; i++)
				{
					uint32_t c = decode_field(field[i]);
					if (c != UTF8_INVALID && c) comp[nc++] = c;
				}
				if (f->cjkdec_index == NULL)
				{
					// Made on the first valid record, so a font without decompositions keeps a
					// NULL index, which make_cjkdec_vobj takes as having none.
					f->cjkdec_index = (int *)malloc(0x110000 * sizeof(int));
					if (f->cjkdec_index == NULL) return;
					memset(f->cjkdec_index, 0xFF, 0x110000 * sizeof(int)); // every entry -1
					if (f->cjkdec_as == 0)
						f->cjkdec_as = (int)alloc_enough_pattern(&f->cjkdec_data, 48, 0,
						                                         sizeof(uint32_t), 0, 1.);
				}
				int start = f->cjkdec_count;
				cjkdec_append(f, cp);
				// The mask keeps a negative or large layout number out of the count in the high
				// half.
				cjkdec_append(f, ((uint32_t)nc << 16) + ((uint32_t)layout & 0xFFFF));
				for (int i = 0; i < nc; i++) cjkdec_append(f, comp[i]);
				f->cjkdec_index[cp] = start;
				// The letter has to exist for a look-up to find it; one that is already there is
				// kept, and its glyph text goes before the decomposition.
				if (get_letter_index(f, cp) < 0) font_create_letter(f, cp);
			}
		}
		p = eol ? eol + 1 : NULL;
	}
}

void cjkdec_load_data(vector_font_t *f, const char *path)
{
	if (!check_file_is_readable(path)) return; // no decompositions, silently
	buffer_t b = buf_load_raw_file_dos_conv(path);
	if (b.buf) cjkdec_load_text(f, b.buf);
	free_buf(&b);
}

// ---- Indexes ----

// The directive of an index line and its quoted name; 0 when the line is not one of ours.
enum
{
	IDX_NONE,
	IDX_RANGE,
	IDX_SUBST,
	IDX_CJK
};
static int parse_index_line(const char *line, uint32_t *lo, uint32_t *hi, std::string *name)
{
	char word[16] = {0};
	if (sscanf(line, "%15s", word) != 1) return IDX_NONE;
	int type = IDX_NONE;
	if (strcmp(word, "range") == 0)
	{
		unsigned int a, b;
		// %n is not counted in sscanf's result, so pos still being 0 is the sign that the opening
		// quote was missing. Otherwise it is the position of the name's first byte.
		int pos = 0;
		if (sscanf(line, "range %X %X \"%n", &a, &b, &pos) < 2 || pos == 0) return IDX_NONE;
		*lo = a, *hi = b;
		line += pos;
		type = IDX_RANGE;
	}
	else if (strcmp(word, "substitutions") == 0 || strcmp(word, "cjkdecomp") == 0)
	{
		const char *q = strchr(line, '"');
		if (q == NULL) return IDX_NONE;
		line = q + 1;
		type = word[0] == 's' ? IDX_SUBST : IDX_CJK;
	}
	else
		return IDX_NONE;
	const char *end = strchr(line, '"');
	if (end == NULL || end == line) return IDX_NONE;
	name->assign(line, (size_t)(end - line));
	return type;
}

// Calls fn for each directive of the index text.
template <typename F> static void for_each_index_line(const char *text, F fn)
{
	for (const char *p = text; p && *p;)
	{
		const char *eol = strchr(p, '\n');
		// The copy stops where the line does, so the search for a closing quote cannot run into
		// the next line.
		std::string line(p, eol ? (size_t)(eol - p) : strlen(p));
		uint32_t lo = 0, hi = 0;
		std::string name;
		int type = parse_index_line(line.c_str(), &lo, &hi, &name);
		if (type != IDX_NONE) fn(type, lo, hi, name);
		p = eol ? eol + 1 : NULL;
	}
}

static std::string index_folder(const char *index_path)
{
	// "fonts/index.txt" gives "fonts/"; a path without a slash gives "", so names are then taken
	// from the working directory.
	const char *slash = strrchr(index_path, '/');
	if (slash == NULL) return "";
	return std::string(index_path, (size_t)(slash - index_path)) + "/";
}

// The index path of the last font loaded from a folder, for remake_font
static std::string remembered_index;

vector_font_t *make_font(const char *index_path)
{
	if (index_path && index_path != remembered_index.c_str()) remembered_index = index_path;
	vector_font_t *f = init_font();
	if (f == NULL) return NULL;
	buffer_t b = index_path ? buf_load_raw_file_dos_conv(index_path) : buffer_t{};
	if (b.buf == NULL)
	{
		font_add_fallback_glyphs(f);
		return f;
	}
	std::string folder = index_folder(index_path);
	// Directives run in file order, and since a later letter takes over its code point, that order
	// decides which definition is drawn.
	for_each_index_line(b.buf,
	                    [&](int type, uint32_t, uint32_t, const std::string &name)
	                    {
		                    std::string path = folder + name;
		                    if (type == IDX_RANGE) make_font_block(f, path.c_str());
		                    if (type == IDX_SUBST) make_font_aliases(f, path.c_str());
		                    if (type == IDX_CJK) cjkdec_load_data(f, path.c_str());
	                    });
	free_buf(&b);
	return f;
}

vector_font_t *remake_font(const char *index_path, vector_font_t *old_font)
{
	// A NULL path reuses the last index given; if there was none, make_font gets NULL and returns
	// the fallback font. old_font is freed before the new one is built, so no pointer into it may
	// be used afterwards.
	if (index_path) remembered_index = index_path;
	free_font(old_font);
	return make_font(remembered_index.empty() ? NULL : remembered_index.c_str());
}

void font_add_fallback_glyphs(vector_font_t *f)
{
	if (f == NULL) return;
	gd_letter = -1;
	clear_buf(&gd_buf);
	for (int i = 0; i < vector_font_fallback_line_count; i++)
		font_block_process_line(f, vector_font_fallback_lines[i], "fallback font", i + 1);
	font_glyphdata_finalise(f);
	gd_letter = -1;
	free_buf(&gd_buf);
}

// ---- Fileballs and the built-in font ----

vector_font_t *make_font_from_fileball(fileball_t *fb, const char *index_name)
{
	vector_font_t *f = init_font();
	if (f == NULL) return NULL;
	fileball_subfile_t *idx = fb ? fileball_find_subfile(fb, index_name) : NULL;
	if (idx == NULL)
	{
		font_add_fallback_glyphs(f);
		return f;
	}
	std::string text(idx->data, idx->size);
	// Names are looked up as subfiles, without a folder in front. A cjkdecomp line has no effect
	// here.
	for_each_index_line(text.c_str(),
	                    [&](int type, uint32_t, uint32_t, const std::string &name)
	                    {
		                    if (type == IDX_RANGE) make_font_block_from_struct(f, fb, name.c_str());
		                    if (type == IDX_SUBST) make_font_aliases_from_struct(f, fb, name.c_str());
	                    });
	return f;
}

vector_font_t *make_font_from_zball(const void *data, size_t size)
{
	buffer_t b = gz_decompress_to_buffer(data, size);
	fileball_t fb = fileball_extract_mem_to_struct(&b);
	// The font keeps its own copies of the glyph text, so the fileball and the buffer can be
	// released once it is built.
	vector_font_t *f = make_font_from_fileball(&fb, "type_index.txt");
	free_fileball_struct(&fb);
	free_buf(&b);
	return f;
}

vector_font_t *vector_font_load_from_header()
{
	vector_font_t *f = make_font_from_zball(vector_font_zball, vector_font_zball_size);
	// The old font is freed after the new one has been built; letters taken from the old one are
	// invalid from here on.
	if (font && font != f) free_font(font);
	font = f;
	return f;
}

// ---- Saving ----

static void bufprint_glyph_header(buffer_t *b, uint32_t cp)
{
	// Only printable ASCII between quotes: a quoted line feed or control byte would not read back
	if (cp >= 0x20 && cp < 0x7F)
		bufprintf(b, "glyph '%c'\n", (char)cp);
	else
		bufprintf(b, "glyph %04X\n", cp);
}

// saved has one byte for each letter and is shared by all the blocks of a save, so a letter in two
// overlapping ranges goes to the first block.
int save_font_block(const char *path, vector_font_t *f, uint32_t lo, uint32_t hi, uint8_t *saved)
{
	buffer_t b = {};
	bufwrite(&b, "", 0);
	for (int i = 0; i < f->letter_count; i++)
	{
		letter_t *l = &f->letter[i];
		// a letter superseded by a later definition of its code point is not what the font draws
		if (saved[i] || l->glyphdata == NULL || l->codepoint < lo || l->codepoint > hi ||
		    get_letter_index(f, l->codepoint) != i)
			continue;
		saved[i] = 1;
		bufprint_glyph_header(&b, l->codepoint);
		// Lines get a tab in front and the glyph ends in blank lines; font_block_process_line and
		// font_glyphdata_finalise strip both, so text loaded from a block reads back unchanged.
		for (const char *p = l->glyphdata; p;)
		{
			const char *eol = strchr(p, '\n');
			size_t len = eol ? (size_t)(eol - p) : strlen(p);
			bufwrite(&b, "\t", 1);
			bufwrite(&b, p, len);
			bufwrite(&b, "\n", 1);
			p = eol ? eol + 1 : NULL;
		}
		bufwrite(&b, "\n\n", 2);
	}
	int ok = vn_save_file_replace(path, b.buf, b.len, "save_font_block");
	if (!ok) wrfprintf(stderr, "Couldn't save font block to file '%s'.\n", path);
	free_buf(&b);
	return ok;
}

// 1 for a name that stays inside the index's folder: relative, without a ".." component
static int name_stays_inside(const std::string &name)
{
	if (name.empty() || name[0] == '/') return 0;
	size_t start = 0;
	// Compares whole components, the last one included: "a/../b" and "a/.." are refused, while
	// "..a" passes.
	while (start <= name.size())
	{
		size_t end = name.find('/', start);
		if (end == std::string::npos) end = name.size();
		if (name.compare(start, end - start, "..") == 0) return 0;
		start = end + 1;
	}
	return 1;
}

int save_font(vector_font_t *f, const char *index_path)
{
	if (f == NULL) return 0;
	buffer_t b = index_path ? buf_load_raw_file_dos_conv(index_path) : buffer_t{};
	if (b.buf == NULL)
	{
		font_add_fallback_glyphs(f);
		return 0;
	}
	std::string folder = index_folder(index_path);
	uint8_t *saved = (uint8_t *)calloc((size_t)f->letter_count + 1, 1);
	int ok = 1;
	for_each_index_line(
	    b.buf,
	    [&](int type, uint32_t lo, uint32_t hi, const std::string &name)
	    {
		    if (type != IDX_RANGE) return;
		    if (!name_stays_inside(name))
		    {
			    wrfprintf(stderr,
			              "save_font(): block file '%s' lies outside the font's folder; not written.\n",
			              name.c_str());
			    // A refused or failed block makes the result 0, but the remaining blocks are still
			    // tried.
			    ok = 0;
			    return;
		    }
		    if (!save_font_block((folder + name).c_str(), f, lo, hi, saved)) ok = 0;
	    });
	free(saved);
	free_buf(&b);
	return ok;
}
