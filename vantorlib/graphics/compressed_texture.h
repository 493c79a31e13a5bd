// The compressed texture format: square blocks (optionally overlapping through a separable window, odd block rows
// shifted sideways), each holding two colours on the lightness scale and either an index per pixel mixing them
// or a straight soft edge (angle, offset, sharpness) along which they mix through the erfr ramp. A compressed
// texture is a raster_t with the stream in buf (buf_fmt RASTER_BUF_FMT_COMPRESSED).
//
// Stream: LE16 block size, LE16 bits per block (informative), byte window count n, n LE floats, bytes stagger,
// colour bits, index bits, and when index bits is 0 angle, offset and sharpness bits; then the blocks' fields,
// most significant bit first, without padding. A block: 2 x 3 colour fields, angle, offset, sharpness, then
// (index mode) b^2 indices row by row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/buffer.h"
#include "vantorlib/graphics/raster.h"

typedef struct
{
	int32_t block_size;     // b, pixels per side
	int32_t block_step;     // b - wind_count (derived)
	int32_t bits_per_block; // 6 colour + angle + offset + sharpness + b^2 index bits (derived)
	int32_t odd_row_offset; // -b/2 with stagger, else 0 (derived)
	int32_t stagger;
	int32_t wind_count;                    // overlap of neighbouring blocks in pixels, below b
	float *wind_samples;                   // wind_count window samples
	double block_centre_x, block_centre_y; // (b - 1) / 2 (derived)
	int32_t colour_bits, angle_bits, offset_bits, sharpness_bits, index_bits;
} compression_param_t;

void calc_compression_param1(compression_param_t *p); // fills the derived fields
// The b x b block window W[i][j] = w[i] w[j], newly allocated (free()); all 1 without window samples.
float *make_windowing_block(const compression_param_t *p);
// Each channel quantised to the colour bits: int(v (2^h - 1) + 0.5), limited to the field
void make_compr_rgb(int32_t *r, int32_t *g, int32_t *b, frgb_t rg, float blue, const compression_param_t *p);
uint32_t bits_to_mask(int n); // 2^n - 1
double bits_to_mul(int n);    // 2^n - 1
// Order by the fourth component, NaN first
int cmp_frgb_alpha(const void *a, const void *b);
// Append the low n bytes of value, least significant first / one byte (nothing for a NULL buffer)
void bufwrite_LEupto64(buffer_t *s, uint64_t value, int n);
void bufwrite_byte8(buffer_t *s, uint8_t byte);

// Encodes the raster's pixels (params NULL: 8 x 8 blocks, stagger, 8 colour bits, 3 index bits). Invalid
// parameters give an empty raster after a message.
raster_t frgb_to_compressed_texture(const compression_param_t *params, raster_t r);
// Decodes into a new float raster of the texture's size (alpha 0). A stream that is malformed or shorter than
// its blocks need gives an empty raster after a message; nothing is read beyond buf_size.
raster_t compressed_texture_to_frgb(raster_t texture);

#include "vantorlib/graphics/mipmap.h"

// A tiled mipmap of the raster (512 x 512 tiles, levels down to 4 x 4, in the given raster mode) whose tiles are
// all compressed with the default parameters; levels wider or taller than max_dim ((0, 0): no limit) are left
// empty. Each level's streams share one allocation. Frees the raster.
mipmap_t raster_to_mipmap_compr_then_free(raster_t *r, int mode, xyi_t max_dim);
