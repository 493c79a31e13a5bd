// AIFF and AIFC reader: walks the FORM chunks for "COMM" and "SSND".

#include "vantorlib/files/sound_read.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/buffer.h"
#include "vantorlib/core/log.h"
#include "vantorlib/files/byte_order.h"
#include "vantorlib/files/sound_pcm.h"

// Sample layout of an AIFC compression type; 0 when it is not one this reader decodes
static int aifc_compression_kind(const uint8_t *type, int bits, sound_pcm_kind_t *kind, int *big_endian)
{
	const int b = (bits + 7) / 8;
	*big_endian = 1;
	if (memcmp(type, "NONE", 4) == 0 || memcmp(type, "twos", 4) == 0)
	{
		if (b > 4)
			return 0;
		*kind = sound_pcm_int_kind(b);
	}
	else if (memcmp(type, "sowt", 4) == 0 && b <= 4)
	{
		*kind = sound_pcm_int_kind(b);
		*big_endian = 0;
	}
	else if (memcmp(type, "in24", 4) == 0)
		*kind = SOUND_PCM_S24;
	else if (memcmp(type, "in32", 4) == 0)
		*kind = SOUND_PCM_S32;
	else if (memcmp(type, "fl32", 4) == 0 || memcmp(type, "FL32", 4) == 0)
		*kind = SOUND_PCM_F32;
	else if (memcmp(type, "fl64", 4) == 0 || memcmp(type, "FL64", 4) == 0)
		*kind = SOUND_PCM_F64;
	else if (memcmp(type, "raw ", 4) == 0 && b == 1)
		*kind = SOUND_PCM_U8;
	else
		return 0;
	return 1;
}

float *load_sound_aiff_mem(const uint8_t *data, size_t size, size_t *frames, int *channels, int *samplerate)
{
	static const char *fn = "load_sound_aiff_mem";
	*frames = 0;
	if (data == NULL || size < 12 || memcmp(data, "FORM", 4) != 0 ||
	    (memcmp(&data[8], "AIFF", 4) != 0 && memcmp(&data[8], "AIFC", 4) != 0))
	{
		wrfprintf(stderr, "In %s(): no FORM AIFF or AIFC header, not a valid AIFF file.\n", fn);
		return NULL;
	}
	const int is_aifc = memcmp(&data[8], "AIFC", 4) == 0;

	const uint8_t *comm = NULL, *ssnd = NULL;
	size_t comm_size = 0, ssnd_size = 0;
	size_t pos = 12;
	while ((comm == NULL || ssnd == NULL) && pos < size && size - pos >= 8)
	{
		const uint8_t *id = &data[pos];
		const size_t csize = read_BE32(&data[pos + 4], NULL);
		const size_t body = pos + 8;
		if (csize > size - body)
		{
			wrfprintf(stderr, "In %s(): the \"%.4s\" chunk claims %zu bytes where the file holds %zu.\n", fn,
				  (const char *) id, csize, size - body);
			return NULL;
		}
		if (comm == NULL && memcmp(id, "COMM", 4) == 0)
		{
			comm = &data[body];
			comm_size = csize;
		}
		else if (ssnd == NULL && memcmp(id, "SSND", 4) == 0)
		{
			ssnd = &data[body];
			ssnd_size = csize;
		}
		pos = body + csize + (csize & 1);
	}

	if (comm == NULL)
	{
		wrfprintf(stderr, "In %s(): No COMM tag found, not a valid AIFF file.\n", fn);
		return NULL;
	}
	if (ssnd == NULL)
	{
		wrfprintf(stderr, "In %s(): No SSND tag found, not a valid AIFF file.\n", fn);
		return NULL;
	}
	if (comm_size < 18 || ssnd_size < 8)
	{
		wrfprintf(stderr, "In %s(): the %s chunk is too short.\n", fn, comm_size < 18 ? "COMM" : "SSND");
		return NULL;
	}

	const int chan = read_BE16(&comm[0], NULL);
	const size_t comm_frames = read_BE32(&comm[2], NULL);
	const int bits = read_BE16(&comm[6], NULL);
	const double rate = nearbyint(read_BE80_float_to_double(&comm[8], NULL));
	if (chan == 0 || bits == 0 || !(rate >= 1. && rate <= 2147483647.))
	{
		wrfprintf(stderr, "In %s(): invalid format (%d channels, %d bits, %g Hz).\n", fn, chan, bits, rate);
		return NULL;
	}

	sound_pcm_kind_t kind = sound_pcm_int_kind((bits + 7) / 8);
	int big_endian = 1;
	if (is_aifc && comm_size >= 22)
	{
		if (aifc_compression_kind(&comm[18], bits, &kind, &big_endian) == 0)
		{
			wrfprintf(stderr, "In %s(): compression type \"%.4s\" cannot be decoded.\n", fn,
				  (const char *) &comm[18]);
			return NULL;
		}
	}
	else if (bits > 32)
	{
		wrfprintf(stderr, "In %s(): %d-bit samples cannot be decoded.\n", fn, bits);
		return NULL;
	}

	// The sound data begins after the offset and block size fields, plus the offset
	const size_t offset = read_BE32(&ssnd[0], NULL);
	if (offset > ssnd_size - 8)
	{
		wrfprintf(stderr, "In %s(): the sound data offset %zu lies beyond the SSND chunk.\n", fn, offset);
		return NULL;
	}
	const uint8_t *sound = &ssnd[8 + offset];
	const size_t avail = ssnd_size - 8 - offset;
	const size_t frame_bytes = (size_t) sound_pcm_bytes(kind) * chan;
	size_t n = comm_frames;
	if (n > avail / frame_bytes)
	{
		n = avail / frame_bytes;
		wrfprintf(stderr, "In %s(): %zu frames announced, only %zu present; reading those.\n", fn, comm_frames, n);
	}
	float *out = sound_pcm_decode_frames(sound, n, chan, kind, big_endian, fn);
	if (out == NULL)
		return NULL;

	*frames = n;
	*channels = chan;
	*samplerate = (int) rate;
	return out;
}

float *load_sound_aiff_file(const char *path, size_t *frames, int *channels, int *samplerate)
{
	return load_sound_file_with(path, load_sound_aiff_mem, frames, channels, samplerate);
}
