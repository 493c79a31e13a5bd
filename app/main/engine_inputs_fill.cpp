/*
 * Copies the front end's state into the record the engine reads, and registers that copying as an
 * engine hook so that the engine can ask for it as well as the frame loop.
 */
#include "app/main/engine_inputs_fill.h"

#include "app/document/front_end.h"
#include "app/engine/engine_hooks.h"
#include "app/commands/controls.h"

// key[KEY_REVERSE] as the last fill saw it
static std::atomic<int> reverse_seen{0};

void fill_engine_inputs(void)
{
	engine_inputs_t &in = engine_inputs;
	in.loop = key[KEY_LOOP_PLAYBACK].load();
	in.loop_held = key[KEY_LOOP_HELD].load();
	in.pause_after_loop = key[KEY_PAUSE_AFTER_LOOP].load();
	in.scrub = key[KEY_SCRUB].load();
	const int reverse = key[KEY_REVERSE].load();
	// If the engine has flipped in.reverse while the key stayed at 0, the exchange returns 0 again
	// and the engine's direction is kept.
	if (reverse_seen.exchange(reverse) != reverse) in.reverse = reverse;

	in.live = key[KEY_LIVE_SYNTH].load();
	in.suspend = key[KEY_SUSPEND].load();
	in.long_blocks = key[KEY_LONG_BLOCKS].load();
	in.const_time_res = key[KEY_CONST_TIME_RES].load();

	in.current_x = current_x.load();
	in.crop_x = crop_x.load();
	in.workers = CORE_COUNT > 0 ? CORE_COUNT : 1;

	const control_t *c = ctrl;
	if (c)
	{
		in.min_freq = c[CTRL_MIN_FREQ].value.load();
		in.max_freq = c[CTRL_MAX_FREQ].value.load();
		in.time_res = c[CTRL_TIME_RES].value.load();
		in.logbase = c[CTRL_LOGBASE].value.load();
	}
	// Without controls the four knob fields keep their earlier values, and this flag is what tells
	// them apart from current ones.
	in.knobs_set = c != NULL;

	// after current_x, so that the engine serving the jump reads the column asked for
	if (key[KEY_JUMP_TO_CURSOR].exchange(0)) in.jump = 1;
}

static void mirror_live_noise_prep(int on) { key[KEY_LIVE_NOISE_PREP] = on; }

void engine_inputs_install_hooks(void)
{
	engine_hooks.read_inputs = fill_engine_inputs;
	engine_hooks.live_noise_prep = mirror_live_noise_prep;
}
