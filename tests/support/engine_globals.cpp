#include "support/engine_globals.h"

#include "app/commands/config.h"
#include "app/engine/sound.h"

saved_engine_globals::saved_engine_globals()
    : rate(SOUND_SAMPLERATE), buflen(SOUND_BUFFERLEN), lossless(lossless_mode), cores(CORE_COUNT), crop(crop_x),
      orig_length(orig_len), orig_sound(orig_snd), cursor_fps(live_cursor_fps), cursor_x(current_x.load()),
      logbase(LOGBASE.load()), min_freq(MIN_FREQ), controls(ctrl)
{
	for (int i = 0; i < KEY_COUNT; i++) keys[i] = key[i].load();
}

saved_engine_globals::~saved_engine_globals()
{
	SOUND_SAMPLERATE = rate;
	SOUND_BUFFERLEN = buflen;
	lossless_mode = lossless;
	CORE_COUNT = cores;
	crop_x = crop;
	orig_len = orig_length;
	orig_snd = orig_sound;
	live_cursor_fps = cursor_fps;
	current_x = cursor_x;
	LOGBASE = logbase;
	MIN_FREQ = min_freq;
	ctrl = controls;
	for (int i = 0; i < KEY_COUNT; i++) key[i] = keys[i];
}
