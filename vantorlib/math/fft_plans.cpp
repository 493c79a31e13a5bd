// Complex FFT plans over FFTW, with forward transforms scaled by 1/N.
#include "vantorlib/math/fft_plans.h"

#include <cstring>
#include <fftw3.h>
#include <mutex>

#include "vantorlib/core/bytes_text.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/memory.h"

// ---- Planner lock ----

static std::mutex &planner_mutex()
{
	// Built on first use, so plans can also be made while other static objects are being
	// initialised. FFTW's planner is not thread-safe, unlike its execute functions, hence one lock
	// for both precisions.
	static std::mutex m;
	return m;
}

// The mutex is not recursive. Code holding it must not create or free plans through this module,
// since make_plan_t and destroy_plan_t take it themselves.
void vn_fft_planner_lock() { planner_mutex().lock(); }

void vn_fft_planner_unlock() { planner_mutex().unlock(); }

// Long transforms (the lengths of sounds resampled whole) were measured at 0.84 to 1.03 reals a point, beside their
// scratch; shorter ones keep the wider bound.
double vn_fftw_plan_bytes(int64_t n, size_t elem_size)
{
	// n counts reals: make_plan_t passes twice its number of complex points, so a transform of
	// 2^21 points already gets the lower factor. For 1024 floats the bound is 4 * 4 * 1024 + 65536
	// = 81920 bytes.
	return (n >= ((int64_t)1 << 22) ? 1.1 : 4.) * (double)elem_size * (double)n + 65536.;
}

int vn_fft_memory_fits(const char *who, int64_t n, double bytes)
{
	char need[32], left[32];
	// One size is passed for both text buffers, so need and left must keep equal lengths.
	if (memory_fits_else_said(bytes, need, left, sizeof need)) return 1;
	wrfprintf(
	    stderr,
	    "In %s(): a transform of %lld points would take %s, more than the %s of memory this process has left\n",
	    who, (long long)n, need, left);
	return 0;
}

// ---- FFTW in either precision ----

// FFTW's single and double precision interfaces under one name, so that every routine below is written once.
template <typename T> struct fftw_api;

template <> struct fftw_api<float>
{
	typedef fftwf_plan plan;
	typedef fftwf_complex complex;
	static complex *alloc(size_t n) { return fftwf_alloc_complex(n); }
	static void release(complex *p) { fftwf_free(p); }
	static int alignment_of(float *p) { return fftwf_alignment_of(p); }
	static plan dft_1d(int n, complex *d, int sign, unsigned f) { return fftwf_plan_dft_1d(n, d, d, sign, f); }
	// FFTW takes the slowest dimension first, so y precedes x and the points of a row are
	// contiguous.
	static plan dft_2d(int y, int x, complex *d, int sign, unsigned f)
	{
		return fftwf_plan_dft_2d(y, x, d, d, sign, f);
	}
	// The new-array execute needs arrays laid out as at planning time: in place here, as d was
	// given twice to the planner too. Alignment must match as well unless the plan has
	// FFTW_UNALIGNED.
	static void execute(plan p, complex *d) { fftwf_execute_dft(p, d, d); }
	static void destroy(plan p) { fftwf_destroy_plan(p); }
};

template <> struct fftw_api<double>
{
	typedef fftw_plan plan;
	typedef fftw_complex complex;
	static complex *alloc(size_t n) { return fftw_alloc_complex(n); }
	static void release(complex *p) { fftw_free(p); }
	static int alignment_of(double *p) { return fftw_alignment_of(p); }
	static plan dft_1d(int n, complex *d, int sign, unsigned f) { return fftw_plan_dft_1d(n, d, d, sign, f); }
	static plan dft_2d(int y, int x, complex *d, int sign, unsigned f)
	{
		return fftw_plan_dft_2d(y, x, d, d, sign, f);
	}
	static void execute(plan p, complex *d) { fftw_execute_dft(p, d, d); }
	static void destroy(plan p) { fftw_destroy_plan(p); }
};

// Widened before multiplying: 65536 x 65536 would overflow an int.
static int64_t plan_count(xyi_t dim) { return (int64_t)dim.x * dim.y; }

