// UTF-8 and UTF-16 encoding, decoding and conversion.
// UTF-8 strings are NUL-terminated byte strings, positions are byte indices; UTF-16 strings are arrays of 16-bit
// units ended by a 0 unit. Decoders never read past a string's terminator.
#pragma once

#include <cstdint>
#include <cstdio>

// The code point returned for an undecodable UTF-8 sequence.
#define UTF8_INVALID 0xFFFFFFFFu

// UTF-8

// 1 for ASCII; 2, 3 or 4 for a lead byte followed by its continuation bytes; 0 for a continuation byte;
// -1 for a byte from 0xF8 up or a lead byte without all of its continuation bytes.
int utf8_char_size(const uint8_t *c);
// Bytes needed for cp: 1, 2, 3 or 4, 0 from 0x110000 up.
int codepoint_utf8_size(uint32_t cp);
// Decodes the character at c. When index is given and the character is valid, *index is advanced by size - 1 so that
// the caller's own step of one byte lands on the next character. Returns UTF8_INVALID for a continuation byte, a
// malformed, truncated or overlong sequence (index left as is); 0 for a NULL c.
uint32_t utf8_to_unicode32(const uint8_t *c, int *index);
// Writes cp in UTF-8 and a NUL into buf (at most 5 bytes) and returns buf. cp 0 writes only the NUL; code points up
// to 0x1FFFFF are encoded, larger ones give the empty string. NULL buf gives NULL.
uint8_t *sprint_unicode(uint8_t *buf, uint32_t cp);
// Start of the character before pos (continuation bytes are stepped over, never below 0); pos itself when pos < 1.
int find_prev_utf8_char(const uint8_t *s, int pos);
// pos plus the size of the character at pos (1 for an invalid byte); pos itself at or beyond the end of s.
int find_next_utf8_char(const uint8_t *s, int pos);
// Opens a file by a UTF-8 path (the platform's fopen takes UTF-8 as it is).
FILE *fopen_utf8(const char *path, const char *mode);

// char versions of the above for ordinary strings
static inline int utf8_char_size(const char *c) { return utf8_char_size((const uint8_t *)c); }
static inline uint32_t utf8_to_unicode32(const char *c, int *index)
{
	return utf8_to_unicode32((const uint8_t *)c, index);
}
static inline char *sprint_unicode(char *buf, uint32_t cp) { return (char *)sprint_unicode((uint8_t *)buf, cp); }
static inline int find_prev_utf8_char(const char *s, int pos) { return find_prev_utf8_char((const uint8_t *)s, pos); }
static inline int find_next_utf8_char(const char *s, int pos) { return find_next_utf8_char((const uint8_t *)s, pos); }

// UTF-16

// Number of units before the 0 terminator.
int strlen_utf16(const uint16_t *s);
// 2 when s starts with a high surrogate followed by a low surrogate, else 1 (a lone surrogate is one unit).
int utf16_char_size(const uint16_t *s);
// Units needed for cp: 1 below 0x10000, 2 below 0x110000, 0 from there up.
int codepoint_utf16_size(uint32_t cp);
// Decodes the character at s (a lone surrogate is returned as it is); *index, when given, is advanced by size - 1.
uint32_t utf16_to_unicode32(const uint16_t *s, int *index);
// Writes cp as one unit or a surrogate pair, then a 0 unit, and returns buf. cp 0 writes only the 0 unit; cp from
// 0x110000 up gives the empty string. NULL buf gives NULL.
uint16_t *sprint_utf16(uint16_t *buf, uint32_t cp);

// Conversions. The lengths are what the conversion writes, without the terminator. The converters write the whole
// string with its terminator into buf, or into a new zero-filled allocation when buf is NULL (the caller frees it);
// NULL s gives NULL. Undecodable UTF-8 bytes are dropped.
int strlen_utf8_to_utf16(const uint8_t *s);
int strlen_utf16_to_utf8(const uint16_t *s);
uint16_t *utf8_to_utf16(const uint8_t *s, uint16_t *buf);
uint8_t *utf16_to_utf8(const uint16_t *s, uint8_t *buf);

static inline int strlen_utf8_to_utf16(const char *s) { return strlen_utf8_to_utf16((const uint8_t *)s); }
static inline uint16_t *utf8_to_utf16(const char *s, uint16_t *buf) { return utf8_to_utf16((const uint8_t *)s, buf); }
