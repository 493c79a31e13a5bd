// The live noise loop: one full-band white-to-pink noise of the loop's length, split into every row's band by Hann
// windows over the frequency scale (neighbouring bands overlap by half and sum to 1), each band transformed back
// at its own frequency and stored sample-major.
#include "app/engine/live_noise.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <unistd.h>

#include "app/engine/layered_image.h"
#include "app/engine/engine_hooks.h"
#include "app/engine/engine_inputs.h"
#include "app/engine/fftf.h"
#include "app/engine/freq_map.h"
#include "app/engine/live_volume.h"
#include "app/engine/noise.h"
#include "app/engine/settings.h"
#include "app/engine/synthesis.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/math/fft_plans.h"
#include "vantorlib/math/fft_sizes.h"
#include "vantorlib/platform/system_info.h"

// Bands a worker transforms before it writes them into the loop together: their samples then land side by side
// instead of one float per row of the loop. At most this many, and the workers' batches together at most an eighth
// of the loop's rows (at least one band each).
static const int LOOP_BAND_BATCH = 16;

int live_loop_length(int units, int rate, float pps)
{
	if (rate <= 0 || !(pps > 0.f) || !std::isfinite(pps)) return 0;
	const double v = nearbyint((double)((units > 2 ? units : 2) / 2) * rate / pps);
	if (!(v >= 1. && v <= (double)INT_MAX)) return 0;
	const int n = next_fast_fft_size((int)v);
	return n > 0 ? n : 0;
}

int live_noise_sample_count(int units, float pps)
{
	if (!(pps > 0.f)) pps = 100.f;
	const double v = nearbyint((units > 2 ? units : 2) * 0.5 * SOUND_SAMPLERATE / pps);
	if (!(v >= 0. && v <= (double)INT_MAX)) return 0;
	return nextsprime((int)v);
}

// count floats aligned for FFTW's vector code (free with free), NULL on failure.
static float *alloc_aligned_floats(int64_t count)
{
	const size_t bytes = ((size_t)count * sizeof(float) + 63) & ~(size_t)63;
	return bytes > 0 ? (float *)aligned_alloc(64, bytes) : NULL;
}

// The full-band noise spectrum of n samples: uniform white noise, its bins 1 .. (n+1)/2 - 1 weighted by
// k^(0.5 - 0.5 base) (pink on a base-2 scale), the Nyquist term too when asked. NULL on failure (a transform that
// could not be made said).
static float *make_noise_spectrum(int n, float base, int weight_nyquist)
{
	float *x = alloc_aligned_floats(n);
	if (x == NULL) return NULL;
	for (int i = 0; i < n; i++) x[i] = dblrand();
	if (fftf(x, x, n, 0) != 0)
	{
		free(x);
		return NULL;
	}
	const double e = 0.5 - 0.5 * (double)base;
	for (int k = 1; k < (n + 1) / 2; k++)
	{
		const float g = (float)pow((double)k, e);
		x[k] *= g;
		x[n - k] *= g;
	}
	if (weight_nyquist && n % 2 == 0) x[n / 2] *= (float)pow(n / 2., e);
	return x;
}

// Band i (0 the lowest) of h into out (n samples, in the time domain) through plan. A band narrower than a bin is
// silent. 0, or -1 when its transform could not be made (out then holds no band).
static int build_band(fftf_plan_t *plan, const float *spec, int n, int h, int i, float fmin_n, float fmax_n, float base,
                      const log_scale_t *sc, float *out)
{
	memset(out, 0, (size_t)n * sizeof(float));
	const band_edges_t be = band_edges(i, 1.f, h, n, fmin_n, fmax_n, base, sc);
	if (be.w > 0 && be.hi > be.lo)
	{
		const float span = be.hi - be.lo;
		for (int64_t j = be.s; j < be.e; j++)
		{
			float v = (log_scale_inv(sc, (float)((double)j / n)) - be.lo) / span;
			v = v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
			const float w = 0.5f - 0.5f * cosf(2.f * (float)M_PI * v);
			// the weight of bin j applies to bin j + 1, at its own frequency
			const int64_t k = j + 1;
			out[k] = spec[k] * w;
			if (n - k != k) out[n - k] = spec[n - k] * w;
		}
	}
	return fftf_plan_run(plan, out, out, 1);
}

