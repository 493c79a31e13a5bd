// Index: WAV and AIFF builders, FLAC, Ogg Vorbis and MP3, encoded by the Debian tools from a generated tone, Damaged
//   Ogg Vorbis files, Memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/measured_run.h"
#include "support/test_env.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/files/sound_read.h"
#include "sound_test_helpers.h"

namespace
{

// The shape shared by the WAV and AIFF memory readers: bytes and length in, then frames, channels
// and rate out. It lets one table hold cases for both. The returned samples are a heap block that
// the caller frees.
typedef float *(*mem_reader_t)(const uint8_t *, size_t, size_t *, int *, int *);

// ---- WAV and AIFF builders ----

bytes_t wav_fmt(int tag, int channels, uint32_t rate, int bits)
{
	bytes_t f;
	// Bytes in one frame, with the bits rounded up to whole bytes: 24-bit stereo gives 2 * 3 = 6,
	// and the 4-bit ADPCM case still gets 1.
	const int block = channels * ((bits + 7) / 8);
	// The fourth field is bytes per second, rate times block: 44100 Hz in 16-bit stereo gives
	// 44100 * 4 = 176400.
	put_le(f, tag, 2), put_le(f, channels, 2), put_le(f, rate, 4), put_le(f, (uint64_t)rate * block, 4);
	put_le(f, block, 2), put_le(f, bits, 2);
	return f;
}

// Extensible header whose sub-format GUID starts with sub_tag (guid_ok 0 spoils the GUID's tail)
bytes_t wav_fmt_ext(int sub_tag, int channels, uint32_t rate, int bits, int guid_ok = 1)
{
	bytes_t f = wav_fmt(0xFFFE, channels, rate, bits);
	// The 22 counts the extension bytes that follow it: 2 for the valid bits, 4 for the channel
	// mask, 2 for sub_tag and 14 for the tail.
	put_le(f, 22, 2), put_le(f, bits, 2), put_le(f, 3, 4);
	put_le(f, sub_tag, 2);
	// With guid_ok 0 just the last byte differs, so a reader that compares less than the whole
	// tail would wrongly accept the file.
	const uint8_t tail[14] = {0, 0, 0,    0, 0x10, 0,    0x80,
	                          0, 0, 0xAA, 0, 0x38, 0x9B, (uint8_t)(guid_ok ? 0x71 : 0x72)};
	f.insert(f.end(), tail, tail + 14);
	return f;
}

// RIFF header, then the chunks as given
bytes_t wav_file(const std::vector<std::pair<const char *, bytes_t>> &chunks)
{
	bytes_t body;
	for (auto &c : chunks) put_chunk(body, c.first, c.second, 0);
	bytes_t file;
	// The RIFF size counts the four bytes of "WAVE" and the chunks, but not the eight bytes of
	// "RIFF" and the size itself. Chunks a test appends afterwards are therefore not included in
	// it.
	put_str(file, "RIFF"), put_le(file, body.size() + 4, 4), put_str(file, "WAVE");
	put_bytes(file, body);
	return file;
}

// Stores the low n bytes of each value in two's complement, least significant first. With n = 3,
// 0x800000 becomes 00 00 80, the lowest 24-bit sample, and with n = 2, -1 becomes FF FF.
bytes_t le_values(const std::vector<int64_t> &v, int n)
{
	bytes_t b;
	for (int64_t x : v) put_le(b, (uint64_t)x, n);
	return b;
}

// The big-endian twin of le_values, for AIFF samples: 16384 in two bytes becomes 40 00.
bytes_t be_values(const std::vector<int64_t> &v, int n)
{
	bytes_t b;
	for (int64_t x : v) put_be(b, (uint64_t)x, n);
	return b;
}

// Copies the bits instead of casting the pointer, which would break the aliasing rules. As an
// integer, a float can go through le_values or be_values like a PCM sample, so one pair of helpers
// sets the byte order for both.
uint32_t f32_bits(float f)
{
	uint32_t u;
	memcpy(&u, &f, 4);
	return u;
}

// Callers cast the result to int64_t for the value lists; the bit pattern survives that and the
// cast back in le_values and be_values.
uint64_t f64_bits(double d)
{
	uint64_t u;
	memcpy(&u, &d, 8);
	return u;
}

// With a null compression this is the plain AIFF header chunk. A compression string adds the AIFC
// fields, so it has to go with an "AIFC" form. The frame count is written as given, which lets
// tests announce more frames than the sound data holds.
bytes_t aiff_comm(int channels, uint32_t frames, int bits, uint32_t rate, const char *compression)
{
	bytes_t c;
	put_be(c, channels, 2), put_be(c, frames, 4), put_be(c, bits, 2);
	put_bytes(c, ext80(rate));
	if (compression)
	{
		put_str(c, compression);
		c.push_back(0), c.push_back(0); // empty name and its pad
	}
	return c;
}

// Writes the offset, a zero block size, then offset filler bytes before the samples. The filler is
// 0xEE so that a reader ignoring the offset returns wrong values: two such bytes read as 16-bit
// give -4370, not silence.
bytes_t aiff_ssnd(const bytes_t &samples, uint32_t offset = 0)
{
	bytes_t s;
	put_be(s, offset, 4), put_be(s, 0, 4);
	s.insert(s.end(), offset, 0xEE);
	put_bytes(s, samples);
	return s;
}

// The same layout as wav_file, but with big-endian sizes. The form is "AIFF" or "AIFC", and the
// size again counts its four bytes.
bytes_t aiff_file(const char *form, const std::vector<std::pair<const char *, bytes_t>> &chunks)
{
	bytes_t body;
	for (auto &c : chunks) put_chunk(body, c.first, c.second, 1);
	bytes_t file;
	put_str(file, "FORM"), put_be(file, body.size() + 4, 4), put_str(file, form);
	put_bytes(file, body);
	return file;
}

// One valid file with what its reader must return. The samples are interleaved, so the expected
// frame count is their number divided by channels.
struct container_case_t
{
	const char *name;
	mem_reader_t reader;
	bytes_t file;
	int channels, rate;
	std::vector<float> samples;
};

// The table is shared by the test of whole files and the test of their prefixes, so a variant
// added here is also tried cut at each length.
std::vector<container_case_t> container_cases()
{
	const mem_reader_t W = load_sound_wav_mem, A = load_sound_aiff_mem;
	// 16-bit samples are divided by 32768, so -32768 becomes exactly -1 and 32767 stays just below
	// 1. Such quotients fit a float exactly, which is why the tests can compare with ==.
	const std::vector<float> s16 = {-1.f, 32767.f / 32768.f, 1.f / 32768.f, -1.f / 32768.f};
	// 24-bit samples are divided by 2^23 = 8388608. The stored value 0x800000 has its sign bit set
	// and must come out as -1, not as +1.
	const std::vector<float> s24 = {8388607.f / 8388608.f, -1.f, 1.f / 8388608.f};
	const bytes_t odd = {'a', 'b', 'c'};
	return {
	    {"wav u8",
	     W,
	     wav_file({{"fmt ", wav_fmt(1, 1, 8000, 8)}, {"data", {0, 128, 255}}}),
	     1,
	     8000,
	     {-1.f, 0.f, 127.f / 128.f}},
	    {"wav s16 stereo", W,
	     wav_file({{"fmt ", wav_fmt(1, 2, 44100, 16)}, {"data", le_values({-32768, 32767, 1, -1}, 2)}}), 2, 44100,
	     s16},
	    {"wav s24", W,
	     wav_file({{"fmt ", wav_fmt(1, 1, 48000, 24)}, {"data", le_values({0x7FFFFF, 0x800000, 1}, 3)}}), 1, 48000,
	     s24},
	    {"wav s32",
	     W,
	     wav_file({{"fmt ", wav_fmt(1, 1, 96000, 32)}, {"data", le_values({INT32_MIN, 0x40000000}, 4)}}),
	     1,
	     96000,
	     {-1.f, 0.5f}},
	    {"wav f32",
	     W,
	     wav_file({{"fmt ", wav_fmt(3, 2, 22050, 32)},
	               {"data", le_values({f32_bits(0.25f), f32_bits(-0.5f), f32_bits(2.f), f32_bits(0.f)}, 4)}}),
	     2,
	     22050,
	     {0.25f, -0.5f, 2.f, 0.f}},
	    {"wav f64",
	     W,
	     wav_file({{"fmt ", wav_fmt(3, 1, 44100, 64)},
	               {"data", le_values({(int64_t)f64_bits(0.125), (int64_t)f64_bits(-1.)}, 8)}}),
	     1,
	     44100,
	     {0.125f, -1.f}},
	    {"wav extensible s24 stereo",
	     W,
	     wav_file(
	         {{"fmt ", wav_fmt_ext(1, 2, 48000, 24)}, {"data", le_values({0x7FFFFF, 0x800000, 1, 0x800000}, 3)}}),
	     2,
	     48000,
	     {8388607.f / 8388608.f, -1.f, 1.f / 8388608.f, -1.f}},
	    {"wav extensible f32",
	     W,
	     wav_file({{"fmt ", wav_fmt_ext(3, 1, 44100, 32)}, {"data", le_values({f32_bits(-0.75f)}, 4)}}),
	     1,
	     44100,
	     {-0.75f}},
	    {"wav odd chunk and pad before data",
	     W,
	     wav_file({{"fmt ", wav_fmt(1, 1, 8000, 16)}, {"LIST", odd}, {"data", le_values({16384}, 2)}}),
	     1,
	     8000,
	     {0.5f}},
	    {"aiff s16 stereo", A,
	     aiff_file("AIFF", {{"COMM", aiff_comm(2, 2, 16, 44100, NULL)},
	                        {"SSND", aiff_ssnd(be_values({-32768, 32767, 1, -1}, 2))}}),
	     2, 44100, s16},
	    {"aiff s8",
	     A,
	     aiff_file("AIFF", {{"COMM", aiff_comm(1, 3, 8, 8000, NULL)}, {"SSND", aiff_ssnd({0x80, 0x7F, 0x00})}}),
	     1,
	     8000,
	     {-1.f, 127.f / 128.f, 0.f}},
	    {"aiff s24", A,
	     aiff_file("AIFF", {{"COMM", aiff_comm(1, 3, 24, 48000, NULL)},
	                        {"SSND", aiff_ssnd(be_values({0x7FFFFF, 0x800000, 1}, 3))}}),
	     1, 48000, s24},
	    {"aiff s32",
	     A,
	     aiff_file("AIFF", {{"COMM", aiff_comm(1, 2, 32, 96000, NULL)},
	                        {"SSND", aiff_ssnd(be_values({INT32_MIN, 0x40000000}, 4))}}),
	     1,
	     96000,
	     {-1.f, 0.5f}},
	    {"aifc NONE", A,
	     aiff_file("AIFC", {{"COMM", aiff_comm(2, 2, 16, 44100, "NONE")},
	                        {"SSND", aiff_ssnd(be_values({-32768, 32767, 1, -1}, 2))}}),
	     2, 44100, s16},
	    {"aifc sowt", A,
	     aiff_file("AIFC", {{"COMM", aiff_comm(2, 2, 16, 44100, "sowt")},
	                        {"SSND", aiff_ssnd(le_values({-32768, 32767, 1, -1}, 2))}}),
	     2, 44100, s16},
	    {"aifc fl32",
	     A,
	     aiff_file("AIFC", {{"COMM", aiff_comm(1, 2, 32, 44100, "fl32")},
	                        {"SSND", aiff_ssnd(be_values({f32_bits(0.25f), f32_bits(-2.f)}, 4))}}),
	     1,
	     44100,
	     {0.25f, -2.f}},
	    {"aifc FL32",
	     A,
	     aiff_file("AIFC", {{"COMM", aiff_comm(1, 1, 32, 44100, "FL32")},
	                        {"SSND", aiff_ssnd(be_values({f32_bits(-0.125f)}, 4))}}),
	     1,
	     44100,
	     {-0.125f}},
	    {"aifc fl64",
	     A,
	     aiff_file("AIFC", {{"COMM", aiff_comm(1, 2, 64, 44100, "fl64")},
	                        {"SSND", aiff_ssnd(be_values({(int64_t)f64_bits(0.5), (int64_t)f64_bits(-0.25)}, 8))}}),
	     1,
	     44100,
	     {0.5f, -0.25f}},
	    // The names of the real chunks inside an odd-sized chunk walked past; SSND before COMM; an offset
	    {"aiff decoys, odd pad, SSND first, offset",
	     A,
	     aiff_file("AIFF", {{"ANNO", {'C', 'O', 'M', 'M', 0, 0, 0, 1, 'S', 'S', 'N', 'D', 0, 0, 0}},
	                        {"SSND", aiff_ssnd(be_values({16384, -16384}, 2), 6)},
	                        {"COMM", aiff_comm(1, 2, 16, 11025, NULL)}}),
	     1,
	     11025,
	     {0.5f, -0.5f}},
	};
}

// Runs reader on an exact-size heap copy of the first n bytes (so an over-read is caught); the message printed
std::string read_prefix(mem_reader_t reader, const bytes_t &file, size_t n, float **out, size_t *frames, int *chan,
                        int *rate)
{
	// n must not exceed the file's size. A length of 0 is passed on as a null pointer, so the
	// readers must cope with that as well.
	std::vector<uint8_t> copy(file.begin(), file.begin() + n);
	// The last error outlives a call, so without this a message from an earlier case could pass
	// for this one's.
	vn_clear_last_error();
	testing::internal::CaptureStderr();
	*out = reader(copy.empty() ? NULL : copy.data(), n, frames, chan, rate);
	return testing::internal::GetCapturedStderr();
}

// The last error is the words of the one message printed, without the reader's name, a sentence of its own
void expect_said_as_last_error(const std::string &msg)
{
	const std::string err = vn_last_error_text();
	// An empty text has to stop here, because the checks below look at its first character and at
	// the rest after it.
	ASSERT_FALSE(err.empty()) << msg;
	EXPECT_EQ(err.find("()"), std::string::npos) << err;
	// The cast is needed because islower is undefined for negative values, which a plain char can
	// hold.
	EXPECT_FALSE(islower((unsigned char)err[0])) << err;
	// The first letter is skipped because its case may differ: the printed line can go on with
	// "the file ends" where the last error starts a sentence with "The file ends". The newline
	// makes the text reach the end of the printed line.
	EXPECT_NE(msg.find(err.substr(1) + "\n"), std::string::npos) << err << " in " << msg;
}

// The last error is the one message printed, of class cls
void expect_last_error(const std::string &msg, vn_error_class_t cls)
{
	EXPECT_EQ(vn_last_error_class(), cls) << msg;
	ASSERT_FALSE(msg.empty());
	// Counting newlines shows that the reader reported the problem once; a second message from an
	// inner function would make it 2.
	EXPECT_EQ(std::count(msg.begin(), msg.end(), '\n'), 1) << "one message: " << msg;
	expect_said_as_last_error(msg);
}

} // namespace

