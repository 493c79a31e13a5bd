// Real FFT over FFTW's real-to-complex transforms (much faster than its halfcomplex ones at large sizes), reordered
// into and out of the halfcomplex layout. The FFTW plans of each length are shared by every user of the length and
// kept in a bounded cache; each plan object adds scratch of its own, so running one takes no lock.
#include "app/engine/fftf.h"

#include <atomic>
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
// alignment, made on first use. Destroyed (under the planner lock) when the last user lets go of it.
struct plan_set
{
	int n = 0;
	std::atomic<fftwf_plan> p[6] = {}; // r2c, r2c aligned, c2r, c2r aligned, in-place r2c, in-place aligned
	uint64_t last_use = 0;             // under the cache's mutex

	~plan_set()
	{
		vn_fft_planner_lock();
		for (std::atomic<fftwf_plan> &q : p)
			if (fftwf_plan v = q.load()) fftwf_destroy_plan(v);
		vn_fft_planner_unlock();
	}
};

typedef std::shared_ptr<plan_set> plan_ref;

// Kept plans are bounded by count and by their total length, enough for every length of a lossless block at long
// block lengths; a length that some plan object holds is never evicted, so it is never planned twice at once.
constexpr size_t CACHE_MAX_ENTRIES = 512;
constexpr int64_t CACHE_MAX_POINTS = int64_t(1) << 24;

struct plan_cache
{
	std::mutex mutex;
	std::unordered_map<int, plan_ref> map;
	int64_t points = 0;
	uint64_t clock = 0;
};

// Never destroyed, so that plans let go of at exit never meet an already destroyed planner lock.
plan_cache &cache()
{
	static plan_cache *c = new plan_cache;
	return *c;
}

void evict_locked(plan_cache &c)
{
	while (c.map.size() > CACHE_MAX_ENTRIES || c.points > CACHE_MAX_POINTS)
	{
		auto oldest = c.map.end();
		for (auto it = c.map.begin(); it != c.map.end(); ++it)
			if (it->second.use_count() == 1 &&
			    (oldest == c.map.end() || it->second->last_use < oldest->second->last_use))
				oldest = it;
		if (oldest == c.map.end()) return; // all in use
		c.points -= oldest->first;
		c.map.erase(oldest);
	}
}

plan_ref get_set(int n)
{
	plan_cache &c = cache();
	std::lock_guard<std::mutex> lock(c.mutex);
	plan_ref &entry = c.map[n];
	if (!entry)
	{
		entry = std::make_shared<plan_set>();
		entry->n = n;
		c.points += n;
	}
	entry->last_use = ++c.clock;
	plan_ref result = entry;
	evict_locked(c);
	return result;
}

// The set's plan for the direction and the alignment of the real data, made on first use. The arrays are only
// looked at for their alignment (FFTW_ESTIMATE neither reads nor writes them); cplx always comes from fftwf_malloc.
// NULL when FFTW cannot plan.
fftwf_plan slot_plan(plan_set *set, int direction, float *real, fftwf_complex *cplx)
{
	const int aligned = fftwf_alignment_of(real) == 0;
	std::atomic<fftwf_plan> &slot = set->p[(direction ? 2 : 0) + aligned];
	fftwf_plan plan = slot.load(std::memory_order_acquire);
	if (plan) return plan;
	if (!vn_fft_memory_fits("fftf", set->n, vn_fftw_plan_bytes(set->n, sizeof(float)))) return NULL;
	vn_fft_planner_lock();
	plan = slot.load(std::memory_order_relaxed);
	if (plan == NULL)
	{
		const int n = set->n;
		const unsigned flags = FFTW_ESTIMATE | FFTW_DESTROY_INPUT | (aligned ? 0 : FFTW_UNALIGNED);
		plan = direction ? fftwf_plan_dft_c2r_1d(n, cplx, real, flags)
		                 : fftwf_plan_dft_r2c_1d(n, real, cplx, flags);
		slot.store(plan, std::memory_order_release);
	}
	vn_fft_planner_unlock();
	return plan;
}

// The set's in-place forward plan for data's alignment, made on first use; NULL when FFTW cannot plan.
fftwf_plan inplace_plan(plan_set *set, float *data)
{
	const int aligned = fftwf_alignment_of(data) == 0;
	std::atomic<fftwf_plan> &slot = set->p[4 + aligned];
	fftwf_plan plan = slot.load(std::memory_order_acquire);
	if (plan) return plan;
	if (!vn_fft_memory_fits("fftf", set->n, vn_fftw_plan_bytes(set->n, sizeof(float)))) return NULL;
	vn_fft_planner_lock();
	plan = slot.load(std::memory_order_relaxed);
	if (plan == NULL)
	{
		const unsigned flags = FFTW_ESTIMATE | FFTW_DESTROY_INPUT | (aligned ? 0 : FFTW_UNALIGNED);
		plan = fftwf_plan_dft_r2c_1d(set->n, data, (fftwf_complex *)data, flags);
		slot.store(plan, std::memory_order_release);
	}
	vn_fft_planner_unlock();
	return plan;
}

} // namespace

