// Whole files read into memory and written back.
#include "vantorlib/files/raw_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "vantorlib/core/log.h"
#include "vantorlib/files/files.h"

// Reads the whole stream into a new block of len+1 bytes, the last one zero. NULL on a read error.
static uint8_t *read_whole_stream(FILE *file, const char *path, size_t *size)
{
	struct stat st;
	size_t cap = 4096;
	if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
	{
		if ((uint64_t)st.st_size >= SIZE_MAX)
		{
			wrfprintf(stderr, "File '%s' is too large to load.\n", path);
			return NULL;
		}
		cap = (size_t)st.st_size + 1;
	}

	uint8_t *data = (uint8_t *)malloc(cap);
	size_t len = 0;
	while (data)
	{
		if (len + 1 == cap)
		{
			// Full: stop at the end of the file, else grow (the file grew or its size was unknown)
			int c = fgetc(file);
			if (c == EOF) break;
			ungetc(c, file);

			uint8_t *p = cap <= SIZE_MAX / 2 ? (uint8_t *)realloc(data, cap * 2) : NULL;
			if (p == NULL)
			{
				free(data);
				data = NULL;
				break;
			}
			data = p;
			cap *= 2;
		}

		size_t got = fread(&data[len], 1, cap - 1 - len, file);
		len += got;
		if (got == 0) break;
	}

	if (data == NULL)
	{
		wrfprintf(stderr, "File '%s' is too large to load.\n", path);
		return NULL;
	}
	if (ferror(file))
	{
		wrfprintf(stderr, "File '%s' couldn't be read.\n", path);
		free(data);
		return NULL;
	}

	data[len] = 0;
	if (cap > len + 1)
	{
		uint8_t *p = (uint8_t *)realloc(data, len + 1);
		if (p) data = p;
	}
	*size = len;
	return data;
}

uint8_t *load_raw_file(const char *path, size_t *size)
{
	size_t dummy;
	if (size == NULL) size = &dummy;
	*size = 0;

	if (path == NULL) return NULL;

	FILE *file = fopen(path, "rb");
	if (file == NULL)
	{
		wrfprintf(stderr, "File '%s' not found.\n", path);
		return NULL;
	}

	uint8_t *data = read_whole_stream(file, path, size);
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
