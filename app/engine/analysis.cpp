// Analysis by a filter bank in the frequency domain: one FFT of the whole padded sound, then for each row the bins
// of its band, windowed over the band's position on the frequency scale, shifted down to baseband and transformed
// back with their quadrature partner; the magnitude of that analytic signal, resampled to the columns, is the row.
// The sound's spectrum stays in FFTW's complex layout (one buffer, transformed in place by a kept plan); each row
// worker allocates its scratch once and writes its bands straight into the layout its inverse transforms take.
#include "app/engine/analysis.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fftw3.h>
#include <mutex>
#include <sys/mman.h>
#include <vector>

#include "app/engine/analysis_cost.h"
#include "app/engine/analysis_plan.h"
#include "app/engine/engine_inputs.h"
#include "app/engine/fftf.h"
#include "app/engine/freq_map.h"
#include "app/engine/sound.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/room_alloc.h"

std::atomic<int> anal_threads_used{0};

void *anal_alloc_large(size_t bytes, const char *what)
{
	const size_t huge = (size_t)2 << 20;
	void *p = room_memalign(bytes < huge ? 64 : huge, bytes, what);
	if (p == NULL) return NULL;
	if (bytes >= huge) madvise(p, bytes & ~(huge - 1), MADV_HUGEPAGE);
	return p;
}

static float hann_weight(float v) { return 0.5f - 0.5f * cosf(2.f * (float)M_PI * v); }

static float blackman_sinc_weight(float v)
{
	const float j = 6.f * (v - 0.5f);
	if (j == 0.f) return 1.f;
	const float x = j / 6.f + 0.5f, pj = (float)M_PI * j;
	return sinf(pj) / pj * (0.42f - 0.5f * cosf(2.f * (float)M_PI * x) + 0.08f * cosf(4.f * (float)M_PI * x));
}

// Runs fn(arg, k) for k = 0 .. count - 1 on threads of their own, the calling thread taking k = 0 (and any whose
// thread did not start).
static void run_split(int count, void (*fn)(void *, int), void *arg)
{
	struct part
	{
		void (*fn)(void *, int);
		void *arg;
		int k;
	};
	std::vector<part> parts((size_t)count);
	std::vector<vn_thread_t> threads((size_t)count, 0);
	auto body = [](void *v) -> void *
	{
		part *p = (part *)v;
		p->fn(p->arg, p->k);
		return NULL;
	};
	for (int k = 0; k < count; k++) parts[(size_t)k] = part{fn, arg, k};
	for (int k = 1; k < count; k++)
		if (vn_thread_create_stack(&threads[(size_t)k], body, &parts[(size_t)k], ANAL_THREAD_STACK_BYTES) != 1)
		{
			threads[(size_t)k] = 0;
			body(&parts[(size_t)k]);
		}
	body(&parts[0]);
	for (int k = 1; k < count; k++) vn_thread_join_and_null(&threads[(size_t)k]);
}

// The padded sound laid into the spectrum buffer, a share of it per thread so that its pages are first touched in
// parallel.
typedef struct
{
	float *dst;
	const float *samples;
	int64_t n, total; // samples, floats of the buffer
	int parts;
} spectrum_fill_t;

static void fill_part(void *arg, int k)
{
	const spectrum_fill_t *f = (const spectrum_fill_t *)arg;
	// Shares of whole pages (1024 floats)
	const int64_t pages = (f->total + 1023) / 1024;
	const int64_t a = pages * k / f->parts * 1024, b0 = pages * (k + 1) / f->parts * 1024;
	const int64_t b = b0 < f->total ? b0 : f->total;
	if (a >= b) return;
	const int64_t c = f->n < a ? a : (f->n < b ? f->n : b); // samples end inside [a, b]
	if (c > a) memcpy(&f->dst[a], &f->samples[a], (size_t)(c - a) * sizeof(float));
	if (b > c) memset(&f->dst[c], 0, (size_t)(b - c) * sizeof(float));
}

// The rows' inverse plans, made one length after another on a thread of their own (the planner is one at a time
// anyway) while the workers begin: first the length of the narrowest rows, then the others from the longest down.
// The holds keep them until the analysis ends.
typedef struct
{
	std::vector<int> lengths;
	std::vector<fftf_plan_t> holds;
	std::atomic<int> done{0}; // every length planned (or failed: the workers then plan for themselves)
	vn_thread_t thread = 0;
} row_planner_t;

