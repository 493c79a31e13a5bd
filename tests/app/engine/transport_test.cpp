/*
 * Checks how the play position moves by one step. The tests write direction, jump flag and cursor
 * into the global engine_inputs, call transport_step or transport_take_jump, then compare both the
 * result and the globals, as a turn changes the direction there and a taken jump clears its flag.
 * This state outlives a test, so each one makes a saved_engine_globals object before its first
 * write.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/engine/engine_inputs.h"
#include "app/engine/transport.h"
#include "support/engine_globals.h"

// One step of the play position for every transport case, on a 6-sample sound (step 1) and on a 10-column image
// (step 0.25 columns).
TEST(Transport, StepTable)
{
	const transport_grid_t S = TRANSPORT_SAMPLES, C = TRANSPORT_COLUMNS;
	struct
	{
		const char *name;
		transport_grid_t grid;
		// Samples end at w: 5 + 1 = 6 loops to 0. Columns end at w - 1: 8.875 + .25 = 9.125 is
		// past 9 and loops to 0. A scrubbed column wraps by the full w, so 12 becomes 2.
		int w;
		double d, from;
		transport_keys_t k; // held, loop, pause, scrub
		// Without the held key a dir of 1 plays backwards. With it 1 is forwards and -1 backwards,
		// and a turn flips the sign: from sample 5 of 6 the step gives 4 and -1. A single sample
		// has nowhere to turn and keeps 1.
		int dir, jump;
		float cursor;
		// Matters in the column scrub rows, with a glide length of 4: {0, 2., 4., 1} is a quarter
		// of the way from 2 to 4, so 2.5. At 4 of 4 the position is 4 and a glide to the cursor at
		// 6 begins.
		live_stream_state_t glide;
		double x;
		// Pause waits for the wrap: from sample 4 the step goes on to 5, from 5 it goes to 0 and
		// sets stop. force is expected just where a forward sample loop restarts without pause.
		int stop, force, dir_after;
		live_stream_state_t glide_after;
	} cases[] = {
	    {"samples forward", S, 6, 1., 2., {0, 0, 0, 0}, 0, 0, 0.f, {}, 3., 0, 0, 0, {}},
	    {"samples end without loop steps onto the end", S, 6, 1., 5., {0, 0, 0, 0}, 0, 0, 0.f, {}, 6., 0, 0, 0, {}},
	    {"samples loop", S, 6, 1., 5., {0, 1, 0, 0}, 0, 0, 0.f, {}, 0., 0, 1, 0, {}},
	    {"samples loop held", S, 6, 1., 5., {1, 0, 0, 0}, 0, 0, 0.f, {}, 0., 0, 1, 0, {}},
	    {"samples pause after loop", S, 6, 1., 5., {0, 1, 1, 0}, 0, 0, 0.f, {}, 0., 1, 0, 0, {}},
	    {"samples pause waits for the end", S, 6, 1., 4., {0, 1, 1, 0}, 0, 0, 0.f, {}, 5., 0, 0, 0, {}},
	    {"samples reverse", S, 6, 1., 3., {0, 0, 0, 0}, 1, 0, 0.f, {}, 2., 0, 0, 1, {}},
	    {"samples reverse stops at the start", S, 6, 1., 0., {0, 0, 0, 0}, 1, 0, 0.f, {}, 0., 1, 0, 1, {}},
	    {"samples reverse loop", S, 6, 1., 0., {0, 1, 0, 0}, 1, 0, 0.f, {}, 5., 0, 0, 1, {}},
	    {"samples ping-pong turns at the end", S, 6, 1., 5., {1, 0, 0, 0}, 1, 0, 0.f, {}, 4., 0, 0, -1, {}},
	    {"samples ping-pong backwards", S, 6, 1., 3., {1, 0, 0, 0}, -1, 0, 0.f, {}, 2., 0, 0, -1, {}},
	    {"samples ping-pong turns at the start", S, 6, 1., 0., {1, 0, 0, 0}, -1, 0, 0.f, {}, 1., 0, 0, 1, {}},
	    {"samples ping-pong of one sample", S, 1, 1., 0., {1, 0, 0, 0}, 1, 0, 0.f, {}, 0., 0, 0, 1, {}},
	    {"samples ignore scrubbing and jumps", S, 6, 1., 2., {0, 0, 0, 1}, 0, 1, 4.f, {}, 3., 0, 0, 0, {}},

	    {"columns forward", C, 10, .25, 2., {0, 0, 0, 0}, 0, 0, 0.f, {}, 2.25, 0, 0, 0, {}},
	    {"columns end without loop stops", C, 10, .25, 9., {0, 0, 0, 0}, 0, 0, 0.f, {}, 0., 1, 0, 0, {}},
	    {"columns loop", C, 10, .25, 8.875, {0, 1, 0, 0}, 0, 0, 0.f, {}, 0., 0, 0, 0, {}},
	    {"columns pause after loop", C, 10, .25, 8.875, {0, 1, 1, 0}, 0, 0, 0.f, {}, 0., 1, 0, 0, {}},
	    {"columns reverse", C, 10, .25, 3., {0, 0, 0, 0}, 1, 0, 0.f, {}, 2.75, 0, 0, 1, {}},
	    {"columns reverse stops at the start", C, 10, .25, .125, {0, 0, 0, 0}, 1, 0, 0.f, {}, 0., 1, 0, 1, {}},
	    {"columns reverse loop", C, 10, .25, .125, {0, 1, 0, 0}, 1, 0, 0.f, {}, 9.5, 0, 0, 1, {}},
	    {"columns ping-pong turns at the end", C, 10, .25, 8.875, {1, 0, 0, 0}, 1, 0, 0.f, {}, 8.625, 0, 0, -1, {}},
	    {"columns ping-pong turns at the start", C, 10, .25, .25, {1, 0, 0, 0}, -1, 0, 0.f, {}, 0., 0, 0, 1, {}},
	    {"columns scrub glides",
	     C,
	     10,
	     .25,
	     1.,
	     {0, 0, 0, 1},
	     0,
	     0,
	     6.f,
	     {0, 2., 4., 1},
	     2.5,
	     0,
	     0,
	     0,
	     {0, 2., 4., 1}},
	    {"columns scrub starts the next glide",
	     C,
	     10,
	     .25,
	     1.,
	     {0, 0, 0, 1},
	     0,
	     0,
	     6.f,
	     {0, 2., 4., 4},
	     4.,
	     0,
	     0,
	     0,
	     {0, 4., 6., 0}},
	    {"columns jump while scrubbing",
	     C,
	     10,
	     .25,
	     1.,
	     {0, 0, 0, 1},
	     0,
	     1,
	     7.f,
	     {0, 2., 4., 1},
	     7.,
	     0,
	     0,
	     0,
	     {0, 7., 7., 0}},
	    {"columns scrub beyond the image is kept",
	     C,
	     10,
	     .25,
	     1.,
	     {0, 0, 0, 1},
	     0,
	     0,
	     12.f,
	     {0, 12., 12., 0},
	     12.,
	     0,
	     0,
	     0,
	     {0, 12., 12., 0}},
	    {"columns loop wraps a scrub beyond the image",
	     C,
	     10,
	     .25,
	     1.,
	     {0, 1, 0, 1},
	     0,
	     0,
	     12.f,
	     {0, 12., 12., 0},
	     2.,
	     0,
	     0,
	     0,
	     {0, 12., 12., 0}},
	    {"columns pause stops a wrapped scrub",
	     C,
	     10,
	     .25,
	     1.,
	     {0, 1, 1, 1},
	     0,
	     0,
	     12.f,
	     {0, 12., 12., 0},
	     2.,
	     1,
	     0,
	     0,
	     {0, 12., 12., 0}},
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		saved_engine_globals keep;
		engine_inputs.reverse = c.dir;
		engine_inputs.jump = c.jump;
		engine_inputs.current_x = c.cursor;
		live_stream_state_t glide = c.glide;
		const transport_step_t t = transport_step(c.grid, c.from, c.d, c.w, c.k, &glide, 4);
		// Exact comparison works, as .25 and .125 are binary fractions and no sum here is rounded.
		EXPECT_EQ(t.x, c.x);
		EXPECT_EQ(t.stop, c.stop);
		EXPECT_EQ(t.force, c.force);
		EXPECT_EQ(engine_inputs.reverse.load(), c.dir_after);
		EXPECT_EQ(glide.x0, c.glide_after.x0);
		EXPECT_EQ(glide.x1, c.glide_after.x1);
		EXPECT_EQ(glide.xt, c.glide_after.xt);
		if (c.grid == TRANSPORT_COLUMNS && c.k.scrub)
		{
			EXPECT_EQ(engine_inputs.jump.load(), 0);
		}
		if (c.grid == TRANSPORT_SAMPLES)
		{
			EXPECT_EQ(engine_inputs.jump.load(), c.jump); // left for live playback
		}
	}
}

// A direction the front end changed is kept: the turn at the end only replaces the 1 it read.
TEST(Transport, TurnLeavesAChangedDirection)
{
	saved_engine_globals keep;
	engine_inputs.reverse = 2; // neither -1 nor 1: not the engine's
	const transport_keys_t held = {1, 0, 0, 0};
	// 5 + 1 reaches the end at 6. A direction of 1 would turn to 4 and store -1; 2 takes the plain
	// loop instead.
	const transport_step_t t = transport_step(TRANSPORT_SAMPLES, 5., 1., 6, held, NULL, 0);
	EXPECT_EQ(engine_inputs.reverse.load(), 2);
	EXPECT_EQ(t.x, 0.); // looped forward
	EXPECT_EQ(t.stop, 0);
}

// Without a jump x must stay untouched, which the -1 shows, as 0 is a valid position. A NaN cursor
// still uses up the jump but gives 0, so that NaN can't spread through later steps.
TEST(Transport, JumpIsTakenOnce)
{
	saved_engine_globals keep;
	double x = -1.;
	engine_inputs.jump = 0;
	EXPECT_EQ(transport_take_jump(&x), 0);
	EXPECT_EQ(x, -1.);
	engine_inputs.jump = 1;
	engine_inputs.current_x = 3.5f;
	EXPECT_EQ(transport_take_jump(&x), 1);
	EXPECT_EQ(x, 3.5);
	EXPECT_EQ(transport_take_jump(&x), 0);
	engine_inputs.jump = 1;
	engine_inputs.current_x = NAN;
	EXPECT_EQ(transport_take_jump(&x), 1);
	EXPECT_EQ(x, 0.);
}
