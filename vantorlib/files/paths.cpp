/*
 * Cuts, joins and classifies path strings by scanning characters, without looking at the file
 * system. Directory and file-name lookups go through find_last_dirchar, and the functions that
 * copy a leading part use copy_prefix, which allocates when dst is NULL; the caller then frees the
 * result. Paths written to a caller's buffer pass path_fits first, while allocated ones have no
 * length limit. The image, audio and video tests compare the lower-cased extension with a fixed
 * list.
 */
#include "vantorlib/files/paths.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"

const char *const image_extension_list[11] = {"jpg", "jpeg", "png", "tga",  "targa", "bmp",
                                              "psd", "gif",  "tif", "tiff", "fts"};
const char *const audio_extension_list[9] = {"mp3", "aif", "aiff", "wav", "wave", "flac", "fla", "ogg", "oga"};
const char *const video_extension_list[8] = {"avi", "mp4", "mkv", "mov", "webm", "m2ts", "flv", "part"};

static int is_dirchar(char c) { return c == '/' || c == '\\'; }

static int path_fits(size_t len, const char *function)
{
	// len excludes the terminator, so 4095 bytes pass and 4096 are refused.
	if (len < VN_PATH_MAX) return 1;
	wrfprintf(stderr, "In %s(): path too long (%zu bytes, at most %d)\n", function, len, VN_PATH_MAX - 1);
	return 0;
}

char *find_last_dirchar(const char *path, int skip_last)
{
	if (path == NULL) return NULL;

	size_t len = strlen(path);
	// With skip_last, "a/b/" is searched as "a/b", so the match is the '/' at index 1 and a
	// trailing separator does not count.
	if (skip_last && len > 0) len--;
	if (len == 0) return (char *)path;

	for (size_t i = len; i > 0; i--)
		if (is_dirchar(path[i - 1])) return (char *)&path[i - 1];
	return NULL;
}

// A new string or dst holding the first n bytes of src
static char *copy_prefix(char *dst, const char *src, size_t n)
{
	if (dst == NULL)
	{
		dst = (char *)calloc(n + 1, 1);
		if (dst == NULL) return NULL;
	}
	// memmove, because remove_extension_from_path can be given the same string as dst and path.
	memmove(dst, src, n);
	dst[n] = '\0';
	return dst;
}

char *remove_name_from_path(char *dst, const char *path)
{
	if (path == NULL)
	{
		if (dst) dst[0] = '\0';
		wrfprintf(stderr, "fullpath is NULL in remove_name_from_path()\n");
		return NULL;
	}

	const char *sep = find_last_dirchar(path, 1);
	// An empty or one-character path gives its own start, which is a separator only for "/"
	if (sep == NULL || (sep == path && !is_dirchar(path[0])))
	{
		if (dst) dst[0] = '\0';
		return NULL;
	}

	// For "/usr/lib/" the separator found is at index 4, giving "/usr"; for "/home" it is at 0,
	// giving an empty string rather than NULL.
	size_t n = sep - path;
	if (dst && !path_fits(n, "remove_name_from_path"))
	{
		dst[0] = '\0';
		return NULL;
	}
	// In place the string is simply cut; the emptying below would overwrite the first byte of path
	// before it is copied.
	if (dst == path)
	{
		dst[n] = '\0';
		return dst;
	}
	if (dst) dst[0] = '\0';
	return copy_prefix(dst, path, n);
}

char *append_name_to_path(char *dst, const char *path, const char *name)
{
	if (path == NULL || name == NULL)
	{
		const char *only = path ? path : name;
		if (only == NULL)
		{
			if (dst) dst[0] = '\0';
			return dst;
		}
		if (dst == NULL) return NULL;
		size_t n = strlen(only);
		if (!path_fits(n, "append_name_to_path"))
		{
			dst[0] = '\0';
			return NULL;
		}
		return copy_prefix(dst, only, n);
	}

	size_t path_len = strlen(path), name_len = strlen(name);
	int add_sep = path_len == 0 || path[path_len - 1] != '/';
	// Lengths are taken before anything is written because dst may be path: "a/b" and "c.txt" give
	// 3 + 1 + 5 = 9 bytes plus the terminator.
	size_t total = path_len + add_sep + name_len;

	if (dst == NULL)
	{
		dst = (char *)calloc(total + 1, 1);
		if (dst == NULL) return NULL;
	}
	else if (!path_fits(total, "append_name_to_path"))
	{
		dst[0] = '\0';
		return NULL;
	}

	// name may lie inside dst when dst is path; move it first
	memmove(&dst[path_len + add_sep], name, name_len);
	if (dst != path) memmove(dst, path, path_len);
	if (add_sep) dst[path_len] = '/';
	dst[total] = '\0';
	return dst;
}

