// stb_image and stb_image_write, and the readers and writers built on them.

#include "vantorlib/graphics/image_stb.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/io_override.h"
#include "vantorlib/files/paths.h"
#include "vantorlib/graphics/image_decode.h"
#include "vantorlib/graphics/image_jpeg.h"
#include "vantorlib/graphics/image_png.h"

// The decoders' and the writers' blocks are taken through the memory rule: a refusal is remembered, so that the
// decoder's "outofmem" is told in the rule's words.
static thread_local int stb_room_refused = 0;
static void *stb_room_malloc(size_t bytes, const char *what)
{
	void *p = room_malloc(bytes, what);
	if (p == NULL) stb_room_refused = 1;
	return p;
}
static void *stb_room_realloc(void *p, size_t old_bytes, size_t bytes, const char *what)
{
	void *q = room_realloc(p, old_bytes, bytes, what);
	if (q == NULL) stb_room_refused = 1;
	return q;
}
#define STBI_MALLOC(sz) stb_room_malloc(sz, "The image")
#define STBI_REALLOC_SIZED(p, oldsz, newsz) stb_room_realloc(p, oldsz, newsz, "The image")
#define STBI_FREE(p) free(p)
#define STBIW_MALLOC(sz) stb_room_malloc(sz, "The saved image")
#define STBIW_REALLOC_SIZED(p, oldsz, newsz) stb_room_realloc(p, oldsz, newsz, "The saved image")
#define STBIW_FREE(p) free(p)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
// JPEG goes to libjpeg: stb_image's JPEG reader is not safe on damaged files, and it would still take data whose
// start marker follows fill bytes, which the JPEG check passes over
#define STBI_NO_JPEG
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#ifdef __clang__
// The PSD reader's matte removal casts floats beyond a byte's range to bytes (x86 keeps the low bits)
#pragma clang attribute push(__attribute__((no_sanitize("float-cast-overflow"))), apply_to = function)
#endif
// stb_image copies 0 bytes into a buffer still NULL (a PNG's empty first IDAT chunk), which memcpy does not allow;
// <cstring> is already in, so the macro renames only stb's calls
static inline void *stb_memcpy(void *d, const void *s, size_t n) { return n ? memcpy(d, s, n) : d; }
#define memcpy stb_memcpy
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#undef memcpy
#ifdef __clang__
#pragma clang attribute pop
#endif
#pragma GCC diagnostic pop

// Pixels a file of size bytes may decode to: no format here packs more than a few thousand pixels into a byte,
// and a tiny damaged header must not make the decoder fill gigabytes
static uint64_t max_pixels_for_size(size_t size)
{
	const uint64_t m = (uint64_t)size * 16384 + (1 << 20), o = image_decode_pixel_limit_override.load();
	const uint64_t lim = o > 0 && o < RASTER_MAX_PIXELS ? o : RASTER_MAX_PIXELS;
	return m < lim ? m : lim;
}

static raster_t decode_fail(raster_t *r, vn_error_class_t cls, const char *reason)
{
	if (stb_room_refused)
	{
		// the memory rule refused a block: its words stand
		room_said();
		*r = make_raster_empty();
		return *r;
	}
	wrfprintf(stderr, "The image couldn't be decoded: %s\n", reason);
	vn_set_last_error(cls, "the image couldn't be decoded: %s", reason);
	*r = make_raster_empty();
	return *r;
}

// Binary PNM, whose 16-bit files stb_image only converts correctly in their own channel count
// One header line of an HDR file read as stb_image reads it (at most 1023 bytes kept, a byte at the end of the
// file dropped); *pos moves past it.
static std::string hdr_line(const uint8_t *d, size_t n, size_t *pos)
{
	std::string t;
	int c = *pos < n ? d[(*pos)++] : 0;
	while (*pos < n && c != '\n')
	{
		t += (char)c;
		if (t.size() == 1023)
		{
			while (*pos < n && d[(*pos)++] != '\n')
			{
			}
			break;
		}
		c = d[(*pos)++];
	}
	return t;
}