int fftf_plan_make(fftf_plan_t *p, int n)
{
	if (p == NULL) return 0;
	memset(p, 0, sizeof *p);
	if (n < 1) return 0;
	return fftf_plan_remake(p, n);
}

int fftf_plan_remake(fftf_plan_t *p, int n)
{
	if (p == NULL) return 0;
	if (n < 1)
	{
		fftf_plan_free(p);
		return 0;
	}
	if (p->n == n && (n == 1 || p->shared)) return 1;
	delete (plan_ref *)p->shared;
	p->shared = NULL;
	p->n = n;
	if (n == 1) return 1;

	const int bins = n / 2 + 1;
	if (p->cplx == NULL || p->cap < bins)
	{
		fftwf_free(p->cplx);
		p->cap = 0;
		p->cplx = NULL;
		// FFTW's allocator aborts when it fails, so the size is checked first
		if (!vn_fft_memory_fits("fftf", n, (double)bins * sizeof(fftwf_complex)))
		{
			memset(p, 0, sizeof *p);
			return 0;
		}
		p->cplx = fftwf_alloc_complex((size_t)bins);
		p->cap = bins;
	}
	p->shared = new plan_ref(get_set(n));
	return 1;
}

int fftf_plan_c2r(fftf_plan_t *p, float *real)
{
	fftwf_plan plan = p && p->n > 1 && p->shared && real
	                      ? slot_plan(((plan_ref *)p->shared)->get(), 1, real, (fftwf_complex *)p->cplx)
	                      : NULL;
	if (plan == NULL)
	{
		wrfprintf(stderr, "In fftf(): no transform could be made for length %d\n", p ? p->n : 0);
		return -1;
	}
	fftwf_execute_dft_c2r(plan, (fftwf_complex *)p->cplx, real);
	return 0;
}

int fftf_plan_hold(fftf_plan_t *p, int n)
{
	if (p == NULL) return 0;
	memset(p, 0, sizeof *p);
	if (n < 2) return 0;
	p->n = n;
	p->shared = new plan_ref(get_set(n));
	return 1;
}

int fftf_plan_c2r_prepare(fftf_plan_t *p)
{
	if (p == NULL || p->n < 2 || p->shared == NULL) return -1;
	// Arrays only looked at for their alignment (FFTW's own, as fftwf_malloc gives): never touched, so never paged
	// in
	const int n = p->n;
	const int fits =
	    vn_fft_memory_fits("fftf", n, (double)n * sizeof(float) + (n / 2 + 1.) * sizeof(fftwf_complex));
	float *real = fits ? fftwf_alloc_real((size_t)n) : NULL;
	fftwf_complex *cplx = fits ? fftwf_alloc_complex((size_t)(n / 2 + 1)) : NULL;
	fftwf_plan plan = real && cplx ? slot_plan(((plan_ref *)p->shared)->get(), 1, real, cplx) : NULL;
	fftwf_free(real);
	fftwf_free(cplx);
	if (plan == NULL) wrfprintf(stderr, "In fftf(): no transform could be made for length %d\n", n);
	return plan ? 0 : -1;
}

// The in-place forward plan of p's length for data, NULL after a message.
static fftwf_plan held_inplace_plan(fftf_plan_t *p, float *data)
{
	fftwf_plan plan =
	    p && p->n > 1 && p->shared && data ? inplace_plan(((plan_ref *)p->shared)->get(), data) : NULL;
	if (plan == NULL) wrfprintf(stderr, "In fftf(): no transform could be made for length %d\n", p ? p->n : 0);
	return plan;
}

int fftf_plan_r2c_inplace_prepare(fftf_plan_t *p, float *data) { return held_inplace_plan(p, data) ? 0 : -1; }

int fftf_plan_r2c_inplace(fftf_plan_t *p, float *data)
{
	fftwf_plan plan = held_inplace_plan(p, data);
	if (plan == NULL) return -1;
	fftwf_execute_dft_r2c(plan, data, (fftwf_complex *)data);
	return 0;
}

