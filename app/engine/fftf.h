// The engine's real FFT: halfcomplex order, scaled by 1/sqrt(n) both ways, any length, callable from any thread.
#pragma once

// direction 0: n samples to their halfcomplex spectrum (element 0 DC, element k the real and element n - k the
// imaginary part of bin k for 1 <= k < (n + 1) / 2, element n / 2 the real Nyquist term for even n), with the sign
// X_k = sum x_j e^(-2 pi i j k / n). direction 1: the inverse. Both multiply by 1/sqrt(n), so a forward and an
// inverse transform restore the input. src and dst may be the same array (or overlap). n = 1 copies; n < 1 does
// nothing. 0 on success; -1 after a message when no transform can be made for n (its plan or its buffers do not fit
// in memory), dst then holding no transform: the caller never uses it.
[[nodiscard]] int fftf(const float *src, float *dst, int n, int direction);

// Releases the cached transform plans (they are otherwise kept for reuse, a bounded number of them), the calling
// thread's own ones included.
void fftf_free_plans(void);
// Lets go at once of kept plans beyond the cache's bounds that no plan object holds (as the next plan made would),
// such as a long transform's just released.
void fftf_plans_trim(void);

// A transform of one length for one user: a hold on the FFTW plans of that length, which every user of the length
// shares, and scratch of its own, so that running it takes no lock and allocates nothing. FFTW plans are made on
// first use of a direction and data alignment, under the planner lock. A zero-filled plan is empty.
typedef struct
{
	int n;
	void *shared; // the length's plans
	void *cplx;   // n / 2 + 1 complex values, FFTW-aligned
	int cap;      // complex values cplx has room for (at least n / 2 + 1)
} fftf_plan_t;

// Makes p a transform of length n (p is overwritten, not freed). 1 on success; 0 after a message, p then empty.
// n = 1 makes a plan that copies.
int fftf_plan_make(fftf_plan_t *p, int n);
void fftf_plan_free(fftf_plan_t *p); // NULL and empty plans are ignored; p is left empty
// Makes p (empty, or a plan of any length) a transform of length n, keeping its scratch when that is large enough,
// so that a worker going through decreasing lengths allocates once. 1 on success; 0 after a message, p then empty.
int fftf_plan_remake(fftf_plan_t *p, int n);
// fftf(src, dst, p->n, direction) with p's plans and scratch, 0 or -1 as fftf. One transform at a time per plan.
[[nodiscard]] int fftf_plan_run(fftf_plan_t *p, const float *src, float *dst, int direction);
// Makes the FFTW plan that fftf_plan_run takes for direction and dst's alignment, without touching dst, so that a
// worker knows before its first transform that every one will be made. 0, or -1 after a message.
int fftf_plan_run_prepare(fftf_plan_t *p, float *dst, int direction);
// The kept plans of length n that no plan object holds are let go of at once (a long transform's, once its last
// user is done with it).
void fftf_plans_release(int n);

// The plan's inverse real transform without reordering or scaling: the n / 2 + 1 complex values (FFTW's order) in
// p->cplx, destroyed, to the n reals at real. The same FFTW plan and arithmetic as fftf_plan_run's inverse on real,
// which multiplies by 1/sqrt(n) before it. n > 1. 0, or -1 after a message.
int fftf_plan_c2r(fftf_plan_t *p, float *real);

// Makes p a hold on the plans of length n > 1 without scratch of its own, for the in-place forward transform
// below (fftf_plan_run and fftf_plan_c2r need a plan from fftf_plan_make). 1 on success, else 0 and p empty.
int fftf_plan_hold(fftf_plan_t *p, int n);
// The unscaled forward transform of p->n reals in place, through the length's kept plan: data (FFTW-allocated,
// 2 * (n / 2 + 1) floats) holds the n reals and receives the n / 2 + 1 complex values X_k = sum x_j e^(-2 pi i j k
// / n) in FFTW's order (fftf's spectrum times sqrt(n), in another layout). 0, or -1 after a message.
int fftf_plan_r2c_inplace(fftf_plan_t *p, float *data);
// Makes that plan for data's alignment without touching data, so that it can be made while another thread fills
// data. 0, or -1 after a message.
int fftf_plan_r2c_inplace_prepare(fftf_plan_t *p, float *data);

// Makes the inverse plan that fftf_plan_c2r takes for arrays aligned as fftwf_malloc aligns them, for p's length
// (p from fftf_plan_hold or fftf_plan_make), so that it exists before the first transform. 0, or -1 after a message.
int fftf_plan_c2r_prepare(fftf_plan_t *p);

// The calling thread's plan for length n, made on first use and kept with the thread's others (a bounded number
// of points) until the thread ends or fftf_free_plans() is called; NULL when no transform can be made. For loops
// that transform many rows: the pointer stays valid until the thread's next call for another length.
fftf_plan_t *fftf_thread_plan(int n);
// fftf(src, dst, n, direction) through the calling thread's plan for n, 0 or -1 as fftf.
[[nodiscard]] int fftf_thread_run(const float *src, float *dst, int n, int direction);