static void *plan_rows(void *arg)
{
	row_planner_t *rp = (row_planner_t *)arg;
	for (size_t i = 0; i < rp->lengths.size() && !anal_stop.load(std::memory_order_relaxed); i++)
		if (fftf_plan_hold(&rp->holds[i], rp->lengths[i]) && fftf_plan_c2r_prepare(&rp->holds[i]) != 0) break;
	rp->done.store(1, std::memory_order_release);
	return NULL;
}

static void row_planner_start(row_planner_t *rp)
{
	rp->holds.assign(rp->lengths.size(), fftf_plan_t{});
	if (vn_thread_create_stack(&rp->thread, plan_rows, rp, ANAL_THREAD_STACK_BYTES) != 1)
	{
		rp->thread = 0;
		plan_rows(rp);
	}
}

static void row_planner_end(row_planner_t *rp)
{
	vn_thread_join_and_null(&rp->thread);
	for (fftf_plan_t &h : rp->holds) fftf_plan_free(&h);
}

static void say_stopped(void) { wrfprintf(stderr, "In anal(): the analysis was stopped\n"); }

typedef struct
{
	fftf_plan_t *plan;
	float *spec;
	int result;
} spectrum_prepare_t;

static void *prepare_plan(void *arg)
{
	spectrum_prepare_t *p = (spectrum_prepare_t *)arg;
	p->result = fftf_plan_r2c_inplace_prepare(p->plan, p->spec);
	return NULL;
}

// The spectrum of the n samples zero-padded to N, unscaled: N / 2 + 1 complex values in FFTW's layout
// (from anal_alloc_large), or NULL after a message. The plan is made (or found) while threads fill the buffer.
static float *sound_spectrum(const float *samples, int n, int64_t N, int threads, row_planner_t *rows)
{
	const int64_t total = 2 * (N / 2 + 1);
	float *spec = (float *)anal_alloc_large((size_t)total * sizeof(float), "In anal(): the sound's spectrum");
	if (spec == NULL)
	{
		room_said();
		return NULL;
	}
	fftf_plan_t plan;
	if (!fftf_plan_hold(&plan, (int)N))
	{
		wrfprintf(stderr, "In anal(): no transform could be made for length %lld\n", (long long)N);
		free(spec);
		return NULL;
	}
	spectrum_prepare_t prep = {&plan, spec, -1};
	vn_thread_t planner = 0;
	const int started = vn_thread_create_stack(&planner, prepare_plan, &prep, ANAL_THREAD_STACK_BYTES) == 1;
	spectrum_fill_t fill = {spec, samples, n, total, threads < 1 ? 1 : threads};
	run_split(fill.parts, fill_part, &fill);
	if (started)
		vn_thread_join_and_null(&planner);
	else
		prepare_plan(&prep);
	row_planner_start(rows); // the rows' plans while the sound is transformed
	// a stop during the planning spares the transform (neither can be left midway)
	const int stopped = prep.result == 0 && anal_stop.load();
	if (stopped) say_stopped();
	const int r = prep.result == 0 && !stopped ? fftf_plan_r2c_inplace(&plan, spec) : -1;
	fftf_plan_free(&plan);
	fftf_plans_trim(); // a transform too long to keep goes before the image and the rows' scratch come
	if (r != 0)
	{
		free(spec);
		return NULL;
	}
	return spec;
}

// The band's bins weighted by its window: wb[2k], wb[2k + 1] the real and imaginary parts that go to bin k + 1 of
// the baseband spectrum, for k < w.
static void band_weighted_bins(const anal_shared_t *as, const band_t *b, float *wb)
{
	const int64_t N = as->N;
	const float span = b->hi - b->lo;
	for (int64_t k = 0; k < b->w; k++)
	{
		float v = (log_scale_inv(&as->sc, (float)((double)(b->s + k) / N)) - b->lo) / span;
		v = v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
		const float wt = as->sinc_weights ? blackman_sinc_weight(v) : hann_weight(v);
		// the weight of bin s + k applies to bin s + k + 1
		const int64_t j = b->s + k + 1;
		float re, im;
		if (as->hc)
		{
			re = as->hc[j];
			im = 2 * j == N ? 0.f : as->hc[N - j];
		}
		else
		{
			re = as->cx[2 * j] * as->cx_scale;
			im = 2 * j == N ? 0.f : as->cx[2 * j + 1] * as->cx_scale; // the Nyquist term is real
		}
		wb[2 * k] = re * wt;
		wb[2 * k + 1] = im * wt;
	}
}

