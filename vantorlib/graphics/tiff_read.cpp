// TIFF reader: header and IFD walk, strip assembly, sample conversion to float pixels.
// Index: Header and directory, Strips, Samples, Loaders.

#include "vantorlib/files/raw_file.h"
#include "vantorlib/graphics/tiff_read.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/files/byte_order.h"
#include "vantorlib/graphics/pixel_convert.h"
#include "vantorlib/graphics/transfer.h"

// ---- Header and directory ----

thread_local uint32_t (*read16)(const void *p, size_t *n) = read_LE16;
// load_tiff_info points both readers at the file's byte order, per thread, so files of different
// order can be read in parallel. The directory functions and strip_value depend on that choice, so
// run load_tiff_info on the same thread before them.
thread_local uint32_t (*read32)(const void *p, size_t *n) = read_LE32;

// IFDs walked at most before a chain is taken for a loop
enum
{
	TIFF_MAX_IFDS = 1024
};

// The longest string one LZW code stands for
enum
{
	LZW_MAX_STRING = 4096
};

// Looks at the signature alone; load_tiff_info checks separately that the 8-byte header is
// complete.
int is_file_tiff_mem(const uint8_t *data, size_t size)
{
	if (data == NULL || size < 3) return 0;
	if (size >= 4 && memcmp(data, "II*\0", 4) == 0) return 1;
	return memcmp(data, "MM\0", 3) == 0;
}

// Whether [offset, offset + n) lies in the file
static inline int in_file(size_t size, uint64_t offset, uint64_t n) { return offset <= size && n <= size - offset; }

// An entry is 12 bytes: tag, type, count, then a four-byte field. The caller guarantees that all
// 12 are readable, which load_tiff_ifd does by checking the whole directory first. Unknown tags
// leave info as it was.
void load_tiff_ifd_entry(const uint8_t *data, size_t size, const uint8_t *entry, tiff_info_t *info)
{
	const int tag = (int)read16(entry, NULL);
	const int type = (int)read16(entry + 2, NULL);
	const uint32_t count = read32(entry + 4, NULL);
	const uint8_t *field = entry + 8;
	const int ts = tiff_tag_type_size(type);
	const uint32_t value = ts == 2 ? read16(field, NULL) : read32(field, NULL);
	// Two 16-bit values fit in the field, three do not. The product is formed in 64 bits so that a
	// huge count cannot wrap to a small one.
	const int inline_values = (uint64_t)count * ts <= 4;

	// The first 16-bit value of a SHORT list, inline or at its offset; def when it lies outside the file
	auto first16 = [&](uint32_t def) -> uint32_t
	{
		if (count == 0) return def;
		if (inline_values) return ts == 2 ? read16(field, NULL) : value;
		if (in_file(size, value, 2)) return read16(data + value, NULL);
		return def;
	};

	switch (tag)
	{
	case 256:
		info->width = value;
		break;
	case 257:
		info->height = value;
		break;
	case 258:
		// Only the first sample's depth is kept, so the later code treats all channels as equally
		// deep.
		info->bits_per_sample = first16(0);
		// The number of depths stands in for the sample count until tag 277 gives it: a list of 8,
		// 8, 8 means three samples.
		if (info->samples_per_pixel == 0) info->samples_per_pixel = count;
		break;
	case 259:
		info->compression = value;
		break;
	case 262:
		info->photometric = value;
		break;
	case 273:
	case 279:
	{
		// The lists are not copied: p points into the file's bytes, so data has to outlive info's
		// use.
		const uint8_t *p = NULL;
		if (ts == 2 || ts == 4)
		{
			if (inline_values)
				p = field;
			else if (in_file(size, value, (uint64_t)count * ts))
				p = data + value;
		}
		if (tag == 273)
		{
			info->strip_offsets = p;
			// A list that cannot be used gets count 0 along with the null pointer, so loops
			// bounded by the count do not touch it.
			info->strip_count = p ? count : 0;
			info->strip_offsets_type = (uint32_t)type;
		}
		else
		{
			info->strip_byte_counts = p;
			info->strip_byte_counts_count = p ? count : 0;
			info->strip_byte_counts_type = (uint32_t)type;
		}
		break;
	}
	case 277:
		info->samples_per_pixel = value;
		break;
	case 278:
		info->rows_per_strip = value;
		break;
	case 284:
		info->planar_config = value;
		break;
	case 317:
		info->predictor = value;
		break;
	case 339:
		info->sample_format = first16(1);
		break;
	case 322:
	case 324:
		// Tiles are merely noted here; load_tiff_mem refuses them when no strip offsets are given
		// as well.
		info->tiled = 1;
		break;
	default:
		break;
	}
}

