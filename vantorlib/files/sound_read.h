// Sound file readers: WAV, AIFF/AIFC, FLAC, Ogg Vorbis and MP3 decoded into interleaved float frames, and the
// channel reductions applied while loading (mix to mono, left, right, stereo).
//
// Every reader returns a malloc'd array of frames * channels floats (nominally in [-1, 1]) or NULL after a
// message; the frame count is 0 on failure. Sizes read from a WAV or AIFF file are bounded by the file's own size
// before anything is allocated or read; FLAC, Ogg Vorbis and MP3 output, whose size a small file does not bound,
// is checked against sound_decode_limit() before each growth and refused beyond it. Every output is asked of the
// memory rule (room_fits) before it is taken, and reduced to the mode's channels as it is decoded: a file that would
// not fit is refused in words (VN_ERR_TOO_LARGE) before its samples are read, and neither a file nor all of its
// channels is held whole beside the output (Ogg Vorbis and MP3 files, much smaller than their sound, are read whole).
//
// Each message also becomes the calling thread's last error (vantorlib/core/last_error.h), with its class, so a
// caller can tell a user why a file did not open. A read that succeeds with a warning (a WAV or AIFF cut short
// inside its sound data, read up to the end of the file; frames announced but missing; damaged FLAC frames)
// returns the samples and leaves the warning as the last error, class VN_ERR_DAMAGED. A clean read leaves the last
// error as it was, so a caller clears it before reading.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// A loaded sound: interleaved frames.
typedef struct
{
	float *s;       // frames * chan samples
	size_t len;     // frame count
	size_t as;      // allocated frame count
	int chan;       // channel count
	int samplerate; // frames per second
} sound_sample_t;

// Channel modes of loading (the front-end passes key[64] * 2 + key[62]); any other value keeps every channel.
enum
{
	SOUND_CHAN_MIX = 0,   // mean of all channels, 1 channel
	SOUND_CHAN_LEFT = 1,  // channel 0
	SOUND_CHAN_RIGHT = 2, // channel min(2, c) - 1: the second, or the only one of a mono file
	SOUND_CHAN_STEREO = 3 // channels 0 and min(2, c) - 1
};

// Bytes of one output frame for a source of the given channel count.
typedef size_t (*sound_bytes_per_frame_func_t)(int channels);
// Converts frames source frames of channels channels into dst; returns the output channel count.
typedef int (*sound_convert_f32_func_t)(const float *src, float *dst, size_t frames, int channels);

size_t calc_bytes_per_sample_f32(int channels);        // 4 * channels
size_t calc_bytes_per_sample_f32_mono(int channels);   // 4
size_t calc_bytes_per_sample_f32_stereo(int channels); // 8

// The bytes-per-frame function and converter of a channel mode (copy for modes other than 0 to 3).
void sound_chan_mode_funcs(int mode, sound_bytes_per_frame_func_t *bytes_func, sound_convert_f32_func_t *convert);

// Float converters. The plain copy overwrites dst; mono, left and right write dst; stereo adds into dst.
int convert_samples_f32_to_f32(const float *src, float *dst, size_t frames, int channels);
int convert_samples_f32_to_f32_mono(const float *src, float *dst, size_t frames, int channels);
int convert_samples_f32_left_to_f32(const float *src, float *dst, size_t frames, int channels);
int convert_samples_f32_right_to_f32(const float *src, float *dst, size_t frames, int channels);
int convert_samples_f32_to_f32_stereo(const float *src, float *dst, size_t frames, int channels);
// Channel min(channels - 1, k) alone.
int convert_samples_f32_sel_chan_to_f32(const float *src, float *dst, size_t frames, int channels, int k);
// Frame i, channel j goes to dst[j * frames + i]; returns channels.
int convert_samples_f32_interleaved_to_f32_planar(const float *src, float *dst, size_t frames, int channels);

// 16-bit signed sources scaled by 1/32768. The plain one and stereo add into dst.
int convert_samples_i16_to_f32(const int16_t *src, float *dst, size_t frames, int channels);
int convert_samples_i16_to_f32_mono(const int16_t *src, float *dst, size_t frames, int channels);
int convert_samples_i16_left_to_f32(const int16_t *src, float *dst, size_t frames, int channels);
int convert_samples_i16_right_to_f32(const int16_t *src, float *dst, size_t frames, int channels);
int convert_samples_i16_to_f32_stereo(const int16_t *src, float *dst, size_t frames, int channels);
int convert_samples_i16_sel_chan_to_f32(const int16_t *src, float *dst, size_t frames, int channels, int k);

// 1 when mode keeps a source of that many channels as it is (no reduction to make).
int sound_chan_mode_is_identity(int mode, int channels);
// frames of *channels channels reduced by mode into a new array; *channels becomes the output's count. NULL
// after a message when it would not fit in the memory left or memory runs out (path is not named: the caller does).
float *sound_convert_chan_mode(const float *data, size_t frames, int *channels, int mode, const char *path);

