// Index: Modes, Allocation, Pixels and tiles, Level updates, Drawing.
#include "vantorlib/graphics/mipmap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/cpu_features.h"
#include "vantorlib/core/log.h"
#include "vantorlib/geometry/view.h"
#include "vantorlib/graphics/blit.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/pixel_convert.h"
#include "vantorlib/math/bit_tricks.h"

// ---- Modes ----

namespace
{
// The plane pointer of a single mode bit
void *tile_plane(const raster_t &t, int mode)
{
	// Expects exactly one bit; a combination of bits gives NULL like an unknown mode, which
	// callers treat as a missing plane.
	switch (mode)
	{
	case RASTER_MODE_SRGB:
		return t.srgb;
	case RASTER_MODE_LRGB:
		return t.lrgb;
	case RASTER_MODE_FRGB:
		return t.frgb;
	case RASTER_MODE_SQRGB:
		return t.sqrgb;
	case RASTER_MODE_BUF:
		return t.buf;
	default:
		return NULL;
	}
}

// A pixel of a level: the tile and the index in it, t NULL when the pixel does not exist
struct pixel_ref_t
{
	const raster_t *t;
	size_t i;
};

// Finds the tile by division and the index by the tile's own width, because tiles at the right
// edge are narrower. In a level 1000 wide with tiles of 512, pixel (700, 20) lies in tile 1, 188
// pixels in; that tile is 488 wide, so the index is 20 * 488 + 188 = 9948.
pixel_ref_t level_pixel(const mipmap_level_t &l, int64_t x, int64_t y)
{
	if (x < 0 || y < 0 || x >= l.fulldim.x || y >= l.fulldim.y || l.tiles == NULL) return {NULL, 0};
	// 32-bit divisions: positions within a level fit
	const uint32_t ux = (uint32_t)x, uy = (uint32_t)y, tw = (uint32_t)l.tiledim.x, th = (uint32_t)l.tiledim.y;
	const uint32_t tx = ux / tw, ty = uy / th;
	const raster_t *t = &l.tiles[(size_t)ty * l.tilecount.x + tx];
	return {t, (size_t)(uy - ty * th) * t->dim.x + (ux - tx * tw)};
}

// Sums of sqrgb channels: r 10 bits, g 12 bits, b 10 bits, each the root of linear light
sqrgb_t sq_mean(const sqrgb_t *v, int n)
{
	// Channels are squared to add linear light, and halving the root divides the sum by four: four
	// reds of 100 sum to 40000, whose root 200 gives 100. The divisor stays four when n is
	// smaller, so missing pixels count as black and a single red of 100 gives 50.
	uint64_t s[3] = {0, 0, 0};
	for (int k = 0; k < n; k++)
	{
		uint64_t r = v[k] & 1023, g = (v[k] >> 10) & 4095, b = v[k] >> 22;
		s[0] += r * r;
		s[1] += g * g;
		s[2] += b * b;
	}
	// the root of a quarter of the sum of squares
	uint32_t r = (isqrt_d1i(s[0]) + 1) >> 1, g = (isqrt_d1i(s[1]) + 1) >> 1, b = (isqrt_d1i(s[2]) + 1) >> 1;
	// Four full channels give just the maximum, (2046 + 1) >> 1 = 1023; the limits keep a root
	// that comes out larger from spilling into the neighbouring channel's bits.
	r = r > 1023 ? 1023 : r;
	g = g > 4095 ? 4095 : g;
	b = b > 1023 ? 1023 : b;
	return r | (g << 10) | (b << 22);
}

// A NULL source counts as zero in all four channels, alpha included, so two opaque pixels and two
// missing ones give an alpha of 0.5.
frgb_t frgb_mean(const frgb_t *const *p)
{
	frgb_t z = {0, 0, 0, 0}, a = p[0] ? *p[0] : z, b = p[1] ? *p[1] : z, c = p[2] ? *p[2] : z, d = p[3] ? *p[3] : z;
	return {(a.r + b.r + c.r + d.r) * 0.25f, (a.g + b.g + c.g + d.g) * 0.25f, (a.b + b.b + c.b + d.b) * 0.25f,
	        (a.a + b.a + c.a + d.a) * 0.25f};
}

// One destination pixel from its four sources (pixel, right, below, below right; missing ones NULL)
void make_pixel(int mode, const mipmap_t &m, pixel_ref_t dst, const pixel_ref_t *src)
{
	// The two modes with direct code don't need the function pointers of m; every other mode goes
	// through them and writes nothing when they are not set.
	if (dst.t == NULL) return;
	if (mode == RASTER_MODE_FRGB)
	{
		const frgb_t *p[4];
		for (int k = 0; k < 4; k++) p[k] = src[k].t ? &src[k].t->frgb[src[k].i] : NULL;
		dst.t->frgb[dst.i] = frgb_mean(p);
	}
	else if (mode == RASTER_MODE_SQRGB)
	{
		sqrgb_t v[4];
		int n = 0;
		for (int k = 0; k < 4; k++)
			if (src[k].t) v[n++] = src[k].t->sqrgb[src[k].i];
		dst.t->sqrgb[dst.i] = sq_mean(v, n);
	}
	else if (m.get_pixel && m.set_pixel)
	{
		// The accumulator starts at zero and the factor is fixed at a quarter, so missing sources
		// weigh in as zeros here as well.
		__m128 sum = _mm_setzero_ps();
		for (int k = 0; k < 4; k++)
			if (src[k].t) sum = _mm_add_ps(sum, m.get_pixel(*src[k].t, src[k].i));
		m.set_pixel(*dst.t, dst.i, _mm_mul_ps(sum, _mm_set1_ps(0.25f)));
	}
}

// Pixel (x, y) of level L covers the 2 x 2 block at (2x, 2y) of level L - 1, so L must be at least
// 1. Level sizes are rounded up, so the last pixel of an odd row or column has sources outside the
// level, which are passed on as missing.
void make_level_pixel(int mode, const mipmap_t &m, int L, int64_t x, int64_t y)
{
	const mipmap_level_t &s = m.lvl[L - 1];
	pixel_ref_t src[4];
	if ((s.tiledim.x & 1) == 0 && (s.tiledim.y & 1) == 0)
	{
		// with even tiles a 2 x 2 block lies in one tile
		const pixel_ref_t p = level_pixel(s, 2 * x, 2 * y);
		// The level's edge needs its own test here, since the neighbours' indices are computed
		// from p without another lookup.
		const int right = 2 * x + 1 < s.fulldim.x, below = 2 * y + 1 < s.fulldim.y;
		const size_t w = p.t ? (size_t)p.t->dim.x : 0;
		src[0] = p;
		src[1] = {right ? p.t : NULL, p.i + 1};
		src[2] = {below ? p.t : NULL, p.i + w};
		src[3] = {right && below ? p.t : NULL, p.i + w + 1};
	}
	else
	{
		src[0] = level_pixel(s, 2 * x, 2 * y);
		src[1] = level_pixel(s, 2 * x + 1, 2 * y);
		src[2] = level_pixel(s, 2 * x, 2 * y + 1);
		src[3] = level_pixel(s, 2 * x + 1, 2 * y + 1);
	}
	make_pixel(mode, m, level_pixel(m.lvl[L], x, y), src);
}

// A level-4 pixel and the level-1 to level-3 pixels under it, level by level from the 16 x 16 block of level 0,
// when the block lies inside level 0 and the tiles are multiples of 16 (so each level's part is in one tile).
int mipmap_make_fast_pixel_lvl4(int mode, const mipmap_t &m, int64_t x4, int64_t y4)
{
	// Returns 0 before writing anything when a condition fails, and the caller then takes the
	// general way. With a level 0 of 1000 pixels across, x4 = 61 passes (62 * 16 = 992) and x4 =
	// 62 does not (1008).
	const mipmap_level_t &l0 = m.lvl[0];
	if ((mode != RASTER_MODE_FRGB && mode != RASTER_MODE_SQRGB) || m.lvl_count < 5 || (l0.tiledim.x & 15) ||
	    (l0.tiledim.y & 15) || (x4 + 1) * 16 > l0.fulldim.x || (y4 + 1) * 16 > l0.fulldim.y)
		return 0;
	// The one-tile argument holds for each level only if all five share the same tile size.
	for (int L = 1; L <= 4; L++)
	{
		const mipmap_level_t &sl = m.lvl[L - 1], &dl = m.lvl[L];
		if (sl.tiledim.x != l0.tiledim.x || sl.tiledim.y != l0.tiledim.y || dl.tiledim.x != l0.tiledim.x ||
		    dl.tiledim.y != l0.tiledim.y)
			return 0;
	}
	for (int L = 1; L <= 4; L++)
	{
		// n is the side of the block made in level L: 8, 4, 2 and 1. Each pass reads the 2n x 2n
		// block that the previous one has just written.
		const int n = 16 >> L;
		const pixel_ref_t s = level_pixel(m.lvl[L - 1], x4 * 2 * n, y4 * 2 * n),
		                  d = level_pixel(m.lvl[L], x4 * n, y4 * n);
		// The tile pointers are used untested: the bounds were checked above, and the depth-first
		// update makes sure beforehand that each level has tiles.
		const size_t ss = s.t->dim.x, ds = d.t->dim.x;
		for (int yy = 0; yy < n; yy++)
			for (int xx = 0; xx < n; xx++)
			{
				const size_t si = s.i + 2 * yy * ss + 2 * xx, di = d.i + yy * ds + xx;
				if (mode == RASTER_MODE_FRGB)
					d.t->frgb[di] = tile_pixel_sum_float(&s.t->frgb[si], ss, 0);
				else
					d.t->sqrgb[di] = tile_pixel_sum_sq(&s.t->sqrgb[si], ss, 0);
			}
	}
	return 1;
}

// Makes pixel (x, y) of level L after making its sources down to level stop + 1 (level stop is read as it is).
void make_pixel_recursively(int mode, const mipmap_t &m, int L, int64_t x, int64_t y, int stop)
{
	// The shortcut makes everything between level 0 and level 4 at once, so it fits only when
	// level 0 is the one read as it is.
	if (L == 4 && stop == 0 && mipmap_make_fast_pixel_lvl4(mode, m, x, y)) return;
	if (L - 1 > stop)
	{
		const xyi_t sd = m.lvl[L - 1].fulldim;
		for (int k = 0; k < 4; k++)
		{
			// k runs through the block as (0,0), (1,0), (0,1), (1,1). Blocks of different parents
			// don't overlap, so a walk over one level makes each pixel below it once.
			int64_t sx = 2 * x + (k & 1), sy = 2 * y + (k >> 1);
			if (sx < sd.x && sy < sd.y) make_pixel_recursively(mode, m, L - 1, sx, sy, stop);
		}
	}
	// Must come after the recursion, because it reads the pixels made there.
	make_level_pixel(mode, m, L, x, y);
}
} // namespace

