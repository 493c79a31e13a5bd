// Image and sound files of the document.
#include "app/commands/doc_files.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/document/layers.h"
#include "app/commands/controls.h"
#include "app/commands/config.h"
#include "app/engine/live_output.h"
#include "app/document/front_end.h"
#include "app/commands/os.h"
#include "app/engine/analysis_cost.h" // resample_bytes_beside
#include "app/engine/fftf.h"
#include "app/engine/sound.h"
#include "app/engine/synthesis.h"
#include "vantorlib/core/bytes_text.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/files/paths.h"
#include "vantorlib/files/sound_read.h"
#include "vantorlib/files/sound_write.h"
#include "vantorlib/graphics/image_decode.h"
#include "vantorlib/graphics/image_stb.h"
#include "vantorlib/graphics/image_write.h"
#include "vantorlib/text/string_print.h"

// The bound must match the number of entries: a larger one would leave null pointers at the end,
// which file_type's loop would pass to strcmp.
static const char *const image_ext[29] = {"bmp",  "cut", "dds", "doom", "exr", "hdr", "gif", "ico", "jp2", "jpg",
                                          "jpeg", "lbm", "mdl", "mng",  "pal", "pbm", "pcd", "pcx", "pgm", "pic",
                                          "png",  "ppm", "psd", "psp",  "raw", "sgi", "tga", "tif", "tiff"};

// Sorts by exclusion: a path without an extension counts as an image, and an extension that is
// neither listed nor "gqa" as a sound, so "notes.txt" gives FILE_TYPE_SOUND.
int file_type(const char *path)
{
	if (path == NULL) return FILE_TYPE_NONE;
	char ext[VN_PATH_MAX];
	if (extract_file_extension(path, ext) == NULL || ext[0] == 0) return FILE_TYPE_IMAGE;
	for (const char *e : image_ext)
		if (strcmp(ext, e) == 0) return FILE_TYPE_IMAGE;
	if (strcmp(ext, "gqa") == 0) return FILE_TYPE_GQA;
	return FILE_TYPE_SOUND;
}

// Returns a block the caller frees, with one byte a pixel when grey is set and four otherwise. On
// failure it returns NULL and both sizes are 0.
uint8_t *load_image_gq(const char *path, int *width, int *height, int grey)
{
	*width = *height = 0;
	raster_t r = load_image_lib(NULL, path, RASTER_MODE_SRGB);
	if (r.srgb == NULL || r.dim.x < 1 || r.dim.y < 1)
	{
		free_raster(&r);
		return NULL;
	}
	const size_t n = (size_t)r.dim.x * (size_t)r.dim.y;
	*width = r.dim.x;
	*height = r.dim.y;
	// Colours marked as borrowed are not the raster's to give away, so they go through the copy
	// below, as does a grey result, which needs a smaller block.
	if (!grey && (r.borrowed & RASTER_MODE_SRGB) == 0)
	{
		// the decoded colours are the result: taken over, not copied
		uint8_t *out = (uint8_t *)r.srgb;
		// Cleared before free_raster, which would otherwise release the block being returned.
		r.srgb = NULL;
		free_raster(&r);
		return out;
	}
	uint8_t *out = (uint8_t *)room_malloc(grey ? n : n * 4, "The image's colours");
	if (out == NULL)
	{
		*width = *height = 0;
		room_said();
		free_raster(&r);
		return NULL;
	}
	if (grey)
		for (size_t i = 0; i < n; i++) out[i] = (uint8_t)((r.srgb[i].r + r.srgb[i].g + r.srgb[i].b) / 3);
	else
		memcpy(out, r.srgb, n * 4);
	free_raster(&r);
	return out;
}

