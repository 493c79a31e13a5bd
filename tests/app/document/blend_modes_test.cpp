// The blending modes pixel by pixel, the propagation modes against a direct sum in double precision, and the
// mode tables.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "app/document/blend_modes.h"
#include "doc_fixture.h"

static const float NaN = NAN;

// NaN is unequal even to itself, so an expected NaN needs its own check. Other values may differ
// by a few rounding steps.
static void expect_same(float got, float want, const char *what, int mode, int i)
{
	if (std::isnan(want))
		EXPECT_TRUE(std::isnan(got)) << what << " mode " << mode << " pixel " << i << ": " << got;
	else
		EXPECT_FLOAT_EQ(got, want) << what << " mode " << mode << " pixel " << i;
}

TEST(BlendTwoLayers, PixelModesFirstAndNotFirst)
{
	// Pixel pairs (s, d): the zero and NaN guards of division, reverse division and subtraction, and signs
	const float s[5] = {2, 0, NaN, 3, 1}, d[5] = {3, 5, 4, -2, 0};
	// One row for each mode from 0 to 8. The pair (3, -2) shows the guards: mode 3 divides s by d
	// and gives 0 for a divisor that is not positive, and mode 4 takes s from d and stops at 0
	// instead of -5. In modes 7 and 8, the smaller and the larger, a NaN source leaves d as it is.
	const float want[9][5] = {
	    {5, 5, NaN, 1, 1},       {6, 0, NaN, -6, 0}, {1.5f, 0, NaN, -2.f / 3, 0},
	    {2.f / 3, 0, NaN, 0, 0}, {1, 5, 0, 0, 0},    {0, 0, 0, 5, 1},
	    {1, 5, NaN, 5, 1},       {2, 0, 4, -2, 0},   {3, 5, 4, 3, 1},
	};
	// For the first layer a mode either copies the source or leaves the destination alone. With
	// the pair (2, 3), mode 0 gives 2 and mode 1 gives 3.
	const int copied_when_first[9] = {1, 0, 0, 0, 0, 1, 1, 0, 1};
	for (int mode = 0; mode < 9; mode++)
		for (int not_first = 0; not_first < 2; not_first++)
		{
			// The destination is overwritten by each call, so each one starts from new copies.
			float src[5], dst[5];
			memcpy(src, s, sizeof src);
			memcpy(dst, d, sizeof dst);
			float *sr = src, *dr = dst;
			blend_two_layers(&sr, &dr, 5, 1, 0, 0, mode, not_first);
			for (int i = 0; i < 5; i++)
			{
				const float w = not_first ? want[mode][i] : copied_when_first[mode] ? s[i] : d[i];
				expect_same(dst[i], w, not_first ? "not first" : "first", mode, i);
			}
		}
}

TEST(BlendTwoLayers, MissingRowsAreSkipped)
{
	float a[2] = {1, 2}, b[2] = {3, 4};
	// In each row one side is missing, so no row can be blended and both arrays must keep their
	// values.
	float *src[2] = {a, NULL}, *dst[2] = {NULL, b};
	for (int mode = 0; mode < 12; mode++) blend_two_layers(src, dst, 2, 2, 0, 0, mode, 1);
	EXPECT_EQ(b[0], 3.f);
	EXPECT_EQ(a[0], 1.f);
}

// The propagation modes summed directly in double precision.
static std::vector<double> propagate_reference(const std::vector<float> &s, const std::vector<float> &d, int w, int h,
                                               int cx, int cy, int mode)
{
	std::vector<double> out((size_t)w * h, 0.);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			double sum = 0.;
			if (mode == 9)
				for (int j = 0; j < h; j++)
				{
					// The centre is where a single 1 in the source leaves the other image in
					// place: with j equal to cy, k is y. Terms that fall outside the image are
					// left out.
					const int k = y - j + cy;
					if (k >= 0 && k < h) sum += (double)s[j * w + x] * d[k * w + x];
				}
			else
				for (int j = 0; j < w; j++)
				{
					int k = x - j + cx;
					// The remainder of a negative number is negative in C++, so the width is added
					// before a second remainder. With w = 7, k = -3 becomes 4 and k = 12 becomes
					// 5.
					if (mode == 11) k = ((k % w) + w) % w;
					if (k >= 0 && k < w) sum += (double)s[y * w + j] * d[y * w + k];
				}
			out[(size_t)y * w + x] = sum;
		}
	return out;
}

