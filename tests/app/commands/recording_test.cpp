/*
 * Checks how command lines are appended to a history file with time stamps and handed to an
 * interpreter, and how that file is rewritten. The Recording fixture gives each of its tests a
 * fresh folder, a clock moved by hand and an interpreter that only collects lines in ran, so
 * elapsed time is exact and the file can be compared whole. print_cmd_and_run opens the history
 * when it first has something to record, while update_history_file rewrites an existing one and
 * leaves it open for appending. cmd_out_file and history_path are globals shared with the
 * recorder, so a test that closes the stream also nulls the pointer, under history_lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/commands/history_owner.h"
#include "app/commands/recording.h"
#include "app/document/front_end.h"
#include "support/regex.h"
#include "support/test_env.h"

namespace
{
// The clock is in milliseconds and is not set back between tests.
std::atomic<uint32_t> fake_now{1000};
uint32_t fake_ticks() { return fake_now.load(); }

std::vector<std::string> ran;
// Stands in for the interpreter. It writes redraw only when given one, since most calls here pass
// NULL.
void fake_run_line(char *line, sound_t *s, char *title, int *redraw, char *look_ahead)
{
	ran.push_back(line);
	if (redraw) *redraw = 1;
}

std::string slurp(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

// Asks only whether the name is there, not whether it can be read.
bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

void spit(const std::string &path, const std::string &text)
{
	std::ofstream out(path, std::ios::binary);
	out << text;
}

// A fresh history in a folder of its own, a fake clock far from the last stamp, a recording interpreter.
struct Recording : testing::Test
{
	std::string dir, path;
	void SetUp() override
	{
		dir = vn_test_tmpdir("recording");
		path = dir + "/history.gqa";
		history_lock();
		// An earlier test may have left a stream open on its own history. Without this close,
		// lines would go on to that file.
		if (cmd_out_file) fclose(cmd_out_file);
		cmd_out_file = NULL;
		history_path = strdup(path.c_str());
		history_unlock();
		recording_hooks = recording_hooks_default;
		recording_hooks.ticks = fake_ticks;
		recording_hooks.run_line = fake_run_line;
		// Ten million milliseconds is over two and a half hours, beyond the gap at which a full
		// date is written, so the first stamped line of a test starts with a date and not with an
		// offset.
		fake_now += 10000000;
		ran.clear();
		key[KEY_REPLAYING] = 0;
		key[KEY_HEADER_DUE] = 0;
	}
	// history_path holds memory from strdup, so it is freed here. A test that swaps the path must
	// free the old one and leave another heap string, or NULL, in its place.
	void TearDown() override
	{
		history_lock();
		if (cmd_out_file) fclose(cmd_out_file);
		cmd_out_file = NULL;
		history_release();
		free(history_path);
		history_path = NULL;
		history_unlock();
		recording_hooks = recording_hooks_default;
	}
	void at(uint32_t dt) { fake_now += dt; }
};

// This is a regular expression and not plain text, so what is joined to it has to escape its own
// dots and plus signs.
const char *DATE = "Time \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n";

// regex_match must cover the whole text, so an extra or missing line fails as surely as a wrong
// one.
void expect_matches(const std::string &text, const std::string &pattern)
{
	EXPECT_TRUE(std::regex_match(text, std::regex(pattern))) << "text:\n" << text << "\npattern:\n" << pattern;
}
} // namespace

TEST_F(Recording, StampsFollowTheElapsedTime)
{
	print_cmd_and_run(0, 0, NULL, NULL, NULL, "Line %d", 1);
	at(1);
	print_cmd_and_run(0, 0, NULL, NULL, NULL, "Line %d", 2);
	at(50);
	print_cmd_and_run(0, 0, NULL, NULL, NULL, "Line %d", 3);
	at(1500);
	print_cmd_and_run(0, 0, NULL, NULL, NULL, "Line %d", 4);
	at(6 * 60 * 1000);
	print_cmd_and_run(0, 0, NULL, NULL, NULL, "Line %d", 5);
	at(20);
	print_cmd_and_run(2, 0, NULL, NULL, NULL, "Line %d", 6);
	at(20);
	print_cmd_and_run(3, 0, NULL, NULL, NULL, "Line %d\n", 7); // a format ending in "\n" leaves an empty line
	expect_matches(slurp(path), std::string(DATE) +
	                                "Line 1\nLine 2\nTime \\+0\\.050 s\nLine 3\nTime \\+1\\.50 s\n"
	                                "Line 4\n" +
	                                DATE + "Line 5\nLine 6\n" + DATE + "Line 7\n\n");
	EXPECT_TRUE(ran.empty());
}

TEST_F(Recording, InlinePointsThenAnEmptyLine)
{
	print_cmd_and_run(0, 0, NULL, NULL, NULL, "Start");
	for (int i = 0; i < 3; i++)
	{
		at(10);
		print_cmd_and_run(1, 0, NULL, NULL, NULL, "Point %d ", i);
	}
	at(120);
	print_cmd_and_run(0, 0, NULL, NULL, NULL, "End");
	expect_matches(slurp(path), std::string(DATE) +
	                                "Start\nPoint 0 T\\+0\\.010s\nPoint 1 T\\+0\\.010s\nPoint 2 T\\+0\\.010s\n\n"
	                                "Time \\+0\\.12 s\nEnd\n");
}

TEST_F(Recording, HeaderWhenDue)
{
	print_cmd_and_run(0, 0, NULL, NULL, NULL, "Before");
	// opening a file forgets the history and asks for a header
	history_lock();
	fclose(cmd_out_file);
	cmd_out_file = NULL;
	history_unlock();
	key[KEY_HEADER_DUE] = 1;
	at(30);
	// Thirty milliseconds would normally give an offset. A header that is due brings the version
	// line and a full date instead, and begins the file anew, which is why "Before" is not in the
	// expected text. The flag is cleared once the header is written.
	print_cmd_and_run(0, 0, NULL, NULL, NULL, "Open \"%s\"", "a.wav");
	EXPECT_EQ(key[KEY_HEADER_DUE].load(), 0);
	expect_matches(slurp(path), std::string("Glimmerquill Archive v1\\.2\\.3\n") + DATE + "\nOpen \"a\\.wav\"\n");
}

// The first argument -1 runs a line without recording it, and KEY_REPLAYING does the same for
// lines that would otherwise be recorded. "Not run" passes 0 as second argument, so during a
// replay it leaves no trace at all.
TEST_F(Recording, RunsWithoutRecording)
{
	int redraw = 0;
	print_cmd_and_run(-1, 1, NULL, NULL, &redraw, "Invert");
	EXPECT_FALSE(exists(path));
	key[KEY_REPLAYING] = 1;
	print_cmd_and_run(0, 1, NULL, NULL, NULL, "Flip %s", "horizontal");
	print_cmd_and_run(0, 0, NULL, NULL, NULL, "Not run");
	key[KEY_REPLAYING] = 0;
	EXPECT_FALSE(exists(path));
	EXPECT_EQ(ran, (std::vector<std::string>{"Invert", "Flip horizontal"}));
	EXPECT_EQ(redraw, 1);

	print_cmd_and_run(2, 1, NULL, NULL, NULL, "Both");
	// An exact match shows that the earlier calls left nothing behind, not even a stamp.
	EXPECT_EQ(slurp(path), "Both\n");
	EXPECT_EQ(ran.back(), "Both");
}

TEST_F(Recording, UnwritableHistoryIsSaidOnceAndTheLinesStillRun)
{
	free(history_path);
	std::string bad = dir + "/missing/history.gqa";
	// The parent folder does not exist, so opening fails with the error quoted below. TearDown
	// frees this new string.
	history_path = strdup(bad.c_str());
	testing::internal::CaptureStderr();
	print_cmd_and_run(0, 1, NULL, NULL, NULL, "Line 1");
	print_cmd_and_run(0, 1, NULL, NULL, NULL, "Line 2");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "The running history " + bad +
	                                                      " cannot be written (No such file or directory): this "
	                                                      "session is not being recorded\n");
	EXPECT_EQ(ran, (std::vector<std::string>{"Line 1", "Line 2"}));
}

// A folder or a pipe in the history's place: the rewrite leaves it alone without waiting on it, and the session is
// recorded in a side history of this process beside it, which is said once, with what was in the way.
TEST_F(Recording, AFolderOrAPipeAsTheHistoryIsNamedAndTheSessionGoesBesideIt)
{
	const std::string side = dir + "/history-" + std::to_string(getpid()) + ".gqa";
	for (const char *kind : {"folder", "pipe"})
	{
		ASSERT_EQ(kind[0] == 'f' ? mkdir(path.c_str(), 0755) : mkfifo(path.c_str(), 0600), 0);
		testing::internal::CaptureStderr();
		update_history_file();
		print_cmd_and_run(2, 1, NULL, NULL, NULL, "Line 1");
		print_cmd_and_run(2, 1, NULL, NULL, NULL, "Line 2");
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(err.find("is a " + std::string(kind) + " and cannot be loaded"), std::string::npos) << err;
		EXPECT_NE(err.find("The running history " + path + " cannot be written (it is a " + kind +
		                   "): this session is recorded in " + side + "\n"),
		          std::string::npos)
		    << err;
		// The first and last places are the same only if the message occurs once.
		EXPECT_EQ(err.find("cannot be written"), err.rfind("cannot be written")) << err;
		const std::string recorded = slurp(side);
		// The first line of the side history is skipped, and what follows must be just the two
		// commands without stamps.
		EXPECT_EQ(recorded.substr(recorded.find('\n') + 1), "Line 1\nLine 2\n");
		// Puts the recorder back as for a new session, so that the pipe round starts with no open
		// stream, the plain path and its message not yet said.
		history_lock();
		fclose(cmd_out_file);
		cmd_out_file = NULL;
		history_release();
		free(history_path);
		history_path = strdup(path.c_str());
		history_said_forget(); // the next session's
		history_unlock();
		unlink(side.c_str());
		// The name must be free again for the next round. A folder needs rmdir and a pipe needs
		// unlink.
		ASSERT_EQ(kind[0] == 'f' ? rmdir(path.c_str()) : unlink(path.c_str()), 0);
	}
	EXPECT_EQ(ran, (std::vector<std::string>{"Line 1", "Line 2", "Line 1", "Line 2"}));
}

// Writes that fail (a full disk, here a file size limit) are said once, and the lines still run; what a failed
// write left of a line is taken back.
TEST_F(Recording, FailingWritesAreSaidOnce)
{
	int err[2];
	ASSERT_EQ(pipe(err), 0);
	// A lowered hard limit cannot be raised again by an ordinary process, so it is set in a child
	// and the test process keeps its own.
	const pid_t pid = fork();
	if (pid == 0)
	{
		// what it says goes through the pipe, which the limit does not bound
		struct rlimit lim = {64, 64};
		// Going over the limit raises SIGXFSZ, which would end the child. Once it is ignored, the
		// write fails with an error the recorder can report.
		signal(SIGXFSZ, SIG_IGN);
		if (setrlimit(RLIMIT_FSIZE, &lim) != 0 || dup2(err[1], 2) != 2) _exit(2);
		// Each line is 24 bytes with its newline. Two make 48, and the third would reach 72, past
		// the limit of 64, so only 16 bytes of it fit.
		for (int i = 0; i < 6; i++) print_cmd_and_run(2, 1, NULL, NULL, NULL, "A line of some length %d", i);
		// _exit leaves without running the parent's test teardown in the child. The code tells a
		// failed setup (2) from lines that did not run (3).
		_exit(ran.size() == 6 ? 0 : 3);
	}
	// The parent must close its own writing end, or the read loop below would never see the end of
	// the pipe.
	close(err[1]);
	std::string said;
	char buf[512];
	for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) said.append(buf, (size_t)n);
	close(err[0]);
	int status = -1;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	EXPECT_EQ(status, 0);
	EXPECT_EQ(said, "The running history " + path +
	                    " cannot be written (File too large): this session is not being recorded\n");
	// the line cut by the limit is taken back: the history holds whole lines
	EXPECT_EQ(slurp(path), "A line of some length 0\nA line of some length 1\n");
}

TEST_F(Recording, DefaultInterpreterSaysOnce)
{
	recording_hooks.run_line = recording_hooks_default.run_line;
	testing::internal::CaptureStderr();
	print_cmd_and_run(-1, 1, NULL, NULL, NULL, "A");
	print_cmd_and_run(-1, 1, NULL, NULL, NULL, "B");
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("no command interpreter"), std::string::npos);
	EXPECT_EQ(err.find("no command interpreter"), err.rfind("no command interpreter"));
}

TEST_F(Recording, RewriteKeepsDataLinesAndDropsLongLines)
{
	const std::string long_line(3000, 'x');
	// 600000 words at five characters each are 3000000, and the "z" makes the line one longer. The
	// whole line must be kept, though it is far longer than the 3000 characters dropped before it,
	// because it follows a Base85 heading.
	const std::string data = std::string(3000000, 'y') + "z";
	spit(path, "Glimmerquill Archive v1.2.3\nA 1\n" + long_line + "\nBase85 600000 words\n" + data + "\n   \nB\n" +
	               std::string(2049, 'c') + "\n");
	testing::internal::CaptureStderr();
	update_history_file();
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: line in file history.gqa exceeds allowed length\n");
	// The 3000 character line is gone and the one of 2049 is kept. The line of blanks has become
	// empty, and a newline has been added at the end.
	const std::string expect = "Glimmerquill Archive v1.2.3\nA 1\nBase85 600000 words\n" + data + "\n\nB\n" +
	                           std::string(2049, 'c') + "\n\n";
	// Compared with == so that a failure prints the two sizes and not three megabytes of text.
	EXPECT_TRUE(slurp(path) == expect) << slurp(path).size() << " bytes instead of " << expect.size();
	EXPECT_FALSE(exists(dir + "/history_.gqa"));

	// the history is open for appending, and a second rewrite changes nothing
	print_cmd_and_run(2, 0, NULL, NULL, NULL, "C");
	update_history_file();
	EXPECT_TRUE(slurp(path) == expect + "C\n\n");
}

TEST_F(Recording, RewriteOfCutDataAndEmptyFiles)
{
	// Two words need ten characters, so seven or none count as cut data and are kept with a
	// warning. A newline is added at the end unless the text already ends in an empty line: "A"
	// becomes "A\n", but "A\n\n" stays as it is.
	struct
	{
		const char *in, *out, *warning;
	} cases[] = {
	    {"A\nBase85 2 words\n%%%%%%%", "A\nBase85 2 words\n%%%%%%%\n",
	     "Warning: Base85 data in file history.gqa ended unexpectedly\n"},
	    {"A\nBase85 2 words\n", "A\nBase85 2 words\n\n",
	     "Warning: Base85 data in file history.gqa ended unexpectedly\n"},
	    {"", "\n", ""},
	    {"A\n\n", "A\n\n", ""},
	    {"A", "A\n", ""},
	};
	for (auto &c : cases)
	{
		spit(path, c.in);
		testing::internal::CaptureStderr();
		update_history_file();
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << c.in;
		EXPECT_EQ(slurp(path), c.out) << c.in;
	}
	// no history: nothing happens
	history_lock();
	// The last round left the history open for appending. It is closed so that the NULL check at
	// the end shows that the rewrite opened nothing.
	fclose(cmd_out_file);
	cmd_out_file = NULL;
	history_unlock();
	remove(path.c_str());
	update_history_file();
	EXPECT_FALSE(exists(path));
	EXPECT_EQ(cmd_out_file, nullptr);
}

TEST_F(Recording, TwoThreadsWriteWholeLines)
{
	// The fake clock would stand still here, so the real one is used and stamps fall where they
	// may.
	recording_hooks.ticks = recording_hooks_default.ticks;
	const int N = 2000;
	auto record = [](int t)
	{
		for (int i = 0; i < N; i++)
			print_cmd_and_run(i % 3 == 2 ? 1 : 0, 0, NULL, NULL, NULL, "Thread %d line %d ", t, i);
	};
	std::thread a(record, 0), b(record, 1);
	a.join();
	b.join();

	std::istringstream in(slurp(path));
	std::string line;
	int count[2] = {0, 0};
	// Every third line of a thread is an inline point with an offset at its end, and the others
	// end after the space. Two lines mixed together match neither pattern, and a lost one shows in
	// the counts.
	const std::regex point("Thread ([01]) line (\\d+) (T\\+\\d+\\.\\d{3}s|Time .*)?");
	const std::regex stamp("Time .*");
	while (std::getline(in, line))
	{
		std::smatch m;
		if (std::regex_match(line, m, point))
			count[m[1].str()[0] - '0']++;
		else
			EXPECT_TRUE(line.empty() || std::regex_match(line, stamp)) << line;
	}
	EXPECT_EQ(count[0], N);
	EXPECT_EQ(count[1], N);
}

TEST(RecordingFiles, FileSize)
{
	std::string p = vn_test_tmpdir("filesize") + "/f";
	spit(p, "12345");
	FILE *f = fopen(p.c_str(), "r");
	fgetc(f);
	EXPECT_EQ(file_size(f), 5);
	// One character was read before the call, yet the next one is '1' again: file_size leaves the
	// stream at its start, not where it was.
	EXPECT_EQ(fgetc(f), '1');
	fclose(f);
	EXPECT_EQ(file_size(NULL), -1);
}
