// Loading images and sounds into the loader slot, and their reception into the document.
// Index: Sizes and resolutions, Loading, Reception.
#include "app/commands/opening.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "app/document/doc_hooks.h"
#include "app/document/layers.h"
#include "app/commands/controls.h"
#include "app/commands/config.h"
#include "app/commands/doc_files.h"
#include "app/commands/interp_internal.h"
#include "app/commands/interpreter.h"
#include "app/commands/os.h"
#include "app/commands/quoted_args.h"
#include "app/commands/recording.h"
#include "app/document/front_end.h"
#include "app/engine/analysis.h"
#include "app/engine/analysis_cost.h"
#include "app/engine/sound.h"
#include "app/engine/synthesis.h"
#include "stb_image.h"
#include "vantorlib/core/bytes_text.h"
#include "vantorlib/core/last_error.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/room_alloc.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/core/timing.h"
#include "vantorlib/files/files.h"
#include "vantorlib/files/raw_file.h"
#include "vantorlib/graphics/blit_scale.h"
#include "vantorlib/graphics/fits_read.h"
#include "vantorlib/graphics/image_stb.h"
#include "vantorlib/graphics/tiff_read.h"
#include "vantorlib/text/string_print.h"

char input_audio_name[4096];

// ---- Sizes and resolutions ----

void print_analysis_commands(sound_t *s)
{
	if (s == NULL) return;
	const analysis_params_t *p = &s->anal_params;
	void *c = ctrl;
	doc_hooks.print_cmd_and_run(2, 0, s, c, NULL, "Analysis frequency range %g Hz - %g Hz", p->min_freq,
	                            p->max_freq);
	if (p->logbase != 2.f) doc_hooks.print_cmd_and_run(2, 0, s, c, NULL, "Analysis frequency scale %g", p->logbase);
	doc_hooks.print_cmd_and_run(2, 0, s, c, NULL, "Analysis time resolution %g px/s", p->pps);
	doc_hooks.print_cmd_and_run(2, 0, s, c, NULL, "Analysis pitch resolution %g px/octave", p->bpo);
	doc_hooks.print_cmd_and_run(2, 0, s, c, NULL, "Analysis minimum pitch resolution %g px/octave",
	                            key[KEY_CONST_TIME_RES].load() ? 0.f : p->min_bpo);
	doc_hooks.print_cmd_and_run(2, 0, s, c, NULL, "Analysis transition time resolution %g px/s", p->transition_pps);
	if (key[KEY_LEFT_CHANNEL].load()) doc_hooks.print_cmd_and_run(2, 0, s, c, NULL, "Analysis left channel only");
	if (key[KEY_RIGHT_CHANNEL].load()) doc_hooks.print_cmd_and_run(2, 0, s, c, NULL, "Analysis right channel only");
}

int calc_height_from_bpo(float bpo, float min_freq, float max_freq)
{
	if (!(bpo > 0.f) || !(min_freq > 0.f) || !(min_freq < max_freq)) return 1;
	const double octaves = log2((double)max_freq / min_freq);
	if (!(octaves > 0.)) return 1;
	const double h = nearbyint(bpo * octaves + 1.);
	return h > (double)INT32_MAX ? INT32_MAX : (int)h;
}

int calc_height_from_bpo_values(float bpo, float min_freq, float max_freq)
{
	return calc_height_from_bpo(bpo, min_freq, max_freq);
}

float calc_bpo_from_height_values(int height, float min_freq, float max_freq)
{
	if (height < 2 || !(min_freq > 0.f) || !(min_freq < max_freq)) return 0.f;
	const double octaves = log2((double)max_freq / min_freq);
	if (!(octaves > 0.)) return 0.f;
	return (float)((height - 1) / octaves);
}

float calc_bpo_from_height(void *unused, int height, float min_freq, float max_freq)
{
	return calc_bpo_from_height_values(height, min_freq, max_freq);
}

int calc_width_from_duration(double seconds, float pps) { return (int)nearbyint(seconds * pps + 1.); }

float calc_duration_from_width(void *unused, int width, float pps) { return (float)((width - 1) / (double)pps); }

// Pixel of an array of row pointers
static float *get_pixel_address_2d(void *buffer, xyi_t dim, xyi_t pos, int channels)
{
	return &((float **)buffer)[pos.y][(size_t)pos.x * channels];
}

void scale_to_layer(float **dst, xyi_t dst_size, float **src, xyi_t src_size, xyi_t modes)
{
	if (dst == NULL || src == NULL || dst_size.x < 1 || dst_size.y < 1 || src_size.x < 1 || src_size.y < 1) return;
	auto axis = [](int d, int s, int fit) -> double
	{
		if (!fit) return 1.;
		return s > 1 ? (double)(d - 1) / (s - 1) : (double)d / s;
	};
	const xy_t scale = {axis(dst_size.x, src_size.x, modes.x == 1), axis(dst_size.y, src_size.y, modes.y == 1)};
	blit_scale_float(dst, dst_size, src, src_size, 1, get_pixel_address_2d, scale, xy_t{0., 0.});
}

