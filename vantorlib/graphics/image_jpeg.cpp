// JPEG decoding through libjpeg.

#include "vantorlib/graphics/image_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/room_alloc.h"

int check_data_is_jpeg(const uint8_t *data, size_t size)
{
	return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

typedef struct
{
	struct jpeg_error_mgr pub;
	jmp_buf jump;
	char message[JMSG_LENGTH_MAX];
} jpeg_error_t;

static void jpeg_error_exit(j_common_ptr cinfo)
{
	jpeg_error_t *e = (jpeg_error_t *)cinfo->err;
	e->pub.format_message(cinfo, e->message);
	longjmp(e->jump, 1);
}

// Warnings (a stream cut short, extraneous bytes) are not errors: the image decodes as far as it goes
static void jpeg_output_message(j_common_ptr cinfo) {}

// Scans a JPEG may take: a progressive file has about ten, and each scan of a hostile one of thousands costs a pass
// over the whole image. Large images are bounded by their work, scans times pixels, with at least
// JPEG_MIN_SCANS scans allowed at any size.
enum
{
	JPEG_MAX_SCANS = 500,
	JPEG_MIN_SCANS = 16
};
static const uint64_t JPEG_MAX_SCAN_PIXELS = 1ULL << 32;

// Whether scans scans of the frame of d are more than it may take
static int jpeg_too_many_scans(j_decompress_ptr d, uint64_t scans)
{
	const uint64_t px = (uint64_t)d->image_width * d->image_height;
	const uint64_t budget = px * JPEG_MIN_SCANS > JPEG_MAX_SCAN_PIXELS ? px * JPEG_MIN_SCANS : JPEG_MAX_SCAN_PIXELS;
	return scans > JPEG_MAX_SCANS || (px > 0 && scans > budget / px);
}

// Says why scans scans are too many into e's message
static void jpeg_scans_message(j_decompress_ptr d, uint64_t scans, char *message)
{
	if (scans > JPEG_MAX_SCANS)
		snprintf(message, JMSG_LENGTH_MAX, "more than %d scans", (int)JPEG_MAX_SCANS);
	else
		snprintf(message, JMSG_LENGTH_MAX, "%llu scans over %u x %u pixels are too many",
		         (unsigned long long)scans, d->image_width, d->image_height);
}

static void jpeg_scan_limit(j_common_ptr cinfo)
{
	j_decompress_ptr d = (j_decompress_ptr)cinfo;
	if (d->input_scan_number > 0 && jpeg_too_many_scans(d, (uint64_t)d->input_scan_number))
	{
		jpeg_error_t *e = (jpeg_error_t *)cinfo->err;
		jpeg_scans_message(d, (uint64_t)d->input_scan_number, e->message);
		longjmp(e->jump, 1);
	}
}

// The start-of-scan markers of a JPEG stream, walked segment by segment and over each scan's entropy-coded data
// (where a 0xFF byte is followed by 0 or a restart marker), up to the end-of-image marker
static uint64_t jpeg_count_scans(const uint8_t *d, size_t n)
{
	uint64_t scans = 0;
	size_t pos = 2;
	while (pos + 1 < n)
	{
		if (d[pos] != 0xFF)
		{
			pos++; // bytes between segments, which the decoder passes over too
			continue;
		}
		const uint8_t m = d[pos + 1];
		if (m == 0xFF)
		{
			pos++; // fill byte
			continue;
		}
		if (m == 0xD9) break;
		pos += 2;
		if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue; // no length follows
		if (pos + 2 > n) break;
		pos += (size_t)(d[pos] << 8 | d[pos + 1]);
		if (m != 0xDA) continue;
		scans++;
		while (pos + 1 < n && !(d[pos] == 0xFF && d[pos + 1] != 0 && (d[pos + 1] < 0xD0 || d[pos + 1] > 0xD7)))
			pos++;
	}
	return scans;
}

uint8_t *jpeg_decode_rgba8_mem(const uint8_t *data, size_t size, int *w, int *h, uint64_t max_pixels)
{
	*w = *h = 0;
	if (data == NULL || size == 0 || size > 0xFFFFFFFFUL) return NULL;

	struct jpeg_decompress_struct cinfo;
	jpeg_error_t err;
	memset(&cinfo, 0, sizeof cinfo);
	cinfo.err = jpeg_std_error(&err.pub);
	err.pub.error_exit = jpeg_error_exit;
	err.pub.output_message = jpeg_output_message;
	err.message[0] = '\0';
	// Volatile: set after setjmp and read after a longjmp
	uint8_t *volatile out = NULL;

	if (setjmp(err.jump))
	{
		if (err.pub.msg_code == JERR_NO_BACKING_STORE || err.pub.msg_code == JERR_OUT_OF_MEMORY)
		{
			// the decoder's whole-image buffers pass what this process has left
			vn_set_last_error(
			    VN_ERR_TOO_LARGE,
			    "The JPEG image's decoding would take more memory than this process has left.");
			room_said();
			jpeg_destroy_decompress(&cinfo);
			free(out);
			return NULL;
		}
		wrfprintf(stderr, "JPEG decoding failed: %s\n", err.message);
		vn_set_last_error(VN_ERR_DAMAGED, "JPEG decoding failed: %s", err.message);
		jpeg_destroy_decompress(&cinfo);
		free(out);
		return NULL;
	}
	jpeg_create_decompress(&cinfo);
	// the decoder's own blocks (a progressive image's coefficients) within what this process has left
	if (const int64_t room = memory_room_bytes(); room < INT64_MAX)
		cinfo.mem->max_memory_to_use = room > 1 ? (long)room : 1;
	struct jpeg_progress_mgr progress;
	memset(&progress, 0, sizeof progress);
	progress.progress_monitor = jpeg_scan_limit;
	cinfo.progress = &progress;
	jpeg_mem_src(&cinfo, data, (unsigned long)size);
	jpeg_read_header(&cinfo, TRUE);

	const uint64_t count = (uint64_t)cinfo.image_width * cinfo.image_height;
	if (count == 0 || count > max_pixels)
	{
		wrfprintf(stderr, "JPEG image of %u x %u pixels refused\n", cinfo.image_width, cinfo.image_height);
		vn_set_last_error(VN_ERR_TOO_LARGE, "JPEG image of %u x %u pixels refused", cinfo.image_width,
		                  cinfo.image_height);
		jpeg_destroy_decompress(&cinfo);
		return NULL;
	}
	// every scan is counted before any of them is decoded, or the image's coefficients allocated
	if (const uint64_t scans = jpeg_count_scans(data, size); jpeg_too_many_scans(&cinfo, scans))
	{
		jpeg_scans_message(&cinfo, scans, err.message);
		longjmp(err.jump, 1);
	}
	if (cinfo.jpeg_color_space != JCS_GRAYSCALE && cinfo.jpeg_color_space != JCS_RGB &&
	    cinfo.jpeg_color_space != JCS_YCbCr)
	{
		char why[96];
		if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)
			snprintf(why, sizeof why, "%s JPEG is not supported",
			         cinfo.jpeg_color_space == JCS_CMYK ? "CMYK" : "YCCK (CMYK)");
		else
			snprintf(why, sizeof why, "a JPEG of %d components in an unknown colour space is not supported",
			         cinfo.num_components);
		wrfprintf(stderr, "The image couldn't be decoded: %s\n", why);
		vn_set_last_error(VN_ERR_UNSUPPORTED, "the image couldn't be decoded: %s", why);
		jpeg_destroy_decompress(&cinfo);
		return NULL;
	}
	cinfo.out_color_space = JCS_EXT_RGBA;
	jpeg_start_decompress(&cinfo);

	const size_t row = (size_t)cinfo.output_width * 4;
	out = (uint8_t *)room_malloc(row * cinfo.output_height, "The JPEG image");
	if (out == NULL)
	{
		room_said();
		jpeg_destroy_decompress(&cinfo);
		return NULL;
	}
	while (cinfo.output_scanline < cinfo.output_height)
	{
		JSAMPROW r = out + row * cinfo.output_scanline;
		jpeg_read_scanlines(&cinfo, &r, 1);
	}
	jpeg_finish_decompress(&cinfo);
	*w = (int)cinfo.output_width;
	*h = (int)cinfo.output_height;
	jpeg_destroy_decompress(&cinfo);
	return out;
}
