// File choosers' filter lists, scripted answers, message boxes without a display, xdg-open and the core and processor
// counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/test_env.h"
#include "tests/support/test_files.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/platform/dialog_script.h"
#include "vantorlib/platform/file_chooser.h"
#include "vantorlib/platform/message_box.h"
#include "vantorlib/platform/system_info.h"
#include "vantorlib/platform/system_open.h"
#include "support/wait.h"

namespace
{
// Descriptions and pattern lists alternate, each ended by the byte 1, and the patterns within a
// list are separated by semicolons.
const char import_filters[] =
    "All supported image and sound formats (GQA, TIFF, PNG, JPEG, BMP, MP3, WAVE, AIFF, FLAC, OGG...)\x01"
    "*.gqa;*.bmp;*.exr;*.hdr;*.gif;*.jpg;*.jpeg;*.png;*.psd;*.tga;*.tif;*.tiff;*.mp3;*.ogg;*.wav;*.flac;*.aif;"
    "*.aiff;*.aifc\x01"
    "Glimmerquill Archive (GQA)\x01*.gqa\x01"
    "All files\x01*.*\x01";

// Scripted answers for the length of one test.
struct script_scope
{
	std::string path;
	explicit script_scope(const std::string &answers)
	{
		// The file is written and the variable set before the reset, so the dialogs that follow
		// start from this script's first answer. The destructor likewise removes the variable
		// before its reset.
		path = vn_test_write_file(vn_test_tmpdir("script"), "answers.txt", answers);
		setenv("GLIMMERQUILL_DIALOG_SCRIPT", path.c_str(), 1);
		vn_dialog_script_reset();
	}
	~script_scope()
	{
		unsetenv("GLIMMERQUILL_DIALOG_SCRIPT");
		vn_dialog_script_reset();
	}
};
} // namespace

TEST(FileFilters, ImportListAllowsItsNineteenExtensionsAndAllFilesAddsNone)
{
	std::vector<vn_file_filter_t> pairs = vn_filter_list_parse(import_filters);
	ASSERT_EQ(pairs.size(), 3u);
	EXPECT_EQ(pairs[0].extensions.size(), 19u);
	EXPECT_EQ(pairs[0].extensions[0], "gqa");
	EXPECT_EQ(pairs[0].extensions[18], "aifc");
	EXPECT_EQ(pairs[1].description, "Glimmerquill Archive (GQA)");
	EXPECT_TRUE(pairs[2].extensions.empty());                         // "*.*"
	// The combined list is 19 + 1 and keeps duplicates; "*.*" contributes nothing.
	EXPECT_EQ(vn_filter_list_extensions(import_filters).size(), 20u); // gqa repeats
	EXPECT_TRUE(vn_filter_list_extensions("All files\x01*.*\x01").empty());
	EXPECT_TRUE(vn_filter_list_extensions(NULL).empty());
	// A description without a pattern list still makes a filter.
	EXPECT_EQ(vn_filter_list_parse("Only a description").size(), 1u);
}

TEST(FileFilters, SaveNamesGainTheExtensionOnlyWhenTheyHaveNone)
{
	struct
	{
		const char *path, *ext, *expected;
	} cases[] = {
	    {"/t/song", "wav", "/t/song.wav"},
	    {"/t/song.flac", "wav", "/t/song.flac"},
	    {"/t.d/song", "wav", "/t.d/song.wav"},
	    {"/t/.hidden", "gqa", "/t/.hidden.gqa"},
	    {"/t/song", "", "/t/song"},
	    {"song", "png", "song.png"},
	};
	// Only a dot inside the last path component counts, so "/t.d/song" gains the extension, and so
	// does ".hidden", whose one dot leads the name. An empty extension adds nothing.
	for (auto &c : cases) EXPECT_EQ(vn_path_with_extension(c.path, c.ext), c.expected) << c.path;
}