void *noise_array_loop_thread(void *arg)
{
	noise_loop_worker_t *p = (noise_loop_worker_t *)arg;
	const int n = p->n, h = p->h;
	const int batch = p->scratch_bands > 0 ? p->scratch_bands : 1;
	const int64_t stride = live_loop_band_stride(n);
	if (p->scratch == NULL || p->plan == NULL || p->plan->n != n)
	{
		p->failed = 1;
		return NULL;
	}
	const log_scale_t sc = log_scale_base(p->fmin_n, p->fmax_n, p->logbase);

	for (int i0 = p->first_band; i0 < p->end_band; i0 += batch)
	{
		if (p->stop && p->stop->load(std::memory_order_relaxed)) return NULL;
		const int count = p->end_band - i0 < batch ? p->end_band - i0 : batch;
		for (int b = 0; b < count; b++)
		{
			if (p->stop && p->stop->load(std::memory_order_relaxed)) return NULL;
			float *band = p->scratch + (size_t)b * stride;
			if (build_band(p->plan, p->spectrum, n, h, i0 + b, p->fmin_n, p->fmax_n, p->logbase, &sc,
			               band) != 0)
			{
				p->failed = 1; // the build fails whole: no loop with a band missing
				return NULL;
			}
			if (p->band_rms) p->band_rms[i0 + b] = root_mean_squaref(band, (size_t)n);
			if (p->progress)
				p->progress->fetch_add(1); // counted as it is made, before its batch is written
			if (live_noise_band_hook) live_noise_band_hook();
		}
		// band i is loop row h - 1 - i (rows top first)
		for (int64_t t = 0; t < n; t++)
		{
			float *row = p->loop + t * h + (h - 1 - i0);
			for (int b = 0; b < count; b++) row[-b] = p->scratch[(size_t)b * stride + t];
		}
	}
	return NULL;
}

std::atomic<int> live_noise_workers{0};

int live_noise_worker_count(void)
{
	const int asked = live_noise_workers.load(std::memory_order_relaxed);
	if (asked > 0) return asked;
	// the physical cores the process may run on, all of them: the window keeps its frames by its higher priority
	static const int cores = vn_worker_core_count();
	return cores > 1 ? cores : 1;
}

// Workers of a build of h bands (none without bands of its own).
static int loop_workers(int h)
{
	const int k = live_noise_worker_count();
	return h > 0 && h < k ? h : k;
}

// Bands in each worker's batch for h rows.
static int loop_batch(int h)
{
	const int64_t b = (int64_t)(h > 0 ? h : 0) / (8 * (int64_t)loop_workers(h));
	return b < 1 ? 1 : (b > LOOP_BAND_BATCH ? LOOP_BAND_BATCH : (int)b);
}

std::atomic<int64_t> live_loop_room_given{0};

int64_t live_loop_budget_of(int64_t room, int64_t freed_bytes, int asked)
{
	const int64_t freed = std::max<int64_t>(freed_bytes, 0);
	int64_t budget = room >= INT64_MAX - freed ? INT64_MAX : (room + freed) / 2;
	if (!asked) budget = std::min(budget, LIVE_LOOP_DEFAULT_BYTES);
	return budget > 0 ? budget : 0;
}

// What still fits beside what the process holds (the loop in force among it, freed_bytes of it given back).
static int64_t loop_room(int64_t freed_bytes)
{
	const int64_t given = live_loop_room_given.load(std::memory_order_relaxed);
	if (given > 0) return given - std::max<int64_t>(freed_bytes, 0);
	malloc_trim(0); // what the allocator keeps of memory freed (an open's analysis) is room
	return memory_room_bytes();
}

