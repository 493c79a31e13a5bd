// Index: zlib streams, Writing, Reading.
#include "vantorlib/files/fileball.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/text/string_print.h"

// ---- zlib streams ----

static const char *zlib_error_name(int code)
{
	switch (code)
	{
	case Z_STREAM_ERROR:
		return "stream error";
	case Z_DATA_ERROR:
		return "corrupt data";
	case Z_MEM_ERROR:
		return "out of memory";
	case Z_BUF_ERROR:
		// gz_decompress also sets this code itself when the input runs out before the stream's
		// end.
		return "truncated stream";
	case Z_VERSION_ERROR:
		return "zlib version mismatch";
	default:
		return "error";
	}
}

// Inflates a whole zlib stream into one growing block. It returns the length, which may be 0, or a
// negative zlib code, so callers must test for less than 0. On success the caller owns *out, which
// carries a zero byte not counted in the size; on failure *out is NULL and *out_size is 0.
int64_t gz_decompress(const void *src, size_t src_size, uint8_t **out, size_t *out_size)
{
	size_t dummy_size;
	uint8_t *dummy_out;
	if (out_size == NULL) out_size = &dummy_size;
	if (out == NULL) out = &dummy_out;
	*out = NULL;
	*out_size = 0;
	// A null src with size 0 is let through and ends as a truncated stream.
	if (src == NULL && src_size > 0) return Z_STREAM_ERROR;

	z_stream zs;
	memset(&zs, 0, sizeof zs);
	// Window bits of 15 select the zlib wrapper, not the gzip one, and match what
	// gz_compress_to_buffer writes.
	int ret = inflateInit2(&zs, 15);
	if (ret != Z_OK)
	{
		wrfprintf(stderr, "In gz_decompress(): inflateInit2() failed (%d: %s)\n", ret, zlib_error_name(ret));
		return ret;
	}

	const uint8_t *in = (const uint8_t *)src;
	size_t in_left = src_size, len = 0, as = 0;
	uint8_t *data = NULL;

	for (;;)
	{
		// Room to inflate into, doubling (the last byte is kept for the terminator)
		if (len + 1 >= as)
		{
			// The first block is 2048 bytes with 2047 usable; once those are full, the next is 2 *
			// (2047 + 1024) = 6142.
			size_t new_as = 2 * (len + 1024);
			uint8_t *p = (uint8_t *)realloc(data, new_as);
			if (p == NULL)
			{
				ret = Z_MEM_ERROR;
				break;
			}
			data = p;
			as = new_as;
		}
		if (zs.avail_in == 0 && in_left > 0)
		{
			zs.next_in = (Bytef *)in;
			// zlib's counters are unsigned int, so input or room beyond UINT_MAX is handed over in
			// slices.
			zs.avail_in = (uInt)(in_left < UINT_MAX ? in_left : UINT_MAX);
			in += zs.avail_in;
			in_left -= zs.avail_in;
		}
		size_t room = as - 1 - len;
		zs.next_out = data + len;
		zs.avail_out = (uInt)(room < UINT_MAX ? room : UINT_MAX);
		uInt avail_before = zs.avail_out;

		ret = inflate(&zs, Z_NO_FLUSH);
		len += avail_before - zs.avail_out;

		// Bytes that follow the end of the stream are ignored.
		if (ret == Z_STREAM_END) break;
		// Z_NEED_DICT is positive and would pass a caller's test for negative codes, so it is
		// turned into an error.
		if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
		// Z_BUF_ERROR with the output full only means more room is needed, which the next pass
		// allocates.
		if (ret == Z_OK || (ret == Z_BUF_ERROR && zs.avail_out == 0))
		{
			// Stalled with output room left and no input: the stream was cut short
			if (zs.avail_out > 0 && zs.avail_in == 0 && in_left == 0)
			{
				ret = Z_BUF_ERROR;
				break;
			}
			continue;
		}
		break;
	}
	inflateEnd(&zs);

	if (ret != Z_STREAM_END)
	{
		wrfprintf(stderr, "In gz_decompress(): inflate() failed (%d: %s)\n", ret, zlib_error_name(ret));
		free(data);
		return ret < 0 ? ret : Z_DATA_ERROR;
	}

	uint8_t *p = (uint8_t *)realloc(data, len + 1);
	// If shrinking fails, the old block is kept. The terminator fits either way, because the loop
	// always held back one byte.
	if (p) data = p;
	data[len] = 0;
	*out = data;
	*out_size = len;
	return (int64_t)len;
}