// An in-place plan for dim. The planning buffer is only looked at for its alignment: FFTW_ESTIMATE never reads or
// writes it, and the plan then runs on the user's arrays through the new-array execute functions.
template <typename T> static void *make_plan_t(xyi_t dim, int sign, int aligned)
{
	typedef fftw_api<T> api;
	const unsigned flags = FFTW_ESTIMATE | (aligned ? 0 : FFTW_UNALIGNED);
	void *plan = NULL;
	const int64_t count = plan_count(dim);
	// Counts the planning buffer plus the plan itself. For 1024 float points that is 8192 + (4 * 4
	// * 2048 + 65536) = 106496 bytes.
	if (!vn_fft_memory_fits("cfft", count, 2. * sizeof(T) * count + vn_fftw_plan_bytes(2 * count, sizeof(T))))
		return NULL;
	vn_fft_planner_lock();
	typename api::complex *buf = api::alloc((size_t)count);
	// A failed allocation leaves plan NULL, which callers treat like a planning failure.
	if (buf)
	{
		plan = dim.y == 1 ? api::dft_1d(dim.x, buf, sign, flags) : api::dft_2d(dim.y, dim.x, buf, sign, flags);
		api::release(buf);
	}
	vn_fft_planner_unlock();
	return plan;
}

template <typename T> static void destroy_plan_t(void *p)
{
	// Destroying a plan touches the planner's shared state, so it needs the same lock as planning.
	vn_fft_planner_lock();
	fftw_api<T>::destroy((typename fftw_api<T>::plan)p);
	vn_fft_planner_unlock();
}

// Transforms data in place with the plan matching its alignment (made on first use); forward scaled by 1/N.
template <typename T> static int execute_t(cfft_plan_t *plan, T *data, int direction)
{
	typedef fftw_api<T> api;
	// Zero means the address is aligned as FFTW's own allocations are, which is what fwd and bwd
	// were planned for.
	const int aligned = api::alignment_of(data) == 0;
	void **p;
	if (direction == 0)
		p = aligned ? &plan->fwd : &plan->fwd_mis;
	else
		p = aligned ? &plan->bwd : &plan->bwd_mis;
	// cfft_execute has already checked fwd and bwd, so this makes just the misaligned plans. It
	// writes to the plan struct, so threads sharing one must serialise such a first call. On
	// failure the data is untouched and the next call tries again.
	if (*p == NULL)
	{
		*p = make_plan_t<T>(plan->dim, direction == 0 ? FFTW_FORWARD : FFTW_BACKWARD, 0);
		if (*p == NULL) return -1;
	}
	api::execute((typename api::plan) * p, (typename api::complex *)data);
	if (direction == 0)
	{
		const int64_t count = plan_count(plan->dim);
		const T scale = (T)1 / (T)count;
		// FFTW scales neither direction, so a round trip would multiply by N. Four points of value
		// 1 give a first bin of 4, scaled here to 1, and the backward transform returns the ones.
		for (int64_t i = 0; i < 2 * count; i++) data[i] *= scale;
	}
	return 0;
}

template <typename T> static void complex_mul_2D_t(const T *a, const T *b, T *out, xyi_t dim)
{
	const int64_t count = plan_count(dim);
	for (int64_t i = 0; i < count; i++)
	{
		// Both factors are read before anything is stored, so out may be a or b itself.
		const T ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
		out[2 * i] = ar * br - ai * bi;
		out[2 * i + 1] = ar * bi + ai * br;
	}
}

// ---- Plans ----

static void *make_fftw_plan(xyi_t dim, size_t elem_size, int sign, int aligned)
{
	return elem_size == 4 ? make_plan_t<float>(dim, sign, aligned) : make_plan_t<double>(dim, sign, aligned);
}

// Destroys the plan at *p (under the planner lock) and clears it.
static void destroy_fftw_plan(void **p, size_t elem_size)
{
	if (*p == NULL) return;
	if (elem_size == 4)
		destroy_plan_t<float>(*p);
	else
		destroy_plan_t<double>(*p);
	*p = NULL;
}

// Fills an already zeroed plan; returns 0 when FFTW could not plan.
static int init_plan(cfft_plan_t *plan, xyi_t dim, size_t elem_size)
{
	// Set before planning because cfft_plan_free uses elem_size to pick the matching FFTW
	// destructor if just one direction succeeds.
	plan->elem_size = elem_size;
	plan->dim = dim;
	plan->fwd = make_fftw_plan(dim, elem_size, FFTW_FORWARD, 1);
	plan->bwd = make_fftw_plan(dim, elem_size, FFTW_BACKWARD, 1);
	return plan->fwd && plan->bwd;
}

