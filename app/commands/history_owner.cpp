// The lock that gives the running history to one process at a time, and the opening of a history file.
#include "app/commands/history_owner.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/commands/history_sessions.h"
#include "app/commands/os.h"
#include "app/commands/recording.h"
#include "vantorlib/core/log.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/platform/message_box.h"

static int lock_fd = -1;         // history.lock, locked, while this process owns the running history
static int side_history = 0;     // the history is a side history this process created
static int batch_side = 0;       // ... and a batch's, which goes when the batch ends
static std::string main_history; // history.gqa, as claimed
static int side_lock_fd = -1;    // the side history, locked, while this process records into it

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

// The pid of a rewrite's copy ("history_PID.gqa"), else 0.
static int history_copy_pid(const char *name)
{
	int pid = 0, used = 0;
	if (sscanf(name, "history_%d.gqa%n", &pid, &used) == 1 && used > 0 && name[used] == 0) return pid > 0 ? pid : 0;
	return 0;
}

// A side history found in the data folder.
struct side_history_t
{
	std::string path;
	struct stat st;
	int pid;
};

// The regular files of folder named as side histories.
static std::vector<side_history_t> side_histories(const std::string &folder)
{
	std::vector<side_history_t> all;
	const std::string base = folder.empty() ? std::string("./") : folder;
	DIR *d = opendir(base.c_str());
	if (d == NULL) return all;
	while (struct dirent *e = readdir(d))
	{
		side_history_t h;
		h.pid = side_history_pid(e->d_name);
		h.path = base + e->d_name;
		if (h.pid && lstat(h.path.c_str(), &h.st) == 0 && S_ISREG(h.st.st_mode)) all.push_back(h);
	}
	closedir(d);
	return all;
}

// The start of the process that wrote the side history at path, as its mark says; -1 when it has none.
static int64_t side_history_start(const char *path) { return history_mark_start(path, side_history_pid); }

int history_prune_side(const char *folder)
{
	// one that holds nothing (its editor ended before its first line) is no session, whatever its age
	int removed = 0;
	for (const side_history_t &h : side_histories(folder ? folder : ""))
		if (h.st.st_size == 0 && h.pid != (int)getpid() && !vn_process_runs(h.pid, -1) &&
		    vn_remove_unlocked(h.path.c_str()))
			removed++;
	return removed +
	       vn_remove_stale_files(folder, side_history_pid, HISTORY_SIDE_STALE_SECONDS, side_history_start) +
	       vn_remove_stale_files(folder, history_copy_pid, VN_SAVE_TEMP_STALE_SECONDS);
}

