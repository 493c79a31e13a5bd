// Layer convolution: the cache of spectra and results, the padded 2-D transforms on clFFT or the CPU plans, and
// writing the padded result back into the destination.
//
// Sections: OpenCL set-up | the cache | transforms | copies | convolution
#include "app/document/convolution.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "vantorlib/core/room_alloc.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"
#include "vantorlib/core/sorting.h"
#include "vantorlib/math/fft_sizes.h"

#include "vantorlib/graphics/clfft_plans.h"
#include "vantorlib/graphics/opencl_context.h"
#include "vantorlib/graphics/opencl_errors.h"

// Convolves two images through their spectra and keeps both spectra and finished results in a
// cache keyed by image hashes. blend_layers_conv looks for a finished result first, then for the
// two spectra, and transforms only what is absent, on the OpenCL device or else on the CPU. The
// cache owns the buffers put into it, so pointers handed out must not be freed and last only until
// a purge drops them. One mutex covers the cache and the plans; it is recursive because the
// functions here call each other while holding it.
conv_cache_entry_t *conv_cache = NULL;
size_t conv_cache_as = 0;
cfft_plan_t plan_2D_conv = {};
clctx_t clctx = {};
std::atomic<int64_t> conv_transform_count{0};
std::atomic<int> conv_use_opencl{1};

// Guards the cache and the plans against two documents compositing at once (one document's composites are
// already serialised by its layers_mutex).
static std::recursive_mutex conv_mutex;

// ---- OpenCL set-up ----

static std::once_flag opencl_once;
static std::atomic<int> opencl_ok{0};

// Set-up is tried once per process and not repeated after a failure. The call that ran it returns
// its error code, later calls -1, and after a success the result is 0.
int init_opencl(void)
{
	int first_ret = -1, ran = 0;
	std::call_once(opencl_once,
	               [&]
	               {
		               ran = 1;
		               first_ret = init_cl_context(&clctx, 0);
		               if (first_ret != 0)
			               wrfprintf(stderr, "%s failed (err %d: %s)\n", "init_cl_context", first_ret,
			                         get_cl_error_string(first_ret));
		               else
			               opencl_ok = 1;
	               });
	if (opencl_ok) return 0;
	return ran ? first_ret : -1;
}

// ---- The cache ----

float *search_conv_cache(int kind, uint64_t hash1, uint64_t hash2)
{
	std::lock_guard<std::recursive_mutex> g(conv_mutex);
	for (size_t i = 0; i < conv_cache_as; i++)
	{
		conv_cache_entry_t *e = &conv_cache[i];
		// Only a result (kind 2) depends on two images; a spectrum is found by hash1 alone.
		if (e->kind == kind && e->hash1 == hash1 && (kind != 2 || e->hash2 == hash2))
		{
			// Keeps the entry through the next purge.
			e->used = 1;
			return e->data;
		}
	}
	return NULL;
}

// Takes over data, which a purge later frees, so it must come from malloc or a compatible
// allocator.
void add_conv_result_to_cache(int kind, uint64_t hash1, uint64_t hash2, float *data)
{
	std::lock_guard<std::recursive_mutex> g(conv_mutex);
	// Searches from the end: with kinds 1, 2, 0, 1 the loop stops at i = 3 and entry 2 is taken.
	// If it reaches 0, no entry is free and the array grows.
	size_t i = conv_cache_as;
	while (i > 0 && conv_cache[i - 1].kind != 0) i--;
	if (i > 0)
		i--; // the last free entry
	else
	{
		// The old count is the index of the first new entry, so it is saved before the count
		// changes.
		i = conv_cache_as;
		conv_cache_as = alloc_enough_pattern(&conv_cache, conv_cache_as + 1, conv_cache_as,
		                                     sizeof(conv_cache_entry_t), 0, 2.);
	}
	conv_cache[i] = conv_cache_entry_t{kind, 1, hash1, kind == 2 ? hash2 : 0, data};
}

