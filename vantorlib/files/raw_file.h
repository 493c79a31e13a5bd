// Whole files read into memory and written back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "vantorlib/core/buffer.h"

// Whole files. The block has size+1 bytes, the last one zero; free() it. size (optional) is 0 on failure.
uint8_t *load_raw_file(const char *path, size_t *size);
// Opens path for reading ("rb") only when it is a regular file: a device, pipe, socket, folder or link loop is
// refused without blocking on it. NULL with the message printed and set as the last error otherwise; *file_size
// is the size at opening.
FILE *open_regular_file(const char *path, uint64_t *file_size);
// The same, dropping every CR that is directly followed by LF.
uint8_t *load_raw_file_dos_conv(const char *path, size_t *size);
// The same into a buffer (len = size, as = size+1); an empty zeroed buffer on failure.
buffer_t buf_load_raw_file(const char *path);
buffer_t buf_load_raw_file_dos_conv(const char *path);
// Writes size bytes to path (missing folders are created); 1 on success, 0 on any failure.
int save_raw_file(const char *path, const char *mode, const void *data, size_t size);
int buf_save_raw_file(const buffer_t *s, const char *path, const char *mode);
