/*
 * Checks the block compressor by encoding small generated images, looking at the stream bytes and
 * decoding them again. The helpers build float images, wrap raw bytes as a compressed raster and
 * measure the error of a decoded picture. Two kinds of block are covered: one stores an index for
 * each pixel, the other, chosen by zero index bits, describes an edge. Shortened and faulty
 * streams must give a raster without pixels, and a compressed mipmap must survive being written
 * and read back.
 */
#include "vantorlib/graphics/compressed_texture.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "vantorlib/graphics/colour.h"

namespace
{
// Fills the image row by row from a plain function pointer, so only lambdas without captures can
// be passed. The caller frees the raster.
raster_t frgb_image(xyi_t dim, frgb_t (*f)(int x, int y))
{
	raster_t r = make_raster(NULL, dim, xyi(0, 0), RASTER_MODE_FRGB);
	for (int y = 0; y < dim.y; y++)
		for (int x = 0; x < dim.x; x++) r.frgb[(size_t)y * dim.x + x] = f(x, y);
	return r;
}

// Scaled for 64x64, where each channel spans exactly 0 to 1. Smaller images only see the dark
// corner of it.
frgb_t gradient(int x, int y) { return {x / 63.f, y / 63.f, (x + y) / 126.f, 1.f}; }

// Peak value is 1 and the mean is over 3 * n colour samples, without alpha. Both rasters must be
// float images of the same size, as only the size of a is read. Identical images divide by zero
// and give infinity, which still passes a greater-than check.
double psnr(raster_t a, raster_t b)
{
	double se = 0.;
	size_t n = (size_t)a.dim.x * a.dim.y;
	for (size_t i = 0; i < n; i++)
	{
		frgb_t p = a.frgb[i], q = b.frgb[i];
		se += (p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b);
	}
	return 10. * log10(3. * n / se);
}

// The raster only borrows the vector's memory: the vector must outlive it and it must never go to
// free_raster(). The dimensions come from the caller, separately from the bytes.
raster_t stream_raster(const std::vector<uint8_t> &bytes, xyi_t dim)
{
	raster_t t = make_raster_empty();
	t.dim = dim;
	t.buf = (void *)bytes.data();
	t.buf_size = bytes.size();
	t.buf_fmt = RASTER_BUF_FMT_COMPRESSED;
	return t;
}

// Takes a copy, so the raster can be freed while the bytes are cut up.
std::vector<uint8_t> stream_bytes(raster_t t)
{
	const uint8_t *p = (const uint8_t *)t.buf;
	return std::vector<uint8_t>(p, p + t.buf_size);
}

// Leaving index_bits at 0 is what selects edge mode. The three widths after colour_bits then
// describe the edge stored in each block.
compression_param_t edge_params()
{
	compression_param_t p = {};
	p.block_size = 8;
	p.stagger = 1;
	p.colour_bits = 8;
	p.angle_bits = 6;
	p.offset_bits = 2;
	p.sharpness_bits = 3;
	return p;
}
} // namespace

TEST(CompressedTexture, DefaultHeaderAndBlockGrid)
{
	raster_t src = frgb_image(xyi(16, 16), gradient);
	raster_t t = frgb_to_compressed_texture(NULL, src);
	// Each block holds two colours of 3 * 8 bits and 64 indices of 3 bits: 48 + 192 = 240 bits, or
	// 30 bytes. A plain grid would need 4 blocks; the staggered row needs a third one to cover 16
	// pixels, so 8 + 5 * 30 = 158.
	ASSERT_EQ(t.buf_size, 158u); // 8 header bytes, 5 blocks of 240 bits
	EXPECT_EQ(t.as, 158u);
	EXPECT_EQ(t.buf_fmt, RASTER_BUF_FMT_COMPRESSED);
	EXPECT_EQ(t.dim.x, 16);
	const uint8_t head[8] = {0x08, 0x00, 0xF0, 0x00, 0x00, 0x01, 0x08, 0x03};
	EXPECT_EQ(memcmp(t.buf, head, 8), 0);
	free_raster(&t);
	free_raster(&src);

	raster_t one = frgb_image(xyi(8, 8), gradient);
	t = frgb_to_compressed_texture(NULL, one);
	EXPECT_EQ(t.buf_size, 8u + 30u);
	free_raster(&t);
	free_raster(&one);
}

