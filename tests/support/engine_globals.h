// The engine's globals that tests change, saved on construction and put back at the end of the scope.
#pragma once

#include "app/commands/controls.h"
#include "app/document/front_end.h"
#include "app/engine/engine_inputs.h"

struct saved_engine_globals
{
	int rate, buflen, lossless, cores, crop, orig_length;
	float *orig_sound;
	float cursor_fps, cursor_x, logbase, min_freq;
	control_t *controls;
	int renders; // render_threads
	int keys[KEY_COUNT];
	int inputs_i[13];
	float inputs_f[5];

	saved_engine_globals();
	~saved_engine_globals();
	saved_engine_globals(const saved_engine_globals &) = delete;
	saved_engine_globals &operator=(const saved_engine_globals &) = delete;
};
