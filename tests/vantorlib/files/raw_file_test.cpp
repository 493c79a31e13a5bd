/*
 * Writes files into a temporary folder and reads them back through the raw-file and buffer
 * functions, checking content, reported size and the zero byte kept behind the content. The
 * fixture makes the folder before a test and removes it afterwards, and path() builds names inside
 * it. Loaded blocks are released with free, buffers with free_buf. Failures are provoked with
 * missing names, a folder, null pointers and /dev/full, so the tests need Linux.
 */
#include <gtest/gtest.h>
#include "vantorlib/files/raw_file.h"
#include "support/test_env.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Takes the length from len, so embedded zeros survive; a null buf becomes "" because std::string
// cannot be built from a null pointer.
static std::string text_of(const buffer_t &b) { return std::string(b.buf ? b.buf : "", b.len); }

class BufferFiles : public ::testing::Test
{
      protected:
	std::string dir;
	void SetUp() override
	{
		dir = vn_test_tmpdir("buffer");
		ASSERT_FALSE(dir.empty());
	}
	void TearDown() override
	{
		// The error_code overload reports a failed removal here instead of throwing out of
		// TearDown.
		std::error_code ec;
		std::filesystem::remove_all(dir, ec);
	}
	std::string path(const char *name) { return dir + "/" + name; }
};

TEST_F(BufferFiles, SaveAndLoadBinaryIntoNewFolders)
{
	std::vector<uint8_t> data(70000);
	// The i >> 8 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256
	// is 1, so a misplaced block shows.
	for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 7 + (i >> 8));
	std::string p = path("a/b/data.bin");
	ASSERT_EQ(save_raw_file(p.c_str(), "wb", data.data(), data.size()), 1);

	size_t size = 1;
	uint8_t *loaded = load_raw_file(p.c_str(), &size);
	ASSERT_NE(loaded, nullptr);
	ASSERT_EQ(size, data.size());
	EXPECT_EQ(memcmp(loaded, data.data(), size), 0);
	EXPECT_EQ(loaded[size], 0);
	free(loaded);

	buffer_t b = buf_load_raw_file(p.c_str());
	EXPECT_EQ(b.len, data.size());
	// The capacity counts the closing zero that len leaves out: 70001 for 70000 bytes.
	EXPECT_EQ(b.as, data.size() + 1);
	EXPECT_EQ(buf_save_raw_file(&b, path("copy.bin").c_str(), "wb"), 1);
	free_buf(&b);
	b = buf_load_raw_file(path("copy.bin").c_str());
	ASSERT_EQ(b.len, data.size());
	EXPECT_EQ(memcmp(b.buf, data.data(), b.len), 0);
	free_buf(&b);

	// Empty file
	ASSERT_EQ(save_raw_file(path("empty").c_str(), "wb", "", 0), 1);
	loaded = load_raw_file(path("empty").c_str(), &size);
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(size, 0u);
	EXPECT_EQ(loaded[0], 0);
	free(loaded);

	EXPECT_EQ(save_raw_file(path("null").c_str(), "wb", NULL, 4), 0);
}

TEST_F(BufferFiles, DosConversion)
{
	struct
	{
		// A CR goes only when an LF follows directly. In "\r\r\n" the first CR precedes another CR
		// and stays, and the result is not converted again.
		std::string in, out;
	} cases[] = {
	    {"a\r\nb\rc", "a\nb\rc"}, {"\r\n\r\n", "\n\n"}, {"x\r", "x\r"}, {"\r\r\n", "\r\n"}, {"", ""},
	};
	for (auto &c : cases)
	{
		std::string p = path("dos.txt");
		ASSERT_EQ(save_raw_file(p.c_str(), "wb", c.in.data(), c.in.size()), 1);
		size_t size = 99;
		uint8_t *data = load_raw_file_dos_conv(p.c_str(), &size);
		ASSERT_NE(data, nullptr);
		EXPECT_EQ(std::string((char *)data, size), c.out);
		EXPECT_EQ(data[size], 0);
		free(data);

		buffer_t b = buf_load_raw_file_dos_conv(p.c_str());
		EXPECT_EQ(text_of(b), c.out);
		EXPECT_EQ(b.as, c.out.size() + 1);
		free_buf(&b);
	}
}

TEST_F(BufferFiles, UnreadableFilesGiveNothing)
{
	// A missing file, a folder and a file of unknown size
	size_t size = 5;
	testing::internal::CaptureStderr();
	EXPECT_EQ(load_raw_file(path("missing").c_str(), &size), nullptr);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(size, 0u);
	EXPECT_EQ(err, "File '" + path("missing") + "' not found.\n");

	EXPECT_EQ(load_raw_file(NULL, &size), nullptr);
	size = 5;
	EXPECT_EQ(load_raw_file_dos_conv(path("missing").c_str(), &size), nullptr);
	EXPECT_EQ(size, 0u);
	buffer_t b = buf_load_raw_file(path("missing").c_str());
	EXPECT_EQ(b.buf, nullptr);
	EXPECT_EQ(b.len + b.as, 0u);

	size = 5;
	EXPECT_EQ(load_raw_file(dir.c_str(), &size), nullptr);
	EXPECT_EQ(size, 0u);

	// The kernel reports size 0 for this file, so its length has to come from reading it.
	uint8_t *status = load_raw_file("/proc/self/status", &size);
	ASSERT_NE(status, nullptr);
	EXPECT_GT(size, 0u);
	EXPECT_EQ(strlen((char *)status), size);
	free(status);
}

TEST_F(BufferFiles, FailedWritesReportFailure)
{
	// The small write only fails when fclose flushes; the large one already in fwrite
	std::vector<uint8_t> big(1 << 20, 'x');
	for (size_t n : {(size_t)10, big.size()}) EXPECT_EQ(save_raw_file("/dev/full", "wb", big.data(), n), 0) << n;

	buffer_t b = buf_string_copy("text");
	EXPECT_EQ(buf_save_raw_file(&b, "/dev/full", "wb"), 0);
	// A path under a regular file cannot be opened
	ASSERT_EQ(save_raw_file(path("file").c_str(), "wb", "x", 1), 1);
	EXPECT_EQ(buf_save_raw_file(&b, path("file/sub.txt").c_str(), "wb"), 0);
	free_buf(&b);
}