int64_t live_loop_budget_bytes(int64_t freed_bytes, int asked)
{
	return live_loop_budget_of(loop_room(freed_bytes), freed_bytes, asked);
}

int64_t live_loop_band_stride(int n) { return ((int64_t)(n > 0 ? n : 0) + 15) & ~(int64_t)15; }

int64_t live_loop_bytes(int n, int h)
{
	if (n <= 0) return 0;
	const int64_t rows = h > 0 ? h : 0, workers = loop_workers(h);
	const int64_t batches = workers * loop_batch(h), stride = live_loop_band_stride(n);
	// the loop and the noise spectrum
	double bytes = (double)n * rows * sizeof(float) + (double)stride * sizeof(float);
	// every worker's batch of bands and its transform's complex buffer (n / 2 + 1 values)
	bytes += (double)batches * stride * sizeof(float) + (double)workers * (n / 2 + 1) * 2 * sizeof(float);
	// the FFTW plans of the spectrum's forward and the bands' inverse transforms, shared by the workers
	bytes += 2. * vn_fftw_plan_bytes(n, sizeof(float));
	return bytes < 9e18 ? (int64_t)bytes : INT64_MAX;
}

int live_loop_length_fitting(int n, int h, int64_t budget)
{
	if (n <= 0 || live_loop_bytes(n, h) <= budget) return n > 0 ? n : 0;
	const int least = std::min(n, live_loop_length(100, SOUND_SAMPLERATE, 100.f)); // half a second
	// the bytes grow with n: start from the length the budget allows, then down to a fast length that fits
	double v = (double)n * ((double)budget / (double)live_loop_bytes(n, h));
	for (;;)
	{
		const int m = v >= 1. ? next_fast_fft_size((int)v) : 0;
		if (m < least || m <= 0) return 0;
		if (m <= n && live_loop_bytes(m, h) <= budget) return m;
		v *= 0.99;
	}
}

// A loop of n * h floats, not zeroed (every band writes all of its samples), or NULL after a message (beyond
// budget bytes, or allocation failure).
static float *alloc_loop(int n, int h, int64_t budget, const char *caller)
{
	const int64_t bytes = (int64_t)n * h * (int64_t)sizeof(float);
	if (live_loop_bytes(n, h) > budget)
	{
		wrfprintf(stderr,
		          "In %s(): a live noise loop of %d samples x %d rows (%lld MB) does not fit in memory\n",
		          caller, n, h, (long long)(bytes >> 20));
		return NULL;
	}
	float *loop = (float *)malloc((size_t)bytes);
	if (loop == NULL)
		wrfprintf(stderr, "In %s(): no memory for the live noise loop (%lld B)\n", caller, (long long)bytes);
	return loop;
}

// Gives worker p (its n and band range set) its scratch of batch bands and its transform, the plan made for the
// scratch before any band is built; 1 when both could be made, else 0 (the transform's refusal said).
static int worker_ready(noise_loop_worker_t *p, int batch)
{
	p->scratch_bands = batch > 0 ? batch : 1;
	p->scratch = alloc_aligned_floats((int64_t)p->scratch_bands * live_loop_band_stride(p->n));
	p->plan = (fftf_plan_t *)calloc(1, sizeof(fftf_plan_t));
	return p->scratch && p->plan && fftf_plan_make(p->plan, p->n) &&
	       fftf_plan_run_prepare(p->plan, p->scratch, 1) == 0;
}

static void worker_release(noise_loop_worker_t *p)
{
	free(p->scratch);
	p->scratch = NULL;
	fftf_plan_free(p->plan);
	free(p->plan);
	p->plan = NULL;
}