// 0 when the data of an HDR file of width columns and height rows ends before its last scanline, where stb_image's
// decoder reads zeros (without end inside a run-length scanline); walks the file as that decoder does.
static int hdr_scanlines_end(const uint8_t *d, size_t n, int width, int height)
{
	size_t pos = 0;
	hdr_line(d, n, &pos);
	while (hdr_line(d, n, &pos).c_str()[0] != 0)
	{
	}
	hdr_line(d, n, &pos); // the size line
	// flat data: four bytes a pixel, where stb_image would read zeros past the end
	const uint64_t flat = (uint64_t)width * height * 4;
	if (width < 8 || width >= 32768) return pos <= n && n - pos >= flat;
	auto get8 = [&]() -> int { return pos < n ? d[pos++] : 0; };
	for (int j = 0; j < height; j++)
	{
		if (pos + 4 > n) return 0;
		const int c1 = get8(), c2 = get8(), hi = get8();
		if (c1 != 2 || c2 != 2 || (hi & 0x80))
			return n - (pos - 3) >= flat;      // the whole image read flat from here
		if ((hi << 8 | get8()) != width) return 1; // refused by the decoder
		for (int k = 0; k < 4; k++)
			for (int i = 0; i < width;)
			{
				if (pos >= n) return 0;
				const int count = d[pos++], run = count > 128, len = run ? count - 128 : count;
				if (len > width - i) return 1; // refused by the decoder
				// a run's value or a literal's bytes past the end
				const size_t bytes = run ? 1 : (size_t)len;
				if (bytes > n - pos) return 0;
				pos += bytes;
				i += len;
			}
	}
	return 1;
}

static int is_pnm(const uint8_t *d, size_t size) { return size >= 2 && d[0] == 'P' && (d[1] == '5' || d[1] == '6'); }

// 0 when a number of a PNM header (width, height, maximum) has more than 9 digits, which stb_image's header
// reader would overflow; skips blanks and comments as that reader does.
static int pnm_header_numbers_fit(const uint8_t *d, size_t n)
{
	size_t pos = 2;
	auto get8 = [&]() -> int { return pos < n ? d[pos++] : 0; };
	int c = get8();
	for (int k = 0; k < 3; k++)
	{
		for (;;)
		{
			while (pos < n && (c == ' ' || (c >= '\t' && c <= '\r'))) c = get8();
			if (pos >= n || c != '#') break;
			while (pos < n && c != '\n' && c != '\r') c = get8();
		}
		for (int digits = 0; pos < n && c >= '0' && c <= '9'; c = get8())
			if (++digits > 9) return 0;
	}
	return 1;
}

static int is_png(const uint8_t *d, size_t size) { return size >= 8 && memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0; }

// 0 when a chunk of a PNG file, up to its IEND, claims more bytes than the file holds after the chunk's header:
// stb_image's reader would grow its buffer to that length (up to 2 GB) before it found the data missing.
static int png_chunks_fit(const uint8_t *d, size_t n)
{
	for (size_t pos = 8; pos + 8 <= n;)
	{
		const uint32_t len =
		    (uint32_t)d[pos] << 24 | (uint32_t)d[pos + 1] << 16 | (uint32_t)d[pos + 2] << 8 | d[pos + 3];
		if (len > n - pos - 8) return 0;
		if (memcmp(d + pos + 4, "IEND", 4) == 0) break;
		pos += 8 + (size_t)len + 4;
	}
	return 1;
}

static uint32_t le16(const uint8_t *d) { return (uint32_t)d[0] | (uint32_t)d[1] << 8; }
static uint32_t le32(const uint8_t *d) { return le16(d) | le16(d + 2) << 16; }
static uint32_t be16(const uint8_t *d) { return (uint32_t)d[0] << 8 | d[1]; }
static uint32_t be32(const uint8_t *d) { return be16(d) << 16 | be16(d + 2); }

