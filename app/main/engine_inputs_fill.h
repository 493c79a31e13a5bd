// The front end's side of the engine's inputs record.
#pragma once

#include "app/engine/engine_inputs.h"

// Copies the front end's state into engine_inputs: the level flags of key[], the cursor and view columns, CORE_COUNT
// and the main window's knobs (none while ctrl is NULL). A jump request is moved (key[KEY_JUMP_TO_CURSOR] cleared,
// engine_inputs.jump raised); key[KEY_REVERSE] is copied only when it changed since the last fill, so that the
// direction the engine keeps while it ping-pongs stands. Called at the top of each frame, before the frame waits,
// and by the engine (engine_hooks.read_inputs) when it is called.
void fill_engine_inputs(void);

// Installs fill_engine_inputs as engine_hooks.read_inputs and a live_noise_prep hook that mirrors the preparation
// into key[KEY_LIVE_NOISE_PREP].
void engine_inputs_install_hooks(void);