TEST(CompressedTexture, UniformImageRoundTrips)
{
	// One size that fits a block exactly, one that is not a multiple of it, and one smaller than a
	// block.
	for (xyi_t dim : {xyi(8, 8), xyi(13, 7), xyi(1, 1)})
	{
		raster_t src = frgb_image(dim, [](int, int) { return frgb_t{0.3f, 0.05f, 0.8f, 1.f}; });
		raster_t t = frgb_to_compressed_texture(NULL, src);
		raster_t out = compressed_texture_to_frgb(t);
		ASSERT_EQ(out.dim.x, dim.x);
		ASSERT_NE(out.frgb, nullptr);
		// every pixel is the colour within the quantisation of the lightness scale; alpha stays 0
		const float want[3] = {0.3f, 0.05f, 0.8f};
		for (size_t i = 0; i < (size_t)dim.x * dim.y; i++)
		{
			const float got[3] = {out.frgb[i].r, out.frgb[i].g, out.frgb[i].b};
			for (int c = 0; c < 3; c++)
			{
				double L = linear_to_Lab_L(want[c]);
				// Colours are stored as 8-bit steps of lightness, so the error can be half a step,
				// 0.5 / 255. The curve to linear gets steeper upwards, so the half step above the
				// value gives the larger bound and serves for both sides.
				EXPECT_NEAR(got[c], want[c], Lab_L_to_linear(L + 0.5 / 255.) - want[c])
				    << dim.x << " " << c;
			}
			EXPECT_EQ(out.frgb[i].a, 0.f);
		}
		free_raster(&out);
		free_raster(&t);
		free_raster(&src);
	}
}

TEST(CompressedTexture, IndicesSelectTheColours)
{
	// left half black, right half white: indices 0 and 7
	raster_t src = frgb_image(xyi(8, 8),
	                          [](int x, int) {
		                          return x < 4 ? frgb_t{0, 0, 0, 1} : frgb_t{1, 1, 1, 1};
	                          });
	raster_t t = frgb_to_compressed_texture(NULL, src);
	const uint8_t *s = (const uint8_t *)t.buf;
	// first row's indices follow the header and the 48 colour bits: 000 000 000 000 111 111 111 111
	EXPECT_EQ(s[8 + 6], 0x00);
	// Twelve zero bits fill byte 6 and the high half of byte 7, then twelve ones follow. Reading
	// 0x0F here fixes the bit order: earlier indices go into the higher bits.
	EXPECT_EQ(s[8 + 7], 0x0F);
	EXPECT_EQ(s[8 + 8], 0xFF);
	raster_t out = compressed_texture_to_frgb(t);
	EXPECT_EQ(out.frgb[0].r, 0.f);
	EXPECT_NEAR(out.frgb[7].g, 1.f, 1e-6);
	free_raster(&out);
	free_raster(&t);
	free_raster(&src);
}

TEST(CompressedTexture, GradientQuality)
{
	raster_t src = frgb_image(xyi(64, 64), gradient);
	raster_t t = frgb_to_compressed_texture(NULL, src);
	raster_t out = compressed_texture_to_frgb(t);
	// 30 dB on a peak of 1 means a mean squared error below 0.001.
	EXPECT_GT(psnr(src, out), 30.);
	free_raster(&out);
	free_raster(&t);

	// edge mode on a soft vertical edge: both sides keep their colours
	compression_param_t p = edge_params();
	raster_t edge = frgb_image(xyi(32, 16),
	                           [](int x, int)
	                           {
		                           // The edge is centred between pixels 15 and 16. Columns 2 and
		                           // 29 are 13.5 pixels away, where erf(6.75) is 1 for all
		                           // practical purposes, so they must decode to nearly pure black
		                           // and white.
		                           float v = (float)(0.5 * erf((x - 15.5) / 2.) + 0.5);
		                           return frgb_t{v, v, v, 1.f};
	                           });
	t = frgb_to_compressed_texture(&p, edge);
	ASSERT_GT(t.buf_size, 11u);
	EXPECT_EQ(((const uint8_t *)t.buf)[7], 0); // index bits 0, then the edge field widths
	EXPECT_EQ(((const uint8_t *)t.buf)[8], 6);
	out = compressed_texture_to_frgb(t);
	ASSERT_NE(out.frgb, nullptr);
	EXPECT_LT(out.frgb[8 * 32 + 2].r, 0.05f);
	EXPECT_GT(out.frgb[8 * 32 + 29].r, 0.95f);
	// Close to the edge only the direction of the slope is required, not exact values.
	EXPECT_LT(out.frgb[8 * 32 + 14].r, out.frgb[8 * 32 + 17].r);
	free_raster(&out);
	free_raster(&t);
	free_raster(&edge);
	free_raster(&src);
}