// Decodes path by its lower-cased extension (aif aiff aifc wav wave flac fla ogg oga mp3) and reduces the
// channels by mode. NULL for any other extension (no message, but a VN_ERR_FORMAT last error) or a failed decode;
// frames is set to 0 first.
float *load_sound_fl32_select_chan(const char *path, size_t *frames, int *channels, int *samplerate, int mode);

// WAV: PCM of 1 to 32 bits, 32- and 64-bit float, and the extensible header with a PCM or float sub-format. A
// "data" size of 0xFFFFFFFF, or of 0 in a RIFF of size 0 or 0xFFFFFFFF (a recording streamed to a pipe), reads to the
// end of the file, unsaid.
float *load_sound_wav_mem(const uint8_t *data, size_t size, size_t *frames, int *channels, int *samplerate);
float *load_sound_wav_file(const char *path, size_t *frames, int *channels, int *samplerate);
// The WAV file read in blocks, each block's frames reduced by mode as in load_sound_fl32_select_chan (-1 keeps
// every channel); the same samples and messages as the file read whole and then reduced.
float *load_sound_wav_file_select_chan(const char *path, size_t *frames, int *channels, int *samplerate, int mode);
// AIFF (big-endian PCM) and AIFC ("NONE", "twos", "sowt", "in24", "in32", "fl32"/"FL32", "fl64"/"FL64", "raw ").
float *load_sound_aiff_mem(const uint8_t *data, size_t size, size_t *frames, int *channels, int *samplerate);
float *load_sound_aiff_file(const char *path, size_t *frames, int *channels, int *samplerate);
// The AIFF file read in blocks and reduced by mode, as load_sound_wav_file_select_chan.
float *load_sound_aiff_file_select_chan(const char *path, size_t *frames, int *channels, int *samplerate, int mode);

// FLAC, decoded from memory.
float *load_sound_flac_mem(const uint8_t *data, size_t size, size_t *frames, int *channels, int *samplerate);
float *load_sound_flac_file(const char *path, size_t *frames, int *channels, int *samplerate);
// The FLAC file read as the decoder asks and reduced by mode as it decodes, as load_sound_wav_file_select_chan.
float *load_sound_flac_file_select_chan(const char *path, size_t *frames, int *channels, int *samplerate, int mode);

// Ogg Vorbis, decoded with libvorbisfile and printing nothing: the frame count, -1 when the stream cannot be
// opened, -2 when memory runs out, -3 when the sound would exceed sound_decode_limit(), -4 when a stream without
// a declared length expands far beyond its size, -5 when its declared length is far beyond what its size can
// hold; *output gets the interleaved samples (NULL on failure). A stream that declares its length is allocated
// for it at once and cut there.
int64_t stb_vorbis_decode_memory_fl32(const uint8_t *data, int length, int *channels, int *samplerate, float **output);
float *load_sound_vorbis_file(const char *path, size_t *frames, int *channels, int *samplerate);
// The same, reduced by mode as it decodes.
float *load_sound_vorbis_file_select_chan(const char *path, size_t *frames, int *channels, int *samplerate, int mode);

// MP3: every frame decoded, converted by mode. Frames whose channel count differs from the first frame's are
// brought to the first frame's channel count (duplicated or mixed) before conversion.
float *load_full_mp3_float_select_chan(const char *path, size_t *frames, int *channels, int *samplerate, int mode);
float *load_full_mp3_fullarg(const char *path, size_t *frames, int *channels, int *samplerate,
                             sound_bytes_per_frame_func_t bytes_func, sound_convert_f32_func_t convert);
float *load_mp3_mem_fullarg(const uint8_t *data, size_t size, size_t *frames, int *channels, int *samplerate,
                            sound_bytes_per_frame_func_t bytes_func, sound_convert_f32_func_t convert);

// Largest decoded FLAC, Ogg Vorbis or MP3 output accepted, in bytes: sound_decode_limit_override when it is
// above 0, else the memory this process has left (memory_room_bytes), to which a growing output adds what it holds.
extern std::atomic<int64_t> sound_decode_limit_override;
int64_t sound_decode_limit(void);

// The record filled by load_sound_fl32_select_chan (as = len); zeroed on failure.
sound_sample_t load_sound_sample(const char *path, int mode);
// Interleaves two channels into a new stereo array; NULL when frames is 0 or an input is missing.
float *sound_join_channels(const float *left, const float *right, size_t frames);

// The IEEE 754 80-bit extended value at p (big-endian); n, when given, is advanced by 10. Fraction bits below the
// 52 a double holds are dropped.
double read_BE80_float_to_double(const uint8_t *p, size_t *n);