char *resolve_open_path(const char *path, char *result, const char *folder)
{
	if (path == NULL || path[0] == 0 || result == NULL) return NULL;
	// a relative path is the folder's first (a command file's: its subfolders kept), whatever the working folder
	if (path[0] != '/' && folder && folder[0] && strlen(folder) + strlen(path) + 1 < VN_PATH_MAX &&
	    append_name_to_path(result, folder, path) && check_file_is_readable(result))
		return result;
	if (strlen(path) < VN_PATH_MAX && check_file_is_readable(path))
	{
		snprintf(result, VN_PATH_MAX, "%s", path);
		return result;
	}
	const char *name = get_filename_from_path(path);
	if (folder == NULL || name == NULL || append_name_to_path(result, folder, name) == NULL ||
	    !check_file_is_readable(result))
		result[0] = 0;
	return result;
}

// ---- Loading ----

// Frees the results and empties the slot, its thread handle aside.
static void loader_reset(file_loader_t *l)
{
	if (l->image) free_2d(l->image, 1);
	free(l->samples);
	free(l->rgba);
	l->done = 0;
	l->is_import = l->h_mode = l->v_mode = l->doc_layers = 0;
	l->params = analysis_params_t{};
	l->image = NULL;
	l->keep_original = 0;
	l->samples = NULL;
	l->rgba = NULL;
	l->target_size = l->source_size = xyi(0, 0);
	l->rescale = l->rescale_height = 0;
	l->sample_count = 0;
	l->path[0] = 0;
}

void file_loader_clear(file_loader_t *l)
{
	if (l == NULL) return;
	vn_thread_join_and_null(&l->thread);
	loader_reset(l);
}

void file_loader_cancel(file_loader_t *l)
{
	if (l == NULL) return;
	const int running = l->thread != 0;
	if (running) anal_stop.store(1);
	file_loader_clear(l);
	if (running) anal_stop.store(0);
}

int file_loader_stop(file_loader_t *l, double seconds)
{
	if (l == NULL) return 1;
	if (l->thread == 0) return 1;
	anal_stop.store(1);
	const double end = get_time_hr() + seconds;
	while (l->running.load() && get_time_hr() < end) sleep_ms(2);
	if (l->running.load()) return 0;
	file_loader_clear(l);
	anal_stop.store(0);
	return 1;
}

// 1 when an image of w x h may be loaded, else 0 after a message.
static int load_size_ok(int64_t w, int64_t h, const char *path)
{
	if (w >= 1 && h >= 1 && w <= DOC_MAX_SIDE && h <= DOC_MAX_SIDE && w * h <= DOC_MAX_PIXELS) return 1;
	if (w < 1 || h < 1)
		wrfprintf(stderr, "'%s' would give an empty image (%lld x %lld pixels): it was not opened\n", path,
		          (long long)w, (long long)h);
	else
		wrfprintf(stderr, "'%s' would give an image of %lld x %lld pixels, which is too large to open\n", path,
		          (long long)w, (long long)h);
	return 0;
}

// An import's size on an axis: the loaded one (mode 0), the larger (2), else the document's (1).
static int settle_axis(int mode, int target, int loaded)
{
	if (mode == 0) return loaded;
	if (mode == 2) return target > loaded ? target : loaded;
	return target;
}

// The document an import of l goes into, the image brought to l's target size for an image of w x h.
static open_import_t import_of(const file_loader_t *l, int64_t w, int64_t h)
{
	const int64_t dw = l->target_size.x, dh = l->target_size.y;
	const bool empty = dw < 1 || dh < 1;
	open_import_t im;
	im.doc_w = empty ? 0 : dw, im.doc_h = empty ? 0 : dh;
	im.target_w = empty ? w : settle_axis(l->h_mode, (int)dw, (int)w);
	im.target_h = empty ? h : settle_axis(l->v_mode, (int)dh, (int)h);
	im.layers = l->doc_layers;
	return im;
}

// Bytes a load of an image of w x h (channels of bytes_per_channel bytes as its file has them) holds at its peak
// beside the process's idle size: its decoding, then an open's document and the save of its picture, or what an
// import adds to the document it goes into.
static double load_bytes(const file_loader_t *l, int64_t w, int64_t h, int channels, int bytes_per_channel)
{
	if (!l->is_import) return image_open_bytes(w, h, channels, bytes_per_channel, NULL);
	const open_import_t im = import_of(l, w, h);
	return image_open_bytes(w, h, channels, bytes_per_channel, &im);
}