TEST(SoundRead, ContainerVariants)
{
	for (const container_case_t &c : container_cases())
	{
		SCOPED_TRACE(c.name);
		// 99 is no case's answer, so a reader that leaves the count unset is noticed.
		size_t frames = 99;
		int chan = 0, rate = 0;
		float *s = NULL;
		std::string msg = read_prefix(c.reader, c.file, c.file.size(), &s, &frames, &chan, &rate);
		ASSERT_NE(s, nullptr) << msg;
		EXPECT_EQ(msg, "");
		EXPECT_EQ(vn_last_error_class(), VN_ERR_NONE);
		EXPECT_EQ(chan, c.channels);
		EXPECT_EQ(rate, c.rate);
		ASSERT_EQ(frames * chan, c.samples.size());
		// Exact equality is meant: the scales are powers of two and the chosen values fit a float,
		// so no rounding is excused.
		for (size_t i = 0; i < c.samples.size(); i++) EXPECT_EQ(s[i], c.samples[i]) << "sample " << i;
		free(s);
	}
}

// Every prefix of every variant: no over-read, and either a refusal with a message or frames that are right
TEST(SoundRead, ContainerTruncations)
{
	for (const container_case_t &c : container_cases())
	{
		SCOPED_TRACE(c.name);
		// The full length is left out because the whole files are tested separately. For the
		// 16-bit stereo WAV, n = 50 leaves 6 sample bytes after 44 header bytes: one frame, so 2
		// of the 4 samples, with a damage warning.
		for (size_t n = 0; n < c.file.size(); n++)
		{
			size_t frames = 99;
			int chan = 0, rate = 0;
			float *s = NULL;
			std::string msg = read_prefix(c.reader, c.file, n, &s, &frames, &chan, &rate);
			if (s == NULL)
			{
				EXPECT_EQ(frames, 0u) << n;
				EXPECT_FALSE(msg.empty()) << "silent refusal at " << n;
				EXPECT_NE(vn_last_error_class(), VN_ERR_NONE) << n;
				continue;
			}
			// Fatal, because the loop below indexes the expected samples by the returned count.
			// When a cut removes just a closing pad byte, all samples are still there and no
			// warning is demanded.
			ASSERT_LE(frames * chan, c.samples.size()) << n;
			// Samples lost to the cut are told of
			if (frames * chan < c.samples.size())
			{
				EXPECT_EQ(vn_last_error_class(), VN_ERR_DAMAGED) << n << " " << msg;
			}
			for (size_t i = 0; i < frames * chan; i++) EXPECT_EQ(s[i], c.samples[i]) << n;
			free(s);
		}
	}
}

