/*
 * Gives tests temporary folders, files, child processes and changes to process-wide state.
 * Temporary folders go through one mutex-guarded list that notes the maker's pid and whether a
 * test was running, and the removal acts on both. Questions that would change the process itself,
 * such as becoming another user or entering a folder to bind a socket, are answered by a forked
 * child through its exit status. The scoped types save the old value when constructed and put it
 * back when destroyed, so nested ones must end in reverse order.
 */
#include "test_env.h"
#include "wait.h"

#include "vantorlib/core/memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <sstream>

extern char **environ;

namespace
{
struct made_folder
{
	std::string path;
	pid_t pid;    // the process that made it (a forked child removes none of them)
	bool of_test; // made while a test ran: removed when it ends
};
// Made on first use and never destroyed: a static of another file may make a folder before this file's statics
// are constructed, and the removal at exit runs after their destructors would have
std::mutex &made_mutex()
{
	static std::mutex *m = new std::mutex;
	return *m;
}
std::vector<made_folder> &made_folders()
{
	static std::vector<made_folder> *v = new std::vector<made_folder>;
	return *v;
}

// Removes path and everything under it, folders a test made unreadable or read-only included.
void remove_tree(const std::string &path)
{
	std::error_code ec;
	std::filesystem::remove_all(path, ec);
	if (!ec) return;
	// every folder opened up for its owner, then removed again
	const std::function<void(const std::string &)> open_up = [&](const std::string &p)
	{
		struct stat st;
		// lstat does not follow a symbolic link, so a link to a folder outside the tree is left
		// alone and its target's mode is not changed.
		if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
		// This must come before the listing, which needs read and search permission on the folder.
		chmod(p.c_str(), 0700);
		std::error_code e;
		for (const auto &entry : std::filesystem::directory_iterator(p, e)) open_up(entry.path().string());
	};
	open_up(path);
	std::filesystem::remove_all(path, ec);
	if (ec) fprintf(stderr, "the test folder %s could not be removed: %s\n", path.c_str(), ec.message().c_str());
}

std::string make_tmpdir(const char *tag, bool of_test)
{
	static std::atomic<int> counter{0};
	const char *base = getenv("TMPDIR");
	// The pid and counter tell folders apart by eye, as in /tmp/vntest-program-1234-0-XXXXXX;
	// mkdtemp replaces the X's in place and makes the folder with mode 0700.
	std::string templ = std::string(base && base[0] ? base : "/tmp") + "/vntest-" + tag + "-" +
	                    std::to_string(getpid()) + "-" + std::to_string(counter++) + "-XXXXXX";
	// A failure gives an empty path and records nothing, so callers have to check for it.
	if (mkdtemp(templ.data()) == NULL) return std::string();
	static std::once_flag at_exit;
	std::call_once(at_exit, []() { atexit([]() { vn_test_tmpdirs_remove(true); }); });
	std::lock_guard<std::mutex> lock(made_mutex());
	// Without a running test current_test_info() is null, and the folder then stays until the
	// removal at exit even if of_test was asked for.
	made_folders().push_back(
	    {templ, getpid(), of_test && testing::UnitTest::GetInstance()->current_test_info() != nullptr});
	return templ;
}
} // namespace

std::string vn_test_tmpdir(const char *tag) { return make_tmpdir(tag, true); }
std::string vn_test_lasting_tmpdir(const char *tag) { return make_tmpdir(tag, false); }

void vn_test_tmpdirs_remove(bool all)
{
	// Paths are collected under the lock and removed after it, so a slow removal does not hold up
	// threads that make folders.
	std::vector<std::string> gone;
	{
		std::lock_guard<std::mutex> lock(made_mutex());
		for (made_folder &m : made_folders())
			if (m.pid == getpid() && (all || m.of_test))
			{
				// a global of the editor's may still write there: removed again at the end
				gone.push_back(m.path);
				// The entry stays in the list: later per-test removals skip it, while the one at
				// exit tries its path once more.
				m.of_test = false;
			}
		if (all) made_folders().clear();
	}
	for (const std::string &p : gone) remove_tree(p);
}

vn_test_scoped_cwd::vn_test_scoped_cwd(const std::string &dir)
{
	std::vector<char> buf(4096);
	while (getcwd(buf.data(), buf.size()) == NULL && errno == ERANGE) buf.resize(buf.size() * 2);
	old = buf.data();
	ok = chdir(dir.c_str()) == 0;
}

vn_test_scoped_cwd::~vn_test_scoped_cwd()
{
	if (ok && chdir(old.c_str()) != 0) ADD_FAILURE() << "the working folder " << old << " could not be restored";
}

