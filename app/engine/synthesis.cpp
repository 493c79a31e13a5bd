// Synthesis workers, block claiming, stopping, the peak table behind vol and the synthesis restart.
// Index: Peak table, One block, Workers, Restart.
#include "app/engine/synthesis.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "app/engine/engine_hooks.h"
#include "app/engine/engine_inputs.h"
#include "app/engine/settings.h"
#include "app/engine/live_noise.h"
#include "app/engine/live_volume.h"
#include "app/engine/lossless.h"
#include "app/engine/noise.h"
#include "app/engine/synthesis_ctx.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/core/timing.h"

std::atomic<int> synth_row_pauses(0);

static int worker_count(void) { return engine_workers(); }

float synth_clamp_base(float b)
{
	if (!(b >= 1.f)) return 1.f; // NaN too
	return b > 2.f ? 2.f : b;
}

synth_knobs_t synth_knobs_from_controls(void)
{
	engine_hooks.read_inputs();
	const engine_inputs_t &in = engine_inputs;
	if (!in.knobs_set.load()) return {MIN_FREQ, MAX_FREQ, ANAL_PPS, ANAL_LOGBASE};
	return {in.min_freq.load(), in.max_freq.load(), in.time_res.load(), in.logbase.load()};
}

int synthesis_first_block(int crop_x, int bw, int block_count)
{
	if (bw < 1 || block_count < 1) return 0;
	const float f = 2.f * (float)crop_x / (float)bw - 1.f + 0.5f;
	if (!(f > 0.f)) return 0;
	if (f >= (float)block_count) return block_count - 1;
	return (int)f;
}

double sound_cols_per_sample(const sound_t *s)
{
	if (s == NULL || s->image == NULL || s->image->width < 1 || s->len < 1) return 0.;
	return (double)s->image->width / (double)s->len;
}

// ---- Peak table ----

// chunk_peak holds one entry per SND_PEAK_CHUNK samples of the storage, then one per storage block with the largest
// of its chunks' entries, so that a block's update reads its own chunks and the block maxima, not the whole sound.
static std::mutex peak_mutex;
static constexpr int PEAKS_PER_BLOCK = SND_BLOCK_SAMPLES / SND_PEAK_CHUNK;
static constexpr int PEAK_ENTRIES = SND_BLOCK_SLOTS * PEAKS_PER_BLOCK;
static_assert(SND_BLOCK_SAMPLES % SND_PEAK_CHUNK == 0, "peak chunks tile the storage blocks");

// Peak magnitude of chunk i's samples below len.
static float scan_chunk(const sound_t *s, int64_t i, int64_t len)
{
	const float *blk = s->blocks ? s->blocks[i / PEAKS_PER_BLOCK] : NULL;
	if (blk == NULL) return 0.f;
	const int64_t first = i * SND_PEAK_CHUNK;
	int64_t n = len - first;
	if (n > SND_PEAK_CHUNK) n = SND_PEAK_CHUNK;
	const float *p = blk + (i % PEAKS_PER_BLOCK) * SND_PEAK_CHUNK;
	float peak = 0.f;
	for (int64_t k = 0; k < n; k++)
	{
		const float a = fabsf(p[k]);
		if (a > peak) peak = a;
	}
	return peak;
}

// The largest of chunk entries [i0, i1).
static float chunk_max(const sound_t *s, int64_t i0, int64_t i1)
{
	float peak = 0.f;
	for (int64_t i = i0; i < i1; i++)
	{
		const float p = s->chunk_peak[i].load(std::memory_order_relaxed);
		if (p > peak) peak = p;
	}
	return peak;
}

// Recomputes the block maxima of storage blocks [k0, k1].
static void update_block_peaks(sound_t *s, int64_t k0, int64_t k1)
{
	for (int64_t k = k0; k <= k1; k++)
		s->chunk_peak[PEAK_ENTRIES + k].store(chunk_max(s, k * PEAKS_PER_BLOCK, (k + 1) * PEAKS_PER_BLOCK),
		                                      std::memory_order_relaxed);
}