TEST(SoundRead, ContainerRefusals)
{
	const bytes_t pcm = le_values({1, 2}, 2);
	bytes_t big_list = wav_file({{"fmt ", wav_fmt(1, 1, 8000, 16)}});
	// The chunk is added by hand because put_chunk takes the size from the data. A chunk other
	// than the samples that claims more than the file holds is refused, whereas an overlong data
	// chunk is read up to the end.
	put_str(big_list, "LIST"), put_le(big_list, 0xFFFFFFFF, 4), put_bytes(big_list, pcm);
	bytes_t big_anno = aiff_file("AIFF", {{"COMM", aiff_comm(1, 1, 16, 8000, NULL)}});
	put_str(big_anno, "ANNO"), put_be(big_anno, 0xFFFFFFF0, 4), put_bytes(big_anno, aiff_ssnd(pcm));
	// Identifiers with control and quote bytes, quoted escaped
	bytes_t odd_id = wav_file({{"fmt ", wav_fmt(1, 1, 8000, 16)}});
	// The identifier comes from the file and ends up in a message. Bytes 0x01 and 0x1B and the
	// quote must appear as \x01, \x1B and \x22, while the printable [ stays as it is.
	put_bytes(odd_id, {0x01, 0x1B, '[', '"'}), put_le(odd_id, 0xFFFF, 4), put_bytes(odd_id, pcm);
	bytes_t odd_aiff_id = aiff_file("AIFF", {{"COMM", aiff_comm(1, 1, 16, 8000, NULL)}});
	// The backslash is itself expected as \x5C, so that an escaped byte cannot be confused with a
	// backslash stored in the file.
	put_bytes(odd_aiff_id, {'A', 0, '\\', 0xFF}), put_be(odd_aiff_id, 0xFFFF, 4), put_bytes(odd_aiff_id, pcm);

	// a text file named as a sound, and a RIFF file of another kind
	const std::string text = "a sound that is only words, kept in a text file\n";
	bytes_t other_riff = wav_file({{"fmt ", wav_fmt(1, 1, 8000, 16)}, {"data", pcm}});
	// Bytes 8 to 11 hold the kind of RIFF file. The "RIFF" mark and the chunks stay valid, so the
	// refusal has to come from this field.
	other_riff[8] = 'A', other_riff[9] = 'V', other_riff[10] = 'I', other_riff[11] = ' ';
	const mem_reader_t W = load_sound_wav_mem, A = load_sound_aiff_mem;
	const vn_error_class_t DAM = VN_ERR_DAMAGED, FMT = VN_ERR_FORMAT, UNS = VN_ERR_UNSUPPORTED;
	// The expected class separates three refusals: FMT for a file of another kind or without a
	// needed chunk, UNS for a recognised encoding that is not decoded, and DAM for values that
	// contradict each other or make no sense, such as 0 channels.
	struct
	{
		const char *name;
		mem_reader_t reader;
		bytes_t file;
		const char *message; // a part of the message
		vn_error_class_t cls;
	} cases[] = {
	    {"wav rate 0", W, wav_file({{"fmt ", wav_fmt(1, 1, 0, 16)}, {"data", pcm}}), "0 Hz", DAM},
	    {"wav no channels", W, wav_file({{"fmt ", wav_fmt(1, 0, 8000, 16)}, {"data", pcm}}), "0 channels", DAM},
	    {"wav no bits", W, wav_file({{"fmt ", wav_fmt(1, 1, 8000, 0)}, {"data", pcm}}), "0 bits", DAM},
	    {"wav other chunk beyond the file", W, big_list, "\"LIST\" chunk claims", DAM},
	    {"wav control bytes in a chunk id", W, odd_id, "the \"\\x01\\x1B[\\x22\" chunk claims", DAM},
	    {"wav ADPCM", W, wav_file({{"fmt ", wav_fmt(2, 1, 8000, 4)}, {"data", pcm}}), "cannot be decoded", UNS},
	    {"wav 16-bit float", W, wav_file({{"fmt ", wav_fmt(3, 1, 8000, 16)}, {"data", pcm}}), "cannot be decoded",
	     UNS},
	    {"wav 40-bit PCM", W, wav_file({{"fmt ", wav_fmt(1, 1, 8000, 40)}, {"data", le_values({1}, 5)}}),
	     "cannot be decoded", UNS},
	    {"wav unknown extensible GUID", W, wav_file({{"fmt ", wav_fmt_ext(1, 1, 8000, 16, 0)}, {"data", pcm}}),
	     "sub-format", UNS},
	    {"wav short fmt", W, wav_file({{"fmt ", {1, 0, 1, 0}}, {"data", pcm}}), "too short", DAM},
	    {"wav data before fmt", W, wav_file({{"data", pcm}, {"fmt ", wav_fmt(1, 1, 8000, 16)}}), "before", DAM},
	    {"wav no data chunk", W, wav_file({{"fmt ", wav_fmt(1, 1, 8000, 16)}}), "no \"data\"", FMT},
	    {"wav empty data", W, wav_file({{"fmt ", wav_fmt(1, 1, 8000, 16)}, {"data", {}}}), "no samples", DAM},
	    {"wav too short", W, {'R', 'I', 'F', 'F'}, "too short", FMT},
	    {"wav that is text", W, bytes_t(text.begin(), text.end()), "the file is not a WAV file", FMT},
	    {"wav RIFF of another kind", W, other_riff, "the file is not a WAV file", FMT},
	    {"aiff no COMM", A, aiff_file("AIFF", {{"SSND", aiff_ssnd(pcm)}}),
	     "In load_sound_aiff_mem(): No COMM tag found, not a valid AIFF file.\n", FMT},
	    {"aiff no SSND", A, aiff_file("AIFF", {{"COMM", aiff_comm(1, 1, 16, 8000, NULL)}}),
	     "In load_sound_aiff_mem(): No SSND tag found, not a valid AIFF file.\n", FMT},
	    {"aiff rate 0", A, aiff_file("AIFF", {{"COMM", aiff_comm(1, 1, 16, 0, NULL)}, {"SSND", aiff_ssnd(pcm)}}),
	     "invalid format", DAM},
	    {"aifc ulaw", A, aiff_file("AIFC", {{"COMM", aiff_comm(1, 2, 8, 8000, "ulaw")}, {"SSND", aiff_ssnd(pcm)}}),
	     "\"ulaw\"", UNS},
	    {"aifc control bytes in the compression type", A,
	     aiff_file("AIFC", {{"COMM", aiff_comm(1, 2, 8, 8000, "u\ta\x7f")}, {"SSND", aiff_ssnd(pcm)}}),
	     "\"u\\x09a\\x7F\"", UNS},
	    {"aiff other chunk beyond the file", A, big_anno, "\"ANNO\" chunk claims", DAM},
	    {"aiff control bytes in a chunk id", A, odd_aiff_id, "the \"A\\x00\\x5C\\xFF\" chunk claims", DAM},
	    {"aiff offset beyond SSND", A,
	     aiff_file("AIFF", {{"COMM", aiff_comm(1, 1, 16, 8000, NULL)}, {"SSND", {0, 0, 1, 0, 0, 0, 0, 0, 1, 2}}}),
	     "offset", DAM},
	    {"aiff frames announced, none present", A,
	     aiff_file("AIFF", {{"COMM", aiff_comm(1, 1000, 16, 8000, NULL)}, {"SSND", aiff_ssnd({})}}),
	     "1000 frames announced, none present", DAM},
	    {"aiff no frames", A,
	     aiff_file("AIFF", {{"COMM", aiff_comm(1, 0, 16, 8000, NULL)}, {"SSND", aiff_ssnd(pcm)}}), "no samples",
	     DAM},
	    {"not a FORM", A, wav_file({{"fmt ", wav_fmt(1, 1, 8000, 16)}, {"data", pcm}}), "FORM", FMT},
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		size_t frames = 99;
		int chan = 0, rate = 0;
		float *s = NULL;
		std::string msg = read_prefix(c.reader, c.file, c.file.size(), &s, &frames, &chan, &rate);
		EXPECT_EQ(s, nullptr);
		EXPECT_EQ(frames, 0u);
		EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
		// The chunk identifier in odd_id contains this escape byte, so a message that copied it
		// unchanged to a terminal would be caught here.
		EXPECT_EQ(msg.find('\x1B'), std::string::npos) << "raw bytes of the file printed";
		expect_last_error(msg, c.cls);
		free(s);
	}
}

