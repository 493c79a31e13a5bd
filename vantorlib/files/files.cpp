// Index: Saving, Queries, Folders and moves, Volumes and arguments, Dynamic libraries and stand-ins.
#include "vantorlib/files/files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "vantorlib/core/buffer.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/core/log.h"
#include "vantorlib/files/io_override.h"
#include "vantorlib/text/utf.h"

// Opening

FILE *fopen_mkdirs(const char *path, const char *mode)
{
	if (path == NULL || mode == NULL) return NULL;

	FILE *f = fopen_utf8(path, mode);
	if (f == NULL)
	{
		create_dirs_for_file(path);
		f = fopen_utf8(path, mode);
	}
	return f;
}

// ---- Saving ----

int create_dirs_for_file(const char *path)
{
	char *dir = remove_name_from_path(NULL, path);
	int ret = create_dir_recursive(dir);
	free(dir);
	return ret;
}

// Saving

static int write_all_fd(int fd, const void *data, size_t size)
{
	const char *p = (const char *)data;
	while (size > 0)
	{
		ssize_t n = write(fd, p, size);
		if (n < 0)
		{
			if (errno == EINTR) continue;
			return 0;
		}
		p += n;
		size -= n;
	}
	return 1;
}

// The thread's last error after a file to write could not be made: the system's reason when it gave one.
static void file_not_created(int err)
{
	if (err)
		vn_set_last_error(VN_ERR_IO, "It could not be created: %s.", strerror(err));
	else
		vn_set_last_error(VN_ERR_IO, "It could not be created.");
}

// The same after writing it failed midway.
static void file_not_written(int err)
{
	vn_set_last_error(VN_ERR_IO, "It could not be written in full: %s.", strerror(err));
}

// Writes through a stream opened in place; 1, 0 after a write failure message, -1 when it cannot be opened.
static int save_in_place(const char *path, const char *mode, const void *data, size_t size, const char *caller)
{
	FILE *f = fopen_mkdirs(path, mode);
	if (f == NULL)
	{
		file_not_created(errno);
		return -1;
	}

	size_t written = size ? fwrite(data, 1, size, f) : 0;
	int failed = written != size || fflush(f) != 0 || ferror(f);
	int err = errno;
	if (fclose(f) != 0 && !failed)
	{
		failed = 1;
		err = errno;
	}
	if (failed)
	{
		wrfprintf(stderr, "File '%s' couldn't be written: %s\n", path, strerror(err));
		file_not_written(err);
		return 0;
	}
	return 1;
}

// Numbers the temporary files of every replacing save: one count, so that two saves never pick the same name.
static std::atomic<unsigned> save_tmp_counter{0};

// A save's failure: on stderr, or kept in said (said_size bytes) for a caller that says it itself.
static void __attribute__((format(printf, 3, 4))) save_failed(char *said, size_t said_size, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	if (said && said_size)
		vsnprintf(said, said_size, format, args);
	else
	{
		va_list measure;
		va_copy(measure, args);
		std::string text((size_t)std::max(vsnprintf(NULL, 0, format, measure), 0) + 1, '\0');
		va_end(measure);
		vsnprintf(&text[0], text.size(), format, args);
		wrfprintf(stderr, "%s", text.c_str());
	}
	va_end(args);
}

// Makes a new temporary file of the savers' own pattern in dir (never one that is there already), opened with
// flags and mode; its descriptor and path, or -1 with errno set.
static int open_save_temp(const std::string &dir, int flags, mode_t mode, std::string *tmp)
{
	for (int attempt = 0; attempt < 16; attempt++)
	{
		char name[96];
		snprintf(name, sizeof name, "/.vn-save-%d-%u.tmp", (int)getpid(), save_tmp_counter++);
		*tmp = dir + name;
		const int fd = open(tmp->c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
		if (fd >= 0 || errno != EEXIST) return fd;
	}
	errno = EEXIST;
	return -1;
}

// Writes into a new temporary file beside the target and renames it over the target. 1, 0 after a message,
// -1 when no temporary file could be made there (the caller then writes in place).
static int save_by_rename(const std::string &target, const struct stat *old_st, const void *data, size_t size,
                          const char *caller, char *said = NULL, size_t said_size = 0)
{

	size_t slash = target.find_last_of('/');
	std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
	if (slash != std::string::npos && old_st == NULL) create_dir_recursive(dir.c_str());

	std::string tmp;
	int fd = open_save_temp(dir, O_WRONLY, 0666, &tmp);
	if (fd < 0) return -1; // errno says why

	// Keep the permissions of the file being replaced
	if (old_st) fchmod(fd, old_st->st_mode & 07777);

	int ok = write_all_fd(fd, data, size) && fsync(fd) == 0;
	int err = errno;
	if (close(fd) != 0 && ok)
	{
		ok = 0;
		err = errno;
	}
	if (ok && rename(tmp.c_str(), target.c_str()) != 0)
	{
		err = errno;
		// Not replaceable by rename here (a sticky folder, a bind-mounted file...): the caller writes in place
		if (err == EACCES || err == EPERM || err == EBUSY || err == EXDEV)
		{
			unlink(tmp.c_str());
			errno = err;
			return -1;
		}
		ok = 0;
	}
	if (!ok)
	{
		unlink(tmp.c_str());
		save_failed(said, said_size, "File '%s' couldn't be written: %s\n", target.c_str(), strerror(err));
		file_not_written(err);
		return 0;
	}

	// Make the rename itself durable
	int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dfd >= 0)
	{
		fsync(dfd);
		close(dfd);
	}
	return 1;
}