float **rgb_to_float(const uint8_t *pixels, int width, int height)
{
	if (pixels == NULL || width < 1 || height < 1) return NULL;
	float **im = (float **)room_calloc_2d_contig((size_t)height, (size_t)width, sizeof(float), "The image");
	if (im == NULL)
	{
		room_said();
		return NULL;
	}
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
		{
			const uint8_t *p = &pixels[((size_t)y * width + x) * 4];
			// 765 is 3 * 255, so the result is the mean of the three channels on a scale of 0 to
			// 1, with the fourth byte ignored: (255, 128, 0) gives 383 / 765, about 0.501.
			im[y][x] = (float)(((double)p[0] + p[1] + p[2]) / 765.);
		}
	return im;
}

float **float_1d_to_float_2d(float *data, xyi_t size)
{
	if (data == NULL || size.x < 1 || size.y < 1) return NULL;
	return (float **)array_1d_to_2d_contig(data, (size_t)size.y, (size_t)size.x * sizeof(float));
}

// Channels brought to a sum of about 255
static void spread_to_255(uint8_t *p)
{
	// The sum must be above 0, which both callers test first. Rounding each channel by itself can
	// miss 255 slightly: (100, 50, 50) becomes (128, 64, 64), a sum of 256.
	const int s = p[0] + p[1] + p[2];
	for (int c = 0; c < 3; c++) p[c] = (uint8_t)(255. * p[c] / s + 0.5);
}

// Works in place and leaves the fourth byte of each pixel as it was. Only the proportions between
// the channels survive, so a dark and a bright pixel of the same hue come out nearly alike.
void rgb_no_luminosity(uint8_t *pixels, int width, int height)
{
	if (pixels == NULL || width < 1 || height < 1) return;
	const size_t n = (size_t)width * height;
	for (size_t i = 0; i < n; i++)
	{
		uint8_t *p = &pixels[i * 4];
		const int s = p[0] + p[1] + p[2];
		if (s > 31)
		{
			spread_to_255(p);
			continue;
		}
		// Too dark to carry a hue: the inverted channels are spread to a sum of 510
		const int d = 765 - s;
		// With s at most 31, d is at least 734 and the divisions never meet zero. A black pixel
		// has d = 765 and gets 255 * 510 / 765 = 170 in each inverted channel, which turns back
		// into 85, a neutral grey.
		const int g = (255 - p[0]) * 510 / d;
		const int c1 = g >= 256 ? (g - 255) >> 1 : 0;
		const int l = (255 - p[1]) * 510 / d + c1;
		const int c2 = l >= 256 ? (l - 255) >> 1 : 0;
		const int o = (255 - p[2]) * 510 / d + c1 + c2;
		int inv[3];
		if (o < 256)
		{
			inv[0] = (g < 255 ? g : 255) + c2;
			inv[1] = l < 255 ? l : 255;
			inv[2] = o;
		}
		else
		{
			const int e = (o - 255) >> 1;
			const int before[3] = {(g < 255 ? g : 255) + c2, l < 255 ? l : 255, o};
			inv[0] = before[0] + e;
			inv[1] = before[1] + e;
			inv[2] = 255;
			wrfprintf(stdout, "%3d %3d %3d -> ", before[0], before[1], before[2]);
			wrfprintf(stdout, "%3d %3d %3d\n", inv[0], inv[1], inv[2]);
		}
		for (int c = 0; c < 3; c++) p[c] = (uint8_t)(255 - inv[c]);
		if (p[0] + p[1] + p[2] > 0) spread_to_255(p);
	}
}

// Scales by the largest magnitude, so signs are kept: with peak 1 and an extreme of -4 the ratio
// is 0.25 and that value becomes -1. An all-zero image takes ratio 0, which avoids a division by
// zero.
void normi(float **image, int width, int height, float peak)
{
	if (image == NULL || width < 1 || height < 1) return;
	float m = 0.f;
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++) m = fmaxf(m, fabsf(image[y][x]));
	const float ratio = m > 0.f ? peak / m : 0.f;
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++) image[y][x] *= ratio;
}

