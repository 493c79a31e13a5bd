// Loading dispatch by extension, channel converters and the 80-bit float reader.

#include "vantorlib/files/sound_read.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/files/paths.h"
#include "vantorlib/files/sound_pcm.h"

// Bytes per output frame

size_t calc_bytes_per_sample_f32(int channels) { return channels > 0 ? 4 * (size_t)channels : 0; }
// The channel count is ignored; the parameter is there so that the function fits chan_mode_table.
size_t calc_bytes_per_sample_f32_mono(int channels) { return 4; }
size_t calc_bytes_per_sample_f32_stereo(int channels) { return 8; }

// The second channel, or the only one of a mono source
static inline int right_channel(int channels) { return (channels < 2 ? channels : 2) - 1; }

// Float converters

int convert_samples_f32_to_f32(const float *src, float *dst, size_t frames, int channels)
{
	memcpy(dst, src, frames * (size_t)channels * sizeof(float));
	return channels;
}

int convert_samples_f32_to_f32_mono(const float *src, float *dst, size_t frames, int channels)
{
	// Averaging keeps the sum within the input's range: 0.5 and -0.25 give 0.25 * 0.5 = 0.125.
	// channels must be at least 1.
	const float ratio = 1.f / (float)channels;
	for (size_t i = 0; i < frames; i++)
	{
		const float *f = &src[i * channels];
		float sum = 0.f;
		for (int c = 0; c < channels; c++) sum += f[c];
		dst[i] = sum * ratio;
	}
	return 1;
}

int convert_samples_f32_left_to_f32(const float *src, float *dst, size_t frames, int channels)
{
	for (size_t i = 0; i < frames; i++) dst[i] = src[i * channels];
	return 1;
}

int convert_samples_f32_right_to_f32(const float *src, float *dst, size_t frames, int channels)
{
	// A mono source gives index 0, so its only channel is used; with two or more channels the
	// index is 1.
	const int r = right_channel(channels);
	for (size_t i = 0; i < frames; i++) dst[i] = src[i * channels + r];
	return 1;
}

int convert_samples_f32_to_f32_stereo(const float *src, float *dst, size_t frames, int channels)
{
	const int r = right_channel(channels);
	for (size_t i = 0; i < frames; i++)
	{
		// Adds to dst instead of overwriting it, so the caller must zero dst first:
		// sound_pcm_read_frames clears it and sound_convert_chan_mode allocates it zeroed. Mono
		// goes to both sides, and channels past the second are dropped.
		dst[i * 2] += src[i * channels];
		dst[i * 2 + 1] += src[i * channels + r];
	}
	return 2;
}

int convert_samples_f32_sel_chan_to_f32(const float *src, float *dst, size_t frames, int channels, int k)
{
	// k is clamped to the existing channels: with two channels, -1 selects 0 and 5 selects 1.
	const int c = k < channels - 1 ? (k < 0 ? 0 : k) : channels - 1;
	for (size_t i = 0; i < frames; i++) dst[i] = src[i * channels + c];
	return 1;
}

int convert_samples_f32_interleaved_to_f32_planar(const float *src, float *dst, size_t frames, int channels)
{
	// Channel j fills its own run of frames values from j * frames on. With 3 frames of 2
	// channels, frame 1 of channel 1 moves from src[3] to dst[4], so src and dst must not overlap.
	for (size_t i = 0; i < frames; i++)
		for (int j = 0; j < channels; j++) dst[(size_t)j * frames + i] = src[i * channels + j];
	return channels;
}

// 16-bit converters

static const float i16_scale = 1.f / 32768.f;

int convert_samples_i16_to_f32(const int16_t *src, float *dst, size_t frames, int channels)
{
	const size_t n = frames * (size_t)channels;
	// Unlike the float copy above, this adds to dst, which must hold zeros or the sound to be
	// mixed with. -32768 scales to exactly -1.
	for (size_t i = 0; i < n; i++) dst[i] += (float)src[i] * i16_scale;
	return channels;
}

