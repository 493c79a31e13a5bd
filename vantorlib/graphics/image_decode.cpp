// Image decoding into rasters: dispatch by content, plane conversions, tile grids and stubs.
//
// Sections: loading and dispatch; conversion from 8-bit, 16-bit and float pixels; conversion out of a raster;
// tile grids; stubs.

#include "vantorlib/files/raw_file.h"
#include "vantorlib/graphics/image_decode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <smmintrin.h>
#include <vector>

#include "vantorlib/core/buffer.h"
#include "vantorlib/core/cpu_features.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/files/files.h"
#include "vantorlib/graphics/fits_read.h"
#include "vantorlib/graphics/pixel_convert.h"
#include "vantorlib/graphics/tiff_read.h"
#include "vantorlib/graphics/transfer.h"
#include "vantorlib/math/fast_approx.h"

// ---- Loading and dispatch ----

raster_t load_image_lib(image_mem_decoder_t decoder, const char *path, int mode)
{
	raster_t r = make_raster_empty();
	size_t size = 0;
	uint8_t *data = path ? load_raw_file(path, &size) : NULL;
	if (data == NULL)
	{
		wrfprintf(stderr, "Could not open image %s\n", path ? path : "(null)");
		if (path == NULL) vn_set_last_error(VN_ERR_NOT_FOUND, "could not open image %s", "");
		return r; // the file reader has said why
	}
	// The result is taken from r, not from the return value, so a decoder has to fill the raster
	// it is handed.
	load_image_mem_lib(&r, decoder, data, size, mode);
	free(data);
	// A failed decode shows only as a 0 x 0 raster; the decoder's own message doesn't name the
	// path, so it is added here.
	if (r.dim.x == 0 && r.dim.y == 0) wrfprintf(stderr, "Could not open image %s\n", path);
	return r;
}

raster_t load_image_mem_lib(raster_t *r, image_mem_decoder_t decoder, const uint8_t *data, size_t size, int mode)
{
	*r = make_raster_empty();
	return decoder ? decoder(r, data, size, mode) : load_image_mem_builtin(r, data, size, mode);
}

raster_t load_image_mem_builtin(raster_t *r, const uint8_t *data, size_t size, int mode)
{
	*r = make_raster_empty();
	// TIFF and FITS are recognised by their headers first; whatever is left goes to the general
	// decoder, which therefore also receives unknown data.
	if (is_file_tiff_mem(data, size))
	{
		load_tiff_mem_raster(r, data, size);
		// The TIFF loader leaves its pixels in the float plane. The conversion derives the
		// requested planes from it and frees it when mode lacks bit 4.
		if (r->frgb) convert_image_frgb(r, r->frgb, mode);
	}
	else if (is_file_fts_mem(data, size))
	{
		load_fts_mem_raster(r, data, size);
		if (r->frgb) convert_image_frgb(r, r->frgb, mode);
	}
	else
		load_image_mem_libstb_image(r, data, size, mode);
	return *r;
}

raster_t load_image_mem_libjpeg_if_possible(raster_t *r, const uint8_t *data, size_t size, int mode)
{
	*r = make_raster_empty();
	return load_image_mem_builtin(r, data, size, mode);
}

// ---- Conversion into planes ----

// A new plane of the raster's pixel count, NULL after a message (the memory rule's words)
static void *new_plane(const raster_t *r, size_t elem)
{
	// The extra element keeps the request above zero for an empty raster, so NULL means a failed
	// allocation.
	void *p = room_calloc(raster_pixel_count(r->dim) + 1, elem, "The image's plane");
	if (p == NULL) room_said();
	return p;
}

static inline sqrgb_t pack_sqrgb(double r, double g, double b)
{
	// Red takes bits 0-9, green 10-21 and blue 22-31. Green's scale is 4 x 1023 = 4092, so 0.5
	// becomes 512 in red and 2046 in green. Inputs must lie in 0..1, or a channel would spill into
	// its neighbour.
	return (uint32_t)(r * 1023. + 0.5) | (uint32_t)(g * 4092. + 0.5) << 10 | (uint32_t)(b * 1023. + 0.5) << 22;
}

