#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "fs_test_helpers.h"
#include "vantorlib/files/io_override.h"
#include "vantorlib/text/utf.h"

// Switches the calling thread to buffer mode for the scope
struct BufferMode
{
	BufferMode() { io_override_set_buffer(); }
	~BufferMode() { io_override_set_FILE(); }
};

// A buffer holding exactly these bytes in an allocation of that size, so over-reads are caught
static buffer_t exact_buffer(const std::string &bytes)
{
	buffer_t b = {};
	b.buf = (char *)malloc(bytes.size());
	memcpy(b.buf, bytes.data(), bytes.size());
	b.len = b.as = bytes.size();
	return b;
}

TEST(IoOverride, EveryThreadStartsInFileMode)
{
	BufferMode mode;
	EXPECT_EQ(fopen_override, &fopen_buffer_stream);
	fopen_func_t seen = NULL;
	std::thread t([&] { seen = fopen_override; });
	t.join();
	EXPECT_EQ(seen, &fopen_utf8);
}

// The same writer in both modes gives the same file; the handle also takes plain stdio calls
TEST(IoOverride, BufferModeWritesTheSameFileAsFileMode)
{
	std::string tmp = fs_scratch("iomode");
	auto writer = [](const std::string &path)
	{
		FILE *f = fopen_override(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fprintf_override(f, "HEAD");
		fwrite_BE32(f, 0); // patched below
		fwrite_BE32(f, 0x12345678);
		float samples[2] = {1.f, -0.5f};
		fwrite(samples, sizeof(float), 2, f); // plain stdio on the same handle
		fwrite_LE64(f, 0x0102030405060708ULL);
		long end = ftell_override(f);
		fseek_override(f, 4, SEEK_SET);
		fwrite_BE32(f, (uint32_t)end);
		EXPECT_EQ(fclose_override(f), 0);
	};

	writer(tmp + "/file_mode.bin");
	{
		BufferMode mode;
		writer(tmp + "/sub/buffer_mode.bin"); // missing folder created at close
	}
	std::string a = fs_read(tmp + "/file_mode.bin"), b = fs_read(tmp + "/sub/buffer_mode.bin");
	EXPECT_EQ(a.size(), 28u);
	EXPECT_EQ(a, b);
	EXPECT_EQ(std::string(a.data(), 12), std::string("HEAD\0\0\0\x1c\x12\x34\x56\x78", 12));
}

TEST(IoOverride, BufferModeReadsBack)
{
	std::string tmp = fs_scratch("ioread");
	std::string path = tmp + "/data.bin";
	fs_write(path, std::string("\x12\x34\x56\x78\xFF\xFE", 6));

	BufferMode mode;
	FILE *f = fopen_override(path.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(fread_BE32(f), 0x12345678u);
	EXPECT_EQ(fread_BE16(f), 65534);
	char c;
	EXPECT_EQ(fread_override(&c, 1, 1, f), 0u);   // at the end
	EXPECT_NE(fseek_override(f, 7, SEEK_SET), 0); // past the end
	EXPECT_EQ(ftell_override(f), 0);              // rewound
	rewind_override(f);
	EXPECT_EQ(fread_byte8(f), 0x12);
	EXPECT_EQ(fclose_override(f), 0);

	EXPECT_EQ(fopen_override((tmp + "/missing").c_str(), "rb"), nullptr);
	EXPECT_EQ(fopen_override(path.c_str(), "r"), nullptr);
}

TEST(IoOverride, FopenBuffer)
{
	std::string tmp = fs_scratch("fopenbuf");
	EXPECT_EQ(fopen_buffer("x", "r"), nullptr);
	EXPECT_EQ(fopen_buffer("x", "w+"), nullptr);

	buffer_t *b = fopen_buffer((tmp + "/missing").c_str(), "rb");
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->len, 0u);
	char c;
	EXPECT_EQ(fread_buffer(&c, 1, 1, b), 0u);
	EXPECT_EQ(fclose_buffer(b), 0);

	fs_write(tmp + "/f", "abc");
	b = fopen_buffer((tmp + "/f").c_str(), "rb");
	EXPECT_EQ(b->len, 3u);
	EXPECT_EQ(b->as, 4u);
	EXPECT_EQ(b->path, nullptr);
	EXPECT_EQ(fclose_buffer(b), 0);
	EXPECT_EQ(fs_read(tmp + "/f"), "abc"); // a read buffer writes nothing back

	b = fopen_buffer((tmp + "/out").c_str(), "wb");
	EXPECT_EQ(fwrite_buffer("12345", 1, 5, b), 5u);
	EXPECT_EQ(fwrite_buffer("ab", 2, 1, b), 1u);
	EXPECT_EQ(fclose_buffer(b), 0);
	EXPECT_EQ(fs_read(tmp + "/out"), "12345ab");
}

// fread_buffer counts items as fread does and never reads past the data
TEST(IoOverride, FreadBufferCountsItems)
{
	buffer_t b = exact_buffer("0123456789");
	char dst[16] = {};
	EXPECT_EQ(fread_buffer(dst, 4, 3, &b), 2u); // 10 bytes: 2 whole items and half of one
	EXPECT_EQ(b.read_pos, 10u);
	EXPECT_EQ(std::string(dst), "0123456789");
	EXPECT_EQ(fread_buffer(dst, 1, 1, &b), 0u);

	rewind_buffer(&b);
	EXPECT_EQ(fread_buffer(dst, 2, 2, &b), 2u);
	EXPECT_EQ(ftell_buffer(&b), 4);
	EXPECT_EQ(fread_buffer(dst, SIZE_MAX, 2, &b), 0u); // no size * count overflow
	EXPECT_EQ(fread_buffer(dst, 0, 5, &b), 0u);
	free(b.buf);
}

TEST(IoOverride, FseekBuffer)
{
	buffer_t b = exact_buffer("0123456789");
	struct
	{
		long start, offset;
		int whence, ret;
		size_t pos;
	} cases[] = {
	    {5, 3, SEEK_SET, 0, 3},  {5, 10, SEEK_SET, 0, 10}, {5, 11, SEEK_SET, -1, 0}, {5, -1, SEEK_SET, -1, 0},
	    {5, 2, SEEK_CUR, 0, 7},  {5, -5, SEEK_CUR, 0, 0},  {5, -6, SEEK_CUR, -1, 0}, {5, -4, SEEK_END, 0, 6},
	    {5, 1, SEEK_END, -1, 0}, {5, 2, 7, 0, 5},
	};
	for (auto &c : cases)
	{
		b.read_pos = c.start;
		EXPECT_EQ(fseek_buffer(&b, c.offset, c.whence), c.ret) << c.offset << " " << c.whence;
		EXPECT_EQ(b.read_pos, c.pos) << c.offset << " " << c.whence;
	}
	free(b.buf);
}

TEST(IoOverride, FailedSaveAtCloseIsReported)
{
	if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
	buffer_t *b = fopen_buffer("/dev/full", "wb");
	fwrite_buffer("abc", 1, 3, b);
	EXPECT_EQ(fclose_buffer(b), 1);

	BufferMode mode;
	FILE *f = fopen_override("/dev/full", "wb");
	ASSERT_NE(f, nullptr);
	fwrite_BE32(f, 1);
	EXPECT_EQ(fclose_override(f), EOF);
}