// Adam7's passes: first column and row, column and row steps
static const int adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// NULL when the zlib data of a PNG's IDAT chunks inflates to no more than the image of its header needs; else why
// not. stb_image inflates the whole stream before it looks at its length, so a tiny image may carry gigabytes.
// The stream is inflated raw after the header checks stb_image makes: stb_image ignores the window size (CINFO)
// and takes a header-less stream after a CgBI chunk, and data zlib cannot inflate is refused here rather than
// left to stb_image's laxer inflater. *whole is set when the stream ends after all of the image's bytes.
static const char *png_stream_within_image(const uint8_t *d, size_t n, int *whole)
{
	*whole = 0;
	// leading CgBI chunks, then IHDR; a CgBI chunk anywhere before IEND makes the stream header-less
	size_t ihdr = 8;
	int headerless = 0;
	for (size_t pos = 8; pos + 8 <= n;)
	{
		const uint32_t len = be32(d + pos);
		if (len > n - pos - 8 || memcmp(d + pos + 4, "IEND", 4) == 0) break;
		if (memcmp(d + pos + 4, "CgBI", 4) == 0)
		{
			headerless = 1;
			if (ihdr == pos) ihdr = pos + 12 + len;
		}
		pos += 12 + (size_t)len;
	}
	if (ihdr > n || n - ihdr < 25 || memcmp(d + ihdr + 4, "IHDR", 4) != 0) return NULL; // stb_image refuses it
	const uint64_t w = be32(d + ihdr + 8), h = be32(d + ihdr + 12);
	const int depth = d[ihdr + 16], type = d[ihdr + 17], interlaced = d[ihdr + 20];
	const int ch = type == 0 || type == 3 ? 1 : type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 0;
	if (w == 0 || h == 0 || ch == 0 || depth == 0 || depth > 16) return NULL;
	const uint64_t bits = (uint64_t)ch * depth;
	uint64_t need = 0;
	if (!interlaced)
		need = h * (1 + (w * bits + 7) / 8);
	else
		for (const auto &p : adam7)
		{
			const uint64_t pw = w > (uint64_t)p[0] ? (w - p[0] + p[2] - 1) / p[2] : 0;
			const uint64_t ph = h > (uint64_t)p[1] ? (h - p[1] + p[3] - 1) / p[3] : 0;
			if (pw && ph) need += ph * (1 + (pw * bits + 7) / 8);
		}

	z_stream z;
	memset(&z, 0, sizeof z);
	if (inflateInit2(&z, -15) != Z_OK) return NULL;
	uint8_t scratch[1 << 15];
	uint8_t head[2];
	int head_len = headerless ? 2 : 0, checked = headerless;
	uint64_t out = 0;
	const char *why = NULL;
	int ret = Z_OK;
	for (size_t pos = 8; pos + 8 <= n && ret == Z_OK && why == NULL;)
	{
		const uint32_t len = be32(d + pos);
		if (len > n - pos - 8 || memcmp(d + pos + 4, "IEND", 4) == 0) break;
		if (memcmp(d + pos + 4, "IDAT", 4) == 0)
		{
			const uint8_t *p = d + pos + 8;
			uint32_t left = len;
			// the two header bytes, which may be split over chunks
			for (; head_len < 2 && left > 0; left--) head[head_len++] = *p++;
			if (head_len == 2 && !checked)
			{
				checked = 1;
				if ((head[0] * 256 + head[1]) % 31 != 0 || (head[1] & 32) || (head[0] & 15) != 8)
					break; // stb_image refuses the header itself
			}
			z.next_in = (Bytef *)p;
			z.avail_in = left;
			while (z.avail_in > 0 && ret == Z_OK)
			{
				z.next_out = scratch;
				z.avail_out = sizeof scratch;
				ret = inflate(&z, Z_NO_FLUSH);
				out += sizeof scratch - z.avail_out;
				if (out > need + 1024)
				{
					why = "the PNG data holds more than its image";
					break;
				}
			}
			if (ret == Z_BUF_ERROR) ret = Z_OK; // no progress without more input: the next chunk goes on
			if (ret == Z_DATA_ERROR && why == NULL) why = "the PNG data is damaged";
		}
		pos += 8 + (size_t)len + 4;
	}
	inflateEnd(&z);
	*whole = ret == Z_STREAM_END && out >= need;
	return why;
}

