/*
 * Checks the compositor that lays a linear layer over an sRGB background, the reordering of pixel
 * bytes, and the conversions between a framebuffer's planes. Where a vector path exists, the same
 * input is run with it allowed and with it masked off through the global cpuinfo_disable_mask,
 * which must return to 0 after each run. Expected bytes come from hand-worked values, from the
 * transfer tables, or from the other path. Conversions work on whatever fb points at, so their
 * tests install a framebuffer of their own through a fixture.
 */
#include <gtest/gtest.h>
#include "vantorlib/core/cpu_features.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/screen_convert.h"
#include "vantorlib/graphics/transfer.h"

#include <cstring>
#include <random>
#include <vector>

// Feature bits to hide from the code under test, which then takes its one-pixel path.
static const uint32_t NO_SIMD = (1u << CPU_HAS_SSSE3) | (1u << CPU_HAS_SSE41);

// Both features are required; on a CPU lacking either, the comparisons between the two paths would
// test the same code twice.
static bool has_simd() { return check_cpuinfo_unmasked(CPU_HAS_SSSE3) && check_cpuinfo_unmasked(CPU_HAS_SSE41); }

// Runs the compositor with the two-pixel path allowed or forced off; the output starts as garbage.
static std::vector<srgb_t> composite(const std::vector<srgb_t> &bg, const std::vector<lrgb_t> &layer, bool simd)
{
	std::vector<srgb_t> out(bg.size(), srgb_t{0xA5, 0x5A, 0xC3, 0x3C});
	cpuinfo_disable_mask = simd ? 0 : NO_SIMD;
	blit_lrgb_on_srgb_n(bg.data(), layer.data(), out.data(), bg.size());
	// Reset at once, since the mask is global and would otherwise carry over into later tests.
	cpuinfo_disable_mask = 0;
	return out;
}

// A framebuffer of its own for the duration of a test.
class ScreenFb : public ::testing::Test
{
      protected:
	framebuffer_t f{};
	framebuffer_t *prev = nullptr;
	// Called by the test rather than from SetUp, because each test picks its size and mode. Call
	// it at most once per test: a second call would save &f as the previous framebuffer and lose
	// the first raster.
	void make(xyi_t dim, int mode)
	{
		prev = fb;
		f = init_framebuffer(dim, xyi(0, 0), mode);
		fb = &f;
	}
	void TearDown() override
	{
		// A null prev means make never ran, so there is nothing to free or restore.
		if (prev)
		{
			free_raster(&f.r);
			fb = prev;
		}
	}
};

TEST(Compositor, SpotValues)
{
	for (bool simd : {false, true})
	{
		if (simd && !has_simd()) continue;
		SCOPED_TRACE(simd ? "two-pixel path" : "one-pixel path");
		// Pixels are laid out so that each pair mixes an untouched one with a drawn one. The
		// differing fourth bytes show where the output's fourth byte came from.
		std::vector<srgb_t> bg = {{1, 2, 3, 4}, {255, 255, 255, 255}, {200, 100, 50, 7}, {255, 255, 255, 99}};
		std::vector<lrgb_t> layer = {
		    {0, 0, 0, 0},             // untouched: exact copy, fourth byte included
		    {0, 0, 0, 16384},         // black at half over white
		    {16384, 32768, 0, 32768}, // opaque: its own colour whatever the background
		    {0, 0, 0, 0},
		};
		auto out = composite(bg, layer, simd);
		EXPECT_EQ(memcmp(&out[0], &bg[0], 4), 0);
		EXPECT_EQ(out[1].r, 187); // (32768 * 16384) >> 15 = 16384, table entry 6001 >> 5
		EXPECT_EQ(out[1].g, 187);
		EXPECT_EQ(out[1].b, 187);
		EXPECT_EQ(out[1].a, 255);
		// At alpha 32768 nothing of the background remains, so linear 16384, 32768 and 0 become
		// 187, 255 and 0. The fourth byte still comes from the background.
		EXPECT_EQ(out[2].r, 187);
		EXPECT_EQ(out[2].g, 255);
		EXPECT_EQ(out[2].b, 0);
		EXPECT_EQ(out[2].a, 7);
		// a transparent pixel next to a drawn one keeps its background exactly
		EXPECT_EQ(memcmp(&out[3], &bg[3], 4), 0);
	}
}

