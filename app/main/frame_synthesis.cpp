// The synthesis requests and restart of the frame: live synthesis on request, and a restart whenever the
// document's redraw state asks for one or a synthesis knob settled on a new value.
#include <cmath>

#include "app/gui/main_controls.h"
#include "app/gui/menus.h"
#include "app/io/config.h"
#include "app/io/recording.h"
#include "app/main/frame_steps.h"
#include "app/main/globals.h"
#include "app/graphics/compositing.h"
#include "app/veskf/live_noise.h"
#include "app/veskf/noise.h"
#include "app/veskf/synthesis.h"
#include "vantorlib/files/prefs.h"

// Turns the frame's synthesis flags and knob values into changes of the sound state. Going live
// stops the sound threads and rebuilds the playback state at once, while toggling long blocks only
// sets redraw state 3, which the restart step turns into a full restart. That step also restarts
// when a released knob differs from the value the sound holds. The mode line tests lossless before
// live, so lossless_mode must be current before it is recorded.
static void record_mode_line(frame_t *f)
{
	if (f->doc.image == NULL) return;
	const char *mode = lossless_mode ? "lossless" : key[KEY_LIVE_SYNTH] ? "live" : "noise";
	print_cmd_and_run(0, 0, &f->snd, ctrl, &f->screen_dirty, "Synthesis %s\n", mode);
}

void frame_synthesis_requests(frame_t *f)
{
	sound_t *s = &f->snd;
	if (key[KEY_LIVE_SYNTH_REQ])
	{
		key[KEY_LIVE_SYNTH_REQ] = 0;
		key[KEY_LIVE_SYNTH] = 1;
		menu_check(menu, menu_count, "Options", "Live Synthesis", 1);
		pref_set_onoff(&pref_def, "Audio output:Live synthesis", 1);
		if (f->doc.height > 0 && f->doc.image)
		{
			end_sound_threads(s);
			resize_sound(s, s->blocks, 0);
			s->len = 0;
			// Playback time becomes an image column: play_pos 88200 at 44100 Hz and 100 pps gives
			// column 200.
			s->live_pos = (double)s->play_pos.load() * s->pps / (double)SOUND_SAMPLERATE;
			sound_free_band_noises(s);
			if (ctrl) live_noise_reinit(s, ctrl);
			frame_waveform_start(f);
			process_layers(s);
		}
		// Cleared before the mode line is recorded, which would otherwise say "lossless".
		lossless_mode = 0;
		key[KEY_RELAYOUT] = 1;
		record_mode_line(f);
	}
	if (key[KEY_LONG_BLOCKS_REQ])
	{
		key[KEY_LONG_BLOCKS_REQ] = 0;
		key[KEY_LONG_BLOCKS] = key[KEY_LONG_BLOCKS] ^ 1;
		f->doc.redraw_state = 3;
		menu_check(menu, menu_count, "Options", "Long Block Duration", key[KEY_LONG_BLOCKS]);
		print_cmd_and_run(0, 0, s, ctrl, &f->screen_dirty, "%s long block duration\n",
		                  key[KEY_LONG_BLOCKS] ? "Enable" : "Disable");
	}
}

// A synthesis knob settled on a value other than the one in force.
static int knob_settled(int k, float in_force)
{
	return ctrl && ctrl[k].dragging == 0 && ctrl[k].value.load() != in_force;
}

void frame_synthesis_restart(frame_t *f)
{
	sound_t *s = &f->snd;
	if (key[KEY_LOSSLESS_SEEN] != lossless_mode)
	{
		record_mode_line(f);
		key[KEY_LOSSLESS_SEEN] = lossless_mode.load();
	}
	if (lossless_mode) key[KEY_LIVE_SYNTH] = 0;
	if (f->doc.image == NULL || ctrl == NULL) return;

	// The clamped value goes back to the knob first, so the comparison with s->pps below sees a
	// value in range.
	const float pps = clamp_time_resolution(s, ctrl[CTRL_TIME_RES].value);
	if (pps != ctrl[CTRL_TIME_RES].value)
	{
		ctrl[CTRL_TIME_RES].value = pps;
		ctrl[CTRL_TIME_RES].angle = value_to_angle(CTRL_TIME_RES, pps);
	}
	const int state = f->doc.redraw_state;
	const int settled = knob_settled(CTRL_MIN_FREQ, s->freq_min) || knob_settled(CTRL_MAX_FREQ, s->freq_max) ||
	                    knob_settled(CTRL_LOGBASE, s->logbase) || knob_settled(CTRL_TIME_RES, s->pps);
	if (state == 0 && !settled) return;
	const synth_knobs_t k = synth_knobs_from_controls();
	// States 1 and 3 ask for a full restart, 2 for a keeping one; a settled knob with state 0
	// passes no flag.
	synthesis_restart(s, &k,
	                  (state == 1 || state == 3 ? SYNTH_RESTART_FULL : 0) | (state == 2 ? SYNTH_RESTART_KEEP : 0));
	frame_waveform_start(f);
	// The audio thread reads the time resolution from play_knobs, never from ctrl, so its copy is
	// refreshed here.
	controls_sync_play_knobs();
}
