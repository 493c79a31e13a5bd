// Directory trees: folders read into nodes listing their subdirectories and regular files, down to a depth;
// printed, exported as path lists, sorted in natural order, and used to empty or remove folders.
#pragma once

#include <cstddef>
#include <cstdio>

struct fs_dir_t;

typedef struct fs_file_t
{
	char *name; // owned
	struct fs_dir_t *parent;
} fs_file_t;

typedef struct fs_dir_t
{
	char *name; // as the folder lists it (owned)
	char *path; // full path (owned), NULL for an entry not loaded
	int subdir_count, file_count;
	struct fs_dir_t *subdir; // owned; "." and ".." are listed like others and skipped by every walk
	struct fs_dir_t *parent; // the node whose subdir array holds this one, NULL for the root
	fs_file_t *file;         // owned
} fs_dir_t;

// Discards dir's lists, stores a copy of path and lists the folder: directories become subdir nodes, regular files
// file entries (links, devices and the like are not listed). "Couldn't opendir(%s)\n" and no entries when it
// cannot be opened. 0, or -1 when the folder could not be opened.
int load_dir(const char *path, fs_dir_t *dir);
// load_dir, then while depth is not 0 every subdirectory but "." and ".." with depth - 1 (negative: the whole
// tree). Symlinks are never followed below the root.
void load_dir_depth(const char *path, fs_dir_t *dir, int depth);
// Frees the whole tree and clears the node's pointers and counts.
void free_dir(fs_dir_t *dir);
// Counts directory entries ("." and ".." included) and regular files; their sum, or -1 when it cannot be opened.
int dir_count(const char *path, int *dirs, int *files);

// Listing to standard output: "[name]\n" for each subdirectory followed by its own listing one level deeper, then
// each file's name, indented by four spaces per level.
void print_dir_depth(fs_dir_t *dir, int indent);
// The same listing appended to *string (grown with sprintf_realloc). string and alloc may be NULL in the top call,
// which then returns a new string shrunk to its length.
char *sprint_dir_depth_fullarg(fs_dir_t *dir, int indent, char **string, size_t *alloc);
static inline char *sprint_dir_depth(fs_dir_t *dir, int indent)
{
	return sprint_dir_depth_fullarg(dir, indent, NULL, NULL);
}

int cmp_fs_file(const void *a, const void *b); // strcmp_logical of the names
int cmp_fs_dir(const void *a, const void *b);
// Sorts files then subdirectories by name in natural order, recursively (parent pointers follow the moved nodes).
void sort_dir_logical(fs_dir_t *dir);

// One line per file of the node: indent tabs, then path/name when full is set, else the name.
void export_subfiles_to_file(FILE *stream, fs_dir_t *dir, int indent, int full);
// The same into a new file. 1, or 0 after "Couldn't open file %s for writing in export_subfiles_to_path_fullarg()\n".
int export_subfiles_to_path_fullarg(const char *file_path, fs_dir_t *dir, int full);
// Every file of the tree (and every subdirectory when with_dirs is set), one path per line, each path without its
// first strip characters (and a '/' that then leads). Nodes without path write nothing.
void export_whole_dir_flat_to_file(FILE *stream, fs_dir_t *dir, int with_dirs, size_t strip);
// The same into a new file, relative to the root when relative is set. 0 when the root has no path, 0 after
// "Couldn't open file %s for writing in export_whole_dir_to_path()\n", else 1.
int export_whole_dir_flat_to_path(const char *file_path, fs_dir_t *dir, int with_dirs, int relative);

int dirent_test(const char *path); // loads to depth 2, prints, frees; 0

// Removes every regular file of the folder (not recursive); 0 when all removals succeeded.
int remove_every_file(const char *path);
// Removes the folder and everything in it; never follows a symlink (a symlinked folder is left alone, and so is
// anything that is neither a folder nor a regular file). 0 when the folder is gone; non-zero when anything failed
// or was left behind.
int remove_dir(const char *path);