TEST(Compositor, BlendIsTheOverOperationOnAnOpaqueBackground)
{
	// sl takes an sRGB byte to linear 0..32768; ls goes back with five extra fraction bits, which
	// the shift by 5 drops.
	const int32_t *sl = get_lut_slrgb().lut, *ls = get_lut_lsrgb().lut;
	std::mt19937 rng(11);
	std::vector<srgb_t> bg(4000);
	std::vector<lrgb_t> layer(bg.size());
	for (size_t i = 0; i < bg.size(); i++)
	{
		bg[i] = {(uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng()};
		// Alpha runs from 1 to 32767, leaving out 0, which copies the background, and full
		// opacity. The fixed seed makes each run repeat the same pixels.
		layer[i] = {(uint16_t)(rng() % 32769), (uint16_t)(rng() % 32769), (uint16_t)(rng() % 32769),
		            (uint16_t)(1 + rng() % 32767)};
	}
	// Only the one-pixel path is compared with the formula; the next test ties the two-pixel path
	// to it.
	auto out = composite(bg, layer, false);
	for (size_t i = 0; i < bg.size(); i++)
	{
		lrgb_t B = {(uint16_t)sl[bg[i].r], (uint16_t)sl[bg[i].g], (uint16_t)sl[bg[i].b], 0};
		lrgb_t o = blend_alphablend_sep_alpha(B, layer[i], 32768, layer[i].a);
		ASSERT_EQ(out[i].r, ls[o.r] >> 5) << i;
		ASSERT_EQ(out[i].g, ls[o.g] >> 5) << i;
		ASSERT_EQ(out[i].b, ls[o.b] >> 5) << i;
		ASSERT_EQ(out[i].a, bg[i].a) << i;
	}
}

TEST(Compositor, BothPathsGiveTheSameBytesForEveryLengthAndTail)
{
	if (!has_simd()) GTEST_SKIP() << "no SSSE3 and SSE4.1";
	std::mt19937 rng(3);
	// Zero is listed twice, so about two pixels in nine are untouched. The last two values lie
	// above full opacity, 32768.
	const uint16_t alphas[] = {0, 0, 1, 100, 16384, 32767, 32768, 40000, 65535};
	// The short lengths cover zero to three whole pairs, with and without a leftover pixel; 1001
	// is a long odd run.
	for (size_t n : {1, 2, 3, 4, 5, 6, 7, 1001})
		for (int rep = 0; rep < 40; rep++)
		{
			std::vector<srgb_t> bg(n);
			std::vector<lrgb_t> layer(n);
			for (size_t i = 0; i < n; i++)
			{
				bg[i] = {(uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng()};
				// colours above 1.0 too, as other blends can leave them
				uint16_t top = rng() % 4 ? 32769 : 65535;
				layer[i] = {(uint16_t)(rng() % top), (uint16_t)(rng() % top), (uint16_t)(rng() % top),
				            alphas[rng() % 9]};
			}
			auto a = composite(bg, layer, true), b = composite(bg, layer, false);
			ASSERT_EQ(memcmp(a.data(), b.data(), n * sizeof(srgb_t)), 0) << "n " << n << " rep " << rep;
		}
}

TEST_F(ScreenFb, BlitUsesTheCurrentFramebuffersLayer)
{
	make(xyi(3, 1), RASTER_MODE_LRGB);
	// Only the middle pixel is drawn, in opaque red; its neighbours must come through as
	// background.
	f.r.lrgb[1] = {32768, 0, 0, 32768};
	srgb_t bg[3] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}}, out[3] = {};
	blit_lrgb_on_srgb(bg, out);
	EXPECT_EQ(out[0].r, 1);
	EXPECT_EQ(out[1].r, 255);
	EXPECT_EQ(out[1].g, 0);
	EXPECT_EQ(out[2].a, 3);
}