// Takes a single mode bit. For another value, RASTER_MODE_BUF included, the pointers stay as they
// were, and in a freshly allocated mipmap that leaves the smaller levels at zero.
void mipmap_set_functions(mipmap_t *m, int mode)
{
	switch (mode)
	{
	case RASTER_MODE_SRGB:
		m->get_pixel = _mm_get_raster_pixel_srgb_to_ps;
		m->set_pixel = _mm_set_raster_pixel_ps_to_srgb;
		break;
	case RASTER_MODE_LRGB:
		m->get_pixel = _mm_get_raster_pixel_lrgb_to_ps;
		m->set_pixel = _mm_set_raster_pixel_ps_to_lrgb;
		break;
	case RASTER_MODE_FRGB:
		m->get_pixel = _mm_get_raster_pixel_frgb_to_ps;
		m->set_pixel = _mm_set_raster_pixel_ps_to_frgb;
		break;
	case RASTER_MODE_SQRGB:
		m->get_pixel = _mm_get_raster_pixel_sqrgb_to_ps;
		m->set_pixel = _mm_set_raster_pixel_ps_to_sqrgb;
		break;
	default:
		wrfprintf(stderr, "Invalid raster mode %d specified in mipmap_set_functions()\n", mode);
	}
}

// ---- Allocation ----

