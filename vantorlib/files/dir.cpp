// Index: Reading folders, Printing and sorting, Exporting listings, Removing.
#include "vantorlib/files/dir.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vantorlib/core/log.h"
#include "vantorlib/core/sorting.h"
#include "vantorlib/files/files.h"
#include "vantorlib/text/string_print.h"

// ---- Reading folders ----

static int is_dot_entry(const char *name)
{
	// The tests stop at the first mismatch, so nothing is read past the terminator. ".git" is not
	// a dot entry, and neither is a null name.
	return name && name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// 1 directory, 2 regular file, 0 anything else; symlinks are never followed
static int entry_kind(DIR *d, const struct dirent *e)
{
	unsigned char type = e->d_type;
	// Some file systems leave d_type unknown, so the entry is examined itself, relative to the
	// open folder. One that has vanished meanwhile counts as kind 0.
	if (type == DT_UNKNOWN)
	{
		struct stat st;
		if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
		type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
	}
	return type == DT_DIR ? 1 : type == DT_REG ? 2 : 0;
}

static DIR *open_dir(const char *path, int nofollow)
{
	if (path == NULL) return NULL;
	// O_DIRECTORY makes the open fail on anything but a folder. O_NOFOLLOW concerns only the last
	// path component; links earlier in the path are still resolved.
	int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (nofollow ? O_NOFOLLOW : 0));
	if (fd < 0) return NULL;
	DIR *d = fdopendir(fd);
	// On success the DIR owns the descriptor and closedir() closes it; after a failure it is still
	// ours to close.
	if (d == NULL) close(fd);
	return d;
}

// Frees the lists of a node, keeping its name and parent
static void free_dir_lists(fs_dir_t *dir)
{
	for (int i = 0; i < dir->subdir_count; i++)
	{
		// The recursive call keeps the child's name, so it is freed here. The child nodes
		// themselves live inside the subdir array, which must therefore be freed after this loop.
		free_dir_lists(&dir->subdir[i]);
		free(dir->subdir[i].name);
	}
	for (int i = 0; i < dir->file_count; i++) free(dir->file[i].name);
	free(dir->subdir);
	free(dir->file);
	free(dir->path);
	// Clearing the pointers lets the node be loaded or freed again. load_dir_impl frees the old
	// lists before loading, so a new node must be zeroed before its first load.
	dir->subdir = NULL;
	dir->file = NULL;
	dir->path = NULL;
	dir->subdir_count = dir->file_count = 0;
}

static int load_dir_impl(const char *path, fs_dir_t *dir, int nofollow)
{
	if (dir == NULL) return -1;

	std::string path_copy = path ? path : ""; // path may be owned by dir
	free_dir_lists(dir);
	dir->path = path ? strdup(path_copy.c_str()) : NULL;

	DIR *d = open_dir(path ? path_copy.c_str() : NULL, nofollow);
	if (d == NULL)
	{
		wrfprintf(stderr, "Couldn't opendir(%s)\n", path ? path_copy.c_str() : "(null)");
		return -1;
	}

	std::vector<char *> dirs, files;
	struct dirent *e;
	while ((e = readdir(d)))
	{
		// "." and ".." are of directory kind and so end up in dirs; the recursive walks have to
		// skip them.
		int kind = entry_kind(d, e);
		if (kind == 1)
			dirs.push_back(strdup(e->d_name));
		else if (kind == 2)
			files.push_back(strdup(e->d_name));
	}
	closedir(d);

	if (!dirs.empty()) dir->subdir = (fs_dir_t *)calloc(dirs.size(), sizeof(fs_dir_t));
	if (!files.empty()) dir->file = (fs_file_t *)calloc(files.size(), sizeof(fs_file_t));
	// Empty lists keep a NULL array, so NULL means a failed allocation only when there were names
	// to store.
	if ((!dirs.empty() && dir->subdir == NULL) || (!files.empty() && dir->file == NULL))
	{
		// The names belong to the vectors until they are stored in nodes, so this path has to free
		// them. The node keeps its path, with both counts at 0.
		for (char *n : dirs) free(n);
		for (char *n : files) free(n);
		free(dir->subdir);
		free(dir->file);
		dir->subdir = NULL;
		dir->file = NULL;
		return -1;
	}

	dir->subdir_count = (int)dirs.size();
	for (size_t i = 0; i < dirs.size(); i++)
	{
		// Ownership of the name passes to the node. calloc left its path NULL and its counts 0, so
		// a subdirectory that is never loaded looks empty to the walks.
		dir->subdir[i].name = dirs[i];
		// Children hold the address of dir itself, so copying or moving the struct afterwards
		// leaves their parent pointers aimed at the old place.
		dir->subdir[i].parent = dir;
	}
	dir->file_count = (int)files.size();
	for (size_t i = 0; i < files.size(); i++)
	{
		dir->file[i].name = files[i];
		dir->file[i].parent = dir;
	}
	return 0;
}