static int later(const struct timespec &a, const struct timespec &b)
{
	return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The regular file the running history is, with lines in it.
static int running_history_stat(struct stat *st)
{
	return history_path && stat(history_path, st) == 0 && S_ISREG(st->st_mode) && st->st_size > 0;
}

int history_has_lines(void)
{
	struct stat st;
	return running_history_stat(&st);
}

// 1 when another running process holds the lock of the running history of folder.
static int main_history_held(const std::string &folder)
{
	const std::string lock_path = folder + "history.lock";
	const int fd = open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
	if (fd < 0) return 0; // none, or one that nobody can lock
	struct stat st;
	int held = 0;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
	{
		if (flock(fd, LOCK_SH | LOCK_NB) == 0)
			flock(fd, LOCK_UN);
		else
			held = errno == EWOULDBLOCK;
	}
	close(fd);
	return held;
}

// history.gqa: as claimed, else the running history
static std::string main_history_path(void)
{
	return !main_history.empty() ? main_history : history_path ? history_path : "";
}

std::string history_folder(void) { return folder_of(main_history_path().c_str()); }

// The sessions that could not be read, and that was said of: once each.
static std::set<std::string> unreadable_said;

std::string history_newer_session(void)
{
	const std::string main = main_history_path();
	if (main.empty()) return "";
	const std::string folder = folder_of(main.c_str());
	struct timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	struct stat running = {};
	const int has_running = history_path && stat(history_path, &running) == 0;
	const int has_lines = has_running && S_ISREG(running.st_mode) && running.st_size > 0;

	struct candidate_t
	{
		std::string path;
		struct timespec at;
	};
	std::vector<candidate_t> found;
	auto consider = [&](const std::string &p, const struct stat &st, int kept)
	{
		if (st.st_size <= 0 || later(st.st_mtim, now)) return; // empty, or dated in the future
		// a copy a Resume kept is offered once whatever came after it
		if (has_lines && !later(st.st_mtim, running.st_mtim) && !kept) return;
		found.push_back({p, st.st_mtim});
	};
	for (const side_history_t &h : side_histories(folder))
	{
		history_mark_t mark;
		const int marked = history_mark_read(h.path.c_str(), &mark) && mark.pid == h.pid;
		if (marked && mark.kind == HISTORY_MARK_BATCH) continue; // a batch's record is its script
		// this process's own but for its running history, or one whose process has ended
		const int running_one = has_running && h.st.st_dev == running.st_dev && h.st.st_ino == running.st_ino;
		const int in_use =
		    h.pid == (int)getpid() ? running_one : vn_process_runs(h.pid, marked ? mark.start : -1);
		if (!in_use) consider(h.path, h.st, marked && mark.kind == HISTORY_MARK_KEPT);
	}
	struct stat st;
	if (!history_owned() && (history_path == NULL || main != history_path) && stat(main.c_str(), &st) == 0 &&
	    S_ISREG(st.st_mode) && !main_history_held(folder))
		consider(main, st, 0);
	// the newest that holds a line that runs
	std::stable_sort(found.begin(), found.end(),
	                 [](const candidate_t &a, const candidate_t &b) { return later(a.at, b.at); });
	for (const candidate_t &c : found)
	{
		history_session_t session;
		const int err = history_session_read(c.path.c_str(), &session, 1);
		if (err && unreadable_said.insert(c.path).second)
		{
			wrfprintf(stderr, "The session in %s cannot be read (%s): it is not offered\n", c.path.c_str(),
			          strerror(err));
			message_box_later("The session in " + c.path + " cannot be read (" + strerror(err) +
			                      "), so Resume Last Session does not offer it.",
			                  "Resume Last Session");
		}
		else if (session.runs)
			return c.path;
	}
	return "";
}

int history_session_kept(const std::string &session)
{
	history_mark_t mark;
	return history_mark_read(session.c_str(), &mark) && mark.kind == HISTORY_MARK_KEPT;
}

// The n-th name a side history of this process may take: "history-PID.gqa", then "history-PID-N.gqa".
static std::string side_history_name(int n)
{
	char name[64];
	if (n == 0)
		snprintf(name, sizeof name, "history-%d.gqa", (int)getpid());
	else
		snprintf(name, sizeof name, "history-%d-%d.gqa", (int)getpid(), n);
	return name;
}

std::string history_set_aside_path(void)
{
	if (history_path == NULL) return "";
	const std::string folder = folder_of(history_path);
	// the first of the names create_side_history tries that is free
	for (int n = 0; n < 100; n++)
	{
		const std::string name = side_history_name(n);
		struct stat st;
		if (lstat((folder + name).c_str(), &st) != 0 && errno == ENOENT) return folder + name;
	}
	return "";
}

void history_mark_side(FILE *f)
{
	if (f == NULL || !side_history) return;
	const int pid = (int)getpid();
	const int kind = batch_side ? HISTORY_MARK_BATCH : HISTORY_MARK_EDITOR;
	fputs(history_mark_line(pid, vn_process_start_ticks(pid), kind).c_str(), f);
}

// Creates a side history of this process in folder, exclusively and never through a link: "history-PID.gqa",
// else "history-PID-N.gqa". Its path, or "" when none can be made (why then says why); *fd receives it open for
// writing when given, else it becomes the side history this process records into, locked (side_lock_fd) so that
// an editor that cannot tell this process runs (another pid namespace sharing the folder) leaves it.
static std::string create_side_history(const std::string &folder, std::string *why, int *fd = nullptr)
{
	int again = 0;
	for (int n = 0; n < 100; n++)
	{
		const std::string p = folder + side_history_name(n);
		const int f = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
		if (f >= 0)
		{
			// taken by another's removal before it was locked: made again (a file system without locks is
			// used unlocked)
			struct stat held, named;
			const int locked = fd || flock(f, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
			if (!fd && again++ < 8 &&
			    (!locked || fstat(f, &held) != 0 || lstat(p.c_str(), &named) != 0 ||
			     held.st_ino != named.st_ino || held.st_dev != named.st_dev))
			{
				close(f);
				n--;
				continue;
			}
			if (fd)
				*fd = f;
			else
			{
				if (side_lock_fd >= 0) close(side_lock_fd);
				side_lock_fd = f;
			}
			return p;
		}
		if (errno != EEXIST)
		{
			if (why) *why = strerror(errno);
			return "";
		}
	}
	if (why) *why = "every name of this process is taken";
	return "";
}

int history_claim(char **path, int batch)
{
	if (path == NULL || *path == NULL) return -1;
	if (lock_fd >= 0) return 1;
	main_history = *path;
	const std::string folder = folder_of(*path);
	const std::string lock_path = folder + "history.lock";
	history_prune_side(folder.c_str());
	std::string why;
	if (!batch)
	{
		// never through a link, never waiting on a pipe; only a regular file is a lock
		int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
		const int open_err = errno;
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
			vn_message_box_child_closes(fd); // a box left by a killed editor must not hold it
			return 1;
		}
		if (fd >= 0) close(fd);
	}

	std::string side_why;
	const std::string own = create_side_history(folder, &side_why);
	if (own.empty())
	{
		if (batch)
			wrfprintf(stderr,
			          "No history of this batch can be made beside the running history %s (%s): this "
			          "session is not being recorded\n",
			          *path, side_why.c_str());
		else
			wrfprintf(stderr,
			          "The running history %s cannot be claimed (%s) and no history of this process can be "
			          "made beside it (%s): this session is not being recorded\n",
			          *path, why.empty() ? "another Glimmerquill holds it" : why.c_str(), side_why.c_str());
		free(*path);
		*path = NULL;
		return -1;
	}
	char *p = strdup(own.c_str());
	if (p == NULL)
	{
		unlink(own.c_str());
		free(*path);
		*path = NULL;
		return -1;
	}
	if (batch)
		; // a batch's record is its script: nothing to say
	else if (why.empty())
		wrfprintf(stderr, "The running history %s belongs to another Glimmerquill; this one records into %s\n",
		          *path, p);
	else
		wrfprintf(stderr, "The lock %s of the running history cannot be used (%s); this one records into %s\n",
		          lock_path.c_str(), why.c_str(), p);
	free(*path);
	*path = p;
	side_history = 1;
	batch_side = batch;
	return 0;
}

std::string history_side_instead(std::string *why)
{
	if (history_path == NULL || side_history) return "";
	const std::string own = create_side_history(folder_of(history_path), why);
	char *p = own.empty() ? NULL : strdup(own.c_str());
	if (p == NULL)
	{
		if (!own.empty()) unlink(own.c_str());
		return "";
	}
	free(history_path);
	history_path = p;
	side_history = 1;
	return own;
}

void history_release(void)
{
	if (lock_fd >= 0)
	{
		vn_message_box_child_closes(-1);
		flock(lock_fd, LOCK_UN);
		close(lock_fd);
		lock_fd = -1;
	}
	// a batch's history, and one that holds nothing, go with the process
	struct stat st;
	if (side_history && history_path &&
	    (batch_side || (lstat(history_path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)))
		unlink(history_path);
	if (side_lock_fd >= 0) close(side_lock_fd);
	side_lock_fd = -1;
	side_history = batch_side = 0;
}

int history_owned(void) { return lock_fd >= 0; }

int history_set_aside(std::string *why)
{
	history_lock();
	struct stat st;
	if (cmd_out_file) fflush(cmd_out_file);
	if (!running_history_stat(&st))
	{
		history_unlock();
		return 0; // nothing in it
	}
	uint64_t size = 0;
	int ok = 0, fd = -1;
	FILE *in = open_regular_file(history_path, &size);
	if (in == NULL && why) *why = strerror(errno);
	const std::string kept = in ? create_side_history(folder_of(history_path), why, &fd) : "";
	FILE *out = fd >= 0 ? fdopen(fd, "w") : NULL;
	if (out)
	{
		// marked as the session a Resume replaced, which a later Resume offers back
		const int pid = (int)getpid();
		fputs(history_mark_line(pid, vn_process_start_ticks(pid), HISTORY_MARK_KEPT).c_str(), out);
		char buf[65536];
		size_t n;
		while ((n = fread(buf, 1, sizeof buf, in)) > 0 && fwrite(buf, 1, n, out) == n)
		{
		}
		ok = !ferror(in) && fflush(out) == 0 && !ferror(out) && fsync(fileno(out)) == 0;
		if (!ok && why) *why = strerror(errno);
		if (fclose(out) != 0) ok = 0;
	}
	else if (fd >= 0)
		close(fd);
	if (!ok && !kept.empty()) unlink(kept.c_str());
	if (in) fclose(in);
	history_unlock();
	return ok ? 1 : -1;
}

void history_offer_answered(const std::string &session) { history_mark_offered(session.c_str()); }

// Opens path for appending (emptied with empty set) as a file of the program's own: vn_own_file_open's rule.
static FILE *history_open(const char *path, int empty, std::string *why)
{
	if (path == NULL) return NULL;
	char said[512] = "";
	const int fd = vn_own_file_open(path, empty, said, sizeof said);
	FILE *f = fd >= 0 ? fdopen(fd, "a") : NULL;
	if (f == NULL && fd >= 0)
	{
		snprintf(said, sizeof said, "%s", strerror(errno));
		close(fd);
	}
	if (f == NULL && why) *why = said;
	return f;
}

FILE *history_create(const char *path, std::string *why) { return history_open(path, 1, why); }

FILE *history_append(const char *path, std::string *why) { return history_open(path, 0, why); }

std::string history_copy_path(const char *path)
{
	char name[64];
	snprintf(name, sizeof name, "history_%d.gqa", (int)getpid());
	return folder_of(path ? path : "") + name;
}
