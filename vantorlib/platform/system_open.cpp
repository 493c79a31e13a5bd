#include "vantorlib/platform/system_open.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

#include "vantorlib/core/log.h"

extern char **environ;

int vn_spawn_detached(const char *program, const char *argument)
{
	if (!program || !program[0] || !argument) return -1;
	std::string arg = argument;
	if (arg[0] == '-') arg = "./" + arg;
	char *argv[] = {const_cast<char *>(program), const_cast<char *>(arg.c_str()), NULL};
	pid_t pid;
	int err = posix_spawnp(&pid, program, NULL, NULL, argv, environ);
	if (err != 0)
	{
		wrfprintf(stderr, "Cannot start %s: %s\n", program, strerror(err));
		return -1;
	}
	// Reaped by a thread of its own, so no zombie is left and nobody waits.
	std::thread(
	    [pid]()
	    {
		    int status;
		    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
			    ;
	    })
	    .detach();
	return 0;
}

int vn_system_open(const char *target) { return vn_spawn_detached("xdg-open", target); }
