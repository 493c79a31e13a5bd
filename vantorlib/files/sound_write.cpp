// 32-bit float WAV and AIFC writers.

#include "vantorlib/files/sound_write.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/log.h"
#include "vantorlib/files/byte_order.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/io_override.h"
#include "vantorlib/files/paths.h"

// Works out the sign, 15-bit exponent and 64-bit significand first, then stores them byte by byte,
// so the host's byte order plays no part. 44100 is about 0.6729 * 2^16, which gives exponent 15 +
// 16383 = 0x400E and the bytes 40 0E AC 44 followed by six zeros.
void double_to_BE80_float(uint8_t *dst, double x)
{
	memset(dst, 0, 10);
	// Zero needs its own path: frexp gives it exponent 0, which would be stored as 16382. Negative
	// zero keeps its sign bit.
	if (x == 0.)
	{
		if (std::signbit(x)) dst[0] = 0x80;
		return;
	}

	// Infinity and NaN keep this all-ones exponent and differ in the significand; a finite value
	// replaces it below.
	int exponent = 0x7FFF;
	uint64_t mantissa = 0;
	if (std::isnan(x))
		mantissa = 0xC000000000000000ULL;
	else if (std::isinf(x))
		mantissa = 0x8000000000000000ULL;
	else
	{
		// x = m * 2^e with m in [0.5, 1): the 64-bit significand holds m * 2^64 exactly, integer bit set
		int e = 0;
		const double m = frexp(fabs(x), &e);
		exponent = e - 1 + 16383;
		mantissa = (uint64_t)ldexp(m, 64);
	}
	dst[0] = (uint8_t)((std::signbit(x) ? 0x80 : 0) | (exponent >> 8));
	dst[1] = (uint8_t)exponent;
	for (int i = 0; i < 8; i++) dst[2 + i] = (uint8_t)(mantissa >> (56 - 8 * i));
}

// Samples taken from fill a block at a time, converted to the file's byte order and written through the override; 1
// when all went
static int write_samples(FILE *f, sound_samples_fill_t fill, void *ctx, uint64_t count, int big_endian)
{
	enum
	{
		block = 16384
	};
	uint8_t *buf = (uint8_t *)malloc(block * 4);
	float *samples = (float *)malloc(block * sizeof(float));
	// If either allocation fails the loop is skipped, and both pointers still reach free, which
	// accepts NULL.
	int ok = buf != NULL && samples != NULL;
	for (uint64_t i = 0; ok && i < count; i += block)
	{
		// The last block may be shorter: a count of 40000 goes out as 16384, 16384 and 7232
		// samples.
		const size_t n = count - i < block ? (size_t)(count - i) : (size_t)block;
		if (!fill(samples, i, n, ctx))
		{
			ok = 0;
			break;
		}
		for (size_t j = 0; j < n; j++)
		{
			uint32_t u;
			// memcpy takes the float's bit pattern without breaking the aliasing rules; the shifts
			// below then give the file's byte order on any host.
			memcpy(&u, &samples[j], 4);
			uint8_t *p = &buf[j * 4];
			if (big_endian)
				p[0] = u >> 24, p[1] = u >> 16, p[2] = u >> 8, p[3] = u;
			else
				p[0] = u, p[1] = u >> 8, p[2] = u >> 16, p[3] = u >> 24;
		}
		// A short write clears ok and ends the loop, so no later block is written after a gap.
		ok = fwrite_override(buf, 4, n, f) == n;
	}
	free(samples);
	free(buf);
	return ok;
}

// The samples of an array
static int fill_from_array(float *dst, uint64_t first, size_t count, void *ctx)
{
	memcpy(dst, (const float *)ctx + first, count * sizeof(float));
	return 1;
}

