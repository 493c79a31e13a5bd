// The front end's fill of the engine's inputs record.
#include <gtest/gtest.h>

#include "app/document/front_end.h"
#include "app/engine/engine_hooks.h"
#include "app/engine/live_noise.h"
#include "app/engine/settings.h"
#include "app/engine/synthesis.h"
#include "app/main/engine_inputs_fill.h"
#include "app/commands/controls.h"
#include "support/engine_globals.h"

// The tests set the front end's globals by hand, call fill_engine_inputs, directly or through the
// read_inputs hook, and check the atomics of engine_inputs. Level flags follow their key at each
// fill, the jump request is moved and its key cleared, and reverse is written only when its key
// has changed. The number and order of fills therefore matter. The tests share these globals, so
// each declares saved_engine_globals before touching them.
TEST(EngineInputsFill, CopiesLevelsAndKnobsAndMovesTheJump)
{
	saved_engine_globals keep;
	for (int i = 0; i < KEY_COUNT; i++) key[i] = 0;
	struct
	{
		int key_index;
		std::atomic<int> *field;
	} levels[] = {{KEY_LOOP_PLAYBACK, &engine_inputs.loop},
	              {KEY_LOOP_HELD, &engine_inputs.loop_held},
	              {KEY_PAUSE_AFTER_LOOP, &engine_inputs.pause_after_loop},
	              {KEY_SCRUB, &engine_inputs.scrub},
	              {KEY_LIVE_SYNTH, &engine_inputs.live},
	              {KEY_SUSPEND, &engine_inputs.suspend},
	              {KEY_LONG_BLOCKS, &engine_inputs.long_blocks},
	              {KEY_CONST_TIME_RES, &engine_inputs.const_time_res}};
	// Each flag is filled at 1 and again at 0, so a field that latched on or was wired to another
	// key would fail.
	for (auto &l : levels)
	{
		key[l.key_index] = 1;
		fill_engine_inputs();
		EXPECT_EQ(l.field->load(), 1) << l.key_index;
		key[l.key_index] = 0;
		fill_engine_inputs();
		EXPECT_EQ(l.field->load(), 0) << l.key_index;
	}

	current_x = 12.5f;
	crop_x = 40;
	CORE_COUNT = 3;
	// With no controls, knobs_set stays 0 and the knobs come from the analysis defaults.
	ctrl = nullptr;
	fill_engine_inputs();
	EXPECT_EQ(engine_inputs.current_x.load(), 12.5f);
	EXPECT_EQ(engine_inputs.crop_x.load(), 40);
	EXPECT_EQ(engine_inputs.workers.load(), 3);
	EXPECT_EQ(engine_inputs.knobs_set.load(), 0);
	const synth_knobs_t none = synth_knobs_from_controls(); // the analysis defaults
	EXPECT_EQ(none.freq_min, MIN_FREQ);
	EXPECT_EQ(none.pps, ANAL_PPS);

	control_t controls[CTRL_COUNT] = {};
	controls[CTRL_MIN_FREQ].value = 50.f;
	controls[CTRL_MAX_FREQ].value = 9000.f;
	controls[CTRL_TIME_RES].value = 80.f;
	controls[CTRL_LOGBASE].value = 1.5f;
	ctrl = controls;
	fill_engine_inputs();
	const synth_knobs_t k = synth_knobs_from_controls();
	EXPECT_EQ(k.freq_min, 50.f);
	EXPECT_EQ(k.freq_max, 9000.f);
	EXPECT_EQ(k.pps, 80.f);
	EXPECT_EQ(k.logbase, 1.5f);
	// The array is local to this test, so the pointer is dropped before it goes out of scope.
	ctrl = nullptr;

	// the jump request passes to the engine once; the engine clears its copy when it serves it
	engine_inputs.jump = 0;
	key[KEY_JUMP_TO_CURSOR] = 1;
	fill_engine_inputs();
	EXPECT_EQ(key[KEY_JUMP_TO_CURSOR].load(), 0);
	EXPECT_EQ(engine_inputs.jump.load(), 1);
	// Plays the engine serving the request. The first fill cleared the key, so the next one must
	// not raise the jump again.
	engine_inputs.jump = 0;
	fill_engine_inputs();
	EXPECT_EQ(engine_inputs.jump.load(), 0);
}

// The engine's ping-pong direction stands until the front end's reverse flag changes.
TEST(EngineInputsFill, ReverseIsCopiedOnlyWhenTheFrontEndChangedIt)
{
	saved_engine_globals keep;
	key[KEY_REVERSE] = 0;
	// Makes 0 the last flag seen, so that the 1 below counts as a change.
	fill_engine_inputs();
	key[KEY_REVERSE] = 1; // b pressed
	fill_engine_inputs();
	EXPECT_EQ(engine_inputs.reverse.load(), 1);
	engine_inputs.reverse = -1; // the engine turned at the end
	// The key is still 1, as at the last fill; a plain copy would turn -1 back into 1.
	fill_engine_inputs();
	fill_engine_inputs();
	EXPECT_EQ(engine_inputs.reverse.load(), -1);
	key[KEY_REVERSE] = 0; // b released
	fill_engine_inputs();
	EXPECT_EQ(engine_inputs.reverse.load(), 0);
}

TEST(EngineInputsFill, TheEditorsHooksFillAndMirrorThePreparation)
{
	saved_engine_globals keep;
	engine_inputs_install_hooks();
	key[KEY_LIVE_SYNTH] = 1;
	// Differs from the key, so the 1 below can only come through the hook.
	engine_inputs.live = 0;
	engine_hooks.read_inputs();
	EXPECT_EQ(engine_inputs.live.load(), 1);
	engine_hooks.live_noise_prep(1);
	EXPECT_EQ(key[KEY_LIVE_NOISE_PREP].load(), 1);
	engine_hooks.live_noise_prep(0);
	EXPECT_EQ(key[KEY_LIVE_NOISE_PREP].load(), 0);
	engine_hooks_reset();
}