void fftf_plan_free(fftf_plan_t *p)
{
	if (p == NULL) return;
	delete (plan_ref *)p->shared;
	fftwf_free(p->cplx);
	memset(p, 0, sizeof *p);
}

int fftf_plan_run(fftf_plan_t *p, const float *src, float *dst, int direction)
{
	const int n = p ? p->n : 0;
	if (n < 1 || src == NULL || dst == NULL) return n < 1 ? 0 : -1;
	if (src != dst) memmove(dst, src, (size_t)n * sizeof(float));
	if (n == 1) return 0;

	fftwf_complex *cplx = (fftwf_complex *)p->cplx;
	fftwf_plan plan = p->shared ? slot_plan(((plan_ref *)p->shared)->get(), direction, dst, cplx) : NULL;
	if (plan == NULL)
	{
		wrfprintf(stderr, "In fftf(): no transform could be made for length %d\n", n);
		return -1;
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
	return 0;
}

int fftf_plan_run_prepare(fftf_plan_t *p, float *dst, int direction)
{
	if (p && p->n == 1 && dst) return 0;
	fftwf_plan plan = p && p->n > 1 && p->shared && p->cplx && dst
	                      ? slot_plan(((plan_ref *)p->shared)->get(), direction, dst, (fftwf_complex *)p->cplx)
	                      : NULL;
	if (plan == NULL) wrfprintf(stderr, "In fftf(): no transform could be made for length %d\n", p ? p->n : 0);
	return plan ? 0 : -1;
}

int fftf(const float *src, float *dst, int n, int direction)
{
	if (n < 1) return 0;
	if (src == NULL || dst == NULL) return -1;
	fftf_plan_t p;
	if (!fftf_plan_make(&p, n)) return -1;
	const int r = fftf_plan_run(&p, src, dst, direction);
	fftf_plan_free(&p);
	return r;
}

// ---- The thread's own plans ----

namespace
{

// Points of plans a thread keeps (their scratch is 4 bytes a point): every length of a lossless block at the
// defaults.
constexpr int64_t THREAD_MAX_POINTS = int64_t(1) << 22;

struct thread_plan
{
	fftf_plan_t p = {};
	uint64_t last_use = 0;
	~thread_plan() { fftf_plan_free(&p); }
};

struct thread_plans
{
	std::unordered_map<int, std::unique_ptr<thread_plan>> map;
	int64_t points = 0;
	uint64_t clock = 0;
	thread_plan *recent = nullptr;

	void clear()
	{
		map.clear();
		points = 0;
		recent = nullptr;
	}
};

thread_local thread_plans own_plans;

} // namespace

fftf_plan_t *fftf_thread_plan(int n)
{
	if (n < 1) return NULL;
	thread_plans &t = own_plans;
	if (t.recent && t.recent->p.n == n)
	{
		t.recent->last_use = ++t.clock;
		return &t.recent->p;
	}
	std::unique_ptr<thread_plan> &slot = t.map[n];
	if (!slot)
	{
		std::unique_ptr<thread_plan> made(new thread_plan);
		if (!fftf_plan_make(&made->p, n))
		{
			t.map.erase(n);
			return NULL;
		}
		slot = std::move(made);
		t.points += n;
	}
	thread_plan *tp = slot.get();
	tp->last_use = ++t.clock;
	t.recent = tp;
	while (t.points > THREAD_MAX_POINTS && t.map.size() > 1)
	{
		auto oldest = t.map.end();
		for (auto it = t.map.begin(); it != t.map.end(); ++it)
			if (it->second.get() != tp &&
			    (oldest == t.map.end() || it->second->last_use < oldest->second->last_use))
				oldest = it;
		t.points -= oldest->first;
		t.map.erase(oldest);
	}
	return &tp->p;
}

int fftf_thread_run(const float *src, float *dst, int n, int direction)
{
	if (n < 1) return 0;
	fftf_plan_t *p = fftf_thread_plan(n);
	return p ? fftf_plan_run(p, src, dst, direction) : -1; // a plan that could not be made was said
}

void fftf_plans_trim(void)
{
	plan_cache &c = cache();
	std::lock_guard<std::mutex> lock(c.mutex);
	evict_locked(c);
}

void fftf_plans_release(int n)
{
	plan_cache &c = cache();
	std::lock_guard<std::mutex> lock(c.mutex);
	auto it = c.map.find(n);
	if (it == c.map.end() || it->second.use_count() != 1) return;
	c.points -= it->first;
	c.map.erase(it);
}

void fftf_free_plans(void)
{
	own_plans.clear();
	plan_cache &c = cache();
	std::lock_guard<std::mutex> lock(c.mutex);
	c.map.clear();
	c.points = 0;
}