TEST(BlendTwoLayers, PropagationMatchesDirectSums)
{
	// A fixed seed makes a failure repeat with the same numbers.
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> u(-1.f, 1.f);
	const int w = 7, h = 5;
	for (int mode = 9; mode <= 11; mode++)
		for (int trial = 0; trial < 3; trial++)
		{
			std::vector<float> s((size_t)w * h), d((size_t)w * h);
			for (size_t i = 0; i < s.size(); i++)
			{
				// Each trial zeroes another third of the source, so over the three trials every
				// position is zero once.
				s[i] = (int)(i % 3) == trial ? 0.f : u(rng); // zeros are skipped terms
				d[i] = u(rng);
			}
			// Two opposite corners and two inner points, as column and row. The corners push the
			// most terms over an edge, where mode 10 drops them and mode 11 wraps them round.
			const int centres[][2] = {{0, 0}, {3, 2}, {6, 4}, {1, 3}};
			for (const auto &c : centres)
			{
				std::vector<float> dst = d, src = s;
				std::vector<float *> sr(h), dr(h);
				for (int y = 0; y < h; y++)
				{
					sr[y] = &src[(size_t)y * w];
					dr[y] = &dst[(size_t)y * w];
				}
				blend_two_layers(sr.data(), dr.data(), w, h, c[0], c[1], mode, 1);
				// The reference reads s and d, which the call did not touch, since it wrote its
				// result into dst.
				const std::vector<double> want = propagate_reference(s, d, w, h, c[0], c[1], mode);
				for (size_t i = 0; i < dst.size(); i++)
					ASSERT_NEAR(dst[i], want[i], 1e-5)
					    << "mode " << mode << " centre " << c[0] << "," << c[1] << " pixel " << i;
			}
		}
}

TEST(BlendTwoLayers, LoopedRowUnitAtColumnZeroLeavesTheRowAndFirstDoesNothing)
{
	// The source is 1 at column 0 and the centre is column 0, so each sum has the single term 1 *
	// d[x] and the row comes out unchanged.
	float s[4] = {1, 0, 0, 0}, d[4] = {4, 3, 2, 1};
	float *sr = s, *dr = d;
	blend_two_layers(&sr, &dr, 4, 1, 0, 0, 11, 1);
	EXPECT_EQ(d[0], 4.f);
	EXPECT_EQ(d[3], 1.f);
	// With 0 as last argument these modes neither copy nor blend, unlike modes such as 0 and 8,
	// which copy the source.
	for (int mode = 9; mode < 14; mode++)
	{
		blend_two_layers(&sr, &dr, 4, 1, 0, 0, mode, 0);
		EXPECT_EQ(d[1], 3.f) << mode;
	}
}

// The interpreter takes the last name that prefixes its argument, so a name stands before those it prefixes.
TEST(BlendTables, NamesStandBeforeTheNamesTheyPrefix)
{
	// These two tie table positions to mode numbers, so an entry added or moved before them is
	// noticed.
	EXPECT_STREQ(blend_tag[13], "ConvL");
	EXPECT_STREQ(blending_name[11], "horizontal propagation looped");
	for (int i = 0; i < BLEND_MODE_COUNT; i++)
		for (int j = i + 1; j < BLEND_MODE_COUNT; j++)
		{
			// If "horizontal propagation" stood after "horizontal propagation looped", the longer
			// argument would match both and the shorter name would win. Each pair is therefore
			// checked for a later name that is a shorter prefix of an earlier one.
			const size_t n = strlen(blending_name[j]);
			const bool later_prefixes_earlier =
			    n < strlen(blending_name[i]) && strncmp(blending_name[j], blending_name[i], n) == 0;
			EXPECT_FALSE(later_prefixes_earlier) << blending_name[j] << " after " << blending_name[i];
		}
}