char *extract_file_extension_n(const char *path, char *ext, size_t ext_size)
{
	if (ext == NULL || path == NULL || ext_size == 0) return NULL;
	ext[0] = '\0';

	size_t len = strlen(path);
	if (len < 2) return NULL;

	const char *dot = strrchr(path, '.');
	if (dot == NULL) return ext;

	// For "a.PNG" this is 5 - 2 = 3; a name ending in '.' gives 0 and an empty ext.
	size_t n = len - (dot + 1 - path);
	if (n + 1 > ext_size) return NULL;
	for (size_t i = 0; i < n; i++) ext[i] = (char)tolower((unsigned char)dot[1 + i]);
	ext[n] = '\0';
	return ext;
}

char *extract_file_extension(const char *path, char *ext)
{
	char *r = extract_file_extension_n(path, ext, VN_PATH_MAX);
	// With these conditions met, NULL can only mean that the extension did not fit, so path_fits
	// is called just to print the message.
	if (r == NULL && ext && path && strlen(path) >= 2 && strrchr(path, '.'))
		path_fits(strlen(strrchr(path, '.') + 1), "extract_file_extension");
	return r;
}

char *remove_extension_from_path(char *dst, const char *path)
{
	if (path == NULL)
	{
		wrfprintf(stderr, "fullpath is NULL in remove_extension_from_path()\n");
		return NULL;
	}

	const char *dot = strrchr(path, '.');
	if (dot == NULL) return NULL;
	if (dst && !path_fits(dot - path, "remove_extension_from_path"))
	{
		dst[0] = '\0';
		return NULL;
	}
	return copy_prefix(dst, path, dot - path);
}

char *buf_remove_extension_from_path(buffer_t *b)
{
	if (b == NULL || b->buf == NULL || b->len == 0)
	{
		wrfprintf(stderr, "Input is NULL in buf_remove_extension_from_path()\n");
		return NULL;
	}

	char *dot = NULL;
	for (size_t i = b->len; i > 0; i--)
		if (b->buf[i - 1] == '.')
		{
			dot = &b->buf[i - 1];
			break;
		}
	if (dot == NULL) return NULL;

	*dot = '\0';
	b->len = dot - b->buf;
	return b->buf;
}

char *get_filename_from_path(const char *path)
{
	if (path == NULL)
	{
		wrfprintf(stderr, "fullpath is NULL in get_filename_from_path()\n");
		return NULL;
	}
	// find_last_dirchar returns path itself for an empty string, and stepping one past it below
	// would leave the string.
	if (path[0] == '\0') return (char *)path;

	const char *sep = find_last_dirchar(path, 0);
	if (sep == NULL) return (char *)path;
	// Points into path, so it must not be freed on its own or outlive path; "dir/" gives an empty
	// string.
	return (char *)sep + 1;
}

int check_path_against_extension_list(const char *path, const char *const *list, int count)
{
	char ext[40];

	if (list == NULL || extract_file_extension_n(path, ext, sizeof ext) == NULL || ext[0] == '\0') return 0;

	for (int i = 0; i < count; i++)
		if (list[i] && strcmp(ext, list[i]) == 0) return 1;
	return 0;
}

// The counts repeat the array sizes and must change with them, or entries are missed or read past
// the end.
int is_path_image_file(const char *path) { return check_path_against_extension_list(path, image_extension_list, 11); }
int is_path_audio_file(const char *path) { return check_path_against_extension_list(path, audio_extension_list, 9); }
int is_path_video_file(const char *path) { return check_path_against_extension_list(path, video_extension_list, 8); }
