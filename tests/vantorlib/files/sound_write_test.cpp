#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "sound_test_helpers.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "vantorlib/files/io_override.h"
#include "vantorlib/files/sound_read.h"
#include "vantorlib/files/sound_write.h"

namespace
{

std::string hex(const uint8_t *p, size_t n)
{
	std::string s;
	char b[4];
	for (size_t i = 0; i < n; i++)
	{
		snprintf(b, sizeof b, "%02X ", p[i]);
		s += b;
	}
	return s;
}

// Bytes written through the override, gathered while the recorder is installed
thread_local std::string recorded;
size_t recording_fwrite(const void *data, size_t size, size_t count, FILE *f)
{
	recorded.append((const char *)data, size * count);
	return fwrite(data, size, count, f);
}

} // namespace

TEST(SoundWrite, Extended80)
{
	uint8_t b[10];
	double_to_BE80_float(b, 44100.);
	EXPECT_EQ(hex(b, 10), "40 0E AC 44 00 00 00 00 00 00 ");
	EXPECT_EQ(read_BE80_float_to_double(b, NULL), 44100.);

	for (double x : {1., 0.5, 8000., 22050.5, 96000., 192000., -3.25, 1e-300, 1e300, 0.})
	{
		double_to_BE80_float(b, x);
		size_t n = 3;
		EXPECT_EQ(read_BE80_float_to_double(b, &n), x) << x;
		EXPECT_EQ(n, 13u);
	}

	// Fraction bits below a double's 52 are dropped, not rounded
	const uint8_t wide[10] = {0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
	EXPECT_EQ(read_BE80_float_to_double(wide, NULL), 2. - ldexp(1., -52));
}

// One second of mono at 44,100 Hz: the headers byte for byte, then the samples
TEST(SoundWrite, HeadersByteForByte)
{
	const std::string dir = vn_test_tmpdir("sound_write");
	std::vector<float> s(44100);
	for (size_t i = 0; i < s.size(); i++) s[i] = (float)sin(i * 0.01);
	s[0] = -0.5f;

	ASSERT_EQ(save_sound_fl32_file((dir + "/a.wav").c_str(), s.data(), 44100, 1, 44100), 1);
	bytes_t wav = read_bytes(dir + "/a.wav");
	ASSERT_EQ(wav.size(), 176444u);
	EXPECT_EQ(hex(wav.data(), 48), "52 49 46 46 34 B1 02 00 57 41 56 45 66 6D 74 20 10 00 00 00 03 00 01 00 "
	                               "44 AC 00 00 10 B1 02 00 04 00 20 00 64 61 74 61 10 B1 02 00 00 00 00 BF ");

	// Recording the override's writes shows every field but the identifiers goes through it
	recorded.clear();
	fwrite_override = recording_fwrite;
	const int ok = save_sound_fl32_file((dir + "/a.aifc").c_str(), s.data(), 44100, 1, 44100);
	fwrite_override = fwrite;
	ASSERT_EQ(ok, 1);
	bytes_t aifc = read_bytes(dir + "/a.aifc");
	ASSERT_EQ(aifc.size(), 176488u);
	EXPECT_EQ(hex(aifc.data(), 92), "46 4F 52 4D 00 02 B1 60 41 49 46 43 46 56 45 52 00 00 00 04 A2 80 51 40 "
	                                "43 4F 4D 4D 00 00 00 28 00 01 00 00 AC 44 00 20 40 0E AC 44 00 00 00 00 "
	                                "00 00 66 6C 33 32 11 49 45 45 45 20 33 32 2D 62 69 74 20 66 6C 6F 61 74 "
	                                "53 53 4E 44 00 02 B1 18 00 00 00 00 00 00 00 00 BF 00 00 00 ");
	EXPECT_EQ(recorded.size(), aifc.size() - 6 * 4);
	EXPECT_NE(recorded.find(std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10)), std::string::npos);
}

