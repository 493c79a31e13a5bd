// Overridable file I/O: binary readers and writers call the calling thread's eight function pointers below
// instead of the standard file functions, so a thread can switch its file operations between real files and
// in-memory buffers without changing format code.
//
// The handle is a genuine FILE * in both modes. In buffer mode fopen_override opens a buffer_t (fopen_buffer) and
// wraps it in a stdio stream whose reads, writes, seeks and close go to the fread/fwrite/fseek/fclose_buffer
// functions; so plain fwrite, fprintf or wrfprintf on such a stream work too, and a stream opened in one mode may
// be used or closed after the thread switched to the other.
#pragma once

#include <cstddef>
#include <cstdio>

#include "vantorlib/core/buffer.h"
#include "vantorlib/files/byte_order.h"
#include "vantorlib/files/bit_stream.h"

typedef size_t (*fread_func_t)(void *dst, size_t size, size_t count, FILE *f);
typedef size_t (*fwrite_func_t)(const void *data, size_t size, size_t count, FILE *f);
typedef int (*fprintf_func_t)(FILE *f, const char *format, ...);
typedef FILE *(*fopen_func_t)(const char *path, const char *mode);
typedef int (*fclose_func_t)(FILE *f);
typedef void (*rewind_func_t)(FILE *f);
typedef int (*fseek_func_t)(FILE *f, long offset, int whence);
typedef long (*ftell_func_t)(FILE *f);

// Per-thread; every thread starts in file mode (fread, fwrite, fprintf, fopen_utf8, fclose, rewind, fseek, ftell).
extern thread_local fread_func_t fread_override;
extern thread_local fwrite_func_t fwrite_override;
extern thread_local fprintf_func_t fprintf_override;
extern thread_local fopen_func_t fopen_override;
extern thread_local fclose_func_t fclose_override;
extern thread_local rewind_func_t rewind_override;
extern thread_local fseek_func_t fseek_override;
extern thread_local ftell_func_t ftell_override;

void io_override_set_FILE(void);   // the standard functions, opening through fopen_utf8
void io_override_set_buffer(void); // in-memory files; fopen_override becomes fopen_buffer_stream

// In-memory files (a buffer_t: buf/len/as the data, read_pos the position, path the file to write at close)

// Accepts exactly "rb" and "wb". "wb": a new empty buffer remembering a copy of path. "rb": a new buffer holding the
// whole file (len = size, as = size + 1, read_pos 0, no path); a file that cannot be read gives an empty buffer
// after "File '%s' not found.\n". Any other mode: a message and NULL.
buffer_t *fopen_buffer(const char *path, const char *mode);
// For a "wb" buffer saves its len bytes to its path (vn_save_file_atomic, missing folders created); then frees the
// data, the path and the buffer. 0 on success, 1 when the save failed.
int fclose_buffer(buffer_t *b);
// Copies the smaller of size * count and the bytes left, advances the position by that much and returns the number
// of whole items copied (as fread does). Never reads past len.
size_t fread_buffer(void *dst, size_t size, size_t count, buffer_t *b);
// Appends size * count bytes; returns count (0 when the buffer could not grow).
size_t fwrite_buffer(const void *data, size_t size, size_t count, buffer_t *b);
void rewind_buffer(buffer_t *b);
long ftell_buffer(buffer_t *b);
// whence 0, 1, 2 (SEEK_SET, SEEK_CUR, SEEK_END); others keep the position. A position before 0 or beyond len sets
// the position to 0 and returns -1; else 0.
int fseek_buffer(buffer_t *b, long offset, int whence);

// fopen_buffer wrapped in a stdio stream (the buffer-mode fopen_override). NULL for a refused mode or, in "rb", a
// file that cannot be read. fclose on the stream runs fclose_buffer (EOF when the save failed).
FILE *fopen_buffer_stream(const char *path, const char *mode);
