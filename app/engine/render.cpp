// Rendering the whole image into a sound file: every block in order, whatever its status, then the storage times
// vol written as one channel of 32-bit floats.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/engine/analysis.h"
#include "app/engine/engine_hooks.h"
#include "app/engine/engine_inputs.h"
#include "app/engine/settings.h"
#include "app/engine/noise.h"
#include "app/engine/synthesis.h"
#include "app/engine/synthesis_ctx.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/core/work_progress.h"
#include "vantorlib/files/paths.h"
#include "vantorlib/files/sound_write.h"

std::atomic<int> render_threads{0};

int render_thread_count(void)
{
	const int n = render_threads.load(std::memory_order_relaxed);
	return n > 0 ? n : engine_worker_cores();
}

// The part of a sound file's progress bar that the blocks fill; writing the file fills the rest.
static const double RENDER_SHARE = 0.9;

// Blocks of a render, claimed in order by the workers; each block writes only its own window of the storage, so the
// result does not depend on the order in which they finish.
typedef struct
{
	sound_t *s;
	const synth_ctx_t *c;
	std::atomic<int> next;   // the next block to claim
	std::atomic<int> failed; // a block failed or the pass was stopped
	std::atomic<int> done;   // blocks finished
	int report;              // the blocks done go to the long job's progress
} render_share_t;

static void *render_worker(void *arg)
{
	render_share_t *r = (render_share_t *)arg;
	float *buf = synth_ctx_scratch(r->c, "render_worker");
	if (buf == NULL) r->failed.store(1);
	const block_scratch_scope kept_blocks;
	for (; buf;)
	{
		if (r->failed.load(std::memory_order_relaxed) || r->s->stop.load()) break;
		if (r->report && work_progress_stopping()) break;
		const int b = r->next.fetch_add(1);
		if (b >= r->c->count) break;
		if (synth_ctx_block(r->s, r->c, b, buf, 0) < 0) r->failed.store(1);
		const int d = r->done.fetch_add(1) + 1;
		if (r->report) work_progress_set(RENDER_SHARE * d / r->c->count);
	}
	free(buf);
	return NULL;
}

static int render_blocks(sound_t *s, int lossless, int threads, std::atomic<float> *vol_out, int report)
{
	if (s == NULL) return 0;
	if (!lossless && !sound_band_noises_fit(s, s->block_width, s->image ? s->image->height : 0, s->block_len))
		sound_build_band_noises(s, s->block_width, s->freq_min, clamp_time_resolution(s, s->pps), s->freq_max,
		                        synth_clamp_base(s->logbase));
	synth_ctx_t c;
	if (!synth_ctx_make(s, lossless, &c)) return 0;
	if (vol_out) c.vol = vol_out;
	if (report) c.stop = work_progress_stop_flag(); // a save stops by its own request, not the engine's
	if (threads > c.count) threads = c.count;
	if (threads < 1) threads = 1;
	// every worker takes a block's scratch: fewer workers where theirs would not fit (the sound is the same)
	const double scratch = (double)c.height * (double)c.bw * sizeof(float);
	while (threads > 1 && !memory_room_fits(threads * scratch, NULL)) threads--;
	if (!room_fits(scratch, "A block's scratch"))
	{
		wrfprintf(stderr, "In render_blocks(): %s\n", vn_last_error_text());
		return 0;
	}

	render_share_t r;
	r.s = s;
	r.c = &c;
	r.next.store(0);
	r.failed.store(0);
	r.done.store(0);
	r.report = report;
	std::vector<vn_thread_t> th((size_t)threads - 1, 0);
	for (vn_thread_t &t : th)
		if (!vn_thread_create(&t, render_worker, &r)) break; // the threads started and this one do the rest
	render_worker(&r);
	for (vn_thread_t &t : th) vn_thread_join_and_null(&t);
	if (r.failed.load() || s->stop.load() || (report && work_progress_stopping())) return 0;
	// blocks finishing out of order leave a partial peak behind; the whole sound's goes last
	const float v = norm_vol_update(s, 0, 0, c.len);
	if (v > 1e-30f && v < 1e30f) c.vol->store(v);
	return 1;
}

int synth_render_blocks(sound_t *s, int lossless, int threads, std::atomic<float> *vol_out)
{
	return render_blocks(s, lossless, threads, vol_out, 0);
}

// 1 when every block was written. vol_out: where 1 / peak goes (NULL: the state's vol; in live mode vol is the live
// loudness estimate and must stay). A save runs on every core at the caller's priority, not on the live pools' one
// worker: the file is the same for any count, and the user waits for it.
static int render_pass(sound_t *s, int lossless, std::atomic<float> *vol_out)
{
	return synth_render_blocks(s, lossless, render_thread_count(), vol_out);
}