bool vn_test_make_socket(const std::string &path)
{
	// For "a/b/s" the folder is "a/b/" and the name "s". Keeping the slash makes "/s" give "/" and
	// not an empty folder.
	const size_t slash = path.rfind('/');
	const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1),
	                  name = path.substr(slash == std::string::npos ? 0 : slash + 1);
	struct sockaddr_un a = {};
	// The name needs room for its terminating zero, so with a 108-byte sun_path at most 107
	// characters pass.
	if (name.size() >= sizeof a.sun_path) return false;
	a.sun_family = AF_UNIX;
	memcpy(a.sun_path, name.c_str(), name.size() + 1);
	const pid_t pid = fork();
	if (pid == 0)
	{
		const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
		// The chdir happens in the child, so the test's own working folder stays put. _exit skips
		// the exit handlers and stdio buffers inherited from the parent.
		_exit(fd >= 0 && chdir(folder.c_str()) == 0 && bind(fd, (struct sockaddr *)&a, sizeof a) == 0 ? 0 : 1);
	}
	int status = 0;
	if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
	struct stat st;
	// Closing a bound unix socket does not unlink its file, so it is still there after the child
	// has ended.
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::string vn_test_unreachable_by_nobody(const std::string &path, int mode)
{
	const pid_t pid = fork();
	if (pid == 0)
	{
		// Groups go first and the user last: once setuid has given up root, the process may no
		// longer change its groups. The status 254 lies above Linux's errno values, so it cannot
		// be confused with the one access reports.
		if (setgroups(0, NULL) != 0 || setgid(vn_test_nobody_gid) != 0 || setuid(vn_test_nobody_uid) != 0)
			_exit(254);
		_exit(access(path.c_str(), mode) == 0 ? 0 : errno & 0xFF);
	}
	int status = 0;
	if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return "no process could be started";
	const int code = WEXITSTATUS(status);
	if (code == 0) return "";
	if (code == 254) return "this process may not become the user nobody";
	return std::string("the user nobody cannot reach ") + path + " (" + strerror(code) + ")";
}

std::string vn_test_program_copy(const std::string &exe)
{
	const std::string dir = vn_test_tmpdir("program");
	const std::filesystem::path from(exe);
	std::error_code ec;
	const std::string copy = dir + "/" + from.filename().string();
	// mkdtemp's 0700 would shut another user out, hence the chmod. The recursive copy returns
	// nothing, so the comma expression hands ec to the condition instead.
	if (dir.empty() || chmod(dir.c_str(), 0755) != 0 || !std::filesystem::copy_file(from, copy, ec) ||
	    (std::filesystem::copy(from.parent_path() / "resources", dir + "/resources",
	                           std::filesystem::copy_options::recursive, ec),
	     ec))
	{
		ADD_FAILURE() << "no copy of " << exe << " and its resources in " << dir << ": " << ec.message();
		return "";
	}
	return copy;
}

void vn_test_at_most_cpus(int n)
{
	cpu_set_t mask, fewer;
	if (sched_getaffinity(0, sizeof mask, &mask) != 0) return;
	CPU_ZERO(&fewer);
	// With processors 2, 3, 6 and 7 allowed and n = 2, the new mask holds 2 and 3. If fewer than n
	// are allowed, all of them are kept.
	for (int c = 0, kept = 0; c < CPU_SETSIZE && kept < n; c++)
		if (CPU_ISSET(c, &mask)) CPU_SET(c, &fewer), kept++;
	sched_setaffinity(0, sizeof fewer, &fewer);
}

vn_test_scoped_env::vn_test_scoped_env(const char *n, const char *value) : name(n)
{
	const char *o = getenv(n);
	had = o != nullptr;
	// Copied before the variable changes, since setenv or unsetenv may invalidate the pointer
	// getenv returned.
	if (had) old = o;
	if (value)
		setenv(n, value, 1);
	else
		unsetenv(n);
}

vn_test_scoped_env::~vn_test_scoped_env()
{
	if (had)
		setenv(name.c_str(), old.c_str(), 1);
	else
		unsetenv(name.c_str());
}

std::string vn_test_machine_leaving(long long room)
{
	// the room is the machine less a sixteenth of it and 16 MB less the resident size (under AddressSanitizer eight
	// ninths of that)
	const long long held = memory_held().resident;
#if defined(__SANITIZE_ADDRESS__)
	// Nine eighths here cancels the eight ninths, so the caller's figure is what remains.
	room = room / 8 * 9;
#endif
	// Solves machine - machine/16 - 16 MB - held = room for machine, which is 16/15 of the sum.
	// The division rounds down, and the final 16 makes up for it: a sum of 164 gives 10 * 16 + 16
	// = 176, and 176 less its sixteenth is 165.
	return std::to_string((room + held + (16 << 20)) / 15 * 16 + 16);
}

