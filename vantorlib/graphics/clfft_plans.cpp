/*
 * Makes, keeps and runs clFFT plans, either as a 2-D plan record that callers reuse or as 1-D
 * transforms that make and drop their own plan. Both go through make_baked_plan, which sets clFFT
 * up on demand, so callers need no setup call first. clfft_2d brings its record to the wanted
 * size, queues upload, transform and download, then waits for the queue. The clFFT setup state is
 * shared and guarded by a mutex; plans, buffers and queues are the caller's and are not locked
 * here.
 */
#include "vantorlib/graphics/clfft_plans.h"

#include <cstring>
#include <mutex>

#include "vantorlib/core/log.h"
#include "vantorlib/graphics/opencl_errors.h"

// Held across the clFFT setup and teardown calls too, so that two threads cannot run them at once.
static std::mutex state_mutex;
static int state = 0; // 1 while clFFT is set up

void print_clfft_version(void)
{
	if (clfft_loader_init() != 0) return;

	cl_uint major = 0, minor = 0, patch = 0;
	vn_clfft.clfftGetVersion(&major, &minor, &patch);
	wrfprintf(stdout, "clFFT v%d.%d.%d\n", (int)major, (int)minor, (int)patch);
}

int clfft_setup(int new_state)
{
	std::lock_guard<std::mutex> lock(state_mutex);
	if (new_state == state) return CL_SUCCESS;

	if (new_state != 1)
	{
		// Teardown runs only on leaving state 1; going from 0 to 2, say, just stores 2.
		if (state == 1) vn_clfft.clfftTeardown();
		state = new_state;
		return CL_SUCCESS;
	}

	// A failure from here on leaves state unchanged, so the next clfft_setup(1) tries again from
	// the start.
	int ret = clfft_loader_init();
	if (ret != 0)
	{
		print_cl_failure("Loading libclFFT.so.2 (in clfft_setup)", ret);
		return ret;
	}

	clfftSetupData setup;
	ret = clfftInitSetupData(&setup);
	if (ret != CLFFT_SUCCESS)
	{
		print_cl_failure("clfftInitSetupData (in clfft_setup)", ret);
		return ret;
	}

	ret = vn_clfft.clfftSetup(&setup);
	if (ret != CLFFT_SUCCESS)
	{
		print_cl_failure("clfftSetup (in clfft_setup)", ret);
		return ret;
	}

	state = 1;
	return CL_SUCCESS;
}

static int clfft_is_set_up(void)
{
	std::lock_guard<std::mutex> lock(state_mutex);
	return state == 1;
}

// *tmpbuf is read before it is written, so it must be null or a live buffer, never uninitialised.
int clfft_create_tmpbuf(clctx_t *c, clfftPlanHandle plan, cl_mem *tmpbuf)
{
	size_t size = 0;
	int ret = vn_clfft.clfftGetTmpBufSize(plan, &size);
	if (ret != CLFFT_SUCCESS)
	{
		print_cl_failure("clfftGetTmpBufSize (in clfft_create_tmpbuf)", ret);
		return ret;
	}

	if (*tmpbuf)
	{
		size_t current = 0;
		ret = vn_ocl.clGetMemObjectInfo(*tmpbuf, CL_MEM_SIZE, sizeof current, &current, NULL);
		if (ret != CL_SUCCESS)
		{
			print_cl_failure("clGetMemObjectInfo (in clfft_create_tmpbuf)", ret);
			return ret;
		}
		// The size must match exactly; a larger buffer is replaced too. For a plan that needs 0
		// bytes an old buffer is released and *tmpbuf stays null.
		if (current == size) return CL_SUCCESS;

		ret = vn_ocl.clReleaseMemObject(*tmpbuf);
		*tmpbuf = NULL;
		if (ret != CL_SUCCESS)
		{
			print_cl_failure("clReleaseMemObject (in clfft_create_tmpbuf)", ret);
			return ret;
		}
	}

	if (size > 0)
	{
		*tmpbuf = vn_ocl.clCreateBuffer(c->context, CL_MEM_READ_WRITE, size, NULL, &ret);
		if (ret != CL_SUCCESS)
		{
			print_cl_failure("clCreateBuffer (in clfft_create_tmpbuf)", ret);
			return ret;
		}
	}
	return CL_SUCCESS;
}

