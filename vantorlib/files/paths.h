// Path strings: directory part, file name, extension, joining, and the image/audio/video extension lists.
// Paths are UTF-8 with '/' as separator; '\\' is also accepted as a separator when a path is searched.
#pragma once

#include <cstddef>

#include "vantorlib/core/buffer.h"

// Longest path, terminator included, that any function here writes into a caller's buffer or its own working
// buffer. A result that would need more is refused with a message; callers' buffers of this size are always safe.
#define VN_PATH_MAX 4096

extern const char *const image_extension_list[11]; // jpg jpeg png tga targa bmp psd gif tif tiff fts
extern const char *const audio_extension_list[9];  // mp3 aif aiff wav wave flac fla ogg oga
extern const char *const video_extension_list[8];  // avi mp4 mkv mov webm m2ts flv part

// The last '/' or '\\' of path, the last character not looked at when skip_last is set. NULL when there is none
// or path is NULL; path itself when there is nothing to search (empty, or one character with skip_last).
char *find_last_dirchar(const char *path, int skip_last);

// The directory part (before the last separator, a trailing separator ignored) into dst (at least VN_PATH_MAX
// bytes, or strlen(path) + 1) or, with dst NULL, into a new string. dst is emptied first. NULL when there is no
// separator or path is NULL (with a message), or when the result into dst would need more than VN_PATH_MAX bytes
// (with a message).
char *remove_name_from_path(char *dst, const char *path);

// path + '/' + name (no '/' added when path ends with one; an empty path gives "/name"). dst NULL: a new string of
// the exact size; dst may equal path. Only one of path and name given: it is copied (NULL when dst is NULL);
// neither: dst emptied. A result into dst that needs VN_PATH_MAX bytes or more is refused (message, dst emptied,
// NULL returned).
char *append_name_to_path(char *dst, const char *path, const char *name);

// The lower-cased text after the last '.' into ext (at least VN_PATH_MAX bytes, or the extension's length + 1),
// which is returned; empty when there is no '.'. NULL for NULL ext or path, a path of fewer than 2 characters
// or an extension too long for VN_PATH_MAX (ext emptied). The '.' is searched in the whole path, folders included.
char *extract_file_extension(const char *path, char *ext);
// The same into a buffer of ext_size bytes: an extension that does not fit gives NULL and an empty ext.
char *extract_file_extension_n(const char *path, char *ext, size_t ext_size);

// The path up to its last '.', into dst (sized as for remove_name_from_path) or a new string; NULL when there is no
// '.', for a NULL path (with a message) or an overlong path (with a message).
char *remove_extension_from_path(char *dst, const char *path);

// Cuts the buffer's text at its last '.' (len shortened) and returns the text; NULL when there is no '.', or for an
// empty buffer (with a message).
char *buf_remove_extension_from_path(buffer_t *b);

// The text after the last separator, or the whole path; NULL for a NULL path (with a message).
char *get_filename_from_path(const char *path);

// 1 when the path's extension equals one of the count entries of list (lower case), else 0. Extensions of 40
// characters or more never match.
int check_path_against_extension_list(const char *path, const char *const *list, int count);
int is_path_image_file(const char *path);
int is_path_audio_file(const char *path);
int is_path_video_file(const char *path);