// The baseband spectrum of the row (quad 0) or of its quadrature partner, i times it (quad 1), scaled by 1/sqrt(m),
// into the m / 2 + 1 complex values of c.
static void band_spectrum(const float *wb, int64_t w, int64_t m, int quad, float *c)
{
	const float scale = (float)(1. / sqrt((double)m));
	c[0] = c[1] = 0.f;
	if (quad == 0)
		for (int64_t k = 0; k < w; k++)
		{
			c[2 * k + 2] = wb[2 * k] * scale;
			c[2 * k + 3] = wb[2 * k + 1] * scale;
		}
	else
		for (int64_t k = 0; k < w; k++)
		{
			c[2 * k + 2] = -wb[2 * k + 1] * scale;
			c[2 * k + 3] = wb[2 * k] * scale;
		}
	memset(&c[2 * w + 2], 0, (size_t)(m / 2 - w) * 2 * sizeof(float));
}

// The envelope of the band: the magnitude of the analytic signal, scaled by sqrt(m / a), through the worker's plan
// (remade here for another length) into r when it is resampled afterwards, else its first count values straight
// into row. 0, or -1 after a message.
static int band_envelope(fftf_plan_t *plan, const float *wb, int64_t w, float *r, float *q, int64_t m, float a,
                         float *row, int64_t count)
{
	if (plan->n != m && !fftf_plan_remake(plan, (int)m)) return -1;
	float *c = (float *)plan->cplx;
	band_spectrum(wb, w, m, 0, c);
	if (fftf_plan_c2r(plan, r) != 0) return -1;
	band_spectrum(wb, w, m, 1, c);
	if (fftf_plan_c2r(plan, q) != 0) return -1;
	const float gain = sqrtf((float)m / a);
	float *dst = row ? row : r;
	const int64_t end = row ? count : m;
	for (int64_t j = 0; j < end; j++) dst[j] = sqrtf(r[j] * r[j] + q[j] * q[j]) * gain;
	return 0;
}

// The envelope (m > c3 values) resampled to c3, its first width values into row. 0, or -1 after a message.
static int envelope_to_row(const anal_shared_t *as, const float *env, int64_t m, float *row)
{
	if (as->c3 < 1)
	{
		wrfprintf(stderr, "In anal(): blackman_downsampling() failed\n");
		return -1;
	}
	// straight into the row: a resampled copy of the whole envelope would be taken and freed every row
	const int64_t count = as->c3 < as->width ? as->c3 : as->width;
	blackman_downsampling_into(env, (int)m, (int)as->c3, row, (int)count);
	return 0;
}

// What the row workers share: each claims a row and writes only its own image row. While the planner runs the
// narrowest rows are taken, whose length it plans first; then the widest first, the longest transforms early.
typedef struct
{
	const anal_shared_t *as;
	const row_plan_t *plans;
	float **rows;
	int height;
	int64_t max_m, max_w; // the longest transform and widest band of any row
	const row_planner_t *planner;
	std::mutex claim_mutex;
	int front, back; // rows k = front .. back (k = 0 the top, widest) are unclaimed
	std::atomic<int> done, failed;
} anal_job_t;

// The next row to make (k from the top), or -1 when none is left.
static int claim_row(anal_job_t *job)
{
	const int planned = job->planner->done.load(std::memory_order_acquire);
	std::lock_guard<std::mutex> lock(job->claim_mutex);
	if (job->front > job->back) return -1;
	return planned ? job->front++ : job->back--;
}

void (*anal_row_hook)(void) = NULL;

// Progress as a fraction of the rows done; the largest value stored wins, so it only rises.
static void progress_rise(double v)
{
	double cur = anal_progress.load(std::memory_order_relaxed);
	while (v > cur && !anal_progress.compare_exchange_weak(cur, v, std::memory_order_relaxed))
	{
	}
}