static std::atomic<float> *live_vol_out(sound_t *s, std::atomic<float> *own)
{
	if (engine_inputs.live.load() != 0 && lossless_mode == 0)
	{
		own->store(0.f);
		return own;
	}
	return NULL;
}

void *vesk_thread_save(void *sound_state)
{
	std::atomic<float> own;
	return render_pass((sound_t *)sound_state, 0, live_vol_out((sound_t *)sound_state, &own)) ? NULL : (void *)1;
}

void *vesk_thread_lossless_save(void *sound_state)
{
	return render_pass((sound_t *)sound_state, 1, NULL) ? NULL : (void *)1;
}

typedef struct
{
	sound_t *s;
	int lossless;
	std::atomic<float> vol; // the rendered sound's 1 / peak
	int ok;
} render_job_t;

static void *render_job(void *arg)
{
	render_job_t *j = (render_job_t *)arg;
	j->ok = render_blocks(j->s, j->lossless, render_thread_count(), &j->vol, work_progress_active());
	return NULL;
}

// The rendered storage as the writer takes it: scaled by vol, what is not finite silenced
typedef struct
{
	float **blocks;
	float vol;
} render_out_t;

static int render_fill(float *dst, uint64_t first, size_t count, void *ctx)
{
	const render_out_t *o = (const render_out_t *)ctx;
	for (size_t j = 0; j < count; j++)
	{
		const uint64_t i = first + j;
		const float *blk = o->blocks[i / SND_BLOCK_SAMPLES];
		const float v = blk ? blk[i % SND_BLOCK_SAMPLES] * o->vol : 0.f;
		dst[j] = std::isfinite(v) ? v : 0.f;
	}
	return 1;
}

int render_sound_file(sound_t *s, const synth_knobs_t *k, const char *path)
{
	if (s == NULL || k == NULL || path == NULL) return 0;
	engine_hooks.read_inputs();
	end_sound_threads(s);
	layered_image_t *doc = s->image;
	if (doc == NULL || doc->image == NULL || doc->width < 1 || doc->height < 1 || s->blocks == NULL)
	{
		wrfprintf(stderr, "In render_sound_file(): there is no image to render\n");
		return 0;
	}
	const int lossless = lossless_mode != 0;
	const int live = engine_inputs.live.load() != 0 && !lossless;
	if (lossless && (orig_snd == NULL || orig_len < 1))
	{
		wrfprintf(stderr, "In render_sound_file(): lossless rendering needs the original sound\n");
		return 0;
	}
	int64_t len = 0;
	if (!synthesis_prepare_render(s, k, lossless, &len) || len < 1)
	{
		wrfprintf(stderr, "In render_sound_file(): the synthesis could not be set up\n");
		return 0;
	}

	// The pass runs on threads of their own; the caller waits for them
	render_job_t job;
	job.s = s;
	job.lossless = lossless;
	job.vol.store(0.f);
	job.ok = 0;
	vn_thread_t th = 0;
	if (vn_thread_create(&th, render_job, &job))
		vn_thread_join_and_null(&th);
	else
		render_job(&job);
	const int ok = job.ok;
	const float vol = job.vol.load();
	if (ok && !live && vol > 0.f) s->vol.store(vol);

	int written = 0;
	if (!ok)
		wrfprintf(stderr, "In render_sound_file(): rendering was interrupted, '%s' was not written\n", path);
	else
	{
		if (work_progress_active())
		{
			const std::string what = std::string("Writing ") + get_filename_from_path(path);
			work_progress_what(what.c_str());
			work_progress_set(RENDER_SHARE);
		}
		// the writer takes the storage a block at a time: the sound is never copied whole
		render_out_t o = {s->blocks, vol};
		written = save_sound_fl32_file_from(path, render_fill, &o, (size_t)len, 1, SOUND_SAMPLERATE);
		if (!written) wrfprintf(stderr, "In render_sound_file(): '%s' could not be written\n", path);
	}

	if (live) // live playback needs no storage
	{
		vn_mutex_lock(&s->stream_mutex);
		resize_sound(s, s->blocks, 0);
		vn_mutex_unlock(&s->stream_mutex);
		if (s->blocks[0]) memset(s->blocks[0], 0, (size_t)SND_BLOCK_SAMPLES * sizeof(float));
		sound_peaks_reset(s, 0);
	}
	return written;
}