// A PNG file (whose chunks fit, png_chunks_fit) that ends before its IEND chunk, into *copy: its chunks up to the
// last whose data is all there, that one's checksum made when it is missing, and an IEND. Image editors read such
// a file when its image data is whole (stb_image would take the end of the file for a chunk of no type, and say
// nothing of it). NULL with *copy empty for a file that has its IEND; NULL with *copy made; else why not.
static const char *png_cut_before_iend(const uint8_t *d, size_t n, std::vector<uint8_t> *copy)
{
	size_t start = 8, end = 8; // the last chunk whose data is all there, and the end of its data or checksum
	int idat = 0, crc_missing = 0;
	for (size_t pos = 8; pos + 8 <= n;)
	{
		if (memcmp(d + pos + 4, "IEND", 4) == 0) return NULL;
		idat |= memcmp(d + pos + 4, "IDAT", 4) == 0;
		start = pos;
		end = pos + 8 + (size_t)be32(d + pos);
		crc_missing = n - end < 4;
		if (crc_missing) break;
		pos = end += 4;
	}
	if (!idat) return "the PNG file ends before its image data";
	copy->assign(d, d + end);
	if (crc_missing)
	{
		const uint32_t crc = (uint32_t)crc32(0, d + start + 4, (uInt)(end - start - 4));
		for (int k = 3; k >= 0; k--) copy->push_back((uint8_t)(crc >> (8 * k)));
	}
	static const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
	copy->insert(copy->end(), iend, iend + 12);
	return NULL;
}

// The offset of a PSD file's compression field, after the header and its three sections of their own lengths; 0
// when they run past the end of the file
static size_t psd_data_start(const uint8_t *d, size_t n)
{
	size_t pos = 26;
	for (int k = 0; k < 3; k++)
	{
		if (pos + 4 > n || be32(d + pos) > n - pos - 4) return 0;
		pos += 4 + be32(d + pos);
	}
	return pos + 2 <= n ? pos : 0;
}

// An OS/2 BMP with a palette (a 12-byte header, three bytes an entry) rewritten with a 40-byte header and four bytes
// an entry, the same rows after them: stb_image reads four entries fewer than such a file holds and leaves those
// colours unset. Empty when the data is no such file.
static std::vector<uint8_t> bmp_os2_palette_as_windows(const uint8_t *d, size_t n)
{
	std::vector<uint8_t> o;
	if (n < 26 || d[0] != 'B' || d[1] != 'M' || le32(d + 14) != 12 || le16(d + 24) >= 16) return o;
	const uint32_t offset = le32(d + 10);
	if (offset < 26 || offset > n) return o;
	const uint32_t entries = (offset - 26) / 3 < 256 ? (offset - 26) / 3 : 256, start = 14 + 40 + entries * 4;
	o.reserve(start + (n - offset));
	auto put = [&](uint32_t v, int bytes)
	{
		for (int k = 0; k < bytes; k++) o.push_back((uint8_t)(v >> 8 * k));
	};
	o.push_back('B'), o.push_back('M');
	put((uint32_t)(start + (n - offset)), 4), put(0, 4), put(start, 4), put(40, 4);
	put(le16(d + 18), 4), put(le16(d + 20), 4), put(le16(d + 22), 2), put(le16(d + 24), 2);
	o.resize(o.size() + 24, 0); // no compression, sizes and colour counts left to the reader
	for (uint32_t i = 0; i < entries; i++) o.insert(o.end(), {d[26 + 3 * i], d[27 + 3 * i], d[28 + 3 * i], 0});
	o.insert(o.end(), d + offset, d + n);
	return o;
}

