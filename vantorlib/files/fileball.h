// Fileballs: a folder tree packed into one block, usually zlib-compressed, and the zlib functions behind them.
//
// Format: the header "fileball 1.0", then for each file "\n", its path relative to the packed folder ('/'
// separators), "\n", its size in decimal, "\n" and exactly that many bytes. Nothing follows the last content.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/buffer.h"
#include "vantorlib/files/dir.h"

typedef struct
{
	char *path; // inside the archive text, zero-terminated there
	char *data; // inside the archive text; a zero byte follows the content
	size_t size;
} fileball_subfile_t;

typedef struct
{
	int subfile_count;
	fileball_subfile_t *subfile; // owned
	char *buffer;                // the archive text (owned); the entries point into it
} fileball_t;

// ---- zlib streams (zlib header, 2^15 window) ----

// Inflates src into a new block in *out (the incoming *out is ignored) with a zero byte after the data; returns
// the size and stores it in *out_size. On failure: a message, the inflater's negative code, *out NULL and
// *out_size 0.
int64_t gz_decompress(const void *src, size_t src_size, uint8_t **out, size_t *out_size);
// The inflated data in a new buffer (len the size, as size + 1); an empty buffer on failure.
buffer_t gz_decompress_to_buffer(const void *src, size_t src_size);
// Loads the file and inflates it; the data (free() it) and its size, NULL and 0 on failure.
uint8_t *gz_decompress_file(const char *path, size_t *size);
// Deflates src at level (0 to 9, -1 the default) into a zlib stream; an empty buffer after a message on failure.
buffer_t gz_compress_to_buffer(const void *src, size_t src_size, int level);

// ---- Writing ----

// A new buffer with the header and every file of each of the count folder trees (loaded to depth, negative for
// the whole tree), paths relative to their folder. Files of each folder come in natural name order, every
// subfolder's files before the folder's own.
buffer_t fileball_make_uncompressed(const char *const *paths, int count, int depth);
// Appends the files of one folder tree; nothing for an empty or NULL folder.
void fileball_add_whole_path(buffer_t *b, const char *folder, int depth);
// Appends, depth first, every subfolder's files (not "." and ".."), then the node's own files; each path without
// its first cut characters.
void fileball_add_subfiles(buffer_t *b, fs_dir_t *dir, size_t cut);
// Appends folder_path/name as "\n%s\n%zu\n" and its bytes, the path without its first cut characters. A file
// that cannot be read is stored with size 0 after "File '%s' not found.\n"; a path holding a newline cannot be
// stored and is skipped with a message.
void fileball_add_file(buffer_t *b, const char *folder_path, const char *name, size_t cut);
// Builds the fileball and saves it; its size (0 when the save failed).
size_t fileball_make_uncompressed_file(const char *out_path, const char *const *paths, int count, int depth);
// The same compressed with zlib at the best level.
buffer_t fileball_make_z(const char *const *paths, int count, int depth);
size_t fileball_make_z_file(const char *out_path, const char *const *paths, int count, int depth);
// Writes the compressed fileball as a quoted C string constant ('"', the bytes escaped with fprint_escaped_byte,
// '"' newline '"' after each byte whose index is a non-zero multiple of 2000, and '";' at the end), creating
// the output's folders. The number of bytes, 0 when the file cannot be opened.
size_t fileball_make_header_file(const char *out_path, const char *const *paths, int count, int depth);

// ---- Reading ----

// Parses the archive in b. On success the result's buffer takes over b's data (b is zeroed) and is modified in
// place (the newline after each path and the one before each next entry become zero bytes). Any version number
// is accepted after "fileball". A text cut after a path line gives that path as the last entry with size 0;
// a size line that is not a number ends the parsing there. A negative size or one beyond the bytes left
// makes the whole archive invalid: a message and an empty result, b left untouched. Without the header the
// result is empty and b untouched.
fileball_t fileball_extract_mem_to_struct(buffer_t *b);
// Inflates zb (left untouched) and parses it; the result owns the inflated text. Empty after a message when the
// stream is corrupt.
fileball_t fileball_extract_z_mem_to_struct(const buffer_t *zb);
// The first entry whose path equals path exactly, or NULL.
fileball_subfile_t *fileball_find_subfile(fileball_t *fb, const char *path);
// Frees the entry table and the archive text and zeroes the structure.
void free_fileball_struct(fileball_t *fb);

// Writes every entry under folder (folder/path, missing folders created). Entries with an empty or absolute path
// or a ".." component are skipped with a message, so nothing is written outside folder. An invalid archive
// writes nothing. The number of files written, or -1 for an invalid archive.
int fileball_extract_mem_to_path(const buffer_t *b, const char *folder);
int fileball_extract_z_mem_to_path(const buffer_t *zb, const char *folder);
int fileball_extract_z_file_to_path(const char *path, const char *folder);
