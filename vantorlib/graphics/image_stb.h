// The stb_image and stb_image_write implementations (compiled here only) and the functions built on them:
// decoding of PNG, BMP, GIF, PSD, PIC, PNM, HDR and TGA (JPEG through libjpeg), and 8-bit PNG, JPEG and BMP
// writing through a temporary file renamed over the target (PNG through libpng).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/graphics/raster.h"

// Fills the planes of mode (raster-mode bits) from a file in memory; r->dim stays (0, 0) after a message when it
// cannot be decoded or describes more pixels than a raster (or the file's size) can hold.
raster_t load_image_mem_libstb_image(raster_t *r, const uint8_t *data, size_t size, int mode);

// The rows of an image whose header gives stb_image the height h, its data beginning with the n bytes of head: a
// BMP stores a top-down image under its height negated.
int64_t stb_header_rows(const uint8_t *head, size_t n, int h);

// Writes the raster's sRGB plane as four channels by the lower-cased extension of path: "png", "jpg" or "jpeg"
// (quality 1 to 100), "bmp". 1 on success; 0 after a message for another extension, a raster without an sRGB
// plane or too large for the format, or a failed write (an existing file is then left as it was).
int save_image_srgb_libstb(const char *path, int quality, raster_t r);
// The same for a w x h image whose row y row(ctx, y, scratch) gives (w pixels, in scratch or elsewhere), grey
// (r = g = b) when grey is set: a PNG is written row by row, a JPEG and a BMP from a block of the rows (of one channel
// for a grey JPEG), which a refusal of the memory rule leaves unwritten after a message.
typedef const srgb_t *(*srgb_row_fn)(void *ctx, int y, srgb_t *scratch);
int save_image_srgb_rows_libstb(const char *path, int quality, int w, int h, srgb_row_fn row, void *ctx, int grey);

// stb_image's own decode of a file in memory into w * h RGBA pixels (free with free()), for comparisons.
uint8_t *stb_image_decode_rgba8(const uint8_t *data, size_t size, int *w, int *h);
