/*
 * Checks the blending functions on single pixels, where 32768 stands for 1.0 in each integer
 * channel. A table runs them through one function pointer type with a destination changed in
 * place, a colour and a coverage ratio. Random pixels are then compared with the same formula in
 * doubles, and inputs above 1.0 test saturation. The float functions come last and reuse one
 * pixel, so each step starts from the result of the one before.
 */
#include <gtest/gtest.h>
#include "vantorlib/graphics/blending.h"

#include <cmath>
#include <random>

#include "support/colour_compare.h"

TEST(Blending, SpotValues)
{
	// Some worked cases: "add rounds" is 5 + 1 * 16384 / 32768 = 5.5, rounded to 6. "blend" at
	// ratio 8192 keeps three quarters of 32768, which is 24576. For blend_mul4 a channel of 8192
	// is neutral and 32768 means times 4, so 1000 becomes 4000 and 20000 is capped at 32768.
	const struct
	{
		const char *name;
		blend_func_t f;
		lrgb_t d, col;
		int32_t ratio;
		lrgb_t want;
	} cases[] = {
	    {"add capped", blend_add, {30000, 0, 100, 0}, {10000, 0, 0, 10000}, 32768, {32768, 0, 100, 10000}},
	    {"add ratio 0", blend_add, {30000, 1, 2, 3}, {10000, 9, 9, 9}, 0, {30000, 1, 2, 3}},
	    {"add rounds", blend_add, {5, 5, 5, 5}, {1, 1, 0, 1}, 16384, {6, 6, 5, 6}},
	    {"solid", blend_solid, {1, 2, 3, 4}, {5, 6, 7, 8}, 0, {5, 6, 7, 8}},
	    {"sub floors, keeps alpha",
	     blend_sub,
	     {100, 20000, 0, 777},
	     {32768, 16384, 5, 32768},
	     32768,
	     {0, 3616, 0, 777}},
	    {"mul by white",
	     blend_mul,
	     {1234, 20000, 32768, 5},
	     {32768, 32768, 32768, 0},
	     20000,
	     {1234, 20000, 32768, 5}},
	    {"mul half", blend_mul, {20000, 0, 0, 5}, {16384, 0, 0, 0}, 32768, {10000, 0, 0, 5}},
	    {"mul4 by quarter",
	     blend_mul4,
	     {1234, 20000, 32768, 5},
	     {8192, 8192, 8192, 0},
	     32768,
	     {1234, 20000, 32768, 5}},
	    {"mul4 by white", blend_mul4, {1000, 20000, 0, 5}, {32768, 32768, 32768, 0}, 32768, {4000, 32768, 0, 5}},
	    {"blend", blend_blend, {0, 32768, 100, 9}, {32768, 0, 100, 0}, 8192, {8192, 24576, 100, 9}},
	    {"alphablendfg",
	     blend_alphablendfg,
	     {0, 0, 0, 0},
	     {32768, 32768, 32768, 16384},
	     32768,
	     {16384, 16384, 16384, 8192}},
	    {"blendalphaonly", blend_blendalphaonly, {1, 2, 3, 0}, {9, 9, 9, 32768}, 16384, {1, 2, 3, 16384}},
	    {"alphablend opaque",
	     blend_alphablend,
	     {100, 200, 300, 32768},
	     {32768, 0, 0, 32768},
	     32768,
	     {32768, 0, 0, 32768}},
	    {"alphablend half",
	     blend_alphablend,
	     {0, 0, 0, 32768},
	     {32768, 32768, 0, 32768},
	     16384,
	     {16384, 16384, 0, 32768}},
	    {"behind opaque pixel",
	     blend_alphablend_behind,
	     {100, 200, 300, 32768},
	     {32768, 0, 0, 32768},
	     32768,
	     {100, 200, 300, 32768}},
	    {"behind transparent",
	     blend_alphablend_behind,
	     {0, 0, 0, 0},
	     {32768, 16384, 0, 32768},
	     16384,
	     {16384, 8192, 0, 16384}},
	};
	for (auto &c : cases)
	{
		// The functions write to the destination, so each case works on a copy.
		lrgb_t d = c.d;
		c.f(&d, c.col, c.ratio);
		EXPECT_TRUE(same_lrgb(d, c.want))
		    << c.name << ": got " << lrgb_text(d) << ", want " << lrgb_text(c.want);
	}
	// The loop calls the functions through the table and never assigns cur_blend, so this sees the
	// value it held before.
	EXPECT_EQ(cur_blend, blend_add);
	// For blend_mul the lookup yields the limited float add, not a multiplication.
	EXPECT_EQ(get_blend_fl_equivalent(blend_mul), blend_add_limit_fl);
}

