// Measured child processes for the whole-process benchmarks: a function or a program run to its end.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vantorlib/core/timing.h"

struct child_run
{
	double seconds = -1.; // < 0 when it failed
	double cpu_s = 0.;    // user and system time
	double peak_mib = 0.; // ru_maxrss
	double sys_s = 0.;    // system time alone
	long minor_faults = 0;
};

// Runs fn(arg) in a child process, or execs argv (after setup, output to /dev/null) when fn is NULL, and measures
// it to its end; seconds < 0 when it failed or exited with a status other than 0.
inline child_run run_child(int (*fn)(int), int arg, const std::vector<std::string> &argv, void (*setup)(void) = nullptr)
{
	child_run out;
	const double t0 = get_time_hr();
	const pid_t pid = fork();
	if (pid < 0) return out;
	if (pid == 0)
	{
		if (fn) _exit(fn(arg) ? 0 : 1);
		if (setup) setup();
		if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
		std::vector<char *> args;
		for (const std::string &a : argv) args.push_back((char *)a.c_str());
		args.push_back(NULL);
		execvp(args[0], args.data());
		_exit(127);
	}
	int status = 0;
	struct rusage ru;
	if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return out;
	out.seconds = get_time_hr() - t0;
	out.peak_mib = (double)ru.ru_maxrss / 1024.;
	out.cpu_s = (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
	            (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
	out.sys_s = (double)ru.ru_stime.tv_sec + (double)ru.ru_stime.tv_usec * 1e-6;
	out.minor_faults = ru.ru_minflt;
	return out;
}