int load_dir(const char *path, fs_dir_t *dir) { return load_dir_impl(path, dir, 0); }

static void load_dir_depth_impl(const char *path, fs_dir_t *dir, int depth, int nofollow)
{
	// Depth is tested after loading: depth 2 loads the root, its subdirectories and their
	// subdirectories. A negative depth only moves further from 0, so the walk ends where the tree
	// does.
	if (load_dir_impl(path, dir, nofollow) != 0 || depth == 0) return;

	for (int i = 0; i < dir->subdir_count; i++)
	{
		fs_dir_t *sub = &dir->subdir[i];
		// Entering "." would load the same folder again and ".." would climb out of the tree.
		if (is_dot_entry(sub->name)) continue;
		char *sub_path = append_name_to_path(NULL, dir->path, sub->name);
		// The root may be a symlink, but from here down nofollow is 1, which also covers a folder
		// replaced by a link after it was listed.
		load_dir_depth_impl(sub_path, sub, depth - 1, 1);
		free(sub_path);
	}
}

void load_dir_depth(const char *path, fs_dir_t *dir, int depth) { load_dir_depth_impl(path, dir, depth, 0); }

void free_dir(fs_dir_t *dir)
{
	if (dir == NULL) return;
	free_dir_lists(dir);
	free(dir->name);
	// Also clears the freed name and the parent pointer, leaving a zeroed node that can be loaded
	// again. The struct itself is not freed, so it may live on the stack.
	memset(dir, 0, sizeof *dir);
}

int dir_count(const char *path, int *dirs, int *files)
{
	int dummy_d, dummy_f;
	// Unwanted counters are redirected to locals so that the loop needs no null checks. The
	// caller's counters are zeroed before the open and stay 0 if it fails.
	if (dirs == NULL) dirs = &dummy_d;
	if (files == NULL) files = &dummy_f;
	*dirs = *files = 0;

	DIR *d = open_dir(path, 0);
	if (d == NULL) return -1;

	struct dirent *e;
	while ((e = readdir(d)))
	{
		int kind = entry_kind(d, e);
		if (kind == 1)
			(*dirs)++;
		else if (kind == 2)
			(*files)++;
	}
	closedir(d);
	return *dirs + *files;
}

// ---- Printing and sorting ----

static void print_indent(int indent)
{
	for (int i = 0; i < indent; i++) wrfprintf(stdout, "    ");
}

void print_dir_depth(fs_dir_t *dir, int indent)
{
	if (dir == NULL) return;

	for (int i = 0; i < dir->subdir_count; i++)
	{
		if (is_dot_entry(dir->subdir[i].name)) continue;
		print_indent(indent);
		wrfprintf(stdout, "[%s]\n", dir->subdir[i].name);
		print_dir_depth(&dir->subdir[i], indent + 1);
	}
	for (int i = 0; i < dir->file_count; i++)
	{
		print_indent(indent);
		wrfprintf(stdout, "%s\n", dir->file[i].name);
	}
}

static void sprint_dir_lines(fs_dir_t *dir, int indent, char **string, size_t *alloc)
{
	for (int i = 0; i < dir->subdir_count; i++)
	{
		if (is_dot_entry(dir->subdir[i].name)) continue;
		sprintf_realloc(string, alloc, 1, "%*s[%s]\n", indent * 4, "", dir->subdir[i].name);
		sprint_dir_lines(&dir->subdir[i], indent + 1, string, alloc);
	}
	for (int i = 0; i < dir->file_count; i++)
		sprintf_realloc(string, alloc, 1, "%*s%s\n", indent * 4, "", dir->file[i].name);
}

char *sprint_dir_depth_fullarg(fs_dir_t *dir, int indent, char **string, size_t *alloc)
{
	if (string)
	{
		// The buffer may move as it grows, so callers must go on using *string and not an earlier
		// copy of the pointer.
		if (dir) sprint_dir_lines(dir, indent, string, alloc);
		return *string;
	}

	// Top call without a string: a new one, shrunk to its length
	char *s = NULL;
	size_t as = 0;
	if (dir) sprint_dir_lines(dir, indent, &s, &as);
	// Nothing was listed, so a one-byte zeroed block stands in and the caller still has a string
	// to free.
	if (s == NULL) return (char *)calloc(1, 1);
	char *shrunk = (char *)realloc(s, strlen(s) + 1);
	// If shrinking fails, the larger block is still valid and is returned instead.
	return shrunk ? shrunk : s;
}

