/*
 * Checks the fileball format, a text archive that stores each file as a path line, a size line and
 * the raw content, optionally compressed. Trees are packed from disk, parsed back into entries or
 * extracted into a folder, and the contents compared byte for byte. Damaged archives, paths
 * leading out of the target folder and broken compressed streams must be refused without
 * leftovers. Parsing plain text hands the buffer over to the fileball, while parsing compressed
 * data leaves the input with the caller, and the cleanup in each test follows from that.
 */
#include "vantorlib/files/fileball.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/test_env.h"
#include "support/test_files.h"
#include "support/unescape.h"

namespace
{

// Copies the text into a new buffer that the caller must release with free_buf, unless parsing
// takes it over.
buffer_t buf_of(const std::string &s)
{
	buffer_t b = {};
	bufwrite(&b, s.data(), s.size());
	return b;
}

// An empty buffer may have a null pointer, which std::string must not be given. Using len keeps
// zero bytes inside the content.
std::string str_of(const buffer_t &b) { return std::string(b.buf ? b.buf : "", b.len); }

std::string entry_data(const fileball_subfile_t &e) { return std::string(e.data, e.size); }

// A folder with a.txt ("abc") and sub/b.txt (empty)
std::string make_small_tree()
{
	std::string dir = vn_test_tmpdir("fileball");
	mkdir((dir + "/sub").c_str(), 0755);
	vn_test_write_file(dir + "/a.txt", "abc");
	vn_test_write_file(dir + "/sub/b.txt", "");
	return dir;
}

// Bytes that barely compress, so the compressed stream is long
std::string noise_bytes(size_t n, uint32_t seed)
{
	std::string s(n, '\0');
	for (size_t i = 0; i < n; i++)
	{
		// A linear congruential generator, wrapping modulo 2^32. The same seed gives the same
		// bytes, so failures can be repeated.
		seed = seed * 1664525u + 1013904223u;
		// Takes the top byte, because the low bits of such a generator repeat after short periods.
		s[i] = (char)(seed >> 24);
	}
	return s;
}

} // namespace

TEST(Fileball, PacksTreeAndParsesItBack)
{
	std::string dir = make_small_tree();
	const char *paths[] = {dir.c_str()};
	// Every entry starts with its own newline, also after an empty content
	const char *expected = "fileball 1.0\nsub/b.txt\n0\n\na.txt\n3\nabc";

	// An entry is a newline, the path, a newline, the size, a newline and the content. For the
	// empty sub/b.txt this ends in "0\n", and the newline of the next entry then makes a blank
	// line.
	buffer_t b = fileball_make_uncompressed(paths, 1, -1);
	EXPECT_EQ(str_of(b), expected);

	// A trailing '/' on the folder cuts the same prefix
	std::string slashed = dir + "/";
	const char *paths2[] = {slashed.c_str()};
	buffer_t b2 = fileball_make_uncompressed(paths2, 1, -1);
	EXPECT_EQ(str_of(b2), expected);
	free_buf(&b2);

	fileball_t fb = fileball_extract_mem_to_struct(&b);
	EXPECT_EQ(b.buf, nullptr); // the text now belongs to the fileball
	ASSERT_EQ(fb.subfile_count, 2);
	EXPECT_STREQ(fb.subfile[0].path, "sub/b.txt");
	EXPECT_EQ(fb.subfile[0].size, 0u);
	EXPECT_STREQ(fb.subfile[1].path, "a.txt");
	EXPECT_EQ(entry_data(fb.subfile[1]), "abc");
	EXPECT_EQ(fb.subfile[0].data[0], '\0'); // contents are zero-terminated
	EXPECT_EQ(fileball_find_subfile(&fb, "a.txt"), &fb.subfile[1]);
	// Paths are matched with regard to case.
	EXPECT_EQ(fileball_find_subfile(&fb, "A.txt"), nullptr);
	free_fileball_struct(&fb);
	EXPECT_EQ(fb.subfile_count, 0);
	EXPECT_EQ(fb.buffer, nullptr);

	// Saved to a file, compressed or not
	std::string out = dir + "/../" + "out-" + std::to_string(getpid());
	EXPECT_EQ(fileball_make_uncompressed_file((out + ".fb").c_str(), paths, 1, -1), strlen(expected));
	EXPECT_EQ(vn_test_read_file(out + ".fb"), expected);
	size_t zsize = fileball_make_z_file((out + ".fbz").c_str(), paths, 1, -1);
	EXPECT_GT(zsize, 0u);
	size_t size = 0;
	uint8_t *data = gz_decompress_file((out + ".fbz").c_str(), &size);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(std::string((char *)data, size), expected);
	free(data);
	remove((out + ".fb").c_str());
	remove((out + ".fbz").c_str());
}

