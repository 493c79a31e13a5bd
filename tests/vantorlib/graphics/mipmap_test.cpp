/*
 * Checks tiled image pyramids from allocation to file and screen. Levels are allocated and filled
 * through get_tile_pixel_ptr(), the smaller ones are computed from level 0, and the results are
 * compared by pixel position, so tile addresses don't matter. The file tests pass a mipmap through
 * memory streams, then damage the bytes and expect a refusal. The drawing test compares a mipmap
 * with its file copy on the same frame. Sublevels must be updated after level 0 is filled and
 * before they are compared, written or drawn.
 */
#include "vantorlib/graphics/mipmap.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "draw_test_helpers.h"
#include "vantorlib/geometry/view.h"

namespace
{
// Level 0 filled with random pixels of the mode
void fill_random(mipmap_t &m, int mode, unsigned seed)
{
	// The same seed, mode and size give the same pixels whatever the tiling, since the loop
	// follows image coordinates. A failed ASSERT here leaves this helper but not the calling test.
	std::mt19937 rng(seed);
	const mipmap_level_t &l = m.lvl[0];
	for (int y = 0; y < l.fulldim.y; y++)
		for (int x = 0; x < l.fulldim.x; x++)
		{
			void *p = get_tile_pixel_ptr(xyi(x, y), mode, l);
			ASSERT_NE(p, nullptr);
			if (mode == RASTER_MODE_FRGB)
			{
				// Floats are drawn between 0 and 1, because random bytes could form a NaN or an
				// infinity.
				std::uniform_real_distribution<float> u(0.f, 1.f);
				*(frgb_t *)p = {u(rng), u(rng), u(rng), u(rng)};
			}
			else
			{
				uint8_t *b = (uint8_t *)p;
				for (size_t k = 0; k < get_raster_mode_elem_size(mode); k++) b[k] = (uint8_t)rng();
				if (mode == RASTER_MODE_LRGB)
					for (int k = 0; k < 4; k++) ((uint16_t *)p)[k] &= 0x7FFF;
			}
		}
}

// Every pixel of every level equal, byte for byte
void expect_same_levels(const mipmap_t &a, const mipmap_t &b, int mode)
{
	// The counts and sizes are asserted first, since the loops below use a's dimensions to index b
	// as well.
	ASSERT_EQ(a.lvl_count, b.lvl_count);
	const size_t elem = get_raster_mode_elem_size(mode);
	for (int L = 0; L < a.lvl_count; L++)
	{
		ASSERT_EQ(a.lvl[L].fulldim.x, b.lvl[L].fulldim.x);
		ASSERT_EQ(a.lvl[L].fulldim.y, b.lvl[L].fulldim.y);
		for (int y = 0; y < a.lvl[L].fulldim.y; y++)
			for (int x = 0; x < a.lvl[L].fulldim.x; x++)
				ASSERT_EQ(memcmp(get_tile_pixel_ptr(xyi(x, y), mode, a.lvl[L]),
				                 get_tile_pixel_ptr(xyi(x, y), mode, b.lvl[L]), elem),
				          0)
				    << "level " << L << " at " << x << "," << y;
	}
}

std::vector<uint8_t> write_to_bytes(const mipmap_t &m)
{
	char *data = NULL;
	size_t size = 0;
	FILE *f = open_memstream(&data, &size);
	EXPECT_EQ(fwrite_mipmap(f, m), 0);
	// Closing flushes the stream and settles data and size, so they are read after this; the
	// buffer is then ours to free.
	fclose(f);
	std::vector<uint8_t> v(data, data + size);
	free(data);
	return v;
}

// Returns what fread_mipmap() returns. The bytes are taken by value because fmemopen() wants a
// writable pointer, and an empty input is read from /dev/null because fmemopen() may reject a size
// of 0.
int read_from_bytes(mipmap_t *m, std::vector<uint8_t> bytes)
{
	if (bytes.empty()) bytes.reserve(1);
	FILE *f = bytes.empty() ? fopen("/dev/null", "rb") : fmemopen(bytes.data(), bytes.size(), "rb");
	int ret = fread_mipmap(m, f);
	fclose(f);
	return ret;
}
} // namespace