// Runs the band range of every worker (threads at this thread's priority, which they inherit, or here when none
// can be started); 1 when all succeeded.
static int run_workers(noise_loop_worker_t *w, int count)
{
	vn_thread_t *th = (vn_thread_t *)calloc((size_t)count, sizeof(vn_thread_t));
	for (int j = 0; j < count; j++)
		if (th == NULL || !vn_thread_create(&th[j], noise_array_loop_thread, &w[j]))
			noise_array_loop_thread(&w[j]);
	int ok = 1;
	for (int j = 0; j < count; j++)
	{
		if (th) vn_thread_join_and_null(&th[j]);
		if (w[j].failed) ok = 0;
	}
	free(th);
	return ok;
}

// What a loop is built for.
typedef struct
{
	int n, h, rate;
	float fmin, fmax, base;
} loop_params_t;

// The parameters of the state's loop, its length n yet to be chosen.
static loop_params_t state_loop_params(const sound_t *s)
{
	return {0, s->image->height, SOUND_SAMPLERATE, s->live_freq_min, s->live_freq_max, s->live_logbase};
}

static int loop_params_valid(const loop_params_t *sp, float pps)
{
	return sp->h > 0 && sp->rate > 0 && pps > 0.f && sp->fmin > 0.f && sp->fmax > 0.f && sp->base >= 1.f &&
	       sp->base <= 1000.f && (sp->base == 1.f || sp->fmin < sp->fmax) && std::isfinite(sp->fmin) &&
	       std::isfinite(sp->fmax);
}

// Builds the loop of sp on loop_workers threads, each band's RMS into a new *rms_out. The loop, or NULL: after a
// message, or silently when stop was raised. *short_of_memory is set when the build's scratch or transforms could
// not be made (a shorter loop may be).
static float *build_loop(const loop_params_t *sp, int64_t budget, std::atomic<int> *progress,
                         const std::atomic<int> *stop, float **rms_out, int *short_of_memory)
{
	*rms_out = NULL;
	*short_of_memory = 0;
	const int n = sp->n, h = sp->h, K = loop_workers(h);
	float *loop = alloc_loop(n, h, budget, "init_noise_array_full_bw_threaded");
	if (loop == NULL) return NULL;
	float *spec = make_noise_spectrum(n, sp->base, 1);
	float *rms = (float *)calloc((size_t)h, sizeof(float));
	noise_loop_worker_t *w = (noise_loop_worker_t *)calloc((size_t)K, sizeof(noise_loop_worker_t));
	int ready = spec && rms && w;
	for (int j = 0; ready && j < K; j++)
	{
		noise_loop_worker_t *p = &w[j];
		p->n = n;
		p->h = h;
		p->spectrum = spec;
		p->fmin_n = sp->fmin / sp->rate;
		p->fmax_n = sp->fmax / sp->rate;
		p->logbase = sp->base;
		p->loop = loop;
		p->first_band = (int)((int64_t)j * h / K);
		p->end_band = (int)((int64_t)(j + 1) * h / K);
		const int range = p->end_band - p->first_band;
		p->band_rms = rms;
		p->progress = progress;
		p->stop = stop;
		ready = worker_ready(p, std::min(range, loop_batch(h)));
	}
	const int ok = ready && run_workers(w, K);
	for (int j = 0; w && j < K; j++) worker_release(&w[j]);
	free(w);
	free(spec);
	fftf_plans_release(n); // the next build finds the memory as this one did
	if (!ok || (stop && stop->load()))
	{
		free(loop);
		free(rms);
		if (stop && stop->load()) return NULL;
		*short_of_memory = 1;
		wrfprintf(
		    stderr,
		    "In init_noise_array_full_bw_threaded(): the transforms and scratch of %d bands of %d samples do "
		    "not fit in memory\n",
		    h, n);
		return NULL;
	}
	*rms_out = rms;
	return loop;
}