buffer_t gz_decompress_to_buffer(const void *src, size_t src_size)
{
	buffer_t b = {};
	uint8_t *data = NULL;
	size_t size = 0;
	if (gz_decompress(src, src_size, &data, &size) < 0) return b;
	b.buf = (char *)data;
	b.len = size;
	// Capacity includes the terminator, so fileball_extract_mem_to_struct can use the text without
	// reallocating it.
	b.as = size + 1;
	return b;
}

uint8_t *gz_decompress_file(const char *path, size_t *size)
{
	size_t dummy;
	if (size == NULL) size = &dummy;
	*size = 0;

	size_t zsize = 0;
	uint8_t *z = load_raw_file(path, &zsize);
	if (z == NULL) return NULL;
	uint8_t *data = NULL;
	// NULL means the file could not be loaded or inflated; a stream with empty content gives a
	// non-null block and size 0.
	if (gz_decompress(z, zsize, &data, size) < 0) data = NULL;
	free(z);
	return data;
}

buffer_t gz_compress_to_buffer(const void *src, size_t src_size, int level)
{
	buffer_t b = {};
	if (src == NULL && src_size > 0) return b;

	z_stream zs;
	memset(&zs, 0, sizeof zs);
	int ret = deflateInit2(&zs, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
	if (ret != Z_OK)
	{
		wrfprintf(stderr, "In gz_compress_to_buffer(): deflateInit2() failed (%d: %s)\n", ret,
		          zlib_error_name(ret));
		return b;
	}

	const uint8_t *in = (const uint8_t *)src;
	size_t in_left = src_size;
	for (;;)
	{
		if (b.len + 1 >= b.as)
		{
			size_t new_as = 2 * (b.len + 1024);
			char *p = (char *)realloc(b.buf, new_as);
			if (p == NULL)
			{
				ret = Z_MEM_ERROR;
				break;
			}
			b.buf = p;
			b.as = new_as;
		}
		if (zs.avail_in == 0 && in_left > 0)
		{
			zs.next_in = (Bytef *)in;
			zs.avail_in = (uInt)(in_left < UINT_MAX ? in_left : UINT_MAX);
			in += zs.avail_in;
			in_left -= zs.avail_in;
		}
		size_t room = b.as - 1 - b.len;
		zs.next_out = (Bytef *)b.buf + b.len;
		zs.avail_out = (uInt)(room < UINT_MAX ? room : UINT_MAX);
		uInt avail_before = zs.avail_out;

		// Z_FINISH starts once the last slice is with zlib and is then repeated, as zlib requires,
		// until Z_STREAM_END. Empty input starts with it at once and still yields a valid stream.
		ret = deflate(&zs, in_left == 0 ? Z_FINISH : Z_NO_FLUSH);
		b.len += avail_before - zs.avail_out;
		if (ret == Z_STREAM_END) break;
		// Z_OK and Z_BUF_ERROR both lead to another pass, which supplies more room or input at the
		// top of the loop.
		if (ret != Z_OK && ret != Z_BUF_ERROR) break;
	}
	deflateEnd(&zs);

	if (ret != Z_STREAM_END)
	{
		wrfprintf(stderr, "In gz_compress_to_buffer(): deflate() failed (%d: %s)\n", ret, zlib_error_name(ret));
		free_buf(&b);
		return b;
	}
	b.buf[b.len] = 0;
	return b;
}

// ---- Writing ----

void fileball_add_file(buffer_t *b, const char *folder_path, const char *name, size_t cut)
{
	if (b == NULL || name == NULL) return;
	char *full = append_name_to_path(NULL, folder_path, name);
	if (full == NULL) return;
	// A cut longer than the path gives an empty entry name instead of pointing past the string.
	const char *entry = strlen(full) >= cut ? full + cut : full + strlen(full);

	// The path is delimited by newlines, so it cannot hold one
	if (strchr(entry, '\n'))
	{
		wrfprintf(stderr, "In fileball_add_file(): '%s' has a newline in its path, left out\n", full);
		free(full);
		return;
	}

	size_t size = 0;
	uint8_t *data = NULL;
	if (check_file_is_readable(full))
		data = load_raw_file(full, &size);
	else
		wrfprintf(stderr, "File '%s' not found.\n", full);
	// A file that cannot be read still gets an entry, with size 0, so its path is not lost from
	// the archive.
	if (data == NULL) size = 0;

	// A five-byte file is stored as "\na/b.txt\n5\nhello". The size delimits the content, so it
	// may hold newlines or zero bytes; the leading newline separates it from what came before.
	bufprintf(b, "\n%s\n%zu\n", entry, size);
	if (size) bufwrite(b, data, size);
	free(data);
	free(full);
}

static int is_dot_name(const char *name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

void fileball_add_subfiles(buffer_t *b, fs_dir_t *dir, size_t cut)
{
	if (b == NULL || dir == NULL) return;
	for (int i = 0; i < dir->subdir_count; i++)
	{
		fs_dir_t *sub = &dir->subdir[i];
		if (sub->name && is_dot_name(sub->name)) continue;
		fileball_add_subfiles(b, sub, cut);
	}
	// Tested after the recursion, so a node without a path skips only its own files.
	if (dir->path == NULL) return;
	for (int i = 0; i < dir->file_count; i++) fileball_add_file(b, dir->path, dir->file[i].name, cut);
}

void fileball_add_whole_path(buffer_t *b, const char *folder, int depth)
{
	if (b == NULL || folder == NULL || folder[0] == '\0') return;

	fs_dir_t dir = {};
	load_dir_depth(folder, &dir, depth);
	// Natural name order, so that the same tree always packs into the same bytes
	sort_dir_logical(&dir);

	size_t len = strlen(folder);
	// Removes the folder and its separator: "data" gives 5 and "data/" also gives 5, so
	// "data/x/y.txt" is stored as "x/y.txt".
	size_t cut = folder[len - 1] == '/' ? len : len + 1;
	fileball_add_subfiles(b, &dir, cut);
	free_dir(&dir);
}

buffer_t fileball_make_uncompressed(const char *const *paths, int count, int depth)
{
	buffer_t b = {};
	// No newline follows the version, because each entry brings its own; fileball_scan relies on
	// that.
	bufprintf(&b, "fileball 1.0");
	// Each folder is cut from its own paths, so two folders holding the same relative name produce
	// two entries with one path.
	for (int i = 0; paths && i < count; i++) fileball_add_whole_path(&b, paths[i], depth);
	return b;
}

size_t fileball_make_uncompressed_file(const char *out_path, const char *const *paths, int count, int depth)
{
	buffer_t b = fileball_make_uncompressed(paths, count, depth);
	size_t size = vn_save_file_atomic(out_path, b.buf, b.len) ? b.len : 0;
	free_buf(&b);
	return size;
}

buffer_t fileball_make_z(const char *const *paths, int count, int depth)
{
	buffer_t b = fileball_make_uncompressed(paths, count, depth);
	buffer_t z = gz_compress_to_buffer(b.buf, b.len, Z_BEST_COMPRESSION);
	free_buf(&b);
	return z;
}

size_t fileball_make_z_file(const char *out_path, const char *const *paths, int count, int depth)
{
	buffer_t z = fileball_make_z(paths, count, depth);
	size_t size = 0;
	// Even an archive without entries has its header to compress, so a length of 0 means
	// compression failed and nothing is saved.
	if (z.len && vn_save_file_atomic(out_path, z.buf, z.len)) size = z.len;
	free_buf(&z);
	return size;
}

size_t fileball_make_header_file(const char *out_path, const char *const *paths, int count, int depth)
{
	if (out_path == NULL) return 0;
	buffer_t z = fileball_make_z(paths, count, depth);

	FILE *f = fopen_mkdirs(out_path, "wb");
	if (f == NULL)
	{
		wrfprintf(stderr, "In fileball_make_header_file(): '%s' couldn't be opened for writing\n", out_path);
		free_buf(&z);
		return 0;
	}

	fputc('"', f);
	uint8_t prev = 0;
	for (size_t i = 0; i < z.len; i++)
	{
		uint8_t c = (uint8_t)z.buf[i];
		fprint_escaped_byte(f, prev, c);
		prev = c;
		// Closes the literal and opens another on the next line. The compiler joins adjacent
		// literals, so the data is unchanged.
		if (i && i % 2000 == 0) fputs("\"\n\"", f);
	}
	fputs("\";", f);

	size_t size = z.len;
	if (ferror(f)) size = 0;
	// Buffered bytes may only reach the disk on closing, so fclose() can report a failure that
	// ferror() did not see.
	if (fclose(f) != 0) size = 0;
	if (size == 0 && z.len)
		wrfprintf(stderr, "In fileball_make_header_file(): '%s' couldn't be written\n", out_path);
	free_buf(&z);
	return size;
}

// ---- Reading ----

typedef struct
{
	// Offsets stay valid when fileball_extract_mem_to_struct reallocates the text after the scan;
	// pointers would not.
	size_t path, path_len; // offsets into the text
	size_t data, size;
} fb_entry_t;

// Reads the entries of an archive text without changing it. 1 when the text is a fileball (entries filled,
// perhaps none), 0 without the header, -1 for an archive whose sizes lie (after a message).
static int fileball_scan(const char *t, size_t len, std::vector<fb_entry_t> *entries)
{
	entries->clear();
	static const char header[] = "fileball";
	const size_t hl = sizeof header - 1;
	if (t == NULL || len < hl || memcmp(t, header, hl) != 0) return 0;

	// "fileball %lg": the version may be any number
	size_t pos = hl;
	while (pos < len && (t[pos] == ' ' || t[pos] == '\t')) pos++;
	// strtod needs a terminated string and the text may have no terminator, so up to 63 characters
	// of the line are copied. The number only has to parse; its value is not used.
	char num[64];
	size_t n = 0;
	while (pos + n < len && n < sizeof num - 1 && t[pos + n] != '\n')
	{
		num[n] = t[pos + n];
		n++;
	}
	num[n] = '\0';
	char *num_end;
	strtod(num, &num_end);
	if (num_end == num) return 0;
	pos += (size_t)(num_end - num);

	while (pos < len)
	{
		// pos stands on the newline that opens an entry on every pass. Anything else, such as text
		// after the version number, rejects the archive.
		if (t[pos] != '\n')
		{
			wrfprintf(stderr, "Fileball malformed at byte %zu: no entry starts there\n", pos);
			return -1;
		}
		size_t path = pos + 1;
		const char *nl = (const char *)memchr(t + path, '\n', len - path);
		if (nl == NULL) break; // no path line
		// Content starts out empty at the end of the text, so an entry cut off after its path
		// still has a valid position.
		fb_entry_t e = {path, (size_t)(nl - t) - path, len, 0};
		entries->push_back(e);

		size_t size_pos = (size_t)(nl - t) + 1;
		const char *size_nl = size_pos < len ? (const char *)memchr(t + size_pos, '\n', len - size_pos) : NULL;
		if (size_nl == NULL) break; // cut after the path line
		size_t size_end = (size_t)(size_nl - t);

		if (size_pos < size_end && t[size_pos] == '-')
		{
			wrfprintf(stderr, "Fileball entry '%.*s' has a negative size\n", (int)e.path_len, t + e.path);
			return -1;
		}
		size_t size = 0, i = size_pos;
		int overflow = 0;
		for (; i < size_end && t[i] >= '0' && t[i] <= '9'; i++)
		{
			size_t d = (size_t)(t[i] - '0');
			// Tests whether size * 10 + d would exceed SIZE_MAX before computing it, since the
			// wrapped result could look like a plausible size.
			if (size > (SIZE_MAX - d) / 10)
				overflow = 1;
			else
				size = size * 10 + d;
		}
		// No digits, or something after them. Reading stops, but this entry stays with empty
		// content and the earlier ones remain usable.
		if (i == size_pos || i != size_end)
		{
			wrfprintf(stderr, "Fileball entry '%.*s' has no size, reading stops there\n", (int)e.path_len,
			          t + e.path);
			break;
		}

		size_t data = size_end + 1;
		// size_end lies inside the text, so data is at most len and the subtraction cannot wrap;
		// data + size could.
		if (overflow || size > len - data)
		{
			wrfprintf(stderr, "Fileball entry '%.*s' claims %.*s bytes, only %zu are left\n",
			          (int)e.path_len, t + e.path, (int)(size_end - size_pos), t + size_pos, len - data);
			return -1;
		}
		entries->back().data = data;
		entries->back().size = size;
		pos = data + size;
	}

	// The struct form counts its entries in an int.
	if (entries->size() > (size_t)INT_MAX)
	{
		wrfprintf(stderr, "Fileball has too many entries\n");
		return -1;
	}
	return 1;
}

// Turns the text into a table of entries without copying it. On success the buffer moves into the
// result and *b is zeroed; on any failure the caller still owns *b and its text has not been cut
// up.
fileball_t fileball_extract_mem_to_struct(buffer_t *b)
{
	fileball_t fb = {};
	if (b == NULL || b->buf == NULL) return fb;

	std::vector<fb_entry_t> entries;
	int r = fileball_scan(b->buf, b->len, &entries);
	if (r == 0) wrfprintf(stderr, "In fileball_extract_mem_to_struct(): not a fileball\n");
	if (r <= 0) return fb;

	// The text needs a zero byte after it, where an entry without content points
	if (b->as <= b->len)
	{
		char *p = (char *)realloc(b->buf, b->len + 1);
		if (p == NULL)
		{
			wrfprintf(stderr, "In fileball_extract_mem_to_struct(): out of memory\n");
			return fb;
		}
		b->buf = p;
		b->as = b->len + 1;
	}
	b->buf[b->len] = '\0';

	fb.buffer = b->buf;
	fb.subfile_count = (int)entries.size();
	if (fb.subfile_count) fb.subfile = (fileball_subfile_t *)calloc(entries.size(), sizeof(fileball_subfile_t));
	if (fb.subfile_count && fb.subfile == NULL)
	{
		wrfprintf(stderr, "In fileball_extract_mem_to_struct(): out of memory\n");
		// Returns an empty struct instead of fb, whose buffer still belongs to b.
		return fileball_t{};
	}

	for (size_t i = 0; i < entries.size(); i++)
	{
		const fb_entry_t &e = entries[i];
		// Overwrites the newline after the path. In "\na\n2\nhi\nb\n0\n" the newline after "hi"
		// becomes zero as well, ending the content but destroying the format, so this has to wait
		// until the scan is over.
		fb.buffer[e.path + e.path_len] = '\0';
		// Each content is followed by the next entry's newline, or by the end of the text
		if (e.data + e.size < b->len) fb.buffer[e.data + e.size] = '\0';
		fb.subfile[i].path = fb.buffer + e.path;
		fb.subfile[i].data = fb.buffer + e.data;
		fb.subfile[i].size = e.size;
	}

	free(b->path);
	// Without this the caller's free_buf would release the text the result now points into.
	memset(b, 0, sizeof *b);
	return fb;
}

fileball_t fileball_extract_z_mem_to_struct(const buffer_t *zb)
{
	if (zb == NULL || zb->buf == NULL) return fileball_t{};
	buffer_t b = gz_decompress_to_buffer(zb->buf, zb->len);
	fileball_t fb = fileball_extract_mem_to_struct(&b);
	free_buf(&b); // still holds the text when it was not taken
	return fb;
}

fileball_subfile_t *fileball_find_subfile(fileball_t *fb, const char *path)
{
	if (fb == NULL || fb->subfile == NULL || path == NULL) return NULL;
	// Compares whole paths exactly; among duplicates the first wins. The pointer returned lies in
	// fb's own table and is valid until free_fileball_struct.
	for (int i = 0; i < fb->subfile_count; i++)
		if (fb->subfile[i].path && strcmp(fb->subfile[i].path, path) == 0) return &fb->subfile[i];
	return NULL;
}

void free_fileball_struct(fileball_t *fb)
{
	if (fb == NULL) return;
	free(fb->subfile);
	// Paths and contents all point into this one block, so entries must not be freed singly.
	free(fb->buffer);
	memset(fb, 0, sizeof *fb);
}

// A path that stays inside the folder it is joined to: relative, no ".." component.
static int entry_path_is_safe(const std::string &path)
{
	if (path.empty() || path[0] == '/' || path[0] == '\\') return 0;
	size_t start = 0;
	// Runs one step past the end so that the last component is tested too: "a/.." is refused,
	// while "a..b" and "..." pass. A backslash counts as a separator on every platform.
	for (size_t i = 0; i <= path.size(); i++)
		if (i == path.size() || path[i] == '/' || path[i] == '\\')
		{
			if (i - start == 2 && path[start] == '.' && path[start + 1] == '.') return 0;
			start = i + 1;
		}
	return 1;
}

// Writes the entries as files without changing the archive text. Returns the number saved, which
// may be 0 for a valid archive, or -1 when the text cannot be scanned; a skipped or unsaved entry
// does not stop the rest.
int fileball_extract_mem_to_path(const buffer_t *b, const char *folder)
{
	if (b == NULL || b->buf == NULL || folder == NULL) return -1;

	std::vector<fb_entry_t> entries;
	int r = fileball_scan(b->buf, b->len, &entries);
	if (r == 0) wrfprintf(stderr, "In fileball_extract_mem_to_path(): not a fileball\n");
	if (r <= 0) return -1;

	int written = 0;
	for (const fb_entry_t &e : entries)
	{
		std::string rel(b->buf + e.path, e.path_len);
		// A zero byte would end the C string early, so the path used on disk would differ from the
		// one checked.
		if (rel.find('\0') != std::string::npos || !entry_path_is_safe(rel))
		{
			wrfprintf(stderr, "Fileball entry '%s' is not a relative path inside the folder, skipped\n",
			          rel.c_str());
			continue;
		}
		char *full = append_name_to_path(NULL, folder, rel.c_str());
		if (full == NULL) continue;
		create_dirs_for_file(full);
		if (vn_save_file_atomic(full, b->buf + e.data, e.size)) written++;
		free(full);
	}
	return written;
}

int fileball_extract_z_mem_to_path(const buffer_t *zb, const char *folder)
{
	if (zb == NULL || zb->buf == NULL) return -1;
	buffer_t b = gz_decompress_to_buffer(zb->buf, zb->len);
	// A failed decompression gives -1, the same as an archive that cannot be scanned.
	int r = b.buf ? fileball_extract_mem_to_path(&b, folder) : -1;
	free_buf(&b);
	return r;
}

int fileball_extract_z_file_to_path(const char *path, const char *folder)
{
	buffer_t zb = buf_load_raw_file(path);
	if (zb.buf == NULL) return -1;
	int r = fileball_extract_z_mem_to_path(&zb, folder);
	free_buf(&zb);
	return r;
}