TEST(DialogScript, AnswersInOrderAndLogsTheQuestions)
{
	std::string dir = vn_test_tmpdir("chooser");
	std::string existing = vn_test_write_file(dir, "taken.png", "x");
	// Six answers for five calls that find one: the save to "taken" uses two, the path and then
	// "no" to the replace question, which leaves "yes" for the first yes/no box.
	script_scope script(dir + "/a.wav\ncancel\n" + dir + "/new\n" + dir + "/taken\nno\nyes\n");

	char *open = vn_file_chooser(0, import_filters, NULL);
	ASSERT_TRUE(open);
	EXPECT_EQ(std::string(open), dir + "/a.wav");
	free(open);
	EXPECT_EQ(vn_file_chooser(0, import_filters, NULL), nullptr); // "cancel"

	// The extension of the save filter is added to the scripted "new".
	char *save = vn_file_chooser(1, "PNG\x01*.png\x01", NULL);
	ASSERT_TRUE(save);
	EXPECT_EQ(std::string(save), dir + "/new.png");
	free(save);
	// taken.png exists: the replace question is answered "no", so nothing is chosen
	EXPECT_EQ(vn_file_chooser(1, "PNG\x01*.png\x01", NULL), nullptr);
	EXPECT_EQ(vn_message_box_yesno("Really?", "Question"), 1);
	EXPECT_EQ(vn_message_box_yesno("Again?", "Question"), -1); // the script has no answer left
}

TEST(DialogScript, NoDisplayAndNoScriptCancels)
{
	const char *display = getenv("DISPLAY");
	// Copied before unsetenv, which may invalidate the pointer getenv returned.
	std::string saved = display ? display : "";
	unsetenv("DISPLAY");
	unsetenv("WAYLAND_DISPLAY");
	EXPECT_EQ(vn_file_chooser(0, import_filters, NULL), nullptr);
	EXPECT_EQ(vn_message_box_yesno("Save?", "Quit"), -1);
	EXPECT_EQ(vn_message_box("text", "title", 1), -1);
	if (display) setenv("DISPLAY", saved.c_str(), 1);
}

TEST(SystemOpen, TheTargetReachesXdgOpenAsOneArgument)
{
	std::string dir = vn_test_tmpdir("xdgopen");
	std::string out = dir + "/args.txt";
	std::string fake = vn_test_write_file(dir, "xdg-open",
	                                      "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + out + ".part\"\nmv \"" +
	                                          out + ".part\" \"" + out + "\"\n");
	chmod(fake.c_str(), 0755);
	std::string old_path = getenv("PATH") ? getenv("PATH") : "";
	// The folder goes first in PATH, so this script is found before a real xdg-open.
	setenv("PATH", (dir + ":" + old_path).c_str(), 1);

	struct
	{
		// The leading 1 shows that spaces, semicolons and shell syntax were neither split nor run.
		// "-h" becomes "./-h" so that it cannot be read as an option.
		const char *target, *expected;
	} cases[] = {{"a b;c", "1\na b;c\n"}, {"$(touch x) `y`", "1\n$(touch x) `y`\n"}, {"-h", "1\n./-h\n"}};
	for (auto &c : cases)
	{
		// Without this the wait would be satisfied at once by the previous case's output.
		remove(out.c_str());
		ASSERT_EQ(vn_system_open(c.target), 0);
		vn_wait_sleeping(
		    "the opener to write " + out, [&]() { return vn_test_file_exists(out); }, nullptr, 10);
		EXPECT_EQ(vn_test_read_file(out), c.expected) << c.target;
	}
	setenv("PATH", old_path.c_str(), 1);
	EXPECT_EQ(vn_spawn_detached("no-such-program-here", "x"), -1);
}

TEST(SystemInfo, PhysicalCoresCountDistinctCoresOfEachPackage)
{
	const char two_packages_with_hyperthreads[] = "processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\n\n"
	                                              "processor\t: 1\nphysical id\t: 0\ncore id\t\t: 0\n\n"
	                                              "processor\t: 2\nphysical id\t: 0\ncore id\t\t: 1\n\n"
	                                              "processor\t: 3\nphysical id\t: 1\ncore id\t\t: 0\n";
	// Distinct pairs of package and core are counted: (0,0) appears twice, then (0,1) and (1,0),
	// which makes 3. Text without core ids gives 0.
	EXPECT_EQ(vn_count_cpuinfo_cores(two_packages_with_hyperthreads), 3);
	EXPECT_EQ(vn_count_cpuinfo_cores("processor\t: 0\nmodel name\t: x\n"), 0);
	EXPECT_GE(vn_physical_core_count(), 1);
	char dir[4096];
	ASSERT_TRUE(vn_executable_dir(dir, sizeof(dir)));
	EXPECT_EQ(dir[0], '/');
}