// Publishes loop (n samples; NULL for none) with its band levels rms (NULL: those in place are kept) under both
// live-noise mutexes and frees what it replaces.
static void swap_loop(sound_t *s, float *loop, float *rms, int n, int rows)
{
	layered_image_t *im = s->image;
	vn_mutex_lock(&im->noise_rms_mutex);
	vn_mutex_lock(&im->noise_loop_mutex);
	float *old = s->live_noise, *old_rms = rms ? s->band_rms : NULL;
	s->live_noise = loop;
	s->live_loop_len = loop ? n : 0;
	s->live_loop_rows = loop ? rows : 0;
	s->live_loop_pos = 0;
	if (rms) s->band_rms = rms;
	vn_mutex_unlock(&im->noise_loop_mutex);
	vn_mutex_unlock(&im->noise_rms_mutex);
	free(old);
	free(old_rms);
}

std::atomic<int> live_noise_preparing{0};
std::atomic<int> live_noise_on_demand{0};
std::atomic<int64_t> live_noise_builds{0};
void (*live_noise_build_hook)(void) = NULL;
void (*live_noise_band_hook)(void) = NULL;

// A build asked for while live_noise_on_demand was set, not yet started.
static std::atomic<int> live_noise_deferred{0};

static void set_preparing(int on)
{
	live_noise_preparing.store(on);
	engine_hooks.live_noise_prep(on);
}

static void *give_up(sound_t *s)
{
	swap_loop(s, NULL, NULL, 0, 0);
	s->live_bands_done = 0;
	s->live_bands_total = 0;
	set_preparing(0);
	return NULL;
}

int live_loop_length_of_state(const sound_t *s, int h, int *asked)
{
	const int n = live_loop_length(s->live_loop_units, SOUND_SAMPLERATE, s->live_pps);
	if (asked) *asked = n;
	return live_loop_length_fitting(n, h, s->live_loop_budget.load());
}

live_loop_choice_t live_loop_choose(const sound_t *s, int units, int rate, int h, int asked, int64_t freed_bytes)
{
	const int64_t room = loop_room(freed_bytes);
	live_loop_choice_t c = {live_loop_length(units, rate, 100.f), 0, live_loop_budget_of(room, freed_bytes, asked)};
	c.n = live_loop_length_fitting(c.asked_n, h, c.budget);
	// where half of the room leaves not even the shortest loop, the shortest where it fits in all of it
	const int least = std::min(c.asked_n, live_loop_length(100, rate, 100.f));
	const int64_t freed = std::max<int64_t>(freed_bytes, 0);
	int64_t all = room >= INT64_MAX - freed ? INT64_MAX : room + freed;
	if (!asked) all = std::min(all, LIVE_LOOP_DEFAULT_BYTES);
	if (c.n == 0 && least > 0 && live_loop_bytes(least, h) <= all)
	{
		c.budget = live_loop_bytes(least, h);
		c.n = least;
	}
	if (s && c.n < c.asked_n && s->live_kept_units == units && s->live_kept_rows == h && s->live_kept_len > 0 &&
	    s->live_kept_len < c.asked_n)
	{
		const int64_t kept = live_loop_bytes(s->live_kept_len, h);
		if (kept <= c.budget && (int64_t)c.n - s->live_kept_len < s->live_kept_len / 8)
		{
			c.budget = kept;
			c.n = s->live_kept_len;
		}
	}
	return c;
}

int64_t live_loop_held_bytes(sound_t *s)
{
	if (s == NULL || s->image == NULL) return 0;
	vn_mutex_lock(&s->image->noise_loop_mutex);
	const int64_t bytes =
	    s->live_noise ? (int64_t)s->live_loop_len * s->live_loop_rows * (int64_t)sizeof(float) : 0;
	vn_mutex_unlock(&s->image->noise_loop_mutex);
	return bytes;
}