// What a BMP or PSD file uses that stb_image does not read, NULL when nothing of that kind; stb_image itself
// would only call such a file of an unknown type.
static const char *stb_unsupported_feature(const uint8_t *d, size_t n)
{
	static thread_local char why[96];
	if (n >= 18 && d[0] == 'B' && d[1] == 'M')
	{
		const uint32_t hsz = le32(d + 14), compression = n >= 34 && hsz != 12 ? le32(d + 30) : 0;
		if (hsz != 12 && hsz != 40 && hsz != 56 && hsz != 108 && hsz != 124)
			snprintf(why, sizeof why, "a BMP header of %u bytes is not supported", hsz);
		else if (compression == 1 || compression == 2)
			return "RLE-compressed BMP is not supported";
		else if (compression == 4 || compression == 5)
			return compression == 4 ? "JPEG-compressed BMP is not supported"
			                        : "PNG-compressed BMP is not supported";
		else if (compression > 5)
			snprintf(why, sizeof why, "BMP compression %u is not supported", compression);
		else
			return NULL;
		return why;
	}
	if (n >= 26 && memcmp(d, "8BPS", 4) == 0)
	{
		static const char *const modes[] = {"bitmap", "greyscale", "indexed-colour", NULL,      "CMYK",
		                                    NULL,     NULL,        "multichannel",   "duotone", "Lab"};
		const uint32_t version = be16(d + 4), ch = be16(d + 12), depth = be16(d + 22), mode = be16(d + 24);
		if (version == 2) return "the large-document PSB format is not supported";
		if (version != 1) return NULL;
		if (ch > 16)
			snprintf(why, sizeof why, "a PSD image of %u channels is not supported", ch);
		else if (depth != 8 && depth != 16)
			snprintf(why, sizeof why, "%u-bit PSD is not supported", depth);
		else if (mode != 3 && mode < 10 && modes[mode])
			snprintf(why, sizeof why, "%s PSD is not supported", modes[mode]);
		else if (mode != 3)
			snprintf(why, sizeof why, "PSD colour mode %u is not supported", mode);
		else if (const size_t pos = psd_data_start(d, n); pos && be16(d + pos) > 1)
			return "ZIP-compressed PSD is not supported";
		else if (pos && be16(d + pos) == 1 && depth == 16)
			return "16-bit run-length compressed PSD is not supported";
		else
			return NULL;
		return why;
	}
	return NULL;
}

// The format stb_image reads data as, tested in the decoder's own order ('?' for none of those checked here)
static char stb_format_of(const uint8_t *data, size_t size)
{
	stbi__context s;
	auto test = [&](int (*t)(stbi__context *))
	{
		stbi__start_mem(&s, data, (int)size);
		return t(&s);
	};
	if (test(stbi__png_test)) return 'n';
	if (test(stbi__bmp_test)) return 'b';
	if (test(stbi__gif_test)) return 'g';
	if (test(stbi__psd_test)) return 'p';
	if (test(stbi__pic_test)) return 'c';
	if (test(stbi__pnm_test)) return 'm';
	if (test(stbi__hdr_test)) return 'h';
	if (test(stbi__tga_test)) return 't';
	return '?';
}

// NULL when data of size bytes can hold the pixel data of the w x h image its header declares; else why not.
// stb_image's readers fill what is missing with zeros, so a header of a few bytes would open as gigabytes.
static const char *stb_data_fits_image(const uint8_t *d, size_t n, uint64_t w, uint64_t h)
{
	static const char *short_data = "the file holds less pixel data than its header declares";
	const uint64_t px = w * h;
	switch (stb_format_of(d, n))
	{
	case 'b': // uncompressed rows from the pixel data's offset, each padded to four bytes
	{
		if (n < 18) return short_data;
		const uint64_t hsz = le32(d + 14);
		if (n < 14 + hsz) return short_data;
		// an OS/2 header of 12 bytes has 16-bit sides and no compression field
		const uint64_t bpp = hsz == 12 ? le16(d + 24) : le16(d + 28), offset = le32(d + 10);
		const uint64_t start = offset > 14 + hsz ? offset : 14 + hsz; // the palette lies before the offset
		const uint64_t stride = (w * bpp + 31) / 32 * 4;
		const uint64_t need = start + stride * (h - 1) + (w * bpp + 7) / 8;
		return need > n ? short_data : NULL;
	}
	case 'p': // after three sections of their own lengths: raw or PackBits channels (at most 128 bytes a pair)
	{
		const size_t pos = psd_data_start(d, n);
		if (pos == 0) return short_data;
		const uint64_t ch = be16(d + 12), depth = be16(d + 22), used = ch < 4 ? ch : 4;
		if (ch == 0) return "the PSD image has no channels";
		const uint64_t rest = n - pos - 2;
		const uint64_t need = be16(d + pos) == 1 ? h * ch * 2 + h * used * ((w + 127) / 128) * 2
		                                         : px * used * (depth == 16 ? 2 : 1);
		return need > rest ? short_data : NULL;
	}
	case 'm': // binary samples after a short header
	{
		uint64_t maxv = 0;
		size_t pos = n;
		// the header's last number (the maximum) ends at the first blank after three numbers
		for (size_t i = 2, nums = 0; i < n && nums < 3; i++)
		{
			if (d[i] == '#')
				while (i < n && d[i] != '\n' && d[i] != '\r') i++;
			else if (d[i] >= '0' && d[i] <= '9')
			{
				uint64_t v = 0;
				while (i < n && d[i] >= '0' && d[i] <= '9' && v < 1000000000)
					v = v * 10 + (d[i++] - '0');
				if (++nums == 3) maxv = v, pos = i + 1;
			}
		}
		const uint64_t need = px * (d[1] == '6' ? 3 : 1) * (maxv > 255 ? 2 : 1);
		return pos > n || need > n - pos ? short_data : NULL;
	}
	case 't': // raw or run-length packets (128 pixels for a header byte and one pixel at best)
	{
		if (n < 18) return short_data;
		const uint64_t bytes = (d[16] + 7) / 8, head = 18 + d[0] + (d[1] ? le16(d + 5) * ((d[7] + 7) / 8) : 0);
		const uint64_t need = head + (d[2] >= 9 ? (px + 127) / 128 * (1 + bytes) : px * bytes);
		return need > n ? short_data : NULL;
	}
	default:
		return NULL; // PNG's stream is checked on its own; HDR walks its scanlines
	}
}