// 1 when a load of an image of w x h (within the size limits) fits in memory, else 0 after a message.
static int load_memory_ok(const file_loader_t *l, int64_t w, int64_t h, int channels, int bytes_per_channel)
{
	const double bytes = load_bytes(l, w, h, channels, bytes_per_channel);
	open_estimate_said(l->path, bytes);
	char need[32], left[32];
	if (memory_fits_else_said(bytes, need, left, sizeof need)) return 1;
	wrfprintf(stderr,
	          "'%s' would make a document of %lld x %lld pixels taking %s, more than the %s of memory this process "
	          "has left: it was not opened\n",
	          l->path, (long long)w, (long long)h, need, left);
	vn_set_last_error(VN_ERR_TOO_LARGE,
	                  "A document of %lld x %lld pixels would take %s, more than the memory this process has left.",
	                  (long long)w, (long long)h, need);
	return 0;
}

// The width and height an image file declares, with its channels and their bytes, read from its header before
// anything is decoded; 0 when the header does not tell (the decoded size is checked then).
static int image_header_size(const char *path, int64_t *w, int64_t *h, int *channels, int *bytes_per_channel)
{
	int x = 0, y = 0, comp = 0;
	if (stbi_info(path, &x, &y, &comp))
	{
		*channels = comp;
		*bytes_per_channel = stbi_is_16_bit(path) ? 2 : 1;
		uint8_t head[2] = {0, 0};
		FILE *f = y < 0 ? fopen(path, "rb") : NULL;
		const size_t n = f ? fread(head, 1, sizeof head, f) : 0;
		if (f) fclose(f);
		*w = x;
		*h = stb_header_rows(head, n, y);
		return 1;
	}
	size_t size = 0;
	uint8_t *data = load_raw_file(path, &size);
	int ok = 0;
	tiff_info_t info;
	if (data && is_file_tiff_mem(data, size) && load_tiff_info(&info, data, size))
	{
		*w = info.width;
		*h = info.height;
		*channels = (int)std::clamp<uint32_t>(info.samples_per_pixel, 1, 4);
		*bytes_per_channel = 4; // decoded to floats
		ok = 1;
	}
	free(data);
	return ok;
}

// What the file is when it could not be read as a sound: an image of the FITS format, or nothing known.
static void say_not_a_sound(const char *path)
{
	char head[16] = "";
	FILE *f = fopen(path, "rb");
	const size_t n = f ? fread(head, 1, sizeof head, f) : 0;
	if (f) fclose(f);
	if (is_file_fts_mem((const uint8_t *)head, n))
	{
		wrfprintf(stderr, "'%s' is a FITS image, not a sound: it was not opened\n", path);
		vn_set_last_error(VN_ERR_UNSUPPORTED, "It is a FITS image, not a sound.");
	}
	else if (vn_last_error_class() == VN_ERR_NONE)
	{
		wrfprintf(stderr, "'%s' is not a sound that can be opened\n", path);
		vn_set_last_error(VN_ERR_FORMAT, "It is not a sound that can be opened.");
	}
	else
		wrfprintf(stderr, "'%s' could not be opened as a sound: %s\n", path, vn_last_error_text());
}

// The image width a sound of count samples at SOUND_SAMPLERATE gives at pps pixels a second, at most INT64_MAX.
static int64_t sound_image_width(int64_t count, double pps)
{
	const double w = (double)count * pps / SOUND_SAMPLERATE;
	return w >= 9.2e18 ? INT64_MAX : (w >= 0. ? (int64_t)w : 0);
}

// v rounded down to three significant digits.
static double floor_3_digits(double v)
{
	if (!(v > 0.) || !std::isfinite(v)) return 0.;
	const double unit = pow(10., floor(log10(v)) - 2.);
	return floor(v / unit) * unit;
}

// 1 when the w x height image of a sound of count samples at SOUND_SAMPLERATE (height within DOC_MAX_SIDE) is within
// a document's size limits, else 0 after a message naming the limit and the setting to lower: the pitch resolution
// when it lies further beyond its default (60) than the time resolution beyond its own (100), else the time
// resolution, with the most that fits.
static int sound_size_ok(const file_loader_t *l, int64_t count, int64_t w, int height)
{
	if (w <= DOC_MAX_SIDE && w * height <= DOC_MAX_PIXELS) return 1;
	const analysis_params_t *p = &l->params;
	const double seconds = (double)count / SOUND_SAMPLERATE, octaves = log2((double)p->max_freq / p->min_freq);
	char limit[96], change[128];
	double most_bpo = 0.;
	if (w > DOC_MAX_SIDE)
		snprintf(limit, sizeof limit, "more than the %lld columns a document may have",
		         (long long)DOC_MAX_SIDE);
	else
	{
		snprintf(limit, sizeof limit, "more than the %lld pixels a document may have",
		         (long long)DOC_MAX_PIXELS);
		if (p->bpo / 60. > p->pps / 100. && octaves > 0.)
			most_bpo = floor_3_digits((double)(DOC_MAX_PIXELS / w - 1) / octaves);
	}
	if (most_bpo > 0.)
		snprintf(change, sizeof change, "lower the pitch resolution (%g px/octave) to at most %g px/octave",
		         p->bpo, most_bpo);
	else
	{
		const int64_t columns = std::min(DOC_MAX_SIDE, DOC_MAX_PIXELS / height);
		snprintf(change, sizeof change, "lower the time resolution (%g px/s) to at most %g px/s", p->pps,
		         floor_3_digits((double)columns / seconds));
	}
	wrfprintf(stderr, "'%s' would give an image of %lld x %d pixels, which is too large to open: %s; %s\n", l->path,
	          (long long)w, height, limit, change);
	vn_set_last_error(VN_ERR_TOO_LARGE, "The image would be %lld x %d pixels, %s: %s.", (long long)w, height, limit,
	                  change);
	return 0;
}

