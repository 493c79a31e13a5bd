/*
 * Publishes the time knob to playback through atomics, the value first and the release-stored flag
 * second, and turns the play button off when playback stopped.
 */
#include "app/commands/controls.h"

#include "app/engine/playback.h"

control_t *ctrl = nullptr;

void controls_sync_play_knobs(void)
{
	if (ctrl == NULL)
	{
		play_knobs.time_res_set.store(0, std::memory_order_release);
		return;
	}
	play_knobs.time_res.store(ctrl[CTRL_TIME_RES].value.load(std::memory_order_relaxed), std::memory_order_relaxed);
	play_knobs.time_res_set.store(1, std::memory_order_release);
	if (play_knobs.play_stopped.exchange(0)) ctrl[CTRL_PLAY_PAUSE].state.store(0, std::memory_order_relaxed);
}