// n-channel pixels (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA) of T into a new four-channel block
template <typename T> static T *expand_to_rgba(const T *p, uint64_t count, int n, T opaque)
{
	T *o = (T *)stb_room_malloc(count * 4 * sizeof(T) + 1, "The image");
	if (o == NULL) return NULL;
	for (uint64_t i = 0; i < count; i++)
	{
		const T *s = p + i * n;
		T *d = o + i * 4;
		d[0] = s[0];
		d[1] = n >= 3 ? s[1] : s[0];
		d[2] = n >= 3 ? s[2] : s[0];
		d[3] = n == 2 ? s[1] : n == 4 ? s[3] : opaque;
	}
	return o;
}

int64_t stb_header_rows(const uint8_t *head, size_t n, int h)
{
	return h < 0 && n >= 2 && head[0] == 'B' && head[1] == 'M' ? -(int64_t)h : h;
}

uint8_t *stb_image_decode_rgba8(const uint8_t *data, size_t size, int *w, int *h)
{
	int n;
	*w = *h = 0;
	if (size > INT_MAX) return NULL;
	return stbi_load_from_memory(data, (int)size, w, h, &n, 4);
}

raster_t load_image_mem_libstb_image(raster_t *r, const uint8_t *data, size_t size, int mode)
{
	*r = make_raster_empty();
	stb_room_refused = 0;
	if (data == NULL || size == 0) return decode_fail(r, VN_ERR_DAMAGED, "the file is empty");
	if (size > INT_MAX) return decode_fail(r, VN_ERR_TOO_LARGE, "the file is too large");
	const uint64_t max_pixels = max_pixels_for_size(size);

	// stb_image's JPEG decoder is not safe on damaged files
	if (check_data_is_jpeg(data, size))
	{
		int w, h;
		uint8_t *p = jpeg_decode_rgba8_mem(data, size, &w, &h, max_pixels);
		if (p == NULL)
		{
			*r = make_raster_empty();
			return *r;
		}
		r->dim = {w, h};
		r->srgb = (srgb_t *)p;
		r->as = (uint64_t)w * h;
		convert_image_srgb8_fullarg(r, r->srgb, mode, 1);
		return *r;
	}

	const std::vector<uint8_t> os2 = bmp_os2_palette_as_windows(data, size);
	if (!os2.empty()) data = os2.data(), size = os2.size();

	int w, h, n;
	if (is_pnm(data, size) && !pnm_header_numbers_fit(data, size))
		return decode_fail(r, VN_ERR_DAMAGED, "a number of the PNM header is too large");
	if (is_png(data, size) && !png_chunks_fit(data, size))
		return decode_fail(r, VN_ERR_DAMAGED, "a PNG chunk runs past the end of the file");
	if (const char *why = stb_unsupported_feature(data, size)) return decode_fail(r, VN_ERR_UNSUPPORTED, why);
	if (stbi_info_from_memory(data, (int)size, &w, &h, &n) == 0)
		return decode_fail(r, VN_ERR_FORMAT, stbi_failure_reason());
	const int64_t rows = stb_header_rows(data, size, h);
	const uint64_t count = (uint64_t)w * (uint64_t)rows;
	if (w <= 0 || rows <= 0 || count > max_pixels)
	{
		wrfprintf(stderr, "The image of %d x %lld pixels is refused\n", w, (long long)rows);
		vn_set_last_error(VN_ERR_TOO_LARGE, "image of %d x %lld pixels refused", w, (long long)rows);
		return *r;
	}
	std::vector<uint8_t> png_whole;
	if (is_png(data, size))
	{
		if (const char *why = png_cut_before_iend(data, size, &png_whole))
			return decode_fail(r, VN_ERR_DAMAGED, why);
		if (!png_whole.empty()) data = png_whole.data(), size = png_whole.size();
	}
	if (const char *why = stb_data_fits_image(data, size, (uint64_t)w, (uint64_t)rows))
		return decode_fail(r, VN_ERR_DAMAGED, why);
	if (is_png(data, size))
	{
		int whole = 0;
		if (const char *why = png_stream_within_image(data, size, &whole))
			return decode_fail(r, VN_ERR_DAMAGED, why);
		if (!png_whole.empty() && !whole)
			return decode_fail(r, VN_ERR_DAMAGED, "the PNG file ends inside its image data");
		if (!png_whole.empty())
			wrfprintf(stderr,
			          "Warning: the PNG file ends before its IEND chunk, after all of its image data, "
			          "which is read\n");
	}

	const int pnm = is_pnm(data, size);
	const int hdr = stbi_is_hdr_from_memory(data, (int)size);
	if (hdr && !hdr_scanlines_end(data, size, w, h))
		return decode_fail(r, VN_ERR_DAMAGED, "the HDR data ends inside a scanline");
	if (hdr || stbi_is_16_bit_from_memory(data, (int)size))
	{
		uint16_t *p = stbi_load_16_from_memory(data, (int)size, &w, &h, &n, pnm ? 0 : 4);
		if (p == NULL) return decode_fail(r, VN_ERR_DAMAGED, stbi_failure_reason());
		uint16_t *p4 = pnm && n != 4 ? expand_to_rgba<uint16_t>(p, (uint64_t)w * h, n, 65535) : p;
		if (p4 != p) stbi_image_free(p);
		if (p4 == NULL) return decode_fail(r, VN_ERR_MEMORY, "out of memory");
		r->dim = {w, h};
		convert_image_srgb16(r, p4, mode);
		free(p4);
		return *r;
	}

	uint8_t *p = stbi_load_from_memory(data, (int)size, &w, &h, &n, pnm ? 0 : 4);
	if (p == NULL) return decode_fail(r, VN_ERR_DAMAGED, stbi_failure_reason());
	uint8_t *p4 = pnm && n != 4 ? expand_to_rgba<uint8_t>(p, (uint64_t)w * h, n, 255) : p;
	if (p4 != p) stbi_image_free(p);
	if (p4 == NULL) return decode_fail(r, VN_ERR_MEMORY, "out of memory");
	r->dim = {w, h};
	r->srgb = (srgb_t *)p4;
	r->as = (uint64_t)w * h;
	convert_image_srgb8_fullarg(r, r->srgb, mode, 1);
	return *r;
}