// The target of a replacing save: a symlink's file, not the link. 0 when path is a dangling link.
static int replace_target(const char *path, std::string &target, struct stat *st, int *exists)
{
	target = path;
	*exists = lstat(path, st) == 0;
	if (*exists && S_ISLNK(st->st_mode))
	{
		char *real = realpath(path, NULL);
		*exists = real && stat(real, st) == 0;
		if (real) target = real;
		free(real);
		if (!*exists) return 0;
	}
	return 1;
}

// The user of a name in the user database, -1 when there is none.
static long uid_of_name(const char *name)
{
	std::vector<char> buf(4096);
	struct passwd pw, *res = NULL;
	int e;
	while ((e = getpwnam_r(name, &pw, buf.data(), buf.size(), &res)) == ERANGE && buf.size() < (1u << 24))
		buf.resize(buf.size() * 2);
	return e == 0 && res ? (long)res->pw_uid : -1;
}

// 1 when group gid holds a user other than owner: a member the group database lists (one without a user counts),
// or a user whose primary group it is. A database that cannot be read counts as holding others.
static int group_holds_others(gid_t gid, uid_t owner)
{
	std::vector<char> buf(16384);
	struct group gr, *gres = NULL;
	int e;
	while ((e = getgrgid_r(gid, &gr, buf.data(), buf.size(), &gres)) == ERANGE && buf.size() < (1u << 24))
		buf.resize(buf.size() * 2);
	if (e != 0) return 1;
	if (gres)
		for (char **m = gr.gr_mem; m && *m; m++)
			if (uid_of_name(*m) != (long)owner) return 1;

	// the enumeration is one stream for the process: one walk of it at a time
	static std::mutex passwd_walk;
	std::lock_guard<std::mutex> lock(passwd_walk);
	std::vector<char> pbuf(4096);
	struct passwd pw, *pres = NULL;
	int others = 0;
	setpwent();
	for (;;)
	{
		e = getpwent_r(&pw, pbuf.data(), pbuf.size(), &pres);
		if (e == ERANGE && pbuf.size() < (1u << 24))
		{
			pbuf.resize(pbuf.size() * 2); // the same entry is read again
			continue;
		}
		if (e != 0 || pres == NULL)
		{
			others = e != 0 && e != ENOENT;
			break;
		}
		if (pw.pw_gid == gid && pw.pw_uid != owner)
		{
			others = 1;
			break;
		}
	}
	endpwent();
	return others;
}

// 1 when a folder lets another user change what its names lead to: another user's (root's aside) that its owner
// may write to, one that everyone may write to without the sticky bit, or one that its group may write to
// without it when that group holds a user other than the folder's owner (a private group of its own does not).
static int folder_open_to_others(const struct stat &st)
{
	if (st.st_uid != geteuid() && st.st_uid != 0 && (st.st_mode & S_IWUSR)) return 1;
	if (st.st_mode & S_ISVTX) return 0;
	if (st.st_mode & S_IWOTH) return 1;
	return (st.st_mode & S_IWGRP) && group_holds_others(st.st_gid, st.st_uid);
}

// 1 for the null device, where a person sends what is not to be kept.
static int is_null_device(const struct stat &st) { return S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3); }