// A data chunk or sound data that runs past the end of the file (a recording cut short) is read up to the end,
// with a warning that is also the last error
TEST(SoundRead, CutShortReadToTheEnd)
{
	bytes_t wav_huge = wav_file({{"fmt ", wav_fmt(1, 1, 8000, 16)}});
	// The chunk claims almost 4 GB but four bytes follow. Those are two samples, 16384 / 32768 =
	// 0.5 and -8192 / 32768 = -0.25, and they must be returned.
	put_str(wav_huge, "data"), put_le(wav_huge, 0xFFFFFFF0, 4), put_bytes(wav_huge, le_values({16384, -8192}, 2));
	// Stereo 16-bit: 8 bytes announced, a frame and a half present
	bytes_t wav_half = wav_file({{"fmt ", wav_fmt(1, 2, 8000, 16)}});
	// A frame takes 4 bytes, so of the 6 present the last 2, the value 4096, are half a frame and
	// must be dropped.
	put_str(wav_half, "data"), put_le(wav_half, 8, 4), put_bytes(wav_half, le_values({16384, -8192, 4096}, 2));
	// With 0xFFFFFFFF frames of 2 bytes the size does not fit in 32 bits, so the count has to be
	// limited by the bytes present before anything is allocated for it.
	bytes_t aiff_huge = aiff_file("AIFF", {{"COMM", aiff_comm(1, 0xFFFFFFFF, 16, 8000, NULL)}});
	// The eight zero bytes are the offset and the block size, which come before the samples.
	put_str(aiff_huge, "SSND"), put_be(aiff_huge, 0xFFFFFFF0, 4), put_be(aiff_huge, 0, 8);
	put_bytes(aiff_huge, be_values({16384, -8192}, 2));
	bytes_t aifc_cut = aiff_file("AIFC", {{"COMM", aiff_comm(2, 10, 16, 8000, "sowt")}});
	// The size is 8 bytes for the offset and block size plus 10 frames of 4 bytes. Six sample
	// bytes follow, so one frame is whole.
	put_str(aifc_cut, "SSND"), put_be(aifc_cut, 8 + 40, 4), put_be(aifc_cut, 0, 8);
	put_bytes(aifc_cut, le_values({16384, -8192, 4096}, 2));
	// COMM announces more frames than a complete SSND holds
	const bytes_t aiff_few = aiff_file(
	    "AIFF", {{"COMM", aiff_comm(1, 1000, 16, 8000, NULL)}, {"SSND", aiff_ssnd(be_values({8192}, 2))}});

	const mem_reader_t W = load_sound_wav_mem, A = load_sound_aiff_mem;
	struct
	{
		const char *name;
		mem_reader_t reader;
		bytes_t file;
		std::vector<float> samples;
		const char *message;
	} cases[] = {
	    {"wav data size far beyond the file", W, wav_huge, {0.5f, -0.25f}, "the file ends inside the \"data\""},
	    {"wav cut inside a frame", W, wav_half, {0.5f, -0.25f}, "8 bytes announced, 6 present"},
	    {"aiff SSND far beyond the file", A, aiff_huge, {0.5f, -0.25f}, "the file ends inside the sound data"},
	    {"aifc cut inside a frame", A, aifc_cut, {0.5f, -0.25f}, "10 frames announced, only 1 present"},
	    {"aiff fewer frames than announced", A, aiff_few, {0.25f}, "only 1 present; reading those"},
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		size_t frames = 0;
		int chan = 0, rate = 0;
		float *s = NULL;
		std::string msg = read_prefix(c.reader, c.file, c.file.size(), &s, &frames, &chan, &rate);
		ASSERT_NE(s, nullptr) << msg;
		ASSERT_EQ(frames * chan, c.samples.size());
		for (size_t i = 0; i < c.samples.size(); i++) EXPECT_EQ(s[i], c.samples[i]) << i;
		EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
		// Unlike a refusal, these reads return samples, yet the last error is still set. A caller
		// can thus have both a sound and a damage report.
		expect_last_error(msg, VN_ERR_DAMAGED);
		free(s);
	}
}

// Channel modes and extension dispatch through files
TEST(SoundRead, ChannelModesAndExtensions)
{
	const std::string dir = vn_test_tmpdir("sound_read");
	ASSERT_FALSE(dir.empty());
	const float f3[] = {0.3f, -0.6f, 0.9f, 0.1f, 0.2f, 0.6f};
	bytes_t data;
	for (float f : f3) put_le(data, f32_bits(f), 4);
	const bytes_t three = wav_file({{"fmt ", wav_fmt(3, 3, 32000, 32)}, {"data", data}});
	const bytes_t mono = aiff_file(
	    "AIFF", {{"COMM", aiff_comm(1, 2, 16, 8000, NULL)}, {"SSND", aiff_ssnd(be_values({16384, -8192}, 2))}});
	// The names try the extension in upper, lower and mixed case. "three.aiffx" holds good WAV
	// data under an extension that merely starts like a known one.
	ASSERT_TRUE(write_bytes(dir + "/three.WAV", three));
	ASSERT_TRUE(write_bytes(dir + "/three.wave", three));
	ASSERT_TRUE(write_bytes(dir + "/three.aiffx", three));
	ASSERT_TRUE(write_bytes(dir + "/mono.Aif", mono));

	// Mode 0 averages the channels, 1 takes the first, 2 the second and 3 the first two, while 4
	// and -1 keep them as they are. The first frame mixes to (0.3 - 0.6 + 0.9) / 3 = 0.2. A mono
	// file gives its one channel for mode 2 and doubles it for mode 3.
	struct
	{
		const char *file;
		int mode, channels;
		std::vector<float> samples;
	} cases[] = {
	    {"three.WAV", 0, 1, {(0.3f + -0.6f + 0.9f) * (1.f / 3.f), (0.1f + 0.2f + 0.6f) * (1.f / 3.f)}},
	    {"three.wave", 1, 1, {0.3f, 0.1f}},
	    {"three.WAV", 2, 1, {-0.6f, 0.2f}},
	    {"three.WAV", 3, 2, {0.3f, -0.6f, 0.1f, 0.2f}},
	    {"three.WAV", 4, 3, {0.3f, -0.6f, 0.9f, 0.1f, 0.2f, 0.6f}},
	    {"three.WAV", -1, 3, {0.3f, -0.6f, 0.9f, 0.1f, 0.2f, 0.6f}},
	    {"mono.Aif", 0, 1, {0.5f, -0.25f}},
	    {"mono.Aif", 2, 1, {0.5f, -0.25f}},
	    {"mono.Aif", 3, 2, {0.5f, 0.5f, -0.25f, -0.25f}},
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.mode));
		size_t frames = 0;
		int chan = 0, rate = 0;
		float *s = load_sound_fl32_select_chan((dir + "/" + c.file).c_str(), &frames, &chan, &rate, c.mode);
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(chan, c.channels);
		ASSERT_EQ(frames * chan, c.samples.size());
		// A few units of rounding are allowed, as the mixed values depend on the order of the
		// additions.
		for (size_t i = 0; i < c.samples.size(); i++) EXPECT_FLOAT_EQ(s[i], c.samples[i]) << i;
		free(s);
	}

	// An unknown extension prints nothing but leaves a reason; a missing file is told as such for every format
	size_t frames = 5;
	int chan = 0, rate = 0;
	vn_clear_last_error();
	testing::internal::CaptureStderr();
	// The content would decode as WAV, so the refusal rests on the name alone. It stays silent on
	// stderr, and callers learn the reason from the last error.
	EXPECT_EQ(load_sound_fl32_select_chan((dir + "/three.aiffx").c_str(), &frames, &chan, &rate, 0), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(frames, 0u);
	EXPECT_EQ(vn_last_error_class(), VN_ERR_FORMAT);
	EXPECT_NE(std::string(vn_last_error_text()).find("three.aiffx"), std::string::npos);
	for (const char *name : {"missing.wav", "missing.aif", "missing.flac", "missing.ogg", "missing.mp3"})
	{
		const std::string path = dir + "/" + name;
		vn_clear_last_error();
		testing::internal::CaptureStderr();
		EXPECT_EQ(load_sound_fl32_select_chan(path.c_str(), &frames, &chan, &rate, 0), nullptr);
		EXPECT_NE(testing::internal::GetCapturedStderr().find("not found"), std::string::npos);
		EXPECT_EQ(vn_last_error_class(), VN_ERR_NOT_FOUND) << name;
		EXPECT_EQ(std::string(vn_last_error_text()), "File '" + path + "' not found.");
	}

	// Here len and as count frames, not single samples: two frames of two channels make four
	// floats, so s[3] is the right channel of the second frame. The caller owns rec.s.
	sound_sample_t rec = load_sound_sample((dir + "/three.WAV").c_str(), 3);
	EXPECT_EQ(rec.len, 2u);
	EXPECT_EQ(rec.as, 2u);
	EXPECT_EQ(rec.chan, 2);
	EXPECT_EQ(rec.samplerate, 32000);
	ASSERT_NE(rec.s, nullptr);
	EXPECT_EQ(rec.s[3], 0.2f);
	free(rec.s);
	rec = load_sound_sample((dir + "/three.aiffx").c_str(), 3);
	EXPECT_EQ(rec.s, nullptr);
	EXPECT_EQ(rec.len, 0u);
}