std::string vn_test_own_cgroup(const char *controller, bool *v2)
{
	std::ifstream cg("/proc/self/cgroup"), mi("/proc/self/mountinfo");
	const std::string word = "," + std::string(controller) + ",";
	std::string line, v1_path, v2_path;
	while (std::getline(cg, line))
	{
		const size_t a = line.find(':'), b = line.find(':', a + 1);
		if (a == std::string::npos || b == std::string::npos) continue;
		const std::string ctrl = line.substr(a + 1, b - a - 1);
		if (line.compare(0, a, "0") == 0 && ctrl.empty()) v2_path = line.substr(b + 1);
		// The commas around both sides match whole names only: "cpu" is found in "cpu,cpuacct" but
		// not in "cpuset".
		if (("," + ctrl + ",").find(word) != std::string::npos) v1_path = line.substr(b + 1);
	}
	while (std::getline(mi, line))
	{
		std::istringstream f(line);
		std::vector<std::string> w;
		for (std::string x; f >> x;) w.push_back(x);
		const auto dash = std::find(w.begin(), w.end(), "-");
		// Field 3 is the mount's root within its filesystem; only for "/" can the cgroup path be
		// appended to the mount point in field 4. The number of optional fields before "-" varies,
		// so the type is found relative to the dash.
		if (w.size() < 5 || w[3] != "/" || dash == w.end() || dash + 1 == w.end()) continue;
		if (*(dash + 1) == "cgroup" && dash + 3 < w.end() && !v1_path.empty() &&
		    ("," + *(dash + 3) + ",").find(word) != std::string::npos)
		{
			*v2 = false;
			return w[4] + (v1_path == "/" ? "" : v1_path);
		}
		// The unified hierarchy counts only when no v1 line named the controller, as both can be
		// mounted at once.
		if (*(dash + 1) == "cgroup2" && !v2_path.empty() && v1_path.empty())
		{
			*v2 = true;
			return w[4] + (v2_path == "/" ? "" : v2_path);
		}
	}
	return "";
}

std::string vn_test_source_dir()
{
	const char *s = getenv("VN_SOURCE_DIR");
	return s ? std::string(s) : std::string(".");
}

int vn_test_hide_opencl_vendors()
{
	static std::string dir = vn_test_lasting_tmpdir("no-opencl-vendors");
	setenv("OCL_ICD_VENDORS", dir.c_str(), 1);
	unsetenv("OCL_ICD_FILENAMES");
	setenv("VN_OPENCL_DEVICE", "cpu", 1);
	return 0;
}

pid_t vn_test_start_xvfb(const char *screen, const char *fbdir, int *display)
{
	int fds[2];
	if (pipe(fds) != 0) return -1;
	// The server inherits the pipe's writing end under this same number. The string must outlive
	// argv, which points into it.
	const std::string fd = std::to_string(fds[1]);
	std::vector<const char *> argv = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
	                                  screen, "-nolisten",  "tcp",      "-noreset"};
	if (fbdir) argv.insert(argv.end(), {"-fbdir", fbdir});
	argv.push_back(NULL);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addclose(&actions, fds[0]);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t xvfb = -1;
	const int spawned = posix_spawnp(&xvfb, "Xvfb", &actions, NULL, (char **)argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	// While the parent kept its writing end open, read would not see the end of the pipe if the
	// server died.
	close(fds[1]);
	// the number comes once the server is ready; the pipe ends without one when it could not start
	std::string number;
	// A failed spawn counts as told, so the wait ends at once without adding a test failure.
	bool told = spawned != 0;
	vn_wait_until(
	    "the virtual X server to tell its display", [&]() { return told; },
	    [&]()
	    {
		    struct pollfd p = {fds[0], POLLIN, 0};
		    char c;
		    // The short poll returns control to the wait, which can then check its time bound.
		    if (poll(&p, 1, 100) <= 0) return;
		    if (read(fds[0], &c, 1) != 1 || c == '\n')
			    told = true;
		    else
			    number += c;
	    },
	    [&]() { return "\"" + number + "\" so far"; });
	// Digits read before a timeout may be incomplete, so they are dropped and the server is
	// stopped below.
	if (!told) number.clear();
	close(fds[0]);
	if (spawned != 0) return -1;
	if (number.empty())
	{
		kill(xvfb, SIGTERM);
		// Reaps the stopped server so that no zombie remains; after a success that is up to the
		// caller, who gets the pid.
		waitpid(xvfb, NULL, 0);
		return -1;
	}
	*display = atoi(number.c_str());
	return xvfb;
}
