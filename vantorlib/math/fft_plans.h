// 1-D and 2-D complex FFT plans in single or double precision, over FFTW, and helpers to pad real data into
// complex arrays, multiply spectra and take real parts back out.
//
// Complex data is interleaved (real, imaginary) in the plan's precision, row after row (x elements a row).
// Transforms are in place; the forward transform is scaled by 1/N (N complex elements), the backward one is
// unscaled, so forward then backward gives back the input. A plan belongs to its user and is rebuilt only when its
// dimensions or precision change; it may be executed from any thread, one transform at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/vector_types.h"

// FFTW's planner is not thread-safe (executing plans is): every creation and destruction of an FFTW plan
// anywhere in the program runs between these two calls.
void vn_fft_planner_lock();
void vn_fft_planner_unlock();

// Bytes that making an FFTW plan of n points of elem_size-byte reals (complex elements take two) may allocate: its
// twiddles and buffers, a bound.
double vn_fftw_plan_bytes(int64_t n, size_t elem_size);
// FFTW aborts the program when an allocation of its own fails, so whatever it is to allocate is checked first: 1
// when bytes more fit in memory (memory_room_fits), else 0 after a message that begins with who and names the
// transform's length.
int vn_fft_memory_fits(const char *who, int64_t n, double bytes);

typedef struct
{
	// FFTW plans (fftwf_plan when elem_size is 4, fftw_plan when 8), in place, for data aligned as FFTW's SIMD
	// code wants (malloc'd blocks are, FFTW aligning to 16 bytes here), and unaligned twins made on first use with
	// data at another alignment.
	void *fwd, *bwd;
	void *fwd_mis, *bwd_mis;
	size_t elem_size; // 4 single, 8 double precision
	xyi_t dim;        // x the contiguous dimension; y = 1 for a 1-D plan
} cfft_plan_t;

// A zero-filled plan is empty. n = 0 (or {0, 0}) makes an empty plan; elem_size must be 4 or 8.
cfft_plan_t *cfft_1D_create_plan(cfft_plan_t *plan, int n, size_t elem_size);
cfft_plan_t *cfft_2D_create_plan(cfft_plan_t *plan, xyi_t dim, size_t elem_size);
void cfft_plan_free(cfft_plan_t *plan); // NULL is ignored; the plan is zero-filled

// In-place transform; direction 0 forward (scaled by 1/N), anything else backward.
// 0 on success, -1 for a NULL or empty plan or NULL data.
int cfft_1D(cfft_plan_t *plan, void *data, int direction);
int cfft_2D(cfft_plan_t *plan, void *data, int direction);

static inline xyf_t cfft_complex_mul_f(xyf_t a, xyf_t b) { return xyf(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x); }
static inline xy_t cfft_complex_mul_d(xy_t a, xy_t b) { return xy(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x); }
// out[i] = a[i] * b[i] for the dim.x * dim.y interleaved complex elements; out may be a or b.
void cfft_complex_mul_2D_f(const float *a, const float *b, float *out, xyi_t dim);
void cfft_complex_mul_2D_d(const double *a, const double *b, double *out, xyi_t dim);

// Grows *dst (a growable array of complex elements of dst_elem_size precision, *dst_as of them allocated) to
// dst_dim.x * dst_dim.y elements, zeroes it, and copies each real source row into the real parts of the matching
// row. Element sizes are 4 (float) or 8 (double). Rows and columns beyond the destination are left out.
// Returns *dst.
void *cfft_copy_r2c_pad(const void *src, size_t src_elem_size, void **dst, size_t dst_elem_size, size_t *dst_as,
                        xyi_t src_dim, xyi_t dst_dim);
// The real parts of the dim.x * dim.y complex elements of src, in order, converted as needed.
void cfft_copy_c2r(const void *src, size_t src_elem_size, void *dst, size_t dst_elem_size, xyi_t dim);

// Forward transform of n complex elements, the plan rebuilt first when it is not {n, 1} of that precision.
int cfft_1D_c2c_fft(cfft_plan_t *plan, void *data, size_t elem_size, int n);
// Pads src_len reals into pad_len complex elements of *dst, then its forward transform.
int cfft_1D_r2c_padded_fft(cfft_plan_t *plan, const void *src, size_t src_elem_size, void **dst, size_t dst_elem_size,
                           size_t *dst_as, int src_len, int pad_len);
int cfft_2D_r2c_padded_fft(cfft_plan_t *plan, const void *src, size_t src_elem_size, void **dst, size_t dst_elem_size,
                           size_t *dst_as, xyi_t src_dim, xyi_t pad_dim);
// Backward transform of data in place (the plan rebuilt for its size and data_elem_size when needed), then its real
// parts into dst, converted to dst_elem_size.
int cfft_1D_c2r_full_ifft(cfft_plan_t *plan, void *data, size_t data_elem_size, void *dst, size_t dst_elem_size, int n);
int cfft_2D_c2r_full_ifft(cfft_plan_t *plan, void *data, size_t data_elem_size, void *dst, size_t dst_elem_size,
                          xyi_t dim);
