/*
 * Appends to, copies, trims and frees a buffer_t, which owns its heap memory. Growth goes through
 * buf_grow, and the appends reserve their bytes plus one for a zero through buf_grow_append. The
 * printf-style appends meet in vbufnprintf, which measures the text with vstrlenf before writing
 * it. When growth is refused, an append leaves len unchanged. buf_tail joins the two line
 * functions with buf_remove_first_bytes to keep the end of a text.
 */
#include "vantorlib/core/buffer.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

// Grows s to hold needed bytes in total; 0 when needed overflowed (the caller then appends nothing)
static int buf_grow(buffer_t *s, size_t needed, double factor)
{
	s->as = alloc_enough_pattern(&s->buf, needed, s->as, 1, 0, factor);
	return s->as >= needed;
}

// Room for len + n + 1 bytes, refusing sizes that wrap around
static int buf_grow_append(buffer_t *s, size_t n, double factor)
{
	// The subtraction is on the right so that the test does not wrap itself: with len 10, an n
	// above SIZE_MAX - 11 is refused.
	if (n > SIZE_MAX - 1 - s->len) return 0;
	return buf_grow(s, s->len + n + 1, factor);
}

int vstrlenf(const char *format, va_list args)
{
	va_list copy;
	// Formatting uses up a va_list, so a copy is measured and the caller can still format from
	// args.
	va_copy(copy, args);
	int len = vsnprintf(NULL, 0, format, copy);
	va_end(copy);
	return len;
}

// Appends at most n characters of the formatted text
static char *vbufnprintf(buffer_t *s, size_t n, const char *format, va_list args)
{
	if (s == NULL) return NULL;
	if (format == NULL) return s->buf;

	int full = vstrlenf(format, args);
	if (full < 0) return s->buf;
	// With n 3 and the text "hello", add is 3 and the write below gets room for 4 bytes, giving
	// "hel" and its zero.
	size_t add = (size_t)full < n ? (size_t)full : n;

	if (buf_grow_append(s, add, s->as ? 1.5 : 1.0) == 0) return s->buf;

	va_list copy;
	va_copy(copy, args);
	vsnprintf(&s->buf[s->len], add + 1, format, copy);
	va_end(copy);
	s->len += add;
	return s->buf;
}

char *vbufprintf(buffer_t *s, const char *format, va_list args) { return vbufnprintf(s, SIZE_MAX, format, args); }

char *bufprintf(buffer_t *s, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	char *r = vbufnprintf(s, SIZE_MAX, format, args);
	va_end(args);
	return r;
}

char *bufnprintf(buffer_t *s, size_t n, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	char *r = vbufnprintf(s, n, format, args);
	va_end(args);
	return r;
}

char *bufwrite(buffer_t *s, const void *data, size_t n)
{
	if (s == NULL) return NULL;
	if (data == NULL) return s->buf;

	// Bytes taken from this buffer itself must be found again after the reallocation
	const char *src = (const char *)data;
	int inside = s->buf && src >= s->buf && src < s->buf + s->as;
	// The offset stays valid if growth moves the block, whereas src would then point into freed
	// memory.
	size_t offset = inside ? (size_t)(src - s->buf) : 0;

	if (buf_grow_append(s, n, 1.5) == 0) return s->buf;
	memmove(&s->buf[s->len], inside ? &s->buf[offset] : src, n);
	s->len += n;
	s->buf[s->len] = '\0';
	return s->buf;
}

buffer_t *append_buf(buffer_t *dst, const buffer_t *src)
{
	if (dst == NULL || src == NULL || src->buf == NULL || src->len == 0) return dst;

	if (buf_grow_append(dst, src->len, 1.5) == 0) return dst;
	memmove(&dst->buf[dst->len], src->buf, src->len); // dst and src may be the same buffer
	dst->len += src->len;
	dst->buf[dst->len] = '\0'; // clear_buf leaves old text beyond len
	return dst;
}

char *bufprint_gmtime(buffer_t *s, time_t t)
{
	if (s == NULL) return NULL;

	struct tm tm;
	char text[64];
	if (gmtime_r(&t, &tm) == NULL || strftime(text, sizeof(text), "%Y-%m-%d %H.%M.%S", &tm) == 0) return s->buf;
	return bufprintf(s, "%s", text);
}

