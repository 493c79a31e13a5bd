// Sound file writers: interleaved float frames saved as 32-bit float WAV or AIFC ("fl32"), through the calling
// thread's I/O override.
//
// Each returns 1 when the whole file was written and closed, 0 when nothing was written (no samples, an unknown
// extension, values the format cannot hold) or when opening, a write or the close failed, after a message.
#pragma once

#include <cstddef>
#include <cstdint>

// By the lower-cased extension: "aif", "aiff", "aifc" as AIFC; "wav", "wave" as WAV; anything else writes nothing.
int save_sound_fl32_file(const char *path, const float *samples, size_t frames, int channels, int samplerate);
int save_sound_aiff_fl32_file(const char *path, const float *samples, size_t frames, int channels, int samplerate);
int save_sound_wav_fl32_file(const char *path, const float *samples, size_t frames, int channels, int samplerate);

// Puts count interleaved samples, from sample first on, into dst; 0 stops the write (the old file then stays).
typedef int (*sound_samples_fill_t)(float *dst, uint64_t first, size_t count, void *ctx);
// The same writers taking their samples from fill a block at a time, so that they need not be held whole.
int save_sound_fl32_file_from(const char *path, sound_samples_fill_t fill, void *ctx, size_t frames, int channels,
                              int samplerate);
int save_sound_aiff_fl32_file_from(const char *path, sound_samples_fill_t fill, void *ctx, size_t frames, int channels,
                                   int samplerate);
int save_sound_wav_fl32_file_from(const char *path, sound_samples_fill_t fill, void *ctx, size_t frames, int channels,
                                  int samplerate);

// x as an IEEE 754 80-bit extended value, big-endian, into 10 bytes at dst (zero gives ten zero bytes).
void double_to_BE80_float(uint8_t *dst, double x);
