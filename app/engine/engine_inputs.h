// What the engine reads of the program around it: the transport and mode flags, the cursor and view positions,
// the worker count and the knobs, as atomics the front end fills (each frame, and before it calls the engine
// right after changing one). The engine reads only this record; the audio thread reads it on every sample.
#pragma once

#include <atomic>

typedef struct
{
	// transport (levels, copied by the fill)
	std::atomic<int> loop;             // loop playback
	std::atomic<int> loop_held;        // loop while held: ping-pong when playing backwards
	std::atomic<int> pause_after_loop; // pause after the current loop
	std::atomic<int> scrub;            // the cursor tool is held on the image
	// 0 forwards, non-zero backwards; the engine stores -1 and 1 there while it ping-pongs, and the fill
	// overwrites that only when the front end changed its own flag since the last fill
	std::atomic<int> reverse;
	std::atomic<int> jump; // jump to current_x requested: set by the fill, cleared by the engine that serves it

	// modes
	std::atomic<int> live;           // live synthesis on
	std::atomic<int> suspend;        // processing suspended: the synthesis workers wait
	std::atomic<int> long_blocks;    // long block duration
	std::atomic<int> const_time_res; // constant-time-resolution analysis

	std::atomic<float> current_x; // the image column under the cursor tool (scrubbing, jumps)
	std::atomic<int> crop_x;      // the first visible image column
	std::atomic<int> workers; // synthesis and live-noise workers, at least 1; fixed from sound_init to sound_free

	// the main window's knobs; knobs_set 0 while there are none
	std::atomic<int> knobs_set;
	std::atomic<float> min_freq, max_freq, time_res, logbase;
} engine_inputs_t;

extern engine_inputs_t engine_inputs; // zero at start but for workers (1)

// The worker count, at least 1.
int engine_workers(void);
