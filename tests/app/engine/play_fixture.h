// A document with a transposed composite and a sound state for the playback tests; no audio device.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/engine/layered_image.h"
#include "app/commands/controls.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/engine/playback.h"
#include "app/engine/sound.h"
#include "support/engine_globals.h"
#include "vantorlib/core/memory.h"

// Saves the globals the playback tests change and puts them back; starts with every key off, no controls, block
// mode at 44100 Hz and a fresh live stream.
struct play_globals : saved_engine_globals
{
	play_globals()
	{
		for (int i = 0; i < KEY_COUNT; i++) key[i] = 0;
		ctrl = nullptr;
		play_knobs.time_res_set = 0;
		play_knobs.play_stopped = 0;
		lossless_mode = 0;
		SOUND_SAMPLERATE = 44100;
		live_stream_reset();
	}
	~play_globals()
	{
		play_knobs.time_res_set = 0;
		play_knobs.play_stopped = 0;
		live_stream_reset();
	}
};

struct play_doc
{
	layered_image_t doc{};
	// w columns of h rows; column c, row r (top first) = value(c, r)
	template <class F> play_doc(int w, int h, F value)
	{
		layered_image_init(&doc);
		doc.width = w;
		doc.height = h;
		if (w > 0 && h > 0)
		{
			doc.transposed = (float **)calloc_2d_contig((size_t)w, (size_t)h, sizeof(float));
			for (int c = 0; c < w; c++)
				for (int r = 0; r < h; r++) doc.transposed[c][r] = (float)value(c, r);
		}
	}
	play_doc(int w, int h) : play_doc(w, h, [](int, int) { return 0.; }) {}
	~play_doc() { layered_image_free(&doc); }
};

// A sound state on a document, limiter off, gain 1, stopped.
struct play_state
{
	sound_t *s;
	explicit play_state(layered_image_t *doc)
	{
		s = new sound_t;
		sound_state_init(s, doc);
		s->limiter.init = 1;
		s->limiter.on = 0;
	}
	~play_state()
	{
		sound_state_free(s);
		delete s;
	}
	// A stored sound of the given samples, vol 1.
	void store(const std::vector<float> &v)
	{
		resize_sound(s, s->blocks, (int64_t)v.size());
		s->len = (int)v.size();
		for (size_t i = 0; i < v.size(); i++) s->blocks[0][i] = v[i];
		s->vol = 1.f;
	}
	// A live noise loop of len samples and `bands` rows, element [t * bands + r] = value(t, r).
	template <class F> void loop(int len, int bands, F value)
	{
		free(s->live_noise);
		s->live_noise = (float *)calloc((size_t)len * bands, sizeof(float));
		for (int t = 0; t < len; t++)
			for (int r = 0; r < bands; r++) s->live_noise[(size_t)t * bands + r] = (float)value(t, r);
		s->live_loop_len = len;
		s->band_count = bands;
		s->live_loop_pos = 0;
	}
	// One callback of `frames` frames; returns the interleaved buffer.
	std::vector<float> play(int frames)
	{
		std::vector<float> buf((size_t)frames * 2, 123.f);
		audio_callback(s, (uint8_t *)buf.data(), frames * (int)(2 * sizeof(float)));
		return buf;
	}
};