void sound_peaks_reset(sound_t *s, int rescan)
{
	if (s == NULL) return;
	std::lock_guard<std::mutex> lock(peak_mutex);
	const int entries = PEAK_ENTRIES + SND_BLOCK_SLOTS;
	if (s->chunk_peak == NULL)
	{
		void *mem = calloc(entries, sizeof(std::atomic<float>));
		if (mem == NULL) return; // vol then comes from full scans
		s->chunk_peak = (std::atomic<float> *)mem;
		for (int i = 0; i < entries; i++) new (&s->chunk_peak[i]) std::atomic<float>(0.f);
	}
	const int64_t len = s->len;
	for (int i = 0; i < PEAK_ENTRIES; i++) s->chunk_peak[i].store(rescan ? scan_chunk(s, i, len) : 0.f);
	update_block_peaks(s, 0, SND_BLOCK_SLOTS - 1);
}

// norm_vol_update with peak_mutex held.
static float peaks_update_locked(sound_t *s, int64_t from, int64_t to, int64_t len)
{
	if (s == NULL || len < 1) return 0.f;
	if (s->chunk_peak == NULL) return norm_vol(&s->blocks, len, 1);
	if (len > (int64_t)PEAK_ENTRIES * SND_PEAK_CHUNK) len = (int64_t)PEAK_ENTRIES * SND_PEAK_CHUNK;
	if (from < 0) from = 0;
	if (to > len) to = len;
	if (to > from)
	{
		const int64_t i0 = from / SND_PEAK_CHUNK, i1 = (to - 1) / SND_PEAK_CHUNK;
		for (int64_t i = i0; i <= i1; i++)
			s->chunk_peak[i].store(scan_chunk(s, i, len), std::memory_order_relaxed);
		update_block_peaks(s, i0 / PEAKS_PER_BLOCK, i1 / PEAKS_PER_BLOCK);
	}
	// whole storage blocks below the last one through their maxima, the last one's chunks below len one by one
	const int64_t chunks = (len + SND_PEAK_CHUNK - 1) / SND_PEAK_CHUNK;
	const int64_t last = (chunks - 1) / PEAKS_PER_BLOCK;
	float peak = chunk_max(s, PEAK_ENTRIES, PEAK_ENTRIES + last);
	const float tail = chunk_max(s, last * PEAKS_PER_BLOCK, chunks);
	if (tail > peak) peak = tail;
	return peak > 0.f ? 1.f / peak : 0.f;
}

float norm_vol_update(sound_t *s, int64_t from, int64_t to, int64_t len)
{
	std::lock_guard<std::mutex> lock(peak_mutex);
	return peaks_update_locked(s, from, to, len);
}

// ---- One block ----

int synth_ctx_make(sound_t *s, int lossless, synth_ctx_t *c)
{
	if (s == NULL || c == NULL) return 0;
	memset(c, 0, sizeof *c);
	layered_image_t *doc = s->image;
	if (doc == NULL || doc->image == NULL || doc->width < 1 || doc->height < 1 || s->block_width < 1 ||
	    s->block_count < 1 || s->block_status == NULL)
		return 0;
	vn_mutex_lock(&s->stream_mutex); // the live audio thread writes len
	c->len = s->len;
	vn_mutex_unlock(&s->stream_mutex);
	c->lossless = lossless;
	c->width = doc->width;
	c->height = doc->height;
	c->bw = s->block_width;
	c->count = s->block_count;
	c->L = s->block_len;
	c->rate = SOUND_SAMPLERATE;
	if (c->len < 1 || c->L < 4 || c->rate < 1) return 0;
	c->cps = (double)c->width / (double)c->len;
	c->vol = &s->vol;
	c->stop = &s->stop;
	c->pause_rows = synth_row_pauses.load(std::memory_order_relaxed);
	if (lossless)
	{
		c->fmin = s->freq_min;
		c->fmax = s->freq_max;
		c->pps = s->pps;
		c->base = synth_clamp_base(s->logbase);
		return 1;
	}
	if (!sound_band_noises_fit(s, c->bw, c->height, c->L))
	{
		wrfprintf(stderr, "In synth_ctx_make(): the band noises do not fit the block geometry\n");
		return 0;
	}
	c->fmin = s->band_noise_info.fmin;
	c->fmax = s->band_noise_info.fmax;
	c->pps = s->band_noise_info.pps;
	c->base = s->band_noise_info.logbase;
	return 1;
}

