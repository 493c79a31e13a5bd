// Whole files read into memory and written back.
#include "vantorlib/files/raw_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vantorlib/core/last_error.h"

#include "vantorlib/core/log.h"
#include "vantorlib/files/files.h"

// Regular files that give no size are read to their end, up to SIZELESS_MAX bytes
enum
{
	SIZELESS_MAX = 1 << 24
};

static uint8_t *read_sizeless_stream(FILE *file, const char *path, size_t *size)
{
	size_t cap = 4096, len = 0;
	uint8_t *data = (uint8_t *)malloc(cap + 1);
	while (data)
	{
		const size_t got = fread(&data[len], 1, cap - len, file);
		len += got;
		if (got == 0 || len < cap) break;
		if (cap >= SIZELESS_MAX)
		{
			free(data);
			wrfprintf(stderr, "File '%s' gives no size and holds more than %d bytes.\n", path,
			          SIZELESS_MAX);
			vn_set_last_error(VN_ERR_TOO_LARGE, "File '%s' gives no size and holds more than %d bytes.",
			                  path, SIZELESS_MAX);
			return NULL;
		}
		uint8_t *p = (uint8_t *)realloc(data, cap * 2 + 1);
		if (p == NULL) free(data);
		data = p;
		cap *= 2;
	}
	if (data == NULL || ferror(file))
	{
		free(data);
		wrfprintf(stderr, "File '%s' couldn't be read.\n", path);
		vn_set_last_error(VN_ERR_IO, "File '%s' couldn't be read.", path);
		return NULL;
	}
	data[len] = 0;
	*size = len;
	return data;
}

// Reads the first size bytes of a regular file into a new block of size+1 bytes, the last one zero. A file that
// grew since it was opened is cut at its size then; one that shrank ends where it ends. NULL on a read error.
static uint8_t *read_regular_stream(FILE *file, const char *path, uint64_t file_size, size_t *size)
{
	if (file_size >= SIZE_MAX)
	{
		wrfprintf(stderr, "File '%s' is too large to load.\n", path);
		vn_set_last_error(VN_ERR_TOO_LARGE, "File '%s' is too large to load.", path);
		return NULL;
	}
	// Files of the kernel's pseudo file systems say 0 and hold a little text: read them up to a bound
	if (file_size == 0) return read_sizeless_stream(file, path, size);
	uint8_t *data = (uint8_t *)malloc((size_t)file_size + 1);
	if (data == NULL)
	{
		wrfprintf(stderr, "File '%s' is too large to load.\n", path);
		vn_set_last_error(VN_ERR_MEMORY, "File '%s' is too large to load.", path);
		return NULL;
	}
	size_t len = 0;
	while (len < file_size)
	{
		const size_t got = fread(&data[len], 1, (size_t)file_size - len, file);
		if (got == 0) break;
		len += got;
	}
	if (ferror(file))
	{
		wrfprintf(stderr, "File '%s' couldn't be read.\n", path);
		vn_set_last_error(VN_ERR_IO, "File '%s' couldn't be read.", path);
		free(data);
		return NULL;
	}

	data[len] = 0;
	if (len < file_size)
	{
		uint8_t *p = (uint8_t *)realloc(data, len + 1);
		if (p) data = p;
	}
	*size = len;
	return data;
}

FILE *open_regular_file(const char *path, uint64_t *file_size)
{
	const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	// what is there but cannot be opened (a link loop, a socket) is named
	const char *kind = fd < 0 ? file_kind_not_regular(path) : NULL;
	if (fd < 0 && kind == NULL)
	{
		wrfprintf(stderr, "File '%s' not found.\n", path);
		vn_set_last_error(VN_ERR_NOT_FOUND, "File '%s' not found.", path);
		return NULL;
	}
	struct stat st = {};
	if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
	{
		if (kind == NULL) kind = file_kind_not_regular(path);
		const char *what = S_ISDIR(st.st_mode) ? "a folder" : kind ? kind : "not a regular file";
		wrfprintf(stderr, "File '%s' is %s and cannot be loaded.\n", path, what);
		vn_set_last_error(VN_ERR_UNSUPPORTED, "File '%s' is %s and cannot be loaded.", path, what);
		if (fd >= 0) close(fd);
		return NULL;
	}
	const int flags = fcntl(fd, F_GETFL);
	if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
	FILE *file = fdopen(fd, "rb");
	if (file == NULL)
	{
		close(fd);
		wrfprintf(stderr, "File '%s' couldn't be read.\n", path);
		vn_set_last_error(VN_ERR_IO, "File '%s' couldn't be read.", path);
		return NULL;
	}
	*file_size = st.st_size > 0 ? (uint64_t)st.st_size : 0;
	return file;
}

uint8_t *load_raw_file(const char *path, size_t *size)
{
	size_t dummy;
	if (size == NULL) size = &dummy;
	*size = 0;

	if (path == NULL) return NULL;

	uint64_t file_size = 0;
	FILE *file = open_regular_file(path, &file_size);
	if (file == NULL) return NULL;

	uint8_t *data = read_regular_stream(file, path, file_size, size);
	fclose(file);
	return data;
}

uint8_t *load_raw_file_dos_conv(const char *path, size_t *size)
{
	size_t dummy, len = 0;
	if (size == NULL) size = &dummy;

	uint8_t *data = load_raw_file(path, &len);
	*size = 0;
	if (data == NULL) return NULL;

	// Drop each CR that directly precedes an LF; a lone CR stays
	size_t j = 0;
	for (size_t i = 0; i < len; i++)
		if (data[i] != '\r' || i + 1 >= len || data[i + 1] != '\n') data[j++] = data[i];
	data[j] = 0;

	if (j < len)
	{
		uint8_t *p = (uint8_t *)realloc(data, j + 1);
		if (p) data = p;
	}
	*size = j;
	return data;
}

static buffer_t buf_from_block(uint8_t *data, size_t size)
{
	buffer_t b = {};
	if (data)
	{
		b.buf = (char *)data;
		b.len = size;
		b.as = size + 1;
	}
	return b;
}

buffer_t buf_load_raw_file(const char *path)
{
	size_t size = 0;
	uint8_t *data = load_raw_file(path, &size);
	return buf_from_block(data, size);
}

buffer_t buf_load_raw_file_dos_conv(const char *path)
{
	size_t size = 0;
	uint8_t *data = load_raw_file_dos_conv(path, &size);
	return buf_from_block(data, size);
}

int save_raw_file(const char *path, const char *mode, const void *data, size_t size)
{
	if (data == NULL || path == NULL || mode == NULL) return 0;

	// Written to a temporary file and renamed over the old one, so a failed save keeps the old file;
	// every write and the close are checked (a full disk may only show at the close)
	int ret = vn_save_file_checked(path, mode, data, size, "save_raw_file");
	if (ret == -1)
	{
		wrfprintf(stderr, "File '%s' not found.\n", path);
		return 0;
	}
	return ret == 1;
}

int buf_save_raw_file(const buffer_t *s, const char *path, const char *mode)
{
	if (s == NULL) return 0;
	return save_raw_file(path, mode, s->buf, s->len);
}
