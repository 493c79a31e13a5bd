// The inner loop of live synthesis: three image columns weighted by the interpolation kernel, each row times its
// band of the noise loop, summed over the rows. Computed as three dot products with the noise row, which are then
// weighted: per row three multiply-adds.
#include <cmath>
#include <emmintrin.h>
#include <immintrin.h>

#include "app/engine/playback.h"
#include "vantorlib/core/cpu_features.h"

// Floats of the noise loop the SSE2 loop fetches ahead of the rows being summed. The next samples' rows follow in the
// loop, so the fetch keeps more of its lines in flight than the hardware's own prefetch; prefetches never fault.
constexpr int PREFETCH_AHEAD = 512;

float live_kernel_weight(const float *table, double q)
{
	if (table == NULL) return 0.f;
	double idx = q * 5333.3335;
	if (!(q >= 0. && q <= 3.)) idx = 16000.;
	const int i = (int)idx; // idx in [0, 16000]
	const float f = (float)(idx - i);
	return table[i] + (table[i + 1] - table[i]) * f; // table[16001] is the guard entry
}

float live_row_sum_scalar(const float *c0, const float *c1, const float *c2, const float *noise, int rows, float w0,
                          float w1, float w2)
{
	float d0 = 0.f, d1 = 0.f, d2 = 0.f;
	for (int r = 0; r < rows; r++)
	{
		const float n = noise[r];
		d0 += c0[r] * n;
		d1 += c1[r] * n;
		d2 += c2[r] * n;
	}
	return w0 * d0 + w1 * d1 + w2 * d2;
}

static inline float hsum_ps(__m128 v)
{
	__m128 s = _mm_add_ps(v, _mm_movehl_ps(v, v));
	s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
	return _mm_cvtss_f32(s);
}

float live_row_sum_sse2(const float *c0, const float *c1, const float *c2, const float *noise, int rows, float w0,
                        float w1, float w2)
{
	__m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps();
	__m128 b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps(), b2 = _mm_setzero_ps();
	int r = 0;
	for (; r + 8 <= rows; r += 8)
	{
		_mm_prefetch((const char *)&noise[r + PREFETCH_AHEAD], _MM_HINT_T0);
		const __m128 n0 = _mm_loadu_ps(&noise[r]), n1 = _mm_loadu_ps(&noise[r + 4]);
		a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(&c0[r]), n0));
		a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(&c1[r]), n0));
		a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_loadu_ps(&c2[r]), n0));
		b0 = _mm_add_ps(b0, _mm_mul_ps(_mm_loadu_ps(&c0[r + 4]), n1));
		b1 = _mm_add_ps(b1, _mm_mul_ps(_mm_loadu_ps(&c1[r + 4]), n1));
		b2 = _mm_add_ps(b2, _mm_mul_ps(_mm_loadu_ps(&c2[r + 4]), n1));
	}
	if (r + 4 <= rows)
	{
		const __m128 n0 = _mm_loadu_ps(&noise[r]);
		a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(&c0[r]), n0));
		a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(&c1[r]), n0));
		a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_loadu_ps(&c2[r]), n0));
		r += 4;
	}
	float d0 = hsum_ps(_mm_add_ps(a0, b0)), d1 = hsum_ps(_mm_add_ps(a1, b1)), d2 = hsum_ps(_mm_add_ps(a2, b2));
	for (; r < rows; r++)
	{
		const float n = noise[r];
		d0 += c0[r] * n;
		d1 += c1[r] * n;
		d2 += c2[r] * n;
	}
	return w0 * d0 + w1 * d1 + w2 * d2;
}

__attribute__((target("avx2,fma"))) static float hsum256_ps(__m256 v)
{
	const __m128 lo = _mm256_castps256_ps128(v), hi = _mm256_extractf128_ps(v, 1);
	__m128 s = _mm_add_ps(lo, hi);
	s = _mm_add_ps(s, _mm_movehl_ps(s, s));
	s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
	return _mm_cvtss_f32(s);
}