TEST(SoundRead, SideConverters)
{
	const int16_t src[] = {16384, -32768, 8192, -16384, 0, 32767}; // 2 frames of 3 channels
	float dst[6];
	// Filling with 1 tells converters that add to dst from those that overwrite it: 16384 / 32768
	// added to 1 gives 1.5, overwritten it would be 0.5.
	auto clear = [&] { std::fill(dst, dst + 6, 1.f); };

	clear();
	EXPECT_EQ(convert_samples_i16_to_f32(src, dst, 2, 3), 3); // adds
	EXPECT_FLOAT_EQ(dst[0], 1.5f);
	EXPECT_FLOAT_EQ(dst[1], 0.f);
	// dst is not cleared first: it still holds 1.5 from the call above, so the expected -8192 /
	// 98304 proves that this converter overwrites.
	EXPECT_EQ(convert_samples_i16_to_f32_mono(src, dst, 2, 3), 1);
	EXPECT_FLOAT_EQ(dst[0], (16384.f - 32768.f + 8192.f) / (3.f * 32768.f));
	EXPECT_EQ(convert_samples_i16_left_to_f32(src, dst, 2, 3), 1);
	EXPECT_FLOAT_EQ(dst[1], -0.5f);
	EXPECT_EQ(convert_samples_i16_right_to_f32(src, dst, 2, 3), 1);
	EXPECT_FLOAT_EQ(dst[0], -1.f);
	EXPECT_FLOAT_EQ(dst[1], 0.f);
	clear();
	// Of the three channels the first two are kept. The second frame adds -16384 / 32768 to 1, so
	// dst[2] is 0.5.
	EXPECT_EQ(convert_samples_i16_to_f32_stereo(src, dst, 2, 3), 2); // adds
	EXPECT_FLOAT_EQ(dst[0], 1.5f);
	EXPECT_FLOAT_EQ(dst[1], 0.f);
	EXPECT_FLOAT_EQ(dst[2], 0.5f);
	// Channel 7 does not exist in a 3-channel source, so channel 2 is read: 8192 / 32768 = 0.25 in
	// the first frame.
	EXPECT_EQ(convert_samples_i16_sel_chan_to_f32(src, dst, 2, 3, 7), 1); // clamped to the last channel
	EXPECT_FLOAT_EQ(dst[0], 0.25f);
	EXPECT_FLOAT_EQ(dst[1], 32767.f / 32768.f);

	const float fs[] = {1, 2, 3, 4, 5, 6};
	EXPECT_EQ(convert_samples_f32_sel_chan_to_f32(fs, dst, 2, 3, 1), 1);
	EXPECT_EQ(dst[1], 5.f);
	// Two frames of three channels become three runs of two samples: channel 0 is 1, 4, then
	// channel 1 is 2, 5 and channel 2 is 3, 6.
	EXPECT_EQ(convert_samples_f32_interleaved_to_f32_planar(fs, dst, 2, 3), 3);
	const float planar[] = {1, 4, 2, 5, 3, 6};
	for (int i = 0; i < 6; i++) EXPECT_EQ(dst[i], planar[i]);

	// The reverse direction: left 1, 2, 3 and right 4, 5, 6 are woven into three stereo frames in
	// a new block, which the caller frees. A null channel or a length of 0 gives null.
	float *st = sound_join_channels(fs, fs + 3, 3);
	ASSERT_NE(st, nullptr);
	const float joined[] = {1, 4, 2, 5, 3, 6};
	for (int i = 0; i < 6; i++) EXPECT_EQ(st[i], joined[i]);
	free(st);
	EXPECT_EQ(sound_join_channels(fs, NULL, 3), nullptr);
	EXPECT_EQ(sound_join_channels(fs, fs, 0), nullptr);
}

// ---- FLAC, Ogg Vorbis and MP3, encoded by the Debian tools from a generated tone ----