// Sorting

int cmp_fs_file(const void *a, const void *b)
{
	const char *na = ((const fs_file_t *)a)->name, *nb = ((const fs_file_t *)b)->name;
	return strcmp_logical(na ? na : "", nb ? nb : "");
}

int cmp_fs_dir(const void *a, const void *b)
{
	const char *na = ((const fs_dir_t *)a)->name, *nb = ((const fs_dir_t *)b)->name;
	return strcmp_logical(na ? na : "", nb ? nb : "");
}

void sort_dir_logical(fs_dir_t *dir)
{
	if (dir == NULL) return;

	// qsort moves whole structs, owned pointers included. The moved entries' own parent stays
	// right because dir does not move; only pointers to the moved subdirectories go stale.
	if (dir->file_count > 1) qsort(dir->file, dir->file_count, sizeof(fs_file_t), cmp_fs_file);
	if (dir->subdir_count > 1) qsort(dir->subdir, dir->subdir_count, sizeof(fs_dir_t), cmp_fs_dir);

	// The nodes moved: point their children back at them
	for (int i = 0; i < dir->subdir_count; i++)
	{
		fs_dir_t *sub = &dir->subdir[i];
		for (int j = 0; j < sub->subdir_count; j++) sub->subdir[j].parent = sub;
		for (int j = 0; j < sub->file_count; j++) sub->file[j].parent = sub;
		// Sorting the child's arrays moves the grandchildren, whose own children are then repaired
		// inside that call.
		sort_dir_logical(sub);
	}
}

// ---- Exporting listings ----

void export_subfiles_to_file(FILE *stream, fs_dir_t *dir, int indent, int full)
{
	if (stream == NULL || dir == NULL) return;

	for (int i = 0; i < dir->file_count; i++)
	{
		for (int t = 0; t < indent; t++) fputc('\t', stream);
		if (full && dir->path)
			fprintf(stream, "%s/%s\n", dir->path, dir->file[i].name);
		else
			fprintf(stream, "%s\n", dir->file[i].name);
	}
}

// Runs a writer into memory, then saves the text; 1, 0 after a write message, -1 when it can't be opened
static int save_written_text(const char *file_path, const char *caller, void (*writer)(FILE *, void *), void *ctx)
{
	char *text = NULL;
	size_t len = 0;
	// text and len are only dependable once the stream has been flushed or closed, so fclose() has
	// to come before they are used.
	FILE *mem = open_memstream(&text, &len);
	if (mem == NULL) return 0;
	writer(mem, ctx);
	if (fclose(mem) != 0)
	{
		free(text);
		return 0;
	}

	// The target is not touched until the whole listing exists in memory, so a failure while
	// building it leaves an existing file alone.
	int r = vn_save_file_checked(file_path, "wb", text ? text : "", len, caller);
	free(text);
	return r;
}

int export_subfiles_to_path_fullarg(const char *file_path, fs_dir_t *dir, int full)
{
	struct ctx_t
	{
		fs_dir_t *dir;
		int full;
	} ctx = {dir, full};

	// A lambda without captures converts to the plain function pointer save_written_text takes, so
	// its arguments travel through the context struct.
	auto writer = [](FILE *f, void *c) { export_subfiles_to_file(f, ((ctx_t *)c)->dir, 0, ((ctx_t *)c)->full); };
	int r = save_written_text(file_path, "export_subfiles_to_path_fullarg", writer, &ctx);
	if (r < 0)
		wrfprintf(stderr, "Couldn't open file %s for writing in export_subfiles_to_path_fullarg()\n",
		          file_path ? file_path : "(null)");
	return r > 0;
}

void export_whole_dir_flat_to_file(FILE *stream, fs_dir_t *dir, int with_dirs, size_t strip)
{
	if (stream == NULL || dir == NULL || dir->path == NULL) return;

	size_t path_len = strlen(dir->path);
	// The cut is clamped to the path's end. For a root "/a/b" with strip 4, the root's base is
	// empty and its files print as bare names, while "/a/b/sub" leaves "/sub", which becomes
	// "sub".
	const char *base = &dir->path[strip < path_len ? strip : path_len];
	if (strip > 0 && base[0] == '/') // the separator after the cut part; full paths keep their root
		base++;
	const char *sep = base[0] ? "/" : "";

	for (int i = 0; i < dir->subdir_count; i++)
	{
		fs_dir_t *sub = &dir->subdir[i];
		if (is_dot_entry(sub->name)) continue;
		if (with_dirs) fprintf(stream, "%s%s%s\n", base, sep, sub->name);
		// The same strip fits every level because load_dir_depth builds each child's path from its
		// parent's. A subdirectory that was not loaded has no path, so it adds its own line at
		// most.
		export_whole_dir_flat_to_file(stream, sub, with_dirs, strip);
	}
	for (int i = 0; i < dir->file_count; i++) fprintf(stream, "%s%s%s\n", base, sep, dir->file[i].name);
}

