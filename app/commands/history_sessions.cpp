// Marks of side histories and what a history holds.
#include "app/commands/history_sessions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/commands/quoted_args.h"
#include "app/commands/recording.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/paths.h"

// The mark's words after its process.
static const char *const mark_kinds[4] = {"", ", a --script batch",
                                          ", kept when Resume Last Session replaced it: not offered yet",
                                          ", kept when Resume Last Session replaced it: offered already"};

std::string history_mark_line(int pid, int64_t start, int kind)
{
	char line[160];
	snprintf(line, sizeof line, "// Glimmerquill session of process %d (start %lld)%s\n", pid, (long long)start,
	         mark_kinds[kind >= 0 && kind < 4 ? kind : 0]);
	return line;
}

// Opens a regular file for reading, never through a link nor waiting on a pipe; -1 with errno set.
static int open_history_file(const char *path, int flags)
{
	const int fd = open(path, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
	if (fd < 0) return -1;
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
	{
		close(fd);
		errno = EINVAL;
		return -1;
	}
	return fd;
}

// The mark in the text of a first line; 1 when it is one.
static int parse_mark(const char *line, history_mark_t *mark)
{
	int pid = 0, used = 0;
	long long start = -1;
	if (sscanf(line, "// Glimmerquill session of process %d (start %lld)%n", &pid, &start, &used) != 2 || used == 0)
		return 0;
	const char *rest = line + used;
	for (int kind = 3; kind >= 0; kind--)
	{
		const size_t n = strlen(mark_kinds[kind]);
		if (strncmp(rest, mark_kinds[kind], n) == 0 && (rest[n] == '\n' || rest[n] == 0))
		{
			*mark = {pid, start >= 0 ? (int64_t)start : -1, kind};
			return pid > 0;
		}
	}
	return 0;
}

int history_mark_read(const char *path, history_mark_t *mark)
{
	const int fd = path ? open_history_file(path, O_RDONLY) : -1;
	if (fd < 0) return 0;
	char line[256];
	const ssize_t n = read(fd, line, sizeof line - 1);
	close(fd);
	if (n <= 0) return 0;
	line[n] = 0;
	return parse_mark(line, mark);
}

int64_t history_mark_start(const char *path, int (*pid_of)(const char *name))
{
	history_mark_t m;
	const char *name = path ? strrchr(path, '/') : NULL;
	name = name ? name + 1 : path;
	if (!history_mark_read(path, &m) || pid_of == NULL || pid_of(name) != m.pid) return -1;
	return m.start;
}

int history_mark_offered(const char *path)
{
	history_mark_t m;
	if (!history_mark_read(path, &m) || m.kind != HISTORY_MARK_KEPT) return 0;
	const int fd = open_history_file(path, O_RDONLY);
	if (fd < 0) return 0;
	struct stat st;
	std::string text;
	int ok = fstat(fd, &st) == 0;
	char buf[65536];
	for (ssize_t n; ok && (n = read(fd, buf, sizeof buf)) != 0;)
		if (n > 0)
			text.append(buf, (size_t)n);
		else
			ok = errno == EINTR;
	close(fd);
	if (!ok) return 0;
	// the whole file rewritten with its new first line, whatever the old one's length
	const size_t nl = text.find('\n');
	text.replace(0, nl == std::string::npos ? text.size() : nl + 1,
	             history_mark_line(m.pid, m.start, HISTORY_MARK_OFFERED));
	char said[1024];
	if (!vn_save_file_replace_own(path, text.data(), text.size(), "history_mark_offered", said, sizeof said))
		return 0;
	// the session's own time stays: when it was last written, and how it ranks among the others
	const struct timespec t[2] = {st.st_atim, st.st_mtim};
	return utimensat(AT_FDCWD, path, t, AT_SYMLINK_NOFOLLOW) == 0;
}

// 1 when line begins with the word w.
static int begins_with_word(const char *line, const char *w)
{
	const size_t n = strlen(w);
	return strncmp(line, w, n) == 0 && (line[n] == ' ' || line[n] == '\t' || line[n] == '\r' || line[n] == 0);
}

int history_session_read(const char *path, history_session_t *session, int first_run)
{
	*session = history_session_t{};
	const int fd = path ? open_history_file(path, O_RDONLY) : -1;
	if (fd < 0) return path ? errno : EINVAL;
	struct stat st;
	if (fstat(fd, &st) == 0) session->written = (int64_t)st.st_mtim.tv_sec;
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
	FILE *f = fdopen(fd, "rb");
	if (f == NULL)
	{
		const int err = errno;
		close(fd);
		return err;
	}
	char *line = NULL;
	size_t cap = 0;
	ssize_t n;
	int data_next = 0; // the line after a "Base85" line is its data
	int err = 0;
	while ((n = getline(&line, &cap, f)) >= 0)
	{
		if (data_next)
		{
			data_next = 0;
			continue;
		}
		const char *w = line + strspn(line, " \t\r\n");
		char arg[VN_PATH_MAX];
		if (*w == 0) continue;
		if (w[0] == '/' && w[1] == '/')
		{
			// a project opened: its path before its lines
			if (strncmp(w, "// Open \"", 9) == 0 && quote_scan_first(w + 3, arg, sizeof arg))
				session->opened = arg;
			continue;
		}
		const int stamp = begins_with_word(w, "Time") && (w[5] == '+' || (w[5] >= '0' && w[5] <= '9'));
		if (stamp || strncmp(w, "Glimmerquill Archive", 20) == 0) continue;
		session->runs = 1;
		if (first_run) break;
		if (begins_with_word(w, "Open") && quote_scan_first(w, arg, sizeof arg)) session->opened = arg;
		if (begins_with_word(w, "Base85")) data_next = 1;
		// a stroke's point lines belong to the stroke's own line
		else if (((*w >= 'A' && *w <= 'Z') || (*w >= 'a' && *w <= 'z')) && line_is_edit(w))
			session->edits++;
	}
	if (ferror(f)) err = errno ? errno : EIO;
	free(line);
	fclose(f);
	return err;
}

std::string history_session_text(const history_session_t &session)
{
	char when[64] = "";
	const time_t t = (time_t)session.written;
	struct tm tm;
	if (localtime_r(&t, &tm)) strftime(when, sizeof when, "on %Y-%m-%d at %H:%M:%S", &tm);
	const std::string opened = session.opened.empty() ? "It opened no file" : "It opened " + session.opened;
	return opened + ", holds " + std::to_string((long long)session.edits) +
	       (session.edits == 1 ? " edit" : " edits") + " and was last written " + when + ".";
}
