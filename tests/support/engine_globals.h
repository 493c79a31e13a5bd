// The engine's globals that tests change, saved on construction and put back at the end of the scope.
#pragma once

#include "app/commands/controls.h"
#include "app/document/front_end.h"

struct saved_engine_globals
{
	int rate, buflen, lossless, cores, crop, orig_length;
	float *orig_sound;
	float cursor_fps, cursor_x, logbase, min_freq;
	control_t *controls;
	int keys[KEY_COUNT];

	saved_engine_globals();
	~saved_engine_globals();
	saved_engine_globals(const saved_engine_globals &) = delete;
	saved_engine_globals &operator=(const saved_engine_globals &) = delete;
};