// Creates, configures and bakes *plan; on failure the plan is destroyed again. in_func names the caller.
static int make_baked_plan(clctx_t *c, clfftPlanHandle *plan, clfftDim dims, const size_t *lengths, float fwd_scale,
                           clfftPrecision precision, clfftLayout in_layout, clfftLayout out_layout,
                           clfftResultLocation location, const char *in_func)
{
	if (clewInit() != 0) return CLEW_LOAD_FAILED;
	int ret = clfft_setup(1);
	if (ret != CL_SUCCESS) return ret;

	char desc[96];
	const char *step = "clfftCreateDefaultPlan";
	ret = vn_clfft.clfftCreateDefaultPlan(plan, c->context, dims, lengths);
	if (ret == CLFFT_SUCCESS)
	{
		// The chain stops at the first failure, with ret holding its status and step its name.
		// Baking comes last because it builds the kernels for the settings made before it. Both
		// scales are set since clFFT's defaults are the reverse: forward by 1, backward by 1/N.
		if ((ret = vn_clfft.clfftSetPlanPrecision(*plan, precision)) != CLFFT_SUCCESS)
			step = "clfftSetPlanPrecision";
		else if ((ret = vn_clfft.clfftSetLayout(*plan, in_layout, out_layout)) != CLFFT_SUCCESS)
			step = "clfftSetLayout";
		else if ((ret = vn_clfft.clfftSetResultLocation(*plan, location)) != CLFFT_SUCCESS)
			step = "clfftSetResultLocation";
		else if ((ret = vn_clfft.clfftSetPlanScale(*plan, CLFFT_FORWARD, fwd_scale)) != CLFFT_SUCCESS ||
		         (ret = vn_clfft.clfftSetPlanScale(*plan, CLFFT_BACKWARD, 1.f)) != CLFFT_SUCCESS)
			step = "clfftSetPlanScale";
		else if ((ret = vn_clfft.clfftBakePlan(*plan, 1, &c->command_queue, NULL, NULL)) != CLFFT_SUCCESS)
			step = "clfftBakePlan";

		if (ret != CLFFT_SUCCESS) vn_clfft.clfftDestroyPlan(plan);
	}

	if (ret != CLFFT_SUCCESS)
	{
		snprintf(desc, sizeof desc, "%s (in %s)", step, in_func);
		print_cl_failure(desc, ret);
	}
	return ret;
}

int clfft_make_plan_1d(clctx_t *c, clfftPlanHandle *plan, int n, clfftPrecision precision, clfftLayout in_layout,
                       clfftLayout out_layout, clfftResultLocation location, cl_mem *tmpbuf)
{
	// n must be above 0, as it also divides the forward scale; n = 8 gives 0.125.
	size_t length = n;
	int ret = make_baked_plan(c, plan, CLFFT_1D, &length, (float)(1. / n), precision, in_layout, out_layout,
	                          location, "clfft_make_plan_1d");
	if (ret != CL_SUCCESS) return ret;

	return clfft_create_tmpbuf(c, *plan, tmpbuf);
}

int clfft_make_plan_2d(clctx_t *c, clfft_plan_t *p, xyi_t dim, clfftPrecision precision, clfftLayout in_layout,
                       clfftLayout out_layout, clfftResultLocation location)
{
	// Old contents are overwritten without being released, so a record in use must go through
	// clfft_free_plan first, as clfft_update_plan_2d does.
	memset(p, 0, sizeof *p);
	const size_t lengths[2] = {(size_t)dim.x, (size_t)dim.y};
	// The product is formed in double, so large dimensions cannot overflow int; 1024 x 1024 gives
	// 1/1048576.
	int ret = make_baked_plan(c, &p->plan, CLFFT_2D, lengths, (float)(1. / ((double)dim.x * dim.y)), precision,
	                          in_layout, out_layout, location, "clfft_make_plan_2d");
	if (ret != CL_SUCCESS)
	{
		memset(p, 0, sizeof *p);
		return ret;
	}

	p->dim = dim; // from here on clfft_free_plan undoes everything
	ret = clfft_create_tmpbuf(c, p->plan, &p->tmpbuf);
	if (ret == CL_SUCCESS)
	{
		p->data = vn_ocl.clCreateBuffer(c->context, CL_MEM_READ_WRITE,
		                                (size_t)dim.x * dim.y * 2 * sizeof(float), NULL, &ret);
		if (ret != CL_SUCCESS) print_cl_failure("clCreateBuffer (in clfft_make_plan_2d)", ret);
	}

	if (ret != CL_SUCCESS) clfft_free_plan(p);
	return ret;
}