// An open of a sound: its loader, the sample count whose open the check has accepted (-1 before), so that the
// open's cost is estimated once, and the decoded sound the check sees.
struct sound_check
{
	file_loader_t *l;
	int64_t accepted;
	sound_decoded_t decoded;
};

// 1 when a sound of count samples at SOUND_SAMPLERATE (decoded as c->decoded says) gives the loader an image within
// the size limits and its open fits in memory and time, else 0 after a message saying which of its measures is
// wrong.
static int sound_image_ok(sound_check *c, int64_t count)
{
	file_loader_t *l = c->l;
	const analysis_params_t *p = &l->params;
	const int height = calc_height_from_bpo(p->bpo, p->min_freq, p->max_freq);
	const int64_t w = sound_image_width(count, p->pps);
	if (w < 1)
	{
		wrfprintf(stderr,
		          "'%s' is too short to give an image: %lld sample%s at %d Hz make%s no column at %g pixels a "
		          "second\n",
		          l->path, (long long)count, plural_s((long long)count), SOUND_SAMPLERATE,
		          count == 1 ? "s" : "", p->pps);
		vn_set_last_error(VN_ERR_UNSUPPORTED, "The sound is too short to give an image (%lld sample%s).",
		                  (long long)count, plural_s((long long)count));
		return 0;
	}
	if (height < 1 || height > DOC_MAX_SIDE)
	{
		wrfprintf(
		    stderr,
		    "'%s' was not opened: %g pixels an octave from %g to %g Hz give %d rows, beyond the 1 to %lld "
		    "an image may have\n",
		    l->path, p->bpo, p->min_freq, p->max_freq, height, (long long)DOC_MAX_SIDE);
		vn_set_last_error(VN_ERR_UNSUPPORTED, "The pitch resolution gives %d rows, too many for an image.",
		                  height);
		return 0;
	}
	if (!sound_size_ok(l, count, w, height)) return 0;
	if (count == c->accepted || count > INT_MAX) return 1; // beyond an int: anal says so
	char what[VN_PATH_MAX + 40];
	snprintf(what, sizeof what, "'%s' was not opened: its analysis", l->path);
	const double rate = SOUND_SAMPLERATE;
	const open_import_t im = import_of(l, w, height);
	const open_sound_t o = {c->decoded.decoded,
	                        c->decoded.resample_in,
	                        c->decoded.resample_out,
	                        (int)count,
	                        SOUND_SAMPLERATE,
	                        height,
	                        (float)(p->max_freq / rate),
	                        (float)(p->pps / rate),
	                        (float)(p->min_freq / rate),
	                        p->bpo,
	                        p->min_bpo,
	                        p->transition_pps,
	                        p->logbase,
	                        l->is_import ? &im : NULL};
	if (!open_sound_affordable(&o, what)) return 0;
	c->accepted = count;
	return 1;
}

static int sound_image_fits(const sound_decoded_t *d, void *ctx)
{
	sound_check *c = (sound_check *)ctx;
	c->decoded = *d;
	return sound_image_ok(c, d->count);
}