// resample_fft; with keep, samples and *count are left as they were where no result comes
static float *resample_fft_kept(float *samples, size_t *count, int a, int b, bool keep)
{
	// the input given up: freed, unless kept
	auto give_up = [&]()
	{
		if (keep) return;
		free(samples);
		if (count) *count = 0;
	};
	if (count == NULL || samples == NULL || a <= 0 || b <= 0 || *count == 0)
	{
		give_up();
		return NULL;
	}
	// Durations in double precision, sizes in 64 bits: the tail of long sounds must not be lost
	const double d = (double)*count / a;
	// Rounding up to whole seconds gives both transforms the same duration, so bin k is the same
	// frequency in each. 100000 samples from 48000 to 44100 Hz last 2.083 s, taken as 3 s: n =
	// 144000 and m = 132300.
	const double secs = ceil(d);
	const int64_t n = (int64_t)a * (int64_t)secs;
	const int64_t m = (int64_t)(secs * b);
	// fftf takes int lengths, so both are checked in 64 bits before anything is allocated or cast.
	if (n > INT_MAX || m > INT_MAX || m < 1)
	{
		wrfprintf(stderr, "In resample_fft(): %zu samples are too many to resample at once\n", *count);
		give_up();
		return NULL;
	}
	// The zeroed block supplies the silence between the last sample and the end of the padded
	// duration.
	float *in = (float *)room_calloc((size_t)n, sizeof(float), "In resample_fft(): the samples in");
	float *out = in ? (float *)room_calloc((size_t)m, sizeof(float), "In resample_fft(): the samples out") : NULL;
	if (in == NULL || out == NULL)
	{
		room_said();
		free(in);
		free(out);
		give_up();
		return NULL;
	}
	memcpy(in, samples, *count * sizeof(float));
	// Freeing the input here lowers the peak memory during the transforms. The pointer is cleared
	// so that a later give_up frees nothing twice yet still sets the count to 0.
	if (!keep)
	{
		free(samples);
		samples = NULL;
	}
	if (fftf(in, in, (int)n, 0) != 0)
	{
		free(in);
		free(out);
		give_up();
		return NULL;
	}

	if (b < a)
	{
		const int64_t h = m / 2;
		// The two parts of frequency k lie at k and at length - k, so the low frequencies are
		// taken from both ends of the spectrum and those above the new half rate are dropped.
		memcpy(out, in, (size_t)h * sizeof(float));
		memcpy(&out[m - h], &in[n - h], (size_t)h * sizeof(float));
		// Both parts of a frequency get the same weight, which leaves its phase alone. Whenever
		// the loop runs k is at least 1, so out[m - k] stays inside the block.
		for (int64_t k = (int64_t)nearbyint(0.46 * m); k < h; k++)
		{
			const float w = (float)(0.5 + 0.5 * cos(((double)k / m - 0.46) / 0.04));
			out[k] *= w;
			out[m - k] *= w;
		}
	}
	else
	{
		const int64_t h = n / 2;
		// The bins between the two copied ends keep the zeros of room_calloc: a higher rate adds
		// no frequencies.
		memcpy(out, in, (size_t)h * sizeof(float));
		memcpy(&out[m - h], &in[n - h], (size_t)h * sizeof(float));
	}
	free(in);
	if (fftf(out, out, (int)m, 1) != 0)
	{
		free(out);
		give_up();
		return NULL;
	}

	// The length comes from the unrounded duration, which cuts the padding off again: 91875 of the
	// 132300 samples in the example above.
	int64_t len = (int64_t)nearbyint(d * b);
	if (len > m) len = m;
	if (len < 1)
	{
		free(out);
		give_up();
		return NULL;
	}
	*count = (size_t)len;
	// Every failure has returned by now, so a kept input is given up only once its replacement
	// exists.
	if (keep) free(samples);
	float *cut = (float *)realloc(out, (size_t)len * sizeof(float));
	// If realloc cannot shrink the block, the old one is still valid and is returned with its
	// unused tail.
	return cut ? cut : out;
}