TEST(CompressedTexture, WindowedBlocks)
{
	float samples[2] = {0.25f, 0.75f};
	compression_param_t p = {};
	p.block_size = 8;
	p.wind_count = 2;
	// Only the pointer is stored here, so the array has to stay alive for as long as p is used.
	p.wind_samples = samples;
	p.colour_bits = 6;
	p.index_bits = 2;
	float *W = make_windowing_block(&p);
	ASSERT_NE(W, nullptr);
	// The window is the product of a row and a column weight, with the samples mirrored at the far
	// side: the corner is 0.25 * 0.25, and row 1, column 7 is 0.75 * 0.25. Pixels outside the two
	// border rows and columns weigh 1.
	EXPECT_EQ(W[0], 0.0625f);
	EXPECT_EQ(W[1 * 8 + 7], 0.75f * 0.25f);
	EXPECT_EQ(W[3 * 8 + 4], 1.f);
	free(W);
	calc_compression_param1(&p);
	// Neighbouring blocks overlap by the window, so the step is 8 - 2 = 6. The bits are 2 colours
	// * 3 channels * 6 = 36, plus 64 pixels * 2 = 128, and the centre of pixels 0 to 7 is 3.5.
	EXPECT_EQ(p.block_step, 6);
	EXPECT_EQ(p.bits_per_block, 36 + 128);
	EXPECT_EQ(p.odd_row_offset, 0);
	EXPECT_EQ(p.block_centre_x, 3.5);

	raster_t src = frgb_image(xyi(20, 9), gradient);
	raster_t t = frgb_to_compressed_texture(&p, src);
	raster_t out = compressed_texture_to_frgb(t);
	// Only the round trip itself is required here; the picture quality is not measured.
	ASSERT_NE(out.frgb, nullptr);
	free_raster(&out);
	free_raster(&t);
	free_raster(&src);
}

TEST(CompressedTexture, HelpersAndSortOrder)
{
	EXPECT_EQ(bits_to_mask(3), 7u);
	// Full width is a case of its own, because shifting a 32-bit value by 32 is undefined in C and
	// C++.
	EXPECT_EQ(bits_to_mask(32), 0xFFFFFFFFu);
	EXPECT_EQ(bits_to_mul(8), 255.);
	frgb_t nan = {0, 0, 0, NAN}, lo = {0, 0, 0, 0.1f}, hi = {0, 0, 0, 0.9f};
	// NaN sorts before every number. Plain comparisons are all false for NaN and would make it
	// equal to everything, which is no consistent order for a sort.
	EXPECT_EQ(cmp_frgb_alpha(&nan, &lo), -1);
	EXPECT_EQ(cmp_frgb_alpha(&lo, &nan), 1);
	EXPECT_EQ(cmp_frgb_alpha(&lo, &hi), -1);
	EXPECT_EQ(cmp_frgb_alpha(&hi, &hi), 0);
	compression_param_t p = {};
	p.colour_bits = 8;
	int32_t r, g, b;
	make_compr_rgb(&r, &g, &b, frgb_t{0.5f, 1.7f, 0, 0}, -0.2f, &p);
	// 0.5 * 255 = 127.5 rounds up to 128.
	EXPECT_EQ(r, 128);
	EXPECT_EQ(g, 255); // limited to the field
	EXPECT_EQ(b, 0);
	buffer_t s = {};
	// Only the low three bytes are written, lowest first, so 0x01 and 0x02 are dropped.
	bufwrite_LEupto64(&s, 0x0102030405ULL, 3);
	bufwrite_byte8(&s, 0xAB);
	ASSERT_EQ(s.len, 4u);
	EXPECT_EQ((uint8_t)s.buf[0], 0x05);
	EXPECT_EQ((uint8_t)s.buf[2], 0x03);
	EXPECT_EQ((uint8_t)s.buf[3], 0xAB);
	free_buf(&s);
	// A NULL buffer must be accepted without a crash.
	bufwrite_byte8(NULL, 1);
}