int vn_own_file_target(const char *path, char *target, size_t target_size, struct stat *st, char *why, size_t why_size)
{
	auto refuse = [&](const std::string &said)
	{
		if (why && why_size) snprintf(why, why_size, "%s", said.c_str());
		return 0;
	};
	auto give = [&](const std::string &file, int found)
	{
		if (file.size() >= target_size) return refuse(strerror(ENAMETOOLONG));
		snprintf(target, target_size, "%s", file.c_str());
		return found;
	};
	if (why && why_size) why[0] = 0;
	if (path == NULL || path[0] == 0 || target == NULL || target_size == 0) return refuse("no path");

	// The path is walked name by name, every symbolic link on the way read and followed here: a link of the user's
	// own is the user's way of keeping the file elsewhere, anything else may have been put there to have the
	// program write over another file. Past the first link, every folder a name is looked up in must be one that
	// no other user may change.
	std::vector<std::string> todo; // the names still to walk, the next one last
	auto push_names = [&](const std::string &p)
	{
		std::vector<std::string> names;
		for (size_t at = 0; at <= p.size();)
		{
			size_t slash = p.find('/', at);
			if (slash == std::string::npos) slash = p.size();
			if (slash > at) names.push_back(p.substr(at, slash - at));
			at = slash + 1;
		}
		todo.insert(todo.end(), names.rbegin(), names.rend());
	};
	std::string where; // the folder walked to, free of links ("" for the root)
	if (path[0] != '/')
	{
		char cwd[VN_PATH_MAX];
		if (getcwd(cwd, sizeof cwd) == NULL) return refuse(strerror(errno));
		where = strcmp(cwd, "/") == 0 ? "" : cwd;
	}
	push_names(path);
	std::vector<std::pair<dev_t, ino_t>> links;
	int to_link = 0; // the names left are the target of a link in the file's place
	while (!todo.empty())
	{
		const std::string name = todo.back();
		todo.pop_back();
		if (name == ".") continue;
		if (name == "..")
		{
			where = where.substr(0, where.rfind('/') == std::string::npos ? 0 : where.rfind('/'));
			continue;
		}
		const int followed = !links.empty(), last = todo.empty();
		if (followed)
		{
			struct stat folder;
			if (stat(where.empty() ? "/" : where.c_str(), &folder) != 0) return refuse(strerror(errno));
			if (folder_open_to_others(folder))
				return refuse("it leads through " + (where.empty() ? std::string("/") : where) +
				              ", a folder that another user may write to");
		}
		const std::string at = where + "/" + name;
		struct stat l;
		if (lstat(at.c_str(), &l) != 0)
		{
			if (errno == ENOENT && to_link) return refuse("it is a symbolic link to nothing");
			if (errno != ENOENT) return refuse(strerror(errno));
			// a new file, or one that the open then finds no folder for
			return give(followed && last ? at : std::string(path), -1);
		}
		if (S_ISLNK(l.st_mode))
		{
			if (l.st_uid != geteuid())
				return refuse(!followed ? std::string("it is a symbolic link that another user owns")
				                        : "it leads through " + at +
				                              ", a symbolic link that another user owns");
			if (std::find(links.begin(), links.end(), std::make_pair(l.st_dev, l.st_ino)) != links.end())
				return refuse("it is a symbolic link in a loop of links");
			links.emplace_back(l.st_dev, l.st_ino);
			to_link |= last;
			if (links.size() > 40) return refuse("it leads through more than 40 symbolic links");
			char to[VN_PATH_MAX];
			const ssize_t n = readlink(at.c_str(), to, sizeof to);
			if (n <= 0 || (size_t)n >= sizeof to)
				return refuse("it is a symbolic link that cannot be followed (" +
				              std::string(strerror(n < 0 ? errno : ENAMETOOLONG)) + ")");
			if (to[0] == '/') where.clear();
			push_names(std::string(to, (size_t)n));
			continue;
		}
		if (!last)
		{
			if (!S_ISDIR(l.st_mode))
				return refuse(to_link ? "it is a symbolic link to nothing" : strerror(ENOTDIR));
			where = at;
			continue;
		}
		*st = l;
		if (is_null_device(l)) return give(at, 2); // nothing is to be kept
		if (const char *kind = file_mode_kind(l.st_mode))
			return refuse((to_link ? "it is a symbolic link to " : "it is ") + std::string(kind));
		if (to_link && l.st_uid != geteuid())
			return refuse("it is a symbolic link to a file that another user owns");
		return give(followed ? at : std::string(path), 1);
	}
	// the path ends at a folder ("/", "..")
	return refuse("it is a folder");
}

int vn_own_file_keeps_nothing(const char *path)
{
	char target[VN_PATH_MAX];
	struct stat st;
	return vn_own_file_target(path, target, sizeof target, &st, NULL, 0) == 2;
}

