#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "fs_test_helpers.h"
#include <sys/wait.h>

#include "vantorlib/core/log.h"
#include "vantorlib/files/files.h"

static int count_entries(const std::string &dir)
{
	DIR *d = opendir(dir.c_str());
	int n = 0;
	while (d && readdir(d)) n++;
	if (d) closedir(d);
	return n - 2;
}

TEST(Files, FopenMkdirsCreatesMissingFolders)
{
	std::string tmp = fs_scratch("mkdirs");
	std::string path = tmp + "/x/y/z.txt";
	FILE *f = fopen_mkdirs(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fputs("hi", f);
	fclose(f);
	EXPECT_EQ(fs_read(path), "hi");
	EXPECT_EQ(check_dir_exists((tmp + "/x/y").c_str()), 1);
	EXPECT_EQ(fopen_mkdirs(NULL, "wb"), nullptr);
}

TEST(Files, CreateDirRecursive)
{
	std::string tmp = fs_scratch("mkdir");
	std::string deep = tmp + "/a/b//c/";
	EXPECT_EQ(create_dir_recursive(deep.c_str()), 0);
	EXPECT_EQ(check_dir_exists((tmp + "/a/b/c").c_str()), 1);
	EXPECT_EQ(create_dir_recursive(deep.c_str()), 0); // exists
	EXPECT_EQ(create_dir_recursive(NULL), -1);
	EXPECT_EQ(create_dir_recursive(""), -1);

	// Through a regular file it cannot succeed
	fs_write(tmp + "/file", "x");
	EXPECT_EQ(create_dir_recursive((tmp + "/file/sub/dir").c_str()), -1);

	// Overlong paths are refused before anything is created
	std::string longpath = tmp + "/" + std::string(5000, 'n');
	EXPECT_EQ(create_dir_recursive(longpath.c_str()), -1);
	EXPECT_EQ(create_dirs_for_file((tmp + "/q/r/file.txt").c_str()), 0);
	EXPECT_EQ(check_dir_exists((tmp + "/q/r").c_str()), 1);
}

TEST(Files, ExistenceAndSize)
{
	std::string tmp = fs_scratch("exist");
	fs_write(tmp + "/f", std::string(1234, 'z'));
	EXPECT_EQ(get_file_size((tmp + "/f").c_str()), 1234u);
	EXPECT_EQ(get_file_size((tmp + "/missing").c_str()), 0u);
	EXPECT_EQ(get_file_size(tmp.c_str()), 0u); // a folder
	EXPECT_EQ(check_file_is_readable((tmp + "/f").c_str()), 1);
	EXPECT_EQ(check_file_is_readable((tmp + "/missing").c_str()), 0);
	EXPECT_EQ(check_dir_exists(tmp.c_str()), 1);
	EXPECT_EQ(check_dir_exists((tmp + "/f").c_str()), 0);
	EXPECT_EQ(check_file_is_readable(NULL), 0);
}

// What is not a regular file is named without being opened; a pipe nobody writes to is readable at once.
TEST(Files, KindsThatAreNotRegularFiles)
{
	std::string tmp = fs_scratch("kinds");
	fs_write(tmp + "/f", "x");
	ASSERT_EQ(mkfifo((tmp + "/p").c_str(), 0600), 0);
	const struct
	{
		std::string path;
		const char *kind; // NULL: a regular file, or nothing there
	} cases[] = {{tmp + "/f", NULL},
	             {tmp + "/missing", NULL},
	             {tmp, "a folder"},
	             {tmp + "/p", "a pipe"},
	             {"/dev/zero", "a device"}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.path);
		const char *kind = file_kind_not_regular(c.path.c_str());
		EXPECT_STREQ(kind, c.kind);
	}
	EXPECT_EQ(file_kind_not_regular(NULL), nullptr);
	EXPECT_EQ(check_file_is_readable((tmp + "/p").c_str()), 1);
}