void cfft_plan_free(cfft_plan_t *plan)
{
	if (plan == NULL) return;
	destroy_fftw_plan(&plan->fwd, plan->elem_size);
	destroy_fftw_plan(&plan->bwd, plan->elem_size);
	destroy_fftw_plan(&plan->fwd_mis, plan->elem_size);
	destroy_fftw_plan(&plan->bwd_mis, plan->elem_size);
	// Zeroing comes last, since the calls above still read elem_size. It makes a second free a
	// no-op; the struct itself stays with the caller.
	memset(plan, 0, sizeof(cfft_plan_t));
}

cfft_plan_t *cfft_1D_create_plan(cfft_plan_t *plan, int n, size_t elem_size)
{
	if (plan == NULL) return NULL;
	// Clears without destroying, so a live plan must go through cfft_plan_free first, as
	// ensure_plan does.
	memset(plan, 0, sizeof(cfft_plan_t));
	// A non-NULL return does not mean success: an empty size or a failure leaves a zeroed plan,
	// which cfft_execute answers with -1.
	if (n <= 0) return plan;

	if (elem_size != 4 && elem_size != 8)
	{
		wrfprintf(stderr, "In cfft_1D_create_plan(): element size %zu is neither 4 nor 8\n", elem_size);
		return plan;
	}
	if (init_plan(plan, xyi(n, 1), elem_size) == 0)
	{
		wrfprintf(stderr, "cfft1i_() returned %d in cfft_1D_create_plan()\n", 1);
		cfft_plan_free(plan);
	}
	return plan;
}

cfft_plan_t *cfft_2D_create_plan(cfft_plan_t *plan, xyi_t dim, size_t elem_size)
{
	if (plan == NULL) return NULL;
	memset(plan, 0, sizeof(cfft_plan_t));
	if (dim.x <= 0 || dim.y <= 0) return plan;

	if (elem_size != 4 && elem_size != 8)
	{
		wrfprintf(stderr, "In cfft_2D_create_plan(): element size %zu is neither 4 nor 8\n", elem_size);
		return plan;
	}
	if (init_plan(plan, dim, elem_size) == 0)
	{
		wrfprintf(stderr, "cfft2i_() returned %d in cfft_2D_create_plan()\n", 1);
		cfft_plan_free(plan);
	}
	return plan;
}

// ---- Transforms ----

static int cfft_execute(cfft_plan_t *plan, void *data, int direction)
{
	// Direction 0 is forward and any other value backward. The dimensions come from the plan, so
	// the 1-D and 2-D entry points can share this.
	if (plan == NULL || data == NULL || plan->fwd == NULL || plan->bwd == NULL) return -1;
	return plan->elem_size == 4 ? execute_t<float>(plan, (float *)data, direction)
	                            : execute_t<double>(plan, (double *)data, direction);
}

int cfft_1D(cfft_plan_t *plan, void *data, int direction) { return cfft_execute(plan, data, direction); }

int cfft_2D(cfft_plan_t *plan, void *data, int direction) { return cfft_execute(plan, data, direction); }

// ---- Spectrum products ----

void cfft_complex_mul_2D_f(const float *a, const float *b, float *out, xyi_t dim)
{
	complex_mul_2D_t<float>(a, b, out, dim);
}

void cfft_complex_mul_2D_d(const double *a, const double *b, double *out, xyi_t dim)
{
	complex_mul_2D_t<double>(a, b, out, dim);
}

// ---- Copies between real and complex arrays ----

static inline double get_real(const void *p, size_t es, int64_t i)
{
	return es == 8 ? ((const double *)p)[i] : (double)((const float *)p)[i];
}

static inline void set_real(void *p, size_t es, int64_t i, double v)
{
	if (es == 8)
		((double *)p)[i] = v;
	else
		((float *)p)[i] = (float)v;
}