// Contents with any bytes, newlines and things that look like entries come back byte for byte, also through zlib.
TEST(Fileball, ContentsRoundTripExactly)
{
	std::string dir = vn_test_tmpdir("fileball-bytes");
	// Only the stored size decides where a content ends, so text that imitates a header or an
	// entry must not confuse the parser. The explicit length 5 keeps the zero bytes, which a plain
	// literal would cut off.
	std::vector<std::pair<std::string, std::string>> files = {
	    {"n.txt", "\nstarts with a newline\n"},
	    {"t.txt", "\t\ttabs"},
	    {"s.txt", "   spaces\n\n"},
	    {"fake.txt", "x\nfileball 1.0\ny\n5\nzzzzz\n"},
	    {"zero.bin", std::string("\0\0a\0\n", 5)},
	    {"noise.bin", noise_bytes(3000, 7)},
	};
	for (auto &f : files) vn_test_write_file(dir + "/" + f.first, f.second);
	const char *paths[] = {dir.c_str()};

	buffer_t z = fileball_make_z(paths, 1, 0);
	ASSERT_GT(z.len, 0u);
	fileball_t fb = fileball_extract_z_mem_to_struct(&z);
	ASSERT_EQ(fb.subfile_count, (int)files.size());
	for (auto &f : files)
	{
		// Looks entries up by name, so the test does not depend on the order of packing.
		fileball_subfile_t *e = fileball_find_subfile(&fb, f.first.c_str());
		ASSERT_NE(e, nullptr) << f.first;
		EXPECT_EQ(entry_data(*e), f.second) << f.first;
	}
	free_fileball_struct(&fb);

	// Extracted to a folder
	std::string out = vn_test_tmpdir("fileball-out");
	// z can be used a second time because parsing it into a struct did not consume it. The missing
	// folders deep/er are created, and the result is the number of files written.
	EXPECT_EQ(fileball_extract_z_mem_to_path(&z, (out + "/deep/er").c_str()), (int)files.size());
	for (auto &f : files) EXPECT_EQ(vn_test_read_file(out + "/deep/er/" + f.first), f.second) << f.first;
	free_buf(&z);
}

TEST(Fileball, ParsingOutsideText)
{
	// Cases for text that did not come from the packer. A size that is missing or not a number
	// ends the list with an empty last entry, while a size that is negative or larger than the
	// remaining text rejects the whole archive. 18446744073709551616 is 2^64, which would wrap to
	// 0 in 64 bits and then look valid.
	struct Case
	{
		std::string text;
		int count;             // -1: rejected, the buffer left as it was
		std::string last_path; // and the last entry's content
		std::string last_data;
	} cases[] = {
	    {"fileball 2.5\na\n1\nx", 1, "a", "x"},
	    {"fileball 1.0\na\n0\n\nb\n2\nyz", 2, "b", "yz"},
	    {"fileball 1.0", 0, "", ""},
	    {"fileball 1.0\na.txt\n", 1, "a.txt", ""},         // cut after a path line
	    {"fileball 1.0\na.txt\n3", 1, "a.txt", ""},        // size line without its newline
	    {"fileball 1.0\na.txt\nxyz\nabc", 1, "a.txt", ""}, // size that is not a number
	    {"fileball 1.0\na.txt", 0, "", ""},                // no path line
	    {"fileb 1.0\na\n1\nx", -1, "", ""},
	    {"fileball\n", -1, "", ""},
	    {"fileball 1.0\na.txt\n-1\nabc", -1, "", ""},
	    {"fileball 1.0\na.txt\n4\nabc", -1, "", ""},
	    {"fileball 1.0\na.txt\n18446744073709551616\nabc", -1, "", ""},
	    {"fileball 1.0\na.txt\n99999999999999999999999\nabc", -1, "", ""},
	    {"fileball 1.0\na.txt\n1\nab\nc\n0\n", -1, "", ""}, // content followed by something else than an entry
	    {"", -1, "", ""},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.text);
		buffer_t b = buf_of(c.text);
		fileball_t fb = fileball_extract_mem_to_struct(&b);
		if (c.count < 0)
		{
			EXPECT_EQ(fb.subfile_count, 0);
			EXPECT_EQ(fb.buffer, nullptr);
			// After a rejection the text still belongs to the caller, so free_buf below releases
			// it; after success free_fileball_struct does.
			EXPECT_EQ(str_of(b), c.text);
		}
		else
		{
			ASSERT_EQ(fb.subfile_count, c.count);
			// Without entries the index count − 1 would be −1.
			if (c.count)
			{
				EXPECT_STREQ(fb.subfile[c.count - 1].path, c.last_path.c_str());
				EXPECT_EQ(entry_data(fb.subfile[c.count - 1]), c.last_data);
			}
		}
		free_fileball_struct(&fb);
		free_buf(&b);
	}
}