TEST(ChangeOrder, CodesOnBothPaths)
{
	// Code 0 keeps the order, 1 reverses all four bytes, 2 swaps the first and third, and 3 moves
	// the fourth to the front. Codes outside that range give zero bytes.
	const struct
	{
		int code;
		srgb_t want;
	} cases[] = {{0, {10, 20, 30, 40}}, {1, {40, 30, 20, 10}}, {2, {30, 20, 10, 40}},
	             {3, {40, 10, 20, 30}}, {4, {0, 0, 0, 0}},     {-1, {0, 0, 0, 0}}};
	for (auto &c : cases)
	{
		srgb_t p = srgb_change_order_pixel({10, 20, 30, 40}, c.code);
		EXPECT_EQ(memcmp(&p, &c.want, 4), 0) << "code " << c.code;
		for (bool simd : {false, true})
			for (size_t n : {1, 3, 4, 5, 9})
			{
				std::vector<srgb_t> src(n, srgb_t{10, 20, 30, 40}), dst(n, srgb_t{1, 1, 1, 1});
				cpuinfo_disable_mask = simd ? 0 : NO_SIMD;
				srgb_change_order(src.data(), dst.data(), n, c.code);
				// Has to follow the call that fills dst, because it overwrites the shared source.
				srgb_change_order(src.data(), src.data(), n, c.code); // in place
				cpuinfo_disable_mask = 0;
				for (size_t i = 0; i < n; i++)
				{
					ASSERT_EQ(memcmp(&dst[i], &c.want, 4), 0)
					    << "code " << c.code << " n " << n << " i " << i;
					ASSERT_EQ(memcmp(&src[i], &c.want, 4), 0)
					    << "in place, code " << c.code << " i " << i;
				}
			}
	}
}

// Every path to the screen gives the bytes of the presentation's texture, SDL_PIXELFORMAT_ARGB8888:
// B, G, R, A in memory, so the little-endian word is 0xAARRGGBB.
TEST_F(ScreenFb, ConversionsWriteTheTextureLayout)
{
	make(xyi(3, 1), RASTER_MODE_LRGB);
	srgb_t texture[3];
	memset(texture, 0x11, sizeof(texture));
	// The plane points at a stack array, so the borrowed bit is needed to keep TearDown from
	// freeing it.
	f.r.srgb = texture;
	f.r.borrowed = RASTER_MODE_SRGB;
	const lrgb_t px[3] = {{32768, 0, 0, 32768}, {0, 16384, 32768, 32768}, {0, 0, 0, 0}};
	memcpy(f.r.lrgb, px, sizeof(px));

	auto word = [](const srgb_t &p)
	{
		uint32_t w;
		memcpy(&w, &p, 4);
		return w;
	};
	// 16384 becomes 187, or 0xBB. The texture's alpha is 0xFF for all three pixels, even the last
	// one, whose layer alpha is 0.
	convert_linear_rgb_to_srgb(0);
	EXPECT_EQ(word(texture[0]), 0xFFFF0000u);
	EXPECT_EQ(word(texture[1]), 0xFF00BBFFu);
	EXPECT_EQ(word(texture[2]), 0xFF000000u);

	// the compositor's r, g, b order reordered with code 2 gives the same bytes
	srgb_t bg[3] = {}, comp[3], presented[3];
	blit_lrgb_on_srgb(bg, comp);
	srgb_change_order(comp, presented, 3, PIXEL_ORDER_BGRA);
	// Only the three colour bytes are compared: the compositor carries over the background's
	// fourth byte, 0 here, while the conversion writes 255.
	for (int i = 0; i < 3; i++) EXPECT_EQ(memcmp(&presented[i], &texture[i], 3), 0) << i;

	// so does the float plane
	f.r.frgb = (frgb_t *)calloc(3, sizeof(frgb_t));
	f.r.frgb[0] = {1.f, 0.f, 0.f, 0.f};
	f.r.frgb[1] = {0.f, 0.5f, 1.f, 1.f};
	f.r.frgb[2] = {-0.5f, 0.f, 0.f, 0.f}; // out of range values clamp
	f.r.use_frgb = 1;
	memset(texture, 0x11, sizeof(texture));
	convert_linear_rgb_to_srgb(0);
	EXPECT_EQ(word(texture[0]), 0xFFFF0000u);
	EXPECT_EQ(word(texture[1]), 0xFF00BBFFu);
	EXPECT_EQ(word(texture[2]), 0xFF000000u);

	// the draw-queue modes present otherwise
	memset(texture, 0x11, sizeof(texture));
	// With a draw queue in use the conversion must return without writing, so the 0x11 filler
	// stays.
	f.use_drawq = 1;
	convert_linear_rgb_to_srgb(1);
	EXPECT_EQ(texture[0].r, 0x11);
}

