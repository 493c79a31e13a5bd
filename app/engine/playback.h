// Playback: the audio callback, the block-mode player, live synthesis from the composited image and the volume
// limiter. Everything here that the audio thread runs neither allocates nor takes a lock other than the sound
// state's stream_mutex and, inside it, the document's playback and live-noise mutexes.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/engine/sound.h"

// ---- What playback reads of the front end ----
// The knobs and buttons that playback uses, as atomics the front end fills from its controls (as synth_knobs_t
// carries the synthesis knobs to a restart), so that the audio thread reads no record of the GUI.
typedef struct
{
	std::atomic<int> time_res_set; // 1 while the front end keeps time_res; 0: the sound state's pps is used
	std::atomic<float> time_res;   // the time-resolution knob, columns per second, read on every live sample
	std::atomic<int> play_stopped; // set to 1 by the audio thread when playback stops by itself; the front end
	                               // clears it and shows its play/pause button off
} play_knobs_t;

extern play_knobs_t play_knobs; // zero at start: no knob, nothing stopped
// Playback stopped by itself: raises play_knobs.play_stopped (audio thread).
void play_control_off(void);

// ---- Audio callback ----
// The audio device's callback (user data: the sound state). Zero-fills the stream (len bytes of interleaved float
// stereo, len / 8 frames), fills it with stream_sound, zeroes any non-finite value, runs smooth_limiter and clamps the
// result to [-1, 1].
void audio_callback(void *sound_state, uint8_t *stream, int len);

// Adds `frames` frames of interleaved stereo (SOUND_BUFFERLEN when frames < 0) into buffer under stream_mutex:
// block mode (live synthesis off or lossless mode on) plays the stored sound, live mode synthesises from the
// transposed composite and the live noise loop. Every value written is finite. The time resolution is
// play_knobs.time_res when the front end keeps it, else s->pps.
void stream_sound(sound_t *s, float *buffer, int frames = -1);

// The two modes inside stream_sound (stream_mutex held by the caller).
void stream_sound_block(sound_t *s, float *buffer, int frames);
void stream_sound_live(sound_t *s, float *buffer, int frames);

// ---- Persistent state of live synthesis (process-wide, kept between buffers) ----
typedef struct
{
	int last_columns_c0x; // first column in use at the last column change, -3 at start
	double x0, x1;        // scrubbing glide: start and target column
	int64_t xt;           // samples since the glide began
} live_stream_state_t;

extern live_stream_state_t live_stream; // touched only under stream_mutex
void live_stream_reset(void);           // back to the state at start (under stream_mutex when playback runs)

// ---- Live synthesis kernel ----
// The weight of the interpolation kernel at q column spacings from its start (q in [0, 3]; 0 outside), lut
// interpolated linearly at q * 5333.3335. 0 without a table.
float live_kernel_weight(const float *table, double q);

// Sum over rows r < rows of (w0 * c0[r] + w1 * c1[r] + w2 * c2[r]) * noise[r].
typedef float (*live_row_sum_t)(const float *c0, const float *c1, const float *c2, const float *noise, int rows,
                                float w0, float w1, float w2);
float live_row_sum_scalar(const float *c0, const float *c1, const float *c2, const float *noise, int rows, float w0,
                          float w1, float w2);
float live_row_sum_sse2(const float *c0, const float *c1, const float *c2, const float *noise, int rows, float w0,
                        float w1, float w2);
// AVX2 with FMA; the caller checks the processor first.
extern const live_row_sum_t live_row_sum_avx2;
// The fastest form the processor offers (AVX2 with FMA, else SSE2), honouring cpuinfo_disable_mask.
live_row_sum_t live_row_sum_select(void);

// ---- Volume limiter ----
// Reads the limiter's preferences ("Audio output:Volume limiter" on/off, ":Threshold" dB, ":Sustain duration",
// ":Release duration" s) from pref_def into l and sets init. Main thread only (the preferences are never read by
// the audio thread).
void limiter_load_prefs(limiter_state_t *l);
// The settings without preferences: on, -6 dB, 2.3 s sustain, 2.3 s release; sets init.
void limiter_set_defaults(limiter_state_t *l);
// limiter_load_prefs into s->limiter under stream_mutex (for a running output).
void sound_limiter_configure(sound_t *s);

// Limits `frames` frames of `channels` interleaved samples in place: a sample above the threshold brings the gain
// to threshold / peak at once, that gain holds for the sustain time, then returns to 1 along a raised cosine over
// the release time; a sample reaching half the easing peak restarts the release from there. A state whose init
// is 0 takes limiter_set_defaults first. rate in Hz.
void smooth_limiter(float *samples, int channels, int frames, limiter_state_t *l, double rate);
