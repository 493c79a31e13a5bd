// Sound files decoded from memory: WAV and AIFF always, FLAC, Ogg Vorbis and MP3 by their signature (anything
// else goes to the MP3 decoder, which searches for frames in any bytes).
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_common.h"
#include "vantorlib/files/sound_read.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	fuzz_setup("sound");
	return 0;
}

// The decoded-size limit (by default half the memory this process may use): 256 KB, past which the growth and refusal
// are as at any size, so that a stream of silence costs milliseconds; 64 MB when the byte before the last is 0xA5,
// beyond the bound of streams that do not declare their length (at least 16 MB), so that its refusal is reached.
static void set_decode_limit(const uint8_t *data, size_t size)
{
	sound_decode_limit_override = size >= 2 && data[size - 2] == 0xA5 ? 64 << 20 : 256 << 10;
}

// Reads the decoded samples, so that a frame count beyond the allocation shows.
static void check_sound(float *s, size_t frames, int channels)
{
	if (s && frames && channels > 0) fuzz_touch(s, frames * (size_t)channels * sizeof(float));
	free(s);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	size_t frames = 0;
	int channels = 0, samplerate = 0;
	set_decode_limit(data, size);

	check_sound(load_sound_wav_mem(data, size, &frames, &channels, &samplerate), frames, channels);
	check_sound(load_sound_aiff_mem(data, size, &frames, &channels, &samplerate), frames, channels);

	if (size >= 4 && memcmp(data, "fLaC", 4) == 0)
		check_sound(load_sound_flac_mem(data, size, &frames, &channels, &samplerate), frames, channels);
	else if (size >= 4 && memcmp(data, "OggS", 4) == 0 && size <= INT_MAX)
	{
		float *s = NULL;
		int64_t n = stb_vorbis_decode_memory_fl32(data, (int)size, &channels, &samplerate, &s);
		check_sound(s, n > 0 ? (size_t)n : 0, channels);
	}
	else if (!(size >= 4 && (memcmp(data, "RIFF", 4) == 0 || memcmp(data, "FORM", 4) == 0)))
	{
		// The channel mode from the last byte
		sound_bytes_per_frame_func_t bytes_func;
		sound_convert_f32_func_t convert;
		sound_chan_mode_funcs(size ? data[size - 1] & 3 : 0, &bytes_func, &convert);
		float *s = load_mp3_mem_fullarg(data, size, &frames, &channels, &samplerate, bytes_func, convert);
		check_sound(s, frames, channels); // channels is the output's count
	}
	return 0;
}