void *alloc_mipmap_level(mipmap_level_t *l, xyi_t fulldim, xyi_t tiledim, int mode)
{
	// Clearing first means that a refused level has no tiles, which the other functions recognise
	// as a missing level.
	memset(l, 0, sizeof(*l));
	const size_t elem = get_raster_mode_elem_size(mode);
	const uint64_t pixels = raster_pixel_count(fulldim);
	if (elem == 0 || fulldim.x < 0 || fulldim.y < 0 || pixels > RASTER_MAX_PIXELS || tiledim.x < 1 || tiledim.y < 1)
	{
		wrfprintf(stderr,
		          "alloc_mipmap_level(): invalid level of %d x %d pixels in tiles of %d x %d, mode %d\n",
		          fulldim.x, fulldim.y, tiledim.x, tiledim.y, mode);
		return NULL;
	}
	l->fulldim = fulldim;
	l->tiledim = tiledim;
	l->scale = xy(1., 1.);
	if (pixels == 0) return NULL;
	// Rounds up, so a partial tile counts: 1000 pixels in tiles of 512 need (1000 + 511) / 512 =
	// 2.
	l->tilecount = xyi((fulldim.x + tiledim.x - 1) / tiledim.x, (fulldim.y + tiledim.y - 1) / tiledim.y);
	const size_t ntiles = (size_t)l->tilecount.x * l->tilecount.y;
	// One zeroed block holds the pixels of all tiles, one tile after the other; free_mipmap_level
	// depends on the first tile starting at its beginning.
	uint8_t *data = (uint8_t *)calloc(pixels, elem);
	l->tiles = (raster_t *)calloc(ntiles, sizeof(raster_t));
	if (data == NULL || l->tiles == NULL)
	{
		wrfprintf(stderr, "alloc_mipmap_level(): out of memory for %d x %d pixels\n", fulldim.x, fulldim.y);
		free(data);
		free(l->tiles);
		memset(l, 0, sizeof(*l));
		return NULL;
	}
	uint8_t *p = data;
	for (int ty = 0; ty < l->tilecount.y; ty++)
		for (int tx = 0; tx < l->tilecount.x; tx++)
		{
			raster_t *t = &l->tiles[(size_t)ty * l->tilecount.x + tx];
			*t = make_raster_empty();
			// Tiles in the last column and row shrink to what remains, 1000 - 512 = 488 in the
			// example, and their rows are stored without gaps.
			t->dim = xyi(std::min(tiledim.x, fulldim.x - tx * tiledim.x),
			             std::min(tiledim.y, fulldim.y - ty * tiledim.y));
			t->as = raster_pixel_count(t->dim);
			*get_raster_buffer_for_mode_ptr(t, mode) = p;
			if (mode == RASTER_MODE_BUF) t->buf_size = t->as;
			t->borrowed = mode; // the level owns the allocation
			p += t->as * elem;
		}
	l->total_bytes = 80 * ntiles + pixels * elem;
	// p has moved past the last tile by now, so the result only tells success from failure and
	// must not be freed; pixels are reached through the tiles.
	return p;
}