TEST(Mipmap, LevelTable)
{
	mipmap_t m;
	alloc_mipmap_defaults(&m, RASTER_MODE_FRGB, xyi(1000, 600));
	// Each level halves the one before and rounds up: 125 x 75 gives 63 x 38, then 32 x 19. The
	// table ends at 8 x 5, before 4 x 3.
	ASSERT_EQ(m.lvl_count, 8);
	const xyi_t dims[8] = {{1000, 600}, {500, 300}, {250, 150}, {125, 75}, {63, 38}, {32, 19}, {16, 10}, {8, 5}};
	// The mipmap's total counts 56 bytes for each level on top of that level's own total.
	uint64_t total = 56 * 8;
	for (int i = 0; i < 8; i++)
	{
		EXPECT_EQ(m.lvl[i].fulldim.x, dims[i].x) << i;
		EXPECT_EQ(m.lvl[i].fulldim.y, dims[i].y) << i;
		EXPECT_EQ(m.lvl[i].scale.x, ldexp(1., i));
		total += m.lvl[i].total_bytes;
	}
	EXPECT_EQ(m.total_bytes, total);
	EXPECT_EQ(m.lvl[0].tilecount.x, 2);
	EXPECT_EQ(m.lvl[0].tilecount.y, 2);
	// Tiles are 512 x 512 and cut at the edges, so the bottom right one is 1000 - 512 = 488 by 600
	// - 512 = 88.
	EXPECT_EQ(m.lvl[0].tiles[3].dim.x, 488);
	EXPECT_EQ(m.lvl[0].tiles[3].dim.y, 88);
	// 80 bytes for each of 4 tile records, then 16 bytes for each pixel: 9600320 in all.
	EXPECT_EQ(m.lvl[0].total_bytes, 80u * 4 + 1000u * 600 * 16);
	// tiles are consecutive portions of one allocation
	EXPECT_EQ(m.lvl[0].tiles[1].frgb, m.lvl[0].tiles[0].frgb + 512 * 512);
	EXPECT_EQ(get_tile_pixel_ptr(xyi(999, 599), RASTER_MODE_FRGB, m.lvl[0]), m.lvl[0].tiles[3].frgb + 488 * 88 - 1);
	// A column equal to the width is already outside, and asking for a mode the tiles don't hold
	// also gives null.
	EXPECT_EQ(get_tile_pixel_ptr(xyi(1000, 0), RASTER_MODE_FRGB, m.lvl[0]), nullptr);
	EXPECT_EQ(get_tile_pixel_ptr(xyi(0, 0), RASTER_MODE_SRGB, m.lvl[0]), nullptr);

	// picking and trimming
	EXPECT_EQ(mipmap_pick_level(xy(0.3, 0.3), m.lvl, m.lvl_count, 0), 1);
	// At full size level 0 is enough, but a last argument of 2 moves the choice to level 2. A tiny
	// scale stops at the last level, 7.
	EXPECT_EQ(mipmap_pick_level(xy(1., 1.), m.lvl, m.lvl_count, 0), 0);
	EXPECT_EQ(mipmap_pick_level(xy(1., 1.), m.lvl, m.lvl_count, 2), 2);
	EXPECT_EQ(mipmap_pick_level(xy(0.001, 0.001), m.lvl, m.lvl_count, 0), 7);
	// Level 0 loses its pixels but keeps its place in the table, so the count stays 8 and the
	// indices don't shift. Picking then has to skip the emptied level.
	EXPECT_EQ(remove_mipmap_levels_above_dim(&m, xyi(600, 400)), 8);
	EXPECT_EQ(get_largest_mipmap_lvl_index(m.lvl, m.lvl_count), 1);
	EXPECT_EQ(get_largest_mipmap_lvl_dim(m.lvl, m.lvl_count).x, 500);
	EXPECT_EQ(m.total_bytes, total - (80u * 4 + 1000u * 600 * 16));
	EXPECT_EQ(mipmap_pick_level(xy(1., 1.), m.lvl, m.lvl_count, 0), 1);
	free_mipmap(&m);
	EXPECT_EQ(m.lvl, nullptr);

	alloc_mipmap_defaults(&m, RASTER_MODE_SQRGB, xyi(3, 3));
	EXPECT_EQ(m.lvl_count, 1);
	free_mipmap(&m);
	testing::internal::CaptureStderr();
	mipmap_set_functions(&m, 3);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "Invalid raster mode 3 specified in mipmap_set_functions()\n");
}