void convert_image_srgb8_fullarg(raster_t *r, srgb_t *srgb, int mode, int free_srgb)
{
	const uint64_t n = raster_pixel_count(r->dim);
	if (srgb == NULL) return;
	r->as = n;
	const uint8_t *s = (const uint8_t *)srgb;

	// When the source is already r's own plane it stays where it is, with no copy made.
	if ((mode & RASTER_MODE_SRGB) && srgb != r->srgb)
	{
		if ((r->srgb = (srgb_t *)new_plane(r, sizeof(srgb_t)))) memcpy(r->srgb, srgb, n * sizeof(srgb_t));
	}
	// An lrgb, frgb or sqrgb plane already in r is reused and must hold n pixels; a missing one is
	// allocated. If that fails, this plane is skipped and the others are still filled.
	if ((mode & RASTER_MODE_LRGB) && (r->lrgb || (r->lrgb = (lrgb_t *)new_plane(r, sizeof(lrgb_t)))))
	{
		const int32_t *t = get_lut_slrgb().lut;
		uint16_t *d = (uint16_t *)r->lrgb;
		for (uint64_t i = 0; i < n * 4; i++) d[i] = (uint16_t)t[s[i]];
	}
	if ((mode & RASTER_MODE_FRGB) && (r->frgb || (r->frgb = (frgb_t *)new_plane(r, sizeof(frgb_t)))))
	{
		const float *t = get_lut_slrgb().flut;
		float *d = (float *)r->frgb;
		for (uint64_t i = 0; i < n * 4; i++) d[i] = t[s[i]];
	}
	if ((mode & RASTER_MODE_SQRGB) && (r->sqrgb || (r->sqrgb = (sqrgb_t *)new_plane(r, sizeof(sqrgb_t)))))
	{
		// The table's values span 12 bits: green keeps them all, while red and blue drop the low
		// two, so that 4092 >> 2 = 1023 fits their 10 bits.
		const int32_t *t = get_lut_ssqrgb().lut;
		for (uint64_t i = 0; i < n; i++)
			r->sqrgb[i] = (uint32_t)t[s[4 * i]] >> 2 | (uint32_t)t[s[4 * i + 1]] << 10 |
			              ((uint32_t)t[s[4 * i + 2]] >> 2) << 22;
	}
	// Has to come last, because s may point into this very plane. A caller that passed r's own
	// plane must not use its pointer afterwards.
	if ((mode & RASTER_MODE_SRGB) == 0 && free_srgb && r->srgb)
	{
		free(r->srgb);
		r->srgb = NULL;
	}
}

void convert_image_srgb16(raster_t *r, const uint16_t *s, int mode)
{
	const uint64_t n = raster_pixel_count(r->dim);
	if (s == NULL) return;
	r->as = n;
	// Indexed directly by the 16-bit sample, so no sample needs a range check.
	const float *t = get_lut_s16lrgb().flut;

	// New planes replace r's pointers without freeing what was there, so r has to arrive with the
	// requested planes unset.
	if ((mode & RASTER_MODE_SRGB) && (r->srgb = (srgb_t *)new_plane(r, sizeof(srgb_t))))
	{
		uint8_t *d = (uint8_t *)r->srgb;
		// Keeps the high byte without rounding: 0x80FF becomes 0x80, and 0xFFFF becomes 255.
		for (uint64_t i = 0; i < n * 4; i++) d[i] = (uint8_t)(s[i] >> 8);
	}
	if ((mode & RASTER_MODE_LRGB) && (r->lrgb = (lrgb_t *)new_plane(r, sizeof(lrgb_t))))
	{
		uint16_t *d = (uint16_t *)r->lrgb;
		// In 1.15 fixed point 1.0 is 32768, which still fits 16 unsigned bits; 0.5 becomes 16384.
		// The added 0.5 rounds to nearest.
		for (uint64_t i = 0; i < n * 4; i++) d[i] = (uint16_t)(t[s[i]] * 32768.f + 0.5f);
	}
	if ((mode & RASTER_MODE_FRGB) && (r->frgb = (frgb_t *)new_plane(r, sizeof(frgb_t))))
	{
		float *d = (float *)r->frgb;
		for (uint64_t i = 0; i < n * 4; i++) d[i] = t[s[i]];
	}
	if ((mode & RASTER_MODE_SQRGB) && (r->sqrgb = (sqrgb_t *)new_plane(r, sizeof(sqrgb_t))))
	{
		// sqrgb stores square roots of linear light, so the sRGB curve is undone before the root
		// is taken.
		auto root = [](uint16_t v) { return sqrt(slrgb(v / 65535.)); };
		for (uint64_t i = 0; i < n; i++)
			r->sqrgb[i] = pack_sqrgb(root(s[4 * i]), root(s[4 * i + 1]), root(s[4 * i + 2]));
	}
}