// Consumes samples whether or not it succeeds: the caller must use only the returned pointer
// afterwards, and finds *count at 0 after a failure.
float *resample_fft(float *samples, size_t *count, int a, int b)
{
	return resample_fft_kept(samples, count, a, b, false);
}

// On NULL the caller still owns samples and *count is unchanged. The price is that the input stays
// in memory beside both transform blocks.
float *resample_fft_or_keep(float *samples, size_t *count, int a, int b)
{
	return resample_fft_kept(samples, count, a, b, true);
}

// Samples resample_fft's transforms take for count samples at rate a to rate b: n in, m out (0 for bad rates).
static void resample_lengths(int64_t count, int a, int b, int64_t *n, int64_t *m)
{
	*n = *m = 0;
	if (a <= 0 || b <= 0 || count <= 0) return;
	// Must round as resample_fft_kept does, or the estimates would describe other transforms than
	// those run. Even a single sample counts as a whole second.
	const double secs = ceil((double)count / a);
	*n = (int64_t)((double)a * secs);
	*m = (int64_t)(secs * b);
}

// resample_size_ok without its memory: the rates and the lengths. bytes receives the resampler's beside its input, and
// n and m (when given) its transforms' lengths.
static int resample_rates_ok(int64_t count, int a, int b, const char *what, double *bytes, int64_t *n_in = NULL,
                             int64_t *m_out = NULL)
{
	*bytes = 0.;
	if (a < 1)
	{
		wrfprintf(stderr, "%s: a sample rate of %d Hz is not a rate sounds can be read at\n", what, a);
		vn_set_last_error(VN_ERR_UNSUPPORTED, "A sample rate of %d Hz is not a rate.", a);
		return 0;
	}
	if (b < SOUND_RATE_MIN || b > SOUND_RATE_MAX)
	{
		wrfprintf(stderr, "%s: a sample rate of %d Hz is outside the %d to %d Hz that sounds are played at\n",
		          what, b, SOUND_RATE_MIN, SOUND_RATE_MAX);
		vn_set_last_error(VN_ERR_UNSUPPORTED, "A sample rate of %d Hz is outside the %d to %d Hz served.", b,
		                  SOUND_RATE_MIN, SOUND_RATE_MAX);
		return 0;
	}
	int64_t n = 0, m = 0;
	// The lengths and bytes are handed out before the size test, so they are filled in even when
	// the sound is then refused as too long; refused rates leave bytes at 0.
	resample_lengths(count, a, b, &n, &m);
	*bytes = resample_bytes_beside(n, m);
	if (n_in) *n_in = n;
	if (m_out) *m_out = m;
	const double out_n = (double)count * b / a;
	// The result must fit the longest sound allowed, and the padded transforms, which can be
	// longer than the result, must fit fftf's int lengths.
	if (out_n > SND_MAX_LEN || n > INT_MAX || m > INT_MAX)
	{
		wrfprintf(stderr, "%s: %lld samples would become %.0f at %d Hz, too many to resample; not applied\n",
		          what, (long long)count, out_n, b);
		vn_set_last_error(VN_ERR_TOO_LARGE, "%lld samples at %d Hz are too many to resample.", (long long)count,
		                  a);
		return 0;
	}
	return 1;
}

// Checks the rates and lengths first and the memory last. Each refusal both logs a message and
// sets the last error, so callers only need to pass the 0 on.
int resample_size_ok(int64_t count, int a, int b, const char *what)
{
	double bytes = 0.;
	if (!resample_rates_ok(count, a, b, what, &bytes)) return 0;
	char need[32], left[32];
	if (memory_fits_else_said(bytes, need, left, sizeof need)) return 1;
	wrfprintf(
	    stderr,
	    "%s: %lld samples would become %.0f at %d Hz (%s to resample), more than the %s of memory this process "
	    "has left; not applied\n",
	    what, (long long)count, (double)count * b / a, b, need, left);
	vn_set_last_error(VN_ERR_TOO_LARGE,
	                  "%lld samples at %d Hz would take %s to resample, more than the %s of memory left.",
	                  (long long)count, a, need, left);
	return 0;
}

