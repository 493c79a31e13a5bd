// WAV reader: RIFF chunk walk, "fmt " (plain or extensible) and "data".

#include "vantorlib/files/sound_read.h"

#include <cstdlib>
#include <cstring>

#include "vantorlib/core/buffer.h"
#include "vantorlib/core/log.h"
#include "vantorlib/files/byte_order.h"
#include "vantorlib/files/sound_pcm.h"
#include "vantorlib/text/string_print.h"

// The tail shared by every standard sub-format GUID of the extensible header (after the 16-bit format tag)
static const uint8_t wav_guid_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Where a WAV file's samples are and how they are stored.
typedef struct
{
	sound_pcm_kind_t kind;
	int chan;
	uint32_t rate;
	size_t data_start, data_size; // data_size: the bytes present
	size_t data_claimed;          // bytes announced by a "data" chunk that the file cuts short, else 0
} wav_layout_t;

// Walks the chunks of the WAV file at src, reading only their headers and the "fmt " body. 0 when the layout is
// found, else -1 after a message (path names the file in a read error).
static int wav_locate(sound_src_t *src, wav_layout_t *lay, const char *fn, const char *path)
{
	const size_t size = src->size;
	const uint8_t *h = size >= 12 ? sound_src_at(src, 0, 12) : NULL;
	if (h == NULL && size >= 12)
	{
		sound_report_unreadable(path);
		return -1;
	}
	if (h == NULL)
	{
		sound_read_report(VN_ERR_FORMAT, "In %s(): the file is too short to be a WAV file.\n", fn);
		return -1;
	}
	if (memcmp(h, "RIFF", 4) != 0 || memcmp(&h[8], "WAVE", 4) != 0)
	{
		sound_read_report(VN_ERR_FORMAT,
		                  "In %s(): the file is not a WAV file (it does not begin with a RIFF WAVE header).\n",
		                  fn);
		return -1;
	}
	// A recorder writing to a pipe cannot go back to fill in the sizes: it leaves them 0xFFFFFFFF (or 0)
	const uint32_t riff_size = read_LE32(&h[4], NULL);
	const int streamed = riff_size == 0xFFFFFFFF || riff_size == 0;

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
			return -1;
		}
		const uint8_t *hd = sound_src_at(src, pos, 8);
		if (hd == NULL)
		{
			sound_report_unreadable(path);
			return -1;
		}
		uint8_t id[4];
		memcpy(id, hd, 4);
		const size_t csize = read_LE32(&hd[4], NULL);
		const size_t body = pos + 8;
		const int is_data = memcmp(id, "data", 4) == 0;
		// A streamed recording: its data goes to the end of the file
		if (is_data && (csize == 0xFFFFFFFF || (csize == 0 && streamed)))
		{
			data_start = body;
			data_size = size - body;
			break;
		}
		// A recording cut short: its data chunk is read up to the end of the file
		if (csize > size - body && is_data)
		{
			data_start = body;
			data_size = size - body;
			data_claimed = csize;
			break;
		}
		if (csize > size - body)
		{
			sound_read_report(
			    VN_ERR_DAMAGED, "In %s(): the \"%s\" chunk claims %zu byte%s where the file holds %zu.\n",
			    fn, sound_chunk_id_text(id, idtext), csize, plural_s((long long)csize), size - body);
			return -1;
		}

		if (memcmp(id, "fmt ", 4) == 0)
		{
			if (csize < 16)
			{
				sound_read_report(VN_ERR_DAMAGED,
				                  "In %s(): the \"fmt \" chunk is too short (%zu byte%s).\n", fn, csize,
				                  plural_s((long long)csize));
				return -1;
			}
			const uint8_t *f = sound_src_at(src, body, csize < 40 ? csize : 40);
			if (f == NULL)
			{
				sound_report_unreadable(path);
				return -1;
			}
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
					return -1;
				}
				tag = read_LE16(&f[24], NULL);
			}
			have_fmt = 1;
		}
		else if (is_data)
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
		return -1;
	}
	if (chan == 0 || bits == 0 || rate == 0 || rate > INT32_MAX)
	{
		sound_read_report(VN_ERR_DAMAGED, "In %s(): invalid format (%d channel%s, %d bit%s, %u Hz).\n", fn,
		                  chan, plural_s(chan), bits, plural_s(bits), rate);
		return -1;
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
		                  "In %s(): format 0x%04X with %d bit%s per sample cannot be decoded.\n", fn, tag, bits,
		                  plural_s(bits));
		return -1;
	}
	lay->kind = kind;
	lay->chan = chan;
	lay->rate = rate;
	lay->data_start = data_start;
	lay->data_size = data_size;
	lay->data_claimed = data_claimed;
	return 0;
}

static void report_cut_short(const wav_layout_t *lay, size_t n, const char *fn)
{
	if (lay->data_claimed)
		sound_read_report(
		    VN_ERR_DAMAGED,
		    "In %s(): the file ends inside the \"data\" chunk (%zu byte%s announced, %zu present); "
		    "reading %zu frame%s.\n",
		    fn, lay->data_claimed, plural_s((long long)lay->data_claimed), lay->data_size, n,
		    plural_s((long long)n));
}

// The samples that the chunk headers locate in src, decoded a block at a time and reduced by mode, so that neither
// the file nor all of its channels are ever held whole
static float *wav_read(sound_src_t *src, size_t *frames, int *channels, int *samplerate, int mode, const char *path)
{
	static const char *fn = "load_sound_wav_mem";
	*frames = 0;
	wav_layout_t lay;
	if (wav_locate(src, &lay, fn, path) != 0) return NULL;

	const size_t frame_bytes = (size_t)sound_pcm_bytes(lay.kind) * lay.chan;
	const size_t n = lay.data_size / frame_bytes;
	int out_ch = 0;
	float *out = sound_pcm_read_frames(src, lay.data_start, n, lay.chan, lay.kind, 0, mode, &out_ch, fn, path);
	if (out == NULL) return NULL;
	report_cut_short(&lay, n, fn);

	*frames = n;
	*channels = out_ch;
	*samplerate = (int)lay.rate;
	return out;
}

float *load_sound_wav_mem(const uint8_t *data, size_t size, size_t *frames, int *channels, int *samplerate)
{
	sound_src_t src = {data, -1, data ? size : 0, {}};
	return wav_read(&src, frames, channels, samplerate, -1, "(memory)");
}

float *load_sound_wav_file_select_chan(const char *path, size_t *frames, int *channels, int *samplerate, int mode)
{
	return sound_read_file(path, wav_read, load_sound_wav_mem, frames, channels, samplerate, mode);
}

float *load_sound_wav_file(const char *path, size_t *frames, int *channels, int *samplerate)
{
	return load_sound_wav_file_select_chan(path, frames, channels, samplerate, -1);
}
