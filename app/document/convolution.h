// Layer convolution by 2-D FFTs, on the OpenCL device through clFFT when one is usable, else on the CPU plans, with
// a process-wide cache of spectra and results keyed by content hashes. Entries a composite did not use are freed at
// its end. All of it runs under the document's layers_mutex; the cache also has a lock of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/cl_types.h"
#include "vantorlib/math/fft_plans.h"

// A cache entry: kind 0 free, 1 the padded spectrum of one image (D.x * D.y complex floats), 2 the padded real
// result of one convolution (D.x * D.y floats). hash1 is the image's (kind 1) or the source's (kind 2), hash2 the
// destination's (kind 2) or 0. Image hashes cover the size as well as the pixels.
typedef struct
{
	int32_t kind, used;
	uint64_t hash1, hash2;
	float *data;
} conv_cache_entry_t;

extern conv_cache_entry_t *conv_cache;
extern size_t conv_cache_as;

extern cfft_plan_t plan_2D_conv; // CPU plans
extern clctx_t clctx;            // the OpenCL context of the convolution

// 1 (the default): transforms run on the OpenCL device when init_opencl succeeds; 0 keeps them on the CPU plans.
extern std::atomic<int> conv_use_opencl;

// 2-D transforms done by the convolution so far, forward and backward alike.
extern std::atomic<int64_t> conv_transform_count;

// 0 when OpenCL is usable. The first call tries once to make the context and reports a failure as
// "init_cl_context failed (err %d: %s)"; later calls give 0 when it worked, else -1.
int init_opencl(void);

// The data of the first entry of that kind and hash1 (and hash2 for kind 2), marked used; NULL when absent.
float *search_conv_cache(int kind, uint64_t hash1, uint64_t hash2);
// Stores data (taking ownership) as a used entry, into the last free entry or after doubling the array.
void add_conv_result_to_cache(int kind, uint64_t hash1, uint64_t hash2, float *data);
// Frees every entry not used since the last purge and clears the used marks of the others.
void conv_cache_purge_unused(void);

// The cache key of a size.x x size.y image: XXH64 of its rows, mixed with its size.
uint64_t conv_image_hash(float **image, xyi_t size);

// The padded spectrum of image (forward transform scaled by 1/(D.x * D.y)), from the cache or made and stored.
float *make_or_find_fft2d_result(float **image, uint64_t hash, xyi_t size, xyi_t D);

// For every element (x, y) of the D.x x D.y array src whose target (x + offset.x, y + offset.y) lies inside the
// size.x x size.y rows of dst, writes (add 0, dst zeroed first) or adds (add 1) src[y * D.x + x] * factor there.
void copy_to_2D_array_offset(const float *src, float **dst, xyi_t D, xyi_t size, xyi_t offset, int add, float factor);
// The same from interleaved complex src: the real parts, no factor, into a zeroed dst.
void copy_complex_to_2D_array_offset(const float *src, float **dst, xyi_t D, xyi_t size, xyi_t offset);

// Convolves src into dst in place (both size.x x size.y rows): dst(x, y) = sum over (u, v) of
// src(u, v) * dst_old(x - u + cx, y - v + cy), pixels outside counting as 0; looped wraps around in x.
void blend_layers_conv(float **src, float **dst, xyi_t size, xyi_t centre, int looped);
