// The document's file conversions: classifying a path, decoded images and sounds turned into the document's float
// images and sample arrays, resampling a sound to the output rate, scaling an image to a peak, and saving the
// composite as an image or the document as a sound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/engine/layered_image.h"
#include "vantorlib/core/vector_types.h"

struct sound_t;

// Kinds of path.
enum
{
	FILE_TYPE_NONE = 0,
	FILE_TYPE_IMAGE = 1, // no extension, or one of the 29 image extensions
	FILE_TYPE_SOUND = 2, // any other extension
	FILE_TYPE_GQA = 3,   // a project file
};

// The kind of path by its lower-cased extension; 0 for NULL.
int file_type(const char *path);

// The file decoded into width x height 8-bit RGBA pixels (4 bytes a pixel, rows top down), or, with grey set, one
// byte a pixel, (R + G + B) / 3. NULL with a size of 0 when it cannot be decoded. The caller frees the result.
uint8_t *load_image_gq(const char *path, int *width, int *height, int grey);
// height rows of width values (R + G + B) / 765; NULL for a size below 1 or no pixels.
float **rgb_to_float(const uint8_t *pixels, int width, int height);
// Row pointers into contiguous data of size.x * size.y floats, which the result then owns; NULL for a size that
// is not positive or no data.
float **float_1d_to_float_2d(float *data, xyi_t size);
// Recolours RGBA pixels in place to keep hue and saturation and lose brightness; alpha unchanged.
void rgb_no_luminosity(uint8_t *pixels, int width, int height);
// Multiplies every value by peak / (largest magnitude), by 0 when every value is 0.
void normi(float **image, int width, int height, float peak);

// Resamples samples (*count of them) from rate a to rate b through one FFT of a whole number of seconds of input.
// samples is consumed; the result is a new array of round(*count / a * b) samples, scaled by sqrt(a / b). With no
// count the input is freed and NULL returned; with no samples, a rate not above 0, a count of 0 or a sound too long
// for one transform, the input is freed, *count set to 0 and NULL returned.
float *resample_fft(float *samples, size_t *count, int a, int b);
// As resample_fft, but samples stay the caller's, *count as it was, where no result comes (NULL: a bad rate, a sound
// too long, memory short); on success they are freed.
float *resample_fft_or_keep(float *samples, size_t *count, int a, int b);
// 1 when count samples at rate a may be resampled to rate b: a positive, b within SOUND_RATE_MIN ...
// SOUND_RATE_MAX, the result within SND_MAX_LEN, and the resampler's buffers within the memory this process has left
// (memory_room_fits). Else 0 after a message that begins with what.
int resample_size_ok(int64_t count, int a, int b, const char *what);
// The sound file decoded with the channel choice of key[62] and key[64] and brought to SOUND_SAMPLERATE; NULL with
// a count of 0 on failure. The rate and the resampled length are checked before resampling (resample_size_ok).
float *load_sound_and_resample(const char *path, size_t *count);
// A decoded sound as the open's check sees it before it is resampled.
typedef struct
{
	int64_t count;                     // its samples at SOUND_SAMPLERATE
	double decoded;                    // bytes of the decoded sound, held
	double resampler;                  // bytes the resampler will take beside it (0 at SOUND_SAMPLERATE)
	int64_t resample_in, resample_out; // the resampler's transform lengths (0 at SOUND_SAMPLERATE)
} sound_decoded_t;
// The same, with fits(d, ctx) asked before the sound is resampled: 0 refuses it (fits says why), fits then counting
// the resampler's memory, which is not checked apart. fits may be NULL. *refused (may be NULL) becomes 1 when the
// sound was refused for its rate or size, a message given, else 0.
float *load_sound_and_resample_checked(const char *path, size_t *count,
                                       int (*fits)(const sound_decoded_t *d, void *ctx), void *ctx, int *refused);

// 1 when save_image_gq can write this path's format (an extension containing "tif", or png, jpg, jpeg, bmp).
int image_save_supported(const char *path);
// 1 when the sound writer knows this path's extension (aif, aiff, aifc, wav, wave).
int sound_save_supported(const char *path);

// Saves a float image scaled to its peak: a one-channel 32-bit float TIFF for an extension containing "tif", else
// the grey levels floor(255 sqrt(v / peak)) as PNG, JPEG (quality 92) or BMP. 1 on success; 0 after a message,
// without writing anything, for an unknown extension, no image or a failed save.
int save_image_gq(float **image, int width, int height, const char *path);
// Renders the composite in the current synthesis mode (with the knobs, or the sound state's settings while there are
// no controls) and writes it as a mono 32-bit float WAV or AIFC at
// SOUND_SAMPLERATE. An unknown extension is refused first, with a message, and nothing is rendered. 1 or 0.
int save_sound_gq(sound_t *s, const char *path);

// Frees the document's colour, display, image, group_buf, transposed and undo buffers. With all set also every
// layer's data, orig and name (records zeroed) and sets selected and count to 0. orig_image is kept.
void free_image(layered_image_t *doc, int all);

// Writing the live output to a file while it plays (app/engine/live_output.h). With a path and start set a recording
// into path (a WAV) begins, mode 1 taking the output unnormalised (before the limiter and the clipping); with no path
// mode -1 ends a recording (start-up, quitting and shut-down ask for that), 1 suspends it and 0 resumes it.
void save_sound_live(const char *path, int start, int mode);
// Mixes two channel files (any decodable sound, mixed down to mono) into a stereo file at the left file's rate
// (the right one resampled to it), the shorter padded with silence; WAV or AIFC by out's extension. 1 or 0 after
// a message.
int stereo_merge_files(const char *left, const char *right, const char *out);
// "Mix Channel Files to Stereo...": asks for the left and the right channel files and the file to write.
void stereo_merge(void);
