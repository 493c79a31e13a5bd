// UTF-8 and UTF-16 encoding, decoding and conversion.
#include "vantorlib/text/utf.h"

#include <cstdlib>
#include <cstring>

// True for 0x80 to 0xBF only. A NUL fails the test, which is what keeps utf8_char_size from
// looking past a terminator.
static inline int is_utf8_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

int utf8_char_size(const uint8_t *c)
{
	if (c == nullptr) return -1;
	uint8_t b = c[0];
	if (b < 0x80) return 1;
	if (is_utf8_continuation(b)) return 0;

	int size;
	if ((b & 0xE0) == 0xC0)
		size = 2;
	else if ((b & 0xF0) == 0xE0)
		size = 3;
	else if ((b & 0xF8) == 0xF0)
		size = 4;
	else
		return -1;

	// Stops at the first byte that is not a continuation, so a NUL ends the check
	for (int k = 1; k < size; k++)
		if (!is_utf8_continuation(c[k])) return -1;
	return size;
}

int codepoint_utf8_size(uint32_t cp)
{
	if (cp < 0x80) return 1;
	if (cp < 0x800) return 2;
	if (cp < 0x10000) return 3;
	if (cp < 0x110000) return 4;
	return 0;
}

uint32_t utf8_to_unicode32(const uint8_t *c, int *index)
{
	if (c == nullptr) return 0;

	int size = utf8_char_size(c);
	uint32_t cp;
	switch (size)
	{
	case 1:
		return c[0];
	case 2:
		// The masks strip the marker bits and leave the payload: C3 A9 gives 0x03 << 6 | 0x29 =
		// 0xE9.
		cp = (c[0] & 0x1Fu) << 6 | (c[1] & 0x3Fu);
		// C1 81 would otherwise decode to 0x41, giving 'A' a second spelling. The longer forms are
		// checked against their own minimum in the same way.
		if (cp < 0x80) return UTF8_INVALID; // overlong
		break;
	case 3:
		cp = (c[0] & 0x0Fu) << 12 | (c[1] & 0x3Fu) << 6 | (c[2] & 0x3Fu);
		if (cp < 0x800) return UTF8_INVALID;
		break;
	case 4:
		cp = (c[0] & 0x07u) << 18 | (c[1] & 0x3Fu) << 12 | (c[2] & 0x3Fu) << 6 | (c[3] & 0x3Fu);
		if (cp < 0x10000) return UTF8_INVALID;
		break;
	default:
		return UTF8_INVALID;
	}

	// Callers pass &s[i] and &i together and then do i++, so only the extra bytes are added here.
	// The error returns above leave the index alone, so such a loop retries at the very next byte.
	if (index) *index += size - 1;
	return cp;
}

uint8_t *sprint_unicode(uint8_t *buf, uint32_t cp)
{
	if (buf == nullptr) return nullptr;

	if (cp < 0x80)
	{
		buf[0] = cp;
		buf[1] = 0;
	}
	else if (cp < 0x800)
	{
		buf[0] = 0xC0 | (cp >> 6);
		buf[1] = 0x80 | (cp & 0x3F);
		buf[2] = 0;
	}
	else if (cp < 0x10000)
	{
		// U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
		buf[0] = 0xE0 | (cp >> 12);
		buf[1] = 0x80 | ((cp >> 6) & 0x3F);
		buf[2] = 0x80 | (cp & 0x3F);
		buf[3] = 0;
	}
	else if (cp < 0x200000)
	{
		buf[0] = 0xF0 | (cp >> 18);
		buf[1] = 0x80 | ((cp >> 12) & 0x3F);
		buf[2] = 0x80 | ((cp >> 6) & 0x3F);
		buf[3] = 0x80 | (cp & 0x3F);
		buf[4] = 0;
	}
	else
		buf[0] = 0;

	return buf;
}

int find_prev_utf8_char(const uint8_t *s, int pos)
{
	if (s == nullptr || pos < 1) return pos;
	// Starting at pos - 1 guarantees a step back: with 61 C3 A9 and pos 3, p goes from 2 to 1, the
	// lead byte.
	int p = pos - 1;
	while (p > 0 && is_utf8_continuation(s[p])) p--;
	return p;
}

int find_next_utf8_char(const uint8_t *s, int pos)
{
	if (s == nullptr) return pos;
	if (pos < 0) return 0;
	// At or beyond the end: reads no further than the terminator
	if (strnlen((const char *)s, (size_t)pos + 1) <= (size_t)pos) return pos;
	int size = utf8_char_size(&s[pos]);
	// Sizes 0 and -1 still advance one byte, so a loop over malformed text makes progress.
	return pos + (size < 1 ? 1 : size);
}