void alloc_mipmap(mipmap_t *m, xyi_t tiledim, xyi_t mindim, int mode, xyi_t fulldim)
{
	memset(m, 0, sizeof(*m));
	// Levels are halved until the larger ratio of size to mindim would fall below 1. For 1000 x
	// 600 and a minimum of 4 x 4 the ratio is 250, its log2 about 7.97, which makes 8 levels, the
	// last of them 8 x 5. A minimum of 0 is treated as 1.
	const double ratio = fmax((double)fulldim.x / fmax(1., mindim.x), (double)fulldim.y / fmax(1., mindim.y));
	int count = ratio >= 2. ? (int)floor(log2(ratio)) + 1 : 1;
	if (count > 40) count = 40;
	m->lvl = (mipmap_level_t *)calloc(count, sizeof(mipmap_level_t));
	if (m->lvl == NULL) return;
	m->lvl_count = count;
	m->fulldim = fulldim;
	xyi_t dim = fulldim;
	xy_t scale = xy(1., 1.);
	m->total_bytes = 56 * (uint64_t)count;
	for (int i = 0; i < count; i++)
	{
		// A level that can't be allocated doesn't stop the loop; it stays without tiles, and
		// updates and drawing pass over it.
		alloc_mipmap_level(&m->lvl[i], dim, tiledim, mode);
		// Set after the allocation, which resets the scale.
		m->lvl[i].scale = scale;
		m->total_bytes += m->lvl[i].total_bytes;
		// Rounding up keeps the last odd column and row: 125 pixels become 63.
		dim = xyi((dim.x + 1) / 2, (dim.y + 1) / 2);
		scale = mul_xy(scale, xy(2., 2.));
	}
	mipmap_set_functions(m, mode);
}

void alloc_mipmap_defaults(mipmap_t *m, int mode, xyi_t fulldim)
{
	// Tiles of 512 are even and a multiple of 16, as the tile-wise downscale and the level-4
	// shortcut require.
	alloc_mipmap(m, xyi(512, 512), xyi(4, 4), mode, fulldim);
}

mipmap_t load_mipmap_lib(image_mem_decoder_t decoder, const char *path, int mode)
{
	mipmap_t m = {};
	raster_t r = load_image_lib(decoder, path, mode);
	int first = 0;
	// A mipmap holds one plane, so the lowest bit set in mode decides; mode 6 uses the plane of
	// bit 2.
	for (int bit : {1, 2, 4, 8, 16})
		if (mode & bit)
		{
			first = bit;
			break;
		}
	if (first && tile_plane(r, first) && raster_pixel_count(r.dim) > 0) m = raster_to_mipmap_then_free(&r, first);
	free_raster(&r);
	return m;
}

