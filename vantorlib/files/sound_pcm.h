// Sample decoding shared by the WAV and AIFF readers (packed integer or float samples to floats), and the
// readers' common reporting: messages that also become the thread's last error, escaped chunk identifiers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/last_error.h"

typedef enum
{
	SOUND_PCM_U8, // unsigned 8-bit, 128 is zero
	SOUND_PCM_S8, // signed integers of 1 to 4 bytes
	SOUND_PCM_S16,
	SOUND_PCM_S24,
	SOUND_PCM_S32,
	SOUND_PCM_F32, // IEEE floats
	SOUND_PCM_F64,
} sound_pcm_kind_t;

// Bytes of one sample of the kind.
int sound_pcm_bytes(sound_pcm_kind_t kind);
// The signed integer kind of b bytes (1 to 4).
sound_pcm_kind_t sound_pcm_int_kind(int b);
// Decodes count samples from src into dst; integers are scaled by 2^(1 - 8 * bytes).
void sound_decode_pcm(const uint8_t *src, float *dst, size_t count, sound_pcm_kind_t kind, int big_endian);
// The same, a byte at a time (slow; the reference for sound_decode_pcm, which gives the same bits).
void sound_decode_pcm_bytewise(const uint8_t *src, float *dst, size_t count, sound_pcm_kind_t kind, int big_endian);

// Prints a reader's message ("In fn(): what") on stderr and leaves its words ("What"), without the final newline,
// as the thread's last error of class cls.
void sound_read_report(vn_error_class_t cls, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The 4 bytes of a chunk identifier as text fit for a terminal: bytes outside ' ' to '~', and '"' and '\\',
// become \xNN. Returns buf.
const char *sound_chunk_id_text(const uint8_t *id, char buf[17]);

// load_raw_file, leaving the last error (file not found, or not readable) when it gives NULL.
uint8_t *sound_load_raw_file(const char *path, size_t *size);

typedef float *(*sound_mem_reader_t)(const uint8_t *data, size_t size, size_t *frames, int *channels, int *samplerate);
// Loads the whole file and decodes it with a reader from memory; NULL (frames 0) when it cannot be read.
float *load_sound_file_with(const char *path, sound_mem_reader_t reader, size_t *frames, int *channels,
                            int *samplerate);

// The bytes of a sound file, whole in memory (mem) or read from fd a piece at a time.
typedef struct
{
	const uint8_t *mem; // NULL: read fd
	int fd;
	size_t size;
	uint8_t buf[64];
} sound_src_t;

// len (at most 64) bytes at pos, or NULL when they pass the size or cannot be read; valid until the next call.
const uint8_t *sound_src_at(sound_src_t *src, size_t pos, size_t len);
// pread until len bytes are read, the file ends or an error; the bytes read.
size_t sound_pread_full(int fd, uint8_t *buf, size_t len, uint64_t at);

// n frames of chan samples from byte pos of src on, decoded and reduced by mode (-1 keeps every channel) a block at
// a time into a new array, so that neither the file nor every channel is held whole; *out_ch gets the output's
// channel count. The array is asked of the memory rule before anything is read. NULL after a message naming fn
// (path in a read error) when there are no frames, no room for them or the file cannot be read.
float *sound_pcm_read_frames(sound_src_t *src, size_t pos, size_t n, int chan, sound_pcm_kind_t kind, int big_endian,
                             int mode, int *out_ch, const char *fn, const char *path);

// A reader of the sound at src, reducing its channels by mode (-1 keeps every channel); path names it in messages.
typedef float *(*sound_src_reader_t)(sound_src_t *src, size_t *frames, int *channels, int *samplerate, int mode,
                                     const char *path);
// A regular file read through reader a piece at a time; anything else (a pipe, a device, a path that cannot be
// opened, a file too short for a header) read whole with whole, which says why it cannot be, and then reduced by mode.
float *sound_read_file(const char *path, sound_src_reader_t reader, sound_mem_reader_t whole, size_t *frames,
                       int *channels, int *samplerate, int mode);
// "File '%s' couldn't be read." on stderr and as the last error (VN_ERR_IO).
void sound_report_unreadable(const char *path);

// Reports the last error that a refused or failed allocation left ("In fn(): " before its words), keeping its class.
void sound_report_alloc_failure(const char *fn);

// A block for decoded samples that are about to be written whole: a large one is 2 MiB-aligned and marked for
// transparent huge pages, so that first touching it takes a fault per 2 MiB rather than per 4 KiB. Not zeroed;
// free() releases it; NULL when it would pass what this process has left or memory runs out, the last error saying
// so (room_malloc's words).
void *sound_alloc_samples(size_t bytes);
