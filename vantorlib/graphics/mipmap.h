// Tiled mipmaps: an image held as a pyramid of levels, each halving the one above with a 2 x 2 box filter in
// linear light (pixels beyond an odd edge count as 0), each level cut into tiles of at most 512 x 512 pixels
// that share one pixel allocation (owned through the first tile that has pixels). Also the level choice and
// drawing at a zoom, and the little-endian mipmap file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <emmintrin.h>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/image_decode.h"
#include "vantorlib/graphics/raster.h"

typedef struct
{
	raster_t *tiles;      // row-major tile order
	xyi_t fulldim;        // the level's size in pixels
	xyi_t tiledim;        // nominal tile size; the last column and row are cropped
	xyi_t tilecount;      // ceil(size / tile size) per axis
	xy_t scale;           // level-0 pixels per pixel of this level
	uint64_t total_bytes; // 80 per tile plus the pixel bytes
} mipmap_level_t;

typedef __m128 (*mipmap_get_pixel_t)(raster_t r, size_t index);
typedef void (*mipmap_set_pixel_t)(raster_t r, size_t index, __m128 v);

typedef struct
{
	mipmap_level_t *lvl;
	int32_t lvl_count;
	int32_t first_level; // the level the lower ones are rebuilt from
	xyi_t fulldim;
	uint64_t total_bytes; // 56 per level plus the levels' bytes
	mipmap_get_pixel_t get_pixel;
	mipmap_set_pixel_t set_pixel;
} mipmap_t;

void mipmap_set_functions(mipmap_t *m, int mode);

// ---- Allocation ----
void alloc_mipmap(mipmap_t *m, xyi_t tiledim, xyi_t mindim, int mode, xyi_t fulldim);
void alloc_mipmap_defaults(mipmap_t *m, int mode, xyi_t fulldim); // 512 x 512 tiles, levels down to 4 x 4
// One zero-filled allocation for the level's pixels, cut into tiles; returns the end of the allocation (NULL
// when it cannot be made, after a message, the level then empty).
void *alloc_mipmap_level(mipmap_level_t *l, xyi_t fulldim, xyi_t tiledim, int mode);
mipmap_t load_mipmap_lib(image_mem_decoder_t decoder, const char *path, int mode);
mipmap_t load_mipmap_from_http_lib(image_mem_decoder_t decoder, const char *url, int mode); // not available
void free_mipmap_level(mipmap_level_t *l);
void free_mipmap(mipmap_t *m);
void free_mipmap_array(mipmap_t *m, int count);
int remove_mipmap_levels_above_dim(mipmap_t *m, xyi_t dim); // returns lvl_count
void cl_unref_mipmap_level(mipmap_level_t *l, int mode);
void cl_unref_mipmap(int mode, mipmap_level_t *levels, int count);

// ---- Pixels and tiles ----
void *get_tile_pixel_ptr(xyi_t pos, int mode, mipmap_level_t l); // NULL outside or for another mode
void copy_from_raster_to_tiles(int mode, raster_t r, mipmap_level_t l);
raster_t mipmap_level_to_raster(int mode, mipmap_level_t l);

// ---- Levels below first_level ----
// Depth-first when first_level is 0 and the processor has SSSE3 and SSE4.1, else level by level.
void update_mipmap_sublevels_fast(int mode, mipmap_t m);
void update_mipmap_sublevels_level_by_level(int mode, mipmap_t m); // tile_downscale_box_2x2 per level
void update_mipmap_sublevels_depth_first(int mode, mipmap_t m);    // recursive pixel making from level 0
void update_raster_to_mipmap_fast(int mode, mipmap_t m, raster_t r);
void raster_to_tiled_mipmaps_fast_defaults(mipmap_t *m, int mode, raster_t r);
mipmap_t raster_to_mipmap_then_free(raster_t *r, int mode);
// One level from the one above: each 2 x 2 block of each source tile makes a pixel of its destination tile.
void tile_downscale_box_2x2(int mode, mipmap_t m, mipmap_level_t src, mipmap_level_t dst);
// The 2 x 2 sum of the pixels that exist (kind 0 all four, 1 no right neighbour, 2 no lower one, 3 alone) times
// 0.25; p points at the top-left pixel, stride in pixels.
frgb_t tile_pixel_sum_float(const frgb_t *p, size_t stride, int kind);
sqrgb_t tile_pixel_sum_sq(const sqrgb_t *p, size_t stride, int kind);

// ---- Drawing ----
int mipmap_pick_level(xy_t scale, mipmap_level_t *levels, int count, int min_level); // -1 for none
int get_largest_mipmap_lvl_index(mipmap_level_t *levels, int count);
xyi_t get_largest_mipmap_lvl_dim(mipmap_level_t *levels, int count);
void blit_mipmap_level_rotated(mipmap_level_t *l, int mode, xy_t scale, xy_t pos, double angle, double cx, double cy);
void blit_mipmap_rotated(int mode, xy_t scale, xy_t pos, double angle, double cx, double cy, mipmap_level_t *levels,
                         int count, int min_level);
rect_t *blit_mipmap_in_rect_rotated(rect_t *out, int keep_aspect, int mode, double angle, double cx, double cy,
                                    mipmap_t m, rect_t area);

// ---- File ----
// 0 on success; -1 after a message when a write falls short.
int fwrite_mipmap(FILE *f, mipmap_t m);
// 0 on success; -1 after a message for a truncated or inconsistent file, *m then empty. Every size is checked
// before use and allocations grow only with the data actually read.
int fread_mipmap(mipmap_t *m, FILE *f);
