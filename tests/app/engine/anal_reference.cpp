// The analysis as it was before its spectrum stayed in FFTW's layout and its rows reused their scratch: a
// halfcomplex spectrum through fftf, each row's band packed in halfcomplex order and transformed back by
// fftf_plan_run. The tests hold the analysis to it.
#include "app/engine/engine_inputs.h"
#include "anal_reference.h"

#include "app/engine/analysis.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/document/front_end.h"
#include "app/engine/fftf.h"
#include "app/engine/freq_map.h"
#include "app/engine/sound.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/math/fft_sizes.h"
#include "vantorlib/platform/system_info.h"

namespace
{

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

static float hann_weight(float v) { return 0.5f - 0.5f * cosf(2.f * (float)M_PI * v); }

static float blackman_sinc_weight(float v)
{
	const float j = 6.f * (v - 0.5f);
	if (j == 0.f) return 1.f;
	const float x = j / 6.f + 0.5f, pj = (float)M_PI * j;
	return sinf(pj) / pj * (0.42f - 0.5f * cosf(2.f * (float)M_PI * x) + 0.08f * cosf(4.f * (float)M_PI * x));
}

static int valid_params(float *samples, int n, int rate, int *width, int height, int fft_size, float fmax_n,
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

// The halfcomplex spectrum of the n samples zero-padded to N (malloc'd), or NULL after a message.
static float *sound_spectrum(const float *samples, int n, int64_t N)
{
	float *spec = (float *)calloc((size_t)N, sizeof(float));
	if (spec == NULL)
	{
		wrfprintf(stderr, "In anal(): calloc() failed for the spectrum (%zu B)\n", (size_t)N * sizeof(float));
		return NULL;
	}
	if (n > 0) memcpy(spec, samples, (size_t)n * sizeof(float));
	if (fftf(spec, spec, (int)N, 0) != 0)
	{
		free(spec);
		return NULL;
	}
	return spec;
}

// What every row of one analysis shares.
typedef struct
{
	const float *spec; // halfcomplex, N floats
	int64_t N, half;   // FFT length and N / 2
	int64_t c3;        // columns of the whole FFT length
	int width;         // columns of the image
	log_scale_t sc;
	float floor_f;    // the scale's floor
	int linear;       // base exactly 1
	int sinc_weights; // Blackman-windowed sinc weights (a given spectrum) instead of Hann
} anal_shared_t;

// One row's band: half-width a in rows, bins s + 1 .. s + w, and the window's reference positions lo, hi.
typedef struct
{
	float a;
	int64_t s, w;
	float lo, hi;
} band_t;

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

// The band's bins, weighted by its window, shifted down to bin 1 of r (m floats, zeroed here), and q = i r.
static void band_to_baseband(const anal_shared_t *as, const band_t *b, int64_t m, float *r, float *q)
{
	const int64_t N = as->N;
	const float *spec = as->spec;
	const float span = b->hi - b->lo;
	memset(r, 0, (size_t)m * sizeof(float));
	memset(q, 0, (size_t)m * sizeof(float));
	for (int64_t k = 0; k < b->w; k++)
	{
		float v = (log_scale_inv(&as->sc, (float)((double)(b->s + k) / N)) - b->lo) / span;
		v = v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
		const float wt = as->sinc_weights ? blackman_sinc_weight(v) : hann_weight(v);
		// the weight of bin s + k applies to bin s + k + 1
		const int64_t j = b->s + k + 1;
		const float re = spec[j] * wt;
		const float im = 2 * j == N ? 0.f : spec[N - j] * wt; // the Nyquist term is real
		r[k + 1] = re;
		r[m - k - 1] = im;
		q[k + 1] = -im;
		q[m - k - 1] = re;
	}
}

// The envelope of the band into r (m values): the magnitude of the analytic signal, scaled by sqrt(m / a). plan is
// the caller's, remade here for another length. 0, or -1 after a message.
static int band_envelope(fftf_plan_t *plan, float *r, float *q, int64_t m, float a)
{
	if (plan->n != m)
	{
		fftf_plan_free(plan);
		if (!fftf_plan_make(plan, (int)m)) return -1;
	}
	if (fftf_plan_run(plan, r, r, 1) != 0 || fftf_plan_run(plan, q, q, 1) != 0) return -1;
	const float gain = sqrtf((float)m / a);
	for (int64_t j = 0; j < m; j++) r[j] = sqrtf(r[j] * r[j] + q[j] * q[j]) * gain;
	return 0;
}

// The envelope (m values) resampled to c3 when longer, its first width values into row. 0, or -1 after a message.
static int envelope_to_row(const anal_shared_t *as, const float *env, int64_t m, float *row)
{
	float *down = NULL;
	int64_t avail = m;
	if (m > as->c3)
	{
		down = blackman_downsampling(env, (int)m, (int)as->c3);
		if (down == NULL)
		{
			wrfprintf(stderr, "In anal(): blackman_downsampling() failed\n");
			return -1;
		}
		env = down;
		avail = as->c3;
	}
	const int64_t count = avail < as->width ? avail : as->width;
	memcpy(row, env, (size_t)count * sizeof(float));
	free(down);
	return 0;
}

// One row's plan: the half-width, the band and its transform length, worked out in order before the rows run.
typedef struct
{
	band_t b;
	int64_t m;
} row_plan_t;

// What the row workers share: each claims the next row (widest first) and writes only its own image row.
typedef struct
{
	const anal_shared_t *as;
	const row_plan_t *plans;
	float **rows;
	int height;
	std::atomic<int> next, done, failed;
} anal_job_t;

// Progress as a fraction of the rows done; the largest value stored wins, so it only rises.
static void progress_rise(double v)
{
	double cur = anal_progress.load(std::memory_order_relaxed);
	while (v > cur && !anal_progress.compare_exchange_weak(cur, v, std::memory_order_relaxed))
	{
	}
}

static void *anal_worker(void *arg)
{
	anal_job_t *job = (anal_job_t *)arg;
	std::vector<float> r, q;
	fftf_plan_t plan = {}; // rows come widest first, so each length is planned once
	while (!job->failed.load(std::memory_order_relaxed))
	{
		if (anal_stop.load(std::memory_order_relaxed)) break;
		const int k = job->next.fetch_add(1, std::memory_order_relaxed);
		if (k >= job->height) break;
		const int i = job->height - 1 - k;
		const row_plan_t *rp = &job->plans[i];
		if (rp->b.w >= 1 && rp->b.hi > rp->b.lo)
		{
			r.resize((size_t)rp->m);
			q.resize((size_t)rp->m);
			band_to_baseband(job->as, &rp->b, rp->m, r.data(), q.data());
			if (band_envelope(&plan, r.data(), q.data(), rp->m, rp->b.a) != 0 ||
			    envelope_to_row(job->as, r.data(), rp->m, job->rows[job->height - 1 - i]) != 0)
			{
				job->failed.store(1, std::memory_order_relaxed);
				break;
			}
		}
		const int done = job->done.fetch_add(1, std::memory_order_relaxed) + 1;
		progress_rise((double)done / job->height);
	}
	fftf_plan_free(&plan);
	return NULL;
}

// Runs the rows on anal_thread_count() threads (the calling one among them). 0 when every row is done.
static int run_rows(anal_job_t *job)
{
	int workers = anal_thread_count();
	if (workers > job->height) workers = job->height;
	std::vector<vn_thread_t> threads((size_t)(workers > 1 ? workers - 1 : 0), 0);
	int started = 1;
	for (vn_thread_t &t : threads) // a failed start leaves more rows to the others
		started += vn_thread_create(&t, anal_worker, job) == 1;
	anal_threads_used.store(started, std::memory_order_relaxed);
	anal_worker(job);
	for (vn_thread_t &t : threads) vn_thread_join_and_null(&t);
	if (job->failed.load()) return -1;
	if (job->done.load() < job->height)
	{
		wrfprintf(stderr, "In anal(): the analysis was stopped\n");
		return -1;
	}
	return 0;
}

} // namespace

float **anal_reference(float *samples, int n, int rate, int *width, int height, int fft_size, float fmax_n, float pps_n,
                       float fmin_n, float bpo, float min_bpo, float transition_pps, float logbase)
{
	float *given_spectrum = fft_size ? samples : NULL; // ours to release, whatever happens
	if (!valid_params(samples, n, rate, width, height, fft_size, fmax_n, pps_n, fmin_n, logbase))
	{
		wrfprintf(stderr, "In anal(): invalid analysis parameters\n");
		free(given_spectrum);
		return NULL;
	}

	LOGBASE.store(logbase, std::memory_order_relaxed);
	anal_progress.store(0., std::memory_order_relaxed);

	// Row positions: row x sits at x / h on the scale (a single row is treated as if the next one were at 1)
	const int h = height - 1;
	const double hd = h > 0 ? h : 1;
	auto f = [&](double x) { return log_pos_base((float)(x / hd), fmin_n, fmax_n, logbase); };

	const double wd = trunc((double)n * pps_n);
	*width = (int)wd;
	if (*width < 1)
	{
		wrfprintf(stderr, "In anal(): the sound is too short for one column\n");
		free(given_spectrum);
		return NULL;
	}

	// FFT length, padded by five periods of the smallest row step
	int64_t N;
	if (fft_size)
		N = fft_size;
	else
		N = padded_fft_length(n, pps_n, logbase == 1.f ? (fmax_n - fmin_n) / hd : (double)fmin_n - f(-1.));
	const int64_t c3 = round_bin(pps_n * (double)N);
	if (N < 1 || c3 < 1 || c3 > INT_MAX)
	{
		wrfprintf(stderr, "In anal(): the sound is too long to analyse at this resolution (%d samples)\n", n);
		free(given_spectrum);
		return NULL;
	}

	const log_scale_t sc = log_scale_base(fmin_n, fmax_n, logbase);
	const float floor_f = log_pos_floor_base(fmin_n, fmax_n, logbase);
	const float cap = min_bpo > 0.f ? bpo / min_bpo : INFINITY;
	const int const_time = engine_inputs.const_time_res.load(std::memory_order_relaxed) != 0;

	// The bands and their lengths, in order from the bottom (a row's length depends on the previous one's)
	anal_shared_t as = {NULL, N, N / 2, c3, *width, sc, floor_f, logbase == 1.f, fft_size != 0};
	std::vector<row_plan_t> plans((size_t)height);
	int64_t prev_m = 0;
	for (int i = 0; i < height; i++)
	{
		// Half-width in rows: as wide as the transition time resolution asks
		const float a =
		    band_half_width((float)(transition_pps / rate / (f(i + 1.) - f(i - 1.))), cap, const_time);
		plans[(size_t)i].b = band_bins(&as, a, f(i - (double)a), f(i + (double)a));
		const int64_t m = band_transform_length(plans[(size_t)i].b.w, c3, prev_m);
		if (m < 1 || m > INT_MAX)
		{
			wrfprintf(stderr, "In anal(): band transform too long\n");
			free(given_spectrum);
			return NULL;
		}
		plans[(size_t)i].m = prev_m = m;
	}

	float *spec = given_spectrum ? given_spectrum : sound_spectrum(samples, n, N);
	if (spec == NULL) return NULL;
	as.spec = spec;

	float **rows = (float **)calloc_2d_contig((size_t)height, (size_t)*width, sizeof(float));
	if (rows == NULL)
	{
		wrfprintf(stderr, "In anal(): calloc_2d_contig() failed for %d x %d\n", *width, height);
		free(spec);
		return NULL;
	}

	anal_job_t job;
	job.as = &as;
	job.plans = plans.data();
	job.rows = rows;
	job.height = height;
	job.next = 0;
	job.done = 0;
	job.failed = 0;
	const int result = run_rows(&job);

	free(spec);
	if (result != 0)
	{
		free_2d(rows, 1);
		return NULL;
	}
	return rows;
}
