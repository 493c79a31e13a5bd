// A small document and sound state for the synthesis tests: tiny images, low rates, no audio device.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/engine/layered_image.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/engine/noise.h"
#include "app/engine/sound.h"
#include "app/engine/synthesis.h"
#include "support/engine_globals.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/files/prefs.h"

struct synth_doc
{
	layered_image_t doc{};
	explicit synth_doc(int w, int h, int with_orig = 0)
	{
		layered_image_init(&doc);
		doc.width = w;
		doc.height = h;
		doc.image = (float **)calloc_2d_contig((size_t)h, (size_t)w, sizeof(float));
		if (with_orig)
		{
			doc.orig_image = (float **)calloc_2d_contig((size_t)h, (size_t)w, sizeof(float));
			doc.orig_w = w;
			doc.orig_h = h;
		}
	}
	~synth_doc() { layered_image_free(&doc); }
};

// A sound state on a document; engine_inputs.workers must be set before construction.
struct synth_state
{
	sound_t *s;
	explicit synth_state(layered_image_t *doc)
	{
		if (pref_def.path == NULL)
			pref_def = pref_set_file_by_path((vn_test_tmpdir("synth") + "/config.txt").c_str());
		s = new sound_t;
		sound_state_init(s, doc);
	}
	~synth_state()
	{
		sound_state_free(s);
		delete s;
	}
};

// Sample i of the storage.
static inline float snd_at(const sound_t *s, int64_t i)
{
	return s->blocks[i / SND_BLOCK_SAMPLES][i % SND_BLOCK_SAMPLES];
}

// Waits until v is want; false, failed, once the wait's bound has passed.
static inline bool wait_for(const std::atomic<uint8_t> &v, uint8_t want)
{
	return vn_wait_sleeping(
	    "a block status of " + std::to_string(want), [&]() { return v.load() == want; },
	    [&]() { return "status " + std::to_string(v.load()); });
}
