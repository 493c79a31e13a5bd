// Image files into rasters: decoding by content (TIFF, FITS, JPEG, and stb_image for PNG, BMP, GIF, PSD, PIC,
// PNM, HDR, TGA), conversion of decoded pixels into the planes a set of raster-mode bits asks for, conversions
// out of a raster, rasters assembled from a grid of tile files, and stubs for network loading and screen capture.
//
// Mode bits: 1 sRGB, 2 lrgb_t, 4 frgb_t, 8 sqrgb_t plane. A decoder fills exactly the planes of the bits set; a
// file that cannot be read or decoded gives a raster of size (0, 0) after a message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/graphics/image_stb.h"
#include "vantorlib/graphics/raster.h"

// The formats load_image_mem_builtin decodes (it tells them apart by content, whatever the file's name), with the
// lower-case extensions their files usually have. Other formats (EXR among them) fail to decode.
struct image_format_t
{
	const char *name;
	const char *extensions[4]; // NULL after the last
};
inline constexpr image_format_t image_decoded_formats[] = {
    {"TIFF", {"tif", "tiff"}},
    {"FITS", {"fits", "fts", "fit"}},
    {"JPEG", {"jpg", "jpeg"}},
    {"PNG", {"png"}},
    {"BMP", {"bmp"}},
    {"GIF", {"gif"}},
    {"PSD", {"psd"}},
    {"PIC", {"pic"}},
    {"PNM", {"pnm", "pbm", "pgm", "ppm"}},
    {"HDR", {"hdr"}},
    {"TGA", {"tga"}},
};

// A decoder of a file held in memory: fills r (zeroed first by the caller) and returns it.
typedef raster_t (*image_mem_decoder_t)(raster_t *r, const uint8_t *data, size_t size, int mode);

// Reads the whole file and decodes it with decoder, or load_image_mem_builtin when decoder is NULL. A file that
// cannot be read, or that decodes to 0 x 0, prints "Could not open image %s\n".
raster_t load_image_lib(image_mem_decoder_t decoder, const char *path, int mode);
raster_t load_image_mem_lib(raster_t *r, image_mem_decoder_t decoder, const uint8_t *data, size_t size, int mode);
// By content: a TIFF header, a FITS "SIMPLE  =" header, else load_image_mem_libstb_image.
raster_t load_image_mem_builtin(raster_t *r, const uint8_t *data, size_t size, int mode);
// load_image_mem_libstb_image (image_stb.h): JPEG through libjpeg, the rest through stb_image.
// The JPEG entry point of the loader, a decoder for load_image_lib: r zero-filled, then load_image_mem_builtin
// whatever the format (JPEG goes to libjpeg there, found by check_data_is_jpeg in image_jpeg.h).
raster_t load_image_mem_libjpeg_if_possible(raster_t *r, const uint8_t *data, size_t size, int mode);

// Fill the planes of mode from pixels of r->dim. srgb may be r's own sRGB plane; with free_srgb set and bit 1
// clear, r's sRGB plane is freed afterwards. frgb may be r's own float plane, which is freed when bit 4 is clear.
void convert_image_srgb8_fullarg(raster_t *r, srgb_t *srgb, int mode, int free_srgb);
void convert_image_srgb16(raster_t *r, const uint16_t *srgb16, int mode);
void convert_image_frgb(raster_t *r, frgb_t *frgb, int mode);

// Every pixel of r, from its first present plane, into out (dim.x * dim.y elements).
void convert_image_to_srgb(srgb_t *out, raster_t r);
void convert_image_to_frgb(frgb_t *out, raster_t r);
// channels 16-bit values per pixel (of r, g, b, a) from the planes of mode, each later bit overwriting: sRGB bytes
// x 257, lrgb and frgb through the sRGB curve x 65535, sqrgb as linear values x 65535.
void convert_image_to_srgb16(raster_t r, uint16_t *out, int mode, int channels);

// A raster of the single mode from tiles named by name_format (two integer conversions: column and row with
// column_first set, else row and column) in folder. Tiles of a row lie side by side, each row under the tallest
// tile of the row above; the raster spans the widest row and the sum of row heights.
raster_t load_file_tiles_to_raster(raster_t *r, const char *folder, const char *name_format, int column_first,
                                   int mode);

// Not available here: a message and a zeroed raster.
raster_t load_image_from_http_lib(image_mem_decoder_t decoder, const char *url, int mode);
raster_t take_desktop_screenshot(void);
// In the sRGB plane: swaps bytes 0 and 2 of every pixel and turns the image upside down.
void win_reorder_screenshot_pixels(raster_t *r);
