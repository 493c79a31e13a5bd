// The engine's entry points into the program around it: the audio output that sound_init opens, the rebuild of
// the live noise loop that a synthesis restart asks for, what a finished loop starts, the refresh of the inputs
// record and the reports of the live noise preparation. One table, always filled:
// every entry starts as a working default and the front-end replaces the ones it serves, so no caller tests a
// pointer and a front-end that installs nothing still gets live synthesis with its noise loop.
#pragma once

#include "app/engine/synthesis.h"

typedef struct
{
	// Opens the program's audio output for s into s->audio_device, left paused; 0 on success. Main thread.
	// Default: no output (audio_device stays 0), said once.
	int (*audio_open)(sound_t *s);
	// Starts the output opened by audio_open. Default: nothing (there is no device).
	void (*audio_unpause)(sound_t *s);
	// Rebuilds the live noise loop for the knobs' range and scale (the synthesis restart calls it when they or
	// the image height changed). Default: live_noise_rebuild, the engine's own build on its thread.
	void (*live_noise_rebuild)(sound_t *s, const synth_knobs_t *k);
	// Called on the live-noise thread once a loop is in (unless stop is set), to regenerate the waveform strip
	// without waiting for it. Default: nothing, there being no strip, said once.
	void (*live_noise_built)(sound_t *s);
	// Brings engine_inputs up to date with the front end; the engine's main-thread entry points (sound_init,
	// synthesis_restart, synth_knobs_from_controls, render_sound_file, the live noise rebuilds) call it first, so
	// an input changed just before the call is seen without waiting for the next frame. Default: nothing.
	void (*read_inputs)(void);
	// The live noise preparation started (1) or ended (0); live_noise_preparing holds the same. Called on the
	// thread that changed it. Default: nothing.
	void (*live_noise_prep)(int on);
} engine_hooks_t;

extern engine_hooks_t engine_hooks; // written by the main thread before engine threads start, read by all
extern const engine_hooks_t engine_hooks_default;

// Puts every entry back to its default (main thread, no engine thread running).
void engine_hooks_reset(void);
