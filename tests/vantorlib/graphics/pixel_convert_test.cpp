/*
 * Checks conversions between float, 1.15 fixed-point, 8-bit sRGB and packed square-root pixels,
 * and the readers and writers that apply them to raster planes. The scalar conversions are held to
 * known values first. The vector accessors are then compared with those scalar functions on seeded
 * random pixels, so their test is worth no more than the scalar ones. The raster tests give each
 * plane different contents, so the value read tells which plane was chosen, and they also read
 * outside the raster.
 */
#include "vantorlib/graphics/pixel_convert.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "support/colour_compare.h"
#include "vantorlib/graphics/transfer.h"

namespace
{
// Red takes bits 0 to 9, green 10 to 21 and blue 22 to 31. Nothing is masked, so red and blue must
// stay within 1023 and green within 4095, or bits spill into the next field or are lost.
sqrgb_t sq_pack(uint32_t r, uint32_t g, uint32_t b) { return r | g << 10 | b << 22; }
uint32_t sq_r(sqrgb_t p) { return p & 1023; }
uint32_t sq_g(sqrgb_t p) { return (p >> 10) & 4095; }
uint32_t sq_b(sqrgb_t p) { return p >> 22; }

frgb_t lanes(__m128 v)
{
	frgb_t f;
	_mm_storeu_ps(&f.r, v);
	return f;
}

// Channels in [-0.25, 1.25] with exact ends and halves mixed in.
std::vector<frgb_t> sample_pixels()
{
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> u(-0.25f, 1.25f);
	// NaN and values far out of range are fixed here because the random draw can't produce them.
	// With the 500 drawn pixels the total is 504.
	std::vector<frgb_t> v = {
	    {0.f, 1.f, 0.5f, 1.f}, {1.f, 1.f, 1.f, 1.f}, {0.f, 0.f, 0.f, 0.f}, {2.f, -1.f, NAN, 0.25f}};
	for (int i = 0; i < 500; i++) v.push_back({u(rng), u(rng), u(rng), u(rng)});
	return v;
}
} // namespace

TEST(PixelConvert, FloatToFixedPointRoundsToEvenAndSaturates)
{
	// Ties go to the even neighbour: 0.5 / 32768 scales to 0.5 and gives 0, 1.5 / 32768 scales to
	// 1.5 and gives 2. Infinity stops at 32768, which stands for 1, and NaN becomes 0.
	struct
	{
		float in;
		uint16_t out;
	} cases[] = {{1.f, 32768}, {0.5f / 32768.f, 0}, {1.5f / 32768.f, 2}, {-1.f, 0}, {2.f, 32768}, {INFINITY, 32768},
	             {NAN, 0},     {0.25f, 8192}};
	for (auto &c : cases)
	{
		lrgb_t l = frgb_to_lrgb({c.in, c.in, c.in, c.in});
		EXPECT_TRUE(same_lrgb(l, {c.out, c.out, c.out, c.out})) << c.in << " gave " << l.r;
		EXPECT_TRUE(same_lrgb(frgb_to_lrgb_sse({c.in, 0.f, 0.f, 0.f}), {c.out, 0, 0, 0})) << c.in;
	}
	frgb_t f = lrgb_to_frgb({32768, 16384, 1, 65535});
	EXPECT_EQ(f.r, 1.f);
	EXPECT_EQ(f.g, 0.5f);
	EXPECT_EQ(f.b, 1.f / 32768.f);
	EXPECT_EQ(f.a, 65535.f / 32768.f);
}

TEST(PixelConvert, FloatToSrgbEncodesAlphaAndNeverWraps)
{
	srgb_t s = frgb_to_srgb({0.5f, 0.f, 1.f, 0.5f});
	EXPECT_EQ(s.r, 188);
	EXPECT_EQ(s.g, 0);
	EXPECT_EQ(s.b, 255);
	EXPECT_EQ(s.a, 188); // alpha goes through the curve, not 128
	// A value just above 1 catches a missing clamp, where 256 cut to a byte would read as 0.
	for (float bright : {1.0001f, 1.5f, 2.f, 1e30f, INFINITY})
		EXPECT_EQ(frgb_to_srgb({bright, bright, bright, bright}).r, 255) << bright;
	EXPECT_EQ(frgb_to_srgb({-0.5f, NAN, -INFINITY, 0.f}).r, 0);
	EXPECT_EQ(frgb_to_srgb({-0.5f, NAN, -INFINITY, 0.f}).g, 0);

	frgb_t e = lsrgb_fast_frgb({0.5f, 2.f, -1.f, 3.f});
	EXPECT_NEAR(e.r, lsrgb(0.5), 2e-5);
	EXPECT_NEAR(e.g, 1.f, 2e-5);
	EXPECT_EQ(e.b, 0.f);
	EXPECT_EQ(e.a, 3.f); // alpha unchanged and unclamped
}

