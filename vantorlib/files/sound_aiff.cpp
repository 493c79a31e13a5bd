// AIFF and AIFC reader: walks the FORM chunks for "COMM" and "SSND".

#include "vantorlib/files/sound_read.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/buffer.h"
#include "vantorlib/core/log.h"
#include "vantorlib/files/byte_order.h"
#include "vantorlib/files/sound_pcm.h"
#include "vantorlib/text/string_print.h"

// Sample layout of an AIFC compression type; 0 when it is not one this reader decodes
static int aifc_compression_kind(const uint8_t *type, int bits, sound_pcm_kind_t *kind, int *big_endian)
{
	// Bits are rounded up to whole bytes, so 12 bits give 2 and 20 bits give 3. Only NONE, twos,
	// sowt and raw depend on this width; the in and fl types fix their own and ignore bits.
	const int b = (bits + 7) / 8;
	*big_endian = 1;
	if (memcmp(type, "NONE", 4) == 0 || memcmp(type, "twos", 4) == 0)
	{
		// More than four bytes has no integer layout here. The same width under sowt fails its
		// condition instead and falls through to the final refusal.
		if (b > 4) return 0;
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

// The FORM chunks of src walked by their headers for "COMM" and "SSND", the samples read in blocks and reduced by
// mode (-1 keeps every channel)
static float *aiff_read(sound_src_t *src, size_t *frames, int *channels, int *samplerate, int mode, const char *path)
{
	static const char *fn = "load_sound_aiff_mem";
	*frames = 0;
	const size_t size = src->size;
	const uint8_t *h = size >= 12 ? sound_src_at(src, 0, 12) : NULL;
	// With at least 12 bytes present, NULL means the source could not be read, which is reported
	// apart from a file that is merely too short to be AIFF.
	if (h == NULL && size >= 12)
	{
		sound_report_unreadable(path);
		return NULL;
	}
	if (h == NULL || memcmp(h, "FORM", 4) != 0 || (memcmp(&h[8], "AIFF", 4) != 0 && memcmp(&h[8], "AIFC", 4) != 0))
	{
		sound_read_report(VN_ERR_FORMAT, "In %s(): no FORM AIFF or AIFC header, not a valid AIFF file.\n", fn);
		return NULL;
	}
	const int is_aifc = memcmp(&h[8], "AIFC", 4) == 0;

	int have_comm = 0, have_ssnd = 0;
	size_t comm = 0, ssnd = 0; // the chunks' bodies
	size_t comm_size = 0, ssnd_size = 0, ssnd_claimed = 0;
	// The walk starts after the 12-byte FORM header. The size field in that header is not
	// consulted; the source's real size is the bound.
	size_t pos = 12;
	char idtext[17];
	// pos < size must be tested first: the pad byte of an odd last chunk can put pos at size + 1,
	// and size - pos would then wrap. The walk ends once both chunks are found, so later chunks
	// are not checked.
	while ((!have_comm || !have_ssnd) && pos < size && size - pos >= 8)
	{
		const uint8_t *hd = sound_src_at(src, pos, 8);
		if (hd == NULL)
		{
			sound_report_unreadable(path);
			return NULL;
		}
		uint8_t id[4];
		memcpy(id, hd, 4);
		size_t csize = read_BE32(&hd[4], NULL);
		const size_t body = pos + 8;
		// A recording cut short: its sound data is read up to the end of the file
		if (csize > size - body && !have_ssnd && memcmp(id, "SSND", 4) == 0)
		{
			// A nonzero value marks the sound data as cut short and keeps the announced size for
			// the message at the end.
			ssnd_claimed = csize;
			// The shortened size passes the check below and takes pos to the end of the file, so a
			// COMM chunk has to come before a cut SSND.
			csize = size - body;
		}
		if (csize > size - body)
		{
			sound_read_report(
			    VN_ERR_DAMAGED, "In %s(): the \"%s\" chunk claims %zu byte%s where the file holds %zu.\n",
			    fn, sound_chunk_id_text(id, idtext), csize, plural_s((long long)csize), size - body);
			return NULL;
		}
		// The first chunk of each kind counts; a repeated one is stepped over.
		if (!have_comm && memcmp(id, "COMM", 4) == 0)
		{
			have_comm = 1;
			comm = body;
			comm_size = csize;
		}
		else if (!have_ssnd && memcmp(id, "SSND", 4) == 0)
		{
			have_ssnd = 1;
			ssnd = body;
			ssnd_size = csize;
		}
		// Chunks are padded to even length: a body at 20 with 5 bytes puts the next header at 26.
		pos = body + csize + (csize & 1);
	}

	if (!have_comm)
	{
		sound_read_report(VN_ERR_FORMAT, "In %s(): No COMM tag found, not a valid AIFF file.\n", fn);
		return NULL;
	}
	if (!have_ssnd)
	{
		sound_read_report(VN_ERR_FORMAT, "In %s(): No SSND tag found, not a valid AIFF file.\n", fn);
		return NULL;
	}
	// 18 bytes cover the COMM fields up to the sample rate, 8 the two SSND fields. The
	// subtractions of 8 from ssnd_size below rely on this check.
	if (comm_size < 18 || ssnd_size < 8)
	{
		sound_read_report(VN_ERR_DAMAGED, "In %s(): the %s chunk is too short.\n", fn,
		                  comm_size < 18 ? "COMM" : "SSND");
		return NULL;
	}

	// The SSND chunk's offset field, read before the COMM body takes the source's buffer
	const uint8_t *sh = sound_src_at(src, ssnd, 4);
	if (sh == NULL)
	{
		sound_report_unreadable(path);
		return NULL;
	}
	const size_t offset = read_BE32(sh, NULL);
	// An AIFC COMM of 18 to 21 bytes has no room for a compression type and is read like plain
	// AIFF. c is used until the format is settled, so no other read from src may come in between.
	const uint8_t *c = sound_src_at(src, comm, is_aifc && comm_size >= 22 ? 22 : 18);
	if (c == NULL)
	{
		sound_report_unreadable(path);
		return NULL;
	}
	const int chan = read_BE16(&c[0], NULL);
	const size_t comm_frames = read_BE32(&c[2], NULL);
	const int bits = read_BE16(&c[6], NULL);
	const double rate = nearbyint(read_BE80_float_to_double(&c[8], NULL));
	// The negated range test also refuses a NaN rate, and its upper bound lets the rate fit an
	// int.
	if (chan == 0 || bits == 0 || !(rate >= 1. && rate <= 2147483647.))
	{
		sound_read_report(VN_ERR_DAMAGED, "In %s(): invalid format (%d channel%s, %d bit%s, %g Hz).\n", fn,
		                  chan, plural_s(chan), bits, plural_s(bits), rate);
		return NULL;
	}

	// This default stands for big-endian integers without a compression type; widths above 32 bits
	// are refused below before it is used.
	sound_pcm_kind_t kind = sound_pcm_int_kind((bits + 7) / 8);
	int big_endian = 1;
	if (is_aifc && comm_size >= 22)
	{
		if (aifc_compression_kind(&c[18], bits, &kind, &big_endian) == 0)
		{
			sound_read_report(VN_ERR_UNSUPPORTED, "In %s(): compression type \"%s\" cannot be decoded.\n",
			                  fn, sound_chunk_id_text(&c[18], idtext));
			return NULL;
		}
	}
	else if (bits > 32)
	{
		sound_read_report(VN_ERR_UNSUPPORTED, "In %s(): %d-bit samples cannot be decoded.\n", fn, bits);
		return NULL;
	}

	// The sound data begins after the offset and block size fields, plus the offset
	if (offset > ssnd_size - 8)
	{
		sound_read_report(VN_ERR_DAMAGED, "In %s(): the sound data offset %zu lies beyond the SSND chunk.\n",
		                  fn, offset);
		return NULL;
	}
	const size_t avail = ssnd_size - 8 - offset;
	const size_t frame_bytes = (size_t)sound_pcm_bytes(kind) * chan;
	// Only whole frames count: 16-bit stereo has 4-byte frames, so 10 available bytes hold 2, and
	// 3 announced frames become 2.
	const size_t n = comm_frames < avail / frame_bytes ? comm_frames : avail / frame_bytes;
	if (n == 0 && comm_frames > 0)
	{
		sound_read_report(VN_ERR_DAMAGED, "In %s(): %zu frame%s announced, none present in the sound data.\n",
		                  fn, comm_frames, plural_s((long long)comm_frames));
		return NULL;
	}
	int out_ch = 0;
	float *out = sound_pcm_read_frames(src, ssnd + 8 + offset, n, chan, kind, big_endian, mode, &out_ch, fn, path);
	if (out == NULL) return NULL;
	// Missing frames are reported, but the ones present are still returned.
	if (n < comm_frames && ssnd_claimed)
		sound_read_report(
		    VN_ERR_DAMAGED,
		    "In %s(): the file ends inside the sound data (%zu byte%s of SSND announced, %zu present): "
		    "%zu frames announced, only %zu present; reading those.\n",
		    fn, ssnd_claimed, plural_s((long long)ssnd_claimed), ssnd_size, comm_frames, n);
	else if (n < comm_frames)
		sound_read_report(VN_ERR_DAMAGED, "In %s(): %zu frames announced, only %zu present; reading those.\n",
		                  fn, comm_frames, n);

	*frames = n;
	*channels = out_ch;
	*samplerate = (int)rate;
	return out;
}

float *load_sound_aiff_mem(const uint8_t *data, size_t size, size_t *frames, int *channels, int *samplerate)
{
	// NULL data becomes an empty source, which the header check refuses.
	sound_src_t src = {data, -1, data ? size : 0, {}};
	return aiff_read(&src, frames, channels, samplerate, -1, "(memory)");
}

float *load_sound_aiff_file_select_chan(const char *path, size_t *frames, int *channels, int *samplerate, int mode)
{
	return sound_read_file(path, aiff_read, load_sound_aiff_mem, frames, channels, samplerate, mode);
}

float *load_sound_aiff_file(const char *path, size_t *frames, int *channels, int *samplerate)
{
	return load_sound_aiff_file_select_chan(path, frames, channels, samplerate, -1);
}
