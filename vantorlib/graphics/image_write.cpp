// Float TIFF, PNG, JPEG and BMP writers.

#include "vantorlib/graphics/image_write.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/core/log.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/files/byte_order.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/io_override.h"
#include "vantorlib/files/paths.h"
#include "vantorlib/graphics/icc_profile.h"
#include "vantorlib/graphics/image_stb.h"
#include "vantorlib/graphics/pixel_convert.h"
#include "vantorlib/graphics/tiff_tags.h"

// Writes rasters and float samples to image files, choosing the format from the path's extension.
// save_image hands on the plane the raster already holds, or converts into a temporary copy first,
// then calls the TIFF writer below or the library writers of image_stb.h; the BMP writer is a
// separate entry that save_image doesn't use. Both writers here settle sizes and offsets before
// opening the stream, compare the bytes written with the expected number and pass the outcome to
// vn_save_stream_close. This setting puts TIFF samples after or before the tags and must not
// change during a save, which reads it more than once.
int tiff_store_pixels_last = 1;

// The size of the type decides where the value goes: two 16-bit values sit in the entry itself,
// while three (6 bytes) are replaced by an offset and value is ignored. Nothing is written at that
// offset here, so the caller must write the out-of-line values afterwards, in the order of their
// entries.
size_t write_tiff_ifd_entry(FILE *f, uint32_t *value_offset, int tag, int type, uint32_t count, uint32_t value)
{
	const int ts = tiff_tag_type_size(type);
	const uint64_t bytes = (uint64_t)count * ts;
	size_t w = fwrite_LE16(f, (uint16_t)tag) + fwrite_LE16(f, (uint16_t)type) + fwrite_LE32(f, count);
	if (bytes <= 4)
	{
		for (uint32_t i = 0; i < count; i++)
			w += ts == 4   ? fwrite_LE32(f, value)
			     : ts == 2 ? fwrite_LE16(f, (uint16_t)value)
			               : fwrite_byte8(f, (uint8_t)value);
		// Keeps the entry at 12 bytes: a single 16-bit value is followed by two zeros, and a count
		// of 0 gives four.
		for (uint64_t i = bytes; i < 4; i++) w += fwrite_byte8(f, 0);
	}
	else
	{
		w += fwrite_LE32(f, *value_offset);
		*value_offset += (uint32_t)((bytes + 1) & ~1ULL);
	}
	return w;
}

// Has to add up exactly what save_image_tiff puts between the tags and the samples: two lists of 2
// bytes per channel, two lists of 4 bytes per strip, two 8-byte resolutions and the profile. For 3
// channels, 1 strip and a value_offset of 182 that is 182 + 12 + 16 = 210 plus the profile.
uint64_t tiff_calc_strip_offset(uint32_t value_offset, int channels, int strips)
{
	if (tiff_store_pixels_last == 0) return 8;
	uint64_t o = value_offset;
	if (channels >= 3) o += 4 * channels;
	if (strips >= 2) o += 8 * strips;
	return o + 16 + get_icc_profile_size(channels);
}

// The pixels' first channels floats, a block at a time
static int write_tiff_samples(FILE *f, const float *samples, uint64_t pixels, int stride, int channels)
{
	// Kept between calls of the same thread, so repeated saves reuse its memory; for three
	// channels it holds 16384 x 12 = 196608 bytes.
	thread_local std::vector<float> block;
	const uint64_t per_block = 16384;
	block.resize(per_block * channels);
	for (uint64_t i = 0; i < pixels; i += per_block)
	{
		const uint64_t n = pixels - i < per_block ? pixels - i : per_block;
		if (stride == channels)
		{
			// Pixels without extra floats are already laid out as in the file and go out straight
			// from the caller's memory.
			if (fwrite_override(&samples[i * stride], 4 * channels, n, f) != n) return 0;
			continue;
		}
		for (uint64_t j = 0; j < n; j++) memcpy(&block[j * channels], &samples[(i + j) * stride], 4 * channels);
		if (fwrite_override(block.data(), 4 * channels, n, f) != n) return 0;
	}
	return 1;
}

