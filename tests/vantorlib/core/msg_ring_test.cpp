/*
 * Checks a message ring that is filled by formatted posts and emptied by a separate drain, which
 * writes each text to the stream named when it was posted. The ring and its drop counter are
 * shared by the whole process, so each test first empties the ring and measures drops as a
 * difference. Output is captured around the drain, since that is where printing happens.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vantorlib/core/msg_ring.h"
#include "support/wait.h"

// Drains whatever earlier tests left, so that each test starts with an empty ring.
static void empty_ring()
{
	// Both streams are captured so that leftovers, and a possible report of drops, stay out of the
	// test output. Each capture must be ended before a test starts its own on the same stream.
	testing::internal::CaptureStderr();
	testing::internal::CaptureStdout();
	msg_ring_drain();
	testing::internal::GetCapturedStdout();
	testing::internal::GetCapturedStderr();
}

TEST(MsgRing, PrintsInOrderOnItsStream)
{
	empty_ring();
	EXPECT_EQ(msg_ring_printf(stdout, "one %d\n", 1), 1);
	EXPECT_EQ(msg_ring_printf(stderr, "two %.2f\n", 2.5), 1);
	EXPECT_EQ(msg_ring_printf(stdout, "three %s\n", "3"), 1);
	// Without a stream nothing is queued, and the 0 returned says so; the drain below therefore
	// finds three messages, not four.
	EXPECT_EQ(msg_ring_printf(NULL, "nowhere\n"), 0);

	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	EXPECT_EQ(msg_ring_drain(), 3);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "two 2.50\n");
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "one 1\nthree 3\n");

	testing::internal::CaptureStdout();
	EXPECT_EQ(msg_ring_drain(), 0); // nothing left
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(MsgRing, LongMessagesAreCut)
{
	empty_ring();
	const std::string big(1000, 'x');
	EXPECT_EQ(msg_ring_printf(stdout, "%s", big.c_str()), 1);
	testing::internal::CaptureStdout();
	EXPECT_EQ(msg_ring_drain(), 1);
	// One place of MSG_RING_TEXT_LEN is not available to the text. A message that was cut still
	// counts as posted and printed.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(MSG_RING_TEXT_LEN - 1, 'x'));
}

// A full ring drops and counts; the drain then says how many went, once.
TEST(MsgRing, FullRingDropsAndCounts)
{
	empty_ring();
	// The counter is not reset between tests, so just the increase from here on is meaningful.
	const uint64_t dropped0 = msg_ring_dropped();
	for (int i = 0; i < MSG_RING_SLOTS; i++) ASSERT_EQ(msg_ring_printf(stdout, "m%d\n", i), 1) << i;
	EXPECT_EQ(msg_ring_printf(stdout, "lost\n"), 0);
	EXPECT_EQ(msg_ring_printf(stdout, "lost\n"), 0);
	EXPECT_EQ(msg_ring_dropped(), dropped0 + 2);

	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	// The report of drops goes to stderr and is not included in the returned count.
	EXPECT_EQ(msg_ring_drain(), MSG_RING_SLOTS);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "2 messages were dropped, the message ring being full\n");
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out.substr(0, 6), "m0\nm1\n");
	EXPECT_EQ(out.find("lost"), std::string::npos);

	// room again, and no second report
	EXPECT_EQ(msg_ring_printf(stdout, "again\n"), 1);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	EXPECT_EQ(msg_ring_drain(), 1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "again\n");
}

// Several posting threads and a draining one: every message is printed once or counted as dropped.
TEST(MsgRing, ManyProducersOneDrainer)
{
	empty_ring();
	const uint64_t dropped0 = msg_ring_dropped();
	const int threads = 4, each = 2000;
	std::atomic<int> posted{0}, running{threads};
	std::vector<std::thread> prod;
	for (int t = 0; t < threads; t++)
		prod.emplace_back(
		    [&, t]
		    {
			    // Each call adds 1 when queued and 0 when dropped, so posted ends as the number
			    // accepted.
			    for (int i = 0; i < each; i++) posted += msg_ring_printf(stdout, "%d %d\n", t, i);
			    running--;
		    });
	std::string out;
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	int printed = 0;
	// Draining while waiting makes room for the writers and puts reading and posting side by side,
	// which is the point of the test.
	vn_wait_until(
	    "the writers to end", [&]() { return running.load() <= 0; }, [&]() { printed += msg_ring_drain(); });
	for (std::thread &p : prod) p.join();
	// Messages posted after the last drain in the loop are still in the ring; after the joins no
	// more can come.
	printed += msg_ring_drain();
	out = testing::internal::GetCapturedStdout();
	testing::internal::GetCapturedStderr();

	EXPECT_EQ(printed, posted.load());
	// Of the 4 x 2000 = 8000 posts, each must be either accepted or counted as dropped.
	EXPECT_EQ((uint64_t)posted.load() + (msg_ring_dropped() - dropped0), (uint64_t)threads * each);
	// each thread's messages come out in its own order, none twice
	std::vector<int> last(threads, -1);
	std::set<std::pair<int, int>> seen;
	size_t pos = 0;
	while (pos < out.size())
	{
		const size_t nl = out.find('\n', pos);
		ASSERT_NE(nl, std::string::npos);
		int t = -1, i = -1;
		ASSERT_EQ(sscanf(out.c_str() + pos, "%d %d", &t, &i), 2);
		ASSERT_GE(t, 0);
		ASSERT_LT(t, threads);
		// Gaps are allowed, as messages may be dropped, but a number that repeats or goes back is
		// not. Starting at -1 lets message 0 pass.
		EXPECT_GT(i, last[t]);
		last[t] = i;
		EXPECT_TRUE(seen.insert({t, i}).second);
		pos = nl + 1;
	}
	EXPECT_EQ((int)seen.size(), printed);
}
