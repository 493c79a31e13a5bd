/*
 * Walks the text once, with a flag that turns at each unescaped quote, and decodes escapes only
 * while inside a piece.
 */
#include "support/unescape.h"

std::string vn_test_unescape_c(const std::string &text)
{
	std::string out;
	bool in = false;
	for (size_t i = 0; i < text.size(); i++)
	{
		char c = text[i];
		if (!in)
		{
			in = c == '"';
			continue;
		}
		if (c == '"')
		{
			in = false;
			continue;
		}
		if (c != '\\' || i + 1 >= text.size())
		{
			out += c;
			continue;
		}
		char e = text[++i];
		if (e >= '0' && e <= '7')
		{
			int v = 0;
			for (int k = 0; k < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; k++, i++)
				v = v * 8 + (text[i] - '0');
			// The digit loop stops one past the last digit and the outer loop steps again; without
			// this the "c" of "\033c" would be lost.
			i--;
			out += (char)v;
		}
		else
			out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
	}
	return out;
}