mipmap_t load_mipmap_from_http_lib(image_mem_decoder_t decoder, const char *url, int mode)
{
	wrfprintf(stderr, "Warning: noop_raster() being used instead of %s\n", "load_image_from_http");
	return mipmap_t{};
}

void free_mipmap_level(mipmap_level_t *l)
{
	if (l->tiles)
	{
		const size_t n = (size_t)l->tilecount.x * l->tilecount.y;
		void *shared = NULL;
		// Runs backwards so that shared ends up as the lowest address, the only one that free()
		// accepts.
		for (size_t i = n; i-- > 0;)
		{
			raster_t *t = &l->tiles[i];
			for (int mode : {1, 2, 4, 8, 16})
			{
				void **plane = get_raster_buffer_for_mode_ptr(t, mode);
				if (*plane == NULL) continue;
				// Done while the memory still exists, since a later allocation may get the same
				// address.
				cl_data_table_remove_entry_by_host_ptr(*plane);
				shared = *plane; // ends as the first tile's first plane: the allocation's start
				*plane = NULL;
			}
		}
		free(shared);
		free(l->tiles);
	}
	// Leaves a level without tiles, so freeing it again does nothing.
	memset(l, 0, sizeof(*l));
}

void free_mipmap(mipmap_t *m)
{
	if (m == NULL) return;
	for (int i = 0; m->lvl && i < m->lvl_count; i++) free_mipmap_level(&m->lvl[i]);
	free(m->lvl);
	memset(m, 0, sizeof(*m));
}

void free_mipmap_array(mipmap_t *m, int count)
{
	// Frees what each mipmap holds, not the array itself.
	for (int i = 0; m && i < count; i++) free_mipmap(&m[i]);
}

int remove_mipmap_levels_above_dim(mipmap_t *m, xyi_t dim)
{
	// Removed levels keep their place as empty entries, so indices and lvl_count don't change.
	// Both dimensions have to fit for a level to stay.
	for (int i = 0; i < m->lvl_count; i++)
		if (m->lvl[i].fulldim.x > dim.x || m->lvl[i].fulldim.y > dim.y)
		{
			// Has to come before the level is freed, which sets its total_bytes to 0.
			m->total_bytes -= m->lvl[i].total_bytes;
			free_mipmap_level(&m->lvl[i]);
		}
	return m->lvl_count;
}

void cl_unref_mipmap_level(mipmap_level_t *l, int mode)
{
	for (size_t i = 0; l->tiles && i < (size_t)l->tilecount.x * l->tilecount.y; i++)
		cl_data_table_remove_entry_by_host_ptr(tile_plane(l->tiles[i], mode));
}

void cl_unref_mipmap(int mode, mipmap_level_t *levels, int count)
{
	for (int i = 0; levels && i < count; i++) cl_unref_mipmap_level(&levels[i], mode);
}

// ---- Pixels and tiles ----

void *get_tile_pixel_ptr(xyi_t pos, int mode, mipmap_level_t l)
{
	// The pointer leads on to the next pixel only up to the right edge of its tile. The result is
	// NULL outside the level, for an unknown mode or for a plane the tile doesn't have.
	const size_t elem = get_raster_mode_elem_size(mode);
	pixel_ref_t p = level_pixel(l, pos.x, pos.y);
	if (elem == 0 || p.t == NULL) return NULL;
	uint8_t *plane = (uint8_t *)tile_plane(*p.t, mode);
	return plane ? plane + p.i * elem : NULL;
}

namespace
{
// Copies between a raster's plane and the level's tiles, row segment by row segment
void copy_tiles(int mode, raster_t r, mipmap_level_t l, int to_tiles)
{
	const size_t elem = get_raster_mode_elem_size(mode);
	uint8_t *rp = (uint8_t *)tile_plane(r, mode);
	if (elem == 0 || rp == NULL || l.tiles == NULL) return;
	// Only the area common to both is copied, so raster and level may differ in size; the rest of
	// the destination is left alone.
	const xyi_t dim = xyi(std::min(r.dim.x, l.fulldim.x), std::min(r.dim.y, l.fulldim.y));
	for (int ty = 0; ty < l.tilecount.y; ty++)
		for (int tx = 0; tx < l.tilecount.x; tx++)
		{
			const raster_t &t = l.tiles[(size_t)ty * l.tilecount.x + tx];
			uint8_t *tp = (uint8_t *)tile_plane(t, mode);
			const int x0 = tx * l.tiledim.x, y0 = ty * l.tiledim.y;
			// Clips the tile to the common area: with a raster 600 wide, the tile starting at 512
			// copies 88 pixels per row, and tiles further right give a negative width and are
			// skipped.
			const int w = std::min(t.dim.x, dim.x - x0);
			if (tp == NULL || w <= 0) continue;
			for (int y = 0; y < t.dim.y && y0 + y < dim.y; y++)
			{
				// Raster rows are r.dim.x apart and tile rows t.dim.x, so each needs its own
				// offset.
				uint8_t *a = rp + ((size_t)(y0 + y) * r.dim.x + x0) * elem,
				        *b = tp + (size_t)y * t.dim.x * elem;
				if (to_tiles)
					memcpy(b, a, (size_t)w * elem);
				else
					memcpy(a, b, (size_t)w * elem);
			}
		}
}
} // namespace

