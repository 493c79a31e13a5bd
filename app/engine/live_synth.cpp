// Live synthesis: every output sample made on the spot from the three columns of the transposed composite around
// the play position, each row weighted by the interpolation kernel and multiplied by its band of the noise loop.
// The play position moves by transport_step (looping, ping-pong, reverse play, scrubbing with a glide). It is
// stepped first, then the sample at it is mixed. The front end's knobs arrive through play_knobs.
//
// The callback never waits: it only try-locks the document's playback mutex (held while the buffers are
// reallocated) and noise_loop_mutex (held while the loop is replaced), and leaves the buffer silent when either is
// taken. The compositing rewrites the transposed composite's values while it plays, as relaxed atomics; the
// callback copies the columns it mixes the same way, afresh at the start of each buffer and whenever it reaches a
// new column, so painted columns are heard from the next buffer on.
#include <cmath>
#include <atomic>
#include <cstdint>
#include <vector>

#include "app/engine/layered_image.h"
#include "app/engine/playback.h"
#include "app/engine/settings.h"
#include "app/engine/transport.h"

live_stream_state_t live_stream = {-3, 0., 0., 0};
play_knobs_t play_knobs;

void live_stream_reset(void) { live_stream = {-3, 0., 0., 0}; }

void play_control_off(void) { play_knobs.play_stopped.store(1, std::memory_order_relaxed); }

static inline float knob_pps(const sound_t *s)
{
	return play_knobs.time_res_set.load(std::memory_order_acquire)
	           ? play_knobs.time_res.load(std::memory_order_relaxed)
	           : s->pps;
}

static inline int clamp_to_int(double v)
{
	if (!(v > -2e9)) return v != v ? 0 : -2000000000;
	if (v > 2e9) return 2000000000;
	return (int)v;
}

// Column position of the play position x in samples at pps columns per second.
static inline int sample_of_column(double x, int rate, double pps) { return clamp_to_int(nearbyint(rate * x / pps)); }

static inline int64_t wrap_column(int64_t c, int w)
{
	c %= w;
	return c < 0 ? c + w : c;
}

static void stop_playback(sound_t *s)
{
	s->stopped = 1;
	play_control_off();
}

// ---- Position ----

// While stopped only a jump to the cursor is carried out.
static void jump_while_stopped(sound_t *s, live_stream_state_t &ls, int rate, float pps)
{
	double cx;
	if (!transport_take_jump(&cx)) return;
	ls.x0 = ls.x1 = cx;
	ls.xt = 0;
	s->live_pos = cx;
	s->play_pos = sample_of_column(cx, rate, pps);
}

// Moves the play position one sample on, d = pps / rate columns, on an image w columns wide (transport_step with
// scrubbing glides of n_c samples). Stores the new position in live_pos and play_pos and returns 1 with it in
// *x_out; or stops playback (storing where it stopped) and returns 0.
static int step_position(sound_t *s, live_stream_state_t &ls, const transport_keys_t &k, int w, int rate, float pps,
                         int64_t n_c, double *x_out)
{
	const double d = (double)pps / rate;
	const double from = s->live_pos.load(std::memory_order_relaxed);
	const transport_step_t t = transport_step(TRANSPORT_COLUMNS, from, d, w, k, &ls, n_c);
	double x = t.x;
	if (t.stop)
	{
		s->live_pos = x;
		s->play_pos = sample_of_column(x, rate, pps);
		stop_playback(s);
		return 0;
	}

	// a jump stored by the front end meanwhile (go to start or end) wins over the step
	double seen = from;
	if (!s->live_pos.compare_exchange_strong(seen, x, std::memory_order_relaxed)) x = seen;
	s->play_pos = sample_of_column(x, rate, pps);
	*x_out = x;
	return 1;
}

// ---- Mixing ----

// What the mixing of one buffer reads: the transposed composite, the noise loop and the kernel.
typedef struct
{
	layered_image_t *im;
	float **tr; // the transposed composite, w columns of h rows
	int w, h;
	const float *loop; // the live noise loop, bands floats a sample
	int bands, rows;   // rows mixed: min(h, bands)
	live_row_sum_t row_sum;
	const float *table; // the interpolation kernel
} live_mix_t;

// The copies of the columns the mixing reads: a column is copied once, on first use in a buffer, so the kernel
// reads private memory while the compositing rewrites the transposed composite.
static struct
{
	int64_t col[3]; // the column each slot holds, -1 for none
	std::vector<float> data[3];
} live_cols = {{-1, -1, -1}, {}};

// Forgets every copy, so the next buffer reads the columns afresh.
static void forget_columns(int h)
{
	for (int k = 0; k < 3; k++)
	{
		live_cols.col[k] = -1;
		if (live_cols.data[k].size() < (size_t)h) live_cols.data[k].resize((size_t)h);
	}
}

// The copy of column c (0 <= c < w); the slot it takes holds none of the columns in need[3].
static const float *column_copy(float **tr, int64_t c, int h, const int64_t need[3])
{
	for (int k = 0; k < 3; k++)
		if (live_cols.col[k] == c) return live_cols.data[k].data();
	int k = 0;
	while (k < 2 && (live_cols.col[k] == need[0] || live_cols.col[k] == need[1] || live_cols.col[k] == need[2]))
		k++;
	float *d = live_cols.data[k].data();
	float *src = tr[c];
	for (int r = 0; r < h; r++) d[r] = std::atomic_ref<float>(src[r]).load(std::memory_order_relaxed);
	live_cols.col[k] = c;
	return d;
}