static int load_sound_file(file_loader_t *l)
{
	analysis_params_t *p = &l->params;
	sanitize_analysis_params(p);
	size_t count = 0;
	int refused = 0;
	sound_check check = {l, -1, sound_decoded_t{0, 0., 0., 0, 0}};
	float *samples = load_sound_and_resample_checked(l->path, &count, sound_image_fits, &check, &refused);
	if (samples == NULL || count == 0 || count > (size_t)SND_MAX_LEN || anal_stop.load())
	{
		if (samples == NULL && !refused && !anal_stop.load()) say_not_a_sound(l->path);
		free(samples);
		return 0;
	}
	// the resampled length may differ from the one foreseen by a sample: the samples are then what is held
	check.decoded = sound_decoded_t{(int64_t)count, (double)count * sizeof(float), 0., 0, 0};
	if (!sound_image_ok(&check, (int64_t)count))
	{
		free(samples);
		return 0;
	}
	const int height = calc_height_from_bpo(p->bpo, p->min_freq, p->max_freq);
	const int64_t w64 = sound_image_width((int64_t)count, p->pps);
	int width = (int)w64;
	const double rate = SOUND_SAMPLERATE;
	float **image = anal_accepted(samples, (int)count, SOUND_SAMPLERATE, &width, height,
	                              (float)(p->max_freq / rate), (float)(p->pps / rate), (float)(p->min_freq / rate),
	                              p->bpo, p->min_bpo, p->transition_pps, p->logbase);
	if (image == NULL || width < 1)
	{
		if (image) free_2d(image, 1);
		free(samples);
		return 0;
	}
	normi(image, width, height, 1.f);
	l->image = image;
	l->source_size = xyi(width, height);
	// a file cut short opens as far as it goes, and that is said
	if (vn_last_error_class() == VN_ERR_DAMAGED)
		message_box_later(std::string("The sound ") + l->path +
		                      " is damaged and was opened as far as it could be read. " + vn_last_error_text(),
		                  "Open");
	if (l->is_import)
		free(samples);
	else
	{
		l->keep_original = 1; // reception copies it once, for the layer's original and the document's
		l->samples = samples;
		l->sample_count = count;
	}
	return 1;
}

static int load_image_file(file_loader_t *l)
{
	// The declared size is checked before the decoder allocates for it
	int64_t hw = 0, hh = 0;
	int channels = 4, bytes_per_channel = 1;
	if (image_header_size(l->path, &hw, &hh, &channels, &bytes_per_channel))
	{
		if (!load_size_ok(hw, hh, l->path) || !load_memory_ok(l, hw, hh, channels, bytes_per_channel)) return 0;
	}
	char ext[VN_PATH_MAX] = "";
	extract_file_extension(l->path, ext);
	if (strstr(ext, "tif"))
	{
		xyi_t dim = {0, 0};
		int channels = 1;
		float *px = load_tiff_file(l->path, &dim, &channels);
		if (px == NULL || channels != 1 || !load_size_ok(dim.x, dim.y, l->path))
		{
			free(px);
			return 0;
		}
		l->image = float_1d_to_float_2d(px, dim);
		if (l->image == NULL)
		{
			free(px);
			return 0;
		}
		l->source_size = dim;
		return 1;
	}
	int w = 0, h = 0;
	uint8_t *rgba = load_image_gq(l->path, &w, &h, 0);
	if (rgba == NULL || !load_size_ok(w, h, l->path))
	{
		free(rgba);
		return 0;
	}
	float **image = rgb_to_float(rgba, w, h);
	if (image == NULL)
	{
		free(rgba);
		return 0;
	}
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) image[y][x] *= image[y][x];
	l->image = image;
	l->source_size = xyi(w, h);
	if (l->is_import)
		free(rgba);
	else
	{
		rgb_no_luminosity(rgba, w, h);
		l->rgba = rgba;
	}
	return 1;
}

thread_local int load_last_outcome = -1;

static int load_file(file_loader_t *l);

int load_file_isolated_thread(file_loader_t *l)
{
	const int r = load_file(l);
	load_last_outcome = r == 0;
	return r;
}

static int load_file(file_loader_t *l)
{
	if (l == NULL) return -1;
	const int type = file_type(l->path);
	if (type == FILE_TYPE_GQA || type == FILE_TYPE_NONE) return -1;
	vn_clear_last_error(); // what this load says is what a failure shows
	if (const char *kind = file_kind_not_regular(l->path))
	{
		wrfprintf(stderr, "'%s' is %s, not a regular file, and is not read\n", l->path, kind);
		vn_set_last_error(VN_ERR_UNSUPPORTED, "It is %s, not a regular file.", kind);
		loader_reset(l);
		return -1;
	}
	if (!interp_on_main_thread()) vn_thread_set_priority_background(); // the main thread keeps its priority

	if (!(type == FILE_TYPE_SOUND ? load_sound_file(l) : load_image_file(l)))
	{
		loader_reset(l); // on the slot's own thread when load_file_caller started it: no join
		return -1;
	}
	if (l->is_import)
		l->target_size = xyi(settle_axis(l->h_mode, l->target_size.x, l->source_size.x),
		                     settle_axis(l->v_mode, l->target_size.y, l->source_size.y));
	else
		l->target_size = l->source_size;
	// An empty document takes the loaded size
	if (l->target_size.x < 1 || l->target_size.y < 1) l->target_size = l->source_size;
	if (!equal_xyi(l->target_size, l->source_size))
	{
		float **dst =
		    (float **)calloc_2d_contig((size_t)l->target_size.y, (size_t)l->target_size.x, sizeof(float));
		if (dst == NULL)
		{
			wrfprintf(stderr, "Out of memory for an image of %d x %d pixels\n", l->target_size.x,
			          l->target_size.y);
			loader_reset(l);
			return -1;
		}
		scale_to_layer(dst, l->target_size, l->image, l->source_size, xyi(l->h_mode, l->v_mode));
		free_2d(l->image, 1);
		l->image = dst;
	}
	l->done = 1;
	return 0;
}

