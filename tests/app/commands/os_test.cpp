// The editor's operating-system hooks: path edits, wrfopen, start-up's arguments, resources folder and log.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/commands/os.h"
#include "tests/support/test_env.h"
#include "tests/support/test_files.h"

TEST(OsPaths, RemoveFilenameAndCdDotdotEditInPlace)
{
	// Both calls find the last slash or backslash. remove_filename keeps that separator and
	// cd_dotdot drops it too, so "/a" gives "/" and "", and a name with no separator gives an
	// empty string from both.
	struct
	{
		const char *in, *no_name, *up;
	} cases[] = {
	    {"/Applications/X.app/Contents/MacOS/X", "/Applications/X.app/Contents/MacOS/",
	     "/Applications/X.app/Contents/MacOS"},
	    {"song.wav", "", ""},
	    {"C:\\music\\a.wav", "C:\\music\\", "C:\\music"},
	    {"/a/b/", "/a/b/", "/a/b"},
	    {"/a", "/", ""},
	    {"", "", ""},
	};
	for (auto &c : cases)
	{
		// Each call overwrites its argument, so each one gets its own copy of the input.
		char a[256], b[256];
		strcpy(a, c.in);
		strcpy(b, c.in);
		remove_filename(a);
		cd_dotdot(b);
		EXPECT_STREQ(a, c.no_name) << c.in;
		EXPECT_STREQ(b, c.up) << c.in;
	}
}

TEST(OsPaths, WrfopenResolvesRelativePathsAgainstRespath)
{
	std::string dir = vn_test_tmpdir("respath");
	ASSERT_EQ(mkdir((dir + "/gfx").c_str(), 0755), 0);
	vn_test_write_file(dir + "/gfx", "palette.png", "palette");
	// respath is a global, so the old pointer is kept and put back for the tests that follow.
	char *saved = respath;
	respath = strdup(dir.c_str());
	FILE *f = wrfopen("gfx/palette.png", "rb");
	ASSERT_TRUE(f);
	char buf[16] = {};
	// Sixteen bytes are asked for and the seven of "palette" come back, which shows that the right
	// file was opened.
	EXPECT_EQ(fread(buf, 1, sizeof(buf), f), 7u);
	fclose(f);
	EXPECT_EQ(wrfopen("gfx/missing.png", "rb"), nullptr);
	std::string too_long(PATH_MAX + 10, 'a');
	EXPECT_EQ(wrfopen(too_long.c_str(), "rb"), nullptr);
	f = wrfopen((dir + "/gfx/palette.png").c_str(), "rb"); // absolute: as it is
	ASSERT_TRUE(f);
	fclose(f);
	free(respath);
	respath = saved;
}

TEST(OsInit, ArgumentsBecomeAbsoluteBeforeEnteringTheResourcesFolder)
{
	// os_init changes the working folder of the whole process, so the test notes where it began
	// and returns there at the end.
	char start[PATH_MAX];
	ASSERT_TRUE(getcwd(start, sizeof(start)));
	std::string res = vn_test_tmpdir("resources");
	std::string work = vn_test_tmpdir("work");
	ASSERT_EQ(chdir(work.c_str()), 0);
	setenv("GLIMMERQUILL_RESOURCES", res.c_str(), 1);

	char a0[] = "glimmerquill", a1[] = "--script", a2[] = "run.gqa", a3[] = "/abs/song.wav";
	char *argv[] = {a0, a1, a2, a3, NULL};
	os_init(4, argv);
	char now[PATH_MAX];
	ASSERT_TRUE(getcwd(now, sizeof(now)));
	EXPECT_EQ(std::string(now), res);
	EXPECT_STREQ(argv[1], "--script");
	// The relative name has to be joined to the starting folder. After the move into the resources
	// folder it would mean a file in there instead.
	EXPECT_EQ(std::string(argv[2]), work + "/run.gqa");
	EXPECT_STREQ(argv[3], "/abs/song.wav");
	EXPECT_STREQ(respath, ".");
	// The log file opened in the data folder starts with the version
	std::string log = vn_test_read_file(std::string(getenv("XDG_DATA_HOME")) + "/Glimmerquill/logfile.txt");
	// rfind with position 0 can match only at the start, so this is a prefix test.
	EXPECT_EQ(log.rfind(GLIMMERQUILL_VERSION "\n\nOutput log\n\n", 0), 0u) << log;

	free(argv[2]); // os_init's absolute copy
	unsetenv("GLIMMERQUILL_RESOURCES");
	ASSERT_EQ(chdir(start), 0);
}