// A worker's scratch: the transform's output and its quadrature partner (64-byte aligned arrays of the longest
// row), then the widest band's weighted bins.
static size_t scratch_stride(int64_t max_m) { return ((size_t)max_m + 15) & ~(size_t)15; }
static size_t scratch_bytes(const anal_job_t *job)
{
	return (2 * scratch_stride(job->max_m) + 2 * (size_t)job->max_w) * sizeof(float);
}

static void *anal_worker(void *arg)
{
	anal_job_t *job = (anal_job_t *)arg;
	// Scratch for the longest row, allocated once and first touched here (the plan's own too)
	struct scratch_t
	{
		float *r = NULL, *q = NULL, *wb = NULL;
		~scratch_t() { free(r); }
	} sc;
	fftf_plan_t plan = {};
	int ok = 1;
	while (!job->failed.load(std::memory_order_relaxed))
	{
		if (anal_stop.load(std::memory_order_relaxed)) break;
		const int k = claim_row(job);
		if (k < 0) break;
		const int i = job->height - 1 - k;
		const row_plan_t *rp = &job->plans[i];
		if (rp->b.w >= 1 && rp->b.hi > rp->b.lo)
		{
			if (sc.r == NULL && ok)
			{
				const size_t stride = scratch_stride(job->max_m);
				sc.r = (float *)anal_alloc_large(scratch_bytes(job), "In anal(): the row transforms");
				sc.q = sc.r ? sc.r + stride : NULL;
				sc.wb = sc.r ? sc.q + stride : NULL;
				if (sc.r == NULL)
				{
					room_said();
					ok = 0;
				}
				else if (!fftf_plan_remake(&plan, (int)job->max_m))
				{
					wrfprintf(stderr, "In anal(): no memory for the row transforms (%lld points)\n",
					          (long long)job->max_m);
					ok = 0;
				}
			}
			float *row = job->rows[job->height - 1 - i];
			const int direct = rp->m <= job->as->c3;
			const int64_t avail = direct ? rp->m : job->as->c3;
			const int64_t count = avail < job->as->width ? avail : job->as->width;
			if (count < job->as->width)
				memset(&row[count], 0, (size_t)(job->as->width - count) * sizeof(float));
			if (ok) band_weighted_bins(job->as, &rp->b, sc.wb);
			if (!ok ||
			    band_envelope(&plan, sc.wb, rp->b.w, sc.r, sc.q, rp->m, rp->b.a, direct ? row : NULL,
			                  count) != 0 ||
			    (!direct && envelope_to_row(job->as, sc.r, rp->m, row) != 0))
			{
				job->failed.store(1, std::memory_order_relaxed);
				break;
			}
		}
		else
			memset(job->rows[job->height - 1 - i], 0, (size_t)job->as->width * sizeof(float));
		const int done = job->done.fetch_add(1, std::memory_order_relaxed) + 1;
		progress_rise((double)done / job->height);
		if (anal_row_hook) anal_row_hook();
	}
	fftf_plan_free(&plan);
	return NULL;
}

// Runs the rows on anal_thread_count() threads (the calling one among them). 0 when every row is done.
static int run_rows(anal_job_t *job)
{
	int workers = anal_thread_count();
	if (workers > job->height) workers = job->height;
	// each worker's scratch is taken at once: as many workers as their scratch leaves room for
	const double scratch = (double)scratch_bytes(job);
	if (workers > 1 && scratch * workers >= (double)ROOM_CHECK_BYTES)
	{
		const double fit = floor((double)memory_room_bytes() / scratch);
		if (fit < workers) workers = fit < 1. ? 1 : (int)fit;
	}
	std::vector<vn_thread_t> threads((size_t)(workers > 1 ? workers - 1 : 0), 0);
	int started = 1;
	for (vn_thread_t &t : threads) // a failed start leaves more rows to the others
		started += vn_thread_create_stack(&t, anal_worker, job, ANAL_THREAD_STACK_BYTES) == 1;
	anal_threads_used.store(started, std::memory_order_relaxed);
	anal_worker(job);
	for (vn_thread_t &t : threads) vn_thread_join_and_null(&t);
	if (job->failed.load()) return -1;
	if (job->done.load() < job->height)
	{
		say_stopped();
		return -1;
	}
	return 0;
}