float *load_sound_and_resample(const char *path, size_t *count)
{
	return load_sound_and_resample_checked(path, count, NULL, NULL, NULL);
}

// The callback fits sees the decoded size and the resampler's cost before any resampling starts.
// *refused is 1 only when a check turned the sound down; an unreadable file or a failed resampling
// also returns NULL but leaves it at 0.
float *load_sound_and_resample_checked(const char *path, size_t *count,
                                       int (*fits)(const sound_decoded_t *d, void *ctx), void *ctx, int *refused)
{
	*count = 0;
	if (refused) *refused = 0;
	size_t frames = 0;
	int channels = 0, rate = 0;
	// Packs the two channel switches into bits, left as 1 and right as 2, so both switched on give
	// 3.
	const int mode = 2 * (key[KEY_RIGHT_CHANNEL].load() != 0) + (key[KEY_LEFT_CHANNEL].load() != 0);
	float *s = load_sound_fl32_select_chan(path, &frames, &channels, &rate, mode);
	if (s == NULL || frames == 0 || rate <= 0)
	{
		free(s);
		return NULL;
	}
	// Both channels kept: mixed, the document's sound being mono (in place: the block keeps its size)
	if (channels == 2)
		for (size_t i = 0; i < frames; i++) s[i] = 0.5f * (s[2 * i] + s[2 * i + 1]);
	*count = frames;
	// The byte count is that of the block as loaded: mixing in place does not shrink it, so 1000
	// stereo frames still take 8000 bytes.
	sound_decoded_t d = {(int64_t)frames, (double)frames * (channels == 2 ? 2 : 1) * sizeof(float), 0., 0, 0};
	auto refuse = [&]() -> float *
	{
		free(s);
		*count = 0;
		if (refused) *refused = 1;
		return NULL;
	};
	if (rate != SOUND_SAMPLERATE)
	{
		char what[VN_PATH_MAX + 8];
		snprintf(what, sizeof what, "'%s'", path);
		// the open's own estimate counts the resampler's memory when there is one
		const int ok = fits ? resample_rates_ok((int64_t)frames, rate, SOUND_SAMPLERATE, what, &d.resampler,
		                                        &d.resample_in, &d.resample_out)
		                    : resample_size_ok((int64_t)frames, rate, SOUND_SAMPLERATE, what);
		if (!ok) return refuse();
		// From here the count is the length after resampling: 96000 frames at 48000 Hz become
		// 88200 at 44100 Hz. The byte count still describes the block before it.
		d.count = (int64_t)nearbyint((double)frames / rate * SOUND_SAMPLERATE);
	}
	// Also asked when no resampling is needed; the resampler's bytes are then 0.
	if (fits && !fits(&d, ctx)) return refuse();
	if (rate == SOUND_SAMPLERATE) return s;
	return resample_fft(s, count, rate, SOUND_SAMPLERATE);
}

int image_save_supported(const char *path)
{
	char ext[VN_PATH_MAX];
	if (path == NULL || extract_file_extension(path, ext) == NULL) return 0;
	// An extension passes when it merely contains "tif", which covers "tiff"; the others must
	// match exactly. save_image_gq picks its TIFF branch by the same test, so the two must change
	// together.
	return strstr(ext, "tif") || !strcmp(ext, "png") || !strcmp(ext, "jpg") || !strcmp(ext, "jpeg") ||
	       !strcmp(ext, "bmp");
}

int sound_save_supported(const char *path)
{
	char ext[VN_PATH_MAX];
	if (path == NULL || extract_file_extension(path, ext) == NULL) return 0;
	for (const char *e : {"aif", "aiff", "aifc", "wav", "wave"})
		if (strcmp(ext, e) == 0) return 1;
	return 0;
}

