// WAV reader: RIFF chunk walk, "fmt " (plain or extensible) and "data".

#include "vantorlib/files/sound_read.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Walks the chunks of a WAV file of size bytes whose first avail bytes are at data. 0 when the layout is found,
// -1 after a message, 1 when a chunk header or "fmt " body the walk needs lies past avail (it is within size).
static int wav_locate(const uint8_t *data, size_t avail, size_t size, wav_layout_t *lay, const char *fn)
{
	if (data == NULL || size < 12)
	{
		sound_read_report(VN_ERR_FORMAT, "In %s(): the file is too short to be a WAV file.\n", fn);
		return -1;
	}
	if (memcmp(data, "RIFF", 4) != 0 || memcmp(&data[8], "WAVE", 4) != 0)
	{
		sound_read_report(VN_ERR_FORMAT,
		                  "In %s(): the file is not a WAV file (it does not begin with a RIFF WAVE header).\n",
		                  fn);
		return -1;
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
			return -1;
		}
		if (pos + 8 > avail) return 1;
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
			if (body + (csize < 40 ? csize : 40) > avail) return 1;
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
					return -1;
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

float *load_sound_wav_mem(const uint8_t *data, size_t size, size_t *frames, int *channels, int *samplerate)
{
	static const char *fn = "load_sound_wav_mem";
	*frames = 0;
	wav_layout_t lay;
	if (wav_locate(data, size, size, &lay, fn) != 0) return NULL;

	const size_t frame_bytes = (size_t)sound_pcm_bytes(lay.kind) * lay.chan;
	const size_t n = lay.data_size / frame_bytes;
	float *out = sound_pcm_decode_frames(&data[lay.data_start], n, lay.chan, lay.kind, 0, fn);
	if (out == NULL) return NULL;
	report_cut_short(&lay, n, fn);

	*frames = n;
	*channels = lay.chan;
	*samplerate = (int)lay.rate;
	return out;
}

// The whole file read into memory, decoded, then reduced to the mode's channels.
static float *load_wav_whole(const char *path, size_t *frames, int *channels, int *samplerate, int mode)
{
	float *data = load_sound_file_with(path, load_sound_wav_mem, frames, channels, samplerate);
	if (data == NULL || sound_chan_mode_is_identity(mode, *channels)) return data;
	float *out = sound_convert_chan_mode(data, *frames, channels, mode, path);
	free(data);
	if (out == NULL) *frames = 0;
	return out;
}

// pread until len bytes are read, the file ends or an error; the bytes read.
static size_t pread_full(int fd, uint8_t *buf, size_t len, off_t at)
{
	size_t got = 0;
	while (got < len)
	{
		const ssize_t r = pread(fd, &buf[got], len - got, at + (off_t)got);
		if (r < 0 && errno == EINTR) continue;
		if (r <= 0) break;
		got += (size_t)r;
	}
	return got;
}

// Read in blocks: the samples of each block are decoded and reduced to the mode's channels straight into the
// output, so that neither the file nor all of its channels are ever held whole.
float *load_sound_wav_file_select_chan(const char *path, size_t *frames, int *channels, int *samplerate, int mode)
{
	static const char *fn = "load_sound_wav_mem";
	*frames = 0;
	const int fd = path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
	struct stat st;
	if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 12)
	{
		if (fd >= 0) close(fd);
		return load_wav_whole(path, frames, channels, samplerate, mode); // it says why
	}
	const size_t size = (size_t)st.st_size;
	constexpr size_t HEAD_BYTES = 1 << 16, BLOCK_BYTES = 1 << 20;
	std::vector<uint8_t> head(size < HEAD_BYTES ? size : HEAD_BYTES);
	wav_layout_t lay;
	int r = -2;
	if (pread_full(fd, head.data(), head.size(), 0) == head.size())
		r = wav_locate(head.data(), head.size(), size, &lay, fn);
	if (r != 0)
	{
		close(fd);
		if (r < 0 && r != -2) return NULL;
		return load_wav_whole(path, frames, channels, samplerate, mode); // headers beyond the first block
	}

	const size_t frame_bytes = (size_t)sound_pcm_bytes(lay.kind) * lay.chan;
	const size_t n = lay.data_size / frame_bytes;
	if (n == 0)
	{
		close(fd);
		sound_read_report(VN_ERR_DAMAGED, "In %s(): the file holds no samples.\n", fn);
		return NULL;
	}
	const int identity = sound_chan_mode_is_identity(mode, lay.chan);
	sound_bytes_per_frame_func_t bytes_func;
	sound_convert_f32_func_t convert;
	sound_chan_mode_funcs(mode, &bytes_func, &convert);
	const size_t out_ch = identity ? (size_t)lay.chan : bytes_func(lay.chan) / sizeof(float);
	// The stereo reduction adds into its output
	float *out = (float *)sound_alloc_samples(n * out_ch * sizeof(float));
	if (out && convert == convert_samples_f32_to_f32_stereo && !identity)
		memset(out, 0, n * out_ch * sizeof(float));
	const size_t block_frames = BLOCK_BYTES / frame_bytes > 0 ? BLOCK_BYTES / frame_bytes : 1;
	std::vector<uint8_t> raw;
	std::vector<float> dec;
	if (out)
	{
		try
		{
			raw.resize(block_frames * frame_bytes);
			if (!identity) dec.resize(block_frames * lay.chan);
		}
		catch (const std::bad_alloc &)
		{
			free(out);
			out = NULL;
		}
	}
	if (out == NULL)
	{
		close(fd);
		sound_read_report(VN_ERR_MEMORY, "In %s(): not enough memory for %zu frames.\n", fn, n);
		return NULL;
	}

	for (size_t done = 0; done < n;)
	{
		const size_t count = n - done < block_frames ? n - done : block_frames;
		const size_t bytes = count * frame_bytes;
		if (pread_full(fd, raw.data(), bytes, (off_t)(lay.data_start + done * frame_bytes)) != bytes)
		{
			close(fd);
			free(out);
			wrfprintf(stderr, "File '%s' couldn't be read.\n", path);
			vn_set_last_error(VN_ERR_IO, "File '%s' couldn't be read.", path);
			return NULL;
		}
		if (identity)
			sound_decode_pcm(raw.data(), &out[done * out_ch], count * lay.chan, lay.kind, 0);
		else
		{
			sound_decode_pcm(raw.data(), dec.data(), count * lay.chan, lay.kind, 0);
			convert(dec.data(), &out[done * out_ch], count, lay.chan);
		}
		done += count;
	}
	close(fd);
	report_cut_short(&lay, n, fn);

	*frames = n;
	*channels = (int)out_ch;
	*samplerate = (int)lay.rate;
	return out;
}

float *load_sound_wav_file(const char *path, size_t *frames, int *channels, int *samplerate)
{
	return load_sound_wav_file_select_chan(path, frames, channels, samplerate, -1);
}
