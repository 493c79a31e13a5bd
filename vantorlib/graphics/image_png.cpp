// PNG writing through libpng.

#include "vantorlib/graphics/image_png.h"

#include <csetjmp>
#include <vector>

#include <png.h>

#include "vantorlib/core/log.h"
#include "vantorlib/files/io_override.h"

// Encodes four-channel 8-bit pixels as a PNG stream, pulling one row at a time through a callback.
// A whole block takes the same path, with an adapter that returns pointers into it. Compressed
// bytes reach the FILE through the sink, and a short write or a libpng error jumps back to the
// setjmp in the row writer, which frees the structs and returns 0. The stream stays open for the
// caller to close.
typedef struct
{
	FILE *f;
	int failed;
} png_sink_t;

static void png_sink_write(png_structp png, png_bytep data, size_t size)
{
	png_sink_t *s = (png_sink_t *)png_get_io_ptr(png);
	if (fwrite_override(data, 1, size, s->f) != size)
	{
		s->failed = 1;
		png_error(png, "the write came up short");
	}
}

// Does nothing but must be supplied: given NULL, libpng would use its own flush, which takes the
// io pointer for a FILE, not a sink.
static void png_sink_flush(png_structp png) {}

static void png_fail(png_structp png, png_const_charp msg)
{
	wrfprintf(stderr, "PNG writing failed: %s\n", msg);
	// libpng requires that an error handler never return.
	png_longjmp(png, 1);
}

static void png_warn(png_structp png, png_const_charp msg) {}

typedef struct
{
	const uint8_t *rgba;
	size_t stride;
} png_block_t;

static const uint8_t *png_block_row(void *ctx, int y, uint8_t *scratch)
{
	const png_block_t *b = (const png_block_t *)ctx;
	return b->rgba + (size_t)y * b->stride;
}

int png_write_rgba8(FILE *f, int w, int h, const uint8_t *rgba, size_t stride)
{
	if (rgba == NULL) return 0;
	png_block_t b = {rgba, stride};
	return png_write_rgba8_rows(f, w, h, png_block_row, &b);
}

int png_write_rgba8_rows(FILE *f, int w, int h, png_row_fn row, void *ctx)
{
	if (f == NULL || row == NULL || w <= 0 || h <= 0) return 0;
	// Built before setjmp, so an error's jump skips no destructor and the vector is still freed on
	// return.
	std::vector<uint8_t> scratch((size_t)w * 4);
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, png_fail, png_warn);
	if (png == NULL) return 0;
	png_infop info = png_create_info_struct(png);
	png_sink_t sink = {f, 0};
	if (info == NULL || setjmp(png_jmpbuf(png)))
	{
		png_destroy_write_struct(&png, info ? &info : NULL);
		return 0;
	}
	png_set_write_fn(png, &sink, png_sink_write, png_sink_flush);
	// libpng's default limit of a million pixels a side applies to writing too
	png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
	png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
	             PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	// a fast level: a picture of a long sound is written while the user waits, and the levels above save little
	png_set_compression_level(png, 2);
	png_set_filter(png, 0, PNG_ALL_FILTERS);
	png_write_info(png, info);
	// One scratch row serves every y, as libpng is done with the caller's pointer when
	// png_write_row returns.
	for (int y = 0; y < h; y++) png_write_row(png, (png_const_bytep)row(ctx, y, scratch.data()));
	png_write_end(png, info);
	png_destroy_write_struct(&png, &info);
	return sink.failed == 0;
}
