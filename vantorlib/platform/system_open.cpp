/*
 * Starts a program with one argument and returns at once, leaving a detached thread to wait for
 * the child. The xdg-open calls are thin wrappers over that path. The caller's atomic, when given,
 * is the only state shared with the thread, which writes to it after the call has returned.
 */
#include "vantorlib/platform/system_open.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

#include "vantorlib/core/log.h"

extern char **environ;

int vn_spawn_detached(const char *program, const char *argument, std::atomic<int> *exit_status)
{
	if (!program || !program[0] || !argument) return -1;
	std::string arg = argument;
	if (arg[0] == '-') arg = "./" + arg;
	char *argv[] = {const_cast<char *>(program), const_cast<char *>(arg.c_str()), NULL};
	pid_t pid;
	// posix_spawnp returns the error number itself, hence strerror(err) and not errno.
	int err = posix_spawnp(&pid, program, NULL, NULL, argv, environ);
	if (err != 0)
	{
		wrfprintf(stderr, "Cannot start %s: %s\n", program, strerror(err));
		return -1;
	}
	// Stored before the thread exists; later, it could overwrite the exit status of a child that
	// ended quickly.
	if (exit_status) exit_status->store(-1);
	// Reaped by a thread of its own, so no zombie is left and nobody waits.
	std::thread(
	    [pid, exit_status]()
	    {
		    int status = 0;
		    pid_t r;
		    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
			    ;
		    // 127 stands for a failed wait. A child killed by signal 9 gives 128 + 9 = 137.
		    if (exit_status)
			    exit_status->store(r != pid            ? 127
			                       : WIFEXITED(status) ? WEXITSTATUS(status)
			                                           : 128 + WTERMSIG(status));
	    })
	    .detach();
	return 0;
}

int vn_system_open(const char *target) { return vn_spawn_detached("xdg-open", target); }
int vn_system_open_watched(const char *target, std::atomic<int> *exit_status)
{
	return vn_spawn_detached("xdg-open", target, exit_status);
}