int vn_own_file_read(const char *path, uint8_t **data, size_t *size, char *why, size_t why_size)
{
	*data = NULL;
	*size = 0;
	char target[VN_PATH_MAX];
	struct stat st = {};
	const int found = vn_own_file_target(path, target, sizeof target, &st, why, why_size);
	if (found != 1) return found;
	auto refuse = [&](const std::string &said)
	{
		if (why && why_size) snprintf(why, why_size, "%s", said.c_str());
		return 0;
	};
	// never through a link put there meanwhile, never waiting on a pipe
	const int fd = open(target, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0 && errno == ENOENT) return -1;
	if (fd < 0) return refuse(errno == ELOOP ? "it was replaced while it was opened" : strerror(errno));
	struct stat now;
	if (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
	{
		close(fd);
		return refuse("it was replaced while it was opened");
	}
	if (now.st_size > VN_OWN_FILE_READ_MAX)
	{
		close(fd);
		return refuse("it is larger than " + std::to_string(VN_OWN_FILE_READ_MAX >> 20) + " MB");
	}
	std::string text;
	char buf[65536];
	for (;;)
	{
		const ssize_t n = read(fd, buf, sizeof buf);
		if (n < 0 && errno == EINTR) continue;
		if (n < 0)
		{
			const int err = errno;
			close(fd);
			return refuse(strerror(err));
		}
		if (n == 0) break;
		text.append(buf, (size_t)n);
		if ((int64_t)text.size() > VN_OWN_FILE_READ_MAX)
		{
			close(fd);
			return refuse("it is larger than " + std::to_string(VN_OWN_FILE_READ_MAX >> 20) + " MB");
		}
	}
	close(fd);
	*data = (uint8_t *)malloc(text.size() + 1);
	if (*data == NULL) return refuse(strerror(ENOMEM));
	memcpy(*data, text.data(), text.size());
	(*data)[text.size()] = 0;
	*size = text.size();
	return 1;
}

// Makes the file open at fd (target, of more than one name) one of its own: its content, or nothing with empty
// set, goes into a new file beside it that is renamed over target, so that its other names keep what it held. The
// new file's descriptor (opened with flags), fd closed; -1 with errno set, fd left open.
static int own_file_unshare(const std::string &target, int fd, const struct stat &st, int flags, int empty)
{
	const size_t slash = target.find_last_of('/');
	const std::string dir =
	    slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
	std::string tmp;
	const int nfd = open_save_temp(dir, flags, 0600, &tmp);
	if (nfd < 0) return -1;
	fchmod(nfd, st.st_mode & 07777);
	int ok = 1;
	if (!empty)
	{
		char buf[65536];
		off_t at = 0;
		for (ssize_t n; ok && (n = pread(fd, buf, sizeof buf, at)) != 0; at += n > 0 ? n : 0)
			ok = n > 0 ? write_all_fd(nfd, buf, (size_t)n) : errno == EINTR;
		ok = ok && fsync(nfd) == 0;
	}
	const int err = errno;
	if (!ok || rename(tmp.c_str(), target.c_str()) != 0)
	{
		const int e = ok ? errno : err;
		close(nfd);
		unlink(tmp.c_str());
		errno = e;
		return -1;
	}
	close(fd);
	return nfd;
}

int vn_own_file_open(const char *path, int empty, char *why, size_t why_size)
{
	char target[VN_PATH_MAX];
	struct stat st = {};
	const int found = vn_own_file_target(path, target, sizeof target, &st, why, why_size);
	if (found == 0) return -1;
	auto refuse = [&](const char *text, int err)
	{
		if (why && why_size) snprintf(why, why_size, "%s", text);
		errno = err;
		return -1;
	};
	if (found == 2)
	{
		// the null device: what is written goes nowhere, as the person asked
		const int fd = open(target, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
		struct stat now;
		if (fd >= 0 && fstat(fd, &now) == 0 && is_null_device(now))
		{
			fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
			return fd;
		}
		const int err = fd < 0 ? errno : EINVAL;
		if (fd >= 0) close(fd);
		return refuse(err == EINVAL ? "it was replaced while it was opened" : strerror(err), err);
	}
	// read and write, so that what was appended can be read back; never waiting on a pipe put there meanwhile
	const int base = O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
	int flags = O_RDWR;
	int fd = open(target, flags | base, 0644);
	if (fd < 0 && errno == EACCES) fd = open(target, (flags = O_WRONLY) | base, 0644);
	if (fd < 0)
	{
		const int err = errno;
		return refuse(err == ELOOP ? "it is a symbolic link" : strerror(err), err);
	}
	struct stat now;
	if (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) ||
	    (found == 1 && (now.st_dev != st.st_dev || now.st_ino != st.st_ino)))
	{
		close(fd);
		const char *kind = file_mode_kind(now.st_mode);
		return refuse(kind ? (std::string("it is ") + kind).c_str() : "it was replaced while it was opened",
		              EINVAL);
	}
	if (now.st_nlink > 1)
	{
		// a snapshot's other name (a backup made with hard links) keeps what it held
		const int nfd = own_file_unshare(target, fd, now, flags | O_APPEND | O_NONBLOCK, empty);
		if (nfd < 0)
		{
			const int err = errno;
			close(fd);
			return refuse(
			    (std::string("it has other names and no file of its own can be made beside it (") +
			     strerror(err) + ")")
			        .c_str(),
			    err);
		}
		fd = nfd;
	}
	else if (empty && ftruncate(fd, 0) != 0)
	{
		const int err = errno;
		close(fd);
		return refuse(strerror(err), err);
	}
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
	return fd;
}

int vn_logfile_open(const char *path, char *why, size_t why_size)
{
	char said[512] = "";
	if (why && why_size) why[0] = 0;
	if (path == NULL) return 0;
	const int fd = vn_own_file_open(path, 0, said, sizeof said);
	if (fd >= 0 && vn_logfile_use(fd)) return 1;
	if (fd >= 0) snprintf(said, sizeof said, "%s", strerror(errno));
	wrfprintf(stderr, "The log file %s cannot be used (%s): messages are not logged\n", path, said);
	if (why && why_size) snprintf(why, why_size, "%s", said);
	return 0;
}

// vn_save_file_replace, with a symbolic link replaced through (follow) or held to vn_own_file_target's rule.
static int save_file_replace(const char *path, const void *data, size_t size, const char *caller, int follow,
                             char *said, size_t said_size)
{
	if (path == NULL || path[0] == '\0' || (data == NULL && size > 0)) return 0;
	std::string target = path;
	struct stat st;
	int exists = lstat(path, &st) == 0;
	if (!follow)
	{
		char own[VN_PATH_MAX], why[256];
		const int found = vn_own_file_target(path, own, sizeof own, &st, why, sizeof why);
		if (found == 0)
		{
			save_failed(said, said_size, "File '%s' couldn't be written: %s\n", path, why);
			vn_set_last_error(VN_ERR_IO, "%c%s.", toupper((unsigned char)why[0]), why + 1);
			return 0;
		}
		if (found == 2) return 1; // a link to the null device: nothing is to be kept
		target = own;
		exists = found == 1;
	}
	else
		replace_target(path, target, &st, &exists); // a dangling link is replaced by the new file
	if (exists && !S_ISREG(st.st_mode))
	{
		save_failed(said, said_size, "File '%s' is not a regular file and was not written\n", path);
		return 0;
	}
	errno = 0;
	int r = save_by_rename(target, exists ? &st : NULL, data, size, caller, said, said_size);
	const int err = errno;
	if (r < 0)
	{
		save_failed(said, said_size,
		            "File '%s' couldn't be written: no temporary file could be made beside it%s%s\n", path,
		            err ? ": " : "", err ? strerror(err) : "");
		file_not_created(err);
	}
	return r == 1;
}

int vn_save_file_replace(const char *path, const void *data, size_t size, const char *caller)
{
	return save_file_replace(path, data, size, caller ? caller : "vn_save_file_replace", 1, NULL, 0);
}

int vn_save_file_replace_own(const char *path, const void *data, size_t size, const char *caller, char *said,
                             size_t said_size)
{
	if (said && said_size) said[0] = 0;
	return save_file_replace(path, data, size, caller ? caller : "vn_save_file_replace_own", 0, said, said_size);
}

static FILE *save_stream_open(const char *path, char **tmp_path)
{
	*tmp_path = NULL;
	if (path == NULL || path[0] == '\0') return NULL;
	std::string target;
	struct stat st;
	int exists;
	replace_target(path, target, &st, &exists);
	// In-memory files are replaced at their close anyway; devices and pipes can only be written in place
	if (fopen_override == fopen_buffer_stream || (exists && !S_ISREG(st.st_mode)))
		return fopen_override(path, "wb");

	// A new file only ("x"): a name another save is using is never truncated or taken over
	const size_t slash = target.find_last_of('/');
	std::string tmp;
	FILE *f = NULL;
	for (int attempt = 0; attempt < 16 && f == NULL; attempt++)
	{
		char name[96];
		snprintf(name, sizeof name, ".vn-save-%d-%u.tmp", (int)getpid(), save_tmp_counter++);
		tmp = slash == std::string::npos ? std::string(name) : target.substr(0, slash + 1) + name;
		errno = 0;
		f = fopen_override(tmp.c_str(), "wbx");
		if (f == NULL && errno != EEXIST) return NULL;
	}
	if (f == NULL) return NULL;
	if (exists) fchmod(fileno(f), st.st_mode & 07777);
	*tmp_path = strdup(tmp.c_str());
	if (*tmp_path == NULL)
	{
		fclose_override(f);
		remove(tmp.c_str());
		return NULL;
	}
	return f;
}

FILE *vn_save_stream_open(const char *path, char **tmp_path, const char *caller)
{
	errno = 0;
	FILE *f = save_stream_open(path, tmp_path);
	const int err = errno;
	if (f == NULL) file_not_created(err);
	if (f == NULL && caller)
	{
		if (err)
			wrfprintf(stderr, "%s() couldn't open file '%s' for writing (%s).\n", caller, path,
			          strerror(err));
		else
			wrfprintf(stderr, "%s() couldn't open file '%s' for writing.\n", caller, path);
	}
	return f;
}

int vn_save_stream_close(FILE *f, int ok, const char *path, char *tmp_path, const char *caller)
{
	const char *why = ok ? NULL : "the writer reported a failure";
	int err = 0;
	if (f == NULL)
		ok = 0, why = "no stream";
	else
	{
		if (fflush(f) != 0 || ferror(f)) ok = 0, err = errno, why = why ? why : "writing";
		if (fclose_override(f) != 0) ok = 0, err = err ? err : errno, why = why ? why : "closing";
	}
	if (ok && tmp_path)
	{
		std::string target;
		struct stat st;
		int exists;
		replace_target(path, target, &st, &exists);
		if (rename(tmp_path, target.c_str()) != 0) ok = 0, err = errno, why = "renaming the temporary file";
	}
	if (ok == 0)
	{
		if (tmp_path) remove(tmp_path);
		wrfprintf(stderr, "%s() couldn't write file '%s' completely (%s%s%s).\n",
		          caller ? caller : "vn_save_stream_close", path ? path : "(null)", why ? why : "?",
		          err ? ": " : "", err ? strerror(err) : "");
		if (err) file_not_written(err);
	}
	free(tmp_path);
	return ok;
}

int64_t vn_process_start_ticks(int pid)
{
	if (pid <= 0) return -1;
	char path[64], buf[1024];
	snprintf(path, sizeof path, "/proc/%d/stat", pid);
	const int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0) return errno == ENOENT || errno == ESRCH ? -1 : -2;
	const ssize_t n = read(fd, buf, sizeof buf - 1);
	close(fd);
	if (n <= 0) return n < 0 && errno == ESRCH ? -1 : -2;
	buf[n] = 0;
	// the name in parentheses may hold anything: the fields follow its last ')', the state being field 3
	const char *p = strrchr(buf, ')');
	if (p == NULL) return -2;
	p++;
	for (int field = 2; field < 22; field++)
	{
		p = strchr(p, ' ');
		if (p == NULL) return -2;
		p++;
	}
	char *end = NULL;
	const long long ticks = strtoll(p, &end, 10);
	return end != p && ticks >= 0 ? (int64_t)ticks : -2;
}