// Returns the offset of the next directory. A directory that does not fit in the file gives 0,
// which ends the walk in load_tiff_info just as a regular end of chain does.
uint32_t load_tiff_ifd(const uint8_t *data, size_t size, uint32_t offset, tiff_info_t *info)
{
	if (!in_file(size, offset, 2)) return 0;
	const uint32_t n = read16(data + offset, NULL);
	// A directory is a 2-byte count, 12 bytes per entry and a 4-byte link. At offset 8 with 10
	// entries, end is 130 and the link takes bytes 130 to 133.
	const uint64_t end = (uint64_t)offset + 2 + 12ULL * n;
	if (!in_file(size, offset, end - offset + 4))
	{
		wrfprintf(stderr, "In load_tiff_ifd(): the IFD at 0x%X ends past the file's end\n", offset);
		vn_set_last_error(VN_ERR_DAMAGED, "TIFF directory at 0x%X ends past the file's end", offset);
		return 0;
	}
	// All directories write into the same info, so a value from an earlier one stays unless a
	// later one has the same tag.
	for (uint32_t i = 0; i < n; i++) load_tiff_ifd_entry(data, size, data + offset + 2 + 12 * i, info);

	// With planar_config 1 the samples of a pixel lie together, so a row of 100 pixels with three
	// 16-bit samples takes 600 bytes; otherwise a row holds one sample per pixel.
	const uint64_t row_bytes = (uint64_t)((info->bits_per_sample + 7) / 8) * info->width *
	                           (info->planar_config == 1 ? info->samples_per_pixel : 1);
	const uint64_t bps = row_bytes * info->rows_per_strip;
	// Also 0 when the file gives no rows per strip. assemble_strips works out its own sizes and
	// does not use this field.
	info->bytes_per_strip = bps <= 0xFFFFFFFFULL ? (uint32_t)bps : 0;
	return read32(data + end, NULL);
}

int load_tiff_info(tiff_info_t *info, const uint8_t *data, size_t size)
{
	memset(info, 0, sizeof *info);
	if (size >= 4 && memcmp(data, "II*\0", 4) == 0)
	{
		read16 = read_LE16;
		read32 = read_LE32;
	}
	else if (size >= 3 && memcmp(data, "MM\0", 3) == 0)
	{
		read16 = read_BE16;
		read32 = read_BE32;
		info->big_endian = 1;
	}
	else
	{
		wrfprintf(stderr, "In load_tiff_info(): not a little or big endian TIFF file\n");
		vn_set_last_error(VN_ERR_FORMAT, "not a little or big endian TIFF file");
		return 0;
	}
	// Values for files that leave these tags out: unsigned integer samples, stored pixel by pixel.
	// They must be set before the directories are read, which may replace them.
	info->sample_format = 1;
	info->planar_config = 1;
	if (size < 8)
	{
		wrfprintf(stderr, "In load_tiff_info(): the TIFF header is truncated\n");
		vn_set_last_error(VN_ERR_DAMAGED, "the TIFF header is truncated");
		// The signature was recognised, so this still counts as success; width and height stay 0
		// and load_tiff_mem then reports that there is no image.
		return 1;
	}

	// Offsets already visited; meeting one again means the chain would go round without end.
	std::vector<uint32_t> seen;
	uint32_t offset = read32(data + 4, NULL);
	while (offset)
	{
		for (uint32_t s : seen)
			if (s == offset)
			{
				wrfprintf(stderr, "In load_tiff_info(): the IFD chain loops back to 0x%X\n", offset);
				vn_set_last_error(VN_ERR_DAMAGED, "the TIFF directory chain loops");
				return 1;
			}
		if (seen.size() >= TIFF_MAX_IFDS) break;
		seen.push_back(offset);
		offset = load_tiff_ifd(data, size, offset, info);
		// Stops at the first directory whose compression can be read, 1 (none) or 5 (LZW), passing
		// over those with another one. If none qualifies, layout_supported later turns the file
		// down.
		if (info->compression == 1 || info->compression == 5) break;
	}
	return 1;
}

