// Real FFT over FFTW's real-to-complex transforms (much faster than its halfcomplex ones at large sizes), reordered
// into and out of the halfcomplex layout, with a small cache of plans per size.
#include "app/veskf/fftf.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fftw3.h>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "vantorlib/core/log.h"
#include "vantorlib/math/fft_plans.h"

namespace
{

// Plans of one size: forward and inverse, each for 16-byte aligned real data (FFTW's SIMD code) and for any
// alignment.
// Destroyed (under the planner lock) when the last user lets go of it.
struct plan_set
{
	int n = 0;
	fftwf_plan p[4] = {};
	uint64_t last_use = 0;

	~plan_set()
	{
		vn_fft_planner_lock();
		for (fftwf_plan &q : p)
			if (q) fftwf_destroy_plan(q);
		vn_fft_planner_unlock();
	}
};

// Kept plans are bounded by count and by their total length; the entry in use is never evicted under a user, since
// users hold their own reference.
constexpr size_t CACHE_MAX_ENTRIES = 128;
constexpr int64_t CACHE_MAX_POINTS = int64_t(1) << 23;

struct plan_cache
{
	std::mutex mutex;
	std::unordered_map<int, std::shared_ptr<plan_set>> map;
	int64_t points = 0;
	uint64_t clock = 0;
};

plan_cache &cache()
{
	static plan_cache c;
	return c;
}

void evict_locked(plan_cache &c, int keep)
{
	while (c.map.size() > CACHE_MAX_ENTRIES || (c.points > CACHE_MAX_POINTS && c.map.size() > 1))
	{
		auto oldest = c.map.end();
		for (auto it = c.map.begin(); it != c.map.end(); ++it)
			if (it->first != keep &&
			    (oldest == c.map.end() || it->second->last_use < oldest->second->last_use))
				oldest = it;
		if (oldest == c.map.end()) return;
		c.points -= oldest->first;
		c.map.erase(oldest);
	}
}

// The plan for n, direction and the alignment of the real data, made on first use. The arrays are only looked at
// for their alignment (FFTW_ESTIMATE neither reads nor writes them); cplx always comes from fftwf_malloc.
// NULL when FFTW cannot plan.
std::shared_ptr<plan_set> get_plan(int n, int direction, float *real, fftwf_complex *cplx, fftwf_plan *plan)
{
	plan_cache &c = cache();
	int aligned = fftwf_alignment_of(real) == 0;
	int slot = (direction ? 2 : 0) + aligned;

	std::lock_guard<std::mutex> lock(c.mutex);
	std::shared_ptr<plan_set> &entry = c.map[n];
	if (!entry)
	{
		entry = std::make_shared<plan_set>();
		entry->n = n;
		c.points += n;
	}
	entry->last_use = ++c.clock;
	if (entry->p[slot] == NULL)
	{
		unsigned flags = FFTW_ESTIMATE | FFTW_DESTROY_INPUT | (aligned ? 0 : FFTW_UNALIGNED);
		vn_fft_planner_lock();
		entry->p[slot] = direction ? fftwf_plan_dft_c2r_1d(n, cplx, real, flags)
		                           : fftwf_plan_dft_r2c_1d(n, real, cplx, flags);
		vn_fft_planner_unlock();
	}
	*plan = entry->p[slot];
	std::shared_ptr<plan_set> result = entry;
	evict_locked(c, n);
	return result;
}

} // namespace

void fftf(const float *src, float *dst, int n, int direction)
{
	if (n < 1 || src == NULL || dst == NULL) return;
	if (src != dst) memmove(dst, src, (size_t)n * sizeof(float));
	if (n == 1) return;

	const int bins = n / 2 + 1;
	fftwf_complex *cplx = fftwf_alloc_complex((size_t)bins);
	if (cplx == NULL)
	{
		wrfprintf(stderr, "In fftf(): fftwf_alloc_complex() failed (size %zu B)\n",
		          (size_t)bins * sizeof(fftwf_complex));
		return;
	}
	fftwf_plan plan = NULL;
	std::shared_ptr<plan_set> hold = get_plan(n, direction, dst, cplx, &plan);
	if (plan == NULL)
	{
		wrfprintf(stderr, "In fftf(): no transform could be made for length %d\n", n);
		fftwf_free(cplx);
		return;
	}

	const float scale = (float)(1. / sqrt((double)n));
	const int last = (n + 1) / 2; // bins 1 .. last - 1 have an imaginary element
	if (direction == 0)
	{
		fftwf_execute_dft_r2c(plan, dst, cplx);
		dst[0] = cplx[0][0] * scale;
		for (int k = 1; k < last; k++)
		{
			dst[k] = cplx[k][0] * scale;
			dst[n - k] = cplx[k][1] * scale;
		}
		if ((n & 1) == 0) dst[n / 2] = cplx[n / 2][0] * scale;
	}
	else
	{
		cplx[0][0] = dst[0] * scale;
		cplx[0][1] = 0.f;
		for (int k = 1; k < last; k++)
		{
			cplx[k][0] = dst[k] * scale;
			cplx[k][1] = dst[n - k] * scale;
		}
		if ((n & 1) == 0)
		{
			cplx[n / 2][0] = dst[n / 2] * scale;
			cplx[n / 2][1] = 0.f;
		}
		fftwf_execute_dft_c2r(plan, cplx, dst);
	}
	fftwf_free(cplx);
}

void fftf_free_plans(void)
{
	plan_cache &c = cache();
	std::lock_guard<std::mutex> lock(c.mutex);
	c.map.clear();
	c.points = 0;
}