int save_image_tiff(const char *path, const float *samples, xyi_t dim, int stride, int channels, int bits)
{
	static const char *fn = "save_image_tiff";
	if (path == NULL || samples == NULL || dim.x <= 0 || dim.y <= 0) return 0;
	if (bits != 32)
	{
		wrfprintf(stderr, "%s() can't write '%s': only 32-bit float samples are written, not %d bits.\n", fn,
		          path, bits);
		return 0;
	}
	if (channels < 1 || channels > 255 || stride < channels)
	{
		wrfprintf(stderr, "%s() can't write '%s': %d channels in pixels of %d floats.\n", fn, path, channels,
		          stride);
		return 0;
	}

	const uint64_t bps = (bits + 7) / 8, row_bytes = (uint64_t)dim.x * channels * bps;
	const uint64_t data_size = row_bytes * dim.y;
	const int pixels_last = tiff_store_pixels_last != 0;
	// The 32-bit offsets and counts must reach every strip and the IFD
	if (data_size >= 8ULL << 30 || (!pixels_last && data_size + 8 + 4096 > 0xFFFFFFFFULL))
	{
		wrfprintf(stderr, "%s() can't write '%s': %llu bytes of samples exceed the format's size limit.\n", fn,
		          path, (unsigned long long)data_size);
		return 0;
	}
	// A strip's byte count is a 32-bit value, so samples of 4 GiB or more need a second strip.
	const int strips = data_size >= 4ULL << 30 ? 2 : 1;
	const uint32_t ifd_offset = pixels_last ? 8 : (uint32_t)(8 + data_size);
	// 174 is the size of the IFD: 2 bytes for the entry count, 14 entries of 12 and 4 for the next
	// IFD's offset. Another tag changes this number, the count written first and expect.
	uint32_t value_offset = ifd_offset + 174;
	const uint64_t strip0 = tiff_calc_strip_offset(value_offset, channels, strips);

	uint32_t rows0 = (uint32_t)dim.y;
	if (strips == 2)
	{
		// The second strip's start must itself fit in 32 bits, so the first takes only as many
		// whole rows as end below 4 GiB. When all of them would fit, the rows are halved instead.
		const uint64_t fit = (0xFFFFFFFFULL - strip0) / row_bytes;
		rows0 = fit < (uint64_t)dim.y ? (uint32_t)fit : (uint32_t)(dim.y / 2);
	}
	const uint64_t bytes0 = rows0 * row_bytes, bytes1 = data_size - bytes0;
	// Strips hold whole rows, so very long rows can still leave one of them too large; this is
	// found before any file is created.
	if (bytes0 > 0xFFFFFFFFULL || bytes1 > 0xFFFFFFFFULL || strip0 + bytes0 > 0xFFFFFFFFULL)
	{
		wrfprintf(stderr, "%s() can't write '%s': rows of %llu bytes don't fit in two strips.\n", fn, path,
		          (unsigned long long)row_bytes);
		return 0;
	}

	char *tmp = NULL;
	FILE *f = vn_save_stream_open(path, &tmp, "save_image_tiff");
	if (f == NULL) return 0;

	int ok = fwrite_override("II*\0", 1, 4, f) == 4 && fwrite_LE32(f, ifd_offset) == 4;
	if (ok && !pixels_last) ok = write_tiff_samples(f, samples, (uint64_t)dim.x * dim.y, stride, channels);

	// The IFD and its out-of-line values
	const uint16_t sample_format = bits >= 32 ? 3 : 1;
	// From here w counts bytes, and a short write shows up as a difference from expect. TIFF wants
	// the entries in ascending tag order, and vo hands out offsets in that order, so the values
	// below must be written in the same sequence.
	size_t w = fwrite_LE16(f, 14);
	uint32_t vo = value_offset;
	w += write_tiff_ifd_entry(f, &vo, 256, 4, 1, (uint32_t)dim.x);
	w += write_tiff_ifd_entry(f, &vo, 257, 4, 1, (uint32_t)dim.y);
	w += write_tiff_ifd_entry(f, &vo, 258, 3, (uint32_t)channels, (uint32_t)bits);
	w += write_tiff_ifd_entry(f, &vo, 259, 3, 1, 1);
	w += write_tiff_ifd_entry(f, &vo, 262, 3, 1, channels == 1 ? 1 : 2);
	w += write_tiff_ifd_entry(f, &vo, 273, 4, (uint32_t)strips, (uint32_t)strip0);
	w += write_tiff_ifd_entry(f, &vo, 277, 3, 1, (uint32_t)channels);
	w += write_tiff_ifd_entry(f, &vo, 278, 4, 1, rows0);
	w += write_tiff_ifd_entry(f, &vo, 279, 4, (uint32_t)strips, (uint32_t)data_size);
	// A rational takes 8 bytes and goes out of line, so the 0 passed here is never written.
	w += write_tiff_ifd_entry(f, &vo, 282, 5, 1, 0);
	w += write_tiff_ifd_entry(f, &vo, 283, 5, 1, 0);
	w += write_tiff_ifd_entry(f, &vo, 296, 3, 1, 2);
	w += write_tiff_ifd_entry(f, &vo, 339, 3, (uint32_t)channels, sample_format);
	w += write_tiff_ifd_entry(f, &vo, 34675, 7, (uint32_t)get_icc_profile_size(channels), 0);
	w += fwrite_LE32(f, 0);
	size_t expect = 2 + 14 * 12 + 4;

	// One or two 16-bit values fit inside the entry; the list exists from 3 channels on, the same
	// test as in tiff_calc_strip_offset.
	if (channels >= 3)
	{
		for (int c = 0; c < channels; c++) w += fwrite_LE16(f, (uint16_t)bits);
		expect += 2 * channels;
	}
	if (strips == 2)
	{
		w += fwrite_LE32(f, (uint32_t)strip0) + fwrite_LE32(f, (uint32_t)(strip0 + bytes0));
		w += fwrite_LE32(f, (uint32_t)bytes0) + fwrite_LE32(f, (uint32_t)bytes1);
		expect += 16;
	}
	w += fwrite_LE32(f, 72) + fwrite_LE32(f, 1) + fwrite_LE32(f, 72) + fwrite_LE32(f, 1);
	expect += 16;
	if (channels >= 3)
	{
		for (int c = 0; c < channels; c++) w += fwrite_LE16(f, sample_format);
		expect += 2 * channels;
	}
	w += write_icc_linear_profile(f, channels);
	expect += get_icc_profile_size(channels);
	ok = ok && w == expect;

	if (ok && pixels_last) ok = write_tiff_samples(f, samples, (uint64_t)dim.x * dim.y, stride, channels);
	return vn_save_stream_close(f, ok, path, tmp, fn);
}