TEST(CompressedTexture, DamagedStreamsRefused)
{
	raster_t src = frgb_image(xyi(19, 11), gradient);
	compression_param_t ep = edge_params();
	for (const compression_param_t *p : {(const compression_param_t *)NULL, (const compression_param_t *)&ep})
	{
		raster_t t = frgb_to_compressed_texture(p, src);
		std::vector<uint8_t> good = stream_bytes(t);
		free_raster(&t);
		testing::internal::CaptureStderr();
		// Every possible length short of the full one is tried, including 0 and cuts inside the
		// header.
		for (size_t len = 0; len < good.size(); len++)
		{
			// copied so that ASan sees any read past the shortened end
			std::vector<uint8_t> cut(good.begin(), good.begin() + len);
			raster_t out = compressed_texture_to_frgb(stream_raster(cut, src.dim));
			EXPECT_EQ(out.frgb, nullptr) << len;
			free_raster(&out);
		}
		EXPECT_NE(testing::internal::GetCapturedStderr().find("compressed_texture_to_frgb(): "),
		          std::string::npos);
		// The uncut bytes still decode, which shows that the refusals above come from the missing
		// length alone.
		raster_t whole = compressed_texture_to_frgb(stream_raster(good, src.dim));
		EXPECT_NE(whole.frgb, nullptr);
		free_raster(&whole);
	}
	free_raster(&src);

	// header faults: block size 0, window count not below it, no colour bits, edge mode without angle bits
	const std::vector<std::vector<uint8_t>> bad = {
	    {0, 0, 0, 0, 0, 1, 8, 3, 0, 0, 0, 0},
	    {2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 8, 3, 0, 0},
	    {8, 0, 0, 0, 0, 1, 0, 3, 0, 0, 0, 0},
	    {8, 0, 0, 0, 0, 1, 8, 0, 0, 0, 3, 0, 0, 0},
	};
	testing::internal::CaptureStderr();
	for (const auto &s : bad)
	{
		// The streams are longer than their headers and the image is a single pixel, so that the
		// header fields are what gets refused.
		raster_t out = compressed_texture_to_frgb(stream_raster(s, xyi(1, 1)));
		EXPECT_EQ(out.frgb, nullptr);
		free_raster(&out);
	}
	raster_t none = make_raster_empty();
	// Dimensions without any buffer must be refused like a damaged stream.
	none.dim = xyi(4, 4);
	raster_t out = compressed_texture_to_frgb(none);
	EXPECT_EQ(out.frgb, nullptr);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("block size below 1"), std::string::npos);
	EXPECT_NE(err.find("window count not below the block size"), std::string::npos);
}

TEST(CompressedTexture, CompressedMipmapThroughFile)
{
	raster_t src = frgb_image(xyi(100, 80), [](int x, int y) { return frgb_t{x / 99.f, y / 79.f, 0.5f, 1.f}; });
	// The conversion frees its source, so the comparison needs its own copy. That copy is handed
	// over in turn further down and is therefore not freed here.
	raster_t keep = copy_raster(src);
	mipmap_t m = raster_to_mipmap_compr_then_free(&src, RASTER_MODE_FRGB, xyi(0, 0));
	EXPECT_EQ(src.frgb, nullptr);
	ASSERT_EQ(m.lvl_count, 5);
	ASSERT_NE(m.lvl[0].tiles, nullptr);
	const raster_t &t0 = m.lvl[0].tiles[0];
	EXPECT_EQ(t0.buf_fmt, RASTER_BUF_FMT_COMPRESSED);
	EXPECT_EQ(t0.dim.x, 100);
	raster_t dec = compressed_texture_to_frgb(t0);
	EXPECT_GT(psnr(keep, dec), 30.);

	// written and read back, the streams are the same
	char *data = NULL;
	size_t size = 0;
	FILE *f = open_memstream(&data, &size);
	ASSERT_EQ(fwrite_mipmap(f, m), 0);
	// With open_memstream() the pointer and size are only valid after a flush or close, so the
	// stream has to be closed before the data is read. The buffer then belongs to the caller.
	fclose(f);
	f = fmemopen(data, size, "rb");
	mipmap_t r;
	ASSERT_EQ(fread_mipmap(&r, f), 0);
	fclose(f);
	free(data);
	for (int L = 0; L < m.lvl_count; L++)
	{
		const raster_t &a = m.lvl[L].tiles[0], &b = r.lvl[L].tiles[0];
		ASSERT_EQ(a.buf_size, b.buf_size);
		EXPECT_EQ(b.buf_fmt, RASTER_BUF_FMT_COMPRESSED);
		EXPECT_EQ(memcmp(a.buf, b.buf, a.buf_size), 0);
	}
	raster_t dec2 = compressed_texture_to_frgb(r.lvl[0].tiles[0]);
	// Equal streams must decode to bit-identical floats, so no tolerance is given.
	EXPECT_EQ(memcmp(dec.frgb, dec2.frgb, 100 * 80 * sizeof(frgb_t)), 0);
	free_raster(&dec2);
	free_raster(&dec);
	free_mipmap(&r);
	free_mipmap(&m);

	// levels above the limit stay empty
	m = raster_to_mipmap_compr_then_free(&keep, RASTER_MODE_FRGB, xyi(60, 60));
	// 100x80 does not fit into 60x60 but the halved 50x40 does, so level 1 is the largest one
	// holding tiles.
	EXPECT_EQ(m.lvl[0].tiles, nullptr);
	EXPECT_NE(m.lvl[1].tiles, nullptr);
	EXPECT_EQ(get_largest_mipmap_lvl_index(m.lvl, m.lvl_count), 1);
	free_mipmap(&m);
}