namespace
{

const int tone_rate = 44100;
const size_t tone_frames = 44100;
// The channels differ in both frequency and strength, so swapped or mixed channels fail the
// measurement.
const double tone_freq[2] = {440., 1000.}, tone_amp[2] = {0.5, 0.25};

bool have_tool(const char *name)
{
	return system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Only an exit status of 0 counts as success, and the command's output is discarded. The command
// goes through a shell, so callers must quote the paths in it.
bool run(const std::string &cmd) { return system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// What an encoder needs and how far its result may stray. amp_tol is a fraction of the tone's
// amplitude, and 0 also marks a lossless format whose samples are compared exactly. The numbered
// %1$s and %2$s let a command name its output before its input.
struct codec_t
{
	const char *ext, *tool, *command; // command: %s input, %s output
	double amp_tol, min_purity;
	size_t frame_tol;
};

// googletest finds this overload by argument type and prints the extension for a parameter;
// otherwise it would dump the struct's bytes, pointers included.
void PrintTo(const codec_t &c, std::ostream *os) { *os << c.ext; }

// MP3 works in frames of 1152 samples, so its length may differ by one of them, while FLAC and Ogg
// Vorbis must return the exact number.
const codec_t codecs[] = {
    {"flac", "flac", "flac -s -f -o '%2$s' '%1$s'", 0., 1., 0},
    {"ogg", "oggenc", "oggenc -Q -q 4 -o '%2$s' '%1$s'", 0.03, 0.98, 0},
    {"mp3", "lame", "lame --quiet -b 192 '%1$s' '%2$s'", 0.03, 0.98, 1152},
};

class SoundCodecs : public testing::TestWithParam<codec_t>
{
      protected:
	static std::string dir;
	// Runs once for the suite, so the formats share one folder and one source tone. The folder is
	// a static member for that reason, and encoded files are told apart by extension.
	static void SetUpTestSuite()
	{
		dir = vn_test_tmpdir("sound_codecs");
		write_bytes(dir + "/tone.wav", make_tone_wav16(2, tone_rate, tone_frames, tone_freq, tone_amp));
		const double f1[1] = {440.}, a1[1] = {0.5};
		write_bytes(dir + "/mono.wav", make_tone_wav16(1, tone_rate, tone_frames / 2, f1, a1));
	}

	// Encodes name.wav into name.<ext>; the path, or empty when the encoder failed
	static std::string encode(const codec_t &c, const char *name)
	{
		const std::string in = dir + "/" + name + ".wav", out = dir + "/" + name + "." + c.ext;
		// The command with its placeholders plus both paths is never shorter than the finished
		// text, so nothing is cut off. The size + 1 covers snprintf's closing zero, which falls on
		// the string's own terminator, and resize then trims to the length written.
		std::string cmd(strlen(c.command) + in.size() + out.size(), '\0'); // the paths of any length
		cmd.resize((size_t)snprintf(cmd.data(), cmd.size() + 1, c.command, in.c_str(), out.c_str()));
		return run(cmd.c_str()) ? out : std::string();
	}
};
std::string SoundCodecs::dir;

} // namespace

TEST_P(SoundCodecs, DecodesTheTone)
{
	const codec_t &c = GetParam();
	if (!have_tool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
	const std::string path = encode(c, "tone");
	ASSERT_FALSE(path.empty());

	size_t frames = 0;
	int chan = 0, rate = 0;
	float *s = load_sound_fl32_select_chan(path.c_str(), &frames, &chan, &rate, 4);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(chan, 2);
	EXPECT_EQ(rate, tone_rate);
	EXPECT_NEAR((double)frames, (double)tone_frames, (double)c.frame_tol + 0.5);
	// Fatal, because the measurement below reads up to frame 4410 + 35280 = 39690, exactly nine
	// tenths of 44100.
	ASSERT_GE(frames, tone_frames * 9 / 10);

	// 0.8 s in the middle: a whole number of periods of both tones
	for (int ch = 0; ch < 2; ch++)
	{
		double amp, purity;
		// 35280 frames hold 352 periods of 440 Hz and 800 of 1000 Hz. The first 4410 frames are
		// skipped, which keeps the start of the encoded sound out of the result.
		measure_tone(s, 2, ch, 4410, 35280, rate, tone_freq[ch], &amp, &purity);
		// The tone was scaled by 32767 when written and is divided by 32768 when read, hence the
		// factor. The extra 1e-4 covers rounding to 16 bits, which is the whole allowance left
		// when amp_tol is 0.
		EXPECT_NEAR(amp, tone_amp[ch] * (32767. / 32768.), tone_amp[ch] * c.amp_tol + 1e-4) << "channel " << ch;
		EXPECT_GE(purity, c.min_purity - 1e-6) << "channel " << ch;
	}
	// Lossless: the 16-bit values themselves
	if (c.amp_tol == 0.)
	{
		// Recomputes the left channel with the generator's formula. The step of 997 frames samples
		// the whole second without checking each value.
		for (size_t i = 0; i < tone_frames; i += 997)
			EXPECT_EQ(s[i * 2],
			          (float)lrint(32767. * 0.5 * sin(2. * M_PI * 440. * i / tone_rate)) / 32768.f);
	}

	// Channel modes: mix, left, right, stereo
	struct
	{
		int mode, channels;
	} modes[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}};
	for (auto &m : modes)
	{
		size_t mf = 0;
		int mc = 0, mr = 0;
		float *ms = load_sound_fl32_select_chan(path.c_str(), &mf, &mc, &mr, m.mode);
		ASSERT_NE(ms, nullptr);
		EXPECT_EQ(mc, m.channels);
		ASSERT_EQ(mf, frames);
		// One frame inside the tone is compared with the same frame of the unreduced decode, so
		// lossy formats are checked against their own output and not against the source.
		const size_t i = frames / 3;
		const float l = s[i * 2], r = s[i * 2 + 1];
		// Indexed by mode: 0 is the average, 1 left and 2 right. Mode 3 starts with left, and its
		// right channel is checked separately.
		const float expect[4] = {(l + r) * 0.5f, l, r, l};
		EXPECT_FLOAT_EQ(ms[i * mc], expect[m.mode]) << "mode " << m.mode;
		if (m.mode == 3)
		{
			EXPECT_FLOAT_EQ(ms[i * 2 + 1], r);
		}
		free(ms);
	}
	free(s);
}

// Prefixes of the encoded file and garbage: no crash or over-read, a short result or a refusal
TEST_P(SoundCodecs, TruncatedAndGarbage)
{
	const codec_t &c = GetParam();
	if (!have_tool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
	const std::string path = encode(c, "tone");
	ASSERT_FALSE(path.empty());
	const bytes_t file = read_bytes(path);
	ASSERT_GT(file.size(), 1000u);

	auto decode = [&](const bytes_t &b, size_t n, size_t *frames) -> float *
	{
		// The copy ends exactly at n, so a memory checker can notice a read beyond the prefix.
		std::vector<uint8_t> copy(b.begin(), b.begin() + n);
		const uint8_t *p = copy.empty() ? NULL : copy.data();
		int chan = 0, rate = 0;
		*frames = 0;
		if (strcmp(c.ext, "flac") == 0) return load_sound_flac_mem(p, n, frames, &chan, &rate);
		if (strcmp(c.ext, "mp3") == 0)
			return load_mp3_mem_fullarg(p, n, frames, &chan, &rate, calc_bytes_per_sample_f32,
			                            convert_samples_f32_to_f32);
		float *out = NULL;
		// A positive result is the number of frames. Zero or a negative code means nothing was
		// decoded, and out must then be null, so the lambda reports failures as the other two
		// readers do.
		int64_t r = stb_vorbis_decode_memory_fl32(p, (int)n, &chan, &rate, &out);
		*frames = r > 0 ? (size_t)r : 0;
		if (r <= 0)
		{
			EXPECT_EQ(out, nullptr);
			return NULL;
		}
		return out;
	};

	// Densely through the headers (a stream cut inside the Vorbis set-up once leaked the decoder's memory)
	std::vector<size_t> cuts = {file.size() / 3, file.size() / 2, file.size() - 1};
	for (size_t n = 0; n < 4096; n += 16) cuts.push_back(n);
	for (size_t n : cuts)
	{
		size_t frames = 0;
		vn_clear_last_error();
		testing::internal::CaptureStderr();
		float *s = decode(file, n, &frames);
		const std::string msg = testing::internal::GetCapturedStderr();
		if (s)
			EXPECT_LE(frames, tone_frames + c.frame_tol) << n;
		else
			EXPECT_EQ(frames, 0u) << n;
		// The FLAC and MP3 readers explain a refusal (the Vorbis one only returns a code)
		if (s == NULL && strcmp(c.ext, "ogg") != 0)
		{
			EXPECT_NE(vn_last_error_class(), VN_ERR_NONE) << n;
			expect_said_as_last_error(msg);
		}
		free(s);
	}

	bytes_t garbage(20000);
	uint32_t x = 12345;
	// Reproducible noise, with the top byte of each generator step used, so a failure on it can be
	// repeated.
	for (auto &g : garbage) g = (uint8_t)((x = x * 1103515245u + 12345u) >> 24);
	size_t frames = 0;
	testing::internal::CaptureStderr();
	float *s = decode(garbage, garbage.size(), &frames);
	testing::internal::GetCapturedStderr();
	if (strcmp(c.ext, "mp3") != 0) // an MP3 decoder may resynchronise on garbage by design
	{
		EXPECT_EQ(s, nullptr);
	}
	free(s);
}

// Output beyond the decoded-size limit is refused before it is grown: exactly the decoded size passes, a byte
// less does not
TEST_P(SoundCodecs, DecodedSizeLimit)
{
	const codec_t &c = GetParam();
	if (!have_tool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
	const std::string path = encode(c, "tone");
	ASSERT_FALSE(path.empty());

	struct limit_guard_t
	{
		// The override is a global. The destructor resets it even when a fatal assertion leaves
		// the test early; otherwise later tests would decode under this test's limit.
		~limit_guard_t() { sound_decode_limit_override = 0; }
	} guard;
	EXPECT_GE(sound_decode_limit(), (int64_t)1 << 20);
	size_t frames = 0;
	int chan = 0, rate = 0;
	float *s = load_sound_fl32_select_chan(path.c_str(), &frames, &chan, &rate, 4);
	ASSERT_NE(s, nullptr);
	free(s);
	// The limit applies to the float output, not to the file: 44100 stereo frames take 44100 * 2 *
	// 4 = 352800 bytes. It is taken from a first decode because an MP3's length may differ
	// slightly from the source.
	const int64_t bytes = (int64_t)(frames * chan * sizeof(float));

	sound_decode_limit_override = bytes;
	size_t f2 = 0;
	s = load_sound_fl32_select_chan(path.c_str(), &f2, &chan, &rate, 4);
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(f2, frames);
	free(s);

	// One byte below the need must already be refused, which together with the pass above fixes
	// the comparison as inclusive.
	sound_decode_limit_override = bytes - 1;
	vn_clear_last_error();
	testing::internal::CaptureStderr();
	s = load_sound_fl32_select_chan(path.c_str(), &f2, &chan, &rate, 4);
	const std::string msg = testing::internal::GetCapturedStderr();
	EXPECT_EQ(s, nullptr);
	EXPECT_EQ(f2, 0u);
	EXPECT_NE(msg.find("would exceed"), std::string::npos) << msg;
	EXPECT_EQ(vn_last_error_class(), VN_ERR_TOO_LARGE);
	expect_said_as_last_error(msg);
	free(s);
}

// Names the instances by extension, as in Formats/SoundCodecs.DecodesTheTone/flac, which makes one
// format easy to filter.
INSTANTIATE_TEST_SUITE_P(Formats, SoundCodecs, testing::ValuesIn(codecs),
                         [](const testing::TestParamInfo<codec_t> &i) { return std::string(i.param.ext); });

// Frames whose channel count changes midway (stereo then mono and the reverse) are brought to the first count
TEST(SoundCodecsMp3, ChannelCountChange)
{
	if (!have_tool("lame")) GTEST_SKIP() << "lame is not installed";
	const std::string dir = vn_test_tmpdir("sound_mp3");
	// Both channels carry the same tone, so the measured amplitude should be 0.5 whether a half is
	// mixed down, doubled or left alone.
	const double f[2] = {440., 440.}, a[2] = {0.5, 0.5};
	write_bytes(dir + "/st.wav", make_tone_wav16(2, 44100, 22050, f, a));
	write_bytes(dir + "/mo.wav", make_tone_wav16(1, 44100, 22050, f, a));
	// The -t option leaves out lame's information tag, which describes one file and would be wrong
	// for the joined stream.
	ASSERT_TRUE(run("lame --quiet -t -m j '" + dir + "/st.wav' '" + dir + "/st.mp3'"));
	ASSERT_TRUE(run("lame --quiet -t -m m '" + dir + "/mo.wav' '" + dir + "/mo.mp3'"));
	const bytes_t st = read_bytes(dir + "/st.mp3"), mo = read_bytes(dir + "/mo.mp3");

	struct
	{
		const char *name;
		bytes_t first, second;
		int channels;
	} cases[] = {{"stereo then mono", st, mo, 2}, {"mono then stereo", mo, st, 1}};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		bytes_t joined = c.first;
		// An MP3 is a plain sequence of frames, so two files put end to end form one stream whose
		// channel count changes in the middle.
		put_bytes(joined, c.second);
		for (int mode : {4, 0, 3})
		{
			size_t frames = 0;
			int chan = 0, rate = 0;
			sound_bytes_per_frame_func_t bf;
			sound_convert_f32_func_t cv;
			// The size function and the converter are fetched together, because the output must
			// have room for what the converter writes in that mode.
			sound_chan_mode_funcs(mode, &bf, &cv);
			float *s = load_mp3_mem_fullarg(joined.data(), joined.size(), &frames, &chan, &rate, bf, cv);
			ASSERT_NE(s, nullptr);
			// Mode 4 keeps the channel count of the first frames for the whole result; mode 0
			// gives one channel and mode 3 two, whichever half comes first.
			EXPECT_EQ(chan, mode == 4 ? c.channels : mode == 0 ? 1 : 2);
			// Both halves decoded (each 22,050 frames plus the encoder's delay and padding)
			EXPECT_GE(frames, 44100u);
			EXPECT_LE(frames, 44100u + 4 * 1152u);
			double amp, purity;
			// The window ends at three quarters of the sound and so lies in the second half, after
			// the change. Its 4410 frames are 0.1 s, or 44 periods, and the last channel is
			// measured, since that is the one a wrong conversion would leave out.
			measure_tone(s, chan, chan - 1, frames * 3 / 4 - 4410, 4410, rate, 440., &amp, &purity);
			EXPECT_NEAR(amp, 0.5, 0.05) << "mode " << mode;
			free(s);
		}
	}

	size_t frames = 7;
	int chan = 0, rate = 0;
	const uint8_t none[64] = {0};
	testing::internal::CaptureStderr();
	EXPECT_EQ(load_mp3_mem_fullarg(none, sizeof none, &frames, &chan, &rate, calc_bytes_per_sample_f32,
	                               convert_samples_f32_to_f32),
	          nullptr);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("no MPEG audio"), std::string::npos);
	EXPECT_EQ(frames, 0u);
}

// ---- Damaged Ogg Vorbis files ----

namespace
{

// The Ogg page CRC: polynomial 0x04C11DB7, no reflection, initial 0
uint32_t ogg_crc(const uint8_t *p, size_t n)
{
	uint32_t crc = 0;
	for (size_t i = 0; i < n; i++)
	{
		// Each byte enters at the top of the register and is then shifted out bit by bit, with the
		// polynomial applied whenever a 1 leaves.
		crc ^= (uint32_t)p[i] << 24;
		for (int k = 0; k < 8; k++) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
	}
	return crc;
}

// Start and length of every whole page
std::vector<std::pair<size_t, size_t>> ogg_pages(const bytes_t &b)
{
	std::vector<std::pair<size_t, size_t>> pages;
	size_t pos = 0;
	// 27 bytes is the fixed part of a page header. The walk stops at the first place without the
	// "OggS" mark.
	while (pos + 27 <= b.size() && memcmp(&b[pos], "OggS", 4) == 0)
	{
		// Byte 26 counts the entries of the segment table, and the sum of the entries is the
		// length of the body. One entry of 30 makes a page of 27 + 1 + 30 = 58 bytes.
		const size_t nseg = b[pos + 26];
		// The table must lie inside the data before its entries are added up, and the second check
		// below leaves out a page whose body is cut short.
		if (pos + 27 + nseg > b.size()) break;
		size_t len = 27 + nseg;
		for (size_t i = 0; i < nseg; i++) len += b[pos + 27 + i];
		if (pos + len > b.size()) break;
		pages.push_back({pos, len});
		pos += len;
	}
	return pages;
}

// Stores the page's CRC after its bytes were changed
void ogg_fix_crc(bytes_t &b, size_t start, size_t len)
{
	// The checksum covers the page with its own four bytes set to 0, so they are cleared before it
	// is computed and then stored least significant byte first. start and len must describe a
	// whole page, as ogg_pages returns it.
	memset(&b[start + 22], 0, 4);
	const uint32_t crc = ogg_crc(&b[start], len);
	for (int i = 0; i < 4; i++) b[start + 22 + i] = (uint8_t)(crc >> (8 * i));
}

} // namespace

// Every cut of a small file and every header byte changed (with the page's checksum made right again, so the
// damage reaches the Vorbis header decoder): a refusal or a sound no longer than the whole, never a crash
TEST(SoundCodecsVorbis, DamagedFiles)
{
	if (!have_tool("oggenc")) GTEST_SKIP() << "oggenc is not installed";
	const std::string dir = vn_test_tmpdir("sound_ogg");
	const double f[1] = {440.}, a[1] = {0.5};
	write_bytes(dir + "/short.wav", make_tone_wav16(1, 8000, 2000, f, a));
	ASSERT_TRUE(run("oggenc -Q -q 0 -o '" + dir + "/short.ogg' '" + dir + "/short.wav'"));
	const bytes_t file = read_bytes(dir + "/short.ogg");
	const auto pages = ogg_pages(file);
	// Fatal, because pages[2] is used below without another check.
	ASSERT_GE(pages.size(), 3u);
	// Each cut and each changed byte costs a full decode, so the file has to stay small for this
	// to remain quick.
	ASSERT_LT(file.size(), 16384u);

	int chan = 0, rate = 0;
	float *whole = NULL;
	const int64_t full = stb_vorbis_decode_memory_fl32(file.data(), (int)file.size(), &chan, &rate, &whole);
	ASSERT_GE(full, 2000);
	EXPECT_EQ(chan, 1);
	EXPECT_EQ(rate, 8000);
	free(whole);

	auto decode = [&](const bytes_t &b, size_t n, const char *what, size_t at)
	{
		std::vector<uint8_t> copy(b.begin(), b.begin() + n);
		// A marker that is neither null nor a real block. On failure the decoder has to replace it
		// with null, since the free below takes whatever is left.
		float *out = (float *)1;
		int ch = 0, r = 0;
		const int64_t got =
		    stb_vorbis_decode_memory_fl32(copy.empty() ? NULL : copy.data(), (int)n, &ch, &r, &out);
		if (got > 0)
		{
			EXPECT_NE(out, nullptr) << what << at;
			EXPECT_LE(got, full + 8192) << what << at;
			EXPECT_GE(ch, 1) << what << at;
		}
		else
		{
			EXPECT_TRUE(got == 0 || got == -1 || got == -2 || got == -5) << what << at << ": " << got;
			EXPECT_EQ(out, nullptr) << what << at;
		}
		free(out);
	};

	// The header pages and the first audio page
	const size_t headers_end = pages[2].first + pages[2].second;
	for (size_t n = 0; n < file.size(); n++) decode(file, n, "cut at ", n);
	for (size_t i = 0; i < headers_end; i++)
	{
		// Finds the page that holds byte i. The search ends by the third page, because i lies
		// before its end.
		size_t page = 0;
		while (pages[page].first + pages[page].second <= i) page++;
		// Flips all bits, then the lowest, then the highest. None of the three masks is zero, so
		// the byte really changes in each case.
		for (uint8_t x : {0xFF, 0x01, 0x80})
		{
			bytes_t d = file;
			d[i] ^= x;
			// When the changed byte is part of the stored checksum it is left alone: recomputing
			// the checksum would undo the damage, and this way a wrong checksum is tested as well.
			if (i < pages[page].first + 22 || i >= pages[page].first + 26)
				ogg_fix_crc(d, pages[page].first, pages[page].second);
			decode(d, d.size(), "byte changed at ", i);
		}
	}

	// Through the file reader: one message and the last error
	struct
	{
		// The "headers only" file ends where the second page starts, so it holds just the first
		// page.
		const char *name;
		bytes_t file;
	} cases[] = {{"empty", {}},
	             {"headers only", bytes_t(file.begin(), file.begin() + pages[1].first)},
	             {"garbage", bytes_t(3000, 0x5A)}};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::string path = dir + "/damaged.ogg";
		ASSERT_TRUE(write_bytes(path, c.file));
		size_t frames = 9;
		vn_clear_last_error();
		testing::internal::CaptureStderr();
		float *s = load_sound_fl32_select_chan(path.c_str(), &frames, &chan, &rate, 0);
		const std::string msg = testing::internal::GetCapturedStderr();
		EXPECT_EQ(s, nullptr);
		EXPECT_EQ(frames, 0u);
		EXPECT_NE(msg.find("no Ogg Vorbis audio"), std::string::npos) << msg;
		EXPECT_EQ(vn_last_error_class(), VN_ERR_FORMAT);
		expect_said_as_last_error(msg);
		free(s);
	}
}

// ---- Memory ----

namespace
{

// A 16-bit PCM file of frames frames of channels, channel c holding (c + 1) * 1000 + i % 1000 at frame i, as a WAV
// (a LIST chunk of list_bytes before the data) or an AIFF.
bool write_pcm16(const std::string &path, bool aiff, int channels, size_t frames, size_t list_bytes = 0)
{
	bytes_t data;
	data.reserve(frames * channels * 2);
	for (size_t i = 0; i < frames; i++)
		for (int c = 0; c < channels; c++)
		{
			// The value tells both channel and place: channel 1 at frame 777 holds 2777. A wrong
			// channel is off by at least 1000, and with eight channels the largest value is 8999,
			// well inside 16 bits.
			const int64_t v = (c + 1) * 1000 + (int64_t)(i % 1000);
			if (aiff)
				put_be(data, (uint64_t)v, 2);
			else
				put_le(data, (uint64_t)v, 2);
		}
	if (aiff)
		return write_bytes(path,
		                   aiff_file("AIFF", {{"COMM", aiff_comm(channels, (uint32_t)frames, 16, 44100, NULL)},
		                                      {"SSND", aiff_ssnd(data)}}));
	std::vector<std::pair<const char *, bytes_t>> chunks = {{"fmt ", wav_fmt(1, channels, 44100, 16)}};
	// The LIST chunk goes between the format and the samples, so the reader has to step over it to
	// find where the samples start.
	if (list_bytes) chunks.push_back({"LIST", bytes_t(list_bytes, 'x')});
	chunks.push_back({"data", data});
	return write_bytes(path, wav_file(chunks));
}

} // namespace

// Every channel of a large file reduced by the mode as it is read: the reader holds the mixed output and a block,
// never the file or all of its channels, also where the chunks before the samples pass the first block.
TEST(SoundReadMemory, TheChannelsAreReducedAsTheyAreRead)
{
	const std::string dir = vn_test_tmpdir("sound_read_memory");
	const size_t frames = 1 << 20;
	const int channels = 8;
	const struct
	{
		const char *file;
		bool aiff;
		size_t list_bytes;
	} files[] = {{"eight.wav", false, 0}, {"listed.wav", false, 200000}, {"eight.aiff", true, 0}};
	for (const auto &f : files)
	{
		SCOPED_TRACE(f.file);
		const std::string path = dir + "/" + f.file;
		ASSERT_TRUE(write_pcm16(path, f.aiff, channels, frames, f.list_bytes));
		for (int mode : {(int)SOUND_CHAN_MIX, (int)SOUND_CHAN_RIGHT, (int)SOUND_CHAN_STEREO})
		{
			SCOPED_TRACE(mode);
			size_t n = 0;
			int chan = 0, rate = 0;
			// Counting starts here, after the test file was built in memory, and stops right after
			// the load, so the test's own blocks stay out of the peak.
			vn_heap_peak peak;
			float *s = load_sound_fl32_select_chan(path.c_str(), &n, &chan, &rate, mode);
			const double held = peak.stop();
			ASSERT_NE(s, nullptr);
			ASSERT_EQ(n, frames);
			ASSERT_EQ(chan, mode == SOUND_CHAN_STEREO ? 2 : 1);
			// the output, and a block of 1 MB with its decoded floats (the file is 16 MB, its channels 32)
			EXPECT_LT(held, (double)frames * chan * sizeof(float) + (6 << 20));
			// The first and last frames and one in between, so a slip at either end of the output
			// is seen.
			for (size_t i : {(size_t)0, (size_t)777, frames - 1})
			{
				const float base = (float)(i % 1000) / 32768.f;
				// The channel bases 1000 to 8000 average 4500, and the right channel's base is
				// 2000. At frame 777 the mix is (4500 + 777) / 32768, about 0.161.
				const float mix = 4500.f / 32768.f + base, right = 2000.f / 32768.f + base;
				// In stereo the second value of the frame is taken, so it is compared with the
				// right channel, as in the right-only mode.
				const float got = mode == SOUND_CHAN_STEREO ? s[2 * i + 1] : s[i];
				EXPECT_NEAR(got, mode == SOUND_CHAN_MIX ? mix : right, 1e-6) << i;
			}
			free(s);
		}
	}
}

// A file whose samples would not fit in the memory left is refused from its header, in words, before its samples
// are read or anything is taken for them: WAV and AIFF, every channel kept or mixed.
TEST(SoundReadMemory, WhatWouldNotFitIsRefusedBeforeItIsRead)
{
	const std::string dir = vn_test_tmpdir("sound_read_room");
	// 24 M frames of 16-bit stereo, as sparse files: 96 MB of silence, 192 MB decoded, 96 MB mixed
	const uint32_t frames = 24 << 20;
	const uint64_t data = (uint64_t)frames * 4;
	bytes_t wav = wav_file({{"fmt ", wav_fmt(1, 2, 44100, 16)}});
	// Just the chunk's header is written here. The samples it announces are added later as a hole
	// in the file.
	put_str(wav, "data"), put_le(wav, data, 4);
	bytes_t aiff = aiff_file("AIFF", {{"COMM", aiff_comm(2, frames, 16, 44100, NULL)}});
	put_str(aiff, "SSND"), put_be(aiff, data + 8, 4), put_be(aiff, 0, 8);
	for (const auto &f :
	     {std::make_pair(std::string("big.wav"), wav), std::make_pair(std::string("big.aiff"), aiff)})
	{
		const std::string path = dir + "/" + f.first;
		bytes_t head = f.second;
		// The size from the helper covers only the chunks it was given, so it is replaced by the
		// length of the finished file less the first eight bytes.
		head[4] = head[5] = head[6] = head[7] = 0;
		const uint64_t form = head.size() - 8 + data;
		for (int k = 0; k < 4; k++)
			head[(size_t)(f.first == "big.wav" ? 4 + k : 7 - k)] = (uint8_t)(form >> (8 * k));
		ASSERT_TRUE(write_bytes(path, head));
		// Lengthening a file this way fills it with zeros that normally take no disk space, so the
		// announced samples exist without being written.
		ASSERT_EQ(truncate(path.c_str(), (off_t)(head.size() + data)), 0);
		// Sets the memory left to 64 MiB for the loop below. That is less than the 192 MiB of the
		// decoded stereo and the 96 MiB of the mix, so both modes must be refused.
		vn_test_scoped_env memory("VN_PHYSICAL_MEMORY", vn_test_machine_leaving((long long)64 << 20).c_str());
		for (int mode : {-1, (int)SOUND_CHAN_MIX})
		{
			SCOPED_TRACE(f.first + " mode " + std::to_string(mode));
			size_t n = 7;
			int chan = 0, rate = 0;
			vn_clear_last_error();
			testing::internal::CaptureStderr();
			vn_heap_peak peak;
			float *s = load_sound_fl32_select_chan(path.c_str(), &n, &chan, &rate, mode);
			const double held = peak.stop();
			const std::string msg = testing::internal::GetCapturedStderr();
			EXPECT_EQ(s, nullptr);
			EXPECT_EQ(n, 0u);
			// The samples fill 96 MiB, so a peak under 1 MiB shows that the decision was made from
			// the header.
			EXPECT_LT(held, (double)(1 << 20)) << "nothing read";
			EXPECT_EQ(vn_last_error_class(), VN_ERR_TOO_LARGE);
			// The figures are decimal megabytes: 25165824 frames * 2 channels * 4 bytes =
			// 201326592, and half of that, 100663296, rounds to 101 for the mix.
			EXPECT_NE(msg.find(mode < 0 ? "would take 201 MB of memory, more than the"
			                            : "would take 101 MB of memory, more than the"),
			          std::string::npos)
			    << msg;
			EXPECT_NE(msg.find("this process has left."), std::string::npos) << msg;
			expect_said_as_last_error(msg);
			free(s);
		}
		unlink(path.c_str());
	}
}