// Copies block b under the composite mutex; 0 when the document no longer has the pass's size.
static int copy_block(sound_t *s, const synth_ctx_t *c, int b, float *buf)
{
	layered_image_t *doc = s->image;
	int ok = 0;
	vn_mutex_lock(&doc->layers_mutex);
	if (doc->image && doc->width == c->width && doc->height == c->height)
	{
		ok = 1;
		if (c->lossless)
		{
			const int orig_ok = doc->orig_image && doc->orig_w == c->width && doc->orig_h == c->height;
			mask_block(doc->image, orig_ok ? doc->orig_image : NULL, buf, c->height, c->width, c->bw, b);
		}
		else
			image_block(doc->image, buf, c->height, c->width, c->bw, b);
	}
	vn_mutex_unlock(&doc->layers_mutex);
	return ok;
}

int synth_ctx_block(sound_t *s, const synth_ctx_t *c, int b, float *buf, int skip_silent)
{
	if (s == NULL || c == NULL || buf == NULL || b < 0 || b >= c->count) return -1;
	const double t0 = block_col0_pos(b, c->bw, c->cps);
	int64_t from, to;
	block_window(b, c->bw, c->cps, &from, &to);
	float *y = NULL;
	int n = 0;
	int64_t origin = 0;

	if (!c->lossless)
	{
		if (!copy_block(s, c, b, buf)) return -1;
		y = synt_noise(buf, c->bw, c->height, c->L, c->rate, s->band_noise, s->band_noise_info.len, c->fmin,
		               c->pps, c->fmax, c->base, t0, c->cps, c->stop, c->pause_rows ? 100 : 0);
		n = c->L;
	}
	else
	{
		origin = (int64_t)nearbyint(t0);
		const int64_t avail_end = orig_snd ? (orig_len < c->len ? orig_len : c->len) : 0;
		const int64_t avail = avail_end - origin;
		if (skip_silent)
		{
			int64_t end = origin + c->L < avail_end ? origin + c->L : avail_end;
			int found = 0;
			for (int64_t k = origin; k < end && !found; k++) found = orig_snd[k] != 0.f; // NaN counts
			if (!found) return 0; // digital silence: the stored samples stay
		}
		if (!copy_block(s, c, b, buf)) return -1;
		int mask_len = 0;
		y = filter_mask_filter(avail > 0 ? orig_snd + origin : NULL,
		                       avail > 0 ? (int)(avail < INT32_MAX ? avail : INT32_MAX) : 0, buf, c->bw, c->L,
		                       c->rate, c->fmax, (float)c->cps, c->fmin, c->base, &mask_len, c->height, 0, 6,
		                       c->stop, ((double)origin - t0) * c->cps, c->pause_rows ? 2 : 0, &n, b == 0);
	}
	if (y == NULL) return -1;
	if (c->stop->load(std::memory_order_relaxed))
	{
		block_scratch_give(BLOCK_SCRATCH_SAMPLES, y); // an interrupted block keeps the samples it had
		return -1;
	}
	// Workers write and rescan under one lock, so that neighbouring windows sharing a peak entry never race
	float v;
	{
		std::lock_guard<std::mutex> lock(peak_mutex);
		blit_sound(s->blocks, y, n, c->len, from, to, origin);
		v = peaks_update_locked(s, from, to, c->len);
	}
	block_scratch_give(BLOCK_SCRATCH_SAMPLES, y);
	if (v > 1e-30f && v < 1e30f) c->vol->store(v);
	return 1;
}

float *synth_ctx_scratch(const synth_ctx_t *c, const char *fn)
{
	const size_t n = (size_t)c->height * (size_t)c->bw;
	char what[96];
	snprintf(what, sizeof what, "In %s(): a block's scratch", fn);
	float *buf = (float *)room_calloc(n ? n : 1, sizeof(float), what);
	if (buf == NULL) room_said();
	return buf;
}