// ---- Strips ----

// Strip i's offset and stored byte count (0 when the file gives none)
static uint64_t strip_value(const uint8_t *p, uint32_t type, uint32_t i)
{
	// Nothing here checks i, so callers keep it below the count of the list they pass.
	return type == 3 ? read16(p + 2 * (size_t)i, NULL) : read32(p + 4 * (size_t)i, NULL);
}

// The converters rely on these limits: at most 4 samples fit the pixel buffer in
// load_tiff_pix_data_fl32, and depths are whole bytes. Integers may have 8 or 16 bits, while 32
// bits means floating point (sample format 3).
static int layout_supported(const tiff_info_t *in)
{
	if (in->compression != 1 && in->compression != 5) return 0;
	if (in->photometric > 2 || in->samples_per_pixel < 1 || in->samples_per_pixel > 4) return 0;
	// With a single sample per pixel, both planar arrangements store the same bytes, so that case
	// is let through.
	if (in->planar_config != 1 && in->samples_per_pixel > 1) return 0;
	return (in->bits_per_sample == 8 && in->sample_format == 1) ||
	       (in->bits_per_sample == 16 && in->sample_format == 1) ||
	       (in->bits_per_sample == 32 && in->sample_format == 3);
}

// Sizes a raster can hold and a file of size bytes can describe: no strip expands more than LZW can
static int size_ok(const tiff_info_t *in, size_t size, const char *caller)
{
	xyi_t dim = {(int32_t)in->width, (int32_t)in->height};
	const uint64_t limit = image_decode_pixel_limit_override.load();
	// The first two tests matter because a larger value turns negative in dim, and
	// raster_pixel_count gives 0 for it, which would pass. By the file-size rule, 1000 bytes may
	// describe at most 4096000 + 1048576 = 5144576 pixels. Zero-sized images pass here and are
	// caught by load_tiff_mem.
	if (in->width > 0x7FFFFFFF || in->height > 0x7FFFFFFF || raster_pixel_count(dim) > RASTER_MAX_PIXELS ||
	    raster_pixel_count(dim) > (uint64_t)size * 4096 + (1 << 20) ||
	    (limit > 0 && raster_pixel_count(dim) > limit))
	{
		wrfprintf(stderr, "In %s(): %u x %u pixels is too large\n", caller, in->width, in->height);
		vn_set_last_error(VN_ERR_TOO_LARGE, "TIFF image of %u x %u pixels is too large", in->width, in->height);
		return 0;
	}
	return 1;
}

// The bytes of the file that the strips an image of this height needs can read: each strip runs from its offset
// to its byte count or the end of the file
static uint64_t strip_bytes_in_file(size_t size, const tiff_info_t *in)
{
	// A missing or oversized value means one strip for the whole image. The result is 0 only when
	// height is 0, hence the test of rps in the loop.
	const uint64_t rps =
	    in->rows_per_strip == 0 || in->rows_per_strip > in->height ? in->height : in->rows_per_strip;
	uint64_t sum = 0;
	// Strips that start below the image are not counted: a height of 100 with 30 rows per strip
	// needs strips 0 to 3.
	for (uint32_t i = 0; i < in->strip_count && rps && (uint64_t)i * rps < in->height; i++)
	{
		const uint64_t offset = strip_value(in->strip_offsets, in->strip_offsets_type, i);
		if (offset >= size) continue;
		uint64_t avail = size - offset;
		if (in->strip_byte_counts && i < in->strip_byte_counts_count)
		{
			const uint64_t bc = strip_value(in->strip_byte_counts, in->strip_byte_counts_type, i);
			// A stored count of 0, or one reaching past the file, is ignored and the strip runs to
			// the file's end. assemble_strips applies the same rule, and the two must stay in
			// step.
			if (bc && bc < avail) avail = bc;
		}
		sum += avail;
	}
	return sum;
}

