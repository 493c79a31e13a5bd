// The mipmap file: little-endian header, level records and tiles, through the thread's I/O override functions.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/core/log.h"
#include "vantorlib/files/byte_order.h"
#include "vantorlib/files/io_override.h"
#include "vantorlib/graphics/mipmap.h"
#include "vantorlib/math/bit_tricks.h"

namespace
{
// The mode code of a tile's plane, 255 without pixels
int tile_mode(const raster_t &t)
{
	if (t.srgb) return RASTER_MODE_SRGB;
	if (t.lrgb) return RASTER_MODE_LRGB;
	if (t.frgb) return RASTER_MODE_FRGB;
	if (t.sqrgb) return RASTER_MODE_SQRGB;
	if (t.buf) return RASTER_MODE_BUF;
	return 255;
}

struct writer_t
{
	FILE *f;
	int short_write;
	void b8(uint8_t v) { short_write |= fwrite_byte8(f, v) != 1; }
	void le16(uint16_t v) { short_write |= fwrite_LE16(f, v) != 2; }
	void le32(uint32_t v) { short_write |= fwrite_LE32(f, v) != 4; }
	void bytes(const void *p, size_t n)
	{
		if (n) short_write |= fwrite_override(p, 1, n, f) != n;
	}
};

struct reader_t
{
	FILE *f;
	int short_read;
	uint64_t get(int n)
	{
		uint8_t b[4] = {0, 0, 0, 0};
		if (fread_override(b, 1, n, f) != (size_t)n) short_read = 1;
		uint64_t v = 0;
		for (int i = n - 1; i >= 0; i--) v = v << 8 | b[i];
		return v;
	}
	// Appends n bytes to data in pieces, so that memory grows only with what the stream really holds
	void append(std::vector<uint8_t> &data, uint64_t n)
	{
		while (n > 0 && !short_read)
		{
			size_t piece = n > (1u << 20) ? (1u << 20) : (size_t)n, at = data.size();
			data.resize(at + piece);
			if (fread_override(data.data() + at, 1, piece, f) != piece) short_read = 1;
			n -= piece;
		}
	}
};

struct tile_rec_t
{
	xyi_t dim;
	int mode, fmt;
	uint64_t offset, size;
};

int refuse(mipmap_t *m, const char *why)
{
	wrfprintf(stderr, "fread_mipmap(): %s\n", why);
	free_mipmap(m);
	return -1;
}
} // namespace

int fwrite_mipmap(FILE *f, mipmap_t m)
{
	writer_t w = {f, 0};
	const int count = m.lvl_count < 0 ? 0 : m.lvl_count > 255 ? 255 : m.lvl_count;
	w.b8((uint8_t)count);
	if (count > 0)
	{
		w.le32((uint32_t)m.fulldim.x);
		w.le32((uint32_t)m.fulldim.y);
		w.le32((uint32_t)m.total_bytes);
	}
	for (int i = 0; i < count && !w.short_write; i++)
	{
		const mipmap_level_t &l = m.lvl[i];
		const int ntiles = l.tiles ? l.tilecount.x * l.tilecount.y : 0;
		w.le32((uint32_t)l.fulldim.x);
		w.le32((uint32_t)l.fulldim.y);
		w.le16((uint16_t)l.tiledim.x);
		w.le16((uint16_t)l.tiledim.y);
		w.le16((uint16_t)(ntiles ? l.tilecount.x : 0));
		w.le16((uint16_t)(ntiles ? l.tilecount.y : 0));
		w.le32(float_as_u32((float)l.scale.x));
		w.le32(float_as_u32((float)l.scale.y));
		w.le32((uint32_t)(ntiles ? l.total_bytes : 0));
		for (int k = 0; k < ntiles && !w.short_write; k++)
		{
			const raster_t &t = l.tiles[k];
			const int mode = tile_mode(t);
			w.le16((uint16_t)t.dim.x);
			w.le16((uint16_t)t.dim.y);
			w.b8((uint8_t)mode);
			if (mode == RASTER_MODE_BUF)
			{
				w.b8((uint8_t)t.buf_fmt);
				w.le32((uint32_t)t.buf_size);
				w.bytes(t.buf, t.buf_size);
			}
			else if (mode != 255)
				w.bytes(*get_raster_buffer_ptr((raster_t *)&t),
				        raster_pixel_count(t.dim) * get_raster_mode_elem_size(mode));
		}
	}
	if (w.short_write)
	{
		wrfprintf(stderr, "fwrite_mipmap(): the file could not be written in full\n");
		return -1;
	}
	return 0;
}