int vn_process_runs(int pid, int64_t start)
{
	if (pid <= 0) return 0;
	if (start >= 0)
	{
		const int64_t now = vn_process_start_ticks(pid);
		if (now != -2) return now == start; // a pid taken by a later process is not the one that wrote
	}
	return kill((pid_t)pid, 0) == 0 || errno != ESRCH;
}

int vn_remove_unlocked(const char *path)
{
	const int fd = path ? open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
	if (fd < 0) return 0;
	struct stat held, named;
	// held locked while it is removed, so that it is the file that was found free
	const int removed = flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
	                    lstat(path, &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev &&
	                    unlink(path) == 0;
	close(fd);
	return removed;
}

int vn_remove_stale_files(const char *dir, int (*pid_of)(const char *name), long stale_seconds,
                          int64_t (*start_of)(const char *path))
{
	DIR *d = opendir(dir && dir[0] ? dir : ".");
	if (d == NULL || pid_of == NULL)
	{
		if (d) closedir(d);
		return 0;
	}
	const std::string base = dir && dir[0] ? std::string(dir) + "/" : std::string();
	int removed = 0;
	const time_t now = time(NULL);
	while (struct dirent *e = readdir(d))
	{
		const int pid = pid_of(e->d_name);
		if (pid <= 0) continue;
		if (pid == (int)getpid()) continue;
		// a pid of another namespace or machine sharing the folder says nothing: only a file left alone for
		// long is taken as abandoned
		const std::string p = base + e->d_name;
		struct stat st;
		if (lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime + stale_seconds >= now) continue;
		if (vn_process_runs(pid, start_of ? start_of(p.c_str()) : -1)) continue; // a running process's
		if (vn_remove_unlocked(p.c_str())) removed++;
	}
	closedir(d);
	return removed;
}

// The pid in the names save_by_rename and save_stream_open make: .vn-save-PID-N.tmp; else 0.
static int save_temp_pid(const char *name)
{
	int pid = 0, used = 0;
	unsigned n = 0;
	if (sscanf(name, ".vn-save-%d-%u.tmp%n", &pid, &n, &used) != 2 || used == 0 || name[used] != 0) return 0;
	return pid > 0 ? pid : 0;
}

int vn_save_remove_stale_temps(const char *dir)
{
	return vn_remove_stale_files(dir, save_temp_pid, VN_SAVE_TEMP_STALE_SECONDS);
}

int vn_save_file_checked(const char *path, const char *mode, const void *data, size_t size, const char *caller)
{
	if (mode == NULL) mode = "wb";
	if (caller == NULL) caller = "vn_save_file_checked";
	if (path == NULL || path[0] == '\0' || (data == NULL && size > 0)) return -1;

	int replace = mode[0] == 'w' && strchr(mode, 'x') == NULL;
	if (replace)
	{
		std::string target;
		struct stat st;
		int exists;
		if (replace_target(path, target, &st, &exists) == 0)
			return save_in_place(path, mode, data, size, caller);

		if (!exists || S_ISREG(st.st_mode))
		{
			int r = save_by_rename(target, exists ? &st : NULL, data, size, caller);
			if (r >= 0) return r;
		}
	}
	return save_in_place(path, mode, data, size, caller);
}

int vn_save_file_atomic(const char *path, const void *data, size_t size)
{
	return vn_save_file_mode(path, "wb", data, size);
}

int vn_save_file_mode(const char *path, const char *mode, const void *data, size_t size)
{
	if (mode == NULL) mode = "wb";
	int r = vn_save_file_checked(path, mode, data, size, "vn_save_file_mode");
	if (r < 0)
	{
		wrfprintf(stderr, "File '%s' couldn't be open for writing in vn_save_file_mode()\n",
		          path ? path : "(null)");
		return 0;
	}
	return r;
}

int save_string_to_file(const char *path, const char *mode, const char *string)
{
	if (string == NULL || mode == NULL) return 0;

	int r = vn_save_file_checked(path, mode, string, strlen(string), "save_string_to_file");
	if (r < 0)
	{
		wrfprintf(stderr, "File '%s' couldn't be open for writing in save_string_to_file()\n",
		          path ? path : "(null)");
		return 0;
	}
	return r;
}

int save_string_array_to_file(const char *path, const char *mode, char **array, int count)
{
	if (array == NULL || mode == NULL) return 0;

	std::string text;
	for (int i = 0; i < count; i++)
	{
		if (array[i]) text += array[i];
		text += '\n';
	}

	int r = vn_save_file_checked(path, mode, text.data(), text.size(), "save_string_array_to_file");
	if (r < 0)
	{
		wrfprintf(stderr, "File '%s' couldn't be open for writing in save_string_array_to_file()\n",
		          path ? path : "(null)");
		return 0;
	}
	return r;
}

// ---- Queries ----

size_t get_file_size(const char *path)
{
	FILE *f = path ? fopen_utf8(path, "rb") : NULL;
	if (f == NULL)
	{
		wrfprintf(stderr, "File '%s' not found.\n", path ? path : "(null)");
		return 0;
	}

	// A folder opens too, but has no size to seek to
	struct stat st;
	long size = -1;
	if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode))
		size = 0;
	else if (fseek(f, 0, SEEK_END) == 0)
		size = ftell(f);
	fclose(f);
	return size > 0 ? (size_t)size : 0;
}

