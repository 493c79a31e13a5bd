/*
 * Compares the SSE fixed-point sRGB curves, logarithms and exponentials with exact expected
 * values, with the math library and with the lookup tables. The sweeps broadcast one value to the
 * four lanes and read back a single lane; the mixed pixel in the first test covers lane
 * independence. Apart from the byte sweep, which checks each value, the loops keep the worst error
 * and assert it afterwards, so a failure shows the size of the error but not its input.
 */
#include "vantorlib/graphics/transfer_fixed.h"

#include <cmath>
#include <gtest/gtest.h>

#include "vantorlib/graphics/transfer.h"

namespace
{
int32_t lane0(__m128i v) { return _mm_cvtsi128_si32(v); }
float lane0f(__m128 v) { return _mm_cvtss_f32(v); }
lrgb_t grey(uint16_t v) { return {v, v, v, v}; }
} // namespace

TEST(TransferFixed, EdgeValues)
{
	EXPECT_EQ(lsrgb_deg4_simd_u8(grey(32768)).r, 255);
	EXPECT_EQ(lsrgb_deg4_simd_u8(grey(16384)).g, 187);
	EXPECT_EQ(lsrgb_deg4_simd_u8(grey(0)).b, 0);
	// The linear segment ends at 0.0031308 * 32768 = 102.6, so 102 and 103 sit on either side of
	// the branch.
	EXPECT_EQ(lsrgb_deg4_simd_u8(grey(102)).a, 10);
	EXPECT_EQ(lsrgb_deg4_simd_u8(grey(103)).r, 11);
	EXPECT_EQ(lsrgb_deg4_simd_u8(grey(65535)).r, 255); // limited, even where the products wrap
	EXPECT_EQ(slrgb_deg3_simd({255, 255, 255, 255}).r, 32768);
	EXPECT_EQ(slrgb_deg3_simd({128, 128, 128, 128}).g, 7048);
	EXPECT_EQ(slrgb_deg3_simd({10, 10, 10, 10}).b, 100);
	// The expected results are one below the exact quotient: 2400 / 2.4 is 1000.
	EXPECT_EQ(lane0(div_by_2_4_simd(_mm_set1_epi32(2400))), 999);
	EXPECT_EQ(lane0(div_by_2_4_simd(_mm_set1_epi32(24000))), 9999);
	// each lane on its own
	lrgb_t mix = {0, 102, 32768, 16384};
	srgb_t s = lsrgb_deg4_simd_u8(mix);
	EXPECT_EQ(s.r, 0);
	EXPECT_EQ(s.g, 10);
	EXPECT_EQ(s.b, 255);
	EXPECT_EQ(s.a, 187);
}

TEST(TransferFixed, LogAndExpSweep)
{
	double worst_log[3] = {0}, worst_exp[2] = {0};
	for (double x = 1e-3; x < 1e4; x *= 1.01)
	{
		__m128 v = _mm_set1_ps((float)x);
		// The reference uses the value after rounding to float, so input rounding does not count
		// as error.
		double ref = log2((float)x);
		worst_log[0] = fmax(worst_log[0], fabs(lane0(log2_simd_q8_23_deg3(v)) * 0x1p-23 - ref));
		worst_log[1] = fmax(worst_log[1], fabs(lane0(log2_simd_q8_23_deg4(v)) * 0x1p-23 - ref));
		worst_log[2] = fmax(worst_log[2], fabs(lane0(log2_simd_q8_23_deg5(v)) * 0x1p-23 - ref));
	}
	for (double e = -10.; e < 10.; e += 0.00123)
	{
		__m128i q = _mm_set1_epi32((int32_t)lrint(e * 0x1p23));
		double ref = exp2(lrint(e * 0x1p23) * 0x1p-23);
		// The error is relative because the results span 2^-10 to 2^10.
		worst_exp[0] = fmax(worst_exp[0], fabs(lane0f(exp2_simd_q8_23_deg3(q)) / ref - 1.));
		worst_exp[1] = fmax(worst_exp[1], fabs(lane0f(exp2_simd_q8_23_deg4(q)) / ref - 1.));
	}
	EXPECT_LT(worst_log[0], 8e-4);
	EXPECT_LT(worst_log[1], 1.3e-4);
	EXPECT_LT(worst_log[2], 5e-5);
	EXPECT_LT(worst_exp[0], 2e-4);
	EXPECT_LT(worst_exp[1], 3e-5);
}

// Every 1.15 value and every byte against the sRGB tables (levels x 32, 1.15 linear).
TEST(TransferFixed, SweepsAgainstTables)
{
	lut_t ls = get_lut_lsrgb(), sl = get_lut_slrgb();
	double worst_deg4 = 0., worst_pow = 0.;
	int worst_u8 = 0;
	for (int v = 0; v <= 32768; v++)
	{
		double ref = ls.lut[v] / 32.;
		worst_deg4 = fmax(worst_deg4, fabs(lane0(lsrgb_deg4_simd(grey(v))) * 0x1p-22 - ref));
		worst_pow = fmax(worst_pow, fabs(lane0(lsrgb_by_pow_simd(grey(v))) * 0x1p-14 - ref));
		// Adding 16 before the shift rounds to the nearest level: 6001 becomes 6017 >> 5 = 188.
		worst_u8 = std::max(worst_u8, abs(lsrgb_deg4_simd_u8(grey(v)).r - ((ls.lut[v] + 16) >> 5)));
	}
	for (int b = 0; b < 256; b++)
	{
		uint8_t c = (uint8_t)b;
		EXPECT_NEAR(slrgb_deg3_simd({c, c, c, c}).r, sl.lut[b], 2. + 0.025 * sl.lut[b]) << b;
	}
	EXPECT_LT(worst_deg4, 0.27); // the tables round to 1/32 level
	EXPECT_LT(worst_pow, 0.1);
	EXPECT_LE(worst_u8, 1);
	EXPECT_NEAR(lsrgb_simd_test(1.), 255., 0.1);
	EXPECT_NEAR(lsrgb_simd_test(0.5), 255. * lsrgb(0.5), 0.1);
}
