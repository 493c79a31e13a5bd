// Pixel types and the raster record: make, copy, blank and free rasters, and find their planes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vantorlib/core/vector_types.h"

// Linear light in 1.15 fixed point (32768 is 1.0), channels r, g, b, a.
typedef struct
{
	uint16_t r, g, b, a;
} lrgb_t;

// Linear light in floats, 1.0 full.
typedef struct
{
	float r, g, b, a;
} frgb_t;

// 8-bit sRGB-encoded values, memory order r, g, b, a (r is the low byte of a little-endian word).
typedef struct
{
	uint8_t r, g, b, a;
} srgb_t;

// Square roots of linear light: bits 0-9 sqrt(r) x 1023, bits 10-21 sqrt(g) x 4092, bits 22-31 sqrt(b) x 1023.
typedef uint32_t sqrgb_t;

enum
{
	RASTER_MODE_SRGB = 1,
	RASTER_MODE_LRGB = 2,
	RASTER_MODE_FRGB = 4,
	RASTER_MODE_SQRGB = 8,
	RASTER_MODE_BUF = 16,
};

// Raw buffer format codes (buf_fmt)
enum
{
	RASTER_BUF_FMT_FRGB = 0,
	RASTER_BUF_FMT_SQRGB = 1,
	RASTER_BUF_FMT_SRGB = 2,
	RASTER_BUF_FMT_LRGB = 3,
	RASTER_BUF_FMT_YUV420_8 = 10,
	RASTER_BUF_FMT_YUV420_10 = 11,
	RASTER_BUF_FMT_YUV420_12 = 12,
	RASTER_BUF_FMT_YUVJ420_8 = 15,
	RASTER_BUF_FMT_COMPRESSED = 20,
	RASTER_BUF_FMT_F1 = 31,
	RASTER_BUF_FMT_F2 = 32,
	RASTER_BUF_FMT_F3 = 33,
	RASTER_BUF_FMT_F1B = 41,
	RASTER_BUF_FMT_F2_PLANAR = 42,
	RASTER_BUF_FMT_F3_PLANAR = 43,
};

typedef struct
{
	xyi_t dim;
	lrgb_t *lrgb;
	frgb_t *frgb;
	srgb_t *srgb;
	sqrgb_t *sqrgb;
	void *buf;
	uint64_t buf_size;
	int32_t buf_fmt;
	int32_t use_frgb;    // on a screen raster: draw, clear and present the float plane
	uint64_t as;         // pixel elements the plane was allocated for (may exceed dim.x * dim.y)
	int32_t table_index; // entry in the OpenCL data table, -1 when none
	int32_t borrowed;    // mode bits of planes pointing at memory the raster does not own (texture memory):
	                     // never freed, reallocated or copied as owned
} raster_t;

// Largest pixel count a raster may be made for; larger (or negative) sizes are refused with a message, so
// that sizes read from file headers cannot overflow or under-allocate.
#define RASTER_MAX_PIXELS (1ULL << 30)

// When above 0, the most pixels the image decoders (stb_image, JPEG, TIFF) give an image (fuzzing sets it low);
// otherwise their bound comes from the file's size.
extern std::atomic<uint64_t> image_decode_pixel_limit_override;

// Bytes per element of a single mode code: 4 (srgb, sqrgb), 8 (lrgb), 16 (frgb), 1 (buf), 0 otherwise.
size_t get_raster_mode_elem_size(int mode);

// dim.x * dim.y in 64 bits; 0 when either is negative.
uint64_t raster_pixel_count(xyi_t dim);

// A raster of dim whose plane for mode adopts data, or is allocated zero-filled for as.x * as.y elements
// (dim.x * dim.y when as is (0, 0)). A size that is negative or above RASTER_MAX_PIXELS, or an allocation that
// fails, prints a message and gives an empty raster (dim (0, 0), no plane). buf_size stays 0.
raster_t make_raster(void *data, xyi_t dim, xyi_t as, int mode);
raster_t make_raster_empty(void); // all zero, table_index -1
// A float raster owning pix (dim pixels of 4 channels); empty, with pix freed, when pix is NULL or refused.
raster_t raster_from_frgb_pixels(float *pix, xyi_t dim);
raster_t noop_raster(const char *name); // placeholder for a missing raster function

// Every field copied and every present plane duplicated over dim.x * dim.y elements (buf over buf_size bytes).
// The copy's as is the count it was allocated for, its table_index is -1 (it is in no data table) and it owns
// every plane.
// A plane that cannot be duplicated is left null after a message.
raster_t copy_raster(raster_t r);

// Zeroes every present plane over dim.x * dim.y elements (buf over buf_size); with alpha non-zero then sets
// the alpha of lrgb, frgb and srgb pixels to opaque.
void blank_raster(raster_t r, int alpha);

// Removes each plane from the data table, frees it (borrowed planes are only dropped), then zeroes the whole
// record (table_index becomes 0).
void free_raster(raster_t *r);

// Removes the first present plane from the OpenCL data table without freeing it.
void cl_unref_raster(raster_t *r);

// Removes the first data table entry of the current framebuffer whose host pointer is ptr.
void cl_data_table_remove_entry_by_host_ptr(void *ptr);

// Address of the plane pointer for a single mode code (null for other codes).
void **get_raster_buffer_for_mode_ptr(raster_t *r, int mode);
// The plane pointer for the first bit set of mode, tested in the order 1, 2, 4, 8, 16.
void *get_raster_buffer_for_mode(int mode, raster_t r);
// Address of / the first present plane pointer in the order srgb, lrgb, frgb, sqrgb, buf; null if none.
void **get_raster_buffer_ptr(raster_t *r);
void *get_raster_buffer(raster_t r);
int get_raster_mode(raster_t r);           // mode code of that plane, -1 if none
size_t get_raster_buffer_size(raster_t r); // that plane's size in bytes (buf_size for buf), 0 without one
