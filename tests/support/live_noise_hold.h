// The live noise loop's build under a test's control: the count of its workers, the room its budget is taken from,
// and a hold at one of its hooks that the test lets go of, so that what the window shows meanwhile does not depend on
// the scheduler.
#pragma once

#include <atomic>

#include "app/engine/live_noise.h"
#include "support/wait.h"

// A setting of the loop's build at a value until the end of the scope, then as it was: live_noise_workers
// (scoped_loop_workers), or live_loop_room_given (scoped_loop_room: the loop's budget is then a share of a room that
// does not move with what the process holds; the transforms still see the real room).
template <typename T, std::atomic<T> *setting> struct scoped_loop_setting
{
	T old;
	explicit scoped_loop_setting(T value) : old(setting->load()) { *setting = value; }
	~scoped_loop_setting() { *setting = old; }
	scoped_loop_setting(const scoped_loop_setting &) = delete;
	scoped_loop_setting &operator=(const scoped_loop_setting &) = delete;
};
using scoped_loop_workers = scoped_loop_setting<int, &live_noise_workers>;
using scoped_loop_room = scoped_loop_setting<int64_t, &live_loop_room_given>;

// From construction the thread that reaches *hook (&live_noise_build_hook: the preparation before it builds
// anything; &live_noise_band_hook: a worker after each band it has counted) waits there until release() or the end
// of the scope (bounded, for a broken test); threads that come after the release go on.
template <void (**hook)(void)> struct live_noise_hold
{
	inline static std::atomic<int> held{0}, released{0};

	live_noise_hold()
	{
		held = 0;
		released = 0;
		*hook = []()
		{
			held = 1;
			vn_wait_sleeping("the test to release the live noise build",
			                 []() { return released.load() != 0; });
		};
	}
	~live_noise_hold()
	{
		released = 1;
		*hook = NULL;
	}
	live_noise_hold(const live_noise_hold &) = delete;
	live_noise_hold &operator=(const live_noise_hold &) = delete;

	static void release() { released = 1; }
	// Waits until a thread is held; false after a failure.
	static bool wait_held(const std::source_location &at = std::source_location::current())
	{
		return vn_wait_sleeping(
		    "the live noise build to be held", []() { return held.load() != 0; }, nullptr, 1, vn_wait_bound_s,
		    at);
	}
};
using held_live_noise_build = live_noise_hold<&live_noise_build_hook>;
using held_live_noise_band = live_noise_hold<&live_noise_band_hook>;
