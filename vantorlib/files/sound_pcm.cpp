// Packed sample decoding and the readers' reporting.

#include "vantorlib/files/sound_pcm.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vantorlib/core/buffer.h"
#include "vantorlib/core/bytes_text.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/files/sound_read.h"

// Decodes packed integer and float samples to floats and carries read failures to both stderr and
// the last error. sound_read_file opens a path and hands a regular file to a piecewise reader as a
// sound_src_t; other inputs are loaded whole and have their channels reduced afterwards.
// sound_pcm_read_frames does the piecewise work: it allocates the output, then for each block
// reads or points at the raw bytes, decodes them and, if the mode asks for it, converts the
// channels. Failing steps return NULL, and the reporting helpers keep an error class that a deeper
// call has already set.
int sound_pcm_bytes(sound_pcm_kind_t kind)
{
	switch (kind)
	{
	case SOUND_PCM_U8:
	case SOUND_PCM_S8:
		return 1;
	case SOUND_PCM_S16:
		return 2;
	case SOUND_PCM_S24:
		return 3;
	case SOUND_PCM_S32:
	case SOUND_PCM_F32:
		return 4;
	case SOUND_PCM_F64:
		return 8;
	}
	return 1;
}

// Any width other than 2, 3 or 4 becomes S8, so a width of 5 would be decoded as one byte per
// sample; callers must check the range first.
sound_pcm_kind_t sound_pcm_int_kind(int b)
{
	switch (b)
	{
	case 2:
		return SOUND_PCM_S16;
	case 3:
		return SOUND_PCM_S24;
	case 4:
		return SOUND_PCM_S32;
	default:
		return SOUND_PCM_S8;
	}
}

// Unsigned value of b bytes at p in the given order
static inline uint64_t load_uint(const uint8_t *p, int b, int big_endian)
{
	// The most significant byte goes in first, so bytes 12 34 (hex) give 0x1234 in big-endian
	// order and 0x3412 in little-endian order.
	uint64_t v = 0;
	if (big_endian)
		for (int i = 0; i < b; i++) v = (v << 8) | p[i];
	else
		for (int i = b - 1; i >= 0; i--) v = (v << 8) | p[i];
	return v;
}

