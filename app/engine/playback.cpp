// The audio callback and the block-mode player of the stored sound.
#include "app/engine/playback.h"

#include <cmath>
#include <cstring>

#include "app/commands/config.h"
#include "app/engine/live_output.h"
#include "app/document/front_end.h"

void audio_callback(void *sound_state, uint8_t *stream, int len)
{
	if (stream == NULL || len <= 0) return;
	memset(stream, 0, (size_t)len);
	sound_t *s = (sound_t *)sound_state;
	if (s == NULL) return;

	float *buf = (float *)stream;
	const int frames = len / (int)(2 * sizeof(float));
	stream_sound(s, buf, frames);

	const int64_t count = (int64_t)frames * 2;
	for (int64_t i = 0; i < count; i++)
		if (!std::isfinite(buf[i])) buf[i] = 0.f; // the limiter must never hold an infinite peak
	live_output_push(buf, frames, 0);

	smooth_limiter(buf, 2, frames, &s->limiter, (double)SOUND_SAMPLERATE);

	for (int64_t i = 0; i < count; i++)
	{
		const float x = buf[i];
		buf[i] = x > 1.f ? 1.f : (x < -1.f ? -1.f : x);
	}
	live_output_push(buf, frames, 1);
}

void stream_sound(sound_t *s, float *buffer, int frames)
{
	if (s == NULL || buffer == NULL) return;
	if (frames < 0) frames = SOUND_BUFFERLEN;
	if (frames <= 0) return;

	vn_mutex_lock(&s->stream_mutex);
	if (key[KEY_LIVE_SYNTH].load(std::memory_order_relaxed) && lossless_mode == 0)
		stream_sound_live(s, buffer, frames);
	else
		stream_sound_block(s, buffer, frames);
	vn_mutex_unlock(&s->stream_mutex);
}

static inline float stored_sample(const sound_t *s, int pos)
{
	const int b = pos / SND_BLOCK_SAMPLES;
	if (s->blocks == NULL || b >= SND_BLOCK_SLOTS || s->blocks[b] == NULL) return 0.f;
	return s->blocks[b][pos % SND_BLOCK_SAMPLES];
}

// Changes key[KEY_REVERSE] from `from` to `to` unless the front-end changed it meanwhile; returns the value now in
// force.
static int set_direction(int from, int to)
{
	key[KEY_REVERSE].compare_exchange_strong(from, to, std::memory_order_relaxed);
	return key[KEY_REVERSE].load(std::memory_order_relaxed);
}

void stream_sound_block(sound_t *s, float *buffer, int frames)
{
	const int len = s->len;
	int pos = s->play_pos.load(std::memory_order_relaxed);
	if (pos >= len && s->stopped.load() == 0)
	{
		s->stopped = 1;
		play_control_off();
	}
	if (pos >= len || pos < 0)
	{
		pos = 0;
		s->play_pos = 0;
	}
	if (s->stopped.load()) return;

	for (int i = 0; i < frames; i++)
	{
		pos = s->play_pos.load(std::memory_order_relaxed);
		if (!(pos >= 0 && pos < len)) break;

		float v = stored_sample(s, pos) * s->vol.load(std::memory_order_relaxed) *
		          s->gain.load(std::memory_order_relaxed);
		if (!std::isfinite(v)) v = 0.f;
		buffer[2 * i] += v;
		buffer[2 * i + 1] += v;

		const int loop_held = key[KEY_LOOP_HELD].load(std::memory_order_relaxed);
		const int loop_on = key[KEY_LOOP_PLAYBACK].load(std::memory_order_relaxed);
		int dir = key[KEY_REVERSE].load(std::memory_order_relaxed);
		int next;

		if ((loop_held || loop_on) && dir == 0 && pos + 1 >= len)
		{
			// forward loop: the sample after the last is sample 0
			s->play_pos = 0;
			if (key[KEY_PAUSE_AFTER_LOOP].load(std::memory_order_relaxed))
			{
				s->stopped = 1;
				play_control_off();
				return;
			}
			continue;
		}

		if (loop_held && dir != 0)
		{
			// ping-pong between the last sample and sample 0, the direction kept in key[KEY_REVERSE]
			if (dir == 1 && pos + 1 >= len) dir = set_direction(1, -1);
			if (dir == -1)
			{
				next = pos - 1;
				if (next < 0)
				{
					dir = set_direction(-1, 1);
					next = len > 1 ? pos + 1 : pos;
				}
			}
			else
				next = pos + 1 < len ? pos + 1 : 0; // the direction was cleared meanwhile: loop forward
		}
		else if (dir != 0)
		{
			// reverse play: looped back to the last sample, or stopped at the start
			next = pos - 1;
			if (next < 0)
			{
				if (loop_on)
					next = len - 1;
				else
				{
					s->play_pos = 0;
					s->stopped = 1;
					play_control_off();
					return;
				}
			}
		}
		else
			next = pos + 1;

		// a jump stored by the front end meanwhile (go to start or end) wins over the step
		s->play_pos.compare_exchange_strong(pos, next, std::memory_order_relaxed);
	}
}
