// Processor feature queries (CPUID, XGETBV) and plain replacements for AVX2 gathers.
#pragma once

#include <atomic>
#include <cstdint>
#include <emmintrin.h>

// Feature indices of check_cpuinfo
enum
{
	CPU_HAS_SSE2 = 0,
	CPU_HAS_SSE3 = 1,
	CPU_HAS_SSSE3 = 2,
	CPU_HAS_SSE41 = 3,
	CPU_HAS_SSE42 = 4,
	CPU_HAS_FMA = 5,
	CPU_HAS_F16C = 6,
	CPU_HAS_BMI1 = 7,
	CPU_HAS_BMI2 = 8,
	CPU_HAS_AVX = 9,
	CPU_HAS_AVX2 = 10,
	CPU_HAS_AVX512F = 11,
	CPU_HAS_AVX512PF = 12,
	CPU_HAS_AVX512ER = 13,
	CPU_HAS_AVX512CD = 14,
};

// 1 when the feature of that index is present, else 0 (0 for unknown indices). Reads CPUID on the first call;
// concurrent first calls store the same words.
int check_cpuinfo(int index);

// The processor's answer, ignoring cpuinfo_disable_mask (for code that caches it).
int check_cpuinfo_unmasked(int index);

// Executes CPUID for leaf (sub-leaf 0) and stores EAX, EBX, ECX, EDX into regs[0..3].
void vn_cpuid(int regs[4], int leaf);

// The 64-bit extended control register index (EDX high, EAX low); 0 when the processor lacks XGETBV.
uint64_t vn_xgetbv(uint32_t index);

// The feature answer from the words it is made of: leaf 1 ECX and EDX, leaf 7 EBX and XGETBV(0).
int cpuinfo_from_words(int index, uint32_t ecx1, uint32_t edx1, uint32_t ebx7, uint64_t xcr0);

// How many times CPUID words were read (for checking the cache).
int cpuinfo_read_count(void);

// Test switch: bit i set makes check_cpuinfo(i) answer 0, so the scalar twin of a SIMD path can be forced.
// It can only turn features off, never claim one the processor lacks. 0 at start. Code that caches its own
// answer (check_ssse3 and the like) applies it on every call as well.
extern std::atomic<uint32_t> cpuinfo_disable_mask;

// Gathers, element indices (the scale is the element size), non-negative.
static inline __m128 vn_mm_i32sgather_ps(const float *base, __m128i indices)
{
	alignas(16) int32_t i[4];
	_mm_store_si128((__m128i *)i, indices);
	return _mm_setr_ps(base[i[0]], base[i[1]], base[i[2]], base[i[3]]);
}

static inline __m128d vn_mm_i32sgather_pd(const double *base, __m128i indices)
{
	alignas(16) int32_t i[4];
	_mm_store_si128((__m128i *)i, indices);
	return _mm_setr_pd(base[i[0]], base[i[1]]);
}

static inline __m128d vn_mm_i64sgather_pd(const double *base, __m128i indices)
{
	alignas(16) int64_t i[2];
	_mm_store_si128((__m128i *)i, indices);
	return _mm_setr_pd(base[i[0]], base[i[1]]);
}