int check_file_is_readable(const char *path)
{
	// a pipe without a writer would block a plain open
	const int fd = path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
	if (fd < 0) return 0;
	close(fd);
	return 1;
}

const char *file_kind_not_regular(const char *path)
{
	struct stat st;
	if (path == NULL) return NULL;
	if (stat(path, &st) != 0) return errno == ELOOP ? "a link loop" : NULL;
	return file_mode_kind(st.st_mode);
}

const char *file_mode_kind(unsigned mode)
{
	if (S_ISREG(mode)) return NULL;
	if (S_ISDIR(mode)) return "a folder";
	if (S_ISFIFO(mode)) return "a pipe";
	if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
	if (S_ISSOCK(mode)) return "a socket";
	return "not a regular file";
}

int check_dir_exists(const char *path)
{
	DIR *d = path ? opendir(path) : NULL;
	if (d == NULL) return 0;
	closedir(d);
	return 1;
}

// ---- Folders and moves ----

static std::string home_folder()
{
	const char *home = getenv("HOME");
	if (home && home[0]) return home;

	struct passwd pw, *res = NULL;
	char buf[4096];
	if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir && res->pw_dir[0])
		return res->pw_dir;
	return std::string();
}

char *make_appdata_path(const char *folder, const char *file, int create)
{
	std::string base;
	const char *xdg = getenv("XDG_DATA_HOME");
	if (xdg && xdg[0] == '/') // relative values are invalid and ignored
		base = xdg;
	else
	{
		std::string home = home_folder();
		if (home.empty()) return NULL;
		base = home + "/.local/share";
	}
	while (base.size() > 1 && base.back() == '/') base.pop_back();

	std::string path = base;
	if (folder && folder[0]) path += "/" + std::string(folder);

	if (path.size() >= VN_PATH_MAX)
	{
		wrfprintf(stderr, "In make_appdata_path(): path too long (%zu bytes, at most %d)\n", path.size(),
		          VN_PATH_MAX - 1);
		return NULL;
	}

	if (create)
	{
		if (!check_dir_exists(base.c_str())) create_dir_recursive(base.c_str());
		create_dir(path.c_str());
	}

	if (file && file[0]) path += "/" + std::string(file);
	if (path.size() >= VN_PATH_MAX)
	{
		wrfprintf(stderr, "In make_appdata_path(): path too long (%zu bytes, at most %d)\n", path.size(),
		          VN_PATH_MAX - 1);
		return NULL;
	}
	return strdup(path.c_str());
}

