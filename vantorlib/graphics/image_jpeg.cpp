// JPEG decoding through libjpeg.

#include "vantorlib/graphics/image_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"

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
// over the whole image
enum
{
	JPEG_MAX_SCANS = 500
};

static void jpeg_scan_limit(j_common_ptr cinfo)
{
	j_decompress_ptr d = (j_decompress_ptr)cinfo;
	if (d->input_scan_number > JPEG_MAX_SCANS)
	{
		jpeg_error_t *e = (jpeg_error_t *)cinfo->err;
		snprintf(e->message, sizeof e->message, "more than %d scans", (int)JPEG_MAX_SCANS);
		longjmp(e->jump, 1);
	}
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
		wrfprintf(stderr, "JPEG decoding failed: %s\n", err.message);
		vn_set_last_error(VN_ERR_DAMAGED, "JPEG decoding failed: %s", err.message);
		jpeg_destroy_decompress(&cinfo);
		free(out);
		return NULL;
	}
	jpeg_create_decompress(&cinfo);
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
	if (cinfo.jpeg_color_space != JCS_GRAYSCALE && cinfo.jpeg_color_space != JCS_RGB &&
	    cinfo.jpeg_color_space != JCS_YCbCr)
	{
		wrfprintf(stderr, "JPEG colour model %d is not read\n", (int)cinfo.jpeg_color_space);
		vn_set_last_error(VN_ERR_UNSUPPORTED, "JPEG colour model %d is not read", (int)cinfo.jpeg_color_space);
		jpeg_destroy_decompress(&cinfo);
		return NULL;
	}
	cinfo.out_color_space = JCS_EXT_RGBA;
	jpeg_start_decompress(&cinfo);

	const size_t row = (size_t)cinfo.output_width * 4;
	out = (uint8_t *)malloc(row * cinfo.output_height);
	if (out == NULL)
	{
		wrfprintf(stderr, "JPEG decoding: out of memory\n");
		vn_set_last_error(VN_ERR_MEMORY, "out of memory for a JPEG image");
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