// Bulk decoding: one fixed-size load per sample, byte-swapped when the order is not the machine's (x86-64 is
// little-endian). Integers are scaled in float: every 8- to 24-bit value and its scaled value are exact there, and a
// 32-bit value rounds once either way, so the results equal the byte-wise decoder's bit for bit.
template <int B, int BE> static inline uint32_t load_int_top(const uint8_t *p)
{
	// The sample is placed at the top of the 32 bits, so its sign bit lands in bit 31 and the cast
	// to int32_t needs no separate sign extension. One scale then serves every width: 16-bit
	// 0x4000 becomes 0x40000000, which decodes to 0.5.
	uint32_t u = 0;
	if (B == 1)
		u = (uint32_t)p[0] << 24;
	else if (B == 2)
	{
		uint16_t v;
		// memcpy rather than a pointer cast, because p may have any alignment.
		memcpy(&v, p, 2);
		u = (uint32_t)(BE ? __builtin_bswap16(v) : v) << 16;
	}
	else if (B == 3)
		u = BE ? ((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8)
		       : ((uint32_t)p[2] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[0] << 8);
	else
	{
		memcpy(&u, p, 4);
		if (BE) u = __builtin_bswap32(u);
	}
	return u;
}

template <int B, int BE> static void decode_int(const uint8_t *src, float *dst, size_t count)
{
	// The range is -1 to 1. The largest 32-bit value, 0x7FFFFFFF, rounds up to 2^31 as a float and
	// so gives exactly 1, while the largest 16-bit one stays just below it.
	for (size_t i = 0; i < count; i++) dst[i] = (float)(int32_t)load_int_top<B, BE>(&src[i * B]) * 0x1p-31f;
}

template <int BE> static void decode_f32(const uint8_t *src, float *dst, size_t count)
{
	if (!BE)
	{
		// The bytes already are floats in the machine's order, so they are copied as they are;
		// values beyond -1 to 1 are not clipped.
		memcpy(dst, src, count * 4);
		return;
	}
	for (size_t i = 0; i < count; i++)
	{
		uint32_t u;
		memcpy(&u, &src[i * 4], 4);
		// The swap is done on the integer, so the bits become a float only once they are in the
		// right order.
		u = __builtin_bswap32(u);
		memcpy(&dst[i], &u, 4);
	}
}

template <int BE> static void decode_f64(const uint8_t *src, float *dst, size_t count)
{
	for (size_t i = 0; i < count; i++)
	{
		uint64_t u;
		memcpy(&u, &src[i * 8], 8);
		if (BE) u = __builtin_bswap64(u);
		double d;
		memcpy(&d, &u, 8);
		// Narrowing to float rounds, and like the 32-bit floats the values are not limited to -1
		// to 1.
		dst[i] = (float)d;
	}
}

// The byte order is a template parameter so that the sample loops carry no test for it;
// sound_decode_pcm picks the instance once per call.
template <int BE> static void decode_pcm_order(const uint8_t *src, float *dst, size_t count, sound_pcm_kind_t kind)
{
	switch (kind)
	{
	case SOUND_PCM_U8:
		// Byte 0 gives -1, 128 gives 0 and 255 gives 0.9921875. A single byte has no order, so BE
		// plays no part.
		for (size_t i = 0; i < count; i++) dst[i] = (float)((int)src[i] - 128) * (1.f / 128.f);
		break;
	case SOUND_PCM_S8:
		decode_int<1, BE>(src, dst, count);
		break;
	case SOUND_PCM_S16:
		decode_int<2, BE>(src, dst, count);
		break;
	case SOUND_PCM_S24:
		decode_int<3, BE>(src, dst, count);
		break;
	case SOUND_PCM_S32:
		decode_int<4, BE>(src, dst, count);
		break;
	case SOUND_PCM_F32:
		decode_f32<BE>(src, dst, count);
		break;
	case SOUND_PCM_F64:
		decode_f64<BE>(src, dst, count);
		break;
	}
}

void sound_decode_pcm(const uint8_t *src, float *dst, size_t count, sound_pcm_kind_t kind, int big_endian)
{
	if (big_endian)
		decode_pcm_order<1>(src, dst, count, kind);
	else
		decode_pcm_order<0>(src, dst, count, kind);
}

// The byte-at-a-time decoder, kept as the reference the bulk one is checked and measured against.
void sound_decode_pcm_bytewise(const uint8_t *src, float *dst, size_t count, sound_pcm_kind_t kind, int big_endian)
{
	const int b = sound_pcm_bytes(kind);
	switch (kind)
	{
	case SOUND_PCM_U8:
		for (size_t i = 0; i < count; i++) dst[i] = (float)((int)src[i] - 128) * (1.f / 128.f);
		break;

	case SOUND_PCM_S8:
	case SOUND_PCM_S16:
	case SOUND_PCM_S24:
	case SOUND_PCM_S32:
	{
		// Sign-extend by shifting the value to the top of 32 bits; scale 2^(1 - 8b) = 2^-31 after the shift
		const int shift = 32 - 8 * b;
		for (size_t i = 0; i < count; i++)
		{
			// For 24 bits the shift is 8: 0xFF8000 becomes 0xFF800000, which is -8388608 as
			// int32_t and -0.00390625 after scaling.
			uint32_t u = (uint32_t)load_uint(&src[i * b], b, big_endian) << shift;
			// A double holds every int32_t exactly, so the only rounding is the final cast to
			// float.
			dst[i] = (float)((double)(int32_t)u * (1. / 2147483648.));
		}
		break;
	}

	case SOUND_PCM_F32:
		for (size_t i = 0; i < count; i++)
		{
			uint32_t u = (uint32_t)load_uint(&src[i * 4], 4, big_endian);
			memcpy(&dst[i], &u, 4);
		}
		break;

	case SOUND_PCM_F64:
		for (size_t i = 0; i < count; i++)
		{
			uint64_t u = load_uint(&src[i * 8], 8, big_endian);
			double d;
			memcpy(&d, &u, 8);
			dst[i] = (float)d;
		}
		break;
	}
}

void sound_read_report(vn_error_class_t cls, const char *format, ...)
{
	char stack[1024], *text = stack;
	va_list args, again;
	va_start(args, format);
	// The first vsnprintf uses up args, so a second pass over a long message needs its own copy.
	va_copy(again, args);
	// The result is the full length without the terminator, so 1023 still fits the stack buffer
	// and 1024 or more means the text was cut.
	const int len = vsnprintf(stack, sizeof stack, format, args);
	va_end(args);
	// Long paths are printed whole
	if (len >= (int)sizeof stack && (text = (char *)malloc((size_t)len + 1)) != NULL)
		vsnprintf(text, (size_t)len + 1, format, again);
	va_end(again);
	// If the larger buffer could not be allocated, the cut text on the stack is reported instead
	// of nothing.
	if (text == NULL) text = stack;
	wrfprintf(stderr, "%s", text);
	// the window is told the words; the reader's name "In fn(): " stays in the log
	const char *words = text;
	// A message without the "In fn(): " prefix is passed on whole.
	if (strncmp(words, "In ", 3) == 0)
		if (const char *end = strstr(words, "(): ")) words = end + 4;
	// The cast keeps toupper defined for bytes above 127, and the test on words[0] keeps an empty
	// message from being read past its terminator.
	vn_set_last_error(cls, "%c%s", toupper((unsigned char)words[0]), words[0] ? words + 1 : "");
	if (text != stack) free(text);
}

// The buffer's 17 bytes are the worst case: four bytes escaped to four characters each, plus the
// terminator. "fmt " stays as it is, while a byte 0A becomes \x0A.
const char *sound_chunk_id_text(const uint8_t *id, char buf[17])
{
	static const char hex[] = "0123456789ABCDEF";
	char *p = buf;
	for (int i = 0; i < 4; i++)
	{
		const uint8_t c = id[i];
		if (c >= ' ' && c <= '~' && c != '"' && c != '\\')
			*p++ = (char)c;
		else
		{
			*p++ = '\\', *p++ = 'x';
			*p++ = hex[c >> 4], *p++ = hex[c & 15];
		}
	}
	*p = '\0';
	return buf;
}

uint8_t *sound_load_raw_file(const char *path, size_t *size)
{
	*size = 0;
	// Cleared first so that a class found after load_raw_file fails must come from this call, not
	// from an earlier one.
	vn_clear_last_error();
	struct stat pre;
	// Only a regular file's st_size tells how much will be read, so only then can the memory rule
	// be asked before loading.
	if (path && stat(path, &pre) == 0 && S_ISREG(pre.st_mode) &&
	    !room_fits((double)pre.st_size, "Reading the file"))
	{
		sound_report_alloc_failure("sound_load_raw_file");
		return NULL;
	}
	uint8_t *data = load_raw_file(path, size);
	if (data) return data;
	if (vn_last_error_class() != VN_ERR_NONE) return NULL; // the reader said why
	struct stat st;
	if (path == NULL || stat(path, &st) != 0)
		vn_set_last_error(VN_ERR_NOT_FOUND, "File '%s' not found.", path ? path : "(null)");
	else
		vn_set_last_error(VN_ERR_IO, "File '%s' could not be read.", path);
	return NULL;
}

float *load_sound_file_with(const char *path, sound_mem_reader_t reader, size_t *frames, int *channels, int *samplerate)
{
	size_t size = 0;
	*frames = 0;
	uint8_t *data = sound_load_raw_file(path, &size);
	if (data == NULL) return NULL;
	// The file's bytes are freed right after, so the reader must return an array of its own and
	// keep no pointer into data.
	float *out = reader(data, size, frames, channels, samplerate);
	free(data);
	return out;
}

void *sound_alloc_samples(size_t bytes)
{
	static const char *what = "The decoded sound";
	const size_t huge = (size_t)2 << 20;
	if (bytes < huge) return room_malloc(bytes, what);
	// posix_memalign does not go through room_malloc, so the memory rule has to be asked here
	// separately.
	if (!room_fits((double)bytes, what)) return NULL;
	void *p = NULL;
	if (posix_memalign(&p, huge, bytes) != 0)
	{
		char need[32];
		vn_set_last_error(VN_ERR_MEMORY, "%s: out of memory for %s.", what,
		                  bytes_text((double)bytes, need, sizeof need));
		return NULL;
	}
	// Only whole 2 MiB units are marked: of 5 MiB the first 4 are, and the rest stays unmarked.
	// The result is ignored because the block is usable without the advice.
	madvise(p, bytes & ~(huge - 1), MADV_HUGEPAGE);
	return p;
}

void sound_report_unreadable(const char *path)
{
	wrfprintf(stderr, "File '%s' couldn't be read.\n", path);
	vn_set_last_error(VN_ERR_IO, "File '%s' couldn't be read.", path);
}

float *sound_read_file(const char *path, sound_src_reader_t reader, sound_mem_reader_t whole, size_t *frames,
                       int *channels, int *samplerate, int mode)
{
	*frames = 0;
	// O_NONBLOCK keeps the open from waiting on a pipe that has no writer; such a path then takes
	// the whole-file route below.
	const int fd = path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
	struct stat st;
	if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 12)
	{
		// src lives on this stack and fd is closed once the reader returns, so the reader must
		// keep neither.
		sound_src_t src = {NULL, fd, (size_t)st.st_size, {}};
		float *out = reader(&src, frames, channels, samplerate, mode, path);
		close(fd);
		return out;
	}
	if (fd >= 0) close(fd);
	float *data = load_sound_file_with(path, whole, frames, channels, samplerate);
	// data is tested first, since *channels need not be set after a failure. When the mode changes
	// nothing, the loaded array itself is returned.
	if (data == NULL || sound_chan_mode_is_identity(mode, *channels)) return data;
	float *out = sound_convert_chan_mode(data, *frames, channels, mode, path);
	free(data);
	// whole has already set the frame count, so it is reset to keep NULL paired with 0 frames.
	if (out == NULL) *frames = 0;
	return out;
}