// The AVX2 loop is bound by its accumulators' latency, so the out-of-order window reaches only about a kilobyte
// ahead: the noise loop is fetched into the second-level cache FAR_AHEAD floats ahead (several rows at 571), and
// for long rows, whose three columns fill the first-level cache, also NEAR_AHEAD floats ahead into the first.
constexpr int FAR_AHEAD = 4096, NEAR_AHEAD = 512, NEAR_FROM_ROWS = 1024;

template <bool near_too>
__attribute__((target("avx2,fma"), always_inline)) static inline float
row_sum_avx2_loop(const float *c0, const float *c1, const float *c2, const float *noise, int rows, float w0, float w1,
                  float w2)
{
	__m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps();
	__m256 b0 = _mm256_setzero_ps(), b1 = _mm256_setzero_ps(), b2 = _mm256_setzero_ps();
	int r = 0;
	for (; r + 16 <= rows; r += 16)
	{
		_mm_prefetch((const char *)&noise[r + FAR_AHEAD], _MM_HINT_T1);
		if (near_too) _mm_prefetch((const char *)&noise[r + NEAR_AHEAD], _MM_HINT_T0);
		const __m256 n0 = _mm256_loadu_ps(&noise[r]), n1 = _mm256_loadu_ps(&noise[r + 8]);
		a0 = _mm256_fmadd_ps(_mm256_loadu_ps(&c0[r]), n0, a0);
		a1 = _mm256_fmadd_ps(_mm256_loadu_ps(&c1[r]), n0, a1);
		a2 = _mm256_fmadd_ps(_mm256_loadu_ps(&c2[r]), n0, a2);
		b0 = _mm256_fmadd_ps(_mm256_loadu_ps(&c0[r + 8]), n1, b0);
		b1 = _mm256_fmadd_ps(_mm256_loadu_ps(&c1[r + 8]), n1, b1);
		b2 = _mm256_fmadd_ps(_mm256_loadu_ps(&c2[r + 8]), n1, b2);
	}
	if (r + 8 <= rows)
	{
		const __m256 n0 = _mm256_loadu_ps(&noise[r]);
		a0 = _mm256_fmadd_ps(_mm256_loadu_ps(&c0[r]), n0, a0);
		a1 = _mm256_fmadd_ps(_mm256_loadu_ps(&c1[r]), n0, a1);
		a2 = _mm256_fmadd_ps(_mm256_loadu_ps(&c2[r]), n0, a2);
		r += 8;
	}
	float d0 = hsum256_ps(_mm256_add_ps(a0, b0)), d1 = hsum256_ps(_mm256_add_ps(a1, b1)),
	      d2 = hsum256_ps(_mm256_add_ps(a2, b2));
	for (; r < rows; r++)
	{
		const float n = noise[r];
		d0 += c0[r] * n;
		d1 += c1[r] * n;
		d2 += c2[r] * n;
	}
	return w0 * d0 + w1 * d1 + w2 * d2;
}

__attribute__((target("avx2,fma"))) static float live_row_sum_avx2_impl(const float *c0, const float *c1,
                                                                        const float *c2, const float *noise, int rows,
                                                                        float w0, float w1, float w2)
{
	if (rows >= NEAR_FROM_ROWS) return row_sum_avx2_loop<true>(c0, c1, c2, noise, rows, w0, w1, w2);
	return row_sum_avx2_loop<false>(c0, c1, c2, noise, rows, w0, w1, w2);
}
const live_row_sum_t live_row_sum_avx2 = live_row_sum_avx2_impl;

live_row_sum_t live_row_sum_select(void)
{
	if (check_cpuinfo(CPU_HAS_AVX2) && check_cpuinfo(CPU_HAS_FMA)) return live_row_sum_avx2;
	return live_row_sum_sse2;
}