void *cfft_copy_r2c_pad(const void *src, size_t src_elem_size, void **dst, size_t dst_elem_size, size_t *dst_as,
                        xyi_t src_dim, xyi_t dst_dim)
{
	if (dst == NULL) return NULL;

	int64_t count = dst_dim.x > 0 && dst_dim.y > 0 ? plan_count(dst_dim) : 0;
	size_t as_local = 0, *as = dst_as ? dst_as : &as_local; // no count given: reallocate to the exact size
	*as = alloc_enough_pattern(dst, (size_t)count, *as, 2 * dst_elem_size, 0, 1.);
	if (*dst == NULL || count == 0) return *dst;
	// Supplies both the padding and the zero imaginary parts, which the loop below does not write;
	// a reused buffer may hold old data.
	memset(*dst, 0, (size_t)count * 2 * dst_elem_size);

	if (src == NULL) return *dst;
	// A source larger than the destination is cropped, a smaller one padded at the right and
	// bottom.
	int w = src_dim.x < dst_dim.x ? src_dim.x : dst_dim.x;
	int h = src_dim.y < dst_dim.y ? src_dim.y : dst_dim.y;
	// The 64-bit counters keep the index products from overflowing. Copying 3 x 2 into 4 x 4, the
	// source point (1, 1) is element 4 and goes to complex point 5, real slot 10.
	for (int64_t y = 0; y < h; y++)
		for (int64_t x = 0; x < w; x++)
			set_real(*dst, dst_elem_size, 2 * (y * dst_dim.x + x),
			         get_real(src, src_elem_size, y * src_dim.x + x));
	return *dst;
}

void cfft_copy_c2r(const void *src, size_t src_elem_size, void *dst, size_t dst_elem_size, xyi_t dim)
{
	if (src == NULL || dst == NULL || dim.x <= 0 || dim.y <= 0) return;
	int64_t count = plan_count(dim);
	// Reads slot 2i and writes slot i in ascending order, so with equal precisions dst may be src.
	for (int64_t i = 0; i < count; i++) set_real(dst, dst_elem_size, i, get_real(src, src_elem_size, 2 * i));
}

// ---- Plan reuse ----

// Rebuilds the plan unless it already is for dim in that precision.
static void ensure_plan(cfft_plan_t *plan, xyi_t dim, size_t elem_size)
{
	// Checking fwd is enough, because a failed creation clears both directions. The plan must be
	// zeroed or initialised before its first use, as its fields are read here and in
	// cfft_plan_free.
	if (plan->fwd && plan->dim.x == dim.x && plan->dim.y == dim.y && plan->elem_size == elem_size) return;
	cfft_plan_free(plan);
	if (dim.y == 1)
		cfft_1D_create_plan(plan, dim.x, elem_size);
	else
		cfft_2D_create_plan(plan, dim, elem_size);
}

int cfft_1D_c2c_fft(cfft_plan_t *plan, void *data, size_t elem_size, int n)
{
	if (plan == NULL) return -1;
	ensure_plan(plan, xyi(n, 1), elem_size);
	return cfft_1D(plan, data, 0);
}

int cfft_1D_r2c_padded_fft(cfft_plan_t *plan, const void *src, size_t src_elem_size, void **dst, size_t dst_elem_size,
                           size_t *dst_as, int src_len, int pad_len)
{
	if (plan == NULL || dst == NULL) return -1;
	// The result needs no check here: if *dst is NULL, cfft_execute returns -1.
	cfft_copy_r2c_pad(src, src_elem_size, dst, dst_elem_size, dst_as, xyi(src_len, 1), xyi(pad_len, 1));
	return cfft_1D_c2c_fft(plan, *dst, dst_elem_size, pad_len);
}

int cfft_2D_r2c_padded_fft(cfft_plan_t *plan, const void *src, size_t src_elem_size, void **dst, size_t dst_elem_size,
                           size_t *dst_as, xyi_t src_dim, xyi_t pad_dim)
{
	if (plan == NULL || dst == NULL) return -1;
	cfft_copy_r2c_pad(src, src_elem_size, dst, dst_elem_size, dst_as, src_dim, pad_dim);
	ensure_plan(plan, pad_dim, dst_elem_size);
	return cfft_2D(plan, *dst, 0);
}

int cfft_1D_c2r_full_ifft(cfft_plan_t *plan, void *data, size_t data_elem_size, void *dst, size_t dst_elem_size, int n)
{
	return cfft_2D_c2r_full_ifft(plan, data, data_elem_size, dst, dst_elem_size, xyi(n, 1));
}

int cfft_2D_c2r_full_ifft(cfft_plan_t *plan, void *data, size_t data_elem_size, void *dst, size_t dst_elem_size,
                          xyi_t dim)
{
	if (plan == NULL) return -1;
	// The plan follows the data's precision, so data and destination may differ in precision
	ensure_plan(plan, dim, data_elem_size);
	// The transform overwrites data, and dst is filled after it succeeds.
	int ret = cfft_2D(plan, data, 1);
	if (ret == 0) cfft_copy_c2r(data, data_elem_size, dst, dst_elem_size, dim);
	return ret;
}
