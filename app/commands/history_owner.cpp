// The lock that gives the running history to one process at a time, and the opening of a history file.
#include "app/commands/history_owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vantorlib/core/log.h"
#include "vantorlib/files/files.h"

static int lock_fd = -1;     // history.lock, locked, while this process owns the running history
static int side_history = 0; // the history is a side history this process created: never opened through a link

static std::string folder_of(const char *path)
{
	const std::string p = path;
	const size_t slash = p.rfind('/');
	return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// Why path cannot be used: what it is when not a regular file, else the error's text.
static std::string why_not(const char *path, int err)
{
	if (err == ELOOP) return "it is a symbolic link";
	const char *kind = file_kind_not_regular(path);
	return kind ? std::string("it is ") + kind : std::string(strerror(err));
}

// The pid a side history's name holds ("history-PID.gqa" or "history-PID-N.gqa"), else 0.
static int side_history_pid(const char *name)
{
	int pid = 0, used = 0;
	unsigned n = 0;
	if (sscanf(name, "history-%d.gqa%n", &pid, &used) == 1 && used > 0 && name[used] == 0) return pid > 0 ? pid : 0;
	used = 0;
	if (sscanf(name, "history-%d-%u.gqa%n", &pid, &n, &used) == 2 && used > 0 && name[used] == 0)
		return pid > 0 ? pid : 0;
	return 0;
}

static int process_ended(int pid) { return pid != (int)getpid() && kill((pid_t)pid, 0) != 0 && errno == ESRCH; }

// A side history found in the data folder.
struct side_history_t
{
	std::string path;
	time_t mtime;
	int64_t size;
	int pid;
};

// The regular files of folder named as side histories.
static std::vector<side_history_t> side_histories(const char *folder)
{
	std::vector<side_history_t> all;
	DIR *d = opendir(folder && folder[0] ? folder : ".");
	if (d == NULL) return all;
	std::string base = folder && folder[0] ? folder : ".";
	if (base.back() != '/') base += '/';
	while (struct dirent *e = readdir(d))
	{
		const int pid = side_history_pid(e->d_name);
		struct stat st;
		const std::string p = base + e->d_name;
		if (pid && lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode))
			all.push_back({p, st.st_mtime, (int64_t)st.st_size, pid});
	}
	closedir(d);
	return all;
}

int history_prune_side(const char *folder, int keep)
{
	std::vector<side_history_t> all = side_histories(folder);
	std::sort(all.begin(), all.end(),
	          [](const side_history_t &a, const side_history_t &b) { return a.mtime > b.mtime; });
	int removed = 0;
	for (size_t i = (size_t)std::max(keep, 0); i < all.size(); i++)
		if (process_ended(all[i].pid) && unlink(all[i].path.c_str()) == 0) removed++;
	return removed;
}

std::string history_newest_ended_side(const char *folder, time_t after)
{
	std::string best;
	for (const side_history_t &h : side_histories(folder))
		if (h.size > 0 && h.mtime > after && process_ended(h.pid)) best = h.path, after = h.mtime;
	return best;
}

// Creates a side history of this process in folder, exclusively and never through a link: "history-PID.gqa",
// else "history-PID-N.gqa". Its path, or "" when none can be made.
static std::string create_side_history(const std::string &folder)
{
	for (int n = 0; n < 100; n++)
	{
		char name[64];
		if (n == 0)
			snprintf(name, sizeof name, "history-%d.gqa", (int)getpid());
		else
			snprintf(name, sizeof name, "history-%d-%d.gqa", (int)getpid(), n);
		const std::string p = folder + name;
		const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
		if (fd >= 0)
		{
			close(fd);
			return p;
		}
		if (errno != EEXIST) return "";
	}
	return "";
}

int history_claim(char **path)
{
	if (path == NULL || *path == NULL) return 0;
	if (lock_fd >= 0) return 1;
	const std::string folder = folder_of(*path);
	const std::string lock_path = folder + "history.lock";
	// never through a link, never waiting on a pipe; only a regular file is a lock
	int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
	const int open_err = errno;
	std::string why;
	struct stat st = {};
	if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
	{
		close(fd);
		fd = -1;
		const char *kind = file_mode_kind(st.st_mode);
		why = std::string("it is ") + (kind ? kind : "not a regular file");
	}
	else if (fd < 0)
		why = why_not(lock_path.c_str(), open_err);
	if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0)
	{
		lock_fd = fd;
		history_prune_side(folder.c_str(), HISTORY_SIDE_KEEP);
		return 1;
	}
	if (fd >= 0) close(fd);

	const std::string own = create_side_history(folder);
	history_prune_side(folder.c_str(), HISTORY_SIDE_KEEP); // this one's own is the newest
	if (own.empty())
	{
		wrfprintf(stderr,
		          "The running history %s cannot be claimed (%s) and no history of this process can be "
		          "made beside it: this session is not being recorded\n",
		          *path, why.empty() ? "another Glimmerquill holds it" : why.c_str());
		return 0;
	}
	char *p = strdup(own.c_str());
	if (p == NULL) return 0;
	if (why.empty())
		wrfprintf(stderr, "The running history %s belongs to another Glimmerquill; this one records into %s\n",
		          *path, p);
	else
		wrfprintf(stderr, "The lock %s of the running history cannot be used (%s); this one records into %s\n",
		          lock_path.c_str(), why.c_str(), p);
	free(*path);
	*path = p;
	side_history = 1;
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

// Opens path for appending with the extra flags, refusing a pipe, a socket or a folder without waiting on it.
static FILE *history_open(const char *path, int flags, std::string *why)
{
	if (path == NULL) return NULL;
	if (side_history) flags |= O_NOFOLLOW;
	const int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | flags, 0644);
	if (fd < 0)
	{
		if (why) *why = why_not(path, errno);
		return NULL;
	}
	// a device stays usable (a history linked to /dev/null records nothing, on purpose)
	struct stat st;
	if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)))
	{
		if (why) *why = why_not(path, EINVAL);
		close(fd);
		return NULL;
	}
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
	FILE *f = fdopen(fd, "a");
	if (f == NULL)
	{
		if (why) *why = strerror(errno);
		close(fd);
	}
	return f;
}

FILE *history_create(const char *path, std::string *why) { return history_open(path, O_CREAT | O_TRUNC, why); }

FILE *history_append(const char *path, std::string *why) { return history_open(path, O_CREAT, why); }

std::string history_copy_path(const char *path)
{
	char name[64];
	snprintf(name, sizeof name, "history_%d.gqa", (int)getpid());
	return folder_of(path ? path : "") + name;
}
