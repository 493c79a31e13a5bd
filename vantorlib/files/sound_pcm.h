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

// A block for decoded samples that are about to be written whole: a large one is 2 MiB-aligned and marked for
// transparent huge pages, so that first touching it takes a fault per 2 MiB rather than per 4 KiB. Not zeroed;
// free() releases it; NULL when memory runs out.
void *sound_alloc_samples(size_t bytes);

// Decodes n frames of chan samples into a new float array; NULL after a message naming fn when there are no
// frames or no memory for them.
float *sound_pcm_decode_frames(const uint8_t *src, size_t n, int chan, sound_pcm_kind_t kind, int big_endian,
                               const char *fn);
