/*
 * Copies the engine's plain globals, the key states and the atomics of engine_inputs into the
 * object, and its destructor writes the same set back. The two macros list the addresses of the
 * atomics, so that saving and restoring pair each value with the same field by index.
 */
#include "support/engine_globals.h"

#include "app/commands/config.h"
#include "app/engine/sound.h"
#include "app/engine/synthesis.h"

// The record's fields, in one order for saving and restoring.
#define INPUT_INTS(in)                                                                                                 \
	{                                                                                                              \
		&in.loop, &in.loop_held, &in.pause_after_loop, &in.scrub, &in.reverse, &in.jump, &in.live,             \
		    &in.suspend, &in.long_blocks, &in.const_time_res, &in.crop_x, &in.workers, &in.knobs_set           \
	}
// A field added to either list also needs the array size in the header and both loop bounds
// raised, here from 5.
#define INPUT_FLOATS(in)                                                                                               \
	{                                                                                                              \
		&in.current_x, &in.min_freq, &in.max_freq, &in.time_res, &in.logbase                                   \
	}

saved_engine_globals::saved_engine_globals()
    : rate(SOUND_SAMPLERATE), buflen(SOUND_BUFFERLEN), lossless(lossless_mode), cores(CORE_COUNT), crop(crop_x),
      orig_length(orig_len), orig_sound(orig_snd), cursor_fps(live_cursor_fps), cursor_x(current_x.load()),
      logbase(LOGBASE.load()), min_freq(MIN_FREQ), controls(ctrl), renders(render_threads.load())
{
	// Each key is loaded on its own, so the copy is one consistent state only while no other
	// thread writes them.
	for (int i = 0; i < KEY_COUNT; i++) keys[i] = key[i].load();
	std::atomic<int> *ints[] = INPUT_INTS(engine_inputs);
	std::atomic<float> *floats[] = INPUT_FLOATS(engine_inputs);
	for (int i = 0; i < 13; i++) inputs_i[i] = ints[i]->load();
	for (int i = 0; i < 5; i++) inputs_f[i] = floats[i]->load();
}

saved_engine_globals::~saved_engine_globals()
{
	SOUND_SAMPLERATE = rate;
	SOUND_BUFFERLEN = buflen;
	lossless_mode = lossless;
	CORE_COUNT = cores;
	crop_x = crop;
	orig_len = orig_length;
	// Only the pointer is put back, as with ctrl below; changes made to the samples themselves
	// stay.
	orig_snd = orig_sound;
	live_cursor_fps = cursor_fps;
	current_x = cursor_x;
	LOGBASE = logbase;
	MIN_FREQ = min_freq;
	ctrl = controls;
	render_threads = renders;
	for (int i = 0; i < KEY_COUNT; i++) key[i] = keys[i];
	std::atomic<int> *ints[] = INPUT_INTS(engine_inputs);
	std::atomic<float> *floats[] = INPUT_FLOATS(engine_inputs);
	for (int i = 0; i < 13; i++) ints[i]->store(inputs_i[i]);
	for (int i = 0; i < 5; i++) floats[i]->store(inputs_f[i]);
}
