/*
 * Polls a condition against a steady-clock bound and reports a timeout as a test failure at the
 * caller's location. The sleeping form is the same loop with a sleep as its step.
 */
#include "wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

bool vn_wait_until(const std::string &what, const std::function<bool()> &cond, const std::function<void()> &step,
                   const std::function<std::string()> &seen, double bound_s, const std::source_location &at)
{
	const auto t0 = std::chrono::steady_clock::now();
	const auto end = t0 + std::chrono::duration<double>(bound_s);
	// The condition is tested before the clock, so one that already holds succeeds even with a
	// bound of 0.
	while (!cond())
	{
		if (std::chrono::steady_clock::now() >= end)
		{
			// a step may have brought it just as the time ran out
			if (cond()) return true;
			char bound[32];
			snprintf(bound, sizeof bound, "%g", bound_s);
			ADD_FAILURE_AT(at.file_name(), (int)at.line())
			    << "waited " << bound << " s for " << what
			    << (seen ? "; instead: " + seen() : std::string());
			return false;
		}
		// A step is not interrupted, so a long one can overrun the bound; without a step the loop
		// spins.
		if (step) step();
	}
	return true;
}

bool vn_wait_sleeping(const std::string &what, const std::function<bool()> &cond,
                      const std::function<std::string()> &seen, int ms, double bound_s, const std::source_location &at)
{
	return vn_wait_until(
	    what, cond, [ms]() { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }, seen, bound_s, at);
}