// The most bytes an LZW stream of n bytes can expand to: a 12-bit code stands for at most 4096 bytes
static uint64_t lzw_bound(uint64_t n) { return n * 8 / 9 * LZW_MAX_STRING + LZW_MAX_STRING; }

// Every strip of a supported file, each decoded or copied from its own offset, into zeroed sample memory of
// width * height * samples_per_pixel * bits/8 bytes; NULL when the strips cannot hold that much (checked
// before anything is allocated) or it cannot be allocated
static uint8_t *assemble_strips(const uint8_t *data, size_t size, const tiff_info_t *in, int decompress)
{
	const uint64_t row_bytes = (uint64_t)in->width * in->samples_per_pixel * (in->bits_per_sample / 8);
	const uint64_t total = row_bytes * in->height;
	const uint64_t stored = strip_bytes_in_file(size, in);
	// Uncompressed strips must hold the full size. For LZW, 900 stored bytes are at most 800
	// nine-bit codes, so up to 800 * 4096 + 4096 = 3280896 bytes are accepted.
	if (decompress ? total > lzw_bound(stored) : total > stored)
	{
		wrfprintf(
		    stderr,
		    "In load_tiff_mem(): the strips hold %llu bytes, too few for the %llu bytes of a %u x %u image\n",
		    (unsigned long long)stored, (unsigned long long)total, in->width, in->height);
		vn_set_last_error(VN_ERR_DAMAGED, "TIFF strips hold %llu bytes, too few for a %u x %u image",
		                  (unsigned long long)stored, in->width, in->height);
		return NULL;
	}
	buffer_t out = {};
	if (!room_fits((double)total, "The TIFF image"))
	{
		room_said();
		return NULL;
	}
	// The additional byte takes the zero that tiff_lzw_decode writes after its output, which for a
	// full last strip lands at index total.
	if (buf_alloc_enough(&out, total + 1) < total + 1)
	{
		wrfprintf(stderr, "In load_tiff_mem(): out of memory for %llu bytes\n", (unsigned long long)total);
		vn_set_last_error(VN_ERR_MEMORY, "out of memory for a TIFF image");
		return NULL;
	}
	// Strips that are missing, short or damaged leave their part of the image at zero.
	memset(out.buf, 0, total + 1);

	const uint64_t rps =
	    in->rows_per_strip == 0 || in->rows_per_strip > in->height ? in->height : in->rows_per_strip;
	int damaged = 0;
	for (uint32_t i = 0; i < in->strip_count && rps; i++)
	{
		const uint64_t y0 = (uint64_t)i * rps;
		if (y0 >= in->height) break;
		// The last strip may be shorter: a height of 100 with 30 rows per strip leaves 10 rows for
		// strip 3.
		const uint64_t rows = in->height - y0 < rps ? in->height - y0 : rps;
		const uint64_t want = rows * row_bytes;
		const uint64_t offset = strip_value(in->strip_offsets, in->strip_offsets_type, i);
		if (offset >= size)
		{
			damaged = 1;
			// One bad offset costs its own rows; the remaining strips are still read.
			continue;
		}
		uint64_t avail = size - offset;
		if (in->strip_byte_counts && i < in->strip_byte_counts_count)
		{
			const uint64_t bc = strip_value(in->strip_byte_counts, in->strip_byte_counts_type, i);
			if (bc && bc < avail) avail = bc;
		}
		// tiff_lzw_decode appends at out.len, so setting it to the strip's own position keeps a
		// short strip from shifting the ones after it. The zero written after a full strip falls
		// on the next strip's first byte, which is filled afterwards because strips go in
		// ascending order.
		out.len = y0 * row_bytes;
		if (decompress)
		{
			// Bytes decoded before the damage stay in the image.
			if (tiff_lzw_decode(data + offset, avail, &out, want) != 0) damaged = 1;
		}
		else
		{
			if (avail < want) damaged = 1;
			memcpy(out.buf + out.len, data + offset, avail < want ? avail : want);
		}
	}
	// Damage does not fail the load: the caller gets the partial image and the error is recorded.
	if (damaged)
	{
		wrfprintf(stderr, "In load_tiff_mem(): strips are missing or damaged, parts of the image stay black\n");
		vn_set_last_error(VN_ERR_DAMAGED, "TIFF strips are missing or damaged");
	}
	// The memory passes to the caller, who releases it with free().
	return (uint8_t *)out.buf;
}

