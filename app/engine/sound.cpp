// The sound state's set-up, the storage of the synthesised sound and the block geometry of a synthesis restart.
#include "app/engine/sound.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/engine/engine_hooks.h"
#include "app/engine/engine_inputs.h"
#include "app/engine/live_output.h"
#include "app/engine/settings.h"
#include "app/engine/freq_map.h"
#include "app/engine/synthesis.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/msg_ring.h"
#include "vantorlib/files/prefs.h"

std::atomic<float> LOGBASE{2.f};
std::atomic<int> BMSQ_LUT_SIZE{16000};
std::atomic<float> LOOP_SIZE_SEC{10.f};
// NULL until the first sound_init publishes the table; the release store there pairs with acquire
// loads, so a reader that sees the pointer also sees the filled table.
std::atomic<float *> lut{nullptr};
int snd_block_count = 0;
std::atomic<double> anal_progress{0.};
std::atomic<int> anal_stop{0};
sound_t *psnd = nullptr;

// The kernel table, built on first use and kept for the whole run.
static float *shared_kernel_table(void)
{
	// A function-local static is initialised once even when several threads arrive together.
	static float *const t = bmsq_lut();
	return t;
}

static int worker_count(void) { return engine_workers(); }

void sound_init(sound_t *s, layered_image_t *image)
{
	if (s == NULL) return;
	// Clears pointers without freeing them, so s must be new or already released by sound_free.
	memset((void *)s, 0, sizeof(*s));
	engine_hooks.read_inputs(); // the worker count

	// A failure here is only reported: the state is still set up in full, so synthesis and
	// rendering can go on without a device.
	if (engine_hooks.audio_open(s) != 0)
		wrfprintf(stderr, "The audio output could not be opened: nothing can be heard\n");

	s->blocks = (float **)calloc(SND_BLOCK_SLOTS, sizeof(float *));
	s->len = 0;
	s->play_pos = 0;
	s->stopped = 1;
	s->vol = 0.f;
	s->image = image;
	s->gain = 1.f;
	s->freq_min = MIN_FREQ;
	s->freq_max = MAX_FREQ;
	s->pps = ANAL_PPS;
	s->logbase = ANAL_LOGBASE;
	s->block_width = 100;

	// the audio dialog's range: its loop of bands is held whole
	const double loop_sec = pref_get_double_in_range(&pref_def, "Audio output:Live synthesis noise loop duration",
	                                                 " sec", 2., 0.5, 60.);
	// 200 units per second of loop: the default 2 s gives 400, and the limits 0.5 s and 60 s give
	// 100 and 12000.
	s->live_loop_units = (int)nearbyint(200. * loop_sec);
	s->live_loop_asked = loop_sec != 2.; // another duration was chosen in the audio dialog

	s->anal_params = {MIN_FREQ, MAX_FREQ, ANAL_PPS, TRANSITION_PPS, ANAL_BPO, MIN_BPO, ANAL_LOGBASE};
	sanitize_analysis_params(&s->anal_params);

	s->worker_block = (int *)calloc((size_t)worker_count(), sizeof(int));
	s->workers = (vn_thread_t *)calloc((size_t)worker_count(), sizeof(vn_thread_t));
	vn_mutex_init(&s->stream_mutex);

	// The table is in place before the audio callback can run; every state publishes the same one.
	if (lut.load(std::memory_order_acquire) == NULL) lut.store(shared_kernel_table(), std::memory_order_release);

	// Comes last because the callback may run from here on, and it locks stream_mutex and reads
	// the storage and play fields set above.
	engine_hooks.audio_unpause(s);
}

void sound_free(sound_t *s)
{
	if (s == NULL) return;
	if (s->blocks)
	{
		for (int i = 0; i < SND_BLOCK_SLOTS; i++) free(s->blocks[i]);
		free(s->blocks);
		snd_block_count = 0;
	}
	if (s->band_noise)
	{
		// band_count must match the length of the band_noise list, since it alone bounds this
		// loop.
		for (int i = 0; i < s->band_count; i++) free(s->band_noise[i]);
		free(s->band_noise);
	}
	free(s->band_noise_info.len);
	free(s->chunk_peak);
	free(s->block_status);
	free(s->live_noise);
	free(s->band_rms);
	free(s->worker_block);
	free(s->workers);
	vn_mutex_destroy(&s->stream_mutex);
	memset((void *)s, 0, sizeof(*s));
}

void sound_state_init(sound_t *s, layered_image_t *image)
{
	if (s == NULL) return;
	sound_init(s, image);
	// Must follow sound_init, whose memset would wipe a mutex made earlier.
	vn_mutex_init(&s->claim_mutex);
}

void sound_state_free(sound_t *s)
{
	if (s == NULL) return;
	if (s == psnd) live_output_stop(); // shut-down ends a live-output recording
	// The threads end before the mutex and the storage they may be using are destroyed.
	end_sound_threads(s);
	vn_mutex_destroy(&s->claim_mutex);
	msg_ring_drain();
	sound_free(s);
}

