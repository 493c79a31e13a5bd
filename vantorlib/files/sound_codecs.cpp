// FLAC (libFLAC), Ogg Vorbis (libvorbisfile) and MP3 (libmpg123) decoding from memory into float frames, within
// a decoded-size limit.
// Index: FLAC, Ogg Vorbis, MP3.

#include "vantorlib/files/sound_read.h"
#include "vantorlib/files/sound_pcm.h"
#include "vantorlib/text/string_print.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <vector>

#include <FLAC/stream_decoder.h>
#include <mpg123.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include "vantorlib/core/buffer.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/room_alloc.h"

// Growable interleaved output; new room is zero-filled (the stereo converter adds into it)
typedef struct
{
	float *s;
	size_t len, as; // in frames
	size_t frame_floats;
	uint64_t cap; // most frames the stream may decode to beside the memory limit, 0: no other bound
	int zero;     // new frames are zeroed (for a converter that adds into them), else left to be overwritten
	int step_div; // growth beyond what is held: 1 / step_div of it (0: a half)
} grow_out_t;

// A channel reduction applied as frames are decoded, so that the source's channels are never held whole.
typedef struct
{
	int identity;
	sound_bytes_per_frame_func_t bytes_func;
	sound_convert_f32_func_t convert;
	std::vector<float> scratch; // one decoded block, interleaved, when the mode reduces
} chan_reduce_t;

static void chan_reduce_init(chan_reduce_t *r, int mode, int channels)
{
	r->identity = sound_chan_mode_is_identity(mode, channels);
	sound_chan_mode_funcs(r->identity ? -1 : mode, &r->bytes_func, &r->convert);
}

// Output floats of a frame; sets o's frame size and zeroing for the reduction
static void chan_reduce_out(const chan_reduce_t *r, grow_out_t *o, int channels)
{
	o->frame_floats = r->bytes_func(channels) / sizeof(float);
	o->zero = r->convert == convert_samples_f32_to_f32_stereo;
}

// Where n interleaved frames of channels are to be written: the output itself, or the scratch that
// chan_reduce_done reduces into it; NULL when the scratch cannot grow
static float *chan_reduce_dst(chan_reduce_t *r, grow_out_t *o, size_t n, int channels)
{
	if (r->identity) return &o->s[o->len * o->frame_floats];
	try
	{
		if (r->scratch.size() < n * channels) r->scratch.resize(n * channels);
	}
	catch (const std::bad_alloc &)
	{
		return NULL;
	}
	return r->scratch.data();
}

static void chan_reduce_done(chan_reduce_t *r, grow_out_t *o, size_t n, int channels)
{
	if (!r->identity) r->convert(r->scratch.data(), &o->s[o->len * o->frame_floats], n, channels);
	o->len += n;
}

// A stream that does not declare its length may expand this much beyond its own size (in decoded floats per
// byte, at least UNDECLARED_MIN_FLOATS): far above any real music, far below what silence can be packed into.
enum
{
	UNDECLARED_FLOATS_PER_BYTE = 256,
	UNDECLARED_MIN_FLOATS = 4 << 20,
};

// A declared length is believed up to this many decoded floats per byte of the file (at least
// UNDECLARED_MIN_FLOATS): digital silence packs into some 1,700 floats a byte, a forged length into far more.
enum
{
	DECLARED_FLOATS_PER_BYTE = 4096,
};

// Whether frames of frame_floats floats are a plausible length for a stream of input_bytes
static int declared_plausible(uint64_t frames, size_t input_bytes, size_t frame_floats)
{
	uint64_t floats = (uint64_t)input_bytes * DECLARED_FLOATS_PER_BYTE;
	if (floats < UNDECLARED_MIN_FLOATS) floats = UNDECLARED_MIN_FLOATS;
	return frame_floats && frames <= floats / frame_floats;
}

static void report_implausible(const char *fn, const char *format, uint64_t frames, int channels, size_t bytes)
{
	sound_read_report(VN_ERR_TOO_LARGE,
	                  "In %s(): the %s stream declares %llu frames of %d channels, far more than its %zu bytes can "
	                  "hold; it is refused.\n",
	                  fn, format, (unsigned long long)frames, channels, bytes);
}