TEST(Mipmap, OddEdgesDarken)
{
	// a 3 x 3 level of ones: the next level has 1, a half for pairs and a quarter for the single corner pixel
	for (int mode : {RASTER_MODE_FRGB, RASTER_MODE_SQRGB})
	{
		mipmap_t m;
		alloc_mipmap(&m, xyi(4, 4), xyi(1, 1), mode, xyi(3, 3));
		ASSERT_EQ(m.lvl_count, 2);
		for (int y = 0; y < 3; y++)
			for (int x = 0; x < 3; x++)
				if (mode == RASTER_MODE_FRGB)
					*(frgb_t *)get_tile_pixel_ptr(xyi(x, y), mode, m.lvl[0]) = {1, 1, 1, 1};
				else
					*(sqrgb_t *)get_tile_pixel_ptr(xyi(x, y), mode, m.lvl[0]) =
					    1023 | 4092 << 10 | 1023u << 22;
		update_mipmap_sublevels_level_by_level(mode, m);
		// Reads the first channel as linear light. The packed mode holds square roots in 10, 12
		// and 10 bits, so a half is stored near 0.7071 * 1023 = 723, and (723 / 1023)^2 = 0.4995
		// falls within the tolerance.
		auto lin = [&](int x, int y)
		{
			void *p = get_tile_pixel_ptr(xyi(x, y), mode, m.lvl[1]);
			if (mode == RASTER_MODE_FRGB) return (double)((frgb_t *)p)->r;
			double s = (*(sqrgb_t *)p & 1023) / 1023.;
			return s * s;
		};
		EXPECT_NEAR(lin(0, 0), 1., 1e-3);
		EXPECT_NEAR(lin(1, 0), 0.5, 2e-3);
		EXPECT_NEAR(lin(0, 1), 0.5, 2e-3);
		EXPECT_NEAR(lin(1, 1), 0.25, 2e-3);
		free_mipmap(&m);
	}
}

// The depth-first and the level-by-level updates give the same pixels, whatever the sizes and tiles.
TEST(Mipmap, UpdatesAgree)
{
	// The sizes mix tall and wide images, images smaller than a tile, tiles that aren't square and
	// odd dimensions, so that partial tiles and unpaired edges occur.
	struct
	{
		int mode;
		xyi_t dim, tile;
	} cases[] = {
	    {RASTER_MODE_FRGB, {1031, 517}, {64, 64}},   {RASTER_MODE_FRGB, {77, 1029}, {512, 512}},
	    {RASTER_MODE_SQRGB, {1023, 999}, {128, 32}}, {RASTER_MODE_SQRGB, {5, 3}, {2, 2}},
	    {RASTER_MODE_SRGB, {301, 203}, {64, 64}},    {RASTER_MODE_LRGB, {129, 257}, {32, 64}},
	    {RASTER_MODE_FRGB, {45, 39}, {7, 5}}, // odd tiles: pixel by pixel
	};
	unsigned seed = 1;
	for (auto &c : cases)
	{
		mipmap_t a, b;
		alloc_mipmap(&a, c.tile, xyi(1, 1), c.mode, c.dim);
		alloc_mipmap(&b, c.tile, xyi(1, 1), c.mode, c.dim);
		fill_random(a, c.mode, seed);
		// The seed is advanced after this call, so a and b start from identical pixels and the
		// next case gets new ones.
		fill_random(b, c.mode, seed++);
		update_mipmap_sublevels_level_by_level(c.mode, a);
		update_mipmap_sublevels_depth_first(c.mode, b);
		expect_same_levels(a, b, c.mode);
		free_mipmap(&a);
		free_mipmap(&b);
	}
}

