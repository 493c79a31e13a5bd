// Escaping and reading quoted arguments.
#include "app/commands/quoted_args.h"

#include <cstdlib>
#include <cstring>

// Escaping counts the escaped length before allocating, then fills the buffer in a second pass;
// scanning decodes into the caller's buffer and empties it on failure.
char *quote_escape(const char *text)
{
	if (text == NULL) return NULL;
	size_t n = 0;
	for (const char *p = text; *p; p++) n += (*p == '\\' || *p == '"' || *p == '\n') ? 2 : 1;
	char *out = (char *)malloc(n + 1), *o = out;
	if (out == NULL) return NULL;
	for (const char *p = text; *p; p++)
	{
		if (*p == '\\' || *p == '"' || *p == '\n') *o++ = '\\';
		*o++ = *p == '\n' ? 'n' : *p;
	}
	*o = 0;
	return out;
}

const char *quote_scan(const char *p, char *out, size_t out_size)
{
	if (out == NULL || out_size == 0) return NULL;
	out[0] = 0;
	if (p == NULL || *p != '"') return NULL;
	size_t n = 0;
	for (p++; *p && *p != '"'; p++)
	{
		char c = *p;
		// A backslash right before the terminator matches none of these, so p never steps past the
		// end.
		if (c == '\\' && (p[1] == '\\' || p[1] == '"' || p[1] == 'n'))
		{
			p++;
			c = *p == 'n' ? '\n' : *p;
		}
		// One byte stays free for the terminator: with out_size 4, a fourth character fails.
		if (n + 1 >= out_size)
		{
			out[0] = 0;
			return NULL;
		}
		out[n++] = c;
	}
	out[n] = 0;
	if (*p != '"')
	{
		out[0] = 0;
		return NULL;
	}
	return p + 1;
}

const char *quote_scan_first(const char *line, char *out, size_t out_size)
{
	// Cleared here because quote_scan is not called when line holds no quote.
	if (out && out_size) out[0] = 0;
	const char *q = line ? strchr(line, '"') : NULL;
	return q ? quote_scan(q, out, out_size) : NULL;
}