static inline float clamp01(float x) { return x > 0.f ? (x < 1.f ? x : 1.f) : 0.f; } // NaN gives 0

// Float to sRGB bytes four channels at a time
__attribute__((target("ssse3,sse4.1"))) static void frgb_to_srgb_plane_sse41(const frgb_t *f, srgb_t *o, uint64_t n)
{
	const __m128 k255 = _mm_set1_ps(255.f);
	for (uint64_t i = 0; i < n; i++)
	{
		__m128 v = _mm_frgb_to_srgb(_mm_loadu_ps(&f[i].r));
		// Converts with rounding to nearest rather than truncation; the two packs below then
		// narrow the four integers to the four bytes of one pixel.
		__m128i q = _mm_cvtps_epi32(_mm_mul_ps(v, k255));
		q = _mm_packus_epi16(_mm_packus_epi32(q, q), q);
		const uint32_t w = (uint32_t)_mm_cvtsi128_si32(q);
		memcpy(&o[i], &w, 4);
	}
}

void convert_image_frgb(raster_t *r, frgb_t *frgb, int mode)
{
	const uint64_t n = raster_pixel_count(r->dim);
	if (frgb == NULL) return;
	r->as = n;

	if ((mode & RASTER_MODE_SRGB) && (r->srgb = (srgb_t *)new_plane(r, sizeof(srgb_t))))
	{
		// The vector version is compiled for SSE4.1 whatever the build's target, so it may run
		// only after this check; other processors take the scalar loop.
		if (check_cpuinfo(CPU_HAS_SSSE3) && check_cpuinfo(CPU_HAS_SSE41))
			frgb_to_srgb_plane_sse41(frgb, r->srgb, n);
		else
			for (uint64_t i = 0; i < n; i++) r->srgb[i] = frgb_to_srgb(frgb[i]);
	}
	if ((mode & RASTER_MODE_LRGB) && (r->lrgb = (lrgb_t *)new_plane(r, sizeof(lrgb_t))))
	{
		const float *s = (const float *)frgb;
		uint16_t *d = (uint16_t *)r->lrgb;
		// Float pixels may exceed 1, and without the clamp 2.5 would give 81920, which does not
		// fit 16 bits.
		for (uint64_t i = 0; i < n * 4; i++) d[i] = (uint16_t)(clamp01(s[i]) * 32768.f + 0.5f);
	}
	// Copies only a foreign buffer; r's own float plane already is the result.
	if ((mode & RASTER_MODE_FRGB) && frgb != r->frgb)
	{
		if ((r->frgb = (frgb_t *)new_plane(r, sizeof(frgb_t)))) memcpy(r->frgb, frgb, n * sizeof(frgb_t));
	}
	if ((mode & RASTER_MODE_SQRGB) && (r->sqrgb = (sqrgb_t *)new_plane(r, sizeof(sqrgb_t))))
	{
		for (uint64_t i = 0; i < n; i++) r->sqrgb[i] = frgb_to_sqrgb(frgb[i]);
	}
	// Runs after the other conversions because frgb may be this plane, and they read from it. The
	// caller's pointer to it is then no longer valid.
	if ((mode & RASTER_MODE_FRGB) == 0 && r->frgb)
	{
		free(r->frgb);
		r->frgb = NULL;
	}
}

// ---- Conversion out of a raster ----