int save_raster_bmp(const char *path, raster_t r)
{
	static const char *fn = "save_raster_bmp";
	if (path == NULL || r.dim.x <= 0 || r.dim.y <= 0 || get_raster_buffer(r) == NULL)
	{
		wrfprintf(stderr, "%s(): no pixels to write to '%s'.\n", fn, path ? path : "(null)");
		return 0;
	}
	// 3 * w + w % 4 is a multiple of 4 for every width: 5 pixels give 15 + 1 = 16 bytes, 2 pixels
	// give 6 + 2 = 8.
	const uint64_t w = r.dim.x, h = r.dim.y, pad = w % 4, data = (3 * w + pad) * h;
	if (data + 56 > 0xFFFFFFFFULL)
	{
		wrfprintf(stderr, "%s(): %d x %d pixels is too large for a BMP file.\n", fn, r.dim.x, r.dim.y);
		return 0;
	}

	char *tmp = NULL;
	FILE *f = vn_save_stream_open(path, &tmp, NULL);
	if (f == NULL)
	{
		wrfprintf(stderr, "Couldn't open \"%s\" for writing in save_raster_bmp()\n", path);
		return 0;
	}

	size_t n = fwrite_override("BM", 1, 2, f);
	// The file is 54 header bytes, the rows and 2 closing zero bytes, hence data + 56 here and
	// data + 2 as the image size below.
	n += fwrite_LE32(f, (uint32_t)(data + 56)) + fwrite_LE32(f, 0) + fwrite_LE32(f, 54);
	n += fwrite_LE32(f, 40) + fwrite_LE32(f, (uint32_t)w) + fwrite_LE32(f, (uint32_t)h);
	n += fwrite_LE16(f, 1) + fwrite_LE16(f, 24) + fwrite_LE32(f, 0) + fwrite_LE32(f, (uint32_t)(data + 2));
	n += fwrite_LE32(f, 2834) + fwrite_LE32(f, 2834) + fwrite_LE32(f, 0) + fwrite_LE32(f, 0);
	int ok = n == 54;

	std::vector<uint8_t> row(3 * w + pad, 0);
	// A positive height in the header means that the bottom row comes first. The padding bytes at
	// the end of row keep their initial zeros, and a failed write ends the loop.
	for (uint64_t y = h; ok && y-- > 0;)
	{
		for (uint64_t x = 0; x < w; x++)
		{
			const srgb_t p = get_raster_pixel_in_srgb(y * w + x, r);
			row[3 * x] = p.b;
			row[3 * x + 1] = p.g;
			row[3 * x + 2] = p.r;
		}
		ok = fwrite_override(row.data(), 1, row.size(), f) == row.size();
	}
	ok = ok && fwrite_LE16(f, 0) == 2;
	return vn_save_stream_close(f, ok, path, tmp, fn);
}