int create_dir(const char *path) { return path ? mkdir(path, 0755) : -1; }

static int is_sep(char c) { return c == '/' || c == '\\'; }

int create_dir_recursive(const char *path)
{
	if (path == NULL || path[0] == '\0') return -1;

	size_t len = strlen(path);
	if (len >= VN_PATH_MAX)
	{
		wrfprintf(stderr, "In create_dir_recursive(): path too long (%zu bytes, at most %d)\n", len,
		          VN_PATH_MAX - 1);
		return -1;
	}

	if (check_dir_exists(path)) return 0;
	if (create_dir(path) == 0) return 0;
	if (errno != ENOENT) return check_dir_exists(path) ? 0 : -1; // another creator may have won the race

	// Create each missing ancestor from the top down (no recursion, so deep paths cannot exhaust the stack)
	std::string p(path, len);
	while (p.size() > 1 && is_sep(p.back())) p.pop_back();
	for (size_t i = 1; i < p.size(); i++)
	{
		if (!is_sep(p[i]) || is_sep(p[i - 1])) continue;
		std::string parent = p.substr(0, i);
		if (check_dir_exists(parent.c_str())) continue;
		if (create_dir(parent.c_str()) != 0 && !check_dir_exists(parent.c_str())) return -1;
	}
	if (create_dir(path) == 0 || check_dir_exists(path)) return 0;
	return -1;
}