void sound_report_alloc_failure(const char *fn)
{
	char words[512];
	vn_error_class_t cls = vn_last_error_class();
	// The words are copied before sound_read_report sets the last error anew, so the message does
	// not depend on text that is being replaced.
	snprintf(words, sizeof words, "%s",
	         cls == VN_ERR_NONE ? "not enough memory for the decoded sound." : vn_last_error_text());
	if (cls == VN_ERR_NONE) cls = VN_ERR_MEMORY;
	words[0] = (char)tolower((unsigned char)words[0]);
	sound_read_report(cls, "In %s(): %s\n", fn, words);
}

size_t sound_pread_full(int fd, uint8_t *buf, size_t len, uint64_t at)
{
	size_t got = 0;
	while (got < len)
	{
		// pread takes its own offset and leaves the descriptor's position alone; a short read
		// simply continues from at + got.
		const ssize_t r = pread(fd, &buf[got], len - got, (off_t)(at + got));
		if (r < 0 && errno == EINTR) continue;
		// End of file and a real error both end the loop, so callers must compare the result with
		// len.
		if (r <= 0) break;
		got += (size_t)r;
	}
	return got;
}

const uint8_t *sound_src_at(sound_src_t *src, size_t pos, size_t len)
{
	// pos is checked before the subtraction, which could otherwise wrap. With size 100, pos 96 and
	// len 8, only 4 bytes remain and the result is NULL.
	if (len > sizeof src->buf || pos > src->size || src->size - pos < len) return NULL;
	if (src->mem) return &src->mem[pos];
	return sound_pread_full(src->fd, src->buf, len, pos) == len ? src->buf : NULL;
}