void clfft_free_plan(clfft_plan_t *p)
{
	if (p->data) vn_ocl.clReleaseMemObject(p->data);
	if (p->tmpbuf) vn_ocl.clReleaseMemObject(p->tmpbuf);
	// A positive dim, not the handle, tells that a plan exists. Freeing a zero-filled record
	// therefore calls neither library, and the zero fill below makes a second call do nothing.
	if (p->dim.x > 0 && p->dim.y > 0 && vn_clfft.clfftDestroyPlan) vn_clfft.clfftDestroyPlan(&p->plan);
	memset(p, 0, sizeof *p);
}

int clfft_update_plan_2d(clctx_t *c, clfft_plan_t *p, xyi_t dim)
{
	// Only the size is compared, so a record made with another precision or layout is kept as it
	// is. The last test stops a zero-filled record from matching a request for {0, 0}.
	if (p->dim.x == dim.x && p->dim.y == dim.y && p->dim.x > 0) return CL_SUCCESS;

	clfft_free_plan(p);
	return clfft_make_plan_2d(c, p, dim, CLFFT_SINGLE, CLFFT_COMPLEX_INTERLEAVED, CLFFT_COMPLEX_INTERLEAVED,
	                          CLFFT_INPLACE);
}

int clfft_2d(clctx_t *c, clfft_plan_t *p, float *data, xyi_t dim, int inverse)
{
	int ret = clfft_update_plan_2d(c, p, dim);
	if (ret != CL_SUCCESS) return ret;

	const size_t size = (size_t)dim.x * dim.y * 2 * sizeof(float);
	cl_command_queue queue = c->command_queue;
	// The write does not block, so data must stay valid and unchanged until clFinish below. No
	// events link the three commands: their order rests on the queue being in-order.
	ret = vn_ocl.clEnqueueWriteBuffer(queue, p->data, CL_FALSE, 0, size, data, 0, NULL, NULL);
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("clEnqueueWriteBuffer (in clfft_2d)", ret);
		return ret;
	}

	// The null output list goes with the in-place plan: the result overwrites p->data. A forward
	// and then an inverse call give back the input up to rounding.
	ret = vn_clfft.clfftEnqueueTransform(p->plan, inverse ? CLFFT_BACKWARD : CLFFT_FORWARD, 1, &queue, 0, NULL,
	                                     NULL, &p->data, NULL, p->tmpbuf);
	if (ret != CLFFT_SUCCESS)
		print_cl_failure("clfftEnqueueTransform (in clfft_2d)", ret);
	else
	{
		ret = vn_ocl.clEnqueueReadBuffer(queue, p->data, CL_FALSE, 0, size, data, 0, NULL, NULL);
		if (ret != CL_SUCCESS) print_cl_failure("clEnqueueReadBuffer (in clfft_2d)", ret);
	}

	// waited for even after a failure, as the copy from the host may still be running
	int fin = vn_ocl.clFinish(queue);
	if (fin != CL_SUCCESS) print_cl_failure("clFinish (in clfft_2d)", fin);
	return ret != CL_SUCCESS ? ret : fin;
}

