// The tests' bounded wait: a condition that comes ends it at once; one that never comes fails the test within the
// bound, saying what was waited for and what was there instead.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>

#include "support/headless_frame.h"
#include "support/wait.h"

namespace
{
double seconds_since(std::chrono::steady_clock::time_point t0)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
} // namespace

TEST(Wait, EndsWhenTheConditionComes)
{
	int steps = 0;
	EXPECT_TRUE(vn_wait_until(
	    "the third step", [&]() { return steps == 3; }, [&]() { steps++; }));
	EXPECT_EQ(steps, 3);
	int polls = 0;
	EXPECT_TRUE(vn_wait_sleeping("a condition already there", [&]() { return ++polls > 0; }));
	EXPECT_EQ(polls, 1) << "no step before the first poll";
}

TEST(Wait, ThatNeverEndsFailsWithinItsBoundSayingWhatItSaw)
{
	int steps = 0;
	bool got = true;
	auto t0 = std::chrono::steady_clock::now();
	EXPECT_NONFATAL_FAILURE(got = vn_wait_until(
	                            "a door to open", []() { return false; }, [&]() { steps++; },
	                            [&]() { return "the door shut after " + std::to_string(steps > 0) + " steps"; },
	                            0.5),
	                        "waited 0.5 s for a door to open; instead: the door shut after 1 steps");
	EXPECT_FALSE(got);
	EXPECT_GE(seconds_since(t0), 0.5);
	EXPECT_GT(steps, 0);

	// with no description, the sleeping form
	got = true;
	t0 = std::chrono::steady_clock::now();
	EXPECT_NONFATAL_FAILURE(got = vn_wait_sleeping(
	                            "nothing", []() { return false; }, nullptr, 10, 0.2),
	                        "waited 0.2 s for nothing");
	EXPECT_FALSE(got);
	EXPECT_GE(seconds_since(t0), 0.2);
}

// The headless editor's frames: a wait on what never shows fails with the editor's state.
TEST_F(HeadlessFrameTest, FramesUntilWhatNeverComesFails)
{
	start();
	const int64_t at = f->frames;
	bool got = true;
	EXPECT_NONFATAL_FAILURE(got = frames_until(
	                            "a second layer", [&]() { return f->doc.count > 1; },
	                            [&]() { return std::to_string(f->doc.count) + " layers"; }, 0.5),
	                        "waited 0.5 s for a second layer; instead: 0 layers");
	EXPECT_FALSE(got);
	EXPECT_GT(f->frames, at) << "no frame ran while it waited";
}
