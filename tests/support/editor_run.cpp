/*
 * Starts a program in a forked child with a home folder of its own, then collects its exit status
 * and both output streams from files in the test's folder. The cgroup type makes a group with a
 * byte limit, and the function its enter() returns fits in_child, so that the child joins the
 * group before exec.
 */
#include "support/editor_run.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "support/test_env.h"
#include "support/test_files.h"
#include "support/wait.h"

vn_editor_run vn_test_run_editor(const char *exe, const std::string &dir, const std::vector<std::string> &args,
                                 const std::vector<std::pair<std::string, std::string>> &env,
                                 const std::function<void()> &in_child)
{
	const std::string home = dir + "/home", out = dir + "/stdout.txt", err = dir + "/stderr.txt";
	mkdir(home.c_str(), 0700);
	const pid_t pid = fork();
	if (pid == 0)
	{
		if (chdir(dir.c_str()) != 0) _exit(127);
		setenv("HOME", home.c_str(), 1);
		setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
		setenv("SDL_VIDEODRIVER", "dummy", 1);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		unsetenv("GLIMMERQUILL_RESOURCES");
		// Applied after the fixed settings, so a pair in env can replace one of them, HOME for
		// example.
		for (auto &e : env) setenv(e.first.c_str(), e.second.c_str(), 1);
		if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
		if (in_child) in_child();
		std::vector<char *> argv{(char *)exe};
		for (auto &a : args) argv.push_back((char *)a.c_str());
		argv.push_back(NULL);
		execv(exe, argv.data());
		_exit(127);
	}
	vn_editor_run r;
	int status = 0;
	pid_t w = 0;
	if (pid < 0) return r;
	// With WNOHANG waitpid gives 0 while the child runs, so any other result, an error's -1
	// included, ends the wait.
	if (!vn_wait_sleeping(
	        "the editor to end", [&] { return (w = waitpid(pid, &status, WNOHANG)) != 0; },
	        [&] { return "its output: " + vn_test_read_file(out) + vn_test_read_file(err); }, 20))
	{
		kill(pid, SIGKILL);
		// Reaps the killed child; SIGKILL being 9, its status becomes 128 + 9 = 137.
		waitpid(pid, &status, 0);
	}
	r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	r.out = vn_test_read_file(out);
	r.err = vn_test_read_file(err);
	return r;
}

vn_test_memory_cgroup::vn_test_memory_cgroup(int64_t limit)
{
	bool v2 = false;
	const std::string parent = vn_test_own_cgroup("memory", &v2);
	static std::atomic<int> made{0};
	const std::string cg = parent + "/gq_run_" + std::to_string(getpid()) + "_" + std::to_string(made++);
	if (parent.empty())
		skip = "no memory cgroup controller is mounted";
	else if (mkdir(cg.c_str(), 0755) != 0)
		skip = "a cgroup cannot be made under " + parent + ": " + strerror(errno);
	else
	{
		// Set only once the folder exists, so the destructor removes nothing it did not make.
		path = cg;
		std::ofstream f(cg + (v2 ? "/memory.max" : "/memory.limit_in_bytes"));
		f << limit << "\n";
		// The stream buffers the number, so a refusal by the kernel may show only once close has
		// flushed it.
		f.close();
		if (!f) skip = "the memory limit of " + cg + " cannot be set";
	}
}

vn_test_memory_cgroup::~vn_test_memory_cgroup()
{
	if (!path.empty()) rmdir(path.c_str());
}

std::function<void()> vn_test_memory_cgroup::enter() const
{
	const std::string procs = path + "/cgroup.procs";
	return [procs]
	{
		FILE *f = fopen(procs.c_str(), "w");
		// Exits with 126, apart from the runner's own 127, rather than let the editor run without
		// its limit.
		if (f == NULL || fprintf(f, "%d\n", (int)getpid()) < 0 || fclose(f) != 0) _exit(126);
	};
}
