// The plan of an analysis: its FFT length, its columns and every row's band and transform length, and the threads
// its rows run on, worked out before anything is allocated, for the analysis and for the estimate of its cost.
#include "app/engine/analysis_plan.h"

#include "app/engine/analysis.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>

#include "app/engine/engine_inputs.h"
#include "vantorlib/core/log.h"
#include "vantorlib/math/fft_sizes.h"
#include "vantorlib/platform/system_info.h"

std::atomic<int> anal_threads{0};
int engine_worker_cores(void)
{
	static std::once_flag once;
	static int cores = 1;
	std::call_once(once, []() { cores = vn_worker_core_count(); });
	return cores > 0 ? cores : 1;
}

int anal_thread_count(void)
{
	const int n = anal_threads.load(std::memory_order_relaxed);
	return n > 0 ? n : engine_worker_cores();
}

// next_fast_fft_size for a 64-bit length; -1 when the result would not fit an int.
static int64_t fast_size(int64_t x)
{
	if (x > INT_MAX) return -1;
	int r = next_fast_fft_size(x < 0 ? 0 : (int)x);
	return r > 0 ? r : -1;
}

// A bin position rounded to an integer, bounded so that extreme extrapolations stay representable.
static int64_t round_bin(double x)
{
	if (x != x) return 0;
	if (x > 1e15) return (int64_t)1e15;
	if (x < -1e15) return -(int64_t)1e15;
	return (int64_t)nearbyint(x);
}

int anal_params_valid(const float *samples, int n, int rate, const int *width, int height, int fft_size, float fmax_n,
                      float pps_n, float fmin_n, float logbase)
{
	if (width == NULL || height < 1 || n < 0 || rate < 1 || fft_size < 0) return 0;
	if (samples == NULL && (n > 0 || fft_size > 0)) return 0;
	if (!(logbase >= 1.f) || !std::isfinite(logbase)) return 0;
	if (!(pps_n > 0.f) || !std::isfinite(pps_n) || !std::isfinite(fmax_n) || !std::isfinite(fmin_n)) return 0;
	if (!(fmax_n > fmin_n) || !(logbase == 1.f ? fmin_n >= 0.f : fmin_n > 0.f)) return 0;
	return 1;
}

// FFT length for the sound's n samples: the sound plus five periods of the smallest row step t, rounded so that
// both the length and its column count are fast sizes, and never shorter than the sound; -1 when too long.
static int64_t padded_fft_length(int n, float pps_n, double t)
{
	double u = t > 0. ? nearbyint(5. / t) : 0.;
	if (!(u < 1e10)) u = 1e10; // over the length limit anyway
	int64_t m0 = ((int64_t)n + (int64_t)u) & ~(int64_t)1;
	int64_t cols = fast_size(round_bin((double)m0 * pps_n));
	int64_t N = cols > 0 ? fast_size(round_bin((double)cols / pps_n)) : -1;
	if (N > 0 && N < n) N = fast_size(n);
	return N;
}

// The half-width a0 in rows, capped unless const_time, at least 1.
static float band_half_width(float a0, float cap, int const_time)
{
	float a = a0;
	if (!const_time && a > cap) a = cap;
	if (!(a >= 1.f) || !std::isfinite(a)) a = 1.f;
	return a;
}

// The band of half-width a between the positions f_lo and f_hi on the frequency scale, in bins.
static band_t band_bins(const anal_shared_t *as, float a, float f_lo, float f_hi)
{
	const int64_t N = as->N;
	const int64_t b0 = round_bin((double)f_lo * N), b1 = round_bin((double)f_hi * N);
	// On a non-linear scale an edge rounded down to DC or onto the scale's floor would sit at an (almost)
	// infinitely low position and flatten the window: the band's own edge is used instead
	float edge_lo = (float)((double)b0 / N);
	if (!as->linear && (b0 < 1 || edge_lo <= as->floor_f)) edge_lo = f_lo;
	band_t b;
	b.a = a;
	b.lo = log_scale_inv(&as->sc, edge_lo);
	b.hi = log_scale_inv(&as->sc, (float)((double)b1 / N));
	b.s = b0 > 1 ? b0 : 1;
	const int64_t e = as->half < b1 ? as->half : b1;
	b.w = e - b.s;
	return b;
}

// Length of the inverse transform of a band w bins wide, after a row whose length was prev_m; -1 when too long.
static int64_t band_transform_length(int64_t w, int64_t c3, int64_t prev_m)
{
	if (2 * w + 1 < c3) return fast_size(c3);
	if (2 * w + 1 == c3) return c3;
	return 2 * w < prev_m ? prev_m : fast_size(2 * w + 1);
}

int anal_make_plan(int n, int rate, int height, int fft_size, float fmax_n, float pps_n, float fmin_n, float bpo,
                   float min_bpo, float transition_pps, float logbase, anal_shared_t *as,
                   std::vector<row_plan_t> *plans, int64_t *max_m, int64_t *max_w, int quiet)
{
	// Row positions: row x sits at x / h on the scale (a single row is treated as if the next one were at 1)
	const int h = height - 1;
	const double hd = h > 0 ? h : 1;
	auto f = [&](double x) { return log_pos_base((float)(x / hd), fmin_n, fmax_n, logbase); };

	const double wd = trunc((double)n * pps_n);
	if (!(wd >= 1.))
	{
		if (!quiet) wrfprintf(stderr, "In anal(): the sound is too short for one column\n");
		return -1;
	}

	// FFT length, padded by five periods of the smallest row step
	int64_t N;
	if (fft_size)
		N = fft_size;
	else
		N = padded_fft_length(n, pps_n, logbase == 1.f ? (fmax_n - fmin_n) / hd : (double)fmin_n - f(-1.));
	const int64_t c3 = round_bin(pps_n * (double)N);
	if (N < 1 || c3 < 1 || c3 > INT_MAX || wd > INT_MAX)
	{
		if (!quiet)
			wrfprintf(stderr,
			          "In anal(): the sound is too long to analyse at this resolution (%d samples)\n", n);
		return -1;
	}

	const log_scale_t sc = log_scale_base(fmin_n, fmax_n, logbase);
	const float floor_f = log_pos_floor_base(fmin_n, fmax_n, logbase);
	const float cap = min_bpo > 0.f ? bpo / min_bpo : INFINITY;
	const int const_time = engine_inputs.const_time_res.load(std::memory_order_relaxed) != 0;

	*as = {NULL, NULL, 0.f, N, N / 2, c3, (int)wd, sc, floor_f, logbase == 1.f, fft_size != 0};
	plans->assign((size_t)height, row_plan_t{});
	int64_t prev_m = 0;
	*max_m = *max_w = 1;
	for (int i = 0; i < height; i++)
	{
		// Half-width in rows: as wide as the transition time resolution asks
		const float a =
		    band_half_width((float)(transition_pps / rate / (f(i + 1.) - f(i - 1.))), cap, const_time);
		row_plan_t &rp = (*plans)[(size_t)i];
		rp.b = band_bins(as, a, f(i - (double)a), f(i + (double)a));
		const int64_t m = band_transform_length(rp.b.w, c3, prev_m);
		if (m < 1 || m > INT_MAX)
		{
			if (!quiet) wrfprintf(stderr, "In anal(): band transform too long\n");
			return -1;
		}
		rp.m = prev_m = m;
		if (m > *max_m) *max_m = m;
		if (rp.b.w > *max_w) *max_w = rp.b.w;
	}
	return 0;
}