static uint64_t undeclared_cap(size_t input_bytes, size_t frame_floats)
{
	uint64_t floats = (uint64_t)input_bytes * UNDECLARED_FLOATS_PER_BYTE;
	if (floats < UNDECLARED_MIN_FLOATS) floats = UNDECLARED_MIN_FLOATS;
	return frame_floats ? floats / frame_floats : 0;
}

std::atomic<int64_t> sound_decode_limit_override{0};

int64_t sound_decode_limit(void)
{
	const int64_t o = sound_decode_limit_override.load(std::memory_order_relaxed);
	return o > 0 ? o : memory_room_bytes();
}

// Bytes the output of o may reach: the override, else what it holds and what still fits beside it
static uint64_t out_limit(const grow_out_t *o)
{
	const int64_t v = sound_decode_limit();
	if (sound_decode_limit_override.load(std::memory_order_relaxed) > 0 || v == INT64_MAX) return (uint64_t)v;
	return (uint64_t)o->as * o->frame_floats * sizeof(float) + (uint64_t)v;
}

// The undeclared stream's bound stopped it before the memory limit did
static int hit_undeclared_cap(const grow_out_t *o)
{
	return o->cap && o->frame_floats && o->cap < out_limit(o) / (o->frame_floats * sizeof(float));
}

static void report_undeclared(const char *fn, const char *format)
{
	sound_read_report(VN_ERR_TOO_LARGE,
	                  "In %s(): the %s stream does not declare its length and decodes to far more than its size "
	                  "could hold in sound; it is refused.\n",
	                  fn, format);
}

static void report_too_large(const char *fn)
{
	sound_read_report(VN_ERR_TOO_LARGE,
	                  "In %s(): the decoded sound would exceed %lld MB, the memory this process has left.\n", fn,
	                  (long long)(sound_decode_limit() >> 20));
}

// Room for len + more frames within the decoded-size limit; 1 when there is, 0 when memory runs out, -1 when the
// limit would be passed
static int grow_out(grow_out_t *o, size_t more)
{
	if (more <= o->as - o->len) return 1;
	if (o->frame_floats == 0) return 0;
	uint64_t max_frames = out_limit(o) / (o->frame_floats * sizeof(float));
	if (o->cap && o->cap < max_frames) max_frames = o->cap;
	if (more > max_frames || o->len > max_frames - more) return -1;
	size_t as = o->as + o->as / (o->step_div ? o->step_div : 2);
	if (as < o->len + more) as = o->len + more;
	if (as < 4096) as = 4096;
	if (as > max_frames) as = (size_t)max_frames;
	// the growth is asked of the memory rule; where a step ahead does not fit, the exact need may
	const double frame_bytes = (double)o->frame_floats * sizeof(float);
	int64_t room = 0;
	if (as > o->len + more && !memory_room_fits((double)(as - o->as) * frame_bytes, &room)) as = o->len + more;
	if (!room_fits((double)(as - o->as) * frame_bytes, "The decoded sound")) return -1;
	const size_t bytes = as * o->frame_floats * sizeof(float);
	float *p = (float *)(o->s ? realloc(o->s, bytes) : sound_alloc_samples(bytes));
	if (p == NULL) return 0;
	if (o->zero) memset(&p[o->as * o->frame_floats], 0, (as - o->as) * o->frame_floats * sizeof(float));
	o->s = p;
	o->as = as;
	return 1;
}

// The exact-size array (the larger one when shrinking fails)
static float *grow_out_finish(grow_out_t *o)
{
	if (o->len < o->as && o->len > 0)
	{
		float *p = (float *)realloc(o->s, o->len * o->frame_floats * sizeof(float));
		if (p) o->s = p;
	}
	return o->s;
}

// ---- FLAC ----

typedef struct
{
	sound_src_t *src; // the file in memory, or read from its descriptor as the decoder asks
	size_t size, pos;
	grow_out_t out;
	chan_reduce_t reduce;
	int mode;
	int channels, samplerate;
	uint64_t total_hint; // frames announced by STREAMINFO, 0 when unknown
	int errors, out_of_memory, too_large, overrun, implausible;
} flac_state_t;

static FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes,
                                               void *client)
{
	flac_state_t *st = (flac_state_t *)client;
	const size_t left = st->size - st->pos;
	if (left == 0)
	{
		*bytes = 0;
		return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
	}
	if (*bytes > left) *bytes = left;
	if (st->src->mem)
		memcpy(buffer, &st->src->mem[st->pos], *bytes);
	else if ((*bytes = sound_pread_full(st->src->fd, buffer, *bytes, st->pos)) == 0)
		return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
	else // read once: its pages are not kept, where a memory limit would count them
		posix_fadvise(st->src->fd, (off_t)st->pos, (off_t)*bytes, POSIX_FADV_DONTNEED);
	st->pos += *bytes;
	return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

static FLAC__StreamDecoderSeekStatus flac_seek(const FLAC__StreamDecoder *, FLAC__uint64 offset, void *client)
{
	flac_state_t *st = (flac_state_t *)client;
	if (offset > st->size) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
	st->pos = offset;
	return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

static FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder *, FLAC__uint64 *offset, void *client)
{
	*offset = ((flac_state_t *)client)->pos;
	return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

static FLAC__StreamDecoderLengthStatus flac_length(const FLAC__StreamDecoder *, FLAC__uint64 *length, void *client)
{
	*length = ((flac_state_t *)client)->size;
	return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

static FLAC__bool flac_eof(const FLAC__StreamDecoder *, void *client)
{
	flac_state_t *st = (flac_state_t *)client;
	return st->pos >= st->size;
}

static void flac_metadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *m, void *client)
{
	flac_state_t *st = (flac_state_t *)client;
	if (m->type == FLAC__METADATA_TYPE_STREAMINFO && st->channels == 0)
	{
		st->channels = (int)m->data.stream_info.channels;
		st->samplerate = (int)m->data.stream_info.sample_rate;
		st->total_hint = m->data.stream_info.total_samples;
	}
}

static void flac_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus status, void *client)
{
	((flac_state_t *)client)->errors++;
}

// Room for more frames; 0 with the reason noted when there is none
static int flac_grow(flac_state_t *st, uint64_t more)
{
	const int g = grow_out(&st->out, (size_t)more);
	if (g < 0) st->too_large = 1;
	if (g == 0) st->out_of_memory = 1;
	return g > 0;
}

static FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                                 const FLAC__int32 *const buffer[], void *client)
{
	flac_state_t *st = (flac_state_t *)client;
	const int fch = (int)frame->header.channels, bps = (int)frame->header.bits_per_sample;
	const size_t n = frame->header.blocksize;
	if (fch < 1 || bps < 1 || bps > 32) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
	if (st->channels == 0)
	{
		st->channels = fch;
		st->samplerate = (int)frame->header.sample_rate;
	}
	if (st->out.s == NULL)
	{
		chan_reduce_init(&st->reduce, st->mode, st->channels);
		chan_reduce_out(&st->reduce, &st->out, st->channels);
		// What STREAMINFO announces is allocated at once (or refused at once); without it the stream may not
		// expand past the bound of undeclared streams
		if (st->total_hint && !declared_plausible(st->total_hint, st->size, st->channels))
		{
			st->implausible = 1;
			return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
		}
		if (st->total_hint)
		{
			st->out.cap = st->total_hint;
			if (!flac_grow(st, st->total_hint)) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
		}
		else
			st->out.cap = undeclared_cap(st->size, st->channels);
	}
	size_t n_kept = n;
	if (st->total_hint && st->out.len + n > st->total_hint)
	{
		// Past its announced length: the rest is cut
		st->overrun = 1;
		n_kept = (size_t)(st->total_hint - st->out.len);
		if (n_kept == 0) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
	}
	if (!flac_grow(st, n_kept)) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

	// A frame with another channel count repeats its last channel
	const int ch = st->channels;
	const float scale = (float)(1. / (double)(1ULL << (bps - 1)));
	float *dst = chan_reduce_dst(&st->reduce, &st->out, n_kept, ch);
	if (dst == NULL)
	{
		st->out_of_memory = 1;
		return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
	}
	for (int c = 0; c < ch; c++)
	{
		const FLAC__int32 *src = buffer[c < fch ? c : fch - 1];
		for (size_t i = 0; i < n_kept; i++) dst[i * ch + c] = (float)src[i] * scale;
	}
	chan_reduce_done(&st->reduce, &st->out, n_kept, ch);
	return n_kept < n ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// The FLAC stream at src decoded, its channels reduced by mode as it goes
static float *flac_read_src(sound_src_t *src, size_t *frames, int *channels, int *samplerate, int mode,
                            const char *path)
{
	static const char *fn = "load_sound_flac_mem";
	*frames = 0;
	flac_state_t st{};
	st.src = src;
	st.size = src->size;
	st.mode = mode;

	FLAC__StreamDecoder *dec = FLAC__stream_decoder_new();
	if (dec == NULL)
	{
		sound_read_report(VN_ERR_MEMORY, "In %s(): the FLAC decoder could not be created.\n", fn);
		return NULL;
	}
	if (FLAC__stream_decoder_init_stream(dec, flac_read, flac_seek, flac_tell, flac_length, flac_eof, flac_write,
	                                     flac_metadata, flac_error, &st) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
	{
		sound_read_report(VN_ERR_MEMORY, "In %s(): the FLAC decoder could not be initialised.\n", fn);
		FLAC__stream_decoder_delete(dec);
		return NULL;
	}
	FLAC__stream_decoder_process_until_end_of_stream(dec);
	FLAC__stream_decoder_finish(dec);
	FLAC__stream_decoder_delete(dec);

	if (st.implausible)
	{
		report_implausible(fn, "FLAC", st.total_hint, st.channels, st.size);
		free(st.out.s);
		return NULL;
	}
	if (st.too_large || st.out_of_memory)
	{
		// said once the output is let go of, so that the room said is all there is
		const int undeclared = st.too_large && st.total_hint == 0 && hit_undeclared_cap(&st.out);
		free(st.out.s);
		if (undeclared)
			report_undeclared(fn, "FLAC");
		else if (st.too_large)
			report_too_large(fn);
		else
			sound_read_report(VN_ERR_MEMORY, "In %s(): not enough memory for the decoded sound.\n", fn);
		return NULL;
	}
	if (st.out.len == 0 || st.channels < 1 || st.samplerate < 1)
	{
		// A stream whose header was read is damaged; without one it is not FLAC
		sound_read_report(st.channels > 0 ? VN_ERR_DAMAGED : VN_ERR_FORMAT,
		                  "In %s(): no FLAC audio could be decoded.\n", fn);
		free(st.out.s);
		return NULL;
	}
	if (st.errors)
		sound_read_report(VN_ERR_DAMAGED, "In %s(): %d decoding error%s, parts of the sound may be missing.\n",
		                  fn, st.errors, plural_s(st.errors));
	if (st.overrun)
		sound_read_report(VN_ERR_DAMAGED,
		                  "In %s(): the stream runs past the %llu frame%s it announces; it is cut there.\n", fn,
		                  (unsigned long long)st.total_hint, plural_s((long long)st.total_hint));

	*frames = st.out.len;
	*channels = (int)st.out.frame_floats;
	*samplerate = st.samplerate;
	return grow_out_finish(&st.out);
}

float *load_sound_flac_mem(const uint8_t *data, size_t size, size_t *frames, int *channels, int *samplerate)
{
	sound_src_t src = {data, -1, data ? size : 0, {}};
	return flac_read_src(&src, frames, channels, samplerate, -1, "(memory)");
}

float *load_sound_flac_file_select_chan(const char *path, size_t *frames, int *channels, int *samplerate, int mode)
{
	return sound_read_file(path, flac_read_src, load_sound_flac_mem, frames, channels, samplerate, mode);
}

float *load_sound_flac_file(const char *path, size_t *frames, int *channels, int *samplerate)
{
	return load_sound_flac_file_select_chan(path, frames, channels, samplerate, -1);
}

// ---- Ogg Vorbis ----

// The file's bytes as a seekable stream for libvorbisfile
typedef struct
{
	const uint8_t *data;
	size_t size, pos;
} ogg_mem_t;

static size_t ogg_mem_read(void *ptr, size_t size, size_t nmemb, void *source)
{
	ogg_mem_t *m = (ogg_mem_t *)source;
	if (size == 0) return 0;
	size_t n = (m->size - m->pos) / size;
	if (n > nmemb) n = nmemb;
	memcpy(ptr, &m->data[m->pos], n * size);
	m->pos += n * size;
	return n;
}

static int ogg_mem_close(void *) { return 0; }

// Whether the first logical Vorbis stream's three header packets are whole and valid. libvorbisfile leaks its
// list of stream serial numbers when it fails on damaged headers, so such streams are refused before it opens them.
static int vorbis_headers_valid(const uint8_t *data, size_t size)
{
	ogg_sync_state sync;
	ogg_stream_state stream;
	vorbis_info vi;
	vorbis_comment vc;
	ogg_sync_init(&sync);
	vorbis_info_init(&vi);
	vorbis_comment_init(&vc);
	int have_stream = 0, headers = 0, failed = 0;
	size_t fed = 0;
	while (headers < 3 && !failed)
	{
		ogg_page page;
		const int r = ogg_sync_pageout(&sync, &page);
		if (r == 0)
		{
			// More bytes for the page
			if (fed >= size) break;
			const size_t n = size - fed < 4096 ? size - fed : 4096;
			char *buf = ogg_sync_buffer(&sync, (long)n);
			if (buf == NULL) break;
			memcpy(buf, data + fed, n);
			ogg_sync_wrote(&sync, (long)n);
			fed += n;
			continue;
		}
		if (r < 0) continue; // bytes skipped before a page
		if (!have_stream)
		{
			if (!ogg_page_bos(&page)) continue;
			ogg_stream_init(&stream, ogg_page_serialno(&page));
			have_stream = 1;
		}
		if (ogg_page_serialno(&page) != stream.serialno) continue;
		if (ogg_stream_pagein(&stream, &page) != 0)
		{
			failed = 1;
			break;
		}
		ogg_packet packet;
		int pr;
		while (headers < 3 && (pr = ogg_stream_packetout(&stream, &packet)) != 0)
		{
			if (pr < 0 || vorbis_synthesis_headerin(&vi, &vc, &packet) != 0)
			{
				failed = 1;
				break;
			}
			headers++;
		}
	}
	if (have_stream) ogg_stream_clear(&stream);
	vorbis_comment_clear(&vc);
	vorbis_info_clear(&vi);
	ogg_sync_clear(&sync);
	return headers == 3 && !failed;
}

// The frames an Ogg file declares: for each logical stream the granule position of its last page, summed; 0 when
// no page gives one. Pages are walked by their headers alone.
static int64_t ogg_declared_frames(const uint8_t *data, size_t size)
{
	struct serial_end
	{
		uint32_t serial;
		int64_t granule;
	};
	std::vector<serial_end> ends;
	size_t pos = 0;
	while (pos + 27 <= size)
	{
		if (memcmp(data + pos, "OggS", 4) != 0)
		{
			pos++; // resynchronise on the next capture pattern
			continue;
		}
		const uint8_t *h = data + pos;
		int64_t granule = 0;
		for (int i = 7; i >= 0; i--) granule = granule << 8 | h[6 + i];
		const uint32_t serial =
		    (uint32_t)h[14] | (uint32_t)h[15] << 8 | (uint32_t)h[16] << 16 | (uint32_t)h[17] << 24;
		const size_t segments = h[26];
		if (pos + 27 + segments > size) break;
		size_t body = 0;
		for (size_t i = 0; i < segments; i++) body += h[27 + i];
		if (granule >= 0)
		{
			size_t k = 0;
			while (k < ends.size() && ends[k].serial != serial) k++;
			if (k == ends.size()) ends.push_back({serial, 0});
			ends[k].granule = granule; // the last page's counts
		}
		pos += 27 + segments + body;
	}
	int64_t total = 0;
	for (const serial_end &e : ends)
		if (e.granule > 0) total = e.granule > INT64_MAX - total ? INT64_MAX : total + e.granule;
	return total;
}

// The declared length the last decode cut its stream at, 0 when it was not cut
static thread_local int64_t vorbis_cut_at = 0;
// The length a refused stream declared
static thread_local int64_t vorbis_implausible = 0;

// The decode of stb_vorbis_decode_memory_fl32, its channels reduced by mode as it goes; *out_ch the output's count
static int64_t vorbis_decode(const uint8_t *data, int length, int *channels, int *samplerate, float **output, int mode,
                             int *out_ch)
{
	vorbis_cut_at = 0;
	*output = NULL;
	if (data == NULL || length <= 0) return -1;

	if (!vorbis_headers_valid(data, (size_t)length)) return -1;
	ogg_mem_t m = {data, (size_t)length, 0};
	// Opened as a stream that cannot seek: libvorbisfile's search of the links leaks on damaged ones, and the
	// declared length is read from the pages here instead
	const ov_callbacks callbacks = {ogg_mem_read, NULL, ogg_mem_close, NULL};
	OggVorbis_File vf;
	if (ov_open_callbacks(&m, &vf, NULL, 0, callbacks) != 0) // on failure the decoder has released itself
		return -1;
	const vorbis_info *vi = ov_info(&vf, -1);
	if (vi == NULL || vi->channels < 1 || vi->rate < 1 || vi->rate > INT_MAX)
	{
		ov_clear(&vf);
		return -1;
	}
	const int ch = vi->channels;
	*channels = ch;
	*samplerate = (int)vi->rate;

	grow_out_t o;
	memset(&o, 0, sizeof o);
	chan_reduce_t reduce;
	chan_reduce_init(&reduce, mode, ch);
	chan_reduce_out(&reduce, &o, ch);
	*out_ch = (int)o.frame_floats;
	// The length the last page declares is allocated at once (or refused at once); an unseekable stream's
	// unknown length is bounded as undeclared streams are
	const ogg_int64_t declared = ogg_declared_frames(data, (size_t)length);
	if (declared > 0 && !declared_plausible((uint64_t)declared, (size_t)length, (size_t)ch))
	{
		vorbis_implausible = declared;
		ov_clear(&vf);
		return -5;
	}
	if (declared > 0)
	{
		o.cap = (uint64_t)declared;
		const int r = grow_out(&o, (size_t)declared);
		if (r <= 0)
		{
			free(o.s);
			ov_clear(&vf);
			return r < 0 ? -3 : -2;
		}
	}
	else
		o.cap = undeclared_cap((size_t)length, (size_t)ch);
	int overrun = 0;
	for (;;)
	{
		float **planes = NULL;
		int link = 0;
		const long got = ov_read_float(&vf, &planes, 4096, &link);
		if (got == OV_HOLE) // a gap in the stream: decoding goes on after it
			continue;
		if (got <= 0) break;
		// A chained stream with another channel count repeats its last channel
		const vorbis_info *li = ov_info(&vf, link);
		const int lch = li && li->channels > 0 ? li->channels : ch;
		long n = got;
		if (declared > 0 && o.len + (uint64_t)n > (uint64_t)declared)
		{
			overrun = 1; // past the declared length: cut there
			n = (long)((uint64_t)declared - o.len);
			if (n == 0) break;
		}
		const int g = grow_out(&o, (size_t)n);
		if (g <= 0)
		{
			const int undeclared = g < 0 && declared <= 0 && hit_undeclared_cap(&o);
			free(o.s);
			ov_clear(&vf);
			return undeclared ? -4 : g < 0 ? -3 : -2;
		}
		float *dst = chan_reduce_dst(&reduce, &o, (size_t)n, ch);
		if (dst == NULL)
		{
			free(o.s);
			ov_clear(&vf);
			return -2;
		}
		for (int c = 0; c < ch; c++)
		{
			const float *src = planes[c < lch ? c : lch - 1];
			for (long i = 0; i < n; i++) dst[(size_t)i * ch + c] = src[i];
		}
		chan_reduce_done(&reduce, &o, (size_t)n, ch);
		if (n < got) break;
	}
	ov_clear(&vf);
	vorbis_cut_at = overrun ? declared : 0;
	if (o.len == 0)
	{
		free(o.s); // the declared length was reserved, nothing came
		return 0;
	}
	*output = grow_out_finish(&o);
	return (int64_t)o.len;
}

int64_t stb_vorbis_decode_memory_fl32(const uint8_t *data, int length, int *channels, int *samplerate, float **output)
{
	int out_ch = 0;
	return vorbis_decode(data, length, channels, samplerate, output, -1, &out_ch);
}

float *load_sound_vorbis_file(const char *path, size_t *frames, int *channels, int *samplerate)
{
	return load_sound_vorbis_file_select_chan(path, frames, channels, samplerate, -1);
}

float *load_sound_vorbis_file_select_chan(const char *path, size_t *frames, int *channels, int *samplerate, int mode)
{
	static const char *fn = "load_sound_vorbis_file";
	size_t size = 0;
	*frames = 0;
	uint8_t *data = sound_load_raw_file(path, &size);
	if (data == NULL) return NULL;
	if (size > INT_MAX)
	{
		sound_read_report(VN_ERR_TOO_LARGE, "In %s(): '%s' is too large (%zu bytes).\n", fn, path, size);
		free(data);
		return NULL;
	}

	float *out = NULL;
	int out_ch = 0;
	const int64_t n = vorbis_decode(data, (int)size, channels, samplerate, &out, mode, &out_ch);
	free(data);
	if (n <= 0)
	{
		if (n == -2)
			sound_read_report(VN_ERR_MEMORY, "In %s(): not enough memory to decode '%s'.\n", fn, path);
		else if (n == -3)
			report_too_large(fn);
		else if (n == -4)
			report_undeclared(fn, "Ogg Vorbis");
		else if (n == -5)
			report_implausible(fn, "Ogg Vorbis", (uint64_t)vorbis_implausible, *channels, size);
		else
			sound_read_report(VN_ERR_FORMAT,
			                  "In %s(): '%s' holds no Ogg Vorbis audio that could be decoded.\n", fn, path);
		free(out);
		return NULL;
	}
	if (vorbis_cut_at)
		sound_read_report(VN_ERR_DAMAGED,
		                  "In %s(): the stream runs past the %lld frame%s it declares; it is cut there.\n", fn,
		                  (long long)vorbis_cut_at, plural_s((long long)vorbis_cut_at));
	*frames = (size_t)n;
	*channels = out_ch;
	return out;
}

// ---- MP3 ----

float *load_mp3_mem_fullarg(const uint8_t *data, size_t size, size_t *frames, int *channels, int *samplerate,
                            sound_bytes_per_frame_func_t bytes_func, sound_convert_f32_func_t convert)
{
	static const char *fn = "load_mp3_mem_fullarg";
	static std::once_flag init_once;
	std::call_once(init_once, [] { mpg123_init(); });
	*frames = 0;

	int err = 0;
	mpg123_handle *mh = mpg123_new(NULL, &err);
	if (mh == NULL)
	{
		sound_read_report(VN_ERR_MEMORY, "In %s(): the MP3 decoder could not be created (%s).\n", fn,
		                  mpg123_plain_strerror(err));
		return NULL;
	}
	mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.);
	mpg123_format_none(mh);
	mpg123_format2(mh, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
	if (mpg123_open_feed(mh) != MPG123_OK || mpg123_set_filesize(mh, (off_t)size) != MPG123_OK ||
	    (size && mpg123_feed(mh, data, size) != MPG123_OK))
	{
		sound_read_report(VN_ERR_MEMORY, "In %s(): the MP3 decoder could not be fed.\n", fn);
		mpg123_delete(mh);
		return NULL;
	}

	grow_out_t o;
	memset(&o, 0, sizeof o);
	int first_ch = 0, cur_ch = 0, out_ch = 0, out_of_memory = 0, too_large = 0;
	long first_rate = 0;
	float *remap = NULL; // a frame brought to the first frame's channel count
	size_t remap_as = 0;

	for (;;)
	{
		off_t num = 0;
		unsigned char *audio = NULL;
		size_t bytes = 0;
		const int r = mpg123_decode_frame(mh, &num, &audio, &bytes);
		if (r == MPG123_NEW_FORMAT)
		{
			long rate = 0;
			int ch = 0, enc = 0;
			mpg123_getformat(mh, &rate, &ch, &enc);
			cur_ch = enc == MPG123_ENC_FLOAT_32 ? ch : 0;
			if (first_ch == 0 && cur_ch > 0)
			{
				first_ch = cur_ch;
				first_rate = rate;
				o.frame_floats = bytes_func(first_ch) / sizeof(float);
				// Only the converters known to overwrite their output may have it unzeroed
				o.zero = !(convert == convert_samples_f32_to_f32 ||
				           convert == convert_samples_f32_to_f32_mono ||
				           convert == convert_samples_f32_left_to_f32 ||
				           convert == convert_samples_f32_right_to_f32);
				// The length the stream's header gives (or that its size and bit rate foretell) is
				// taken at once where it is plausible and fits (else the output grows as it comes);
				// past it the output grows by small steps
				const off_t foretold = mpg123_length(mh);
				int64_t room = 0;
				if (foretold > 0 && declared_plausible((uint64_t)foretold, size, (size_t)first_ch) &&
				    memory_room_fits((double)foretold * o.frame_floats * sizeof(float), &room) &&
				    grow_out(&o, (size_t)foretold) > 0)
					o.step_div = 16;
			}
		}
		else if (r != MPG123_OK)
			break;
		if (bytes == 0 || audio == NULL || cur_ch < 1) continue;

		// Samples per channel from this frame's own channel count
		const size_t n = bytes / (sizeof(float) * cur_ch);
		const float *src = (const float *)audio;
		if (cur_ch != first_ch)
		{
			if (n * first_ch > remap_as)
			{
				float *p = (float *)realloc(remap, n * first_ch * sizeof(float));
				if (p == NULL)
				{
					out_of_memory = 1;
					break;
				}
				remap = p;
				remap_as = n * first_ch;
			}
			for (size_t i = 0; i < n; i++)
			{
				const float *f = &src[i * cur_ch];
				if (first_ch == 1)
				{
					float sum = 0.f;
					for (int k = 0; k < cur_ch; k++) sum += f[k];
					remap[i] = sum / (float)cur_ch;
				}
				else
					for (int c = 0; c < first_ch; c++)
						remap[i * first_ch + c] = f[c < cur_ch ? c : cur_ch - 1];
			}
			src = remap;
		}
		const int g = grow_out(&o, n);
		if (g <= 0)
		{
			if (g < 0)
				too_large = 1;
			else
				out_of_memory = 1;
			break;
		}
		out_ch = convert(src, &o.s[o.len * o.frame_floats], n, first_ch);
		o.len += n;
	}
	mpg123_delete(mh);
	free(remap);

	if (too_large)
	{
		free(o.s);
		report_too_large(fn);
		return NULL;
	}
	if (out_of_memory)
	{
		sound_read_report(VN_ERR_MEMORY, "In %s(): not enough memory for the decoded sound.\n", fn);
		free(o.s);
		return NULL;
	}
	if (o.len == 0)
	{
		sound_read_report(VN_ERR_FORMAT, "In %s(): no MPEG audio frame could be decoded.\n", fn);
		free(o.s);
		return NULL;
	}
	*frames = o.len;
	*channels = out_ch;
	*samplerate = (int)first_rate;
	return grow_out_finish(&o);
}

float *load_full_mp3_fullarg(const char *path, size_t *frames, int *channels, int *samplerate,
                             sound_bytes_per_frame_func_t bytes_func, sound_convert_f32_func_t convert)
{
	size_t size = 0;
	*frames = 0;
	uint8_t *data = sound_load_raw_file(path, &size);
	if (data == NULL) return NULL;
	float *out = load_mp3_mem_fullarg(data, size, frames, channels, samplerate, bytes_func, convert);
	free(data);
	return out;
}

float *load_full_mp3_float_select_chan(const char *path, size_t *frames, int *channels, int *samplerate, int mode)
{
	sound_bytes_per_frame_func_t bytes_func;
	sound_convert_f32_func_t convert;
	sound_chan_mode_funcs(mode, &bytes_func, &convert);
	return load_full_mp3_fullarg(path, frames, channels, samplerate, bytes_func, convert);
}