TEST(Fileball, ExtractionStaysInsideFolder)
{
	std::string base = vn_test_tmpdir("fileball-escape");
	std::string folder = base + "/inside";
	// Seven entries, of which only ok/a.txt may be written. The others are an absolute path, two
	// that climb out with "..", a bare "..", an empty path and one with a backslash after "..".
	// They are skipped one by one without rejecting the archive, hence the result 1.
	buffer_t b = buf_of("fileball 1.0\nok/a.txt\n2\nhi\n/abs-" + std::to_string(getpid()) +
	                    "\n1\nx\n../up.txt\n1\nx\nsub/../../up2.txt\n1\nx\n..\n1\nx\n\n1\nx\nsub/..\\up3\n1\nx");
	EXPECT_EQ(fileball_extract_mem_to_path(&b, folder.c_str()), 1);
	EXPECT_EQ(vn_test_read_file(folder + "/ok/a.txt"), "hi");
	EXPECT_FALSE(vn_test_file_exists(base + "/up.txt"));
	EXPECT_FALSE(vn_test_file_exists(base + "/up2.txt"));
	EXPECT_FALSE(vn_test_file_exists("/abs-" + std::to_string(getpid())));
	free_buf(&b);

	// An archive with a lying size writes nothing at all
	std::string folder2 = base + "/second";
	// second.txt claims 100 bytes but only 5 follow. first.txt is intact, yet it must not appear,
	// so the whole archive has to be parsed before the first file is written.
	buffer_t bad = buf_of("fileball 1.0\nfirst.txt\n1\nx\nsecond.txt\n100\nshort");
	EXPECT_EQ(fileball_extract_mem_to_path(&bad, folder2.c_str()), -1);
	EXPECT_FALSE(vn_test_file_exists(folder2 + "/first.txt"));
	free_buf(&bad);
	EXPECT_EQ(fileball_extract_z_file_to_path((base + "/missing.fbz").c_str(), folder2.c_str()), -1);
}

