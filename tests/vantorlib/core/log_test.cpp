/*
 * Checks the console log and a set of small helpers: freeing, random numbers, distance, hashing,
 * placeholders and timing. The log tests share the global logfile: vn_logfile_open sets it, and
 * from then on wrfprintf copies what goes to stdout or stderr into it. The fixture closes it after
 * each test. The random generator and print_time also keep state between calls, so the order of
 * calls matters in their tests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "support/test_env.h"
#include "support/test_files.h"
#include "vantorlib/core/log.h"
#include "vantorlib/files/files.h"

// Each test starts and ends with no log file open.
class LogFile : public ::testing::Test
{
      protected:
	std::string dir;
	void SetUp() override
	{
		ASSERT_EQ(logfile, nullptr);
		dir = vn_test_tmpdir("log");
	}
	void TearDown() override
	{
		// Runs even when an ASSERT ended the test early, so an open log does not reach the next
		// one.
		if (logfile) fclose(logfile);
		logfile = NULL;
	}
};

TEST_F(LogFile, ConsoleTextIsCopiedOnlyOnceOpen)
{
	std::string log_path = dir + "/logfile.txt", other_path = dir + "/other.txt";

	testing::internal::CaptureStderr();
	wrfprintf(stderr, "before %d\n", 1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "before 1\n");

	ASSERT_EQ(vn_logfile_open(log_path.c_str()), 1);

	// Mixed argument kinds: the log copy must format the same arguments again, not stale ones
	testing::internal::CaptureStderr();
	wrfprintf(stderr, "%s|%d|%.2f|%c|%s\n", "two", 2, 2.5, 'x', "end");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "two|2|2.50|x|end\n");

	testing::internal::CaptureStdout();
	wrfprintf(stdout, "out %lld\n", 3ll);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "out 3\n");

	FILE *other = fopen(other_path.c_str(), "w");
	ASSERT_NE(other, nullptr);
	wrfprintf(other, "file only %d\n", 4);
	fclose(other);
	EXPECT_EQ(vn_test_read_file(other_path), "file only 4\n");

	// A null stream drops the message altogether; the log read below must not hold it, nor the
	// text written to the other file.
	wrfprintf(NULL, "nowhere %d\n", 5);

	// The log is still open here, so its text is found only if each message has already left the
	// stdio buffer.
	EXPECT_EQ(vn_test_read_file(log_path), "two|2|2.50|x|end\nout 3\n");
}

TEST_F(LogFile, OpenFailureLeavesLogClosed)
{
	EXPECT_EQ(vn_logfile_open((dir + "/missing/folder/logfile.txt").c_str()), 0);
	EXPECT_EQ(vn_logfile_open(NULL), 0);
	EXPECT_EQ(logfile, nullptr);
}

// A log file kept elsewhere by the user's own symbolic link is written through; one to nothing is not used; a hard
// link (a snapshot's) is replaced by a file of its own, so that the snapshot keeps what it held.
TEST_F(LogFile, OnlyTheUsersOwnLinkIsFollowed)
{
	const std::string outside = dir + "/outside.txt", missing = dir + "/missing.txt",
	                  log_path = dir + "/logfile.txt";
	// One kind of link at the log path: what it points to, whether it is a hard link, whether the
	// log should open, and what the outside file holds afterwards.
	struct link_case
	{
		std::string target;
		bool hard;
		bool used;
		std::string outside_after;
	};
	for (const link_case &c :
	     {link_case{outside, false, true, "logged\n"}, link_case{missing, false, false, "the user's own text\n"},
	      link_case{outside, true, true, "the user's own text\n"}})
	{
		SCOPED_TRACE(c.target + (c.hard ? " hard" : " symbolic"));
		vn_test_write_file(outside, "the user's own text\n");
		// link and symlink fail on an existing path, so the last round's entry has to go first.
		// Removing a symbolic link leaves its target in place.
		remove(log_path.c_str());
		ASSERT_EQ(
		    c.hard ? link(c.target.c_str(), log_path.c_str()) : symlink(c.target.c_str(), log_path.c_str()), 0);
		testing::internal::CaptureStderr();
		EXPECT_EQ(vn_logfile_open(log_path.c_str()), c.used ? 1 : 0);
		wrfprintf(stderr, "logged\n");
		const std::string said = testing::internal::GetCapturedStderr();
		if (c.used)
		{
			EXPECT_EQ(said, "logged\n");
			EXPECT_EQ(vn_test_read_file(log_path), "logged\n");
			fclose(logfile);
			// Without this the next round and TearDown would see a pointer to a closed file, and
			// TearDown would close it again.
			logfile = nullptr;
		}
		else
		{
			EXPECT_EQ(said, "The log file " + log_path +
			                    " cannot be used (it is a symbolic link to nothing): messages are not "
			                    "logged\nlogged\n");
			EXPECT_EQ(logfile, nullptr);
		}
		EXPECT_EQ(vn_test_read_file(outside), c.outside_after);
	}
	// Opening through the dangling link for writing would have created its target.
	EXPECT_FALSE(vn_test_file_exists(missing));
}

TEST(Wrfree, FreesNullsAndReportsSecondFree)
{
	float *p = (float *)malloc(16 * sizeof(float));

	testing::internal::CaptureStderr();
	// Takes the address of the pointer, which lets it set the caller's variable to null. The
	// second call below then finds null and reports it where a plain free would be silent.
	wrfree_(&p);
	EXPECT_EQ(p, nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

	testing::internal::CaptureStderr();
	wrfree_(&p);
	EXPECT_EQ(p, nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "free(NULL) at log.cpp:40\n");
}

TEST(Wrrand, SequenceFollowsSeed)
{
	struct
	{
		uint32_t seed;
		int first[3];
	} cases[] = {{0, {38, 7719, 21238}}, {1, {41, 18467, 6334}}};

	for (auto &c : cases)
	{
		for (int pass = 0; pass < 2; pass++) // reseeding replays the sequence
		{
			// Each seed is used twice, so the second pass fails if anything but the seed affects
			// the draws.
			wrsrand(c.seed);
			for (int i = 0; i < 3; i++)
				EXPECT_EQ(wrrand(), c.first[i]) << "seed " << c.seed << " draw " << i;
		}
	}

	wrsrand(12345);
	for (int i = 0; i < 1000; i++)
	{
		int r = wrrand();
		// Draws stay within 15 bits, whatever RAND_MAX the platform has.
		ASSERT_GE(r, 0);
		ASSERT_LE(r, 32767);
	}
}

TEST(Distance, Euclidean)
{
	EXPECT_FLOAT_EQ(distance(0.f, 0.f, 3.f, 4.f), 5.f);
	// The arguments are x1, y1, x2, y2: the differences are 3 and 4, which gives 5. Read as x1,
	// x2, y1, y2 they would give 1.
	EXPECT_FLOAT_EQ(distance(2.f, 3.f, -1.f, -1.f), 5.f);
	EXPECT_EQ(distance(1.5f, -2.f, 1.5f, -2.f), 0.f);
}

static std::string hex(const uint8_t *d, size_t n)
{
	static const char digits[] = "0123456789abcdef";
	std::string s;
	for (size_t i = 0; i < n; i++)
	{
		// The high half of the byte goes first, so 0x4e becomes "4e".
		s += digits[d[i] >> 4];
		s += digits[d[i] & 15];
	}
	return s;
}

TEST(Hash, WhirlpoolDigests)
{
	const char *empty = "19fa61d75522a4669b44e39c1d2e1726c530232130d407f89afee0964997f7a7"
	                    "3e83be698b288febcf88e3e03c4f0757ea8964e59b63d93708b138cc42a66eb3";
	struct
	{
		const char *data;
		size_t len;
		const char *digest;
	} cases[] = {
	    {"", 0, empty},
	    {NULL, 0, empty},
	    {"abc", 3,
	     "4e2448a4c6f486bb16b6562c73b4020bf3043e3a731bce721ae1b303d97e6d4c"
	     "7181eebdb6c57e277d0e34957114cbd6c797fc9d95d8b582d225292076d4eef5"},
	    // the length counts, not the terminator
	    {"abcdef", 3,
	     "4e2448a4c6f486bb16b6562c73b4020bf3043e3a731bce721ae1b303d97e6d4c"
	     "7181eebdb6c57e277d0e34957114cbd6c797fc9d95d8b582d225292076d4eef5"},
	};

	for (auto &c : cases)
	{
		// The 64-byte digest is allocated for the caller, who must free it. Null data with length
		// 0 counts as empty input.
		uint8_t *d = hash(c.data, c.len);
		ASSERT_NE(d, nullptr);
		EXPECT_EQ(hex(d, 64), c.digest) << (c.data ? c.data : "(null)");
		free(d);
	}
}

TEST(Placeholders, WarnAndReturnZero)
{
	testing::internal::CaptureStderr();
	EXPECT_EQ(noop_i("load_thing"), 0);
	EXPECT_EQ(noop_f("compute_thing"), 0.);
	// Prints nothing, as the captured text holds only the two warnings.
	free_dummy();
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: noop_i() being used instead of load_thing\n"
	                                                  "Warning: noop_f() being used instead of compute_thing\n");
}

TEST(PrintTime, ReportsOnlyGapsOver100ms)
{
	testing::internal::CaptureStdout();
	// Each call becomes the mark that the next one measures from, so this one sets a known start
	// and its own output is thrown away.
	print_time("work.cpp", 10); // the previous mark is unknown here
	testing::internal::GetCapturedStdout();

	testing::internal::CaptureStdout();
	print_time("work.cpp", 20);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

	std::this_thread::sleep_for(std::chrono::milliseconds(150));

	testing::internal::CaptureStdout();
	// The gap of at least 150 ms is above the limit, so it is reported with the lines of both
	// marks, 20-30.
	print_time("work.cpp", 30);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_TRUE(testing::internal::RE::FullMatch(out, "[ 0-9]{3,} s\tDelay at work\\.cpp:20-30 is\t[0-9]+ ms\n"))
	    << out;
	// The milliseconds follow the last tab, and atoi stops at the blank before "ms".
	int ms = atoi(out.c_str() + out.rfind('\t') + 1);
	EXPECT_GT(ms, 100);
}