// Checks common to both writers; S, the sample count, into *count. 0 when nothing may be written.
static int check_args(const char *caller, const char *path, const void *samples, size_t frames, int channels,
                      int samplerate, uint64_t max_samples, uint64_t *count)
{
	// Having nothing to write is refused without a message. samples is only compared with NULL,
	// since the writers pass the address of their fill function here.
	if (path == NULL || samples == NULL || frames == 0) return 0;
	// 16383 channels is the most whose frame size, 4 * 16383 = 65532 bytes, fits the 16-bit field
	// of a WAV header. This test must come before the division below, which relies on a positive
	// channel count.
	if (channels < 1 || channels > 16383 || samplerate < 1)
	{
		wrfprintf(stderr, "%s() can't write '%s': %d channels at %d Hz is not a valid format.\n", caller, path,
		          channels, samplerate);
		return 0;
	}
	// Dividing the limit avoids a product that could overflow. The WAV limit is 1073741814
	// samples, so stereo allows 536870907 frames.
	if (frames > max_samples / channels)
	{
		wrfprintf(stderr,
		          "%s() can't write '%s': %zu frames of %d channels exceed the format's 4 GB size limit.\n",
		          caller, path, frames, channels);
		return 0;
	}
	*count = (uint64_t)frames * channels;
	return 1;
}

int save_sound_aiff_fl32_file_from(const char *path, sound_samples_fill_t fill, void *ctx, size_t frames, int channels,
                                   int samplerate)
{
	static const char *fn = "save_sound_aiff_file";
	uint64_t S = 0;
	// FORM size 4S + 80 and the 32-bit frame count must fit; 32767 channels at most in a signed 16-bit field
	if (check_args(fn, path, (const void *)fill, frames, channels, samplerate, (0xFFFFFFFFULL - 80) / 4, &S) == 0)
		return 0;
	if (frames > 0xFFFFFFFFULL || channels > 32767)
	{
		wrfprintf(stderr, "%s() can't write '%s': %zu frames of %d channels don't fit in an AIFC file.\n", fn,
		          path, frames, channels);
		return 0;
	}

	char *tmp = NULL;
	FILE *f = vn_save_stream_open(path, &tmp, "save_sound_aiff_file");
	if (f == NULL) return 0;

	uint8_t rate80[10];
	double_to_BE80_float(rate80, samplerate);
	static const char pstring[] = "\x11IEEE 32-bit float"; // length byte, 17 characters
	// w adds up what the counted header writes return, so one comparison before the samples covers
	// them all. The identifiers sent through wrfprintf are not in the sum.
	size_t w = 0;
	wrfprintf(f, "FORM");
	// The 80 bytes besides the samples are 4 for the form type, 12 for FVER, 48 for COMM and 16
	// for the SSND header with its two zero words.
	w += fwrite_BE32(f, (uint32_t)(4 * S + 80));
	wrfprintf(f, "AIFC");
	wrfprintf(f, "FVER");
	w += fwrite_BE32(f, 4);
	w += fwrite_BE32(f, 0xA2805140);
	wrfprintf(f, "COMM");
	// The COMM body is 2 + 4 + 2 + 10 + 4 + 18 = 40 bytes; a change to the compression name
	// changes this size, the 80 above and the total checked below.
	w += fwrite_BE32(f, 40);
	w += fwrite_BE16(f, (uint16_t)channels);
	w += fwrite_BE32(f, (uint32_t)frames);
	w += fwrite_BE16(f, 32);
	w += fwrite_override(rate80, 1, 10, f);
	wrfprintf(f, "fl32");
	// 18 bytes leave out the string's terminator and, being an even number, need no pad byte.
	w += fwrite_override(pstring, 1, 18, f);
	wrfprintf(f, "SSND");
	w += fwrite_BE32(f, (uint32_t)(4 * S + 8));
	w += fwrite_BE32(f, 0);
	w += fwrite_BE32(f, 0);

	// Eight 32-bit fields, two 16-bit ones, the rate and the name make 32 + 4 + 10 + 18 = 64.
	// After a bad header no samples are written, but the close still runs with ok at 0.
	int ok = w == 64 && write_samples(f, fill, ctx, S, 1);
	return vn_save_stream_close(f, ok, path, tmp, fn);
}

