// The bulk sample decoder against the byte-wise one, and the WAV file read in blocks against the file read whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/files/sound_pcm.h"
#include "vantorlib/files/sound_read.h"
#include "sound_test_helpers.h"

namespace
{

// A linear congruential generator modulo 2^32: the same seed gives the same bytes, so a failure
// can be repeated. The top byte is taken because the low bits of such a generator have short
// periods.
bytes_t noise_bytes(size_t n, uint32_t seed)
{
	bytes_t b(n);
	for (size_t i = 0; i < n; i++)
	{
		seed = seed * 1664525u + 1013904223u;
		b[i] = (uint8_t)(seed >> 24);
	}
	return b;
}

// Compares bits rather than values, since == calls two equal NaNs different and 0 and -0 the same.
bool same_bits(const float *a, const float *b, size_t n) { return memcmp(a, b, n * sizeof(float)) == 0; }

TEST(SoundBulkDecode, EqualsByteWiseForEveryKindAndOrder)
{
	const sound_pcm_kind_t kinds[] = {SOUND_PCM_U8,  SOUND_PCM_S8,  SOUND_PCM_S16, SOUND_PCM_S24,
	                                  SOUND_PCM_S32, SOUND_PCM_F32, SOUND_PCM_F64};
	for (sound_pcm_kind_t kind : kinds)
		for (int be = 0; be < 2; be++)
			for (size_t count : {(size_t)1, (size_t)7, (size_t)4099})
			{
				// The three counts are odd, so a decoder that works in groups of two or more
				// samples also has to handle a remainder.
				SCOPED_TRACE(testing::Message()
				             << "kind " << kind << " big-endian " << be << " count " << count);
				// Random bytes cover every sign, extreme, NaN and subnormal pattern the kinds hold
				bytes_t src =
				    noise_bytes(count * sound_pcm_bytes(kind), (uint32_t)(kind * 31 + be + count));
				std::vector<float> fast(count), ref(count);
				sound_decode_pcm(src.data(), fast.data(), count, kind, be);
				sound_decode_pcm_bytewise(src.data(), ref.data(), count, kind, be);
				EXPECT_TRUE(same_bits(fast.data(), ref.data(), count));
			}
}

// A WAV of frames frames of noise in the format, chunks before the data optionally padded by a large "LIST"
bytes_t noise_wav(int tag, int bits, int channels, size_t frames, size_t list_bytes, size_t cut = 0)
{
	// Bits are rounded up to whole bytes: 12-bit samples take (12 + 7) / 8 = 2 bytes.
	const int bytes = (bits + 7) / 8;
	bytes_t fmt, file;
	put_le(fmt, tag, 2), put_le(fmt, channels, 2), put_le(fmt, 44100, 4), put_le(fmt, 44100 * channels * bytes, 4);
	put_le(fmt, channels * bytes, 2), put_le(fmt, bits, 2);
	bytes_t data = noise_bytes(frames * channels * bytes, (uint32_t)(bits * 7 + channels));
	if (tag == 3)
		for (size_t i = 0; i < frames * channels; i++) // finite floats of every sign and size
		{
			if (bits == 32)
			{
				// Raw noise could hold NaN or infinity, so two noise bytes fill a signed integer
				// that is scaled into [-1, 1): 0x40 and 0 give 0x40000000 * 2^-31 = 0.5.
				const float v = (float)((int32_t)(data[i * 4] << 24 | data[i * 4 + 1] << 8)) * 0x1p-31f;
				memcpy(&data[i * 4], &v, 4);
			}
			else
			{
				const double v = (double)(int32_t)(data[i * 8] << 24 | data[i * 8 + 3] << 4) * 0x1p-31;
				memcpy(&data[i * 8], &v, 8);
			}
		}
	put_str(file, "RIFF");
	// The RIFF size stays 0, so these cases load only while the readers do not rely on it.
	put_le(file, 0, 4);
	put_str(file, "WAVE");
	put_chunk(file, "fmt ", fmt, 0);
	if (list_bytes) put_chunk(file, "LIST", bytes_t(list_bytes, 'x'), 0);
	put_chunk(file, "data", data, 0);
	// The data chunk still announces its full length after the cut. With 5001 stereo 16-bit frames
	// and cut 3, 20001 of 20004 bytes remain: 5000 whole frames and one stray byte.
	file.resize(file.size() - cut);
	return file;
}

TEST(SoundBulkDecode, WavFileInBlocksEqualsWholeRead)
{
	const std::string dir = vn_test_tmpdir("sound_bulk");
	struct
	{
		int tag, bits, channels;
		size_t frames, list_bytes, cut;
	} cases[] = {
	    {1, 8, 1, 1001, 0, 0},   {1, 8, 2, 999, 0, 0},   {1, 16, 1, 777777, 0, 0},    {1, 16, 2, 300001, 0, 0},
	    {1, 16, 3, 1003, 0, 0},  {1, 24, 1, 1001, 0, 0}, {1, 24, 2, 200003, 0, 0},    {1, 32, 1, 1001, 0, 0},
	    {1, 32, 2, 4097, 0, 0},  {3, 32, 1, 1001, 0, 0}, {3, 32, 2, 150001, 0, 0},    {3, 64, 1, 999, 0, 0},
	    {3, 64, 2, 70001, 0, 0}, {1, 12, 2, 1001, 0, 0}, {1, 16, 2, 5001, 100000, 0}, {1, 16, 2, 5001, 0, 3},
	    {1, 24, 1, 1, 0, 0},
	};
	for (const auto &c : cases)
	{
		const std::string path = dir + "/n.wav";
		ASSERT_TRUE(write_bytes(path, noise_wav(c.tag, c.bits, c.channels, c.frames, c.list_bytes, c.cut)));
		const bytes_t file = read_bytes(path);
		for (int mode : {-1, 0, 1, 2, 3})
		{
			SCOPED_TRACE(testing::Message() << "tag " << c.tag << " bits " << c.bits << " channels "
			                                << c.channels << " frames " << c.frames << " mode " << mode);
			size_t wframes = 0, bframes = 0;
			int wchan = 0, wrate = 0, bchan = 0, brate = 0;
			// The error is cleared before either read, so a warning about a cut file must be
			// raised by both readers on their own, with equal text.
			vn_clear_last_error();
			float *whole = load_sound_wav_mem(file.data(), file.size(), &wframes, &wchan, &wrate);
			ASSERT_NE(whole, nullptr);
			if (!sound_chan_mode_is_identity(mode, wchan))
			{
				// The conversion returns a separate block and updates wchan; the unreduced one
				// still has to be freed here.
				float *reduced = sound_convert_chan_mode(whole, wframes, &wchan, mode, path.c_str());
				free(whole);
				whole = reduced;
				ASSERT_NE(whole, nullptr);
			}
			const std::string whole_error = std::string(vn_last_error_text());
			vn_clear_last_error();
			float *blocks = load_sound_wav_file_select_chan(path.c_str(), &bframes, &bchan, &brate, mode);
			ASSERT_NE(blocks, nullptr);
			EXPECT_EQ(std::string(vn_last_error_text()), whole_error);
			EXPECT_EQ(bframes, wframes);
			EXPECT_EQ(bchan, wchan);
			EXPECT_EQ(brate, wrate);
			// The reduction must give the same bits whether it runs over the whole sound or block
			// by block, so no rounding tolerance is allowed.
			EXPECT_TRUE(same_bits(blocks, whole, wframes * wchan));
			free(whole);
			free(blocks);
		}
	}
}

} // namespace