TEST(Files, SaveStrings)
{
	std::string tmp = fs_scratch("savestr");
	std::string p = tmp + "/sub/s.txt";
	EXPECT_EQ(save_string_to_file(p.c_str(), "wb", "first"), 1);
	EXPECT_EQ(save_string_to_file(p.c_str(), "ab", "+more"), 1);
	EXPECT_EQ(fs_read(p), "first+more");
	EXPECT_EQ(save_string_to_file(p.c_str(), "wb", NULL), 0);
	EXPECT_EQ(fs_read(p), "first+more");

	char l1[] = "one", l2[] = "two";
	char *lines[] = {l1, l2};
	EXPECT_EQ(save_string_array_to_file(p.c_str(), "wb", lines, 2), 1);
	EXPECT_EQ(fs_read(p), "one\ntwo\n");
	EXPECT_EQ(save_string_array_to_file(p.c_str(), "wb", NULL, 2), 0);

	// A folder cannot be opened for writing
	EXPECT_EQ(save_string_to_file(tmp.c_str(), "wb", "x"), 0);
	// Nothing is left behind in the folder but the saved file
	EXPECT_EQ(count_entries(tmp + "/sub"), 1);
}

// A full disk reports failure instead of success
TEST(Files, SaveToFullDeviceFails)
{
	if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
	EXPECT_EQ(save_string_to_file("/dev/full", "wb", "data"), 0);
	char l[] = "line";
	char *lines[] = {l};
	EXPECT_EQ(save_string_array_to_file("/dev/full", "wb", lines, 1), 0);
	EXPECT_EQ(vn_save_file_atomic("/dev/full", "abc", 3), 0);
	EXPECT_EQ(save_string_to_file("/dev/full", "ab", "data"), 0);
}

// A save that fails part-way leaves the existing file as it was and no temporary file behind
TEST(Files, FailedSaveKeepsTheOldFile)
{
	std::string tmp = fs_scratch("keepold");
	std::string p = tmp + "/doc.txt";
	fs_write(p, "old content");

	// Writes beyond 16 bytes fail (EFBIG) while the limit holds
	struct rlimit old_lim;
	getrlimit(RLIMIT_FSIZE, &old_lim);
	void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
	struct rlimit lim = old_lim;
	lim.rlim_cur = 16;
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
	int r = save_string_to_file(p.c_str(), "wb", std::string(1000, 'n').c_str());
	setrlimit(RLIMIT_FSIZE, &old_lim);
	signal(SIGXFSZ, old_handler);

	EXPECT_EQ(r, 0);
	EXPECT_EQ(fs_read(p), "old content");
	EXPECT_EQ(count_entries(tmp), 1);
}