// ---- Samples ----

static inline uint16_t load16(const uint8_t *p, int be)
{
	// Built from single bytes, so p needs no alignment.
	return be ? (uint16_t)(p[0] << 8 | p[1]) : (uint16_t)(p[1] << 8 | p[0]);
}

static inline float load_float(const uint8_t *p, int be)
{
	uint32_t u;
	// Samples may start at any address in the file, so the bits are copied rather than read
	// through a float pointer.
	memcpy(&u, p, 4);
	if (be) u = __builtin_bswap32(u);
	float f;
	memcpy(&f, &u, 4);
	return f;
}

// Gives width * height pixels of channels floats, owned by the caller. With samples NULL or an
// unsupported layout the result is all zero, and it is NULL when memory runs out.
float *load_tiff_pix_data_fl32(const uint8_t *samples, int channels, const tiff_info_t *info)
{
	const uint64_t n = (uint64_t)info->width * info->height;
	const int spp = (int)info->samples_per_pixel, be = info->big_endian, bits = (int)info->bits_per_sample;
	const int supported = samples && layout_supported(info);
	// The cheaper uncleared memory is enough when samples will fill the pixels. The spare element
	// keeps the request above zero bytes.
	float *out = (float *)(supported ? room_malloc((n * channels + 1) * sizeof(float), "The TIFF image")
	                                 : room_calloc(n * channels + 1, sizeof(float), "The TIFF image"));
	if (out == NULL || !supported) return out;

	// Floats in the machine's order and channel count are the samples themselves
	if (bits == 32 && !be && spp == channels)
	{
		memcpy(out, samples, n * spp * 4);
		return out;
	}
	// Integer samples become linear floats by table lookup, while 32-bit samples are already
	// floats and change at most their byte order.
	const float *s8 = get_lut_slrgb().flut;
	const float *s16 = get_lut_s16lrgb().flut;
	const uint64_t count = n * spp;
	if (spp == channels)
	{
		if (bits == 8)
			for (uint64_t k = 0; k < count; k++) out[k] = s8[samples[k]];
		else if (bits == 16)
			for (uint64_t k = 0; k < count; k++) out[k] = s16[load16(samples + 2 * k, be)];
		else
			for (uint64_t k = 0; k < count; k++) out[k] = load_float(samples + 4 * k, be);
		return out;
	}
	float px[4];
	for (uint64_t i = 0; i < n; i++)
	{
		for (int c = 0; c < spp; c++)
		{
			// With 3 samples per pixel, pixel 2 reads samples 6 to 8; for 4 output channels it
			// fills out[8] to out[11].
			const uint64_t k = i * spp + c;
			px[c] = bits == 8    ? s8[samples[k]]
			        : bits == 16 ? s16[load16(samples + 2 * k, be)]
			                     : load_float(samples + 4 * k, be);
		}
		image_float_channel_conversion(px, spp, &out[i * channels], channels);
	}
	return out;
}