int convert_samples_i16_to_f32_mono(const int16_t *src, float *dst, size_t frames, int channels)
{
	// The average and the 16-bit scale are joined in one factor: for two channels holding 16384
	// and 0 it is 1/65536, and the result is 0.25.
	const float ratio = 1.f / ((float)channels * 32768.f);
	for (size_t i = 0; i < frames; i++)
	{
		// An integer sum is exact, and 32 bits hold it for up to 65536 channels.
		int32_t sum = 0;
		for (int c = 0; c < channels; c++) sum += src[i * channels + c];
		dst[i] = (float)sum * ratio;
	}
	return 1;
}

int convert_samples_i16_left_to_f32(const int16_t *src, float *dst, size_t frames, int channels)
{
	for (size_t i = 0; i < frames; i++) dst[i] = (float)src[i * channels] * i16_scale;
	return 1;
}

int convert_samples_i16_right_to_f32(const int16_t *src, float *dst, size_t frames, int channels)
{
	const int r = right_channel(channels);
	for (size_t i = 0; i < frames; i++) dst[i] = (float)src[i * channels + r] * i16_scale;
	return 1;
}

int convert_samples_i16_to_f32_stereo(const int16_t *src, float *dst, size_t frames, int channels)
{
	const int r = right_channel(channels);
	for (size_t i = 0; i < frames; i++)
	{
		// Accumulates like the float version, so dst must be initialised here too.
		dst[i * 2] += (float)src[i * channels] * i16_scale;
		dst[i * 2 + 1] += (float)src[i * channels + r] * i16_scale;
	}
	return 2;
}

int convert_samples_i16_sel_chan_to_f32(const int16_t *src, float *dst, size_t frames, int channels, int k)
{
	const int c = k < channels - 1 ? (k < 0 ? 0 : k) : channels - 1;
	for (size_t i = 0; i < frames; i++) dst[i] = (float)src[i * channels + c] * i16_scale;
	return 1;
}

// Channel modes

static const struct
{
	// The position in the table is the mode number: 0 averages, 1 takes the left, 2 the right and
	// 3 makes stereo. The two functions of a row must agree on the output's channel count, since
	// buffers are sized by the first and filled by the second.
	sound_bytes_per_frame_func_t bytes;
	sound_convert_f32_func_t convert;
} chan_mode_table[4] = {
    {calc_bytes_per_sample_f32_mono, convert_samples_f32_to_f32_mono},
    {calc_bytes_per_sample_f32_mono, convert_samples_f32_left_to_f32},
    {calc_bytes_per_sample_f32_mono, convert_samples_f32_right_to_f32},
    {calc_bytes_per_sample_f32_stereo, convert_samples_f32_to_f32_stereo},
};

// Modes outside 0 to 3 get the plain copy, which keeps every channel.
void sound_chan_mode_funcs(int mode, sound_bytes_per_frame_func_t *bytes_func, sound_convert_f32_func_t *convert)
{
	if (mode >= 0 && mode < 4)
	{
		*bytes_func = chan_mode_table[mode].bytes;
		*convert = chan_mode_table[mode].convert;
	}
	else
	{
		*bytes_func = calc_bytes_per_sample_f32;
		*convert = convert_samples_f32_to_f32;
	}
}

int sound_chan_mode_is_identity(int mode, int channels)
{
	if (mode < 0 || mode > 3) return 1;
	// Modes 0 to 2 leave a mono source unchanged, even the average, whose ratio is then 1. Mode 3
	// changes a mono source, because it has to be doubled to two channels.
	return mode == 3 ? channels == 2 : channels == 1;
}