TEST(Mipmap, RasterRoundTripAndValues)
{
	raster_t r = make_raster(NULL, xyi(600, 530), xyi(0, 0), RASTER_MODE_FRGB);
	// Red follows the column and blue the row, so a swapped or shifted pixel shows up in the
	// comparison.
	for (size_t i = 0; i < 600 * 530; i++)
		r.frgb[i] = {(float)(i % 600) / 600.f, 0.5f, (float)(i / 600) / 530.f, 1.f};
	// The conversion below frees r, so the expected values have to come from a copy.
	raster_t copy = copy_raster(r);
	mipmap_t m = raster_to_mipmap_then_free(&r, RASTER_MODE_FRGB);
	EXPECT_EQ(r.frgb, nullptr);
	raster_t back = mipmap_level_to_raster(RASTER_MODE_FRGB, m.lvl[0]);
	EXPECT_EQ(memcmp(back.frgb, copy.frgb, 600 * 530 * sizeof(frgb_t)), 0);
	// level 1 pixel (300, 200) is the mean of its four sources
	frgb_t *p = (frgb_t *)get_tile_pixel_ptr(xyi(255, 200), RASTER_MODE_FRGB, m.lvl[1]);
	// Columns 2 * 255 = 510 and 511 of rows 2 * 200 = 400 and 401 are the sources.
	frgb_t s[4] = {copy.frgb[400 * 600 + 510], copy.frgb[400 * 600 + 511], copy.frgb[401 * 600 + 510],
	               copy.frgb[401 * 600 + 511]};
	EXPECT_FLOAT_EQ(p->r, (s[0].r + s[1].r + s[2].r + s[3].r) * 0.25f);
	EXPECT_FLOAT_EQ(p->b, (s[0].b + s[1].b + s[2].b + s[3].b) * 0.25f);
	free_raster(&back);
	free_raster(&copy);
	free_mipmap(&m);
}

TEST(MipmapFile, RoundTrip)
{
	for (int mode : {RASTER_MODE_FRGB, RASTER_MODE_SQRGB, RASTER_MODE_SRGB})
	{
		mipmap_t m;
		alloc_mipmap(&m, xyi(64, 32), xyi(4, 4), mode, xyi(150, 70));
		fill_random(m, mode, 7);
		update_mipmap_sublevels_fast(mode, m);
		std::vector<uint8_t> bytes = write_to_bytes(m);
		mipmap_t r;
		ASSERT_EQ(read_from_bytes(&r, bytes), 0);
		EXPECT_EQ(r.fulldim.x, 150);
		EXPECT_EQ(r.total_bytes, m.total_bytes);
		for (int L = 0; L < m.lvl_count; L++)
		{
			EXPECT_EQ(r.lvl[L].tilecount.x, m.lvl[L].tilecount.x);
			EXPECT_EQ(r.lvl[L].tiledim.y, m.lvl[L].tiledim.y);
			EXPECT_EQ(r.lvl[L].scale.x, m.lvl[L].scale.x);
			EXPECT_EQ(r.lvl[L].total_bytes, m.lvl[L].total_bytes);
			EXPECT_NE(get_raster_buffer_for_mode(mode, r.lvl[L].tiles[0]), nullptr);
		}
		expect_same_levels(m, r, mode);
		free_mipmap(&r);
		free_mipmap(&m);
	}
	// level count 0: an empty mipmap
	mipmap_t e;
	// The input is a single zero byte, and the level count is the first byte of the file.
	EXPECT_EQ(read_from_bytes(&e, {0}), 0);
	EXPECT_EQ(e.lvl_count, 0);
	// an emptied level is written as such and read back empty
	mipmap_t m;
	alloc_mipmap(&m, xyi(16, 16), xyi(4, 4), RASTER_MODE_FRGB, xyi(40, 20));
	// 40 x 20 is too wide for 30 x 30 and is emptied; the next level, 20 x 10, stays.
	remove_mipmap_levels_above_dim(&m, xyi(30, 30));
	std::vector<uint8_t> bytes = write_to_bytes(m);
	ASSERT_EQ(read_from_bytes(&e, bytes), 0);
	EXPECT_EQ(e.lvl[0].tiles, nullptr);
	EXPECT_NE(e.lvl[1].tiles, nullptr);
	free_mipmap(&e);
	free_mipmap(&m);
}

