/*
 * Checks the path helpers that cut, join and classify path strings, mostly by running tables of
 * inputs against expected results. Several helpers take a destination first: with NULL they return
 * a new allocation that the test frees, otherwise they write into the caller's buffer, which may
 * also be the source. A failure is a NULL return, which the tests keep apart from an empty string.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "vantorlib/files/paths.h"

// Gives NULL a text of its own, so that EXPECT_EQ can tell it from an empty result; building a
// std::string straight from NULL is undefined.
static std::string str_or_null(const char *s) { return s ? std::string(s) : std::string("<NULL>"); }

TEST(Paths, DirectoryPart)
{
	// No separator at all gives NULL, while "/a" gives "" because its separator is the first
	// character. A trailing separator is skipped: "/a/b/" gives "/a".
	struct
	{
		const char *path, *expected;
	} cases[] = {
	    {"/a/b/c.txt", "/a/b"}, {"/a/b/", "/a"}, {"/a", ""},  {"a\\b\\c", "a\\b"},
	    {"file.txt", NULL},     {"", NULL},      {"x", NULL},
	};
	for (auto &c : cases)
	{
		char *alloc = remove_name_from_path(NULL, c.path);
		EXPECT_EQ(str_or_null(alloc), str_or_null(c.expected)) << c.path;
		free(alloc);

		// The old content proves that the buffer is emptied even when the result is NULL.
		char dst[VN_PATH_MAX] = "garbage";
		char *r = remove_name_from_path(dst, c.path);
		EXPECT_EQ(str_or_null(r), str_or_null(c.expected)) << c.path;
		EXPECT_STREQ(dst, c.expected ? c.expected : "") << c.path;
	}

	char dst[8] = "garbage";
	EXPECT_EQ(remove_name_from_path(dst, NULL), nullptr);
	EXPECT_STREQ(dst, "");

	// In place
	char inplace[] = "/x/y/z";
	EXPECT_STREQ(remove_name_from_path(inplace, inplace), "/x/y");
}

TEST(Paths, AppendName)
{
	// A separator is added unless the path already ends in one, so an empty path gives "/c".
	struct
	{
		const char *path, *name, *expected;
	} cases[] = {{"/a/b", "c", "/a/b/c"}, {"/a/b/", "c", "/a/b/c"}, {"", "c", "/c"}, {"rel", "x.txt", "rel/x.txt"}};
	for (auto &c : cases)
	{
		char *r = append_name_to_path(NULL, c.path, c.name);
		EXPECT_STREQ(r, c.expected);
		free(r);
	}

	char buf[VN_PATH_MAX] = "/base";
	EXPECT_EQ(append_name_to_path(buf, buf, "leaf"), buf);
	EXPECT_STREQ(buf, "/base/leaf");

	// Only one part given
	EXPECT_STREQ(append_name_to_path(buf, NULL, "only"), "only");
	EXPECT_STREQ(append_name_to_path(buf, "/p", NULL), "/p");
	// Without a buffer, a lone path is not copied into a new allocation: the result is NULL.
	EXPECT_EQ(append_name_to_path(NULL, "/p", NULL), nullptr);
	EXPECT_EQ(append_name_to_path(buf, NULL, NULL), buf);
	EXPECT_STREQ(buf, "");
}

// Paths from outside can be any length: a caller's VN_PATH_MAX buffer is never written past
TEST(Paths, OverlongPathsAreRefused)
{
	// 1 + 5000 + 9 = 5010 characters, of which the directory part takes 5001.
	std::string longpath = "/" + std::string(5000, 'd') + "/name.ext";
	char *dst = (char *)malloc(VN_PATH_MAX); // exact size, so a write past it is caught

	EXPECT_EQ(remove_name_from_path(dst, longpath.c_str()), nullptr);
	EXPECT_STREQ(dst, "");
	EXPECT_EQ(remove_extension_from_path(dst, longpath.c_str()), nullptr);
	EXPECT_EQ(append_name_to_path(dst, longpath.c_str(), "x"), nullptr);
	EXPECT_STREQ(dst, "");
	strcpy(dst, "/short");
	EXPECT_EQ(append_name_to_path(dst, dst, longpath.c_str()), nullptr);
	std::string longext = "a." + std::string(5000, 'e');
	EXPECT_EQ(extract_file_extension(longext.c_str(), dst), nullptr);
	free(dst);

	// Into a new allocation there is no limit
	char *joined = append_name_to_path(NULL, longpath.c_str(), "x");
	ASSERT_NE(joined, nullptr);
	EXPECT_EQ(strlen(joined), longpath.size() + 2);
	free(joined);
	char *dir = remove_name_from_path(NULL, longpath.c_str());
	EXPECT_EQ(strlen(dir), 5001u);
	free(dir);
}

TEST(Paths, Extension)
{
	// The extension is the lower-cased text after the last dot, even if a separator follows that
	// dot. "noext" gives "", the single character "x" gives NULL.
	struct
	{
		const char *path, *expected;
	} cases[] = {
	    {"Photo.JPG", "jpg"}, {"archive.tar.gz", "gz"}, {"dir.d/file", "d/file"}, {"noext", ""}, {"x", NULL}};
	for (auto &c : cases)
	{
		char ext[64] = "garbage";
		EXPECT_EQ(str_or_null(extract_file_extension(c.path, ext)), str_or_null(c.expected)) << c.path;
		EXPECT_STREQ(ext, c.expected ? c.expected : "");
	}

	// Four bytes hold "wav" and its terminator; "flac" needs five, so it is refused whole instead
	// of being cut.
	char small[4];
	EXPECT_STREQ(extract_file_extension_n("a.wav", small, sizeof small), "wav");
	EXPECT_EQ(extract_file_extension_n("a.flac", small, sizeof small), nullptr);
	EXPECT_STREQ(small, "");
	EXPECT_EQ(extract_file_extension(NULL, small), nullptr);
	EXPECT_EQ(extract_file_extension("a.b", NULL), nullptr);
}

TEST(Paths, RemoveExtension)
{
	char *r = remove_extension_from_path(NULL, "/d/take.01.wav");
	EXPECT_STREQ(r, "/d/take.01");
	free(r);
	EXPECT_EQ(remove_extension_from_path(NULL, "noext"), nullptr);
	EXPECT_EQ(remove_extension_from_path(NULL, NULL), nullptr);

	// The buffer borrows a local array, so it must not be freed. The name is cut in place and len
	// drops from 9 to 4.
	buffer_t b = {};
	char text[] = "song.flac";
	b.buf = text;
	b.len = strlen(text);
	b.as = b.len + 1;
	EXPECT_STREQ(buf_remove_extension_from_path(&b), "song");
	EXPECT_EQ(b.len, 4u);
	EXPECT_EQ(buf_remove_extension_from_path(&b), nullptr); // no '.' left
	buffer_t empty = {};
	EXPECT_EQ(buf_remove_extension_from_path(&empty), nullptr);
}

TEST(Paths, FileNameAndLastSeparator)
{
	EXPECT_STREQ(get_filename_from_path("a\\b/c"), "c");
	EXPECT_STREQ(get_filename_from_path("name"), "name");
	EXPECT_STREQ(get_filename_from_path("dir/"), "");
	EXPECT_STREQ(get_filename_from_path(""), "");
	EXPECT_EQ(get_filename_from_path(NULL), nullptr);

	// With 0 the last character is searched too and the separator at index 4 is found; with 1 it
	// is left out, which gives index 2.
	const char *p = "/a/b/";
	EXPECT_EQ(find_last_dirchar(p, 0), p + 4);
	EXPECT_EQ(find_last_dirchar(p, 1), p + 2);
	const char *empty = "";
	EXPECT_EQ(find_last_dirchar(empty, 0), empty);
	const char *one = "a";
	EXPECT_EQ(find_last_dirchar(one, 1), one); // nothing to search: the start
	EXPECT_EQ(find_last_dirchar("abc", 0), nullptr);
	EXPECT_EQ(find_last_dirchar(NULL, 0), nullptr);
}

TEST(Paths, ExtensionLists)
{
	struct
	{
		const char *path;
		int image, audio, video;
	} cases[] = {
	    {"scan.TIF", 1, 0, 0},      {"scan.webp", 0, 0, 0}, {"take.flac", 0, 1, 0}, {"download.part", 0, 0, 1},
	    {"/x.wav/readme", 0, 0, 0}, {"noext", 0, 0, 0},     {"a.OGA", 0, 1, 0},     {"clip.m2ts", 0, 0, 1},
	};
	for (auto &c : cases)
	{
		EXPECT_EQ(is_path_image_file(c.path), c.image) << c.path;
		EXPECT_EQ(is_path_audio_file(c.path), c.audio) << c.path;
		EXPECT_EQ(is_path_video_file(c.path), c.video) << c.path;
	}

	// Long extensions never match, even one that starts like an entry
	std::string longext = "a." + std::string(45, 'w');
	// The entry points at the same 45 characters as the path's extension, so only the length can
	// be the reason for the mismatch.
	const char *list[] = {longext.c_str() + 2};
	EXPECT_EQ(check_path_against_extension_list(longext.c_str(), list, 1), 0);
	EXPECT_EQ(is_path_audio_file(NULL), 0);
}