int save_sound_wav_fl32_file_from(const char *path, sound_samples_fill_t fill, void *ctx, size_t frames, int channels,
                                  int samplerate)
{
	static const char *fn = "save_sound_wav_file";
	uint64_t S = 0;
	// RIFF size 4S + 36 and the byte rate must fit in 32 bits
	if (check_args(fn, path, (const void *)fill, frames, channels, samplerate, (0xFFFFFFFFULL - 36) / 4, &S) == 0)
		return 0;
	// Computed in 64 bits so that the test sees the true value: 16383 channels pass at 65540 Hz
	// and are refused at 65541 Hz.
	const uint64_t byte_rate = (uint64_t)samplerate * channels * 4;
	if (byte_rate > 0xFFFFFFFFULL)
	{
		wrfprintf(stderr, "%s() can't write '%s': %d channels at %d Hz don't fit in a WAV header.\n", fn, path,
		          channels, samplerate);
		return 0;
	}

	char *tmp = NULL;
	FILE *f = vn_save_stream_open(path, &tmp, "save_sound_wav_file");
	if (f == NULL) return 0;

	size_t w = 0;
	wrfprintf(f, "RIFF");
	// 36 is 4 for the WAVE type, 24 for the whole format chunk and 8 for the data chunk's header.
	w += fwrite_LE32(f, (uint32_t)(4 * S + 36));
	wrfprintf(f, "WAVEfmt ");
	w += fwrite_LE32(f, 16);
	w += fwrite_LE16(f, 3);
	w += fwrite_LE16(f, (uint16_t)channels);
	w += fwrite_LE32(f, (uint32_t)samplerate);
	w += fwrite_LE32(f, (uint32_t)byte_rate);
	w += fwrite_LE16(f, (uint16_t)(channels * 4));
	w += fwrite_LE16(f, 32);
	wrfprintf(f, "data");
	w += fwrite_LE32(f, (uint32_t)(4 * S));

	// Five 32-bit and four 16-bit fields make 20 + 8 = 28.
	int ok = w == 28 && write_samples(f, fill, ctx, S, 0);
	return vn_save_stream_close(f, ok, path, tmp, fn);
}

int save_sound_aiff_fl32_file(const char *path, const float *samples, size_t frames, int channels, int samplerate)
{
	// A missing array becomes a missing fill function, which check_args refuses. The cast drops
	// const only to pass through ctx; fill_from_array just reads from it.
	return save_sound_aiff_fl32_file_from(path, samples ? fill_from_array : NULL, (void *)samples, frames, channels,
	                                      samplerate);
}

int save_sound_wav_fl32_file(const char *path, const float *samples, size_t frames, int channels, int samplerate)
{
	return save_sound_wav_fl32_file_from(path, samples ? fill_from_array : NULL, (void *)samples, frames, channels,
	                                     samplerate);
}

int save_sound_fl32_file(const char *path, const float *samples, size_t frames, int channels, int samplerate)
{
	return save_sound_fl32_file_from(path, samples ? fill_from_array : NULL, (void *)samples, frames, channels,
	                                 samplerate);
}

int save_sound_fl32_file_from(const char *path, sound_samples_fill_t fill, void *ctx, size_t frames, int channels,
                              int samplerate)
{
	// Tested before the path is searched for an extension or a dot.
	if (path == NULL) return 0;
	char ext[16];
	const bool has_ext = extract_file_extension_n(path, ext, sizeof ext) != NULL;
	if (has_ext && (strcmp(ext, "aif") == 0 || strcmp(ext, "aiff") == 0 || strcmp(ext, "aifc") == 0))
		return save_sound_aiff_fl32_file_from(path, fill, ctx, frames, channels, samplerate);
	if (has_ext && (strcmp(ext, "wav") == 0 || strcmp(ext, "wave") == 0))
		return save_sound_wav_fl32_file_from(path, fill, ctx, frames, channels, samplerate);
	// the last dot may be a folder's: what follows it is then too long for an extension
	if (!has_ext && strrchr(path, '.'))
		wrfprintf(stderr,
		          "save_sound_fl32_file(): '%s' has no WAV or AIFF extension (what follows its last dot is too "
		          "long to be one), nothing written.\n",
		          path);
	else
		wrfprintf(stderr, "save_sound_fl32_file(): '%s' has no WAV or AIFF extension, nothing written.\n",
		          path);
	return 0;
}