TEST(PixelConvert, EverySrgbLevelSurvivesDecodingAndEncoding)
{
	for (int i = 0; i < 256; i++)
	{
		uint8_t v = (uint8_t)i;
		// Green runs against the other channels and never equals them, as 255 - i = i has no whole
		// solution, so swapped channels would show.
		srgb_t in = {v, (uint8_t)(255 - i), v, v};
		frgb_t f = srgb_to_frgb(in);
		EXPECT_EQ(f.r, (float)slrgb(i / 255.));
		EXPECT_TRUE(same_srgb(frgb_to_srgb(f), in)) << i;
	}
}

TEST(PixelConvert, SquareRootPixels)
{
	sqrgb_t white = frgb_to_sqrgb({1.f, 1.f, 1.f, 0.f});
	EXPECT_EQ(white, sq_pack(1023, 4092, 1023));
	frgb_t w = sqrgb_to_frgb(white);
	EXPECT_EQ(w.r, 1.f);
	EXPECT_EQ(w.g, 1.f);
	EXPECT_EQ(w.b, 1.f);
	EXPECT_EQ(w.a, 1.f);
	EXPECT_EQ(frgb_to_sqrgb({-1.f, 2.f, NAN, 0.f}), sq_pack(0, 4092, 0));
	EXPECT_EQ(frgb_to_sqrgb({0.25f, 0.25f, 0.25f, 0.f}), sq_pack(512, 2046, 512)); // 511.5 rounds up

	// the integer path agrees with the float one within a step, and over-range channels stay in their fields
	for (uint32_t c = 0; c <= 32768; c += 97)
	{
		sqrgb_t a = lrgb_to_sqrgb({(uint16_t)c, (uint16_t)c, (uint16_t)c, 0});
		sqrgb_t b = frgb_to_sqrgb(lrgb_to_frgb({(uint16_t)c, (uint16_t)c, (uint16_t)c, 0}));
		ASSERT_NEAR((int)sq_r(a), (int)sq_r(b), 1) << c;
		ASSERT_NEAR((int)sq_g(a), (int)sq_g(b), 1) << c;
		ASSERT_NEAR((int)sq_b(a), (int)sq_b(b), 1) << c;
	}
	// 65535 is almost 2, whose root 1.414 * 1023 = 1447 needs 11 bits and would spill into green
	// without a clamp.
	EXPECT_EQ(lrgb_to_sqrgb({65535, 0, 65535, 0}), sq_pack(1023, 0, 1023));
	EXPECT_EQ(lrgb_to_sqrgb({0, 65535, 0, 0}), sq_pack(0, 4092, 0));
}

TEST(PixelConvert, SquareRootAverages)
{
	sqrgb_t white = sq_pack(1023, 4092, 1023), px = sq_pack(300, 1000, 700);
	// The sum is divided by four however many pixels are passed: one white pixel gives half of
	// each root, 511.5 and 2046, rounded down.
	EXPECT_EQ(average_sqrgb_1(white), sq_pack(511, 2046, 511));
	// the interpolated integer root may land one step below a perfect square
	sqrgb_t same = average_sqrgb_4(px, px, px, px);
	EXPECT_NEAR((int)sq_r(same), 300, 1);
	EXPECT_NEAR((int)sq_g(same), 1000, 1);
	EXPECT_NEAR((int)sq_b(same), 700, 1);
	EXPECT_LE(sq_b(same), 700u);
	// a quarter of the light of white: sqrt(1/4) of each field, rounded down
	EXPECT_EQ(average_sqrgb_4(white, 0, 0, 0), sq_pack(511, 2046, 511));
	// Two of four parts are lit: 1023 * 0.7071 = 723.4 and 4092 * 0.7071 = 2893.5, rounded down.
	EXPECT_EQ(average_sqrgb_2(white, white), sq_pack(723, 2893, 723)); // sqrt(1/2)
	EXPECT_EQ(average_sqrgb_2(px, 0), average_sqrgb_4(px, 0, 0, 0));
}

