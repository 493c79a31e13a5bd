// The audio callback and the block-mode player of the stored sound.
#include "app/engine/playback.h"

#include <cmath>
#include <cstring>

#include "app/engine/engine_inputs.h"
#include "app/engine/live_output.h"
#include "app/engine/settings.h"
#include "app/engine/transport.h"

void audio_callback(void *sound_state, uint8_t *stream, int len)
{
	if (stream == NULL || len <= 0) return;
	memset(stream, 0, (size_t)len);
	sound_t *s = (sound_t *)sound_state;
	if (s == NULL) return;

	float *buf = (float *)stream;
	// A frame is two floats, 8 bytes, so len 8192 gives 1024 frames; leftover bytes of a partial
	// frame keep the zeros from memset.
	const int frames = len / (int)(2 * sizeof(float));
	stream_sound(s, buf, frames);

	const int64_t count = (int64_t)frames * 2;
	for (int64_t i = 0; i < count; i++)
		if (!std::isfinite(buf[i])) buf[i] = 0.f; // the limiter must never hold an infinite peak
	// Pushed twice: here with 0 before the limiter changes buf in place, and below with 1 once the
	// samples are limited and clamped.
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
	// The mode is chosen once per buffer, so a switch by the front end takes effect at the next
	// callback at the earliest.
	if (engine_inputs.live.load(std::memory_order_relaxed) && lossless_mode == 0)
		stream_sound_live(s, buffer, frames);
	else
		stream_sound_block(s, buffer, frames);
	vn_mutex_unlock(&s->stream_mutex);
}

// pos must not be negative. A slot with no storage reads as silence, so the player needs no check
// of its own.
static inline float stored_sample(const sound_t *s, int pos)
{
	const int b = pos / SND_BLOCK_SAMPLES;
	if (s->blocks == NULL || b >= SND_BLOCK_SLOTS || s->blocks[b] == NULL) return 0.f;
	return s->blocks[b][pos % SND_BLOCK_SAMPLES];
}

void stream_sound_block(sound_t *s, float *buffer, int frames)
{
	const int len = s->len;
	int pos = s->play_pos.load(std::memory_order_relaxed);
	// The stop is raised only if playback was running, so play_control_off is not repeated on
	// every idle buffer. With len 0, position 0 already counts as the end.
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
		// Read again for each frame because the front end may store a jump at any time; a position
		// outside the sound ends the buffer, and the next call rewinds it.
		pos = s->play_pos.load(std::memory_order_relaxed);
		if (!(pos >= 0 && pos < len)) break;

		float v = stored_sample(s, pos) * s->vol.load(std::memory_order_relaxed) *
		          s->gain.load(std::memory_order_relaxed);
		if (!std::isfinite(v)) v = 0.f;
		// The mono sample is added to both channels, so the caller has to supply a zeroed buffer
		// or one it wants mixed.
		buffer[2 * i] += v;
		buffer[2 * i + 1] += v;

		const transport_step_t t =
		    transport_step(TRANSPORT_SAMPLES, pos, 1., len, transport_keys_read(), NULL, 0);
		const int next = (int)t.x;
		if (t.stop)
		{
			s->play_pos = next;
			s->stopped = 1;
			play_control_off();
			return;
		}
		// A forced position is stored unconditionally, whereas the ordinary step below gives way
		// if play_pos no longer equals pos.
		if (t.force)
		{
			s->play_pos = next;
			continue;
		}

		// a jump stored by the front end meanwhile (go to start or end) wins over the step
		s->play_pos.compare_exchange_strong(pos, next, std::memory_order_relaxed);
	}
}