float *load_sound_fl32_select_chan(const char *path, size_t *frames, int *channels, int *samplerate, int mode)
{
	*frames = 0;
	char ext[16];
	// The format is chosen by the extension alone; the contents are not looked at here.
	if (path == NULL || extract_file_extension_n(path, ext, sizeof ext) == NULL)
	{
		vn_set_last_error(VN_ERR_FORMAT, "'%s' has no extension of a sound format that can be read.",
		                  path ? path : "(null)");
		return NULL;
	}

	// every reader reduces the channels as it decodes
	if (strcmp(ext, "aif") == 0 || strcmp(ext, "aiff") == 0 || strcmp(ext, "aifc") == 0)
		return load_sound_aiff_file_select_chan(path, frames, channels, samplerate, mode);
	if (strcmp(ext, "mp3") == 0) return load_full_mp3_float_select_chan(path, frames, channels, samplerate, mode);
	if (strcmp(ext, "wav") == 0 || strcmp(ext, "wave") == 0)
		return load_sound_wav_file_select_chan(path, frames, channels, samplerate, mode);
	if (strcmp(ext, "flac") == 0 || strcmp(ext, "fla") == 0)
		return load_sound_flac_file_select_chan(path, frames, channels, samplerate, mode);
	if (strcmp(ext, "ogg") == 0 || strcmp(ext, "oga") == 0)
		return load_sound_vorbis_file_select_chan(path, frames, channels, samplerate, mode);
	vn_set_last_error(VN_ERR_FORMAT, "'%s' has no extension of a sound format that can be read.", path);
	return NULL;
}

float *sound_convert_chan_mode(const float *data, size_t frames, int *channels, int mode, const char *path)
{
	sound_bytes_per_frame_func_t bytes_func;
	sound_convert_f32_func_t convert;
	sound_chan_mode_funcs(mode, &bytes_func, &convert);
	// Must be computed from the source's channel count, before *channels is overwritten with the
	// output's.
	const size_t frame_bytes = bytes_func(*channels);
	// Zeroed memory is required because the stereo converter adds into it. With 0 frames, room for
	// one is still requested, so that NULL can only mean failure. data stays the caller's to free.
	float *out = (float *)room_calloc(frames ? frames : 1, frame_bytes, "The decoded sound");
	if (out == NULL)
	{
		sound_report_alloc_failure("load_sound_fl32_select_chan");
		return NULL;
	}
	convert(data, out, frames, *channels);
	*channels = (int)(frame_bytes / 4);
	return out;
}

sound_sample_t load_sound_sample(const char *path, int mode)
{
	sound_sample_t s;
	memset(&s, 0, sizeof s);
	s.s = load_sound_fl32_select_chan(path, &s.len, &s.chan, &s.samplerate, mode);
	// A failed reader may have filled some fields already, so everything is cleared again and a
	// NULL array comes with zero length and channels.
	if (s.s == NULL) memset(&s, 0, sizeof s);
	s.as = s.len;
	return s;
}

float *sound_join_channels(const float *left, const float *right, size_t frames)
{
	// The last test keeps frames * 2 * sizeof(float) from wrapping. These refusals return NULL
	// without setting a last error.
	if (frames == 0 || left == NULL || right == NULL || frames > SIZE_MAX / (2 * sizeof(float))) return NULL;
	float *out = (float *)malloc(frames * 2 * sizeof(float));
	if (out == NULL) return NULL;
	for (size_t i = 0; i < frames; i++)
	{
		out[i * 2] = left[i];
		out[i * 2 + 1] = right[i];
	}
	return out;
}

double read_BE80_float_to_double(const uint8_t *p, size_t *n)
{
	// n is a running byte position, advanced by the 10 bytes that p must hold.
	if (n) *n += 10;

	const int sign = p[0] >> 7;
	// Fifteen bits of exponent, biased by 16383.
	const int exponent = ((p[0] & 0x7F) << 8) | p[1];
	uint64_t mantissa = 0;
	for (int i = 0; i < 8; i++) mantissa = (mantissa << 8) | p[2 + i];

	// Keep the explicit integer bit and the 52 fraction bits below it; exact in a double
	mantissa &= ~(uint64_t)0x7FF;
	// The extra 63 makes the mantissa's top bit count as 1. For 40 0E AC 44 and six zero bytes the
	// exponent is 16398, so 0xAC44 * 2^48 is scaled by 2^-48 to 44100. Exponents too large for a
	// double give infinity unless the mantissa is 0.
	double v = ldexp((double)mantissa, exponent - 16383 - 63);
	return sign ? -v : v;
}