int clfft_1d_selfcontained(clctx_t *c, cl_mem in, cl_mem out, int direction, int n)
{
	const int forward = direction == -1;
	// Read before the plan is made, since making it sets clFFT up; the teardown at the end depends
	// on this answer.
	const int was_set_up = clfft_is_set_up();

	clfftPlanHandle plan = 0;
	cl_mem tmpbuf = NULL;
	int ret = clfft_make_plan_1d(c, &plan, n, CLFFT_SINGLE, forward ? CLFFT_REAL : CLFFT_HERMITIAN_INTERLEAVED,
	                             forward ? CLFFT_HERMITIAN_INTERLEAVED : CLFFT_REAL, CLFFT_OUTOFPLACE, &tmpbuf);
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("clfft_make_plan_1d (in clfft_1d_selfcontained)", ret);
		if (tmpbuf) vn_ocl.clReleaseMemObject(tmpbuf);
		return ret;
	}

	cl_command_queue queue = c->command_queue;
	ret = vn_clfft.clfftEnqueueTransform(plan, forward ? CLFFT_FORWARD : CLFFT_BACKWARD, 1, &queue, 0, NULL, NULL,
	                                     &in, &out, tmpbuf);
	if (ret != CLFFT_SUCCESS) print_cl_failure("clfftEnqueueTransform (in clfft_1d_selfcontained)", ret);

	// After this wait out is complete, and no queued work still uses plan or tmpbuf when they are
	// dropped.
	int fin = vn_ocl.clFinish(queue);
	if (fin != CL_SUCCESS) print_cl_failure("clFinish (in clfft_1d_selfcontained)", fin);
	if (ret == CL_SUCCESS) ret = fin;

	if (tmpbuf) vn_ocl.clReleaseMemObject(tmpbuf);
	vn_clfft.clfftDestroyPlan(&plan);

	// Only what this call set up is torn down: plans kept by others stay valid.
	if (was_set_up == 0) clfft_setup(0);
	return ret;
}

int clfft_1d_selfcontained_local(clctx_t *c, const float *in, float *out, int direction, int n)
{
	if (clewInit() != 0) return CLEW_LOAD_FAILED;
	const int forward = direction == -1;
	// For even n, n / 2 + 1 complex values take n + 2 floats: n = 8 gives 5 values, 10 floats. For
	// odd n one float is spare.
	const size_t in_size = (size_t)(forward ? n : n + 2) * sizeof(float),
	             out_size = (size_t)(forward ? n + 2 : n) * sizeof(float);
	cl_command_queue queue = c->command_queue;

	int ret = CL_SUCCESS;
	cl_mem in_buf = vn_ocl.clCreateBuffer(c->context, CL_MEM_READ_WRITE, in_size, NULL, &ret);
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("clCreateBuffer (in clfft_1d_selfcontained_local)", ret);
		return ret;
	}
	cl_mem out_buf = vn_ocl.clCreateBuffer(c->context, CL_MEM_READ_WRITE, out_size, NULL, &ret);
	if (ret != CL_SUCCESS)
	{
		print_cl_failure("clCreateBuffer (in clfft_1d_selfcontained_local)", ret);
		vn_ocl.clReleaseMemObject(in_buf);
		return ret;
	}

	ret = vn_ocl.clEnqueueWriteBuffer(queue, in_buf, CL_TRUE, 0, in_size, in, 0, NULL, NULL);
	if (ret != CL_SUCCESS)
		print_cl_failure("clEnqueueWriteBuffer (in clfft_1d_selfcontained_local)", ret);
	else
	{
		ret = clfft_1d_selfcontained(c, in_buf, out_buf, direction, n);
		if (ret == CL_SUCCESS)
		{
			ret = vn_ocl.clEnqueueReadBuffer(queue, out_buf, CL_TRUE, 0, out_size, out, 0, NULL, NULL);
			if (ret != CL_SUCCESS)
				print_cl_failure("clEnqueueReadBuffer (in clfft_1d_selfcontained_local)", ret);
		}
	}

	// Reached whether or not the steps above succeeded, so neither buffer outlives the call.
	vn_ocl.clReleaseMemObject(in_buf);
	vn_ocl.clReleaseMemObject(out_buf);
	int fin = vn_ocl.clFinish(queue);
	if (fin != CL_SUCCESS) print_cl_failure("clFinish (in clfft_1d_selfcontained_local)", fin);
	return ret != CL_SUCCESS ? ret : fin;
}
