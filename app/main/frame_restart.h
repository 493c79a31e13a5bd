// Synthesis restarts of the main loop: when the document changed (its redraw state) or a synthesis knob settled on
// a new value, the engine restarts once, and the knob changes are recorded; the synthesis mode (live, noise,
// lossless), its lossless checks and the long block option.
#pragma once

#include "app/commands/controls.h"
#include "app/engine/synthesis.h"

// What the restart calls outside itself; the defaults are the engine's and the platform's. Tests replace them.
typedef struct
{
	void (*restart)(sound_t *s, const synth_knobs_t *k, int flags);          // default synthesis_restart
	void (*start_waveform)(sound_t *s);                                      // default: the waveform worker
	int (*message_box)(const char *text, const char *title, int is_warning); // default message_box
	void (*live_noise_reinit)(sound_t *s, control_t *knobs);                 // default live_noise_reinit
} restart_hooks_t;

extern restart_hooks_t restart_hooks;
extern const restart_hooks_t restart_hooks_default;

// The mode line ("Synthesis lossless", "Synthesis live" or "Synthesis noise"), recorded when a document exists.
void record_synthesis_mode(sound_t *s);

// The live-synthesis request key[134]: turns live synthesis on, readies the live noise loop and lays out again.
void live_synthesis_request(sound_t *s, control_t *c);

// The lossless button: with a loaded sound (orig_snd) lossless mode flips and the document restarts in full
// (turning on asks for the default knob values); without one a message box says why and nothing else changes.
// Either way the controls are laid out again.
void lossless_button(sound_t *s);

// While lossless mode is on: a document whose size differs from its original image's turns it off, with a box.
void lossless_size_check(sound_t *s);

// "Long Block Duration" (key[41]): the option flips, a full restart is asked for and the change recorded.
void long_block_toggle(sound_t *s);

// A knob settled on a new value: it differs from the setting in force and is not dragged.
int knob_settled(const control_t *knob, float in_force);

// Once per frame, right before the redraw state is cleared: the mode record, the time-resolution limit of knob 4,
// the lines of the knobs that settled and one engine restart when the document or a synthesis knob asks for it.
// Returns 1 when the engine was restarted. Without a document only the mode is checked.
int synthesis_restart_step(sound_t *s, control_t *c);