// Frees what was neither added nor found since the last purge. process_layers calls it after
// compositing, so an entry outlives the composite that made it and goes at the end of the first
// one that does not use it.
void conv_cache_purge_unused(void)
{
	std::lock_guard<std::recursive_mutex> g(conv_mutex);
	for (size_t i = 0; i < conv_cache_as; i++)
	{
		conv_cache_entry_t *e = &conv_cache[i];
		if (e->kind != 0 && !e->used)
		{
			free(e->data);
			*e = conv_cache_entry_t{};
		}
		e->used = 0;
	}
}

// The size is part of the key, so two images with equal bytes but different shapes, such as 4 x 2
// and 2 x 4 zeros, get different keys to hash.
uint64_t conv_image_hash(float **image, xyi_t size)
{
	const uint64_t key[2] = {
	    get_2D_buffer_hash((const void *const *)image, (size_t)size.x * sizeof(float), (size_t)size.y),
	    (uint64_t)(uint32_t)size.x << 32 | (uint32_t)size.y};
	return get_buffer_hash(key, sizeof(key));
}

// ---- Transforms ----

static clfft_plan_t cl_plan_2D_conv = {};

// In-place 2-D transform of D.x * D.y interleaved complex floats, forward (scaled by 1/N) or inverse (unscaled):
// on the OpenCL device when it is usable, else (or when the device fails) on the CPU plans.
static int conv_fft_2d(float *data, xyi_t D, int inverse)
{
	conv_transform_count++;
	// The switch is tested first, so with OpenCL turned off the device is not even set up.
	if (conv_use_opencl && init_opencl() == 0 && clfft_2d(&clctx, &cl_plan_2D_conv, data, D, inverse) == 0)
		return 0;
	// One CPU plan is kept and rebuilt only when the dimensions change.
	if (plan_2D_conv.fwd == NULL || plan_2D_conv.dim.x != D.x || plan_2D_conv.dim.y != D.y)
	{
		cfft_plan_free(&plan_2D_conv);
		cfft_2D_create_plan(&plan_2D_conv, D, sizeof(float));
	}
	return cfft_2D(&plan_2D_conv, data, inverse ? 1 : 0);
}

float *make_or_find_fft2d_result(float **image, uint64_t hash, xyi_t size, xyi_t D)
{
	std::lock_guard<std::recursive_mutex> g(conv_mutex);
	float *spectrum = search_conv_cache(1, hash, 0);
	if (spectrum) return spectrum;

	// The rows, zero-padded into the real parts of the complex array
	const size_t n = (size_t)D.x * (size_t)D.y;
	// Zeroed memory matters: the loop below writes only real parts inside the image, and the
	// imaginary parts and the padding must be 0.
	spectrum = (float *)room_calloc(n, 2 * sizeof(float), "The convolution's spectrum");
	if (spectrum == NULL)
	{
		wrfprintf(stderr, "In make_or_find_fft2d_result(): out of memory for %d x %d values\n", D.x, D.y);
		return NULL;
	}
	for (int y = 0; y < size.y; y++)
	{
		float *row = &spectrum[2 * (size_t)y * D.x];
		for (int x = 0; x < size.x; x++) row[2 * x] = image[y][x];
	}
	if (conv_fft_2d(spectrum, D, 0) != 0)
	{
		free(spectrum);
		return NULL;
	}
	// Cached only after the transform succeeded, so a failed one cannot be found later.
	add_conv_result_to_cache(1, hash, 0, spectrum);
	return spectrum;
}

// ---- Copies ----

void copy_to_2D_array_offset(const float *src, float **dst, xyi_t D, xyi_t size, xyi_t offset, int add, float factor)
{
	// The loop below always adds, so a plain copy starts from a cleared destination; pixels that
	// no source element reaches stay 0.
	if (!add)
		for (int y = 0; y < size.y; y++) memset(dst[y], 0, (size_t)size.x * sizeof(float));
	// Destination pixel (X, Y) takes source element (X - offset.x, Y - offset.y)
	const int x0 = offset.x > 0 ? offset.x : 0, x1 = D.x + offset.x < size.x ? D.x + offset.x : size.x;
	for (int Y = 0; Y < size.y; Y++)
	{
		const int y = Y - offset.y;
		if (y < 0 || y >= D.y) continue;
		const float *s = &src[(size_t)y * D.x];
		float *d = dst[Y];
		// With D.x = 16, size.x = 8 and offset.x = -3, X runs from 0 to 7 and reads elements 3 to
		// 10.
		for (int X = x0; X < x1; X++) d[X] += s[X - offset.x] * factor;
	}
}

