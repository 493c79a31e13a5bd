// The live noise loop: one full-band white-to-pink noise of the loop's length, split into every row's band by Hann
// windows over the frequency scale (neighbouring bands overlap by half and sum to 1), each band transformed back
// at its own frequency and stored sample-major.
#include "app/engine/live_noise.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
#include "vantorlib/math/fft_sizes.h"
#include "vantorlib/platform/system_info.h"

// Bands a worker transforms before it writes them into the loop together: their samples then land side by side
// instead of one float per row of the loop.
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

// The full-band noise spectrum of n samples: uniform white noise, its bins 1 .. (n+1)/2 - 1 weighted by
// k^(0.5 - 0.5 base) (pink on a base-2 scale), the Nyquist term too when asked. NULL on failure.
static float *make_noise_spectrum(int n, float base, int weight_nyquist)
{
	float *x = (float *)malloc((size_t)n * sizeof(float));
	if (x == NULL) return NULL;
	for (int i = 0; i < n; i++) x[i] = dblrand();
	fftf(x, x, n, 0);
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

// Band i (0 the lowest) of h into out (n samples, in the time domain). A band narrower than a bin is silent.
static void build_band(const float *spec, int n, int h, int i, float fmin_n, float fmax_n, float base,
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
	fftf(out, out, n, 1);
}

void *noise_array_loop_thread(void *arg)
{
	noise_loop_worker_t *p = (noise_loop_worker_t *)arg;
	const int n = p->n, h = p->h;
	const int batch = p->scratch_bands > 0 ? p->scratch_bands : 1;
	if (p->scratch == NULL)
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
			float *band = p->scratch + (size_t)b * n;
			build_band(p->spectrum, n, h, i0 + b, p->fmin_n, p->fmax_n, p->logbase, &sc, band);
			if (p->band_rms) p->band_rms[i0 + b] = root_mean_squaref(band, (size_t)n);
			if (p->progress)
				p->progress->fetch_add(1); // counted as it is made, before its batch is written
			if (live_noise_band_hook) live_noise_band_hook();
		}
		// band i is loop row h - 1 - i (rows top first)
		for (int64_t t = 0; t < n; t++)
		{
			float *row = p->loop + t * h + (h - 1 - i0);
			for (int b = 0; b < count; b++) row[-b] = p->scratch[(size_t)b * n + t];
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

// The most a loop may take, its scratch and spectrum included: what still fits beside what the process holds (the
// document among it), and the bytes held now that go before the loop is made.
int64_t live_loop_budget_bytes(int64_t freed_bytes, int asked)
{
	const int64_t room = memory_room_bytes();
	int64_t budget = room == INT64_MAX ? room : room + std::max<int64_t>(freed_bytes, 0);
	if (!asked) budget = std::min(budget, LIVE_LOOP_DEFAULT_BYTES);
	return budget > 0 ? budget : 0;
}

int64_t live_loop_bytes(int n, int h)
{
	// the loop, the noise spectrum and every worker's batch of bands
	const int64_t rows = h > 0 ? h : 0, batches = (int64_t)loop_workers(h) * LOOP_BAND_BATCH;
	return ((int64_t)n * rows + (int64_t)n * (1 + (rows < batches ? rows : batches))) * (int64_t)sizeof(float);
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
// message, or silently when stop was raised.
static float *build_loop(const loop_params_t *sp, int64_t budget, std::atomic<int> *progress,
                         const std::atomic<int> *stop, float **rms_out)
{
	*rms_out = NULL;
	const int n = sp->n, h = sp->h, K = loop_workers(h);
	float *loop = alloc_loop(n, h, budget, "init_noise_array_full_bw_threaded");
	if (loop == NULL) return NULL;
	float *spec = make_noise_spectrum(n, sp->base, 1);
	float *rms = (float *)calloc((size_t)h, sizeof(float));
	noise_loop_worker_t *w = (noise_loop_worker_t *)calloc((size_t)K, sizeof(noise_loop_worker_t));
	if (spec == NULL || rms == NULL || w == NULL)
	{
		wrfprintf(stderr, "In init_noise_array_full_bw_threaded(): out of memory for %d bands of %d samples\n",
		          h, n);
		free(loop);
		free(spec);
		free(rms);
		free(w);
		return NULL;
	}
	for (int j = 0; j < K; j++)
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
		p->scratch_bands = range < LOOP_BAND_BATCH ? (range > 0 ? range : 1) : LOOP_BAND_BATCH;
		p->scratch = (float *)malloc((size_t)p->scratch_bands * (size_t)n * sizeof(float));
		p->band_rms = rms;
		p->progress = progress;
		p->stop = stop;
	}
	const int ok = run_workers(w, K);
	for (int j = 0; j < K; j++) free(w[j].scratch);
	free(w);
	free(spec);
	if (stop && stop->load())
	{
		free(loop);
		free(rms);
		return NULL;
	}
	if (!ok)
	{
		wrfprintf(stderr,
		          "In init_noise_array_full_bw_threaded(): out of memory for the band scratch arrays\n");
		free(loop);
		free(rms);
		return NULL;
	}
	*rms_out = rms;
	return loop;
}

// Publishes loop (n samples; NULL for none) with its band levels rms (NULL: those in place are kept) under both
// live-noise mutexes and frees what it replaces.
static void swap_loop(sound_t *s, float *loop, float *rms, int n)
{
	layered_image_t *im = s->image;
	vn_mutex_lock(&im->noise_rms_mutex);
	vn_mutex_lock(&im->noise_loop_mutex);
	float *old = s->live_noise, *old_rms = rms ? s->band_rms : NULL;
	s->live_noise = loop;
	s->live_loop_len = loop ? n : 0;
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
	swap_loop(s, NULL, NULL, 0);
	s->live_bands_done = 0;
	s->live_bands_total = 0;
	set_preparing(0);
	return NULL;
}

int live_loop_length_of_state(const sound_t *s, int h, int *asked)
{
	const int n = live_loop_length(s->live_loop_units, SOUND_SAMPLERATE, s->live_pps);
	if (asked) *asked = n;
	return live_loop_length_fitting(n, h, s->live_loop_budget);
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
		          h, (long long)(s->live_loop_budget >> 20));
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

	float *rms = NULL;
	float *loop = build_loop(&sp, s->live_loop_budget, &s->live_bands_done, &s->live_noise_stop, &rms);
	if (loop == NULL) return give_up(s);
	s->live_bands_done = h;
	swap_loop(s, loop, rms, sp.n);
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
	s->live_bands_done = 0;
	s->live_bands_total = im->height;
	swap_loop(s, NULL, NULL, 0);
	s->vol = 0.f;
	s->live_loop_budget = live_loop_budget_bytes(0, s->live_loop_asked); // the old loop is gone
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
	w.scratch_bands = h < LOOP_BAND_BATCH ? h : LOOP_BAND_BATCH;
	w.scratch = spec ? (float *)malloc((size_t)w.scratch_bands * (size_t)n * sizeof(float)) : NULL;
	if (w.scratch) noise_array_loop_thread(&w);
	const int ok = w.scratch != NULL && !w.failed;
	free(w.scratch);
	free(spec);
	if (!ok)
	{
		wrfprintf(stderr, "In init_noise_array_full_bw(): out of memory for %d bands of %d samples\n", h, n);
		free(loop);
		return NULL;
	}
	if (n_out) *n_out = n;
	return loop;
}
