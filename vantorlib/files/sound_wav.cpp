// WAV reader: RIFF chunk walk, "fmt " (plain or extensible) and "data".

#include "vantorlib/files/sound_read.h"

#include <cstdlib>
#include <cstring>

#include "vantorlib/core/buffer.h"
#include "vantorlib/core/log.h"
#include "vantorlib/files/byte_order.h"
#include "vantorlib/files/sound_pcm.h"

// The tail shared by every standard sub-format GUID of the extensible header (after the 16-bit format tag)
static const uint8_t wav_guid_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

float *load_sound_wav_mem(const uint8_t *data, size_t size, size_t *frames, int *channels, int *samplerate)
{
	static const char *fn = "load_sound_wav_mem";
	*frames = 0;
	if (data == NULL || size < 12)
	{
		sound_read_report(VN_ERR_FORMAT, "In %s(): the file is too short to be a WAV file.\n", fn);
		return NULL;
	}

	int have_fmt = 0, tag = 0, chan = 0, bits = 0;
	uint32_t rate = 0;
	size_t pos = 12, data_start = 0, data_size = 0, data_claimed = 0;
	char idtext[17];

	// Every chunk: 4-byte identifier, 32-bit size, the data, a pad byte after odd sizes
	for (;;)
	{
		if (pos >= size || size - pos < 8)
		{
			sound_read_report(VN_ERR_FORMAT, "In %s(): no \"data\" chunk found, not a valid WAV file.\n",
			                  fn);
			return NULL;
		}
		const uint8_t *id = &data[pos];
		const size_t csize = read_LE32(&data[pos + 4], NULL);
		const size_t body = pos + 8;
		// A recording cut short: its data chunk is read up to the end of the file
		if (csize > size - body && memcmp(id, "data", 4) == 0)
		{
			data_start = body;
			data_size = size - body;
			data_claimed = csize;
			break;
		}
		if (csize > size - body)
		{
			sound_read_report(VN_ERR_DAMAGED,
			                  "In %s(): the \"%s\" chunk claims %zu bytes where the file holds %zu.\n", fn,
			                  sound_chunk_id_text(id, idtext), csize, size - body);
			return NULL;
		}

		if (memcmp(id, "fmt ", 4) == 0)
		{
			if (csize < 16)
			{
				sound_read_report(VN_ERR_DAMAGED,
				                  "In %s(): the \"fmt \" chunk is too short (%zu bytes).\n", fn, csize);
				return NULL;
			}
			const uint8_t *f = &data[body];
			tag = read_LE16(&f[0], NULL);
			chan = read_LE16(&f[2], NULL);
			rate = read_LE32(&f[4], NULL);
			bits = read_LE16(&f[14], NULL);
			if (tag == 0xFFFE)
			{
				// Extensible: the format is the sub-format GUID's first two bytes
				if (csize < 40 || memcmp(&f[26], wav_guid_tail, sizeof wav_guid_tail) != 0)
				{
					sound_read_report(VN_ERR_UNSUPPORTED,
					                  "In %s(): unknown sub-format in an extensible WAV header.\n",
					                  fn);
					return NULL;
				}
				tag = read_LE16(&f[24], NULL);
			}
			have_fmt = 1;
		}
		else if (memcmp(id, "data", 4) == 0)
		{
			data_start = body;
			data_size = csize;
			break;
		}

		pos = body + csize + (csize & 1);
	}

	if (have_fmt == 0)
	{
		sound_read_report(VN_ERR_DAMAGED, "In %s(): \"data\" chunk met before any \"fmt \" chunk.\n", fn);
		return NULL;
	}
	if (chan == 0 || bits == 0 || rate == 0 || rate > INT32_MAX)
	{
		sound_read_report(VN_ERR_DAMAGED, "In %s(): invalid format (%d channels, %d bits, %u Hz).\n", fn, chan,
		                  bits, rate);
		return NULL;
	}

	sound_pcm_kind_t kind;
	if (tag == 1 && bits <= 32)
		kind = bits <= 8 ? SOUND_PCM_U8 : sound_pcm_int_kind((bits + 7) / 8);
	else if (tag == 3 && bits == 32)
		kind = SOUND_PCM_F32;
	else if (tag == 3 && bits == 64)
		kind = SOUND_PCM_F64;
	else
	{
		sound_read_report(VN_ERR_UNSUPPORTED,
		                  "In %s(): format 0x%04X with %d bits per sample cannot be decoded.\n", fn, tag, bits);
		return NULL;
	}

	const size_t frame_bytes = (size_t)sound_pcm_bytes(kind) * chan;
	const size_t n = data_size / frame_bytes;
	float *out = sound_pcm_decode_frames(&data[data_start], n, chan, kind, 0, fn);
	if (out == NULL) return NULL;
	if (data_claimed)
		sound_read_report(
		    VN_ERR_DAMAGED,
		    "In %s(): the file ends inside the \"data\" chunk (%zu bytes announced, %zu present); "
		    "reading %zu frames.\n",
		    fn, data_claimed, data_size, n);

	*frames = n;
	*channels = chan;
	*samplerate = (int)rate;
	return out;
}

float *load_sound_wav_file(const char *path, size_t *frames, int *channels, int *samplerate)
{
	return load_sound_file_with(path, load_sound_wav_mem, frames, channels, samplerate);
}