// The processors usable are those the affinity mask leaves (as taskset sets it), not all the machine's, and a pool
// of workers takes no more cores than those.
TEST(SystemInfo, UsableProcessorsFollowTheAffinity)
{
	cpu_set_t all, one;
	ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
	// A quota of 0 or less stands for no limit; otherwise the smaller of the quota and the
	// affinity count applies.
	const int quota = cgroup_cpu_quota(), usable = quota > 0 ? std::min(quota, CPU_COUNT(&all)) : CPU_COUNT(&all);
	EXPECT_EQ(vn_usable_cpu_count(), usable);
	EXPECT_EQ(vn_worker_core_count(), std::min(vn_physical_core_count(), usable));
	// Processor 0 may be missing from the mask, so the first one present is looked up.
	int first = 0;
	while (!CPU_ISSET(first, &all)) first++;
	CPU_ZERO(&one);
	CPU_SET(first, &one);
	ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
	EXPECT_EQ(vn_usable_cpu_count(), 1);
	EXPECT_EQ(vn_worker_core_count(), 1);
	// Restores the mask, which would otherwise hold later tests to one processor.
	ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

// In a cgroup whose CPU quota is 1.5 processors (made under this process's own, where the machine allows it) a
// process of many processors in its affinity takes 2.
TEST(SystemInfo, UsableProcessorsFollowTheCgroupsQuota)
{
	cpu_set_t all;
	ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
	if (CPU_COUNT(&all) < 3) GTEST_SKIP() << "fewer than 3 processors: a quota of 2 would not show";
	bool v2 = false;
	const std::string parent = vn_test_own_cgroup("cpu", &v2);
	if (parent.empty()) GTEST_SKIP() << "no cpu cgroup controller is mounted";
	const std::string cg = parent + "/gq_cpu_" + std::to_string(getpid());
	if (mkdir(cg.c_str(), 0755) != 0)
		GTEST_SKIP() << "a cgroup cannot be made under " << parent << ": " << strerror(errno);
	// Removes the group on every way out, including the skips below. A cgroup can be removed only
	// once no process is in it, so the child has to be waited for first.
	struct remove_cgroup
	{
		const std::string &path;
		~remove_cgroup() { rmdir(path.c_str()); }
	} remove_at_end{cg};
	auto put = [&](const char *name, const char *text)
	{
		FILE *f = fopen((cg + "/" + name).c_str(), "w");
		const bool ok = f && fputs(text, f) >= 0;
		// The stream is buffered, so the kernel may refuse the value only when fclose flushes it;
		// its result therefore counts too.
		return f && fclose(f) == 0 && ok;
	};
	// Version 2 takes quota and period in one file, version 1 in two. 150000 of every 100000
	// microseconds is 1.5 processors, which is rounded up to 2.
	const bool set = v2 ? put("cpu.max", "150000 100000\n")
	                    : put("cpu.cfs_period_us", "100000\n") && put("cpu.cfs_quota_us", "150000\n");
	if (!set) GTEST_SKIP() << "the CPU quota of " << cg << " cannot be set";
	const std::string procs = cg + "/cgroup.procs";
	// A child joins the group, so the quota does not slow the test program itself. It leaves with
	// _exit to skip the exit handlers inherited from the parent. Status 126 means it could not
	// join, 1 that the counts were wrong.
	const pid_t pid = fork();
	if (pid == 0)
	{
		FILE *f = fopen(procs.c_str(), "w");
		if (f == NULL || fprintf(f, "%d\n", (int)getpid()) < 0 || fclose(f) != 0) _exit(126);
		_exit(vn_usable_cpu_count() == 2 && vn_worker_core_count() <= 2 ? 0 : 1);
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status)) << status;
	if (WEXITSTATUS(status) == 126) GTEST_SKIP() << "a process cannot be moved into " << cg;
	EXPECT_EQ(WEXITSTATUS(status), 0) << "the quota's 2 processors not taken";
}