static void *loader_thread(void *arg)
{
	file_loader_t *l = (file_loader_t *)arg;
	load_file_isolated_thread(l);
	l->running = 0;
	return NULL;
}

// Starts fn on the slot's thread; 0 when no thread could be started.
static int loader_thread_start(file_loader_t *l, void *(*fn)(void *), void *arg)
{
	l->running = 1;
	if (vn_thread_create(&l->thread, fn, arg) == 1) return 1;
	l->thread = 0;
	l->running = 0;
	return 0;
}

// The record of a load watched from the thread that asked for it, shared with the slot's thread, which a stopped
// watch may leave running.
struct watched_load_t
{
	file_loader_t *l;
	int result = -1;
};

static void *watched_loader_thread(void *arg)
{
	std::shared_ptr<watched_load_t> w = *(std::shared_ptr<watched_load_t> *)arg;
	delete (std::shared_ptr<watched_load_t> *)arg;
	w->result = load_file_isolated_thread(w->l);
	w->l->running = 0;
	return NULL;
}

int load_file_watched(file_loader_t *l, int (*watch)(void), int *stopped)
{
	*stopped = 0;
	if (l == NULL) return -1;
	vn_thread_join_and_null(&l->thread);
	auto w = std::make_shared<watched_load_t>();
	w->l = l;
	anal_progress = 0.;
	auto *ref = new std::shared_ptr<watched_load_t>(w);
	if (watch == NULL || !loader_thread_start(l, watched_loader_thread, ref))
	{
		delete ref;
		return load_file_isolated_thread(l);
	}
	while (l->running.load())
	{
		if (watch())
		{
			*stopped = 1;
			break;
		}
		sleep_ms(2);
	}
	// a stopped analysis gives up within a row and nothing of it is received; a thread still in a part that no
	// stop reaches (a transform planned or run, a file read) is left to file_loader_stop
	if (*stopped)
		file_loader_stop(l, 0.);
	else
		vn_thread_join_and_null(&l->thread);
	load_last_outcome = !*stopped && w->result == 0;
	return *stopped ? -1 : w->result;
}

void load_file_caller(sound_t *s, const char *path)
{
	if (s == NULL) return;
	file_loader_t *l = &s->loader;
	file_loader_cancel(l);
	if (resolve_open_path(path, l->path, current_doc_directory) == NULL || l->path[0] == 0) return;
	if (!loader_thread_start(l, loader_thread, l)) load_file_isolated_thread(l);
}

// ---- Reception ----