TEST_F(ScreenFb, DitherKeepsBlackAndAveragesToTheExactLevel)
{
	const int n = 20000;
	make(xyi(n, 1), RASTER_MODE_LRGB);
	f.r.srgb = (srgb_t *)calloc(n, sizeof(srgb_t));
	const int32_t *ls = get_lut_lsrgb().lut;
	const uint16_t grey = 5000;
	// Even pixels are almost black and must come out undithered; odd ones are a mid grey whose
	// exact level falls between two bytes.
	for (int i = 0; i < n; i++) f.r.lrgb[i] = (i % 2) ? lrgb_t{grey, grey, grey, 0} : lrgb_t{3, 3, 3, 0};

	for (int pass = 0; pass < 2; pass++) // the first call builds the table
	{
		convert_lrgb_to_srgb(1);
		double sum = 0;
		for (int i = 0; i < n; i++)
		{
			const uint8_t *p = (const uint8_t *)&f.r.srgb[i];
			if (i % 2 == 0)
			{
				ASSERT_EQ(p[0], ls[3] >> 5) << i;
				continue;
			}
			ASSERT_EQ(p[0], p[1]); // one offset for the whole pixel
			ASSERT_EQ(p[1], p[2]);
			// Dividing by 32 keeps the fraction that the shift by 5 would drop. One pixel may be
			// up to 4 levels off, but the mean of the 10000 grey pixels must be within 0.1.
			ASSERT_NEAR(p[0], ls[grey] / 32., 4.);
			sum += p[0];
		}
		EXPECT_NEAR(sum / (n / 2), ls[grey] / 32., 0.1);
	}

	// the float plane likewise
	f.r.frgb = (frgb_t *)calloc(n, sizeof(frgb_t));
	const int32_t *lsf = get_lut_lsrgb_fl().lut;
	for (int i = 0; i < n; i++)
		f.r.frgb[i] = (i % 2) ? frgb_t{0.2f, 0.2f, 0.2f, 0.f} : frgb_t{0.0001f, 0.f, 0.f, 0.f};
	f.r.use_frgb = 1;
	convert_linear_rgb_to_srgb(1);
	double sum = 0;
	for (int i = 0; i < n; i++)
	{
		const uint8_t *p = (const uint8_t *)&f.r.srgb[i];
		// Byte 2 is red in the B, G, R, A layout, the only channel that is non-zero in the dark
		// pixels.
		if (i % 2 == 0)
			ASSERT_EQ(p[2], lsrgb_fl(lsf, 0.0001f) >> 5) << i;
		else
			sum += p[2];
	}
	EXPECT_NEAR(sum / (n / 2), lsrgb_fl(lsf, 0.2f) / 32., 0.1);
	// Freed and cleared here so that TearDown does not free it a second time.
	free(f.r.srgb);
	f.r.srgb = NULL;
}

TEST_F(ScreenFb, PlaneConversionsToLrgb)
{
	make(xyi(4, 1), RASTER_MODE_FRGB);
	// Scaled by 32768 the first two are 0.5 and 1.5, which round to 0 and 2. On the next pixel 3.0
	// scales to 98304, which must stop at 65535; wrapping would give 32768.
	f.r.frgb[0] = {0.5f / 32768.f, 1.5f / 32768.f, 1.f, 0.25f}; // ties go to even
	f.r.frgb[1] = {-0.5f, 3.f, 0.f, 1.f};                       // clamped, never wrapped
	convert_frgb_to_lrgb();
	ASSERT_NE(f.r.lrgb, nullptr); // allocated when missing
	EXPECT_EQ(f.r.lrgb[0].r, 0);
	EXPECT_EQ(f.r.lrgb[0].g, 2);
	EXPECT_EQ(f.r.lrgb[0].b, 32768);
	EXPECT_EQ(f.r.lrgb[0].a, 8192);
	EXPECT_EQ(f.r.lrgb[1].r, 0);
	EXPECT_EQ(f.r.lrgb[1].g, 65535);
	EXPECT_EQ(f.r.lrgb[1].a, 32768);
	// The ratio scales alpha as well as colour: 1.0 x 0.5 x 32768 = 16384.
	convert_frgb_to_lrgb_ratio(0.5);
	EXPECT_EQ(f.r.lrgb[0].b, 16384);
	EXPECT_EQ(f.r.lrgb[1].a, 16384);

	f.r.srgb = (srgb_t *)calloc(4, sizeof(srgb_t));
	f.r.srgb[0] = {255, 10, 0, 0};
	// Set beforehand to show that this conversion leaves the layer's alpha alone.
	f.r.lrgb[0].a = 1234;
	convert_srgb_to_lrgb();
	EXPECT_EQ(f.r.lrgb[0].r, 32768);
	EXPECT_EQ(f.r.lrgb[0].g, 99);
	EXPECT_EQ(f.r.lrgb[0].b, 0);
	EXPECT_EQ(f.r.lrgb[0].a, 1234);
}
