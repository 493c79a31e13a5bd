#include "vantorlib/graphics/transfer.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
// Every table record as handed out, checked for a complete build.
struct all_tables_t
{
	lut_t lsrgb, slrgb, lg22, g22lrgb, s16lrgb, lsrgb_fl, ssqrgb;
};

all_tables_t fetch_all()
{
	return {get_lut_lsrgb(),   get_lut_slrgb(),    get_lut_lg22(),  get_lut_g22lrgb(),
	        get_lut_s16lrgb(), get_lut_lsrgb_fl(), get_lut_ssqrgb()};
}

// Sizes, pointers and the last entries written by each builder.
void expect_complete(const all_tables_t &t)
{
	ASSERT_EQ(t.lsrgb.lut_size, 65536);
	ASSERT_NE(t.lsrgb.lut, nullptr);
	EXPECT_EQ(t.lsrgb.lut[65535], 8160);
	ASSERT_EQ(t.slrgb.lut_size, 256);
	ASSERT_NE(t.slrgb.lut, nullptr);
	ASSERT_NE(t.slrgb.flut, nullptr);
	EXPECT_EQ(t.slrgb.lut[255], 32768);
	EXPECT_EQ(t.slrgb.flut[255], 1.f);
	ASSERT_EQ(t.lg22.lut_size, 65536);
	ASSERT_NE(t.lg22.lut, nullptr);
	EXPECT_EQ(t.lg22.lut[65535], 8160);
	ASSERT_EQ(t.g22lrgb.lut_size, 256);
	ASSERT_NE(t.g22lrgb.lut, nullptr);
	ASSERT_NE(t.g22lrgb.flut, nullptr);
	EXPECT_EQ(t.g22lrgb.lut[255], 32768);
	ASSERT_EQ(t.s16lrgb.lut_size, 65536);
	ASSERT_NE(t.s16lrgb.flut, nullptr);
	EXPECT_EQ(t.s16lrgb.flut[65535], 1.f);
	ASSERT_EQ(t.lsrgb_fl.lut_size, 16384);
	ASSERT_NE(t.lsrgb_fl.lut, nullptr);
	EXPECT_EQ(t.lsrgb_fl.lut[14400], 8160);
	ASSERT_EQ(t.ssqrgb.lut_size, 256);
	ASSERT_NE(t.ssqrgb.lut, nullptr);
	EXPECT_EQ(t.ssqrgb.lut[255], 4092);
}
} // namespace

// ctest runs each test in its own process, so here the tables are requested for the first time by two threads
// at once; both must receive complete tables.
TEST(Transfer, FirstUseFromTwoThreadsGivesCompleteTables)
{
	all_tables_t got[2];
	std::vector<std::thread> threads;
	for (int i = 0; i < 2; i++) threads.emplace_back([&got, i] { got[i] = fetch_all(); });
	for (auto &t : threads) t.join();
	for (int i = 0; i < 2; i++)
	{
		SCOPED_TRACE(i);
		expect_complete(got[i]);
		EXPECT_EQ(got[i].lsrgb.lut, got[0].lsrgb.lut); // built once
		EXPECT_EQ(got[i].s16lrgb.flut, got[0].s16lrgb.flut);
	}
}

TEST(Transfer, CurvesTakeTheLinearBranchAtTheirThresholds)
{
	EXPECT_EQ(lsrgb(0.0031308), 0.0031308 * 12.92);
	EXPECT_EQ(slrgb(0.04045), 0.04045 / 12.92);
	EXPECT_NEAR(lsrgb(0.0031309), 0.0031309 * 12.92, 1e-6); // the branches meet
	EXPECT_NEAR(lsrgb(1.), 1., 1e-15);
	EXPECT_NEAR(slrgb(1.), 1., 1e-15);
	EXPECT_NEAR(lsrgb(0.5), 0.735356983, 1e-9);
	EXPECT_EQ(s8lrgb(255.), slrgb(1.));
	EXPECT_DOUBLE_EQ(ssqrgb(0.5), sqrt(slrgb(0.5)));
	for (double x = 0.; x <= 1.; x += 1. / 64.) EXPECT_NEAR(slrgb(lsrgb(x)), x, 1e-14) << x;
}