int chdir_utf8(const char *path) { return path ? chdir(path) : -1; }
int create_symlink(const char *target, const char *link) { return target && link ? symlink(target, link) : -1; }
int move_file(const char *from, const char *to) { return from && to ? rename(from, to) : -1; }
int remove_file(const char *path) { return path ? remove(path) : -1; }
int remove_empty_dir(const char *path) { return path ? rmdir(path) : -1; }

int copy_file(const char *from, const char *to, int overwrite)
{
	if (from == NULL || to == NULL) return 1;

	struct stat st;
	if (overwrite == 0 && lstat(to, &st) == 0) return 1;

	size_t size = 0;
	uint8_t *data = load_raw_file(from, &size);
	if (data == NULL) return 1;

	int ok = vn_save_file_atomic(to, data, size);
	free(data);
	return ok ? 0 : 1;
}

// ---- Volumes and arguments ----

int64_t get_volume_free_space(const char *path)
{
	struct statvfs s;
	if (path == NULL || statvfs(path, &s) != 0) return -1;
	return (int64_t)s.f_bavail * (int64_t)s.f_frsize;
}

double get_volume_free_space_gb(const char *path)
{
	int64_t bytes = get_volume_free_space(path);
	if (bytes < 0) return NAN;
	return (double)bytes / 1073741824.;
}

// Process arguments

static std::atomic<int> saved_argc{0};
static std::atomic<char **> saved_argv{NULL};

void vn_set_argv(int argc, char **argv)
{
	saved_argv.store(argv);
	saved_argc.store(argv ? argc : 0);
}

static char **copy_strings(const char *const *a, int n)
{
	char **out = (char **)calloc(n + 1, sizeof(char *));
	if (out == NULL) return NULL;
	for (int i = 0; i < n; i++) out[i] = strdup(a[i] ? a[i] : "");
	return out;
}

char **get_argv(int *argc)
{
	char **argv = saved_argv.load();
	int n = saved_argc.load();
	if (argv)
	{
		if (argc) *argc = n;
		return copy_strings(argv, n);
	}

	// Not recorded: the kernel's copy, NUL-separated
	std::string cmdline;
	FILE *f = fopen("/proc/self/cmdline", "rb");
	if (f)
	{
		char chunk[4096];
		size_t got;
		while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) cmdline.append(chunk, got);
		fclose(f);
	}
	std::vector<const char *> args;
	for (size_t i = 0; i < cmdline.size(); i += strlen(&cmdline[i]) + 1) args.push_back(&cmdline[i]);
	if (argc) *argc = (int)args.size();
	return copy_strings(args.data(), (int)args.size());
}

// ---- Dynamic libraries and stand-ins ----

void *dynlib_open(const char *path) { return path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : NULL; }

void *dynlib_find_symbol(void *lib, const char *name) { return lib && name ? dlsym(lib, name) : NULL; }

int dynlib_close(void **lib)
{
	if (lib == NULL || *lib == NULL) return -1;
	int ret = dlclose(*lib);
	*lib = NULL;
	return ret;
}

// Other systems

char *win_get_system_folder_path(void) { return NULL; }
void get_volumes_path(void) {}
void show_file_in_explorerW(const uint16_t *path) {}
void crashdump_init(void) {}

void show_file_in_explorer(const char *path) { free(utf8_to_utf16(path, NULL)); }