void copy_complex_to_2D_array_offset(const float *src, float **dst, xyi_t D, xyi_t size, xyi_t offset)
{
	for (int y = 0; y < size.y; y++) memset(dst[y], 0, (size_t)size.x * sizeof(float));
	const int x0 = offset.x > 0 ? offset.x : 0, x1 = D.x + offset.x < size.x ? D.x + offset.x : size.x;
	for (int Y = 0; Y < size.y; Y++)
	{
		const int y = Y - offset.y;
		if (y < 0 || y >= D.y) continue;
		// Takes the real part of the interleaved pair and skips the imaginary one.
		for (int X = x0; X < x1; X++) dst[Y][X] = src[2 * ((size_t)y * D.x + (X - offset.x))];
	}
}

// ---- Convolution ----

void blend_layers_conv(float **src, float **dst, xyi_t size, xyi_t centre, int looped)
{
	if (src == NULL || dst == NULL || size.x < 1 || size.y < 1) return;
	// One missing row in either image leaves dst unchanged, as the transforms need complete
	// images.
	for (int y = 0; y < size.y; y++)
		if (src[y] == NULL || dst[y] == NULL) return;

	// Held to the end, so that no purge from another document frees the spectra or the result
	// while they are in use.
	std::lock_guard<std::recursive_mutex> g(conv_mutex);
	const xyi_t D = calc_2D_fast_convolution_dim(size, size);
	const size_t n = (size_t)D.x * (size_t)D.y;
	// Both hashes are taken before dst is overwritten, so the key describes the inputs.
	const uint64_t h1 = conv_image_hash(src, size), h2 = conv_image_hash(dst, size);

	// The cached result holds neither centre nor looping, so changing those costs only a new copy,
	// without a transform.
	float *result = search_conv_cache(2, h1, h2);
	if (result == NULL)
	{
		float *a = make_or_find_fft2d_result(src, h1, size, D);
		float *b = make_or_find_fft2d_result(dst, h2, size, D);
		float *product = a && b ? (float *)room_malloc(n * 2 * sizeof(float), "The convolution") : NULL;
		result = product ? (float *)room_malloc(n * sizeof(float), "The convolution") : NULL;
		// Covers a failed spectrum as well as failed allocations; a and b are not freed because
		// the cache owns them.
		if (result == NULL)
		{
			free(product);
			wrfprintf(stderr, "In blend_layers_conv(): out of memory for %d x %d values\n", D.x, D.y);
			return;
		}
		cfft_complex_mul_2D_f(a, b, product, D);
		if (conv_fft_2d(product, D, 1) != 0)
		{
			free(product);
			free(result);
			return;
		}
		cfft_copy_c2r(product, sizeof(float), result, sizeof(float), D);
		free(product);
		add_conv_result_to_cache(2, h1, h2, result);
	}

	// Both spectra carry a factor 1/n and the unscaled inverse restores only one n, so the result
	// is still n times too small: 256 times for 16 x 16.
	const float factor = (float)n;
	// Element centre + X lands on pixel X, so a src with a single 1 at the centre gives dst back.
	copy_to_2D_array_offset(result, dst, D, size, xyi(-centre.x, -centre.y), 0, factor);
	if (looped)
	{
		// Folds in what ran past the right edge, and the next line what ran past the left one. At
		// width 8 and centre 3, the first copy shows columns 3 to 10 of the full result, this one
		// adds 11 onwards at pixel 0, and the next adds 0 to 2 at pixels 5 to 7.
		copy_to_2D_array_offset(result, dst, D, size, xyi(-size.x - centre.x, -centre.y), 1, factor);
		copy_to_2D_array_offset(result, dst, D, size, xyi(size.x - centre.x, -centre.y), 1, factor);
	}
}