// Both writers read back through the readers: same samples, channels and rate
TEST(SoundWrite, RoundTrip)
{
	const std::string dir = vn_test_tmpdir("sound_write");
	std::vector<float> s(3 * 1001);
	for (size_t i = 0; i < s.size(); i++) s[i] = (float)((double)(i * 7919 % 2001) / 1000. - 1.);
	s[5] = 1e-40f; // a denormal survives

	for (const char *name : {"r.wav", "r.WAVE", "r.aif", "r.AIFF", "r.aifc"})
	{
		SCOPED_TRACE(name);
		const std::string path = dir + "/" + name;
		ASSERT_EQ(save_sound_fl32_file(path.c_str(), s.data(), 1001, 3, 48000), 1);
		size_t frames = 0;
		int chan = 0, rate = 0;
		float *r = load_sound_fl32_select_chan(path.c_str(), &frames, &chan, &rate, 4);
		ASSERT_NE(r, nullptr);
		EXPECT_EQ(frames, 1001u);
		EXPECT_EQ(chan, 3);
		EXPECT_EQ(rate, 48000);
		EXPECT_EQ(memcmp(r, s.data(), s.size() * 4), 0);
		free(r);
	}
}

TEST(SoundWrite, NothingWrittenOrFailure)
{
	const std::string dir = vn_test_tmpdir("sound_write");
	const float s[4] = {0.f, 0.1f, 0.2f, 0.3f};
	// the names are relative to a folder of the test's own: the temporary folder's path may hold a dot
	vn_test_scoped_cwd in_dir(dir);
	ASSERT_TRUE(in_dir.ok) << dir;
	for (const char *folder : {"dir.d", "a.folder-of-a-long-tail"}) ASSERT_EQ(mkdir(folder, 0755), 0) << folder;

	// Silent no-ops and refusals before anything is created
	struct
	{
		const char *name;
		const float *samples;
		size_t frames;
		int channels, rate;
		const char *message;
	} cases[] = {
	    {"x.mp3", s, 4, 1, 44100, "has no WAV or AIFF extension, nothing written"},
	    {"noext", s, 4, 1, 44100, "has no WAV or AIFF extension, nothing written"},
	    {"dir.d/file", s, 4, 1, 44100, "has no WAV or AIFF extension, nothing written"}, // the folder's 'd/file'
	    {"a.folder-of-a-long-tail/noext", s, 4, 1, 44100, "too long to be one), nothing written"},
	    {"x.wav", NULL, 4, 1, 44100, ""},
	    {"x.aiff", s, 0, 1, 44100, ""},
	    {"x.wav", s, 4, 0, 44100, "not a valid format"},
	    {"x.aifc", s, 4, 1, 0, "not a valid format"},
	    // Sizes the 32-bit fields cannot hold are refused before the samples are touched
	    {"big.wav", s, (size_t)1 << 30, 1, 44100, "4 GB"},
	    {"big.aiff", s, (size_t)1 << 29, 2, 44100, "4 GB"},
	    {"big.wav", s, 1, 16000, 1000000, "don't fit"},
	};
	for (auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		testing::internal::CaptureStderr();
		EXPECT_EQ(save_sound_fl32_file(c.name, c.samples, c.frames, c.channels, c.rate), 0);
		const std::string msg = testing::internal::GetCapturedStderr();
		EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
		EXPECT_FALSE(vn_test_file_exists(c.name));
	}

	// A full device: the write or the close fails and says so
	if (vn_test_file_exists("/dev/full"))
		for (auto save : {save_sound_wav_fl32_file, save_sound_aiff_fl32_file})
		{
			testing::internal::CaptureStderr();
			EXPECT_EQ(save("/dev/full", s, 4, 1, 44100), 0);
			EXPECT_NE(testing::internal::GetCapturedStderr().find("couldn't write file '/dev/full'"),
			          std::string::npos);
		}

	// A folder that does not exist
	testing::internal::CaptureStderr();
	EXPECT_EQ(save_sound_wav_fl32_file((dir + "/no/such/x.wav").c_str(), s, 4, 1, 44100), 0);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("save_sound_wav_file() couldn't open file"),
	          std::string::npos);
}

// In buffer mode the file appears at close with the same bytes
TEST(SoundWrite, BufferMode)
{
	const std::string dir = vn_test_tmpdir("sound_write");
	const float s[6] = {0.f, 0.1f, 0.2f, 0.3f, -1.f, 1.f};
	ASSERT_EQ(save_sound_aiff_fl32_file((dir + "/file.aif").c_str(), s, 3, 2, 8000), 1);
	io_override_set_buffer();
	const int ok = save_sound_aiff_fl32_file((dir + "/buf.aif").c_str(), s, 3, 2, 8000);
	io_override_set_FILE();
	ASSERT_EQ(ok, 1);
	EXPECT_EQ(read_bytes(dir + "/buf.aif"), read_bytes(dir + "/file.aif"));
}