int synthesis_block(sound_t *s, int b, int skip_silent)
{
	synth_ctx_t c;
	if (!synth_ctx_make(s, lossless_mode != 0, &c)) return -1;
	float *buf = synth_ctx_scratch(&c, "synthesis_block");
	const int r = buf ? synth_ctx_block(s, &c, b, buf, skip_silent) : -1;
	free(buf);
	return r;
}

// ---- Workers ----

static void worker_pass(sound_t *s, int lossless)
{
	vn_thread_set_priority_background();
	s->worker_started.store(1);
	synth_ctx_t c;
	if (!synth_ctx_make(s, lossless, &c)) return;
	float *buf = synth_ctx_scratch(&c, "worker_pass");
	if (buf == NULL) return;
	const block_scratch_scope kept_blocks;
	struct free_at_end
	{
		float *p;
		~free_at_end() { free(p); }
	} buf_at_end{buf};
	int first = s->first_block;
	if (first < 0 || first >= c.count) first = 0;

	for (int i = 0; i < c.count; i++)
	{
		if (s->stop.load()) return;
		while (engine_inputs.suspend.load(std::memory_order_relaxed))
		{
			if (s->stop.load()) return;
			sleep_ms(50);
		}
		if (s->stop.load()) return;

		const int b = (i + first) % c.count;
		vn_mutex_lock(&s->claim_mutex);
		if (s->block_status[b].load() != 0)
		{
			vn_mutex_unlock(&s->claim_mutex);
			continue;
		}
		s->block_status[b].store(1);
		s->blocks_changed.store(1);
		vn_mutex_unlock(&s->claim_mutex);

		const int r = synth_ctx_block(s, &c, b, buf, 1);
		// A block marked to do again while it was being made keeps that mark
		uint8_t claimed = 1;
		s->block_status[b].compare_exchange_strong(claimed, (r < 0 || s->stop.load()) ? 0 : 2);
		s->blocks_changed.store(1);
	}
}

void *vesk_thread(void *sound_state)
{
	worker_pass((sound_t *)sound_state, 0);
	return NULL;
}

void *vesk_thread_lossless(void *sound_state)
{
	worker_pass((sound_t *)sound_state, 1);
	return NULL;
}

void end_sound_threads(sound_t *s)
{
	if (s == NULL) return;
	s->stop.store(1);
	if (s->workers)
		for (int i = 0; i < worker_count(); i++) vn_thread_join_and_null(&s->workers[i]);
	vn_thread_join_and_null(&s->live_noise_thread);
	calc_max_vol_live_join(s);
	s->stop.store(0);
}

void synthesis_wait(sound_t *s)
{
	if (s == NULL || s->workers == NULL) return;
	for (int i = 0; i < worker_count(); i++) vn_thread_join_and_null(&s->workers[i]);
}

// ---- Restart ----

static int storage_blocks(const sound_t *s)
{
	int n = 0;
	for (int i = 0; i < SND_BLOCK_SLOTS; i++) n += s->blocks[i] != NULL;
	return n;
}

static void clear_storage(sound_t *s)
{
	for (int i = 0; i < SND_BLOCK_SLOTS; i++)
		if (s->blocks[i]) memset(s->blocks[i], 0, (size_t)SND_BLOCK_SAMPLES * sizeof(float));
	sound_peaks_reset(s, 0);
}

// The geometry of a restart: block width, sound length, block count and block length.
typedef struct
{
	int bw, count, L;
	int64_t len;
	float pps; // the time resolution after clamping
} geometry_t;

static geometry_t compute_geometry(sound_t *s, const synth_knobs_t *k, int lossless)
{
	const layered_image_t *doc = s->image;
	geometry_t g;
	g.pps = clamp_time_resolution(s, k->pps);
	g.bw = calc_block_width(k->pps, doc->height, engine_inputs.long_blocks.load() != 0);
	g.len = lossless ? (orig_len > 0 ? orig_len : 0) : sound_len_from_time_resolution(s, k->pps);
	g.count = calc_block_count(doc->width, g.bw);
	// Lossless blocks follow the image's own column rate, so that a block's samples span its columns
	const float rate_for_len =
	    lossless ? (g.len > 0 ? (float)((double)doc->width * SOUND_SAMPLERATE / g.len) : 0.f) : g.pps;
	g.L = 0;
	init_block_len(g.bw, &g.L, rate_for_len);
	return g;
}