// Grows or shrinks the block list to hold n samples, keeping the contents of blocks that stay.
// s->len is written only when n is cut to SND_MAX_LEN; otherwise it is left to the caller.
// render_sound_file calls this with stream_mutex held, so it relies on the owner being able to
// lock that mutex again.
void resize_sound(sound_t *s, float **blocks, int64_t n)
{
	if (s == NULL || blocks == NULL) return;
	vn_mutex_lock(&s->stream_mutex);
	if (n < 0) n = 0;
	if (n > SND_MAX_LEN)
	{
		n = SND_MAX_LEN;
		s->len = SND_MAX_LEN;
	}
	// One block more than the whole blocks in n: n = 0 still keeps block 0, and n =
	// SND_BLOCK_SAMPLES gives two.
	const int want = (int)(n / SND_BLOCK_SAMPLES) + 1;
	int have = 0;
	for (int i = 0; i < SND_BLOCK_SLOTS; i++)
	{
		if (i < want)
		{
			if (blocks[i] == NULL) blocks[i] = (float *)calloc(SND_BLOCK_SAMPLES, sizeof(float));
			if (blocks[i] == NULL)
			{
				wrfprintf(stderr, "In resize_sound(): calloc() failed for block %d (%zu B)\n", i,
				          (size_t)SND_BLOCK_SAMPLES * sizeof(float));
				// Blocks obtained so far stay, and snd_block_count then counts only the unbroken
				// run from slot 0.
				break;
			}
			have = i + 1;
		}
		else if (blocks[i])
		{
			free(blocks[i]);
			blocks[i] = NULL;
		}
	}
	snd_block_count = have;
	vn_mutex_unlock(&s->stream_mutex);
}

// Raises pps to the larger of two floors: 24 columns per storage block, and the rate at which the
// whole image just fits into SND_MAX_LEN samples. A zero, negative or NaN pps gives the floor
// itself, or ANAL_PPS when there is no sample rate.
float clamp_time_resolution(sound_t *s, float pps)
{
	double m = 0.;
	if (SOUND_SAMPLERATE > 0)
	{
		m = (double)SOUND_SAMPLERATE * 24. / SND_BLOCK_SAMPLES;
		if (s && s->image && s->image->width > 0)
		{
			const double cap = (double)SOUND_SAMPLERATE * (double)s->image->width / SND_MAX_LEN;
			if (cap > m) m = cap;
		}
	}
	if (pps > 0.f) return pps > m ? pps : (float)m;
	if (m > 0.) return (float)m;
	return ANAL_PPS;
}

int sound_len_from_time_resolution(sound_t *s, float pps)
{
	const float t = clamp_time_resolution(s, pps);
	if (s == NULL || s->image == NULL || s->image->width <= 0 || !(t > 0.f)) return 0;
	const double len = (double)s->image->width * (double)SOUND_SAMPLERATE / (double)t;
	// The clamped rate is a float, so its rounding can still put the length slightly above the
	// limit.
	if (len > SND_MAX_LEN) return SND_MAX_LEN;
	return (int)nearbyint(len);
}

// Twice the samples of half a block: at 44100 Hz, bw 100 and pps 100 give 2 * 22050 = 44100, which
// goes to nextlprime. An odd bw loses its last column in the halving. Returns 0, with *block_len
// 0, for a bad rate or pps.
int init_block_len(int bw, int *block_len, float pps)
{
	if (block_len == NULL) return 0;
	*block_len = 0;
	if (!(pps > 0.f) || SOUND_SAMPLERATE < 1) return 0;
	const int half = (bw > 2 ? bw : 2) / 2;
	const double twice = 2. * nearbyint((double)SOUND_SAMPLERATE * half / pps);
	// Tested as a double, before the cast to int could overflow.
	if (!(twice <= (double)INT32_MAX)) return 0;
	*block_len = nextlprime((int)twice);
	return *block_len;
}

// The fraction of pps is dropped first. At pps 100, a height of 1000 gives 400 columns, 1001 gives
// 800 and 2500 gives 1200; long blocks give 12000 whatever the height.
int calc_block_width(float pps, int height, int long_blocks)
{
	const double cols = pps > 0.f ? trunc((double)pps) : 0.;
	double bw = long_blocks ? 120. * cols : 4. * cols * (height > 1000 ? height / 1000 + 1 : 1);
	if (bw < 24.) // with long blocks or not, never below 24
		bw = 24.;
	if (bw > (double)INT32_MAX) bw = (double)INT32_MAX;
	return (int)bw;
}

int calc_block_count(int width, int bw)
{
	if (bw < 1 || width < 1) return 0;
	// Blocks start every bw / 2 columns, hence the factor 2, widened to 64 bits against overflow.
	// Width 800 with bw 400 gives 4, width 1000 gives 5 + 1 = 6.
	return (int)(2 * (int64_t)width / bw + (width % bw ? 1 : 0));
}

void make_sound_struct_copy(sound_t *src, sound_t *dst, layered_image_t *image)
{
	if (src == NULL || dst == NULL) return;
	dst->image = image;
	dst->freq_min = src->freq_min;
	dst->block_width = src->block_width;
	dst->anal_params.min_freq = src->anal_params.min_freq;
	dst->anal_params.max_freq = src->anal_params.max_freq;
	dst->anal_params.pps = src->anal_params.pps;
	dst->anal_params.transition_pps = src->anal_params.transition_pps;
	dst->anal_params.bpo = src->anal_params.bpo;
	dst->anal_params.logbase = src->anal_params.logbase;
	dst->live_loop_units = src->live_loop_units;
	dst->live_loop_asked = src->live_loop_asked;
	// dst gets worker arrays of its own, so each state can free its own pair. The old pointers are
	// overwritten, so dst must not own such arrays on entry.
	dst->worker_block = (int *)calloc((size_t)worker_count(), sizeof(int));
	dst->workers = (vn_thread_t *)calloc((size_t)worker_count(), sizeof(vn_thread_t));
	dst->live_noise_thread = 0;
	dst->live_bands_done = 0;
	dst->live_bands_total = 0;
}
