// Live synthesis: every output sample made on the spot from the three columns of the transposed composite around
// the play position, each row weighted by the interpolation kernel and multiplied by its band of the noise loop.
// Also the play position's movement: looping, ping-pong, reverse play and scrubbing with a glide.
//
// The columns are read in place from the transposed composite, which the document's playback mutex keeps from
// being reallocated; values rewritten by the compositing during a buffer are heard from the next sample on.
#include <cmath>
#include <cstdint>

#include "app/graphics/document.h"
#include "app/gui/controls.h"
#include "app/io/config.h"
#include "app/main/globals.h"
#include "app/veskf/playback.h"

live_stream_state_t live_stream = {-3, 0., 0., 0};

void live_stream_reset(void) { live_stream = {-3, 0., 0., 0}; }

void play_control_off(void)
{
	if (ctrl) ctrl[CTRL_PLAY_PAUSE].state.store(0, std::memory_order_relaxed);
}

static inline float knob_pps(const sound_t *s)
{
	return ctrl ? ctrl[CTRL_TIME_RES].value.load(std::memory_order_relaxed) : s->pps;
}

static inline int clamp_to_int(double v)
{
	if (!(v > -2e9)) return v != v ? 0 : -2000000000;
	if (v > 2e9) return 2000000000;
	return (int)v;
}

// Column position of the play position x in samples at pps columns per second.
static inline int sample_of_column(double x, int rate, double pps) { return clamp_to_int(nearbyint(rate * x / pps)); }

static inline int key_on(int index) { return key[index].load(std::memory_order_relaxed) != 0; }

static int set_direction(int from, int to)
{
	key[KEY_REVERSE].compare_exchange_strong(from, to, std::memory_order_relaxed);
	return key[KEY_REVERSE].load(std::memory_order_relaxed);
}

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