// Applies the geometry when it differs from the state's (or force): storage of storage_len samples, len, the
// statuses (all to do), and a cleared sound. Returns 1 when applied.
static int apply_geometry(sound_t *s, const geometry_t *g, int64_t storage_len, int force)
{
	vn_mutex_lock(&s->stream_mutex);
	const int64_t cur_len = s->len;
	vn_mutex_unlock(&s->stream_mutex);
	const int want_blocks = (int)(storage_len / SND_BLOCK_SAMPLES) + 1;
	if (!force && g->bw == s->block_width && g->count == s->block_count && g->L == s->block_len &&
	    g->len == cur_len && s->block_status && storage_blocks(s) == want_blocks)
		return 0;

	s->block_width = g->bw;
	std::vector<char> had(SND_BLOCK_SLOTS); // blocks allocated now come zero-filled
	for (int i = 0; i < SND_BLOCK_SLOTS; i++) had[i] = s->blocks[i] != NULL;
	vn_mutex_lock(&s->stream_mutex);
	resize_sound(s, s->blocks, storage_len);
	s->len = (int)(g->len < SND_MAX_LEN ? g->len : SND_MAX_LEN);
	vn_mutex_unlock(&s->stream_mutex);

	free(s->block_status);
	s->block_status = NULL;
	s->block_count = 0;
	if (g->count > 0)
	{
		void *mem = calloc((size_t)g->count, sizeof(std::atomic<uint8_t>));
		if (mem)
		{
			s->block_status = (std::atomic<uint8_t> *)mem;
			for (int i = 0; i < g->count; i++) new (&s->block_status[i]) std::atomic<uint8_t>(0);
			s->block_count = g->count;
		}
		else
			wrfprintf(stderr, "In synthesis_restart(): calloc() failed for %d block statuses\n", g->count);
	}
	s->blocks_changed.store(1);
	s->block_len = g->L;
	for (int i = 0; i < SND_BLOCK_SLOTS; i++)
		if (had[i] && s->blocks[i]) memset(s->blocks[i], 0, (size_t)SND_BLOCK_SAMPLES * sizeof(float));
	sound_peaks_reset(s, 0);
	return 1;
}

static void release_live_loop(sound_t *s)
{
	layered_image_t *doc = s->image;
	vn_mutex_lock(&doc->noise_rms_mutex);
	vn_mutex_lock(&doc->noise_loop_mutex);
	free(s->live_noise);
	s->live_noise = NULL;
	s->live_loop_len = 0;
	vn_mutex_unlock(&doc->noise_loop_mutex);
	vn_mutex_unlock(&doc->noise_rms_mutex);
}

// Sets up geometry, storage and noise for the knobs; live: storage of 0 samples and the live noise loop instead of
// band noises. Returns 1 when the geometry was (re)applied (the sound then cleared), 0 when it was kept, -1 when
// the band noises failed.
static int prepare(sound_t *s, const synth_knobs_t *k, int lossless, int live, int force, geometry_t *g_out)
{
	const geometry_t g = compute_geometry(s, k, lossless);
	if (g_out) *g_out = g;
	const int applied = apply_geometry(s, &g, live ? 0 : g.len, force || k->pps != s->pps);
	const int h = s->image->height;
	int ok = 1;
	if (live)
	{
		sound_free_band_noises(s);
		if (k->freq_min != s->live_freq_min || k->freq_max != s->live_freq_max ||
		    k->logbase != s->live_logbase || h != s->band_count || s->live_noise == NULL)
			engine_hooks.live_noise_rebuild(s, k);
	}
	else
	{
		if (!lossless)
			ok = sound_build_band_noises(s, g.bw, k->freq_min, g.pps, k->freq_max,
			                             synth_clamp_base(k->logbase));
		else
			sound_free_band_noises(s);
	}
	// live playback reads band_count inside the audio callback, which holds stream_mutex
	vn_mutex_lock(&s->stream_mutex);
	s->band_count = h;
	vn_mutex_unlock(&s->stream_mutex);
	return ok ? applied : -1;
}