int save_image_gq(float **image, int width, int height, const char *path)
{
	if (path == NULL) return 0;
	if (!image_save_supported(path))
	{
		wrfprintf(stderr, "Images can be saved as TIFF, PNG, JPEG or BMP only: '%s' was not written\n", path);
		return 0;
	}
	if (image == NULL || width < 1 || height < 1)
	{
		wrfprintf(stderr, "There is no image to save in '%s'\n", path);
		return 0;
	}
	// Starting at 0 means only positive values set the peak. An image without them gets scale 0
	// and is saved black.
	float peak = 0.f;
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
			if (image[y][x] > peak) peak = image[y][x];
	const float scale = peak > 0.f ? 1.f / peak : 0.f;
	const size_t n = (size_t)width * height;

	char ext[VN_PATH_MAX];
	extract_file_extension(path, ext);
	if (strstr(ext, "tif"))
	{
		// The TIFF branch needs one contiguous block, since the scaled values must not be written
		// back into the caller's image. It stores 32-bit values without the square root used for
		// the other formats.
		float *block = (float *)room_malloc(n * sizeof(float), "In save_image_gq(): the saved image");
		if (block == NULL)
		{
			room_said();
			return 0;
		}
		for (int y = 0; y < height; y++)
			for (int x = 0; x < width; x++) block[(size_t)y * width + x] = image[y][x] * scale;
		const int ok = save_image_tiff(path, block, xyi(width, height), 1, 1, 32);
		free(block);
		return ok;
	}

	// the grey of each pixel made as its row is written: no block of the whole picture for a PNG
	struct grey_rows_t
	{
		// Carries the state for grey_row, which captures nothing and reaches it through ctx.
		float **image;
		int width;
		float scale;
	} rows = {image, width, scale};
	auto grey_row = [](void *ctx, int y, srgb_t *px) -> const srgb_t *
	{
		const grey_rows_t *g = (const grey_rows_t *)ctx;
		for (int x = 0; x < g->width; x++)
		{
			const float v = g->image[y][x] * g->scale;
			// The square root brightens the dark greys: 0.25 becomes floor(127.5) = 127. Zero,
			// negative and NaN values fail the test and give black, and fminf holds a value that
			// rounding lifted above 1 at 255.
			const uint8_t b = v > 0.f ? (uint8_t)fminf(255.f, floorf(255.f * sqrtf(v))) : 0;
			px[x] = {b, b, b, 255};
		}
		return px;
	};
	return save_image_srgb_rows_libstb(path, 92, width, height, grey_row, &rows, 1);
}

int save_sound_gq(sound_t *s, const char *path)
{
	if (s == NULL || path == NULL) return 0;
	// Tested before rendering, so that a whole synthesis is not run for a file that cannot be
	// written.
	if (!sound_save_supported(path))
	{
		wrfprintf(stderr, "Sounds can be saved as WAV or AIFF only: '%s' was not written\n", path);
		return 0;
	}
	// The knobs when there are controls, else the settings the lines gave the sound state
	const synth_knobs_t k =
	    ctrl ? synth_knobs_from_controls() : synth_knobs_t{s->freq_min, s->freq_max, s->pps, s->logbase};
	return render_sound_file(s, &k, path);
}

// Clearing the pointer lets free_image run again on the same document without freeing a buffer
// twice.
static void free_2d_null(float ***a)
{
	if (*a) free_2d(*a, 1);
	*a = NULL;
}

void free_image(layered_image_t *doc, int all)
{
	if (doc == NULL) return;
	free(doc->colour);
	doc->colour = NULL;
	free(doc->display);
	doc->display = NULL;
	free_2d_null(&doc->image);
	free_2d_null(&doc->group_buf);
	free_2d_null(&doc->transposed);
	free_2d_null(&doc->undo);
	if (doc->layers) layer_undo_forget(doc);
	// Without all, the layers, their count and the selection stay as they are and only the buffers
	// above are gone.
	if (!all || doc->layers == NULL) return;
	// Called while the layers and their count still stand, before the loop releases the records.
	// The layers array itself is not freed here.
	if (doc->count > 0) layer_pixels_freed(doc);
	for (int i = 0; i < doc->count && i < DOC_MAX_LAYERS; i++) layer_record_free(doc, &doc->layers[i]);
	doc->selected = 0;
	doc->count = 0;
}

