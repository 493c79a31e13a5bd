// Growable byte and text buffers, whole-file loading and saving.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>

// A zeroed buffer_t is a valid empty buffer. After every text append a zero byte follows the data;
// bytes beyond len that were never written are zero.
typedef struct
{
	char *buf;       // the bytes, NULL while nothing is allocated
	size_t as;       // bytes allocated
	size_t len;      // bytes in use, not counting the terminating zero
	size_t read_pos; // next read position of an in-memory file
	char *path;      // path of a buffer opened for writing as an in-memory file, else NULL
} buffer_t;

// Appending. Each returns s->buf after the operation, or NULL when s is NULL (or the text cannot be made).
char *vbufprintf(buffer_t *s, const char *format, va_list args);
char *bufprintf(buffer_t *s, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Appends at most n characters of the formatted text, then a zero byte.
char *bufnprintf(buffer_t *s, size_t n, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Appends n bytes (zeros included) and a zero byte after them. NULL data changes nothing.
char *bufwrite(buffer_t *s, const void *data, size_t n);
// Appends src's len bytes to dst without a terminating zero. Returns dst.
buffer_t *append_buf(buffer_t *dst, const buffer_t *src);
// Appends the UTC time t as "%Y-%m-%d %H.%M.%S".
char *bufprint_gmtime(buffer_t *s, time_t t);

// Making and emptying.
buffer_t buf_string_copy(const char *string);
// Bytes start ... start+n-1 of b (limited to b's len) and a zero byte, allocated to exactly n+1 bytes.
buffer_t buf_copy_part(buffer_t b, size_t start, size_t n);
// Makes room for n bytes in total (exact size); returns the new as.
size_t buf_alloc_enough(buffer_t *s, size_t n);
// len = 0 and a zero first byte; keeps the allocation and the read position.
void clear_buf(buffer_t *s);
// Frees buf and path and zeroes every field; NULL is ignored.
void free_buf(buffer_t *s);
void buf_remove_first_bytes(buffer_t *s, size_t n);
// Keeps only the last `lines` lines; returns the number of lines left.
size_t buf_tail(buffer_t *s, size_t lines);

// Lines. len 0 (or below 1) means the string's length.
size_t get_string_linecount(const char *string, size_t len);
int64_t string_find_start_nth_line(const char *string, int64_t len, int64_t n);

// Formatting into caller memory.
char *sprintf_ret(char *dst, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Number of characters the formatted text would have (negative on a format error).
int vstrlenf(const char *format, va_list args);