// The samples of an uncompressed file whose strips follow each other inside it, NULL when they do not
static const uint8_t *contiguous_strips(const uint8_t *data, size_t size, const tiff_info_t *in)
{
	const uint64_t row_bytes = (uint64_t)in->width * in->samples_per_pixel * (in->bits_per_sample / 8);
	const uint64_t rps =
	    in->rows_per_strip == 0 || in->rows_per_strip > in->height ? in->height : in->rows_per_strip;
	// Rounds up, so 100 rows in strips of 30 make 4. The caller must have refused a height of 0,
	// which would make rps 0 and divide by zero.
	const uint64_t strips = (in->height + rps - 1) / rps;
	if (in->compression != 1 || in->strip_count < strips) return NULL;
	const uint64_t first = strip_value(in->strip_offsets, in->strip_offsets_type, 0);
	// With 300-byte rows and 30 rows per strip, strip i must start exactly 9000 * i bytes after
	// the first. Any gap or other order sends the file to assemble_strips.
	for (uint64_t i = 1; i < strips; i++)
		if (strip_value(in->strip_offsets, in->strip_offsets_type, (uint32_t)i) != first + i * rps * row_bytes)
			return NULL;
	// The result points into data and must not be freed or written to.
	return in_file(size, first, row_bytes * in->height) ? data + first : NULL;
}

// ---- Loaders ----

float *load_tiff_mem(const uint8_t *data, size_t size, xyi_t *dim, int *channels)
{
	*dim = {0, 0};
	tiff_info_t info;
	if (data == NULL || load_tiff_info(&info, data, size) == 0) return NULL;
	// the image is in tiles, which this reader does not read, unless strips are given too
	if (info.tiled && info.strip_offsets == NULL)
	{
		wrfprintf(stderr, "In load_tiff_mem(): tiled TIFF is not supported, only images in strips are read\n");
		vn_set_last_error(VN_ERR_UNSUPPORTED, "tiled TIFF is not supported, only images in strips are read");
		return NULL;
	}
	if (!size_ok(&info, size, "load_tiff_mem")) return NULL;
	if (info.width == 0 || info.height == 0)
	{
		wrfprintf(stderr, "In load_tiff_mem(): the TIFF file has no image\n");
		vn_set_last_error(VN_ERR_DAMAGED, "the TIFF file has no image");
		return NULL;
	}
	// On entry channels is the wanted count, and a value below 1 asks for the file's own. On
	// success it holds the count the pixels have.
	if (*channels < 1)
		*channels =
		    info.samples_per_pixel >= 1 && info.samples_per_pixel <= 4 ? (int)info.samples_per_pixel : 1;
	if (*channels > 4) *channels = 4;

	uint8_t *samples = NULL;
	const uint8_t *in_place = NULL;
	// When the strips already form one block, the pixels are converted straight from the file's
	// bytes. samples then stays NULL, and freeing it later does nothing.
	if (layout_supported(&info) && info.strip_offsets && (in_place = contiguous_strips(data, size, &info)))
		;
	else if (layout_supported(&info) && info.strip_offsets)
	{
		samples = assemble_strips(data, size, &info, info.compression == 5);
		if (samples == NULL) return NULL;
		// Undone after assembly, over the whole image at once. That works because strips hold
		// whole rows and the differences start afresh in each row.
		if (info.compression == 5 && info.predictor == 2)
			tiff_lzw_diff_decode(samples, {(int32_t)info.width, (int32_t)info.height},
			                     (int)info.samples_per_pixel, (int)info.bits_per_sample, info.big_endian);
	}
	else if (layout_supported(&info))
	{
		wrfprintf(stderr, "In load_tiff_mem(): the TIFF file gives no strip offsets\n");
		vn_set_last_error(VN_ERR_DAMAGED, "the TIFF file gives no strip offsets");
		return NULL;
	}
	else
	{
		wrfprintf(stderr,
		          "In load_tiff_mem(): a TIFF layout this reader doesn't handle (compression %u, "
		          "photometric %u, %u x %u bits, format %u)\n",
		          info.compression, info.photometric, info.samples_per_pixel, info.bits_per_sample,
		          info.sample_format);
		vn_set_last_error(VN_ERR_UNSUPPORTED,
		                  "a TIFF layout this reader doesn't handle (compression %u, %u x %u bits, format %u)",
		                  info.compression, info.samples_per_pixel, info.bits_per_sample, info.sample_format);
		return NULL;
	}

	float *pix = load_tiff_pix_data_fl32(in_place ? in_place : samples, *channels, &info);
	free(samples);
	if (pix == NULL)
	{
		room_said(); // the memory rule's words or the allocator's
		return NULL;
	}
	*dim = {(int32_t)info.width, (int32_t)info.height};
	return pix;
}