int save_image(const char *path, int quality, raster_t r)
{
	char ext[VN_PATH_MAX];
	if (path == NULL || extract_file_extension(path, ext) == NULL)
	{
		wrfprintf(stderr, "save_image(): '%s' has no extension, nothing written.\n", path ? path : "(null)");
		return 0;
	}
	const uint64_t n = raster_pixel_count(r.dim);

	if (strstr(ext, "tif"))
	{
		// Each pixel has four floats, of which the first three are written; the fourth is left out
		// and quality plays no part.
		if (r.frgb) return save_image_tiff(path, (const float *)r.frgb, r.dim, 4, 3, 32);
		// The extra byte keeps the request above zero for a raster without pixels.
		frgb_t *copy = (frgb_t *)room_malloc(n * sizeof(frgb_t) + 1, "save_image(): the saved image");
		if (copy == NULL)
		{
			room_said();
			return 0;
		}
		for (uint64_t i = 0; i < n; i++) copy[i] = get_raster_pixel_in_frgb(i, r);
		const int ok = save_image_tiff(path, (const float *)copy, r.dim, 4, 3, 32);
		free(copy);
		return ok;
	}
	if (strcmp(ext, "png") == 0 || strcmp(ext, "jpg") == 0 || strcmp(ext, "jpeg") == 0 || strcmp(ext, "bmp") == 0)
	{
		if (r.srgb) return save_image_srgb_libstb(path, quality, r);
		// A shallow copy: only its srgb plane is allocated here and freed below, the other planes
		// still belong to r.
		raster_t c = r;
		c.srgb = (srgb_t *)room_malloc(n * sizeof(srgb_t) + 1, "save_image(): the saved image");
		if (c.srgb == NULL)
		{
			room_said();
			return 0;
		}
		for (uint64_t i = 0; i < n; i++) c.srgb[i] = get_raster_pixel_in_srgb(i, r);
		const int ok = save_image_srgb_libstb(path, quality, c);
		free(c.srgb);
		return ok;
	}
	wrfprintf(stderr, "save_image(): '%s' has an extension no image writer knows, nothing written.\n", path);
	return 0;
}