FILE *fopen_utf8(const char *path, const char *mode)
{
	if (path == nullptr || mode == nullptr) return nullptr;
	return fopen(path, mode);
}

// UTF-16

static inline int is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
static inline int is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

int strlen_utf16(const uint16_t *s)
{
	int n = 0;
	if (s)
		while (s[n]) n++;
	return n;
}

int utf16_char_size(const uint16_t *s)
{
	// A high surrogate is never 0, so s[1] is at worst the terminator
	if (s && is_high_surrogate(s[0]) && is_low_surrogate(s[1])) return 2;
	return 1;
}

int codepoint_utf16_size(uint32_t cp)
{
	if (cp < 0x10000) return 1;
	if (cp < 0x110000) return 2;
	return 0;
}

uint32_t utf16_to_unicode32(const uint16_t *s, int *index)
{
	if (s == nullptr) return 0;
	if (utf16_char_size(s) == 2)
	{
		if (index) *index += 1;
		// Each surrogate carries 10 bits of the value above 0x10000: D83D DE00 gives 0xF400 +
		// 0x200 + 0x10000 = 0x1F600.
		return ((s[0] & 0x3FFu) << 10) + (s[1] & 0x3FFu) + 0x10000;
	}
	return s[0];
}

uint16_t *sprint_utf16(uint16_t *buf, uint32_t cp)
{
	if (buf == nullptr) return nullptr;
	if (cp < 0x10000)
	{
		buf[0] = cp;
		buf[1] = 0;
	}
	else if (cp < 0x110000)
	{
		buf[0] = 0xD800 + ((cp - 0x10000) >> 10);
		// No subtraction is needed here because the low 10 bits of 0x10000 are zero: 0x1F600 gives
		// 0x200, hence DE00.
		buf[1] = 0xDC00 + (cp & 0x3FF);
		buf[2] = 0;
	}
	else
		buf[0] = 0;
	return buf;
}

int strlen_utf8_to_utf16(const uint8_t *s)
{
	int n = 0;
	if (s == nullptr) return 0;
	for (int i = 0; s[i]; i++)
	{
		uint32_t cp = utf8_to_unicode32(&s[i], &i);
		// Must skip exactly what utf8_to_utf16 skips, since that function sizes its allocation
		// from this count. For E2 82 41 the first two bytes each fail and the result is 1.
		if (cp != UTF8_INVALID) n += codepoint_utf16_size(cp);
	}
	return n;
}

int strlen_utf16_to_utf8(const uint16_t *s)
{
	int n = 0;
	if (s == nullptr) return 0;
	// A lone surrogate comes back as its own value and counts as 3 bytes, matching what
	// sprint_unicode writes for it.
	for (int i = 0; s[i]; i++) n += codepoint_utf8_size(utf16_to_unicode32(&s[i], &i));
	return n;
}

uint16_t *utf8_to_utf16(const uint8_t *s, uint16_t *buf)
{
	if (s == nullptr) return nullptr;
	if (buf == nullptr)
	{
		buf = (uint16_t *)calloc((size_t)strlen_utf8_to_utf16(s) + 1, sizeof(uint16_t));
		if (buf == nullptr) return nullptr;
	}

	int j = 0;
	for (int i = 0; s[i]; i++)
	{
		uint32_t cp = utf8_to_unicode32(&s[i], &i);
		if (cp == UTF8_INVALID) continue;
		// Also writes a 0 unit after the character, which the next one overwrites.
		sprint_utf16(&buf[j], cp);
		j += codepoint_utf16_size(cp);
	}
	// Needed when nothing was decoded, as sprint_utf16 then never wrote a terminator into the
	// caller's buffer.
	buf[j] = 0;
	return buf;
}

uint8_t *utf16_to_utf8(const uint16_t *s, uint8_t *buf)
{
	if (s == nullptr) return nullptr;
	if (buf == nullptr)
	{
		// Only this branch measures the text. A buffer passed in must already hold
		// strlen_utf16_to_utf8(s) + 1 bytes.
		buf = (uint8_t *)calloc((size_t)strlen_utf16_to_utf8(s) + 1, 1);
		if (buf == nullptr) return nullptr;
	}

	int j = 0;
	for (int i = 0; s[i]; i++)
	{
		uint32_t cp = utf16_to_unicode32(&s[i], &i);
		sprint_unicode(&buf[j], cp);
		j += codepoint_utf8_size(cp);
	}
	buf[j] = 0;
	return buf;
}
