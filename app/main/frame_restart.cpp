// Synthesis restarts of the main loop, the synthesis mode and its lossless checks.
#include "app/main/frame_restart.h"

#include <cmath>

#include "app/document/compositing.h"
#include "app/document/redraw.h"
#include "app/document/doc_hooks.h"
#include "app/document/waveform.h"
#include "app/ui/main_controls.h"
#include "app/commands/config.h"
#include "app/document/front_end.h"
#include "app/commands/os.h"
#include "app/engine/live_noise.h"
#include "app/engine/noise.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/files/prefs.h"

// The waveform runs on its worker, which the shut-down joins: a detached run could outlive the document
const restart_hooks_t restart_hooks_default = {synthesis_restart, waveform_worker_request, message_box,
                                               live_noise_reinit};
// The steps call through this copy, so an entry can be replaced while restart_hooks_default stays
// unchanged for comparison.
restart_hooks_t restart_hooks = restart_hooks_default;

// Both levels are needed: s->image is the layered document, s->image->image its picture, and
// either may be NULL.
static int have_doc(const sound_t *s) { return s && s->image && s->image->image; }

void record_synthesis_mode(sound_t *s)
{
	if (!have_doc(s)) return;
	// Lossless is tested first, so with both flags set the line says "lossless".
	const char *mode = lossless_mode ? "lossless" : key[KEY_LIVE_SYNTH] ? "live" : "noise";
	doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Synthesis %s\n", mode);
}

void live_synthesis_request(sound_t *s, control_t *c)
{
	key[KEY_LIVE_SYNTH_REQ] = 0;
	key[KEY_LIVE_SYNTH] = 1;
	doc_hooks.menu_check("Options", "Live Synthesis", 1);
	if (pref_def.path) pref_set_onoff(&pref_def, "Audio output:Live synthesis", 1);
	// Without a document the mode, the menu check and the preference still change; only the engine
	// work below is skipped.
	layered_image_t *doc = s ? s->image : NULL;
	if (doc && doc->height > 0)
	{
		// The sound threads end before the sound is resized and its band noises are freed, as both
		// change data they may be using.
		end_sound_threads(s);
		resize_sound(s, s->blocks, 0);
		// Samples become image columns: play_pos 88200 at 100 px/s and 44100 Hz gives 200. The
		// cast makes the product a double before the division.
		if (SOUND_SAMPLERATE > 0) s->live_pos = (double)s->play_pos * s->pps / SOUND_SAMPLERATE;
		sound_free_band_noises(s);
		restart_hooks.live_noise_reinit(s, c);
		restart_hooks.start_waveform(s);
		if (doc->image)
		{
			process_layers(s);
			live_volume_after_composite(s);
		}
	}
	// Cleared before the record below, which would otherwise write "lossless" instead of "live".
	lossless_mode = 0;
	key[KEY_RELAYOUT] = 1;
	record_synthesis_mode(s);
}

void lossless_button(sound_t *s)
{
	if (orig_snd)
	{
		lossless_mode = !lossless_mode;
		// State 3 makes synthesis_restart_step restart with SYNTH_RESTART_FULL.
		if (s && s->image) s->image->redraw_state = 3;
		if (lossless_mode) key[22] = 1;
	}
	else
		restart_hooks.message_box(
		    "Error: Lossless mode requires a sound file to be loaded first\nSee the paragraph "
		    "'Limitations' in Section II. Lossless mode of the manual",
		    "Lossless mode not turned on", 0);
	key[KEY_RELAYOUT] = 1;
}

void lossless_size_check(sound_t *s)
{
	if (!lossless_mode || !have_doc(s)) return;
	const layered_image_t *doc = s->image;
	if (doc->width == doc->orig_w && doc->height == doc->orig_h) return;
	restart_hooks.message_box("Error: Lossless mode is meant to work with an image of the same dimensions as the "
	                          "original sound's image\nSee the Section II. Lossless mode of the manual for an "
	                          "explanation of the proper use of the lossless mode",
	                          "Lossless mode error: different image sizes", 0);
	// No mode line is written here: synthesis_restart_step finds key[87] differing from
	// lossless_mode and records the change.
	lossless_mode = 0;
	key[KEY_RELAYOUT] = 1;
}

void long_block_toggle(sound_t *s)
{
	key[41] = 0;
	key[KEY_LONG_BLOCKS] = !key[KEY_LONG_BLOCKS];
	if (s && s->image) s->image->redraw_state = 3;
	doc_hooks.menu_check("Options", "Long Block Duration", key[KEY_LONG_BLOCKS]);
	doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "%s long block duration\n",
	                            key[KEY_LONG_BLOCKS] ? "Enable" : "Disable");
}