// stb_image_write's output into a stream, remembering a short write
typedef struct
{
	FILE *f;
	int failed;
} stb_sink_t;

static void stb_sink_write(void *context, void *data, int size)
{
	stb_sink_t *s = (stb_sink_t *)context;
	if (size > 0 && fwrite_override(data, 1, (size_t)size, s->f) != (size_t)size) s->failed = 1;
}

// The pixels of an image to write: a block of four channels, else rows given one at a time (grey ones when grey).
typedef struct
{
	const srgb_t *block;
	srgb_row_fn row;
	void *ctx;
	int grey;
} stb_save_source_t;

// A block of the image's rows from src->row: four channels, or one (the red) when one is asked. NULL after a message.
static uint8_t *stb_rows_to_block(const stb_save_source_t *src, int w, int h, int channels)
{
	uint8_t *block = (uint8_t *)room_malloc((size_t)w * h * channels, "The saved image");
	if (block == NULL)
	{
		room_said();
		return NULL;
	}
	std::vector<srgb_t> row((size_t)w);
	for (int y = 0; y < h; y++)
	{
		const srgb_t *p = src->row(src->ctx, y, row.data());
		uint8_t *d = block + (size_t)y * w * channels;
		if (channels == 4)
			memcpy(d, p, (size_t)w * 4);
		else
			for (int x = 0; x < w; x++) d[x] = p[x].r;
	}
	return block;
}

