// The play position's movement, shared by block playback (whole samples) and live synthesis (image columns):
// looping, pause after the loop, ping-pong while the loop key is held, reverse play, scrubbing and jumps to the
// cursor. The keys and the direction come from engine_inputs.
#pragma once

#include <cstdint>

#include "app/engine/playback.h"

// What moves the play position, read once a step.
typedef struct
{
	int held;  // loop while held: ping-pong when playing backwards
	int loop;  // loop playback
	int pause; // pause after the current loop
	int scrub; // the cursor tool is held on the image (columns only)
} transport_keys_t;

transport_keys_t transport_keys_read(void);

typedef enum
{
	TRANSPORT_SAMPLES, // positions 0 .. w - 1 of a stored sound, step 1; a forward end without looping steps onto
	                   // w, where the caller stops on its next buffer
	TRANSPORT_COLUMNS, // positions in [0, w) image columns, any step; a forward end without looping stops at once
} transport_grid_t;

typedef struct
{
	double x;  // the next position (where playback stopped when stop is set)
	int stop;  // playback stops
	int force; // stored whatever the front end stored meanwhile (the forward loop of samples); otherwise the caller
	           // stores it only if the position is still the one it stepped from
} transport_step_t;

// One step of d > 0 from position `from` on a grid w positions long. The ping-pong direction is turned in
// engine_inputs.reverse (-1 backwards, 1 forwards) unless the front end changed it meanwhile. Scrubbing (columns
// only) glides in straight lines of n_c steps towards where the cursor was when each began, its state in glide;
// a pending jump while scrubbing starts there at once.
transport_step_t transport_step(transport_grid_t grid, double from, double d, int w, const transport_keys_t &k,
                                live_stream_state_t *glide, int64_t n_c);

// Takes a pending jump request: 1 with the cursor column in *x (0 when not finite), else 0.
int transport_take_jump(double *x);
