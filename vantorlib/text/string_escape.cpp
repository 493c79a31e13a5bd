// Indented and escaped output: indented text, bytes escaped for quoted literals, files and texts as literals.
#include "vantorlib/text/string_escape.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "vantorlib/core/log.h"

// The first indent is written even for NULL or empty text. With a tab as indent and depth 1,
// "a\n\nb\n" comes out as tab a, an empty line, tab b, with nothing after the last line feed.
void fprint_indent(FILE *file, const char *indent, int depth, const char *text)
{
	if (indent == NULL) indent = "";
	auto write_indent = [&]()
	{
		for (int i = 0; i < depth; i++) wrfprintf(file, "%s", indent);
	};

	write_indent();
	if (text == NULL) return;

	// Whole runs up to each line feed; blank lines and the end stay unindented
	const char *p = text;
	while (*p)
	{
		const char *lf = strchr(p, '\n');
		if (lf == NULL)
		{
			wrfprintf(file, "%s", p);
			break;
		}
		// The + 1 takes the line feed along with its line.
		wrfprintf(file, "%.*s", (int)(lf - p + 1), p);
		p = lf + 1;
		if (*p && *p != '\n') write_indent();
	}
}

// Escapes one byte for a quoted literal; prev is the raw byte before it, 0 at the start. The
// second of two question marks is escaped so that no trigraph can form. Octal escapes have three
// digits, the most C reads, so a digit that follows stays separate: byte 1 and then '2' gives
// \0012.
void fprint_escaped_byte(FILE *file, uint8_t prev, uint8_t c)
{
	if (file == NULL) return;
	if (c == '\t')
		fputs("\\t", file);
	else if (c == '\n')
		fputs("\\n", file);
	else if (c == '"' || c == '\\' || (c == '?' && prev == '?'))
		fprintf(file, "\\%c", c);
	else if (c < 32 || c > 126)
		fprintf(file, "\\%03o", c);
	else
		fputc(c, file);
}

int convert_file_to_header_const_string(const char *path)
{
	if (path == NULL) return 0;
	FILE *in = fopen(path, "rb");
	if (in == NULL)
	{
		wrfprintf(stderr, "In convert_file_to_header_const_string(): file '%s' cannot be read\n", path);
		return 0;
	}
	std::string out_path = std::string(path) + ".h";
	FILE *out = fopen(out_path.c_str(), "wb");
	if (out == NULL)
	{
		wrfprintf(stderr, "In convert_file_to_header_const_string(): file '%s' cannot be written\n",
		          out_path.c_str());
		fclose(in);
		return 0;
	}

	// Only the literal and a semicolon are written, so the including code has to supply the
	// declaration and the equals sign in front.
	fputc('"', out);
	int c, prev = 0;
	for (size_t i = 0; (c = fgetc(in)) != EOF; i++)
	{
		fprint_escaped_byte(out, (uint8_t)prev, (uint8_t)c);
		prev = c;
		// Closes the literal and opens another on a new line, which keeps lines short; the
		// compiler joins adjacent literals. Testing i first avoids a split after the very first
		// byte.
		if (i && i % 2000 == 0) fputs("\"\n\"", out);
	}
	fputs("\";", out);

	fclose(in);
	// fclose writes out what is still buffered, so a full disk may show up only here.
	int ok = fclose(out) == 0;
	return ok;
}

char *text_to_multiline_c_literal(const char *text, int join)
{
	if (text == NULL) return NULL;

	// Byte-wise: escaping each byte of a multi-byte sequence writes its UTF-8 bytes, and any invalid byte survives
	std::string r = "\t\t\"";
	char oct[8];
	for (const char *p = text; *p; p++)
	{
		uint8_t c = (uint8_t)*p;
		if (c == '\n')
		{
			// Each line of the text becomes a literal of its own and the line feed itself is
			// dropped. With join set, literals share a row until an empty line: a, b, empty, c
			// puts "a", "b", "" on one row and starts c on the next.
			if (join && !(p > text && p[-1] == '\n'))
				r += "\", \"";
			else
				r += "\",\n\t\t\"";
		}
		else if (c == '"' || c == '\\' || (c == '?' && p[1] == '?'))
		{
			// Looks at the next byte where fprint_escaped_byte looks at the previous one, so of
			// two question marks the first is escaped.
			r += '\\';
			r += (char)c;
		}
		else if ((c >= 32 && c <= 126) || c == '\t')
			r += (char)c;
		else
		{
			snprintf(oct, sizeof(oct), "\\%03o", c);
			r += oct;
		}
	}

	// calloc's extra zero byte terminates the copy. The caller releases it with free.
	char *s = (char *)calloc(r.size() + 1, 1);
	if (s) memcpy(s, r.c_str(), r.size());
	return s;
}