buffer_t buf_string_copy(const char *string)
{
	buffer_t b = {};
	if (string == NULL) return b;

	size_t len = strlen(string);
	if (buf_grow(&b, len + 1, 1.0) == 0) return b;
	memcpy(b.buf, string, len + 1);
	b.len = len;
	return b;
}

buffer_t buf_copy_part(buffer_t b, size_t start, size_t n)
{
	buffer_t r = {};

	// Only bytes in use can be copied
	if (b.buf == NULL || start > b.len) start = n = 0;
	// start is at most len here, so the subtraction cannot wrap: with len 10, start 7 and n 5, n
	// becomes 3.
	if (n > b.len - start) n = b.len - start;

	if (buf_grow(&r, n + 1, 1.0) == 0) return r;
	if (n) memcpy(r.buf, &b.buf[start], n);
	r.buf[n] = '\0';
	r.len = n;
	return r;
}

size_t buf_alloc_enough(buffer_t *s, size_t n)
{
	if (s == NULL) return 0;
	buf_grow(s, n, 1.0);
	return s->as;
}

void clear_buf(buffer_t *s)
{
	if (s == NULL) return;
	s->len = 0;
	if (s->buf && s->as) s->buf[0] = '\0';
}

void free_buf(buffer_t *s)
{
	if (s == NULL) return;
	free(s->buf);
	free(s->path);
	// Zeroed pointers make a second call harmless and leave a valid empty buffer.
	memset(s, 0, sizeof(*s));
}

void buf_remove_first_bytes(buffer_t *s, size_t n)
{
	if (s == NULL || n == 0 || s->buf == NULL || s->as == 0) return;

	if (n >= s->len || n >= s->as)
	{
		memset(s->buf, 0, s->as);
		s->len = 0;
		return;
	}

	// The whole allocation moves, not just len bytes, so the terminating zero comes along.
	// Removing 2 bytes from "hello" with as 8 moves 6 bytes, clears the last 2 and leaves len 3.
	memmove(s->buf, &s->buf[n], s->as - n);
	memset(&s->buf[s->as - n], 0, n);
	s->len -= n;
}

size_t get_string_linecount(const char *string, size_t len)
{
	if (string == NULL) return 0;
	if (len == 0) len = strlen(string);
	if (len == 0) return 0;

	// A final newline does not start a new line
	size_t count = 1;
	// end is the last byte itself, which the search leaves out, so "a\nb\n" counts as 2 lines, the
	// same as "a\nb".
	const char *p = string, *end = string + len - 1;
	while (p < end && (p = (const char *)memchr(p, '\n', end - p)))
	{
		count++;
		p++;
	}
	return count;
}

int64_t string_find_start_nth_line(const char *string, int64_t len, int64_t n)
{
	if (string == NULL) return -1;
	if (len < 1) len = strlen(string);
	if (len == 0) return -1;
	if (n <= 0 || len <= 1) return 0;

	const char *p = string, *end = string + len - 1;
	int64_t found = 0;
	while (p < end && (p = (const char *)memchr(p, '\n', end - p)))
	{
		p++;
		found++;
		if (found == n) return p - string;
	}
	// With fewer than n line starts after the first, the result is the last byte's position, not
	// -1.
	return len - 1;
}

size_t buf_tail(buffer_t *s, size_t lines)
{
	if (s == NULL || s->buf == NULL || s->len == 0) return 0;

	size_t count = get_string_linecount(s->buf, s->len);
	if (lines >= count) return count;

	if (lines == 0)
	{
		buf_remove_first_bytes(s, s->len);
		return 0;
	}

	int64_t start = string_find_start_nth_line(s->buf, s->len, count - lines);
	if (start > 0) buf_remove_first_bytes(s, start);
	return lines;
}

char *sprintf_ret(char *dst, const char *format, ...)
{
	if (dst == NULL) return NULL;

	va_list args;
	va_start(args, format);
	vsprintf(dst, format, args);
	va_end(args);
	return dst;
}