TEST(MipmapFile, DamagedFilesRefused)
{
	mipmap_t m;
	alloc_mipmap(&m, xyi(8, 8), xyi(2, 2), RASTER_MODE_SQRGB, xyi(19, 11));
	fill_random(m, RASTER_MODE_SQRGB, 3);
	update_mipmap_sublevels_fast(RASTER_MODE_SQRGB, m);
	const std::vector<uint8_t> good = write_to_bytes(m);
	free_mipmap(&m);
	testing::internal::CaptureStderr();
	// Tries each proper prefix, from no bytes to one short of the whole. A refusal must leave lvl
	// null, so there is nothing to free.
	for (size_t len = 0; len < good.size(); len++)
	{
		mipmap_t r;
		EXPECT_EQ(read_from_bytes(&r, std::vector<uint8_t>(good.begin(), good.begin() + len)), -1) << len;
		EXPECT_EQ(r.lvl, nullptr);
	}
	// inflated fields of the first level record (at 13) and its first tile (at 41)
	struct
	{
		// Byte offset, field width and new value of one edit. Level 0 is 19 x 11 in 8 x 8 tiles,
		// so it has 6 records of 80 bytes and 836 bytes of pixels: a total of 580 covers the
		// records but not the pixels, and 100 not even the records.
		size_t at;
		int bytes;
		uint32_t value;
	} edits[] = {
	    {1, 4, 0x7FFFFFFF},    // image width
	    {13, 4, 0x40000000},   // level width
	    {13, 4, 20},           // level width no longer matching the tiles
	    {21, 2, 0},            // tile width 0
	    {25, 2, 60000},        // tiles across
	    {37, 4, 80 * 6 + 100}, // level total smaller than its pixels
	    {37, 4, 100},          // level total smaller than its tile records
	    {41, 2, 9},            // tile width above the nominal
	    {45, 1, 16},           // a raw buffer whose size runs past the level
	    {45, 1, 3},            // unknown mode
	    {0, 1, 200},           // more levels than the file holds
	};
	for (auto &e : edits)
	{
		std::vector<uint8_t> bad = good;
		// Stores the value low byte first: 580 becomes 0x44, 0x02, 0, 0.
		for (int k = 0; k < e.bytes; k++) bad[e.at + k] = (uint8_t)(e.value >> (8 * k));
		mipmap_t r;
		EXPECT_EQ(read_from_bytes(&r, bad), -1) << e.at << " " << e.value;
	}
	// a level of width 2^31 - 2 and height 0 that still claims its tiles
	std::vector<uint8_t> wide = good;
	// With height 0 the area is 0, so a check of the pixel count alone wouldn't catch the width.
	// That width is also so near the int limit that adding 7 to round up to whole tiles would pass
	// it.
	const uint8_t w[8] = {0xFE, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
	memcpy(&wide[13], w, 8);
	mipmap_t r;
	EXPECT_EQ(read_from_bytes(&r, wide), -1);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("fread_mipmap(): tiles need more bytes than the level announces"), std::string::npos);

	// a stream that takes only part of the file
	alloc_mipmap(&m, xyi(8, 8), xyi(2, 2), RASTER_MODE_SQRGB, xyi(19, 11));
	char small[64];
	FILE *f = fmemopen(small, sizeof small, "wb");
	// Without buffering, the full stream fails inside fwrite_mipmap() and not later in fclose(),
	// where its return value couldn't show it.
	setvbuf(f, NULL, _IONBF, 0);
	testing::internal::CaptureStderr();
	EXPECT_EQ(fwrite_mipmap(f, m), -1);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("fwrite_mipmap(): "), std::string::npos);
	fclose(f);
	free_mipmap(&m);
}