void stream_sound_live(sound_t *s, float *buffer, int frames)
{
	layered_image_t *im = s->image;
	const int rate = SOUND_SAMPLERATE;
	if (im == NULL || rate <= 0) return;
	live_stream_state_t &ls = live_stream;

	vn_mutex_lock(&im->playback_mutex);
	vn_mutex_lock(&im->noise_loop_mutex);

	const float *loop = s->live_noise;
	const int loop_len = s->live_loop_len, bands = s->band_count;
	float **tr = im->transposed;
	const int w = im->width, h = im->height;
	float pps = knob_pps(s);

	if (loop && loop_len > 0 && bands > 0 && tr && w > 0 && h > 0 && pps > 0.f && std::isfinite(pps))
	{
		if (s->stopped.load())
		{
			// only a jump to the cursor is carried out
			if (key[KEY_JUMP_TO_CURSOR].exchange(0))
			{
				double cx = current_x.load(std::memory_order_relaxed);
				if (!std::isfinite(cx)) cx = 0.;
				ls.x0 = ls.x1 = cx;
				ls.xt = 0;
				s->live_pos = cx;
				s->play_pos = sample_of_column(cx, rate, pps);
			}
		}
		else if (tr[0])
		{
			if (s->live_loop_pos < 0 || s->live_loop_pos >= loop_len) s->live_loop_pos = 0;
			const double fps = live_cursor_fps;
			double nc_d = fps > 0. ? trunc(rate / fps) : 100.;
			if (!(nc_d < 1e12)) nc_d = 1e12;
			const int64_t n_c = (int64_t)nc_d;
			const int rows = h < bands ? h : bands;
			const live_row_sum_t row_sum = live_row_sum_select();
			const float *table = lut;
			const int new_len = clamp_to_int(nearbyint((double)w * rate / pps));

			for (int i = 0; i < frames && s->stopped.load(std::memory_order_relaxed) == 0; i++)
			{
				pps = knob_pps(s);
				if (!(pps > 0.f) || !std::isfinite(pps)) break;
				const double d = (double)pps / rate;
				const int F = key_on(KEY_LOOP_HELD), H = key_on(KEY_LOOP_PLAYBACK),
				          P = key_on(KEY_PAUSE_AFTER_LOOP);
				const int scrub = key_on(KEY_SCRUB);
				int dir = key[KEY_REVERSE].load(std::memory_order_relaxed);

				double x = s->live_pos.load(std::memory_order_relaxed) + d;
				if (!std::isfinite(x)) x = 0.;

				// forward loop
				if ((F || H) && dir == 0 && x > w - 1)
				{
					x = 0.;
					if (P)
					{
						s->live_pos = 0.; // resuming starts the next loop
						s->play_pos = 0;
						stop_playback(s);
						break;
					}
				}

				// direction
				if (F)
				{
					if (dir == 1 && x > w - 1) dir = set_direction(1, -1);
					if (dir == -1)
					{
						x -= 2. * d;
						if (x <= 0.)
						{
							set_direction(-1, 1);
							x = 0.;
						}
					}
				}
				else if (dir != 0)
				{
					x -= 2. * d;
					if (H && x < 0.) x = w - 2. * d;
				}

				// scrubbing: straight glides of n_c samples towards where the cursor was when each
				// began
				if (scrub)
				{
					double cx = current_x.load(std::memory_order_relaxed);
					if (!std::isfinite(cx)) cx = ls.x1;
					if (ls.xt >= n_c)
					{
						ls.x0 = ls.x1;
						ls.x1 = cx;
						ls.xt = 0;
					}
					if (key[KEY_JUMP_TO_CURSOR].exchange(0))
					{
						ls.x0 = ls.x1 = cx;
						ls.xt = 0;
					}
					x = (ls.x0 != ls.x1 && n_c != 0)
					        ? ls.x0 + (ls.x1 - ls.x0) * (double)ls.xt / (double)n_c
					        : ls.x1;
				}

				// wrapping; while scrubbing the position is kept, even outside the image
				if (x > w - 1 || x < 0.)
				{
					if (F || H)
					{
						x -= w * floor(x / w);
						if (!(x >= 0. && x < w)) x = 0.;
						if (P)
						{
							s->live_pos = x;
							s->play_pos = sample_of_column(x, rate, pps);
							stop_playback(s);
							break;
						}
					}
					else if (!scrub)
					{
						stop_playback(s);
						s->live_pos = 0.;
						s->play_pos = 0;
						break;
					}
				}

				s->play_pos = sample_of_column(x, rate, pps);
				s->live_pos = x;

				// the three columns around x: c0 + 1 is the nearest
				const double c0d = floor(x - 0.5);
				float sum = 0.f;
				if (c0d > -4e9 && c0d < 4e9)
				{
					const int64_t c0 = (int64_t)c0d;
					if (im->transposed_ready.exchange(0, std::memory_order_relaxed) ||
					    c0 != ls.last_columns_c0x)
						ls.last_columns_c0x =
						    (int)(c0 > INT32_MAX ? INT32_MAX
						                         : (c0 < INT32_MIN ? INT32_MIN : c0));
					const float *col[3];
					float wk[3];
					const float *any = NULL;
					for (int k = 0; k < 3; k++)
					{
						int64_t c = c0 + k;
						if (c < 0 || c >= w) c = (F || H) ? wrap_column(c, w) : -1;
						col[k] = c >= 0 ? tr[c] : NULL;
						wk[k] = col[k] ? live_kernel_weight(table, x - (double)(c0 + k) + 1.5)
						               : 0.f;
						if (col[k]) any = col[k];
					}
					if (any)
					{
						for (int k = 0; k < 3; k++)
							if (col[k] == NULL) col[k] = any; // weight 0
						const float *noise = loop + (int64_t)s->live_loop_pos * bands;
						sum = row_sum(col[0], col[1], col[2], noise, rows, wk[0], wk[1], wk[2]);
					}
				}

				// loudness guard: vol only rises here
				float vol = s->vol.load(std::memory_order_relaxed);
				const float mag = fabsf(sum);
				if (mag > 1e-30f && mag < 1e30f && mag > 10.f * vol)
				{
					vol = 1.333333f * mag;
					s->vol = vol;
				}
				float mono = vol > 0.f ? sum / vol : 0.f;
				mono *= s->gain.load(std::memory_order_relaxed);
				if (!std::isfinite(mono)) mono = 0.f;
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
