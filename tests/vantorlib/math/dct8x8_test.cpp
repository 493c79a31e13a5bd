/*
 * Checks the 8×8 DCT pair by known blocks, a round trip and agreement between the direct and table
 * coefficients.
 */
#include "vantorlib/math/dct8x8.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(Dct8x8, ConstantBlocks)
{
	double block[64], out[64];
	for (double level : {128., 136.})
	{
		for (double &v : block) v = level;
		dct_type_II_8x8(block, out);
		// The forward transform subtracts 128, so level 136 gives a first coefficient of 8 · 8 =
		// 64 and level 128 gives 0.
		EXPECT_NEAR(out[0], (level - 128.) * 8., 1e-12);
		for (int i = 1; i < 64; i++) EXPECT_NEAR(out[i], 0., 1e-12) << i;
	}
	double zero[64] = {0};
	dct_type_III_8x8(zero, out);
	for (double v : out) EXPECT_DOUBLE_EQ(v, 128.);
}

TEST(Dct8x8, RoundTrip)
{
	double block[64], coefs[64], back[64];
	for (int i = 0; i < 64; i++) block[i] = (i * 37 + (i / 8) * 11) % 256;
	dct_type_II_8x8(block, coefs);
	dct_type_III_8x8(coefs, back);
	for (int i = 0; i < 64; i++) EXPECT_NEAR(back[i], block[i], 1e-9) << i;
}

TEST(Dct8x8, CoefficientForms)
{
	// Strides 5 and 3 share no factor with 8, so all rows and columns occur on both sides.
	for (int k = 0; k < 64; k += 5)
		for (int n = 0; n < 64; n += 3)
		{
			xyi_t kk = xyi(k % 8, k / 8), nn = xyi(n % 8, n / 8);
			double direct = dct_type_II_8x8_coef(kk, nn);
			EXPECT_NEAR(dct_type_II_8x8_coef_lut(kk, nn), direct, 1e-15);
			double s = (kk.x ? 1. : M_SQRT1_2) * (kk.y ? 1. : M_SQRT1_2);
			EXPECT_NEAR(dct_type_III_8x8_coef(kk, nn), s * direct, 1e-15);
		}
}

TEST(Dct8x8, TableFirstUseFromThreads)
{
	std::vector<double> got(4);
	std::vector<std::thread> t;
	// The vector is sized beforehand, and each thread writes its own element.
	for (int i = 0; i < 4; i++) t.emplace_back([&, i] { got[i] = dct_type_II_8x8_coef_lut(xyi(7, 3), xyi(5, 6)); });
	for (auto &th : t) th.join();
	for (double g : got) EXPECT_NEAR(g, dct_type_II_8x8_coef(xyi(7, 3), xyi(5, 6)), 1e-15);
}