// The loop length for the state's duration, shortened to fit the budget (said once for each duration, height and
// length, however often it is asked).
static int state_loop_length(const sound_t *s, int h)
{
	int n = 0;
	const int fit = live_loop_length_of_state(s, h, &n);
	static std::mutex told_mutex;
	static int told[3] = {-1, -1, -1}; // the duration, height and length last said
	{
		std::lock_guard<std::mutex> lock(told_mutex);
		if (fit == n || (told[0] == s->live_loop_units && told[1] == h && told[2] == fit)) return fit;
		told[0] = s->live_loop_units, told[1] = h, told[2] = fit;
	}
	if (fit > 0)
		wrfprintf(
		    stderr,
		    "\"Audio output:Live synthesis noise loop duration\" of %g sec for %d rows would take %.1f GB; "
		    "a loop of %.2f sec is used\n",
		    s->live_loop_units / 200., h, live_loop_bytes(n, h) / 1e9, (double)fit / SOUND_SAMPLERATE);
	else if (n > 0)
		wrfprintf(stderr,
		          "In live_noise_reinit(): a live noise loop for %d rows does not fit in %lld MB "
		          "of memory; live playback stays silent\n",
		          h, (long long)(s->live_loop_budget.load() >> 20));
	return fit;
}

void *init_noise_array_full_bw_threaded(void *arg)
{
	sound_t *s = (sound_t *)arg;
	if (s == NULL || s->image == NULL) return NULL;
	vn_thread_set_priority_background(); // the workers inherit it
	if (live_noise_build_hook) live_noise_build_hook();
	const int h = s->image->height;
	s->live_bands_done = 0;
	s->live_bands_total = h > 0 ? h : 0;

	loop_params_t sp = state_loop_params(s);
	if (!loop_params_valid(&sp, s->live_pps)) return give_up(s);
	sp.n = state_loop_length(s, h);
	if (sp.n <= 0) return give_up(s);
	LOGBASE = sp.base;
	LOOP_SIZE_SEC = 10.f;
	BMSQ_LUT_SIZE = 16000;
	if (s->live_noise_stop.load()) return give_up(s);

	float *rms = NULL, *loop = NULL;
	for (;;)
	{
		int short_of_memory = 0;
		loop = build_loop(&sp, s->live_loop_budget.load(), &s->live_bands_done, &s->live_noise_stop, &rms,
		                  &short_of_memory);
		if (loop || !short_of_memory || s->live_noise_stop.load()) break;
		// a loop whose bands could not all be made is made shorter as a whole, or not at all, and said
		s->live_loop_budget.store(live_loop_bytes(sp.n, h) / 2);
		s->live_bands_done = 0;
		sp.n = state_loop_length(s, h);
		if (sp.n <= 0) break;
	}
	if (loop == NULL) return give_up(s);
	s->live_bands_done = h;
	swap_loop(s, loop, rms, sp.n, h);
	calc_max_vol_live(s);
	set_preparing(0);
	if (!s->stop.load()) engine_hooks.live_noise_built(s);
	return NULL;
}

static void take_params(sound_t *s, const synth_knobs_t *knobs)
{
	s->live_freq_min = knobs ? knobs->freq_min : s->freq_min;
	s->live_pps = 100.f;
	s->live_freq_max = knobs ? knobs->freq_max : s->freq_max;
	s->live_logbase = knobs ? knobs->logbase : s->logbase;
}

void live_noise_set_params(sound_t *s, const synth_knobs_t *knobs, int units)
{
	if (s == NULL) return;
	s->live_loop_units = units;
	take_params(s, knobs);
}

void live_noise_cancel(sound_t *s)
{
	if (s == NULL) return;
	live_noise_deferred.store(0);
	s->live_noise_stop.store(1);
	vn_thread_join_and_null(&s->live_noise_thread);
	s->live_noise_stop.store(0);
}

// Starts the preparation thread.
static void live_noise_launch(sound_t *s)
{
	if (!live_noise_preparing.load()) set_preparing(1);
	live_noise_builds.fetch_add(1);
	if (!vn_thread_create(&s->live_noise_thread, init_noise_array_full_bw_threaded, s))
	{
		wrfprintf(stderr, "In live_noise_reinit(): the live noise thread could not be started\n");
		set_preparing(0);
	}
}