// Runs a line of the program's own, unrecorded, outside any replay's rules.
static void run_own_line(sound_t *s, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void run_own_line(sound_t *s, const char *format, ...)
{
	char line[RUN_LINE_MAX + 16];
	va_list ap;
	va_start(ap, format);
	vsnprintf(line, sizeof line, format, ap);
	va_end(ap);
	const int depth = interp.depth;
	interp.depth = 0;
	run_line(line, s, NULL, NULL, NULL);
	interp.depth = depth;
}

static layer_t *selected_layer(layered_image_t *doc)
{
	if (doc->selected < 0 || doc->selected >= doc->count) return NULL;
	return &doc->layers[doc->selected];
}

// A w x h plane, not zeroed, in one block marked for huge pages (anal_alloc_large), rows laid out as
// calloc_2d_contig's; free with free_2d(image, 1). NULL when it does not fit (the last error says why) or memory
// runs out.
static float **plane_large(int w, int h, const char *what)
{
	const size_t row_bytes = (size_t)w * sizeof(float);
	if (!room_fits(doc_plane_bytes(w, h), what)) return NULL;
	void *block = anal_alloc_large((size_t)h * row_bytes);
	float **dst = block ? (float **)array_1d_to_2d_contig(block, (size_t)h, row_bytes) : NULL;
	if (dst == NULL)
	{
		free(block);
		vn_set_last_error(VN_ERR_MEMORY, "%s: out of memory for %d x %d pixels.", what, w, h);
	}
	return dst;
}

// A received file that the document cannot take: said (with the line's place in a replay, where it fails a batch;
// in a box in the window), the document left as it was.
static void reception_refused(const file_loader_t *l, const char *why)
{
	const char *name = get_filename_from_path(l->path);
	const char *what = l->is_import ? "Import" : "Open";
	interp_report("%s: '%s' was not received, the document is as it was: %s\n", what, name ? name : l->path, why);
	if (interp.depth == 0)
		message_box_later(std::string("The file couldn't be ") + (l->is_import ? "imported" : "opened") +
		                      ":\n" + l->path + "\n\n" + why + "\n\nThe document is as it was.",
		                  l->is_import ? "Import failed" : "Open failed");
}

// The room for bytes more, else a refusal naming what.
static int reception_fits(const file_loader_t *l, double bytes)
{
	if (room_fits(bytes, l->is_import ? "Importing it" : "Opening it")) return 1;
	reception_refused(l, vn_last_error_text());
	return 0;
}

// An import: the document extended as the modes ask, then a new layer of the image above the selected one. What
// it needs is checked and taken before anything changes; 0 when refused.
static int receive_import(sound_t *s, file_loader_t *l)
{
	layered_image_t *doc = s->image;
	const xyi_t t = l->target_size;
	if (doc->count >= DOC_MAX_LAYERS || doc->selected < -1 || doc->selected >= doc->count)
	{
		char why[96];
		if (doc->count >= DOC_MAX_LAYERS)
			snprintf(why, sizeof why, "a document holds at most %d layers", DOC_MAX_LAYERS);
		else
			snprintf(why, sizeof why, "there is no layer %d to put it above", doc->selected);
		reception_refused(l, why);
		return 0;
	}
	int w = doc->width, h = doc->height;
	if (doc->image == NULL || w < 1 || h < 1)
		w = t.x, h = t.y; // an empty document takes the import's size
	else
	{
		if (l->h_mode == 2 && t.x > w) w = t.x;
		if (l->v_mode == 2 && t.y > h) h = t.y;
	}
	// a crop to the size the document has already would remake every plane for nothing
	const int crop = doc->image == NULL || w != doc->width || h != doc->height;
	const int as_is = w == t.x && h == t.y; // the image becomes the layer itself

	// The whole need at once: the planes the crop remakes (the layers' and the composite), the layer when the image
	// is fitted into it, and the layer's original
	int64_t remade = 1;
	for (int i = 0; crop && i < doc->count; i++) remade += doc->layers[i].data != NULL;
	const double plane = doc_plane_bytes(w, h);
	if (!reception_fits(l, (crop ? (double)remade : 0.) * plane + (as_is ? 1. : 2.) * plane)) return 0;

	float **orig = plane_large(w, h, "The layer's original");
	float **data = as_is
	                   ? l->image
	                   : (float **)room_calloc_2d_contig((size_t)h, (size_t)w, sizeof(float), "The imported layer");
	if (orig == NULL || data == NULL)
	{
		reception_refused(l, vn_last_error_text());
		if (orig) free_2d(orig, 1);
		if (data && !as_is) free_2d(data, 1);
		return 0;
	}
	if (crop)
	{
		interp.receiving = 1; // the check above counted what the crop makes
		run_own_line(s, "Crop %d px x %d px", w, h);
		interp.receiving = 0;
		if (doc->image == NULL || doc->width != w || doc->height != h)
		{
			reception_refused(l, "the document could not take the imported image's size");
			free_2d(orig, 1);
			if (!as_is) free_2d(data, 1);
			return 0;
		}
	}
	if (!as_is) scale_to_layer(data, xyi(w, h), l->image, t, xyi(l->h_mode, l->v_mode));
	const char *name = get_filename_from_path(l->path);
	interp_insert_layer(s, name ? name : "", data); // the stack was checked above
	if (as_is) l->image = NULL;
	layer_t *ly = selected_layer(doc);
	for (int y = 0; y < h; y++) memcpy(orig[y], ly->data[y], (size_t)w * sizeof(float));
	vn_mutex_lock(&doc->layers_mutex);
	ly->orig = orig;
	ly->orig_w = w;
	ly->orig_h = h;
	vn_mutex_unlock(&doc->layers_mutex);
	return 1;
}

// An open: the document replaced by one layer of the image. The new composite and the layer's original are taken
// while the old document is whole, so that an open that cannot be received leaves it; 0 when refused.
static int receive_open(sound_t *s, file_loader_t *l)
{
	layered_image_t *doc = s->image;
	const xyi_t t = l->target_size;
	if (t.x < 1 || t.y < 1)
	{
		reception_refused(l, "it has no pixels");
		return 0;
	}
	if (!reception_fits(l, 2. * doc_plane_bytes(t.x, t.y))) return 0;
	float **image = (float **)room_calloc_2d_contig((size_t)t.y, (size_t)t.x, sizeof(float), "The composite");
	float **orig = image ? plane_large(t.x, t.y, "The layer's original") : NULL;
	// the samples become the original sound in its padded size, grown here while the old one is still whole
	if (orig == NULL || (l->samples && !interp_pad_orig_sound(s, &l->samples, (int64_t)l->sample_count)))
	{
		reception_refused(l, vn_last_error_text());
		if (image) free_2d(image, 1);
		if (orig) free_2d(orig, 1);
		return 0;
	}

	key[KEY_VIEW_CUR_LAYER] = 0;
	doc_hooks.menu_check("Layers", "View Current Layer Only", 0);
	if (s->block_status)
		for (int i = 0; i < s->block_count; i++) s->block_status[i] = 0;
	s->vol = 0.f;
	run_own_line(s, "Clear image");
	interp_lock_document(s);
	const int sized = dimensions_with_composite(doc, t.x, t.y, image); // "Dimensions", its composite made above
	doc->layers_dirty = 1;
	interp_unlock_document(s);
	if (!sized)
	{
		reception_refused(l, "its document could not be made");
		free_2d(orig, 1);
		return 0;
	}
	const char *name = get_filename_from_path(l->path);
	interp_insert_layer(s, name ? name : "", l->image);
	l->image = NULL;
	layer_t *ly = selected_layer(doc);
	for (int y = 0; y < t.y; y++) memcpy(orig[y], ly->data[y], (size_t)t.x * sizeof(float));
	vn_mutex_lock(&doc->layers_mutex);
	ly->orig = orig;
	ly->orig_w = t.x;
	ly->orig_h = t.y;
	if (l->keep_original)
	{
		// The new original image, of the source size, is the layer's original when the sizes agree
		orig_image_free(doc);
		doc->orig_w = l->source_size.x;
		doc->orig_h = l->source_size.y;
		if (doc->orig_w == t.x && doc->orig_h == t.y) doc->orig_image = orig;
	}
	vn_mutex_unlock(&doc->layers_mutex);
	if (l->samples)
	{
		// The new original sound is the loaded samples themselves
		if (interp_take_orig_sound(s, l->samples, (int64_t)l->sample_count))
			interp.ctx = CTX_ORIG_SOUND;
		else
		{
			// the padding grew with the new document: no original rather than the old sound's
			run_own_line(s, "New original sound (%zu samples)", (size_t)0);
			room_said();
			free(l->samples);
		}
		l->samples = NULL;
	}
	if (l->rgba)
	{
		free(doc->colour);
		doc->colour = l->rgba;
		l->rgba = NULL;
	}
	return 1;
}

int loaded_file_reception(sound_t *s)
{
	if (s == NULL) return 0;
	interp_poll_refresh(s);
	file_loader_t *l = &s->loader;
	if (!l->done.load() || anal_stop.load()) return 0; // nor a load being stopped
	std::lock_guard<std::recursive_mutex> lock(interp.mutex);
	vn_thread_join_and_null(&l->thread);
	end_sound_threads(s);
	layered_image_t *doc = s->image;
	if (doc == NULL || doc->layers == NULL || l->image == NULL)
	{
		history_load_line_not_done("refused");
		file_loader_clear(l);
		return 0;
	}
	const int received = l->is_import ? receive_import(s, l) : receive_open(s, l);
	if (!received)
	{
		// its line, recorded when the load began, is passed over by a replay
		history_load_line_not_done("refused");
		file_loader_clear(l);
		return 0;
	}
	history_load_received(); // an open's history begins anew with it

	doc_hooks.change_zoom_gq(doc, 1.f, 1.f, doc->width * 0.5f, doc->height * 0.5f);
	doc->layers_dirty = 1;
	doc->colour_w = doc->width;
	doc->colour_h = doc->height;
	int sw = 0, sh = 0, margin_y = 0;
	doc_hooks.screen_geometry(&sw, &sh, &margin_y);
	doc->view_w = sw - doc->view_x - 60 > 0 ? sw - doc->view_x - 60 : 0;
	doc->view_h = sh - doc->view_y - margin_y > 0 ? sh - doc->view_y - margin_y : 0;

	if (!l->is_import)
	{
		if (file_type(l->path) == FILE_TYPE_SOUND)
		{
			const char *name = get_filename_from_path(l->path);
			snprintf(input_audio_name, sizeof input_audio_name, "%s", name ? name : "");
			const analysis_params_t *p = &l->params;
			s->freq_min = p->min_freq;
			s->freq_max = p->max_freq;
			s->pps = p->pps;
			s->logbase = p->logbase;
			if (ctrl)
			{
				ctrl[CTRL_MIN_FREQ].value = p->min_freq;
				ctrl[CTRL_MAX_FREQ].value = p->max_freq;
				ctrl[CTRL_TIME_RES].value = p->pps;
				ctrl[CTRL_LOGBASE].value = p->logbase;
			}
			doc_hooks.refresh_after_line(s, NULL);
		}
		else if (l->rescale)
		{
			doc_hooks.print_cmd_and_run(0, 1, s, ctrl, NULL, "Rescale image 100 %% x %d px",
			                            l->rescale_height);
			doc_hooks.print_cmd_and_run(2, 1, s, ctrl, NULL, "%s", "");
		}
		layer_undo_forget(doc); // an opened file starts with nothing to undo
	}
	file_loader_clear(l);
	return 1;
}
