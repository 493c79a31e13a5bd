/*
 * Gives each thread a table of stdio-shaped function pointers, so the same reading or writing code
 * can work on disk files or on whole files held in memory. Switching modes changes only which
 * opener is used. The in-memory opener loads or creates a buffer and wraps it with fopencookie, so
 * ordinary stdio calls reach the buffer through the cookie functions. Written data reaches the
 * disk only when the stream is closed, in one atomic save.
 */
#include "vantorlib/files/io_override.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/text/utf.h"

// Being thread_local, a mode set in one thread does not affect the others; a new thread starts
// with the plain file functions.
thread_local fread_func_t fread_override = fread;
thread_local fwrite_func_t fwrite_override = fwrite;
thread_local fprintf_func_t fprintf_override = fprintf;
thread_local fopen_func_t fopen_override = fopen_utf8;
thread_local fclose_func_t fclose_override = fclose;
thread_local rewind_func_t rewind_override = rewind;
thread_local fseek_func_t fseek_override = fseek;
thread_local ftell_func_t ftell_override = ftell;

void io_override_set_FILE(void)
{
	fread_override = fread;
	fwrite_override = fwrite;
	fprintf_override = fprintf;
	fopen_override = fopen_utf8;
	fclose_override = fclose;
	rewind_override = rewind;
	fseek_override = fseek;
	ftell_override = ftell;
}

// In buffer mode only the opening differs: the stream it returns sends every operation to the buffer.
void io_override_set_buffer(void)
{
	fread_override = fread;
	fwrite_override = fwrite;
	fprintf_override = fprintf;
	fopen_override = fopen_buffer_stream;
	fclose_override = fclose;
	rewind_override = rewind;
	fseek_override = fseek;
	ftell_override = ftell;
}

// In-memory files

buffer_t *fopen_buffer(const char *path, const char *mode)
{
	if (mode == NULL || (strcmp(mode, "rb") != 0 && strcmp(mode, "wb") != 0))
	{
		wrfprintf(stderr, "Error calling fopen_buffer() with mode \"%s\" instead of \"rb\" or \"wb\"\n",
		          mode ? mode : "(null)");
		return NULL;
	}

	buffer_t *b = (buffer_t *)calloc(1, sizeof(buffer_t));
	if (b == NULL) return NULL;

	if (mode[0] == 'w')
	{
		b->path = path ? strdup(path) : NULL;
		return b;
	}

	// load_raw_file prints "File '%s' not found.\n" itself
	size_t size = 0;
	// A failed load still returns a buffer, with buf left NULL, so callers must test buf as well
	// as the pointer.
	b->buf = (char *)load_raw_file(path, &size);
	if (b->buf)
	{
		b->len = size;
		b->as = size + 1;
	}
	return b;
}

// Only write mode sets path, so closing a read buffer just frees it. The buffer is freed even when
// the save fails; 1 reports that failure or a NULL buffer.
int fclose_buffer(buffer_t *b)
{
	if (b == NULL) return 1;

	int ret = 0;
	if (b->path) ret = vn_save_file_atomic(b->path, b->buf ? b->buf : "", b->len) ? 0 : 1;

	free(b->buf);
	free(b->path);
	free(b);
	return ret;
}

size_t fread_buffer(void *dst, size_t size, size_t count, buffer_t *b)
{
	if (b == NULL || dst == NULL || size == 0 || count == 0 || b->buf == NULL || b->read_pos >= b->len) return 0;

	size_t left = b->len - b->read_pos;
	// With 10 bytes left, size 4 and count 3, all 10 bytes are copied and consumed, but 2 whole
	// items are returned.
	size_t want = count > left / size ? left : size * count; // no overflow of size * count
	memcpy(dst, &b->buf[b->read_pos], want);
	b->read_pos += want;
	return want / size;
}

// Appends at the end whatever read_pos is; cookie_write handles overwriting. Success is judged by
// how much len grew.
size_t fwrite_buffer(const void *data, size_t size, size_t count, buffer_t *b)
{
	if (b == NULL || data == NULL || size == 0 || count == 0) return 0;
	if (count > (SIZE_MAX - 1) / size) return 0;

	size_t n = size * count, old_len = b->len;
	bufwrite(b, data, n);
	return b->len == old_len + n ? count : 0;
}

void rewind_buffer(buffer_t *b)
{
	if (b) b->read_pos = 0;
}

long ftell_buffer(buffer_t *b) { return b ? (long)b->read_pos : -1L; }

int fseek_buffer(buffer_t *b, long offset, int whence)
{
	if (b == NULL) return -1;

	// Wider than both size_t and long, so adding an offset cannot wrap before the range check.
	__int128 pos;
	switch (whence)
	{
	case SEEK_SET:
		pos = offset;
		break;
	case SEEK_CUR:
		pos = (__int128)b->read_pos + offset;
		break;
	case SEEK_END:
		pos = (__int128)b->len + offset;
		break;
	default:
		return 0;
	}

	if (pos < 0 || pos > (__int128)b->len)
	{
		// A seek outside 0..len fails and also moves the position back to the start.
		b->read_pos = 0;
		return -1;
	}
	b->read_pos = (size_t)pos;
	return 0;
}

// The stdio stream over a buffer. Writes go to the current position like a file's (overwriting, then
// extending), so a writer that seeks back to patch a header gives the same bytes in both modes.

static ssize_t cookie_read(void *cookie, char *dst, size_t size)
{
	return (ssize_t)fread_buffer(dst, 1, size, (buffer_t *)cookie);
}

static ssize_t cookie_write(void *cookie, const char *data, size_t size)
{
	buffer_t *b = (buffer_t *)cookie;
	size_t pos = b->read_pos < b->len ? b->read_pos : b->len;
	// With len 10, position 8 and 5 bytes to write, 2 overwrite the tail, 3 are appended and the
	// position becomes 13.
	size_t over = b->len - pos < size ? b->len - pos : size;

	if (over) memcpy(&b->buf[pos], data, over);
	if (size > over && fwrite_buffer(data + over, 1, size - over, b) != size - over)
	{
		errno = ENOMEM;
		// A fopencookie write function must report an error as 0, not as a negative value.
		return 0;
	}
	b->read_pos = pos + size;
	return (ssize_t)size;
}

static int cookie_seek(void *cookie, off64_t *offset, int whence)
{
	buffer_t *b = (buffer_t *)cookie;
	if (*offset < LONG_MIN || *offset > LONG_MAX || fseek_buffer(b, (long)*offset, whence) != 0)
	{
		errno = EINVAL;
		return -1;
	}
	*offset = (off64_t)b->read_pos;
	return 0;
}

// A failed save becomes EOF here, so the caller's fclose is where it shows up.
static int cookie_close(void *cookie) { return fclose_buffer((buffer_t *)cookie) == 0 ? 0 : EOF; }

FILE *fopen_buffer_stream(const char *path, const char *mode)
{
	buffer_t *b = fopen_buffer(path, mode);
	if (b == NULL) return NULL;
	if (mode[0] == 'r' && b->buf == NULL) // the file could not be read
	{
		fclose_buffer(b);
		return NULL;
	}

	cookie_io_functions_t io = {cookie_read, cookie_write, cookie_seek, cookie_close};
	FILE *f = fopencookie(b, mode, io);
	if (f == NULL)
	{
		free(b->path);
		b->path = NULL; // nothing was written: don't create the file
		fclose_buffer(b);
	}
	return f;
}
