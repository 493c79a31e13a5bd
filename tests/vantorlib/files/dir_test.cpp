/*
 * Checks loading a folder tree into fs_dir_t nodes, sorting, printing and exporting it, and
 * deleting files and folders on disk. Each test builds its own tree in a scratch folder, loads it
 * to a chosen depth and compares the nodes or the text made from them. A node owns its lists until
 * free_dir, after which it can be loaded again. Symbolic links get special attention: neither
 * listing nor deletion may pass through them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "fs_test_helpers.h"
#include "vantorlib/files/dir.h"
#include "vantorlib/files/files.h"

// root/{a, b, s/{c}}
static std::string make_tree(const char *tag)
{
	std::string root = fs_scratch(tag);
	fs_write(root + "/a", "A");
	fs_write(root + "/b", "BB");
	mkdir((root + "/s").c_str(), 0755);
	fs_write(root + "/s/c", "C");
	return root;
}

// Searches one level only and returns a pointer into the subdir array of d, so sorting, reloading
// or freeing d makes the result stale. NULL means there is no such entry.
static fs_dir_t *find_subdir(fs_dir_t *d, const char *name)
{
	for (int i = 0; i < d->subdir_count; i++)
		if (strcmp(d->subdir[i].name, name) == 0) return &d->subdir[i];
	return NULL;
}

TEST(Dir, CountAndLoadOneLevel)
{
	std::string root = make_tree("dircount");
	int dirs = -1, files = -1;
	// The five entries are a, b, s and the two special ones, "." and "..", which count as folders.
	EXPECT_EQ(dir_count(root.c_str(), &dirs, &files), 5);
	EXPECT_EQ(dirs, 3);
	EXPECT_EQ(files, 2);
	// A missing folder returns −1 and also resets the counts, so old values do not linger.
	EXPECT_EQ(dir_count((root + "/missing").c_str(), &dirs, &files), -1);
	EXPECT_EQ(dirs, 0);

	fs_dir_t d = {};
	load_dir_depth(root.c_str(), &d, 0);
	EXPECT_STREQ(d.path, root.c_str());
	ASSERT_EQ(d.subdir_count, 3);
	ASSERT_EQ(d.file_count, 2);
	fs_dir_t *s = find_subdir(&d, "s");
	// ASSERT stops the test here; with EXPECT it would go on and dereference NULL below.
	ASSERT_NE(s, nullptr);
	ASSERT_NE(find_subdir(&d, "."), nullptr);
	ASSERT_NE(find_subdir(&d, ".."), nullptr);
	EXPECT_EQ(s->path, nullptr); // listed, not loaded
	EXPECT_EQ(s->file_count, 0);
	EXPECT_EQ(s->parent, &d);
	EXPECT_EQ(d.file[0].parent, &d);

	// Loading again discards the old lists
	load_dir(root.c_str(), &d);
	EXPECT_EQ(d.subdir_count, 3);
	free_dir(&d);
	EXPECT_EQ(d.subdir, nullptr);
	EXPECT_EQ(d.path, nullptr);
}

TEST(Dir, LoadDepthAndListing)
{
	std::string root = make_tree("dirdepth");
	mkdir((root + "/s/t").c_str(), 0755);
	fs_write(root + "/s/t/deep", "");

	fs_dir_t d = {};
	load_dir_depth(root.c_str(), &d, 1);
	fs_dir_t *s = find_subdir(&d, "s");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(std::string(s->path), root + "/s");
	EXPECT_EQ(s->file_count, 1);
	fs_dir_t *t = find_subdir(s, "t");
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->path, nullptr); // depth 1 stops here
	// "." and ".." are listed but not entered, as following them would lead back into the same
	// tree or out of it.
	EXPECT_EQ(find_subdir(&d, ".")->path, nullptr);
	EXPECT_EQ(find_subdir(&d, "..")->path, nullptr);
	free_dir(&d);

	// free_dir left d empty, so the same node can be loaded again. Depth −1 means no limit.
	load_dir_depth(root.c_str(), &d, -1);
	sort_dir_logical(&d);
	char *text = sprint_dir_depth(&d, 0);
	// Subfolders come before files, each level indents by four spaces, and "." and ".." are not
	// printed.
	EXPECT_STREQ(text, "[s]\n    [t]\n        deep\n    c\na\nb\n");
	testing::internal::CaptureStdout();
	print_dir_depth(&d, 0);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
	free(text);
	free_dir(&d);
}

TEST(Dir, SortNaturalOrderKeepsParents)
{
	std::string root = fs_scratch("dirsort");
	// Created out of order, and chosen so that plain text comparison would put file10 before
	// file9.
	for (const char *n : {"file10", "file9", "File1"}) fs_write(root + "/" + n, "");
	for (const char *n : {"d10", "d9", "d1"})
	{
		mkdir((root + "/" + n).c_str(), 0755);
		fs_write(root + "/" + n + "/x", "");
	}

	fs_dir_t d = {};
	load_dir_depth(root.c_str(), &d, -1);
	sort_dir_logical(&d);
	ASSERT_EQ(d.file_count, 3);
	EXPECT_STREQ(d.file[0].name, "File1");
	EXPECT_STREQ(d.file[1].name, "file9");
	EXPECT_STREQ(d.file[2].name, "file10");
	ASSERT_EQ(d.subdir_count, 5);
	// Indexes 0 and 1 hold "." and "..", so the three real folders start at 2.
	EXPECT_STREQ(d.subdir[2].name, "d1");
	EXPECT_STREQ(d.subdir[4].name, "d10");
	// The nodes moved; their files must point at their new places
	for (int i = 0; i < d.subdir_count; i++)
		for (int j = 0; j < d.subdir[i].file_count; j++) EXPECT_EQ(d.subdir[i].file[j].parent, &d.subdir[i]);
	free_dir(&d);
}

TEST(Dir, Exports)
{
	std::string root = fs_scratch("direxp");
	fs_write(root + "/a.txt", "abc");
	mkdir((root + "/sub").c_str(), 0755);
	fs_write(root + "/sub/b.txt", "");
	std::string out = fs_scratch("direxp_out");

	fs_dir_t d = {};
	load_dir_depth(root.c_str(), &d, -1);
	// The last two arguments choose full paths and files only. With 0 and 1 the lines are relative
	// and the folder sub gets none of its own; with 1 and 0 below, full paths appear and sub is
	// listed too.
	EXPECT_EQ(export_whole_dir_flat_to_path((out + "/rel.txt").c_str(), &d, 0, 1), 1);
	EXPECT_EQ(fs_read(out + "/rel.txt"), "sub/b.txt\na.txt\n");
	EXPECT_EQ(export_whole_dir_flat_to_path((out + "/abs.txt").c_str(), &d, 1, 0), 1);
	EXPECT_EQ(fs_read(out + "/abs.txt"), root + "/sub\n" + root + "/sub/b.txt\n" + root + "/a.txt\n");
	// Only files directly in the folder are exported, so sub/b.txt is missing.
	EXPECT_EQ(export_subfiles_to_path_fullarg((out + "/files.txt").c_str(), &d, 1), 1);
	EXPECT_EQ(fs_read(out + "/files.txt"), root + "/a.txt\n");

	FILE *f = tmpfile();
	export_subfiles_to_file(f, &d, 2, 0);
	rewind(f);
	char line[64] = {};
	EXPECT_NE(fgets(line, sizeof line, f), nullptr);
	// The 2 passed above is the number of leading tabs.
	EXPECT_STREQ(line, "\t\ta.txt\n");
	fclose(f);

	// A folder is no file to write into; a node without path writes nothing
	EXPECT_EQ(export_whole_dir_flat_to_path(out.c_str(), &d, 0, 1), 0);
	EXPECT_EQ(export_subfiles_to_path_fullarg(out.c_str(), &d, 0), 0);
	fs_dir_t empty = {};
	EXPECT_EQ(export_whole_dir_flat_to_path((out + "/none.txt").c_str(), &empty, 0, 1), 0);
	free_dir(&d);
}

TEST(Dir, LinksAreNotListedOrFollowed)
{
	std::string root = fs_scratch("dirlinks");
	std::string outside = make_tree("dirlinks_out");
	fs_write(root + "/f", "");
	ASSERT_EQ(symlink(outside.c_str(), (root + "/to_dir").c_str()), 0);
	ASSERT_EQ(symlink((outside + "/a").c_str(), (root + "/to_file").c_str()), 0);

	int dirs, files;
	// Counts ".", ".." and f; the two links are left out.
	EXPECT_EQ(dir_count(root.c_str(), &dirs, &files), 3);
	fs_dir_t d = {};
	load_dir_depth(root.c_str(), &d, -1);
	EXPECT_EQ(d.subdir_count, 2);
	EXPECT_EQ(d.file_count, 1);
	free_dir(&d);
}

TEST(Dir, MissingFolderGivesEmptyNode)
{
	std::string root = fs_scratch("dirmissing");
	fs_dir_t d = {};
	testing::internal::CaptureStderr();
	// The failure is only reported on stderr; the node stays empty but valid, so free_dir can
	// still be called.
	load_dir_depth((root + "/nope").c_str(), &d, -1);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Couldn't opendir(" + root + "/nope)"), std::string::npos);
	EXPECT_EQ(d.subdir_count, 0);
	EXPECT_EQ(d.file_count, 0);
	free_dir(&d);
}

TEST(Dir, RemoveEveryFileAndRemoveDir)
{
	std::string root = make_tree("dirrm");
	EXPECT_EQ(remove_every_file(root.c_str()), 0);
	EXPECT_EQ(check_file_is_readable((root + "/a").c_str()), 0);
	EXPECT_EQ(check_file_is_readable((root + "/s/c").c_str()), 1); // not recursive

	mkdir((root + "/s/t").c_str(), 0755);
	mkdir((root + "/s/t/u").c_str(), 0755);
	fs_write(root + "/s/t/u/v", "v");
	// A trailing '/' on a real folder is accepted, and nested folders go with their contents.
	EXPECT_EQ(remove_dir((root + "/").c_str()), 0);
	EXPECT_EQ(check_dir_exists(root.c_str()), 0);
	EXPECT_NE(remove_dir(root.c_str()), 0);
	EXPECT_NE(remove_every_file(root.c_str()), 0);
}

// Links are never followed out of the tree, and what is left behind is reported
TEST(Dir, RemoveDirNeverFollowsLinks)
{
	std::string outside = make_tree("dirrm_out");
	std::string root = fs_scratch("dirrm_links");
	mkdir((root + "/inner").c_str(), 0755);
	fs_write(root + "/inner/own", "x");
	ASSERT_EQ(symlink(outside.c_str(), (root + "/inner/to_dir").c_str()), 0);
	ASSERT_EQ(symlink((outside + "/a").c_str(), (root + "/to_file").c_str()), 0);

	// The links stay, so the folders holding them cannot be removed either, and the result is
	// non-zero.
	EXPECT_NE(remove_dir(root.c_str()), 0);
	EXPECT_EQ(check_file_is_readable((root + "/inner/own").c_str()), 0); // the rest went
	EXPECT_EQ(fs_read(outside + "/a"), "A");
	EXPECT_EQ(fs_read(outside + "/s/c"), "C");

	// A link given as the folder itself, with or without a trailing '/'
	std::string link = fs_scratch("dirrm_top") + "/link";
	ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
	EXPECT_NE(remove_dir(link.c_str()), 0);
	// With a trailing '/' the system resolves the link even in lstat, so this form needs its own
	// check.
	EXPECT_NE(remove_dir((link + "/").c_str()), 0);
	EXPECT_EQ(fs_read(outside + "/b"), "BB");
	// inner still exists because its link was left there. For this function, which deals with
	// files only, a remaining link is no error.
	EXPECT_EQ(remove_every_file((root + "/inner").c_str()), 0);
	EXPECT_EQ(fs_read(outside + "/a"), "A");
}