int export_whole_dir_flat_to_path(const char *file_path, fs_dir_t *dir, int with_dirs, int relative)
{
	if (dir == NULL || dir->path == NULL) return 0;

	struct ctx_t
	{
		fs_dir_t *dir;
		int with_dirs;
		size_t strip;
	} ctx = {dir, with_dirs, relative ? strlen(dir->path) : 0};

	auto writer = [](FILE *f, void *c)
	{
		ctx_t *x = (ctx_t *)c;
		export_whole_dir_flat_to_file(f, x->dir, x->with_dirs, x->strip);
	};
	int r = save_written_text(file_path, "export_whole_dir_flat_to_path", writer, &ctx);
	if (r < 0)
		wrfprintf(stderr, "Couldn't open file %s for writing in export_whole_dir_to_path()\n",
		          file_path ? file_path : "(null)");
	return r > 0;
}

// ---- Removing ----

int dirent_test(const char *path)
{
	fs_dir_t dir = {};
	load_dir_depth(path, &dir, 2);
	print_dir_depth(&dir, 0);
	free_dir(&dir);
	return 0;
}

// Removal. Folders are walked by descriptor, opened with O_NOFOLLOW, and entries are removed relative to their
// folder's descriptor, so a symlink (even one swapped in during the walk) is never followed.

// The entry names of an open folder with their kinds
static std::vector<std::pair<std::string, int>> list_entries(int fd)
{
	std::vector<std::pair<std::string, int>> list;
	// closedir() closes the descriptor its DIR was built on, so it gets a duplicate and the
	// caller's fd stays open for the removals.
	int fd2 = dup(fd);
	DIR *d = fd2 >= 0 ? fdopendir(fd2) : NULL;
	if (d == NULL)
	{
		if (fd2 >= 0) close(fd2);
		return list;
	}

	struct dirent *e;
	// The whole list is collected before anything is removed, so the folder does not change under
	// readdir() through the caller's own deletions.
	while ((e = readdir(d)))
		if (!is_dot_entry(e->d_name))
		{
			struct stat st;
			int kind = 0;
			if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
				kind = S_ISDIR(st.st_mode) ? 1 : S_ISREG(st.st_mode) ? 2 : 0;
			list.emplace_back(e->d_name, kind);
		}
	closedir(d);
	return list;
}

int remove_every_file(const char *path)
{
	int fd = path ? open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
	if (fd < 0) return -1;

	int ret = 0;
	// unlinkat gives 0 or -1, so one failure makes ret -1 for good while the remaining files are
	// still tried.
	for (auto &entry : list_entries(fd))
		if (entry.second == 2) ret |= unlinkat(fd, entry.first.c_str(), 0);
	close(fd);
	return ret;
}

static int remove_dir_at(int parent_fd, const char *name)
{
	// Opening relative to the parent's descriptor ties the name to the folder that was actually
	// listed, even if a path above it is renamed meanwhile.
	int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0) return -1;

	int ret = 0;
	for (auto &entry : list_entries(fd))
	{
		if (entry.second == 1)
			ret |= remove_dir_at(fd, entry.first.c_str());
		else if (entry.second == 2)
			ret |= unlinkat(fd, entry.first.c_str(), 0);
		else
			ret |= -1; // left behind (a link, a device...), so the folder stays too
	}
	close(fd);

	// Tried even after failures: the system refuses to remove a folder that is not empty, and ret
	// keeps the earlier errors.
	return ret | unlinkat(parent_fd, name, AT_REMOVEDIR);
}

int remove_dir(const char *path)
{
	if (path == NULL || path[0] == '\0') return -1;

	// A trailing '/' would make the last component resolve through a symlink
	std::string p = path;
	while (p.size() > 1 && p.back() == '/') p.pop_back();
	// "/" and "///" both end up here and are refused.
	if (p == "/") return -1;
	// With AT_FDCWD a relative path starts at the current directory; an absolute one ignores it.
	return remove_dir_at(AT_FDCWD, p.c_str());
}