TEST(Transfer, TableSpotValues)
{
	lut_t ls = get_lut_lsrgb(), sl = get_lut_slrgb(), sq = get_lut_ssqrgb(), fl = get_lut_lsrgb_fl();
	lut_t lg = get_lut_lg22(), gl = get_lut_g22lrgb();
	struct
	{
		const int32_t *t;
		int index, value;
	} cases[] = {
	    {ls.lut, 0, 0},     {ls.lut, 32768, 8160}, {ls.lut, 65535, 8160}, {ls.lut, 102, 328},
	    {sl.lut, 0, 0},     {sl.lut, 10, 99},      {sl.lut, 255, 32768},  {sq.lut, 255, 4092},
	    {sq.lut, 0, 0},     {fl.lut, 4096, 0},     {fl.lut, 14400, 8160}, {fl.lut, 4095, 0},
	    {fl.lut, 14401, 0}, {lg.lut, 32768, 8160}, {lg.lut, 0, 0},        {gl.lut, 255, 32768},
	    {gl.lut, 0, 0},
	};
	for (auto &c : cases) EXPECT_EQ(c.t[c.index], c.value) << c.index;

	EXPECT_EQ(sl.flut[255], 1.f);
	EXPECT_EQ(sq.lut[255] >> 2, 1023); // red and blue fields
	EXPECT_EQ(lsrgb_fl(fl.lut, 0.f), 0);
	EXPECT_EQ(lsrgb_fl(fl.lut, 1.f), 8160);
	EXPECT_EQ(lsrgb_fl(fl.lut, -0.01f), 0); // just below the covered range: black
	// gamma 2.2 has no linear segment
	EXPECT_EQ(lg.lut[102], (int)(pow(102. / 32768., 1. / 2.2) * 8160. + 0.5));
}

TEST(Transfer, EveryLevelSurvivesTheRoundTripThroughLinear)
{
	lut_t ls = get_lut_lsrgb(), sl = get_lut_slrgb(), fl = get_lut_lsrgb_fl();
	lut_t lg = get_lut_lg22(), gl = get_lut_g22lrgb();
	for (int i = 0; i < 256; i++)
	{
		EXPECT_EQ((ls.lut[sl.lut[i]] + 16) >> 5, i) << i;
		EXPECT_EQ((lsrgb_fl(fl.lut, sl.flut[i]) + 16) >> 5, i) << i;
		// without a linear segment the darkest gamma 2.2 levels are below the 1.15 step
		if (i == 0 || i >= 8)
		{
			EXPECT_EQ((lg.lut[gl.lut[i]] + 16) >> 5, i) << i;
		}
		EXPECT_EQ(sl.flut[i], (float)slrgb(i / 255.));
		EXPECT_EQ(s16lrgb((uint16_t)(i * 257)), sl.flut[i]) << i; // 16-bit level i * 257 is 8-bit level i
	}
}

TEST(Transfer, EncodingTablesRiseMonotonically)
{
	lut_t ls = get_lut_lsrgb(), fl = get_lut_lsrgb_fl(), lg = get_lut_lg22();
	for (int i = 1; i < 65536; i++)
	{
		ASSERT_LE(ls.lut[i - 1], ls.lut[i]) << i;
		ASSERT_LE(lg.lut[i - 1], lg.lut[i]) << i;
	}
	for (int i = 4097; i <= 14400; i++) ASSERT_LE(fl.lut[i - 1], fl.lut[i]) << i;
	// the float-indexed table agrees with the 1.15 table within its bucket width
	for (int i = 0; i <= 32768; i += 7)
		EXPECT_NEAR(lsrgb_fl(fl.lut, i / 32768.f), ls.lut[i], 3 + ls.lut[i] / 1000) << i;
}

TEST(Transfer, EightAndSixteenBitDecodingTablesAreSeparate)
{
	// whichever is asked first, each keeps its own size and contents
	lut_t s16 = get_lut_s16lrgb();
	lut_t s8 = get_lut_slrgb();
	EXPECT_EQ(s16.lut_size, 65536);
	EXPECT_EQ(s8.lut_size, 256);
	EXPECT_NE(s16.flut, s8.flut);
	EXPECT_EQ(get_lut_s16lrgb().flut, s16.flut);
	EXPECT_EQ(s16lrgb(0), 0.f);
	EXPECT_EQ(s16lrgb(65535), 1.f);
	EXPECT_EQ(s16lrgb(32768), (float)slrgb(32768. / 65535.));
}

TEST(Transfer, ConstantDecodingTableMatchesTheBuiltOne)
{
	lut_t sl = get_lut_slrgb();
	for (int i = 0; i < 256; i++)
	{
		lrgb_t l = slrgb_lut({(uint8_t)i, (uint8_t)(255 - i), (uint8_t)i, (uint8_t)(i ^ 0x5A)});
		ASSERT_EQ(l.r, sl.lut[i]) << i;
		ASSERT_EQ(l.g, sl.lut[255 - i]) << i;
		ASSERT_EQ(l.a, sl.lut[i ^ 0x5A]) << i; // alpha goes through the curve too
	}
}

TEST(Transfer, DitherOffsetsAreGaussianAroundHalfALevel)
{
	lut_t a = dither_lut_init(), b = dither_lut_init();
	ASSERT_EQ(a.lut_size, 16384);
	double sum = 0., sum2 = 0.;
	int differ = 0;
	for (int i = 0; i < a.lut_size; i++)
	{
		sum += a.lut[i];
		sum2 += (double)a.lut[i] * a.lut[i];
		differ += a.lut[i] != b.lut[i];
	}
	double mean = sum / a.lut_size, sd = sqrt(sum2 / a.lut_size - mean * mean);
	EXPECT_NEAR(mean, 16., 0.8);
	EXPECT_NEAR(sd, 22.6, 1.2);
	EXPECT_GT(differ, a.lut_size / 2); // each call draws afresh
	free(a.lut);
	free(b.lut);
}