TEST(Blending, SeparateAlphaOver)
{
	// The alpha members 111 and 222 take no part in the mix, since both alphas are separate
	// arguments. They show which pixel was returned whole: the background at foreground alpha 0,
	// the foreground at 32768.
	lrgb_t bg = {1000, 2000, 3000, 111}, fg = {3000, 0, 32768, 222};
	EXPECT_TRUE(same_lrgb(blend_alphablend_sep_alpha(bg, fg, 0, 0), bg));
	EXPECT_TRUE(same_lrgb(blend_alphablend_sep_alpha(bg, fg, 32768, 0), bg));
	EXPECT_TRUE(same_lrgb(blend_alphablend_sep_alpha(bg, fg, 5000, 32768), fg));
	EXPECT_TRUE(same_lrgb(blend_alphablend_sep_alpha(bg, fg, 0, 1234), (lrgb_t){3000, 0, 32768, 1234}));
	// Half coverage over an opaque background is a plain average: (3000 + 32768) / 2 = 17884 for
	// blue.
	lrgb_t avg = blend_alphablend_sep_alpha(bg, fg, 32768, 16384);
	EXPECT_TRUE(same_lrgb(avg, (lrgb_t){2000, 1000, 17884, 32768})) << lrgb_text(avg);

	// against the over operation in doubles
	std::mt19937 rng(5);
	for (int i = 0; i < 20000; i++)
	{
		// The modulus 32769 includes 32768, so full intensity can occur.
		lrgb_t b = {(uint16_t)(rng() % 32769), (uint16_t)(rng() % 32769), (uint16_t)(rng() % 32769), 0};
		lrgb_t f = {(uint16_t)(rng() % 32769), (uint16_t)(rng() % 32769), (uint16_t)(rng() % 32769), 0};
		// Stays within 1..32767 to skip the two shortcuts tested above; it also keeps the
		// resulting alpha above zero for the division below.
		int32_t ba = rng() % 32769, fa = 1 + rng() % 32767;
		lrgb_t o = blend_alphablend_sep_alpha(b, f, ba, fa);
		double A = fa / 32768. + ba / 32768. * (1. - fa / 32768.);
		ASSERT_NEAR(o.a / 32768., A, 2. / 32768.);
		for (int c = 0; c < 3; c++)
		{
			// Indexing from r relies on r, g and b lying next to each other in that order.
			double bc = (&b.r)[c], fc = (&f.r)[c];
			// divided by the result's own (1.15) alpha
			double want = (fc * fa / 32768. + bc * (ba / 32768.) * (1. - fa / 32768.)) / (o.a / 32768.);
			// The alpha used as divisor is already rounded, so at small alphas the quotient can
			// exceed 1.0 and has to be capped before comparing.
			ASSERT_NEAR((&o.r)[c], std::min(want, 32768.), 2.) << "case " << i;
		}
	}
}

TEST(Blending, ColourAlphaAboveOneSaturatesInsteadOfWrapping)
{
	// an alpha above 32768 is as opaque as 32768: the results equal the opaque colour's at any coverage
	const lrgb_t d0 = {20000, 5000, 32768, 20000};
	for (uint16_t alpha : {32769, 40000, 65535})
		for (blend_func_t f : {blend_alphablendfg, blend_alphablend, blend_alphablend_behind})
		{
			lrgb_t over = {30000, 100, 0, alpha}, opaque = {30000, 100, 0, 32768};
			// 40000 puts the coverage above 1.0 as well.
			for (int32_t ratio : {32768, 20000, 40000})
			{
				lrgb_t a = d0, b = d0;
				f(&a, over, ratio);
				f(&b, opaque, ratio);
				EXPECT_EQ(a.r, b.r) << alpha << " " << ratio;
				EXPECT_EQ(a.g, b.g) << alpha << " " << ratio;
				EXPECT_EQ(a.b, b.b) << alpha << " " << ratio;
				EXPECT_LE(a.r, 32768);
				EXPECT_LE(a.b, 32768);
			}
		}

	// colours above 1.0 saturate at the channel range
	lrgb_t d = {65535, 65535, 65535, 65535};
	// 65535 * 65535 / 32768 is about 131068, which would wrap in 16 bits.
	blend_mul(&d, (lrgb_t){65535, 65535, 65535, 0}, 32768);
	EXPECT_EQ(d.r, 65535);
	d = {65535, 0, 0, 65535};
	blend_blendalphaonly(&d, (lrgb_t){0, 0, 0, 65535}, 32768);
	EXPECT_EQ(d.a, 65535);
	d = {0, 0, 0, 0};
	// Addition stops at 32768, not at the channel maximum. The product 65535 * 70000 is about
	// 4.59e9, which doesn't fit into 32 bits.
	blend_add(&d, (lrgb_t){65535, 65535, 65535, 65535}, 70000);
	EXPECT_EQ(d.r, 32768);
	EXPECT_EQ(d.a, 32768);
}

TEST(Blending, FloatAdds)
{
	frgb_t d = {0.5f, 0.9f, 0.1f, 0.25f};
	// The plain add has no limits: 0.9 + 0.5 = 1.4 and 0.1 - 0.5 = -0.4. The alpha stays as it
	// was.
	blend_add_fl(&d, (frgb_t){1.f, 1.f, -1.f, 1.f}, 0.5f);
	EXPECT_FLOAT_EQ(d.r, 1.f);
	EXPECT_FLOAT_EQ(d.g, 1.4f);
	EXPECT_FLOAT_EQ(d.b, -0.4f);
	EXPECT_EQ(d.a, 0.25f);
	// Adding zero still clamps what is already there, so 1.4 becomes 1 and -0.4 becomes 0.
	blend_add_limit_fl(&d, (frgb_t){0.f, 0.f, 0.f, 1.f}, 1.f);
	EXPECT_EQ(d.g, 1.f);
	EXPECT_EQ(d.b, 0.f);
	EXPECT_EQ(d.a, 0.25f);
	blend_add_limit_fl(&d, (frgb_t){-0.25f, 0.f, 0.5f, 1.f}, 1.f);
	EXPECT_EQ(d.r, 0.75f);
	EXPECT_EQ(d.b, 0.5f);
}