void save_sound_live(const char *path, int start, int mode)
{
	if (path == NULL)
	{
		// Without a path the call controls an output already set up, and mode means something else
		// than at the start: negative stops it, any other value goes to live_output_suspend.
		if (mode < 0)
			live_output_stop();
		else
			live_output_suspend(mode);
		return;
	}
	// A path with start at 0 does nothing.
	if (start) live_output_start(path, SOUND_SAMPLERATE, mode > 0);
}

// One channel file as mono samples at rate; NULL after a message.
static float *merge_channel(const char *path, int rate, size_t *frames, int *file_rate)
{
	int channels = 0;
	float *x = load_sound_fl32_select_chan(path, frames, &channels, file_rate, 0);
	if (x == NULL || *frames == 0 || *file_rate <= 0)
	{
		free(x);
		wrfprintf(stderr, "stereo_merge(): '%s' couldn't be read as a sound.\n", path);
		return NULL;
	}
	// A rate of 0 asks for the file's own rate, which the caller receives through file_rate.
	if (rate <= 0 || *file_rate == rate) return x;
	// resample_fft has already freed its input when it returns NULL, so the failure branch has
	// nothing to release.
	x = resample_fft(x, frames, *file_rate, rate);
	if (x == NULL)
	{
		wrfprintf(stderr, "stereo_merge(): '%s' couldn't be brought to %d Hz.\n", path, rate);
		return NULL;
	}
	const float g = (float)sqrt((double)rate / *file_rate); // resample_fft scales by sqrt(a / b)
	// From 48000 to 44100 Hz the resampler raises the level by about 1.043 and this gain of about
	// 0.959 undoes it; otherwise the right channel would be louder than the left.
	for (size_t i = 0; i < *frames; i++) x[i] *= g;
	return x;
}

int stereo_merge_files(const char *left, const char *right, const char *out)
{
	if (left == NULL || right == NULL || out == NULL) return 0;
	size_t nl = 0, nr = 0;
	int rate = 0, rate_r = 0;
	float *l = merge_channel(left, 0, &nl, &rate);
	if (l == NULL) return 0;
	// The left file sets the output rate, so it has to be loaded first; only the right one is ever
	// resampled.
	float *r = merge_channel(right, rate, &nr, &rate_r);
	if (r == NULL)
	{
		free(l);
		return 0;
	}
	const size_t n = nl > nr ? nl : nr;
	// Sized for the longer channel and zeroed, so the shorter one ends in silence. Frames are
	// interleaved, left at even and right at odd positions.
	float *st = (float *)calloc(n, 2 * sizeof(float));
	int ok = 0;
	if (st == NULL)
		wrfprintf(stderr, "stereo_merge(): not enough memory for %zu frames.\n", n);
	else
	{
		for (size_t i = 0; i < nl; i++) st[2 * i] = l[i];
		for (size_t i = 0; i < nr; i++) st[2 * i + 1] = r[i];
		ok = save_sound_fl32_file(out, st, n, 2, rate);
	}
	free(st);
	free(l);
	free(r);
	return ok;
}

void stereo_merge(void)
{
	static const char *filters = "Sound files\x01*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac;*.ogg;*.mp3\x01";
	char *left = open_file_dialog(filters);
	if (left == NULL) return;
	char *right = open_file_dialog(filters);
	// The literal is split in two because a hex escape takes every hex digit after it: joined up,
	// \x01 and the A of AIFF would be read as \x01A.
	char *out = right ? save_file_dialog("WAV files\x01*.wav\x01"
	                                     "AIFF files\x01*.aiff\x01")
	                  : NULL;
	// A cancelled dialog leaves its path NULL and skips the merge, while the frees below accept
	// NULL.
	if (out) stereo_merge_files(left, right, out);
	free(left);
	free(right);
	free(out);
}
