// The real editor run by the end-to-end tests: started headless in a folder of its own with a command file, waited
// for with a bound, its status, output and peak size kept; and what such runs need around them (a tone made by sox, a
// folder removed at the end, a memory cgroup to run in). Only for test programs that define GQ_EDITOR.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/test_env.h"
#include "support/test_files.h"
#include "support/wait.h"

struct run_result
{
	int status = -1; // exit status, or 128 + signal
	std::string out, err;
	long peak_kib = -1;  // the editor's peak resident size
	double seconds = 0.; // from the start to the end
};

inline std::string slurp(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

inline bool exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

// The editor that run_editor runs now (term_when may look at it), 0 between runs
inline pid_t running_editor = 0;

// Starts the editor in dir with args and waits for its end; sends SIGTERM once term_when (polled) says so (none:
// never). An editor that has not ended within the wait's bound (bound_s) fails the test and is killed.
inline run_result run_editor(const std::string &dir, std::vector<std::string> args,
                             std::function<bool()> term_when = nullptr, const char *video = "dummy",
                             const char *resources = nullptr,
                             const std::vector<std::pair<std::string, std::string>> &env = {},
                             const std::function<void()> &in_child = nullptr, double bound_s = vn_wait_bound_s)
{
	const std::string home = dir + "/home";
	mkdir(home.c_str(), 0700);
	const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
	pid_t pid = fork();
	if (pid == 0)
	{
		if (chdir(dir.c_str()) != 0) _exit(127);
		setenv("HOME", home.c_str(), 1);
		setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
		setenv("SDL_VIDEODRIVER", video, 1);
		setenv("SDL_AUDIODRIVER", "dummy", 1);
		if (resources)
			setenv("GLIMMERQUILL_RESOURCES", resources, 1);
		else
			unsetenv("GLIMMERQUILL_RESOURCES");
		for (auto &e : env) setenv(e.first.c_str(), e.second.c_str(), 1);
		if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
		if (in_child) in_child();
		std::vector<char *> argv;
		argv.push_back((char *)GQ_EDITOR);
		for (auto &a : args) argv.push_back(a.data());
		argv.push_back(NULL);
		execv(GQ_EDITOR, argv.data());
		_exit(127);
	}
	running_editor = pid;
	run_result r;
	int status = 0;
	struct timespec t0, t1;
	clock_gettime(CLOCK_MONOTONIC, &t0);
	bool termed = false;
	struct rusage ru = {};
	pid_t w = 0;
	if (!vn_wait_until(
	        "the editor to end", [&]() { return (w = wait4(pid, &status, WNOHANG, &ru)) != 0; },
	        [&]()
	        {
		        usleep(20000);
		        if (term_when && !termed && term_when())
		        {
			        kill(pid, SIGTERM);
			        termed = true;
		        }
	        },
	        [&]() { return "its output: " + slurp(out) + slurp(err); }, bound_s))
	{
		kill(pid, SIGKILL);
		w = wait4(pid, &status, 0, &ru);
	}
	if (w == pid) r.peak_kib = ru.ru_maxrss;
	running_editor = 0;
	clock_gettime(CLOCK_MONOTONIC, &t1);
	r.seconds = (double)(t1.tv_sec - t0.tv_sec) + 1e-9 * (double)(t1.tv_nsec - t0.tv_nsec);
	r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	r.out = slurp(out);
	r.err = slurp(err);
	return r;
}

inline int make_tone(const std::string &path, double freq, double seconds = 2.)
{
	const std::string cmd = "sox -n -r 44100 '" + path + "' synth " + std::to_string(seconds) + " sine " +
	                        std::to_string(freq) + " vol 0.5";
	return system(cmd.c_str());
}

// The sanitizer's options for a run whose memory is measured: freed memory is not held aside, so that the peak is
// the program's own
inline std::pair<std::string, std::string> asan_no_quarantine(void)
{
	const char *asan = getenv("ASAN_OPTIONS");
	return {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=0"};
}

struct removed_at_end
{
	const std::string &dir;
	~removed_at_end()
	{
		std::error_code ec;
		std::filesystem::remove_all(dir, ec);
	}
};

// A memory cgroup of limit bytes made under this process's own (where the machine allows it: else skip says why),
// removed at the end of its scope, also when the test fails; enter() puts a child in it.
struct memory_cgroup
{
	std::string path, skip;
	explicit memory_cgroup(int64_t limit)
	{
		bool v2 = false;
		const std::string parent = vn_test_own_cgroup("memory", &v2);
		static std::atomic<int> made{0};
		const std::string cg = parent + "/gq_e2e_" + std::to_string(getpid()) + "_" + std::to_string(made++);
		if (parent.empty())
			skip = "no memory cgroup controller is mounted";
		else if (mkdir(cg.c_str(), 0755) != 0)
			skip = "a cgroup cannot be made under " + parent + ": " + strerror(errno);
		else
		{
			path = cg;
			std::ofstream f(cg + (v2 ? "/memory.max" : "/memory.limit_in_bytes"));
			f << limit << "\n";
			f.close();
			if (!f) skip = "the memory limit of " + cg + " cannot be set";
		}
	}
	~memory_cgroup()
	{
		if (!path.empty()) rmdir(path.c_str());
	}
	std::function<void()> enter() const
	{
		const std::string procs = path + "/cgroup.procs";
		return [procs]
		{
			FILE *f = fopen(procs.c_str(), "w");
			if (f == NULL || fprintf(f, "%d\n", (int)getpid()) < 0 || fclose(f) != 0) _exit(126);
		};
	}
};