void copy_from_raster_to_tiles(int mode, raster_t r, mipmap_level_t l) { copy_tiles(mode, r, l, 1); }

raster_t mipmap_level_to_raster(int mode, mipmap_level_t l)
{
	raster_t r = make_raster(NULL, l.fulldim, xyi(0, 0), mode);
	copy_tiles(mode, r, l, 0);
	return r;
}

// ---- Level updates ----

frgb_t tile_pixel_sum_float(const frgb_t *p, size_t stride, int kind)
{
	// Bit 1 of kind says that the right neighbour is missing, bit 2 the one below; the diagonal
	// one needs both and is used only for kind 0. Missing pixels must not be read, as p may be the
	// last one of its tile.
	const frgb_t *q[4] = {p, (kind & 1) ? NULL : p + 1, (kind & 2) ? NULL : p + stride,
	                      kind ? NULL : p + stride + 1};
	return frgb_mean(q);
}

sqrgb_t tile_pixel_sum_sq(const sqrgb_t *p, size_t stride, int kind)
{
	sqrgb_t v[4];
	int n = 0;
	v[n++] = p[0];
	if (!(kind & 1)) v[n++] = p[1];
	if (!(kind & 2)) v[n++] = p[stride];
	if (kind == 0) v[n++] = p[stride + 1];
	return sq_mean(v, n);
}

void tile_downscale_box_2x2(int mode, mipmap_t m, mipmap_level_t src, mipmap_level_t dst)
{
	if (src.tiles == NULL || dst.tiles == NULL) return;
	if ((src.tiledim.x & 1) || (src.tiledim.y & 1) || src.tiledim.x != dst.tiledim.x ||
	    src.tiledim.y != dst.tiledim.y)
	{
		// blocks would straddle tiles: pixel by pixel through level coordinates
		mipmap_level_t lv[2] = {src, dst};
		mipmap_t mm = m;
		mm.lvl = lv;
		for (int y = 0; y < dst.fulldim.y; y++)
			for (int x = 0; x < dst.fulldim.x; x++) make_level_pixel(mode, mm, 1, x, y);
		return;
	}
	const xyi_t half = xyi(src.tiledim.x / 2, src.tiledim.y / 2);
	for (int i = 0; i < src.tilecount.y; i++)
		for (int j = 0; j < src.tilecount.x; j++)
		{
			// Four neighbouring source tiles fill the quarters of one destination tile. With tiles
			// of 512, the source tile in row 3, column 2 goes to row 1, column 1, at ox = 0 and oy
			// = 256.
			const raster_t &s = src.tiles[(size_t)i * src.tilecount.x + j];
			const raster_t &d = dst.tiles[(size_t)(i / 2) * dst.tilecount.x + j / 2];
			const int ox = (j & 1) * half.x, oy = (i & 1) * half.y;
			for (int y = 0; y < s.dim.y; y += 2)
				for (int x = 0; x < s.dim.x; x += 2)
				{
					// Full tiles have even sides here, so a neighbour is missing only at the edge
					// of the whole level.
					const int kind = (x + 1 < s.dim.x ? 0 : 1) | (y + 1 < s.dim.y ? 0 : 2);
					const size_t si = (size_t)y * s.dim.x + x,
					             di = (size_t)(oy + y / 2) * d.dim.x + ox + x / 2;
					if (mode == RASTER_MODE_FRGB)
						d.frgb[di] = tile_pixel_sum_float(&s.frgb[si], s.dim.x, kind);
					else if (mode == RASTER_MODE_SQRGB)
						d.sqrgb[di] = tile_pixel_sum_sq(&s.sqrgb[si], s.dim.x, kind);
					else
					{
						pixel_ref_t sr[4] = {{&s, si},
						                     {(kind & 1) ? NULL : &s, si + 1},
						                     {(kind & 2) ? NULL : &s, si + s.dim.x},
						                     {kind ? NULL : &s, si + s.dim.x + 1}};
						make_pixel(mode, m, {&d, di}, sr);
					}
				}
		}
}

