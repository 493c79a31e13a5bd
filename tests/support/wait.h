// Waits of the tests on a condition: each polls until the condition holds or one shared bound of wall-clock time
// has passed, and then fails the test saying what it waited for and what it saw instead.
#pragma once

#include <functional>
#include <source_location>
#include <string>

// The bound of every wait, in seconds: far above what a loaded two-core machine needs, and below ctest's timeout of a
// test (1500 s), which stays the last resort; three times as long under ThreadSanitizer, whose programs run five to
// fifteen times slower. The scripts' waits have it too (CMake reads it from these lines, in this order).
#if defined(__SANITIZE_THREAD__)
constexpr double vn_wait_bound_s = 720;
#else
constexpr double vn_wait_bound_s = 240;
#endif

// Polls cond, running step between polls, until it holds: true. When bound_s seconds (steady clock) pass without
// it, a non-fatal test failure at the caller's line naming what and, from seen when given, what there was instead:
// false, so that the caller stops.
bool vn_wait_until(const std::string &what, const std::function<bool()> &cond, const std::function<void()> &step,
                   const std::function<std::string()> &seen = nullptr, double bound_s = vn_wait_bound_s,
                   const std::source_location &at = std::source_location::current());

// The same with a sleep of ms milliseconds as the step (files, processes, other threads).
bool vn_wait_sleeping(const std::string &what, const std::function<bool()> &cond,
                      const std::function<std::string()> &seen = nullptr, int ms = 1, double bound_s = vn_wait_bound_s,
                      const std::source_location &at = std::source_location::current());