int knob_settled(const control_t *knob, float in_force) { return knob->value != in_force && !knob->dragging; }

// Equal to the value in force, or still being turned: nothing to record for it yet
static int unchanged_or_dragged(const control_t *knob, float in_force)
{
	// The exact negation of knob_settled, so the test in synthesis_restart_step passes once at
	// least one of its five knobs has settled.
	return knob->value == in_force || knob->dragging;
}

int synthesis_restart_step(sound_t *s, control_t *c)
{
	// key[87] holds the mode last seen here, so a change is handled once. It is updated even when
	// there is no document and record_synthesis_mode writes nothing.
	if (key[87] != lossless_mode)
	{
		record_synthesis_mode(s);
		key[87] = lossless_mode.load();
	}
	// Lossless mode excludes live synthesis, so the live flag drops in the same frame.
	if (lossless_mode) key[KEY_LIVE_SYNTH] = 0;
	if (!have_doc(s) || c == NULL) return 0;
	layered_image_t *doc = s->image;

	control_t *k2 = &c[CTRL_MIN_FREQ], *k3 = &c[CTRL_MAX_FREQ], *k4 = &c[CTRL_TIME_RES], *k7 = &c[CTRL_LOGBASE];
	control_t *k5 = &c[5];
	const float limited = clamp_time_resolution(s, k4->value);
	if (limited != k4->value)
	{
		// Value and angle change together, or the knob would be drawn at a setting it no longer
		// has.
		k4->value = limited;
		k4->angle = value_to_angle(CTRL_TIME_RES, limited);
	}

	const layer_t *cur = doc->selected >= 0 && doc->selected < doc->count ? &doc->layers[doc->selected] : NULL;
	// With no layer selected the gamma knob is compared with its own value, so it does not count
	// as changed.
	const float gamma = cur ? cur->gamma : k5->value.load();
	// Gamma is left out on purpose of this test: settling knob 5 writes a line but does not by
	// itself restart the engine.
	const int knobs_settled = knob_settled(k2, s->freq_min) || knob_settled(k3, s->freq_max) ||
	                          knob_settled(k7, s->logbase) || knob_settled(k4, s->pps);
	int redraw_state = doc->redraw_state;

	if (!(unchanged_or_dragged(k2, s->freq_min) && unchanged_or_dragged(k3, s->freq_max) &&
	      unchanged_or_dragged(k7, s->logbase) && unchanged_or_dragged(k5, gamma) &&
	      unchanged_or_dragged(k4, s->pps)))
	{
		// Only settled values are recorded: a knob still turning is recorded at its release
		int any = 0;
		if (knob_settled(k5, gamma) && cur)
		{
			doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Gamma %g", cur->gamma);
			any = 1;
		}
		if (knob_settled(k2, s->freq_min) || knob_settled(k3, s->freq_max))
		{
			// The knobs' values are printed because s still holds the old range until the restart
			// below.
			doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Frequency range %g Hz - %g Hz",
			                            k2->value.load(), k3->value.load());
			any = 1;
		}
		if (knob_settled(k4, s->pps))
		{
			doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Time resolution %g px/s", k4->value.load());
			any = 1;
		}
		if (knob_settled(k7, s->logbase))
		{
			doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "Frequency scale %g", k7->value.load());
			any = 1;
		}
		// The pieces above carry no line end, so knobs that settle in the same frame share one
		// closing newline.
		if (any) doc_hooks.print_cmd_and_run(0, 0, s, NULL, NULL, "\n");
	}

	if (redraw_state == 0 && !knobs_settled) return 0;
	// A document change or a new time resolution sends playback to the start; a new frequency
	// range or scale alone keeps the position.
	if (redraw_state != 0 || knob_settled(k4, s->pps)) s->play_pos = 0;
	int flags = 0;
	// State 2 gives KEEP, 1 and 3 give FULL, and a restart caused by a knob alone passes 0.
	if (redraw_state == 2) flags |= SYNTH_RESTART_KEEP;
	if (redraw_state == 1 || redraw_state == 3) flags |= SYNTH_RESTART_FULL;
	const synth_knobs_t k = {k2->value, k3->value, k4->value, k7->value};
	restart_hooks.restart(s, &k, flags);
	restart_hooks.start_waveform(s);
	return 1;
}