TEST(Fileball, InflatesAndRejectsBrokenStreams)
{
	// 100 000 bytes of a repeating pattern
	std::string plain;
	// The text repeats after 97 lines, so it shrinks well and inflates to far more than its
	// compressed size.
	for (int i = 0; plain.size() < 100000; i++) plain += "line " + std::to_string(i % 97) + "\n";
	plain.resize(100000);

	buffer_t z = gz_compress_to_buffer(plain.data(), plain.size(), 9);
	ASSERT_GT(z.len, 10u);
	ASSERT_LT(z.len, plain.size());

	uint8_t *out = NULL;
	size_t out_size = 0;
	EXPECT_EQ(gz_decompress(z.buf, z.len, &out, &out_size), 100000);
	ASSERT_NE(out, nullptr);
	EXPECT_EQ(out_size, 100000u);
	// One zero byte follows the data and is not counted in out_size.
	EXPECT_EQ(out[100000], 0);
	EXPECT_EQ(memcmp(out, plain.data(), plain.size()), 0);
	free(out);

	buffer_t b = gz_decompress_to_buffer(z.buf, z.len);
	EXPECT_EQ(b.len, 100000u);
	EXPECT_EQ(b.as, 100001u);
	free_buf(&b);

	// Empty input inflates to nothing
	buffer_t ze = gz_compress_to_buffer("", 0, -1);
	// Compressed empty input is still a valid stream, so the result is 0 and not a negative error.
	EXPECT_EQ(gz_decompress(ze.buf, ze.len, &out, &out_size), 0);
	free(out);
	free_buf(&ze);

	std::string zs(z.buf, z.len);
	std::string flipped = zs, bad_header = zs, bad_check = zs;
	// Damages eight bytes about a third of the way in, within the compressed data and away from
	// header and trailer.
	for (size_t i = zs.size() / 3; i < zs.size() / 3 + 8; i++) flipped[i] ^= 0x5a;
	bad_header[0] ^= 0x01;
	// The last byte belongs to the trailer, which is checked only after the data has been
	// inflated, so even complete output must then be discarded.
	bad_check[zs.size() - 1] ^= 0x01;
	std::string broken[] = {zs.substr(0, zs.size() / 2), zs.substr(0, 2), flipped, bad_header, bad_check,
	                        "not compressed at all",     std::string()};
	for (const std::string &s : broken)
	{
		// Not a valid address: an attempt to free or reuse it would most likely crash.
		out = (uint8_t *)1; // the incoming value is ignored
		out_size = 5;
		EXPECT_LT(gz_decompress(s.data(), s.size(), &out, &out_size), 0);
		EXPECT_EQ(out, nullptr);
		EXPECT_EQ(out_size, 0u);
		buffer_t eb = gz_decompress_to_buffer(s.data(), s.size());
		EXPECT_EQ(eb.buf, nullptr);
		EXPECT_EQ(eb.len, 0u);
		// A failed decompression yields an empty buffer, and parsing that must give no entries, so
		// callers can chain the two calls.
		fileball_t fb = fileball_extract_z_mem_to_struct(&eb);
		EXPECT_EQ(fb.subfile_count, 0);
	}
	free_buf(&z);
}

// The source-code form: a quoted constant, broken after every 2000th byte, that reads back as the stream.
TEST(Fileball, HeaderFileHoldsTheCompressedStream)
{
	std::string dir = vn_test_tmpdir("fileball-header");
	// Large enough that the compressed stream passes 4001 bytes and the constant needs at least
	// two breaks.
	vn_test_write_file(dir + "/noise.bin", noise_bytes(6000, 3));
	// The backslash between the question marks keeps this source itself from containing a
	// trigraph; the file on disk gets two plain ones.
	vn_test_write_file(dir + "/text.txt", "?\?= \"quoted\" back\\slash\n");
	const char *paths[] = {dir.c_str()};
	std::string out = vn_test_tmpdir("fileball-header-out") + "/gen/font.h";

	// Returns the length of the compressed stream, not of the longer source text.
	size_t n = fileball_make_header_file(out.c_str(), paths, 1, -1);
	buffer_t z = fileball_make_z(paths, 1, -1);
	ASSERT_EQ(n, z.len);
	ASSERT_GT(n, 4001u);

	std::string src = vn_test_read_file(out);
	EXPECT_EQ(src.front(), '"');
	EXPECT_EQ(src.substr(src.size() - 2), "\";");
	size_t breaks = 0;
	for (size_t p = 0; (p = src.find("\"\n\"", p)) != std::string::npos; p += 3) breaks++;
	// No break follows the final byte, hence n − 1: a stream of 4000 bytes has one break, one of
	// 4001 has two.
	EXPECT_EQ(breaks, (n - 1) / 2000);
	EXPECT_EQ(src.find("??"), std::string::npos); // no trigraph can form
	EXPECT_EQ(vn_test_unescape_c(src), str_of(z));

	fileball_t fb = fileball_extract_z_mem_to_struct(&z);
	fileball_subfile_t *t = fileball_find_subfile(&fb, "text.txt");
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(entry_data(*t), "?\?= \"quoted\" back\\slash\n");
	free_fileball_struct(&fb);
	free_buf(&z);

	// Files cannot be created under /proc, so the result is 0.
	EXPECT_EQ(fileball_make_header_file("/proc/no/such/file.h", paths, 1, -1), 0u);
}