void convert_image_to_srgb(srgb_t *out, raster_t r)
{
	const uint64_t n = raster_pixel_count(r.dim);
	// The pixel getter picks the source plane for each pixel, so this works for whichever plane
	// the raster has.
	for (uint64_t i = 0; i < n; i++) out[i] = get_raster_pixel_in_srgb(i, r);
}

void convert_image_to_frgb(frgb_t *out, raster_t r)
{
	const uint64_t n = raster_pixel_count(r.dim);
	for (uint64_t i = 0; i < n; i++) out[i] = get_raster_pixel_in_frgb(i, r);
}

static inline uint16_t encode16(double linear)
{
	// The comparison order sends NaN to 0, as in clamp01. The clamp keeps the scaled result within
	// 0..65535.
	const double x = linear > 0. ? (linear < 1. ? linear : 1.) : 0.;
	return (uint16_t)(lsrgb(x) * 65535. + 0.5);
}

void convert_image_to_srgb16(raster_t r, uint16_t *out, int mode, int channels)
{
	const uint64_t n = raster_pixel_count(r.dim);
	// Every plane supplies at most four values per pixel, so other channel counts are refused and
	// out stays untouched.
	if (out == NULL || channels < 1 || channels > 4) return;
	for (uint64_t i = 0; i < n; i++)
	{
		uint16_t *o = &out[i * channels];
		// A selected plane that the raster lacks is skipped; with none present, out keeps its old
		// contents.
		if ((mode & RASTER_MODE_SRGB) && r.srgb)
		{
			const uint8_t *p = (const uint8_t *)&r.srgb[i];
			// Multiplying by 257 repeats the byte in both halves, so 0x80 becomes 0x8080 and 255
			// reaches exactly 65535.
			for (int c = 0; c < channels; c++) o[c] = (uint16_t)(p[c] * 257);
		}
		if ((mode & RASTER_MODE_LRGB) && r.lrgb)
		{
			const uint16_t *p = (const uint16_t *)&r.lrgb[i];
			for (int c = 0; c < channels; c++) o[c] = encode16(p[c] / 32768.);
		}
		if ((mode & RASTER_MODE_FRGB) && r.frgb)
		{
			const float *p = (const float *)&r.frgb[i];
			for (int c = 0; c < channels; c++) o[c] = encode16(p[c]);
		}
		if ((mode & RASTER_MODE_SQRGB) && r.sqrgb)
		{
			const sqrgb_t v = r.sqrgb[i];
			// Squaring undoes the stored root, each channel being divided by its own full scale.
			// The format holds no alpha, so the fourth value is 1.
			const double lin[4] = {(double)(v & 1023) * (v & 1023) / (1023. * 1023.),
			                       (double)((v >> 10) & 4095) * ((v >> 10) & 4095) / (4092. * 4092.),
			                       (double)(v >> 22) * (v >> 22) / (1023. * 1023.), 1.};
			for (int c = 0; c < channels; c++)
			{
				// Green's 12 bits can hold up to 4095, above its full scale of 4092; its square
				// would exceed 1 and overflow the 16-bit result.
				const double x = lin[c] < 1. ? lin[c] : 1.;
				o[c] = (uint16_t)(x * 65535. + 0.5);
			}
		}
	}
}

// ---- Tile grids ----