// The sum at column position x of the three columns around it (c0 + 1 the nearest), each weighted by the kernel,
// times the noise loop's current sample; columns outside the image wrap when looping (wrap), else count 0.
static float mix_columns(sound_t *s, live_stream_state_t &ls, const live_mix_t &m, double x, int wrap)
{
	const double c0d = floor(x - 0.5);
	if (!(c0d > -4e9 && c0d < 4e9)) return 0.f;
	const int64_t c0 = (int64_t)c0d;
	if (m.im->transposed_ready.exchange(0, std::memory_order_relaxed) || c0 != ls.last_columns_c0x)
		ls.last_columns_c0x = (int)(c0 > INT32_MAX ? INT32_MAX : (c0 < INT32_MIN ? INT32_MIN : c0));
	int64_t cols[3];
	for (int k = 0; k < 3; k++)
	{
		int64_t c = c0 + k;
		if (c < 0 || c >= m.w) c = wrap ? wrap_column(c, m.w) : -1;
		cols[k] = c >= 0 && m.tr[c] ? c : -1;
	}
	const float *col[3];
	float wk[3];
	const float *any = NULL;
	for (int k = 0; k < 3; k++)
	{
		col[k] = cols[k] >= 0 ? column_copy(m.tr, cols[k], m.h, cols) : NULL;
		wk[k] = col[k] ? live_kernel_weight(m.table, x - (double)(c0 + k) + 1.5) : 0.f;
		if (col[k]) any = col[k];
	}
	if (any == NULL) return 0.f;
	for (int k = 0; k < 3; k++)
		if (col[k] == NULL) col[k] = any; // weight 0
	const float *noise = m.loop + (int64_t)s->live_loop_pos * m.bands;
	return m.row_sum(col[0], col[1], col[2], noise, m.rows, wk[0], wk[1], wk[2]);
}

// The output sample of sum: divided by the loudness estimate, which only rises here, and times the gain.
static float output_sample(sound_t *s, float sum)
{
	float vol = s->vol.load(std::memory_order_relaxed);
	const float mag = fabsf(sum);
	if (mag > 1e-30f && mag < 1e30f && mag > 10.f * vol)
	{
		vol = 1.333333f * mag;
		s->vol = vol;
	}
	float mono = vol > 0.f ? sum / vol : 0.f;
	mono *= s->gain.load(std::memory_order_relaxed);
	return std::isfinite(mono) ? mono : 0.f;
}

// ---- One buffer ----

void stream_sound_live(sound_t *s, float *buffer, int frames)
{
	layered_image_t *im = s->image;
	const int rate = SOUND_SAMPLERATE;
	if (im == NULL || rate <= 0) return;
	live_stream_state_t &ls = live_stream;

	if (!vn_mutex_trylock(&im->playback_mutex)) return; // the buffers are being reallocated
	if (!vn_mutex_trylock(&im->noise_loop_mutex))       // the loop is being replaced
	{
		vn_mutex_unlock(&im->playback_mutex);
		return;
	}

	const float *loop = s->live_noise;
	const int loop_len = s->live_loop_len, bands = s->band_count;
	float **tr = im->transposed;
	const int w = im->width, h = im->height;
	float pps = knob_pps(s);

	if (loop && loop_len > 0 && bands > 0 && tr && w > 0 && h > 0 && pps > 0.f && std::isfinite(pps))
	{
		if (s->stopped.load())
			jump_while_stopped(s, ls, rate, pps);
		else if (tr[0])
		{
			if (s->live_loop_pos < 0 || s->live_loop_pos >= loop_len) s->live_loop_pos = 0;
			const double fps = live_cursor_fps;
			double nc_d = fps > 0. ? trunc(rate / fps) : 100.;
			if (!(nc_d < 1e12)) nc_d = 1e12;
			const int64_t n_c = (int64_t)nc_d;
			const live_mix_t mix = {im, tr, w, h, loop, bands, h < bands ? h : bands, live_row_sum_select(),
			                        lut};
			forget_columns(h);
			const int new_len = clamp_to_int(nearbyint((double)w * rate / pps));

			for (int i = 0; i < frames && s->stopped.load(std::memory_order_relaxed) == 0; i++)
			{
				pps = knob_pps(s);
				if (!(pps > 0.f) || !std::isfinite(pps)) break;
				const transport_keys_t k = transport_keys_read();
				double x;
				if (!step_position(s, ls, k, w, rate, pps, n_c, &x)) break;

				const float mono = output_sample(s, mix_columns(s, ls, mix, x, k.held || k.loop));
				buffer[2 * i] += mono;
				buffer[2 * i + 1] += mono;

				s->live_loop_pos = s->live_loop_pos + 1 < loop_len ? s->live_loop_pos + 1 : 0;
				ls.xt++;
			}
			if (s->len != new_len) s->len = new_len;
		}
	}

	vn_mutex_unlock(&im->noise_loop_mutex);
	vn_mutex_unlock(&im->playback_mutex);
}
