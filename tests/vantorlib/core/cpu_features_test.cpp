/*
 * Checks the processor feature queries from two sides. Fixed register words go through
 * cpuinfo_from_words, so those answers do not depend on the machine, while the cached queries, the
 * raw CPUID and XGETBV reads and the gather helpers run on the real processor. The switch-off mask
 * is shared by the whole process, so the test that sets it clears it again.
 */
#include <gtest/gtest.h>
#include "vantorlib/core/cpu_features.h"

#include <cstring>

TEST(CpuFeatures, AnswersFromWords)
{
	// AVX answers need both bits and an XCR0 with bits 1 and 2 set (XMM and YMM state): 6 passes,
	// while 2 or 4 alone fails.
	const uint32_t osxsave_avx = (1u << 27) | (1u << 28);
	struct
	{
		int index;
		uint32_t ecx1, edx1, ebx7;
		uint64_t xcr0;
		int want;
	} cases[] = {
	    {0, 0, 1u << 26, 0, 0, 1},
	    {2, 1u << 9, 0, 0, 0, 1},
	    {3, 1u << 19, 0, 0, 0, 1},
	    {3, ~(1u << 19), ~0u, ~0u, ~0ull, 0},
	    {8, 0, 0, 1u << 8, 0, 1},
	    {9, osxsave_avx, 0, 0, 6, 1},
	    {9, osxsave_avx, 0, 0, 2, 0}, // AVX register state not enabled by the system
	    {10, osxsave_avx, 0, 1u << 5, 6, 1},
	    {10, osxsave_avx, 0, 1u << 5, 4, 0},
	    {10, 1u << 28, 0, 1u << 5, 6, 0}, // no OSXSAVE
	    {14, 0, 0, 1u << 28, 0, 1},
	    {15, ~0u, ~0u, ~0u, ~0ull, 0},
	    {-1, ~0u, ~0u, ~0u, ~0ull, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(cpuinfo_from_words(c.index, c.ecx1, c.edx1, c.ebx7, c.xcr0), c.want) << "index " << c.index;
}

TEST(CpuFeatures, QueriesAreCachedAndCanBeSwitchedOff)
{
	EXPECT_EQ(check_cpuinfo(CPU_HAS_SSE2), 1); // every x86-64 processor
	int reads = cpuinfo_read_count();
	EXPECT_EQ(reads, 1);
	for (int i = -1; i <= 15; i++) check_cpuinfo(i);
	EXPECT_EQ(cpuinfo_read_count(), reads);
	EXPECT_EQ(check_cpuinfo(15), 0);
	EXPECT_EQ(check_cpuinfo(-1), 0);

	// AVX2 implies AVX, SSE4.1 implies SSSE3 on every real processor
	if (check_cpuinfo(CPU_HAS_AVX2))
	{
		EXPECT_EQ(check_cpuinfo(CPU_HAS_AVX), 1);
	}

	// The mask hides a feature from check_cpuinfo but leaves the cached answer alone, which the
	// unmasked query still gives.
	cpuinfo_disable_mask = 1u << CPU_HAS_SSE2;
	EXPECT_EQ(check_cpuinfo(CPU_HAS_SSE2), 0);
	EXPECT_EQ(check_cpuinfo_unmasked(CPU_HAS_SSE2), 1);
	cpuinfo_disable_mask = 0;
	EXPECT_EQ(check_cpuinfo(CPU_HAS_SSE2), 1);
}

TEST(CpuFeatures, CpuidLeafZeroNamesTheVendor)
{
	int r[4];
	vn_cpuid(r, 0);
	EXPECT_GE(r[0], 1);
	// CPUID leaf 0 spells the name in the order EBX, EDX, ECX, hence r[1], r[3], r[2]; the 13th
	// byte stays zero as the terminator.
	char vendor[13] = {};
	memcpy(vendor, &r[1], 4);
	memcpy(vendor + 4, &r[3], 4);
	memcpy(vendor + 8, &r[2], 4);
	EXPECT_EQ(strlen(vendor), 12u) << vendor;
	if (check_cpuinfo(CPU_HAS_AVX))
	{
		EXPECT_EQ(vn_xgetbv(0) & 6, 6u);
	}
}

TEST(CpuFeatures, GathersPickElementsInLaneOrder)
{
	const float f[] = {10, 11, 12, 13};
	alignas(16) float out[4];
	_mm_store_ps(out, vn_mm_i32sgather_ps(f, _mm_setr_epi32(3, 0, 2, 1)));
	EXPECT_EQ(out[0], 13);
	EXPECT_EQ(out[1], 10);
	EXPECT_EQ(out[2], 12);
	EXPECT_EQ(out[3], 11);

	const double d[] = {0.5, 1.5, 2.5, 3.5};
	alignas(16) double od[2];
	_mm_store_pd(od, vn_mm_i32sgather_pd(d, _mm_setr_epi32(2, 1, 3, 3)));
	EXPECT_EQ(od[0], 2.5);
	EXPECT_EQ(od[1], 1.5);
	// _mm_set_epi64x takes the high lane first, so lane 0 gets index 3.
	_mm_store_pd(od, vn_mm_i64sgather_pd(d, _mm_set_epi64x(0, 3)));
	EXPECT_EQ(od[0], 3.5);
	EXPECT_EQ(od[1], 0.5);
}