raster_t load_file_tiles_to_raster(raster_t *r, const char *folder, const char *name_format, int column_first, int mode)
{
	*r = make_raster_empty();
	const size_t elem = get_raster_mode_elem_size(mode);
	// The copying below works on one plane with one element size, so a mode without an element
	// size is refused.
	if (folder == NULL || name_format == NULL || elem == 0 || mode == RASTER_MODE_BUF) return *r;

	auto tile_path = [&](int row, int col) -> char *
	{
		char name[1024];
		if (column_first)
			snprintf(name, sizeof name, name_format, col, row);
		else
			snprintf(name, sizeof name, name_format, row, col);
		// The path is allocated anew on each call, and whoever calls tile_path frees it.
		return append_name_to_path(NULL, folder, name);
	};
	auto readable = [&](int row, int col)
	{
		char *p = tile_path(row, col);
		const int ok = p && check_file_is_readable(p);
		free(p);
		return ok;
	};

	// Rows while their first tile exists, each row's tiles while they exist
	int rows = 0, cols = 0;
	// The first gap ends a row, and a missing first tile ends the grid, so tiles beyond a gap are
	// not found. With rows of 3 and 5 tiles, cols becomes 5.
	while (readable(rows, 0))
	{
		int c = 1;
		while (readable(rows, c)) c++;
		cols = c > cols ? c : cols;
		rows++;
	}
	if (rows == 0) return *r;

	std::vector<raster_t> tiles((size_t)rows * cols);
	std::vector<int64_t> row_y(rows + 1, 0);
	int64_t width = 0;
	for (int y = 0; y < rows; y++)
	{
		int64_t row_w = 0, row_h = 0;
		for (int x = 0; x < cols; x++)
		{
			char *p = tile_path(y, x);
			// Short rows are tried up to cols as well; a missing or undecodable tile comes back as
			// 0 x 0 and adds nothing to the sums.
			raster_t t = load_image_lib(NULL, p, mode);
			free(p);
			tiles[(size_t)y * cols + x] = t;
			// Summed in 64 bits, so many wide tiles cannot overflow before the total is checked
			// against the 32-bit limit.
			row_w += t.dim.x;
			row_h = t.dim.y > row_h ? t.dim.y : row_h;
		}
		width = row_w > width ? row_w : width;
		// row_y[y] is the top of row y and the last entry the total height: rows 100 and 80 high
		// give 0, 100, 180.
		row_y[y + 1] = row_y[y] + row_h;
	}

	// One set of sums places the tiles and sizes the raster
	if (width <= 0x7FFFFFFF && row_y[rows] <= 0x7FFFFFFF)
		*r = make_raster(NULL, {(int32_t)width, (int32_t)row_y[rows]}, {0, 0}, mode);
	// For an oversized grid or a failed allocation there is no destination plane; the loop below
	// still runs, copying nothing, to free the tiles.
	uint8_t *dst = (uint8_t *)get_raster_buffer_for_mode(mode, *r);
	for (int y = 0; y < rows; y++)
	{
		int64_t x0 = 0;
		for (int x = 0; x < cols; x++)
		{
			raster_t *t = &tiles[(size_t)y * cols + x];
			// NULL for a tile that failed to load, which is then skipped.
			const uint8_t *src = (const uint8_t *)get_raster_buffer_for_mode(mode, *t);
			if (dst && src)
				for (int64_t ty = 0; ty < t->dim.y; ty++)
					memcpy(dst + ((row_y[y] + ty) * r->dim.x + x0) * elem,
					       src + ty * t->dim.x * elem, t->dim.x * elem);
			// Tiles follow one another by their own widths, not on a fixed grid, and the width is
			// read before the tile is freed.
			x0 += t->dim.x;
			free_raster(t);
		}
	}
	return *r;
}

// ---- Stubs ----

raster_t load_image_from_http_lib(image_mem_decoder_t decoder, const char *url, int mode)
{
	return noop_raster("load_image_from_http");
}

raster_t take_desktop_screenshot(void) { return make_raster_empty(); }

void win_reorder_screenshot_pixels(raster_t *r)
{
	if (r == NULL || r->srgb == NULL) return;
	// 64-bit sizes keep w * h and the row offsets below from overflowing.
	const int64_t w = r->dim.x, h = r->dim.y;
	for (int64_t i = 0; i < w * h; i++)
	{
		const uint8_t t = r->srgb[i].r;
		r->srgb[i].r = r->srgb[i].b;
		r->srgb[i].b = t;
	}
	// Holds one row while a pair is exchanged, so the flip needs no second image.
	std::vector<srgb_t> row(w);
	// Stops at half the height, as going further would swap the rows back. With h = 5, rows 0 and
	// 4 and rows 1 and 3 change places, and row 2 stays.
	for (int64_t y = 0; y < h / 2; y++)
	{
		srgb_t *a = &r->srgb[y * w], *b = &r->srgb[(h - 1 - y) * w];
		memcpy(row.data(), a, w * sizeof(srgb_t));
		memcpy(a, b, w * sizeof(srgb_t));
		memcpy(b, row.data(), w * sizeof(srgb_t));
	}
}