static void store_knobs(sound_t *s, const synth_knobs_t *k)
{
	// the waveform thread reads the scale under layers_mutex
	if (s->image) vn_mutex_lock(&s->image->layers_mutex);
	s->freq_min = k->freq_min;
	s->freq_max = k->freq_max;
	s->logbase = k->logbase;
	s->pps = k->pps;
	if (s->image) vn_mutex_unlock(&s->image->layers_mutex);
}

void synthesis_restart(sound_t *s, const synth_knobs_t *k, int flags)
{
	if (s == NULL || k == NULL) return;
	engine_hooks.read_inputs();
	const int lossless = lossless_mode != 0;
	const int live = engine_inputs.live.load() != 0 && !lossless;
	// Block playback reads the storage the restart clears, so it pauses; live playback reads only the composite
	// and the noise loop (replaced under their own locks) and plays on
	if (!live)
	{
		int playing = 0;
		s->stopped.compare_exchange_strong(playing, 2);
	}
	end_sound_threads(s);

	layered_image_t *doc = s->image;
	const int have_doc = doc && doc->image && doc->width > 0 && doc->height > 0 && s->blocks;
	int startable = 0;
	if (have_doc)
	{
		if (!live) release_live_loop(s);
		const int r = prepare(s, k, lossless, live, flags & SYNTH_RESTART_FULL, NULL);
		if (r < 0) wrfprintf(stderr, "In synthesis_restart(): no band noises, block synthesis stays idle\n");
		if (r == 0 && !(flags & SYNTH_RESTART_KEEP))
		{
			clear_storage(s);
			for (int i = 0; i < s->block_count; i++) s->block_status[i].store(0);
			s->blocks_changed.store(1);
		}
		startable = r >= 0;
	}

	store_knobs(s, k);
	if (s->worker_block)
		for (int i = 0; i < worker_count(); i++) s->worker_block[i] = -1;
	s->first_block = synthesis_first_block(engine_inputs.crop_x.load(), s->block_width, s->block_count);
	int parked = 2;
	s->stopped.compare_exchange_strong(parked, 0);

	if (!have_doc || live || !startable || s->workers == NULL) return;
	for (int i = 0; i < worker_count(); i++)
	{
		s->worker_index = i;
		s->worker_started.store(0);
		if (!vn_thread_create(&s->workers[i], lossless ? vesk_thread_lossless : vesk_thread, s))
		{
			wrfprintf(stderr, "In synthesis_restart(): a synthesis worker could not be started\n");
			continue;
		}
		while (!s->worker_started.load()) sleep_ms(0);
	}
}

void synthesis_rate_changed(sound_t *s)
{
	if (s == NULL) return;
	live_noise_cancel(s); // a loop being built is for the old rate
	end_sound_threads(s);
	layered_image_t *doc = s->image;
	if (doc == NULL || doc->image == NULL) return;
	int playing = 0;
	s->stopped.compare_exchange_strong(playing, 2); // the restart resumes it
	release_live_loop(s);
	sound_free_band_noises(s);
	doc->redraw_state = 1;
}

int synthesis_prepare_render(sound_t *s, const synth_knobs_t *k, int lossless, int64_t *len)
{
	engine_hooks.read_inputs();
	// the storage the whole sound still needs is asked of the memory rule before it is taken
	const int64_t want = compute_geometry(s, k, lossless).len / SND_BLOCK_SAMPLES + 1 - storage_blocks(s);
	if (want > 0 && !room_fits((double)want * SND_BLOCK_SAMPLES * sizeof(float), "The rendered sound"))
	{
		wrfprintf(stderr, "In synthesis_prepare_render(): %s\n", vn_last_error_text());
		return 0;
	}
	geometry_t g;
	const int r = prepare(s, k, lossless, 0, 0, &g);
	if (r < 0) return 0;
	store_knobs(s, k);
	*len = g.len;
	return 1;
}