static const uint8_t *png_row_of_source(void *ctx, int y, uint8_t *scratch)
{
	const stb_save_source_t *src = (const stb_save_source_t *)ctx;
	return (const uint8_t *)src->row(src->ctx, y, (srgb_t *)scratch);
}

static int save_source_libstb(const char *path, int quality, int w, int h, const stb_save_source_t *src)
{
	static const char *fn = "save_image_srgb_libstb";
	char ext[16];
	if (path == NULL || extract_file_extension_n(path, ext, sizeof ext) == NULL ||
	    (strcmp(ext, "png") && strcmp(ext, "jpg") && strcmp(ext, "jpeg") && strcmp(ext, "bmp")))
	{
		wrfprintf(stderr, "%s(): '%s' has no PNG, JPEG or BMP extension, nothing written.\n", fn,
		          path ? path : "(null)");
		return 0;
	}
	if ((src->block == NULL && src->row == NULL) || w <= 0 || h <= 0)
	{
		wrfprintf(stderr, "%s(): no sRGB pixels to write to '%s'.\n", fn, path);
		return 0;
	}
	// stb_image_write counts the file's bytes in an int, and JPEG's sides are 16-bit; PNG goes through libpng
	const int png = strcmp(ext, "png") == 0, bmp = strcmp(ext, "bmp") == 0;
	if (!png && ((uint64_t)w * h * 4 + 1024 > INT_MAX || w > 65535 || h > 65535))
	{
		wrfprintf(stderr, "%s(): %d x %d pixels is too large to write '%s'.\n", fn, w, h, path);
		return 0;
	}
	// JPEG and BMP are written from a block: of one channel for a grey JPEG (its file the same as of four)
	const int channels = bmp || !src->grey ? 4 : 1;
	uint8_t *made = NULL;
	const uint8_t *px = (const uint8_t *)src->block;
	if (px == NULL && !png && (px = made = stb_rows_to_block(src, w, h, channels)) == NULL) return 0;

	char *tmp = NULL;
	FILE *f = vn_save_stream_open(path, &tmp, fn);
	if (f == NULL)
	{
		free(made);
		return 0;
	}
	stb_sink_t sink = {f, 0};
	int ok;
	if (bmp)
		ok = stbi_write_bmp_to_func(stb_sink_write, &sink, w, h, 4, px);
	else if (png && px)
		ok = png_write_rgba8(f, w, h, px, (size_t)w * 4);
	else if (png)
		ok = png_write_rgba8_rows(f, w, h, png_row_of_source, (void *)src);
	else
		ok = stbi_write_jpg_to_func(stb_sink_write, &sink, w, h, src->block ? 4 : channels, px,
		                            quality < 1     ? 1
		                            : quality > 100 ? 100
		                                            : quality);
	free(made);
	return vn_save_stream_close(f, ok && sink.failed == 0, path, tmp, fn);
}

int save_image_srgb_libstb(const char *path, int quality, raster_t r)
{
	const stb_save_source_t src = {r.srgb, NULL, NULL, 0};
	return save_source_libstb(path, quality, r.dim.x, r.dim.y, &src);
}

int save_image_srgb_rows_libstb(const char *path, int quality, int w, int h, srgb_row_fn row, void *ctx, int grey)
{
	const stb_save_source_t src = {NULL, row, ctx, grey};
	return save_source_libstb(path, quality, w, h, &src);
}