TEST(Files, SaveKeepsModeAndWritesThroughSymlinks)
{
	std::string tmp = fs_scratch("savemode");
	std::string target = tmp + "/real.txt", link = tmp + "/link.txt";
	fs_write(target, "v1");
	chmod(target.c_str(), 0640);
	ASSERT_EQ(create_symlink(target.c_str(), link.c_str()), 0);

	EXPECT_EQ(vn_save_file_atomic(link.c_str(), "v2", 2), 1);
	struct stat st;
	ASSERT_EQ(lstat(link.c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	EXPECT_EQ(fs_read(target), "v2");
	ASSERT_EQ(stat(target.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0640u);
	EXPECT_EQ(count_entries(tmp), 2);
}

// The streaming saver: written piece by piece, renamed over the target only when everything succeeded
TEST(Files, StreamingSaveReplacesOnlyOnSuccess)
{
	std::string tmp = fs_scratch("savestream");
	std::string target = tmp + "/real.bin", link = tmp + "/link.bin";
	fs_write(target, "old");
	chmod(target.c_str(), 0600);
	ASSERT_EQ(create_symlink(target.c_str(), link.c_str()), 0);

	char *part = NULL;
	FILE *f = vn_save_stream_open(link.c_str(), &part, NULL);
	ASSERT_NE(f, nullptr);
	ASSERT_NE(part, nullptr);
	fputs("new", f);
	EXPECT_EQ(fs_read(target), "old"); // nothing replaced before the close
	EXPECT_EQ(vn_save_stream_close(f, 1, link.c_str(), part, "test"), 1);
	EXPECT_EQ(fs_read(target), "new");
	struct stat st;
	ASSERT_EQ(lstat(link.c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	ASSERT_EQ(stat(target.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);

	// A writer that reports a failure leaves the old file and no temporary file
	f = vn_save_stream_open(target.c_str(), &part, NULL);
	ASSERT_NE(f, nullptr);
	fputs("broken", f);
	testing::internal::CaptureStderr();
	EXPECT_EQ(vn_save_stream_close(f, 0, target.c_str(), part, "test"), 0);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("test() couldn't write file"), std::string::npos);
	EXPECT_EQ(fs_read(target), "new");
	EXPECT_EQ(count_entries(tmp), 2);
}

// A streaming save beside a replacing save in progress (a preferences file saved by its thread while a recording
// streams into the same folder) never opens the other's temporary file: both keep their own bytes.
TEST(Files, StreamingSaveLeavesOtherTemporaryFilesAlone)
{
	const std::string tmp = fs_scratch("savestream_names");
	std::vector<std::string> others;
	for (int n = 0; n < 4096; n += 2) // every other name a save of this process could pick
	{
		others.push_back(tmp + "/.vn-save-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp");
		fs_write(others.back(), "other");
	}
	for (const char *name : {"a.bin", "b.bin"})
	{
		char *part = NULL;
		FILE *f = vn_save_stream_open((tmp + "/" + name).c_str(), &part, NULL);
		ASSERT_NE(f, nullptr);
		fputs(name, f);
		ASSERT_EQ(vn_save_stream_close(f, 1, (tmp + "/" + name).c_str(), part, "test"), 1);
		EXPECT_EQ(fs_read(tmp + "/" + name), name);
	}
	for (const std::string &o : others) ASSERT_EQ(fs_read(o), "other") << o;
}

TEST(Files, CopyMoveRemove)
{
	std::string tmp = fs_scratch("copy");
	std::string a = tmp + "/a", b = tmp + "/b", c = tmp + "/deep/c";
	fs_write(a, std::string("bin\0ary", 7));
	fs_write(b, "keep");

	EXPECT_EQ(copy_file(a.c_str(), b.c_str(), 0), 1);
	EXPECT_EQ(fs_read(b), "keep");
	EXPECT_EQ(copy_file(a.c_str(), b.c_str(), 1), 0);
	EXPECT_EQ(fs_read(b), std::string("bin\0ary", 7));
	EXPECT_EQ(copy_file(a.c_str(), c.c_str(), 0), 0);
	EXPECT_EQ(fs_read(c), std::string("bin\0ary", 7));
	EXPECT_EQ(copy_file((tmp + "/missing").c_str(), (tmp + "/d").c_str(), 1), 1);
	EXPECT_EQ(check_file_is_readable((tmp + "/d").c_str()), 0);

	EXPECT_EQ(move_file(b.c_str(), (tmp + "/moved").c_str()), 0);
	EXPECT_EQ(fs_read(tmp + "/moved"), std::string("bin\0ary", 7));
	EXPECT_EQ(remove_file((tmp + "/moved").c_str()), 0);
	EXPECT_NE(remove_file((tmp + "/moved").c_str()), 0);
	EXPECT_EQ(create_dir((tmp + "/e").c_str()), 0);
	EXPECT_EQ(remove_empty_dir((tmp + "/e").c_str()), 0);
	EXPECT_NE(remove_empty_dir((tmp + "/deep").c_str()), 0); // not empty
}

TEST(Files, AppdataPath)
{
	std::string tmp = fs_scratch("appdata");
	std::string old_xdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
	std::string old_home = getenv("HOME") ? getenv("HOME") : "";

	setenv("XDG_DATA_HOME", (tmp + "/xdg").c_str(), 1);
	char *p = make_appdata_path("Glimmerquill", "config.txt", 1);
	EXPECT_STREQ(p, (tmp + "/xdg/Glimmerquill/config.txt").c_str());
	EXPECT_EQ(check_dir_exists((tmp + "/xdg/Glimmerquill").c_str()), 1);
	free(p);
	p = make_appdata_path("Other", NULL, 0);
	EXPECT_STREQ(p, (tmp + "/xdg/Other").c_str());
	EXPECT_EQ(check_dir_exists((tmp + "/xdg/Other").c_str()), 0);
	free(p);

	// Without XDG_DATA_HOME: ~/.local/share
	unsetenv("XDG_DATA_HOME");
	setenv("HOME", tmp.c_str(), 1);
	p = make_appdata_path("Glimmerquill", "log.txt", 1);
	EXPECT_STREQ(p, (tmp + "/.local/share/Glimmerquill/log.txt").c_str());
	EXPECT_EQ(check_dir_exists((tmp + "/.local/share/Glimmerquill").c_str()), 1);
	free(p);

	std::string longname(5000, 'g');
	EXPECT_EQ(make_appdata_path(longname.c_str(), NULL, 1), nullptr);

	setenv("HOME", old_home.c_str(), 1);
	if (!old_xdg.empty()) setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
}

TEST(Files, VolumeFreeSpace)
{
	std::string tmp = fs_scratch("vol");
	EXPECT_GT(get_volume_free_space(tmp.c_str()), 0);
	EXPECT_GT(get_volume_free_space_gb(tmp.c_str()), 0.);
	EXPECT_EQ(get_volume_free_space((tmp + "/missing").c_str()), -1);
	EXPECT_TRUE(std::isnan(get_volume_free_space_gb((tmp + "/missing").c_str())));
}

TEST(Files, Argv)
{
	// Before main records them, the kernel's copy: the test program itself
	int argc = 0;
	char **argv = get_argv(&argc);
	ASSERT_GE(argc, 1);
	EXPECT_NE(strstr(argv[0], "test_vantorlib_files"), nullptr);
	for (int i = 0; i < argc; i++) free(argv[i]);
	free(argv);

	char a0[] = "glimmerquill", a1[] = "/music/take.wav";
	char *given[] = {a0, a1, NULL};
	vn_set_argv(2, given);
	argv = get_argv(&argc);
	ASSERT_EQ(argc, 2);
	EXPECT_STREQ(argv[1], "/music/take.wav");
	EXPECT_NE(argv[1], a1); // a copy
	for (int i = 0; i < argc; i++) free(argv[i]);
	free(argv);
	vn_set_argv(0, NULL);
}

TEST(Files, DynamicLibraries)
{
	void *lib = dynlib_open("libm.so.6");
	ASSERT_NE(lib, nullptr);
	double (*cosine)(double) = (double (*)(double))dynlib_find_symbol(lib, "cos");
	ASSERT_NE(cosine, nullptr);
	EXPECT_EQ(cosine(0.), 1.);
	EXPECT_EQ(dynlib_find_symbol(lib, "no_such_symbol_here"), nullptr);
	EXPECT_EQ(dynlib_close(&lib), 0);
	EXPECT_EQ(lib, nullptr);
	EXPECT_EQ(dynlib_open("/nonexistent/libnothing.so"), nullptr);
	EXPECT_NE(dynlib_close(&lib), 0);
}

// The pid of a child that has ended and been reaped, and of one that waits until it is killed.
static void ended_and_running_pids(pid_t *dead, pid_t *alive)
{
	*dead = fork();
	if (*dead == 0) _exit(0);
	ASSERT_GT(*dead, 0);
	waitpid(*dead, NULL, 0);
	*alive = fork();
	if (*alive == 0)
	{
		pause();
		_exit(0);
	}
	ASSERT_GT(*alive, 0);
}

// Only the savers' own temporary names left unmodified for long by processes that no longer run here go; a fresh
// one (a save of another pid namespace), a running process's, names of another pattern and the user's files stay.
TEST(Files, StaleSaveTemporariesAreRemoved)
{
	const std::string tmp = fs_scratch("stale_temps");
	pid_t dead = 0, alive = 0;
	ASSERT_NO_FATAL_FAILURE(ended_and_running_pids(&dead, &alive));
	const std::string d = std::to_string(dead), a = std::to_string(alive), me = std::to_string(getpid());
	const std::vector<std::string> gone = {".vn-save-" + d + "-0.tmp", ".vn-save-" + d + "-17.tmp"};
	const std::vector<std::string> kept = {".vn-save-" + a + "-0.tmp",  ".vn-save-" + me + "-3.tmp",
	                                       ".vn-save-" + d + "-1.tmp~", ".vn-save-" + d + ".tmp",
	                                       "vn-save-" + d + "-2.tmp",   "song.wav",
	                                       ".vn-save-x-1.tmp"};
	const struct timeval old_times[2] = {{time(NULL) - VN_SAVE_TEMP_STALE_SECONDS - 60, 0},
	                                     {time(NULL) - VN_SAVE_TEMP_STALE_SECONDS - 60, 0}};
	for (const std::string &n : gone) fs_write(tmp + "/" + n, "cut");
	for (const std::string &n : kept) fs_write(tmp + "/" + n, "keep");
	for (const std::string &n : gone) ASSERT_EQ(utimes((tmp + "/" + n).c_str(), old_times), 0);
	for (const std::string &n : kept) ASSERT_EQ(utimes((tmp + "/" + n).c_str(), old_times), 0);
	const std::string fresh = ".vn-save-" + d + "-5.tmp", locked = ".vn-save-" + d + "-6.tmp";
	fs_write(tmp + "/" + fresh, "keep");
	// one its writer holds a lock on, whatever its pid says here (another pid namespace's)
	fs_write(tmp + "/" + locked, "keep");
	ASSERT_EQ(utimes((tmp + "/" + locked).c_str(), old_times), 0);
	const int held = open((tmp + "/" + locked).c_str(), O_RDONLY | O_CLOEXEC);
	ASSERT_EQ(flock(held, LOCK_EX), 0);
	EXPECT_EQ(vn_save_remove_stale_temps(tmp.c_str()), (int)gone.size());
	EXPECT_EQ(fs_read(tmp + "/" + locked), "keep");
	close(held);
	kill(alive, SIGKILL);
	waitpid(alive, NULL, 0);
	for (const std::string &n : gone) EXPECT_FALSE(check_file_is_readable((tmp + "/" + n).c_str())) << n;
	for (const std::string &n : kept) EXPECT_EQ(fs_read(tmp + "/" + n), "keep") << n;
	EXPECT_EQ(fs_read(tmp + "/" + fresh), "keep");
}

// A process is told by its pid and its start: a pid now held by a process that started at another time is not the
// one that was asked about, an ended pid runs nothing, and with no start known any process with the pid counts.
TEST(Files, ProcessesAreToldByPidAndStart)
{
	pid_t dead = 0, alive = 0;
	ASSERT_NO_FATAL_FAILURE(ended_and_running_pids(&dead, &alive));
	const int64_t start = vn_process_start_ticks(alive);
	ASSERT_GE(start, 0);
	EXPECT_EQ(vn_process_start_ticks(dead), -1);
	EXPECT_GE(start, vn_process_start_ticks(getpid()));
	struct process_case
	{
		pid_t pid;
		int64_t start;
		int runs;
	};
	const process_case cases[] = {{alive, start, 1}, {alive, start + 1, 0}, {alive, -1, 1},
	                              {dead, start, 0},  {dead, -1, 0},         {0, -1, 0}};
	for (const process_case &c : cases)
		EXPECT_EQ(vn_process_runs(c.pid, c.start), c.runs) << c.pid << " " << c.start;

	// the stale rule asks the same: a file whose recorded start is not the running process's goes
	const std::string tmp = fs_scratch("stale_started");
	const std::string a = std::to_string(alive);
	const struct timeval old_times[2] = {{time(NULL) - VN_SAVE_TEMP_STALE_SECONDS - 60, 0},
	                                     {time(NULL) - VN_SAVE_TEMP_STALE_SECONDS - 60, 0}};
	for (const char *n : {"-0.tmp", "-1.tmp"})
	{
		fs_write(tmp + "/.vn-save-" + a + n, n);
		ASSERT_EQ(utimes((tmp + "/.vn-save-" + a + n).c_str(), old_times), 0);
	}
	static int64_t recorded;
	recorded = start;
	auto pid_of = [](const char *name)
	{
		int pid = 0;
		return sscanf(name, ".vn-save-%d-", &pid) == 1 ? pid : 0;
	};
	// "-1.tmp" records another start than the running process's
	auto start_of = [](const char *path) { return strstr(path, "-1.tmp") ? recorded + 1 : recorded; };
	EXPECT_EQ(vn_remove_stale_files(tmp.c_str(), pid_of, VN_SAVE_TEMP_STALE_SECONDS, start_of), 1);
	kill(alive, SIGKILL);
	waitpid(alive, NULL, 0);
	EXPECT_EQ(fs_read(tmp + "/.vn-save-" + a + "-0.tmp"), "-0.tmp");
	EXPECT_FALSE(check_file_is_readable((tmp + "/.vn-save-" + a + "-1.tmp").c_str()));
}

// A folder that refuses the file: each saver's message says why. Root writes anyway, so the save runs in a child
// that drops to an unprivileged user.
TEST(Files, RefusedFolderMessagesCarryTheReason)
{
	const std::string tmp = fs_scratch("refused_reason");
	const std::string ro = tmp + "/ro";
	mkdir(ro.c_str(), 0755);
	fs_write(ro + "/old.bin", "old");
	chmod(ro.c_str(), 0555);
	for (int saver = 0; saver < 2; saver++)
	{
		int fds[2];
		ASSERT_EQ(pipe(fds), 0);
		pid_t pid = fork();
		if (pid == 0)
		{
			close(fds[0]);
			if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
			const std::string p = ro + "/old.bin";
			int ok = 1;
			if (saver == 0)
				ok = vn_save_file_replace(p.c_str(), "new", 3, "test_saver");
			else
			{
				char *part = NULL;
				FILE *f = vn_save_stream_open(p.c_str(), &part, "test_saver");
				ok = f != NULL;
				if (f) vn_save_stream_close(f, 0, p.c_str(), part, "test_saver");
			}
			const std::string said = wrf_last_stderr();
			if (write(fds[1], said.data(), said.size()) < 0) _exit(3);
			_exit(ok ? 1 : 0);
		}
		close(fds[1]);
		std::string said;
		char buf[512];
		for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, (size_t)n);
		close(fds[0]);
		int status = 0;
		waitpid(pid, &status, 0);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << saver << ": " << said;
		EXPECT_NE(said.find(strerror(EACCES)), std::string::npos) << saver << ": " << said;
	}
	chmod(ro.c_str(), 0755);
	EXPECT_EQ(fs_read(ro + "/old.bin"), "old");
}

// A group that no user has as a member or as primary group: the private group of a user of its own.
static gid_t unused_gid()
{
	for (gid_t g = 61000; g > 60000; g--)
	{
		if (getgrgid(g)) continue;
		bool primary = false;
		setpwent();
		while (struct passwd *pw = getpwent()) primary = primary || pw->pw_gid == g;
		endpwent();
		if (!primary) return g;
	}
	return (gid_t)-1;
}

// The group of the user nobody, when another user has it too (sync and _apt on Debian): -1 when not.
static gid_t shared_gid()
{
	setpwent();
	int users = 0;
	while (struct passwd *pw = getpwent()) users += pw->pw_gid == vn_test_nobody_gid;
	endpwent();
	return users > 1 ? vn_test_nobody_gid : (gid_t)-1;
}

// A file of the program's own data folder reached through a chain of links: followed (read and written) while
// every link is the user's own and no folder past the first link lets another user change it; a loop, another
// user's link or folder on the way is refused and nothing is read or written; the null device keeps nothing, and
// no other device is taken. A folder that its group may write to is another user's way in only when that group
// holds another user: a private group of the owner's own (a umask of 002, with or without setgid) is not.
TEST(Files, OwnFilesFollowOnlyTheUsersOwnChainsOfLinks)
{
	const std::string tmp = fs_scratch("own_chains");
	const bool root = geteuid() == 0;
	const gid_t private_gid = unused_gid(), shared = shared_gid();
	struct chain_case
	{
		const char *name;
		bool needs_root;
		const char *why; // a refusal's words; "" for written, "null" for the null device
	};
	const chain_case cases[] = {
	    {"own_chain", false, ""},
	    {"open_folder", false, "a folder that another user may write to"},
	    {"sticky_folder", false, ""},
	    {"others_folder", true, "a folder that another user may write to"},
	    {"others_link_at_second_hop", true, "a symbolic link that another user owns"},
	    {"others_link_at_last_hop", true, "a symbolic link that another user owns"},
	    {"others_file", true, "it is a symbolic link to a file that another user owns"},
	    {"loop", false, "it is a symbolic link in a loop of links"},
	    {"long_chain", false, "it leads through more than 40 symbolic links"},
	    {"to_nothing", false, "it is a symbolic link to nothing"},
	    {"null_device", false, "null"},
	    {"zero_device", false, "it is a symbolic link to a device"},
	    {"private_group_folder", true, ""},
	    {"private_group_setgid_folder", true, ""},
	    {"shared_group_folder", true, "a folder that another user may write to"},
	};
	auto name_is = [](const chain_case &c, const char *start)
	{ return strncmp(c.name, start, strlen(start)) == 0; };
	for (const chain_case &c : cases)
	{
		SCOPED_TRACE(c.name);
		if (c.needs_root && !root) continue; // only root can make another user's link, file or folder, or group
		if ((name_is(c, "private_group") && private_gid == (gid_t)-1) ||
		    (name_is(c, "shared_group") && shared == (gid_t)-1))
		{
			ADD_FAILURE() << "no group for the row in the user database";
			continue;
		}
		const std::string at = tmp + "/" + c.name, data = at + "/data", file = at + "/notes.txt";
		const std::string hop = at + "/hop", own = data + "/config.txt", name = c.name;
		mkdir(at.c_str(), 0755);
		mkdir(data.c_str(), 0755);
		mkdir(hop.c_str(), 0755);
		fs_write(file, "the user's own notes\n");
		// data/config.txt -> hop/a -> hop/b -> ../notes.txt, or hop/a -> the row's own end
		std::string a_to = hop + "/b", b_to = "../notes.txt";
		if (name == "null_device") a_to = "/dev/null";
		if (name == "zero_device") a_to = "/dev/zero";
		if (name == "to_nothing") a_to = at + "/missing";
		if (name == "loop") a_to = "b", b_to = "a";
		if (name == "long_chain")
			for (int n = 0; n < 41; n++)
			{
				const std::string l = hop + "/l" + std::to_string(n);
				ASSERT_EQ(
				    symlink(n ? (hop + "/l" + std::to_string(n - 1)).c_str() : file.c_str(), l.c_str()),
				    0);
				a_to = l;
			}
		ASSERT_EQ(symlink(a_to.c_str(), (hop + "/a").c_str()), 0);
		ASSERT_EQ(symlink(b_to.c_str(), (hop + "/b").c_str()), 0);
		int made = 0;
		if (name == "open_folder") made = chmod(hop.c_str(), 0777);
		if (name == "sticky_folder") made = chmod(hop.c_str(), 01777);
		if (name == "others_folder") made = chown(hop.c_str(), 65534, 65534);
		if (name == "others_file") made = chown(file.c_str(), 65534, 65534);
		if (name == "others_link_at_second_hop") made = lchown((hop + "/a").c_str(), 65534, 65534);
		if (name == "others_link_at_last_hop") made = lchown((hop + "/b").c_str(), 65534, 65534);
		if (name_is(c, "private_group") || name_is(c, "shared_group"))
			made = chown(hop.c_str(), (uid_t)-1, name_is(c, "shared_group") ? shared : private_gid) ||
			       chmod(hop.c_str(), name == "private_group_setgid_folder" ? 02775 : 0775);
		ASSERT_EQ(made, 0) << strerror(errno);
		ASSERT_EQ(symlink((hop + "/a").c_str(), own.c_str()), 0);

		char target[4096], why[512], read_why[512];
		struct stat st;
		const int found = vn_own_file_target(own.c_str(), target, sizeof target, &st, why, sizeof why);
		uint8_t *bytes = NULL;
		size_t size = 0;
		const int read = vn_own_file_read(own.c_str(), &bytes, &size, read_why, sizeof read_why);
		const std::string was_read = bytes ? std::string((const char *)bytes, size) : "<nothing>";
		free(bytes);
		char said[1024];
		const int saved = vn_save_file_replace_own(own.c_str(), "saved\n", 6, "test", said, sizeof said);
		const int fd = vn_own_file_open(own.c_str(), 0, why, sizeof why);
		const std::string why_text = why;
		if (fd >= 0)
		{
			EXPECT_EQ(write(fd, "more\n", 5), 5);
			close(fd);
		}
		struct stat l;
		ASSERT_EQ(lstat(own.c_str(), &l), 0);
		EXPECT_TRUE(S_ISLNK(l.st_mode)) << "the link was replaced";
		if (c.why[0] == 0)
		{
			EXPECT_EQ(found, 1);
			EXPECT_EQ(std::string(target), file);
			EXPECT_EQ(read, 1) << read_why;
			EXPECT_EQ(was_read, "the user's own notes\n");
			EXPECT_EQ(saved, 1) << said;
			EXPECT_GE(fd, 0) << why_text;
			EXPECT_EQ(fs_read(file), "saved\nmore\n");
		}
		else if (std::string(c.why) == "null")
		{
			EXPECT_EQ(found, 2);
			EXPECT_EQ(std::string(target), "/dev/null");
			EXPECT_EQ(read, 2);
			EXPECT_EQ(was_read, "<nothing>");
			EXPECT_EQ(saved, 1) << said;
			EXPECT_STREQ(said, "");
			EXPECT_GE(fd, 0) << why_text;
			EXPECT_EQ(fs_read(file), "the user's own notes\n");
		}
		else
		{
			EXPECT_EQ(found, 0);
			EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
			EXPECT_EQ(read, 0);
			EXPECT_NE(std::string(read_why).find(c.why), std::string::npos) << read_why;
			EXPECT_EQ(was_read, "<nothing>");
			EXPECT_EQ(saved, 0);
			EXPECT_NE(std::string(said).find(c.why), std::string::npos) << said;
			EXPECT_LT(fd, 0);
			EXPECT_EQ(fs_read(file), "the user's own notes\n");
			EXPECT_FALSE(vn_test_file_exists(at + "/missing"));
		}
	}
}