static void live_noise_start(sound_t *s)
{
	live_noise_cancel(s); // an earlier build still running is superseded: it stops within a band
	layered_image_t *im = s->image;
	// decided once, with the loop in force counted as given back while it is held, as the audio dialog counts it
	const live_loop_choice_t c = live_loop_choose(s, s->live_loop_units, SOUND_SAMPLERATE, im->height,
	                                              s->live_loop_asked, live_loop_held_bytes(s));
	s->live_loop_budget = c.budget;
	if (c.n > 0 && c.n < c.asked_n)
		s->live_kept_units = s->live_loop_units, s->live_kept_rows = im->height, s->live_kept_len = c.n;
	s->live_bands_done = 0;
	s->live_bands_total = im->height;
	swap_loop(s, NULL, NULL, 0, 0);
	s->vol = 0.f;
	// a loop nobody may play is made (and its fit said) when playback starts
	live_noise_deferred.store(live_noise_on_demand.load());
	if (live_noise_deferred.load()) return;
	state_loop_length(s, im->height); // a duration beyond the budget is said now, before the build runs
	live_noise_launch(s);
}

void live_noise_for_play(sound_t *s)
{
	if (s == NULL || s->image == NULL || s->image->height < 1) return;
	if (live_noise_deferred.exchange(0)) live_noise_launch(s);
}

void live_noise_reinit(sound_t *s, const synth_knobs_t *knobs)
{
	if (s == NULL || s->image == NULL || s->image->height < 1) return;
	take_params(s, knobs);
	live_noise_start(s);
}

void live_noise_rebuild(sound_t *s, const synth_knobs_t *k)
{
	if (s == NULL || s->image == NULL || s->image->height < 1) return;
	if (k)
	{
		live_noise_reinit(s, k);
		return;
	}
	engine_hooks.read_inputs();
	if (!engine_inputs.knobs_set.load())
	{
		live_noise_reinit(s, NULL);
		return;
	}
	const synth_knobs_t knobs = synth_knobs_from_controls();
	live_noise_reinit(s, &knobs);
}

float *init_noise_array_full_bw(int units, int h, int *n_out, int rate, float fmin, float pps, float fmax,
                                float logbase)
{
	if (n_out) *n_out = 0;
	if (!(h > 0 && rate > 0 && pps > 0.f && fmin > 0.f && fmax > 0.f && logbase >= 1.f && logbase <= 1000.f &&
	      (logbase == 1.f || fmin < fmax)))
	{
		wrfprintf(stderr, "In init_noise_array_full_bw(): invalid parameters\n");
		return NULL;
	}
	const int n = live_loop_length(units, rate, pps);
	if (n <= 0)
	{
		wrfprintf(stderr, "In init_noise_array_full_bw(): invalid loop length\n");
		return NULL;
	}
	LOGBASE = logbase;
	float *loop = alloc_loop(n, h, live_loop_budget_bytes(0, 1), "init_noise_array_full_bw");
	if (loop == NULL) return NULL;
	float *spec = make_noise_spectrum(n, logbase, 0);
	noise_loop_worker_t w = {};
	w.n = n;
	w.h = h;
	w.spectrum = spec;
	w.fmin_n = fmin / rate;
	w.fmax_n = fmax / rate;
	w.logbase = logbase;
	w.loop = loop;
	w.first_band = 0;
	w.end_band = h;
	const int ready = spec && worker_ready(&w, std::min(h, LOOP_BAND_BATCH));
	if (ready) noise_array_loop_thread(&w);
	const int ok = ready && !w.failed;
	worker_release(&w);
	free(spec);
	fftf_plans_release(n);
	if (!ok)
	{
		wrfprintf(stderr, "In init_noise_array_full_bw(): out of memory for %d bands of %d samples\n", h, n);
		free(loop);
		return NULL;
	}
	if (n_out) *n_out = n;
	return loop;
}