// anal, its cost checked first unless check is 0 (or a spectrum is given).
static float **anal_checked(float *samples, int n, int rate, int *width, int height, int fft_size, float fmax_n,
                            float pps_n, float fmin_n, float bpo, float min_bpo, float transition_pps, float logbase,
                            int check)
{
	float *given_spectrum = fft_size ? samples : NULL; // ours to release, whatever happens
	if (!anal_params_valid(samples, n, rate, width, height, fft_size, fmax_n, pps_n, fmin_n, logbase))
	{
		wrfprintf(stderr, "In anal(): invalid analysis parameters\n");
		free(given_spectrum);
		return NULL;
	}

	LOGBASE.store(logbase, std::memory_order_relaxed);
	anal_progress.store(0., std::memory_order_relaxed);

	anal_shared_t as;
	std::vector<row_plan_t> plans;
	int64_t max_m = 1, max_w = 1;
	*width = 0;
	if (anal_make_plan(n, rate, height, fft_size, fmax_n, pps_n, fmin_n, bpo, min_bpo, transition_pps, logbase, &as,
	                   &plans, &max_m, &max_w, 0) != 0)
	{
		free(given_spectrum);
		return NULL;
	}
	*width = as.width;
	const int64_t N = as.N;
	if (check && !fft_size &&
	    !anal_plan_affordable(&as, plans, max_m, max_w, n, rate, fmax_n, pps_n, fmin_n, bpo, min_bpo,
	                          transition_pps, logbase, "In anal(): the analysis"))
	{
		free(given_spectrum);
		return NULL;
	}

	// The rows' lengths in the order they are planned: the narrowest rows' first, then from the longest down
	row_planner_t planner;
	planner.lengths.push_back((int)plans[0].m);
	{
		std::vector<int> others;
		for (const row_plan_t &rp : plans)
			if (rp.m != plans[0].m) others.push_back((int)rp.m);
		std::sort(others.begin(), others.end(), [](int a, int b) { return a > b; });
		others.erase(std::unique(others.begin(), others.end()), others.end());
		planner.lengths.insert(planner.lengths.end(), others.begin(), others.end());
	}
	if (given_spectrum) row_planner_start(&planner);
	float *spec = given_spectrum ? given_spectrum : sound_spectrum(samples, n, N, anal_thread_count(), &planner);
	if (spec == NULL)
	{
		row_planner_end(&planner);
		return NULL;
	}
	auto release = [&]() { free(spec); };
	if (given_spectrum)
		as.hc = spec;
	else
	{
		as.cx = spec;
		as.cx_scale = (float)(1. / sqrt((double)N));
	}

	// Each row is first touched, written or zeroed, by the worker that makes it
	const size_t row_bytes = (size_t)*width * sizeof(float);
	void *block = anal_alloc_large((size_t)height * row_bytes, "In anal(): the image");
	float **rows = block ? (float **)array_1d_to_2d_contig(block, (size_t)height, row_bytes) : NULL;
	if (rows == NULL)
	{
		if (block == NULL)
			room_said();
		else
			wrfprintf(stderr, "In anal(): no memory for an image of %d x %d\n", *width, height);
		free(block);
		row_planner_end(&planner);
		release();
		return NULL;
	}

	anal_job_t job;
	job.as = &as;
	job.plans = plans.data();
	job.rows = rows;
	job.height = height;
	job.max_m = max_m;
	job.max_w = max_w;
	job.planner = &planner;
	job.front = 0;
	job.back = height - 1;
	job.done = 0;
	job.failed = 0;
	const int result = run_rows(&job);
	row_planner_end(&planner);

	release();
	if (result != 0)
	{
		free_2d(rows, 1);
		return NULL;
	}
	return rows;
}

float **anal(float *samples, int n, int rate, int *width, int height, int fft_size, float fmax_n, float pps_n,
             float fmin_n, float bpo, float min_bpo, float transition_pps, float logbase)
{
	return anal_checked(samples, n, rate, width, height, fft_size, fmax_n, pps_n, fmin_n, bpo, min_bpo,
	                    transition_pps, logbase, 1);
}

float **anal_accepted(float *samples, int n, int rate, int *width, int height, float fmax_n, float pps_n, float fmin_n,
                      float bpo, float min_bpo, float transition_pps, float logbase)
{
	return anal_checked(samples, n, rate, width, height, 0, fmax_n, pps_n, fmin_n, bpo, min_bpo, transition_pps,
	                    logbase, 0);
}