float *sound_pcm_read_frames(sound_src_t *src, size_t pos, size_t n, int chan, sound_pcm_kind_t kind, int big_endian,
                             int mode, int *out_ch, const char *fn, const char *path)
{
	if (n == 0)
	{
		sound_read_report(VN_ERR_DAMAGED, "In %s(): the file holds no samples.\n", fn);
		return NULL;
	}
	const int identity = sound_chan_mode_is_identity(mode, chan);
	sound_bytes_per_frame_func_t bytes_func;
	sound_convert_f32_func_t convert;
	sound_chan_mode_funcs(mode, &bytes_func, &convert);
	// The converter's bytes per frame give the output channels: 4 bytes is one, 8 is two.
	const size_t och = identity ? (size_t)chan : bytes_func(chan) / sizeof(float);
	const size_t frame_bytes = (size_t)sound_pcm_bytes(kind) * chan;
	float *out = (float *)sound_alloc_samples(n * och * sizeof(float));
	if (out == NULL)
	{
		sound_report_alloc_failure(fn);
		return NULL;
	}
	// The stereo reduction adds into its output
	if (!identity && convert == convert_samples_f32_to_f32_stereo) memset(out, 0, n * och * sizeof(float));

	constexpr size_t BLOCK_BYTES = 1 << 20;
	// chan must be at least 1, as frame_bytes is a divisor. 16-bit stereo has 4 bytes a frame and
	// gives 262144 frames a block; a frame larger than BLOCK_BYTES still gets a block of one.
	const size_t block_frames = BLOCK_BYTES / frame_bytes > 0 ? BLOCK_BYTES / frame_bytes : 1;
	const size_t block = block_frames < n ? block_frames : n;
	uint8_t *raw = src->mem ? NULL : (uint8_t *)malloc(block * frame_bytes);
	float *dec = identity ? NULL : (float *)malloc(block * chan * sizeof(float));
	// raw is needed only when reading from fd and dec only when channels are reduced, so a NULL
	// counts as failure only for a buffer in use.
	if ((src->mem == NULL && raw == NULL) || (!identity && dec == NULL))
	{
		free(raw);
		free(dec);
		free(out);
		sound_read_report(VN_ERR_MEMORY, "In %s(): not enough memory for %zu frames.\n", fn, n);
		return NULL;
	}

	for (size_t done = 0; done < n;)
	{
		const size_t count = n - done < block ? n - done : block;
		const size_t bytes = count * frame_bytes;
		const uint64_t at = (uint64_t)pos + (uint64_t)done * frame_bytes;
		const uint8_t *in = src->mem ? &src->mem[at] : raw;
		// A short read fails the whole call, and the frames decoded so far are dropped.
		if (src->mem == NULL && sound_pread_full(src->fd, raw, bytes, at) != bytes)
		{
			free(raw);
			free(dec);
			free(out);
			sound_report_unreadable(path);
			return NULL;
		}
		// the file is read once: its pages are not kept, where a memory limit would count them
		if (src->mem == NULL) posix_fadvise(src->fd, (off_t)at, (off_t)bytes, POSIX_FADV_DONTNEED);
		if (identity)
			sound_decode_pcm(in, &out[done * och], count * chan, kind, big_endian);
		else
		{
			// dec holds every channel of one block only, and is overwritten by the next.
			sound_decode_pcm(in, dec, count * chan, kind, big_endian);
			convert(dec, &out[done * och], count, chan);
		}
		done += count;
	}
	free(raw);
	free(dec);
	*out_ch = (int)och;
	return out;
}
