// The lock that gives the running history to one process at a time, and the opening of a history file.
#include "app/commands/history_owner.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "vantorlib/core/log.h"

static int lock_fd = -1; // history.lock, locked, while this process owns the running history

static std::string folder_of(const char *path)
{
	const std::string p = path;
	const size_t slash = p.rfind('/');
	return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

int history_claim(char **path)
{
	if (path == NULL || *path == NULL) return 0;
	if (lock_fd >= 0) return 1;
	const std::string folder = folder_of(*path);
	const std::string lock_path = folder + "history.lock";
	const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0) return 1; // no lock can be made here: the history is used as it always was
	if (flock(fd, LOCK_EX | LOCK_NB) == 0)
	{
		lock_fd = fd;
		return 1;
	}
	close(fd);

	char name[64];
	snprintf(name, sizeof name, "history-%d.gqa", (int)getpid());
	const std::string own = folder + name;
	char *p = strdup(own.c_str());
	if (p == NULL) return 0;
	wrfprintf(stderr, "The running history %s belongs to another Glimmerquill; this one records into %s\n", *path,
	          p);
	free(*path);
	*path = p;
	return 0;
}

void history_release(void)
{
	if (lock_fd < 0) return;
	flock(lock_fd, LOCK_UN);
	close(lock_fd);
	lock_fd = -1;
}

int history_owned(void) { return lock_fd >= 0; }

FILE *history_create(const char *path)
{
	if (path == NULL) return NULL;
	const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
	if (fd < 0) return NULL;
	FILE *f = fdopen(fd, "a");
	if (f == NULL) close(fd);
	return f;
}
