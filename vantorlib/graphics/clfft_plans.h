// 2-D single-precision complex FFTs on the OpenCL device through clFFT, with the CPU plans' scaling (forward by
// 1/N, backward unscaled): a plan record rebuilt only when the size changes, and one-shot 1-D real transforms.
// Functions return the OpenCL or clFFT status and print each failure as "<call> (in <function>) failed (...)".
#pragma once

#include "vantorlib/platform/clfft_loader.h"
#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/cl_types.h"

// A zero-filled record is no plan.
typedef struct
{
	xyi_t dim;            // x the contiguous dimension; {0, 0} for no plan
	clfftPlanHandle plan; // in place, complex interleaved
	cl_mem data;          // dim.x * dim.y complex floats, read-write
	cl_mem tmpbuf;        // clFFT's temporary buffer, null when it needs none
} clfft_plan_t;

// Prints "clFFT v%d.%d.%d\n" with the library's version.
void print_clfft_version(void);
// Nothing when state is the current one. 1 loads and sets clFFT up (the state becomes 1 only on success); any other
// value tears it down (when it was set up) and is stored.
int clfft_setup(int state);
// Gives *tmpbuf the plan's temporary buffer size: a buffer of that size is kept, one of another size released, a
// new one made when the size is above 0.
int clfft_create_tmpbuf(clctx_t *c, clfftPlanHandle plan, cl_mem *tmpbuf);
// A baked 1-D plan of n points for the queue of c, forward scaled by 1/n, with its temporary buffer.
int clfft_make_plan_1d(clctx_t *c, clfftPlanHandle *plan, int n, clfftPrecision precision, clfftLayout in_layout,
                       clfftLayout out_layout, clfftResultLocation location, cl_mem *tmpbuf);
// The same in 2-D (forward scaled by 1/(x y)) into a zero-filled *p, with its data buffer. On failure *p is no plan.
int clfft_make_plan_2d(clctx_t *c, clfft_plan_t *p, xyi_t dim, clfftPrecision precision, clfftLayout in_layout,
                       clfftLayout out_layout, clfftResultLocation location);
// Releases the buffers, destroys the plan and zero-fills the record.
void clfft_free_plan(clfft_plan_t *p);
// Nothing when *p has these dimensions; otherwise a single-precision in-place complex plan made anew.
int clfft_update_plan_2d(clctx_t *c, clfft_plan_t *p, xyi_t dim);
// In-place transform of dim.x * dim.y interleaved complex floats of host data (backward when inverse is set),
// copied to the device and back; returns once the queue has finished.
int clfft_2d(clctx_t *c, clfft_plan_t *p, float *data, xyi_t dim, int inverse);
// One-shot out-of-place real transform between device buffers: direction -1 from n reals to n/2 + 1 interleaved
// complex values, 1 back. clFFT is torn down afterwards only when this call set it up.
int clfft_1d_selfcontained(clctx_t *c, cl_mem in, cl_mem out, int direction, int n);
// The same from and to host memory: n reals in and n + 2 floats out forward, n + 2 floats in and n reals out
// backward.
int clfft_1d_selfcontained_local(clctx_t *c, const float *in, float *out, int direction, int n);