void update_mipmap_sublevels_level_by_level(int mode, mipmap_t m)
{
	// Each level is read from the one just made, so the order must rise from first_level, whose
	// own pixels are left unchanged.
	for (int L = m.first_level + 1; L < m.lvl_count; L++) tile_downscale_box_2x2(mode, m, m.lvl[L - 1], m.lvl[L]);
}

void update_mipmap_sublevels_depth_first(int mode, mipmap_t m)
{
	if (m.lvl_count < 2) return;
	for (int L = 0; L < m.lvl_count; L++)
		if (m.lvl[L].tiles == NULL)
		{
			// a level is missing: the depth-first walk needs them all
			update_mipmap_sublevels_level_by_level(mode, m);
			return;
		}
	const int last = m.lvl_count - 1, base = m.first_level;
	const xyi_t d0 = m.lvl[base].fulldim;
	const double area = (double)d0.x * d0.y;
	// the root level: the deepest one whose aligned part of the base level leaves a fringe below 1/51
	int root = base;
	for (int d = last; d > base; d--)
	{
		// aligned is the area left when both sides are cut to multiples of 2^k. For 1000 x 600, k
		// = 4 leaves 992 * 592 = 587264 and a fringe of 12736, too much since 50 times that is
		// 636800; k = 3 leaves no fringe, so level 3 becomes the root.
		const int k = d - base;
		const double aligned = (double)((int64_t)(d0.x >> k) << k) * (double)((int64_t)(d0.y >> k) << k);
		if ((area - aligned) * 50. < aligned)
		{
			root = d;
			break;
		}
	}
	// The first walk makes all levels from base + 1 to root. The second must follow it, because it
	// reads the root level as finished; when root is still base, it does all the work alone.
	if (root > base)
		for (int y = 0; y < m.lvl[root].fulldim.y; y++)
			for (int x = 0; x < m.lvl[root].fulldim.x; x++)
				make_pixel_recursively(mode, m, root, x, y, base);
	if (last > root)
		for (int y = 0; y < m.lvl[last].fulldim.y; y++)
			for (int x = 0; x < m.lvl[last].fulldim.x; x++)
				make_pixel_recursively(mode, m, last, x, y, root);
}

void update_mipmap_sublevels_fast(int mode, mipmap_t m)
{
	// Both ways use the same averages and differ in the order of the work; a first_level other
	// than 0 always goes level by level.
	if (m.first_level == 0 && check_cpuinfo(CPU_HAS_SSSE3) && check_cpuinfo(CPU_HAS_SSE41))
		update_mipmap_sublevels_depth_first(mode, m);
	else
		update_mipmap_sublevels_level_by_level(mode, m);
}

void update_raster_to_mipmap_fast(int mode, mipmap_t m, raster_t r)
{
	if (m.lvl_count < 1) return;
	// Fills level 0 whatever first_level is; the smaller levels are stale until the call after it.
	copy_from_raster_to_tiles(mode, r, m.lvl[0]);
	update_mipmap_sublevels_fast(mode, m);
}

void raster_to_tiled_mipmaps_fast_defaults(mipmap_t *m, int mode, raster_t r)
{
	alloc_mipmap_defaults(m, mode, r.dim);
	update_raster_to_mipmap_fast(mode, *m, r);
}

mipmap_t raster_to_mipmap_then_free(raster_t *r, int mode)
{
	mipmap_t m;
	// alloc_mipmap clears m first, so it needs no initial value. The tiles hold copies of the
	// pixels, which is why the raster can be freed next.
	raster_to_tiled_mipmaps_fast_defaults(&m, mode, *r);
	free_raster(r);
	return m;
}

// ---- Drawing ----

int mipmap_pick_level(xy_t scale, mipmap_level_t *levels, int count, int min_level)
{
	if (levels == NULL || count < 1) return -1;
	// Starts from level 0 and moves on while a level's pixels are no coarser than the screen's on
	// both axes. At a scale of 0.3, 1 / 0.3 = 3.33 allows the level of scale 2 but not that of
	// scale 4, so the chosen level is drawn at 0.6.
	int pick = levels[0].tiles ? 0 : -1;
	for (int i = 1; i < count; i++)
	{
		if (levels[i].tiles == NULL) continue;
		// Levels without tiles were skipped above; an empty pick or one below min_level is
		// replaced even by a level that is too coarse.
		if ((1. / scale.x >= levels[i].scale.x && 1. / scale.y >= levels[i].scale.y) || pick < 0 ||
		    pick < min_level)
			pick = i;
		else
			break;
	}
	return pick;
}