float *load_tiff_file(const char *path, xyi_t *dim, int *channels)
{
	*dim = {0, 0};
	size_t size = 0;
	uint8_t *data = load_raw_file(path, &size); // says why when it fails
	if (data == NULL) return NULL;
	float *pix = load_tiff_mem(data, size, dim, channels);
	// The pixels are in memory of their own, so the file's bytes can go whether or not loading
	// worked.
	free(data);
	return pix;
}

// The record in *r is overwritten without freeing its planes, so the caller must release them
// beforehand.
raster_t load_tiff_mem_raster(raster_t *r, const uint8_t *data, size_t size)
{
	xyi_t dim;
	// raster_from_frgb_pixels expects four channels. It takes ownership of pix, and on a failed
	// load the NULL gives an empty raster.
	int channels = 4;
	float *pix = load_tiff_mem(data, size, &dim, &channels);
	*r = raster_from_frgb_pixels(pix, dim);
	return *r;
}

raster_t load_tiff_file_raster(raster_t *r, const char *path)
{
	size_t size = 0;
	uint8_t *data = load_raw_file(path, &size);
	*r = make_raster_empty();
	// r has already been made empty, so an unreadable file leaves a valid record behind.
	if (data == NULL) return *r;
	load_tiff_mem_raster(r, data, size);
	free(data);
	return *r;
}

// Returns samples as stored, in the file's byte order and without table conversion; the caller
// frees them. The strip pointers in info refer to data and last no longer than it does.
uint8_t *load_tiff_mem_raw(const uint8_t *data, size_t size, tiff_info_t *info)
{
	if (data == NULL || load_tiff_info(info, data, size) == 0 || !size_ok(info, size, "load_tiff_mem_raw"))
		return NULL;
	const int bits = (int)info->bits_per_sample;
	if (bits != 8 && bits != 16 && bits != 32) return NULL;
	const uint64_t total = (uint64_t)info->width * info->height * info->samples_per_pixel * (bits / 8);
	// No supported layout expands its file further than LZW can, so a larger size is a damaged header
	if (total > RASTER_MAX_PIXELS * 16ULL || total > (uint64_t)size * 4096 + (1 << 20))
	{
		wrfprintf(stderr, "In load_tiff_mem_raw(): %u x %u x %u samples is too large for the file\n",
		          info->width, info->height, info->samples_per_pixel);
		vn_set_last_error(VN_ERR_TOO_LARGE, "TIFF image of %u x %u x %u samples is too large for the file",
		                  info->width, info->height, info->samples_per_pixel);
		return NULL;
	}
	if (info->compression == 1 && info->photometric <= 2 && info->strip_offsets &&
	    (info->planar_config == 1 || info->samples_per_pixel == 1))
		return assemble_strips(data, size, info, 0);
	// Other layouts, LZW included, get a zero-filled block of the computed size instead of
	// samples.
	return (uint8_t *)calloc(total + 1, 1);
}

uint8_t *load_tiff_file_raw(const char *path, tiff_info_t *info)
{
	// Cleared first so that info is defined even when the file cannot be read.
	memset(info, 0, sizeof *info);
	size_t size = 0;
	uint8_t *data = load_raw_file(path, &size);
	if (data == NULL) return NULL;
	uint8_t *raw = load_tiff_mem_raw(data, size, info);
	free(data);
	// The info's pointers pointed into the freed file
	info->strip_offsets = info->strip_byte_counts = NULL;
	return raw;
}