TEST(PixelConvert, RasterReadsTakeTheFirstPlaneAndStayInside)
{
	frgb_t fplane[2] = {{0.5f, 0.f, 1.f, 1.f}, {0.f, 0.f, 0.f, 0.f}};
	lrgb_t lplane[2] = {{0, 32768, 0, 32768}, {16384, 0, 0, 32768}};
	srgb_t splane[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
	sqrgb_t qplane[2] = {sq_pack(1023, 0, 0), sq_pack(0, 4092, 0)};
	raster_t r = make_raster_empty();
	r.dim = xyi(2, 1);

	// nothing present
	EXPECT_TRUE(same_srgb(get_raster_pixel_in_srgb(0, r), {0, 0, 0, 0}));
	EXPECT_TRUE(std::isnan(get_raster_pixel_in_frgb(0, r).g));

	r.lrgb = lplane;
	EXPECT_TRUE(same_srgb(get_raster_pixel_in_srgb(1, r), {188, 0, 0, 255}));
	EXPECT_EQ(get_raster_pixel_in_frgb(1, r).r, 0.5f);

	r.frgb = fplane; // the float plane wins over the 1.15 plane in both readers
	EXPECT_TRUE(same_srgb(get_raster_pixel_in_srgb(0, r), {188, 0, 255, 255}));
	EXPECT_EQ(get_raster_pixel_in_frgb(0, r).r, 0.5f);

	r.frgb = NULL;
	r.sqrgb = qplane; // square roots come before 1.15 for sRGB, after it for floats; alpha becomes opaque
	EXPECT_TRUE(same_srgb(get_raster_pixel_in_srgb(1, r), {0, 255, 0, 255}));
	// The 1.15 plane holds red 16384, or 0.5, at this pixel and the square-root plane holds red 0,
	// so the value tells which one was read.
	EXPECT_EQ(get_raster_pixel_in_frgb(1, r).r, 0.5f);
	r.lrgb = NULL;
	EXPECT_EQ(get_raster_pixel_in_frgb(1, r).g, 1.f);

	r.srgb = splane;
	EXPECT_TRUE(same_srgb(get_raster_pixel_in_srgb(1, r), splane[1]));
	r.sqrgb = NULL;
	EXPECT_EQ(get_raster_pixel_in_frgb(1, r).b, (float)slrgb(7. / 255.));

	// outside the plane: as without planes, never a read past the end
	EXPECT_TRUE(same_srgb(get_raster_pixel_in_srgb(2, r), {0, 0, 0, 0}));
	// The largest size_t would wrap to 0 in a check that added 1 to the index.
	EXPECT_TRUE(std::isnan(get_raster_pixel_in_frgb((size_t)-1, r).r));
	r.frgb = fplane;
	for (xyi_t p : {xyi(-1, 0), xyi(2, 0), xyi(0, 1), xyi(0, -1)})
	{
		// Reading by coordinates gives zeros outside the raster, where reading by index gives NaN.
		frgb_t f = get_raster_pixel_in_frgb_xyi(p, r);
		EXPECT_EQ(f.r + f.g + f.b + f.a, 0.f) << p.x << "," << p.y;
	}
	EXPECT_EQ(get_raster_pixel_in_frgb_xyi(xyi(0, 0), r).b, 1.f);
}

TEST(PixelConvert, VectorAccessorsMatchTheScalarConversions)
{
	std::vector<frgb_t> px = sample_pixels();
	size_t n = px.size();
	std::vector<frgb_t> fplane(n);
	std::vector<lrgb_t> lplane(n);
	std::vector<srgb_t> splane(n);
	std::vector<sqrgb_t> qplane(n);
	raster_t r = make_raster_empty();
	r.dim = xyi((int32_t)n, 1);
	r.frgb = fplane.data();
	r.lrgb = lplane.data();
	r.srgb = splane.data();
	r.sqrgb = qplane.data();

	for (size_t i = 0; i < n; i++)
	{
		__m128 v = _mm_loadu_ps(&px[i].r);
		_mm_set_raster_pixel_ps_to_frgb(r, i, v);
		_mm_set_raster_pixel_ps_to_lrgb(r, i, v);
		_mm_set_raster_pixel_ps_to_srgb(r, i, v);
		_mm_set_raster_pixel_ps_to_sqrgb(r, i, v);
		// Bytes are compared because one sample holds NaN, which is unequal to itself.
		ASSERT_EQ(memcmp(&fplane[i], &px[i], sizeof(frgb_t)), 0) << i;
		ASSERT_TRUE(same_lrgb(lplane[i], frgb_to_lrgb(px[i]))) << i;
		ASSERT_TRUE(same_srgb(splane[i], frgb_to_srgb(px[i]))) << i;
		ASSERT_EQ(qplane[i], frgb_to_sqrgb(px[i])) << i;

		frgb_t a = lanes(_mm_get_raster_pixel_lrgb_to_ps(r, i)), b = lrgb_to_frgb(lplane[i]);
		ASSERT_EQ(memcmp(&a, &b, sizeof a), 0) << i;
		a = lanes(_mm_get_raster_pixel_srgb_to_ps(r, i)), b = srgb_to_frgb(splane[i]);
		ASSERT_EQ(memcmp(&a, &b, sizeof a), 0) << i;
		a = lanes(_mm_get_raster_pixel_sqrgb_to_ps(r, i)), b = sqrgb_to_frgb(qplane[i]);
		ASSERT_EQ(memcmp(&a, &b, sizeof a), 0) << i;
		a = lanes(_mm_get_raster_pixel_frgb_to_ps(r, i));
		ASSERT_EQ(memcmp(&a, &fplane[i], sizeof a), 0) << i;
	}

	// outside the raster: reads give zeros, writes change nothing
	__m128 one = _mm_set1_ps(1.f);
	// Shrinks the raster by one while the vectors keep their length, so pixel n - 1 is out of
	// bounds for the accessors but still real memory to inspect.
	r.dim = xyi((int32_t)n - 1, 1);
	lrgb_t last = lplane[n - 1];
	_mm_set_raster_pixel_ps_to_lrgb(r, n - 1, one);
	EXPECT_TRUE(same_lrgb(lplane[n - 1], last));
	frgb_t z = lanes(_mm_get_raster_pixel_frgb_to_ps(r, n - 1));
	EXPECT_EQ(z.r + z.g + z.b + z.a, 0.f);
	r.lrgb = NULL;
	z = lanes(_mm_get_raster_pixel_lrgb_to_ps(r, 0));
	EXPECT_EQ(z.r + z.g + z.b + z.a, 0.f);
}

TEST(PixelConvert, FloatChannelCountConversion)
{
	// The table fixes how channels are filled or dropped: two to four repeats the first as the
	// third and sets alpha to 1, three to one takes the mean, and two to one keeps the first.
	struct
	{
		int src_ch;
		float src[4];
		int dst_ch;
		float want[4];
	} cases[] = {
	    {2, {0.2f, 0.4f}, 4, {0.2f, 0.4f, 0.2f, 1.f}},
	    {1, {0.3f}, 3, {0.3f, 0.3f, 0.3f}},
	    {1, {0.3f}, 4, {0.3f, 0.3f, 0.3f, 1.f}},
	    {3, {0.3f, 0.6f, 0.9f}, 1, {(0.3f + 0.6f + 0.9f) * 0.33333334f}},
	    {4, {0.1f, 0.2f, 0.3f, 0.5f}, 4, {0.1f, 0.2f, 0.3f, 0.5f}},
	    {3, {0.1f, 0.2f, 0.3f}, 4, {0.1f, 0.2f, 0.3f, 1.f}},
	    {4, {0.1f, 0.2f, 0.3f, 0.5f}, 2, {0.1f, 0.2f}},
	    {2, {0.1f, 0.2f}, 1, {0.1f}},
	};
	for (auto &c : cases)
	{
		// One slot more than the widest pixel, filled with -9, shows a write past the end.
		float dst[5] = {-9.f, -9.f, -9.f, -9.f, -9.f};
		image_float_channel_conversion(c.src, c.src_ch, dst, c.dst_ch);
		for (int i = 0; i < c.dst_ch; i++)
			EXPECT_EQ(dst[i], c.want[i]) << c.src_ch << "->" << c.dst_ch << " " << i;
		for (int i = c.dst_ch; i < 5; i++) EXPECT_EQ(dst[i], -9.f) << "wrote past the pixel";
	}
	float dst[4] = {-9.f, -9.f, -9.f, -9.f}, src[4] = {};
	// Source counts of 0 and 5 are outside the supported 1 to 4 and must leave the output as it
	// was.
	image_float_channel_conversion(src, 0, dst, 3);
	image_float_channel_conversion(src, 5, dst, 3);
	EXPECT_EQ(dst[0], -9.f);
}