int fread_mipmap(mipmap_t *m, FILE *f)
{
	memset(m, 0, sizeof(*m));
	reader_t r = {f, 0};
	const int count = (int)r.get(1);
	if (r.short_read) return refuse(m, "truncated header");
	if (count == 0) return 0;
	m->fulldim.x = (int32_t)r.get(4);
	m->fulldim.y = (int32_t)r.get(4);
	m->total_bytes = r.get(4);
	if (r.short_read) return refuse(m, "truncated header");
	if (m->fulldim.x < 0 || m->fulldim.y < 0 || raster_pixel_count(m->fulldim) > RASTER_MAX_PIXELS)
		return refuse(m, "image size out of range");
	m->lvl = (mipmap_level_t *)calloc(count, sizeof(mipmap_level_t));
	if (m->lvl == NULL) return refuse(m, "out of memory");
	m->lvl_count = count;

	for (int i = 0; i < count; i++)
	{
		mipmap_level_t &l = m->lvl[i];
		l.fulldim.x = (int32_t)r.get(4);
		l.fulldim.y = (int32_t)r.get(4);
		l.tiledim.x = (int32_t)r.get(2);
		l.tiledim.y = (int32_t)r.get(2);
		l.tilecount.x = (int32_t)r.get(2);
		l.tilecount.y = (int32_t)r.get(2);
		l.scale.x = u32_as_float((uint32_t)r.get(4));
		l.scale.y = u32_as_float((uint32_t)r.get(4));
		l.total_bytes = r.get(4);
		if (r.short_read) return refuse(m, "truncated level record");
		const uint64_t ntiles = (uint64_t)l.tilecount.x * l.tilecount.y;
		if (l.fulldim.x < 0 || l.fulldim.y < 0 || raster_pixel_count(l.fulldim) > RASTER_MAX_PIXELS)
			return refuse(m, "level size out of range");
		if (ntiles == 0)
		{
			l.tilecount = xyi(0, 0);
			continue;
		}
		// the tiles must cover the level exactly, each at most RASTER_MAX_PIXELS
		if (l.tiledim.x < 1 || l.tiledim.y < 1 || raster_pixel_count(l.tiledim) > RASTER_MAX_PIXELS ||
		    l.tilecount.x != ((int64_t)l.fulldim.x + l.tiledim.x - 1) / l.tiledim.x ||
		    l.tilecount.y != ((int64_t)l.fulldim.y + l.tiledim.y - 1) / l.tiledim.y)
			return refuse(m, "tile grid does not match the level");
		if (l.total_bytes < 80 * ntiles) return refuse(m, "level total smaller than its tiles");
		uint64_t room = l.total_bytes - 80 * ntiles;

		// both grow with the records actually read, never from the announced count
		std::vector<tile_rec_t> recs;
		std::vector<uint8_t> data;
		for (uint64_t k = 0; k < ntiles; k++)
		{
			recs.push_back(tile_rec_t{});
			tile_rec_t &t = recs.back();
			const int tx = (int)(k % l.tilecount.x), ty = (int)(k / l.tilecount.x);
			t.dim.x = (int32_t)r.get(2);
			t.dim.y = (int32_t)r.get(2);
			t.mode = (int)r.get(1);
			t.fmt = 0;
			t.offset = data.size();
			if (r.short_read) return refuse(m, "truncated tile");
			const xyi_t want = xyi(std::min(l.tiledim.x, l.fulldim.x - tx * l.tiledim.x),
			                       std::min(l.tiledim.y, l.fulldim.y - ty * l.tiledim.y));
			if (t.dim.x != want.x || t.dim.y != want.y)
				return refuse(m, "tile size does not match the level");
			if (t.mode == RASTER_MODE_BUF)
			{
				t.fmt = (int)r.get(1);
				t.size = r.get(4);
			}
			else if (t.mode == 255)
				t.size = 0;
			else if (t.mode == RASTER_MODE_SRGB || t.mode == RASTER_MODE_LRGB ||
			         t.mode == RASTER_MODE_FRGB || t.mode == RASTER_MODE_SQRGB)
				t.size = raster_pixel_count(t.dim) * get_raster_mode_elem_size(t.mode);
			else
				return refuse(m, "unknown tile mode");
			if (r.short_read) return refuse(m, "truncated tile");
			if (t.size > room) return refuse(m, "tiles need more bytes than the level announces");
			room -= t.size;
			r.append(data, t.size);
			if (r.short_read) return refuse(m, "truncated tile pixels");
		}

		// one allocation for the level's pixels, shared by its tiles in file order
		uint8_t *block = NULL;
		if (!data.empty())
		{
			block = (uint8_t *)malloc(data.size());
			if (block == NULL) return refuse(m, "out of memory");
			memcpy(block, data.data(), data.size());
		}
		l.tiles = (raster_t *)calloc(ntiles, sizeof(raster_t));
		if (l.tiles == NULL)
		{
			free(block);
			l.tilecount = xyi(0, 0);
			return refuse(m, "out of memory");
		}
		for (uint64_t k = 0; k < ntiles; k++)
		{
			raster_t &t = l.tiles[k];
			t = make_raster_empty();
			t.dim = recs[k].dim;
			if (recs[k].mode == 255) continue;
			// a raw buffer of 0 bytes still marks its tile as a buffer tile
			void *p = block ? block + recs[k].offset : NULL;
			*get_raster_buffer_for_mode_ptr(&t, recs[k].mode) = p;
			t.borrowed = recs[k].mode;
			if (recs[k].mode == RASTER_MODE_BUF)
			{
				t.buf_fmt = recs[k].fmt;
				t.buf_size = recs[k].size;
				t.as = recs[k].size;
			}
			else
				t.as = raster_pixel_count(t.dim);
		}
	}
	return 0;
}