int get_largest_mipmap_lvl_index(mipmap_level_t *levels, int count)
{
	// Sizes fall with the index, so the first level that still has tiles is the largest.
	for (int i = 0; levels && i < count; i++)
		if (levels[i].tiles) return i;
	return -1;
}

xyi_t get_largest_mipmap_lvl_dim(mipmap_level_t *levels, int count)
{
	int i = get_largest_mipmap_lvl_index(levels, count);
	return i < 0 ? xyi(0, 0) : levels[i].fulldim;
}

void blit_mipmap_level_rotated(mipmap_level_t *l, int mode, xy_t scale, xy_t pos, double angle, double cx, double cy)
{
	if (l == NULL || l->tiles == NULL) return;
	const xy_t ts = mul_xy(l->scale, scale);
	// pos is the centre of the first full-size pixel, and a level's larger pixel has its centre
	// further in. With scale 0.5 and a level scale of 4, ts is 2 and the origin moves by 1 - 0.25
	// = 0.75, which keeps all levels in register.
	const xy_t origin = sub_xy(add_xy(pos, mul_xy(ts, xy(0.5, 0.5))), mul_xy(scale, xy(0.5, 0.5)));
	for (int ty = 0; ty < l->tilecount.y; ty++)
		for (int tx = 0; tx < l->tilecount.x; tx++)
		{
			xy_t p = add_xy(origin, xy(tx * l->tiledim.x * ts.x, ty * l->tiledim.y * ts.y));
			blit_scale_rotated(&l->tiles[(size_t)ty * l->tilecount.x + tx], mode, ts, p, angle, cx, cy);
		}
}

void blit_mipmap_rotated(int mode, xy_t scale, xy_t pos, double angle, double cx, double cy, mipmap_level_t *levels,
                         int count, int min_level)
{
	int i = mipmap_pick_level(scale, levels, count, min_level);
	if (i >= 0) blit_mipmap_level_rotated(&levels[i], mode, scale, pos, angle, cx, cy);
}

rect_t *blit_mipmap_in_rect_rotated(rect_t *out, int keep_aspect, int mode, double angle, double cx, double cy,
                                    mipmap_t m, rect_t area)
{
	// The corners may come in any order; p0 becomes the smaller one and size is never negative.
	xy_t p0 = xy(fmin(area.p0.x, area.p1.x), fmin(area.p0.y, area.p1.y));
	xy_t size = xy(fabs(area.p1.x - area.p0.x), fabs(area.p1.y - area.p0.y));
	if (m.lvl_count > 0 && m.fulldim.x > 0 && m.fulldim.y > 0)
	{
		const xy_t im = xy(m.fulldim.x, m.fulldim.y);
		if (keep_aspect)
		{
			// The smaller ratio makes the whole image fit, and the space left over is split
			// evenly. A 1000 x 600 image in a 400 x 400 area gets s = 0.4, becomes 400 x 240 and
			// moves down by 80.
			const double s = fmin(size.x / im.x, size.y / im.y);
			const xy_t fitted = xy(im.x * s, im.y * s);
			p0 = add_xy(p0, mul_xy(sub_xy(size, fitted), xy(0.5, 0.5)));
			size = fitted;
		}
		const xy_t scale = xy(size.x / im.x, size.y / im.y);
		// Half a scaled pixel turns the corner into the centre of the first pixel, which the
		// drawing functions expect as pos.
		blit_mipmap_rotated(mode, scale, add_xy(p0, mul_xy(scale, xy(0.5, 0.5))), angle, cx, cy, m.lvl,
		                    m.lvl_count, 0);
	}
	// screen pixels to world coordinates through the view
	const double w = fb ? fb->w : 0, h = fb ? fb->h : 0;
	auto world = [&](xy_t p)
	{
		// Screen y grows downwards and world y upwards, hence the change of sign.
		return xy((p.x - w / 2. + 0.5) * zc.iscrscale + zc.offset_u.x,
		          -(p.y - h / 2. + 0.5) * zc.iscrscale + zc.offset_u.y);
	};
	// Gives the rectangle before rotation, shrunk to the image when keep_aspect is set; without an
	// image it is the whole area.
	if (out) *out = rect(world(p0), world(add_xy(p0, size)));
	return out;
}
