/*
 * Turns byte counts into short texts and, when a request does not fit in memory, fills in the two
 * figures for the message.
 */
#include "vantorlib/core/bytes_text.h"

#include "vantorlib/core/memory.h"

#include <cmath>
#include <cstdio>

char *bytes_text(double bytes, char *text, size_t size)
{
	if (text == NULL || size == 0) return text;
	if (!(bytes > 0.)) bytes = 0.;
	const char *unit = "kB";
	double v = bytes / 1e3;
	if (bytes >= 1e9)
		unit = "GB", v = bytes / 1e9;
	else if (bytes >= 1e6)
		unit = "MB", v = bytes / 1e6;
	// three significant digits, without the exponent that %g would take from 1000 up
	const int decimals = v < 10. ? 2 : (v < 100. ? 1 : 0);
	snprintf(text, size, "%.*f", decimals, v);
	// trailing zeros go, as %g drops them
	size_t n = 0;
	while (text[n]) n++;
	// Whole numbers are left alone, or 500 would lose its zeros and read 5; 8.50 becomes 8.5 and
	// 0.00 becomes 0.
	if (decimals > 0)
	{
		while (n > 0 && text[n - 1] == '0') text[--n] = 0;
		if (n > 0 && text[n - 1] == '.') text[--n] = 0;
	}
	snprintf(text + n, size > n ? size - n : 0, " %s", unit);
	return text;
}

int memory_fits_else_said(double bytes, char *need, char *left, size_t size)
{
	int64_t room = 0;
	// need and left stay untouched when the bytes fit.
	if (memory_room_fits(bytes, &room)) return 1;
	bytes_text(bytes, need, size);
	bytes_text((double)room, left, size);
	return 0;
}