class MipmapDraw : public DrawFrame
{
};

// A mipmap drawn, and the same mipmap written, read back and drawn, give the same screen.
TEST_F(MipmapDraw, FileCopyDrawsAlike)
{
	mipmap_t m;
	alloc_mipmap(&m, xyi(16, 16), xyi(2, 2), RASTER_MODE_FRGB, xyi(50, 40));
	fill_random(m, RASTER_MODE_FRGB, 11);
	update_mipmap_sublevels_fast(RASTER_MODE_FRGB, m);
	mipmap_t r;
	ASSERT_EQ(read_from_bytes(&r, write_to_bytes(m)), 0);
	for (xy_t scale : {xy(0.5, 0.5), xy(0.3, 0.3)})
	{
		std::vector<std::vector<lrgb_t>> shots;
		for (mipmap_t *mm : {&m, &r})
		{
			// Both draws start from the same cleared frame, and the pixels are copied out because
			// the next draw reuses it.
			blank_raster(frame.r, 0);
			blit_mipmap_rotated(RASTER_MODE_FRGB, scale, xy(1, 1), 0., 0., 0., mm->lvl, mm->lvl_count, 0);
			shots.emplace_back(frame.r.lrgb, frame.r.lrgb + w * h);
		}
		EXPECT_EQ(memcmp(shots[0].data(), shots[1].data(), w * h * sizeof(lrgb_t)), 0);
		// Two blank frames would also compare equal, so some pixels must have been drawn.
		size_t lit = 0;
		for (const lrgb_t &p : shots[0]) lit += p.r != 0;
		EXPECT_GT(lit, 100u);
	}
	// fitted into a box keeping the aspect ratio: 50 x 40 into 32 x 20 is 25 x 20, centred
	zoom_t saved = zc;
	zc.iscrscale = 0.5;
	zc.offset_u = xy(0., 0.);
	rect_t box;
	blit_mipmap_in_rect_rotated(&box, 1, RASTER_MODE_FRGB, 0., 0., 0., r, rect(xy(0, 4), xy(32, 24)));
	// The smaller of 32 / 50 and 20 / 40 is 0.5, which gives 25 x 20 pixels; the scale of 0.5 then
	// makes the width 12.5.
	EXPECT_DOUBLE_EQ(box.p1.x - box.p0.x, 25. * 0.5);
	// The spare 32 - 25 = 7 columns are split into 3.5 on each side. Measured from a centre at
	// (16, 14), with half a pixel added, x is -6 and y is 4.75; y changes sign because rows run
	// downwards.
	EXPECT_DOUBLE_EQ(box.p0.x, (3.5 - 16. + 0.5) * 0.5);
	EXPECT_DOUBLE_EQ(box.p0.y, -(4. - 14. + 0.5) * 0.5);
	// Puts the saved state back, so the scale and offset set for this check don't outlast it.
	zc = saved;
	free_mipmap(&r);
	free_mipmap(&m);
}
