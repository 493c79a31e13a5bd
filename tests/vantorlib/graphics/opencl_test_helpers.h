// A context on the test device and a trivial kernel, shared by the OpenCL tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vantorlib/graphics/opencl_context.h"
#include "vantorlib/graphics/opencl_program.h"

static const char *const scale_kernel_source = "kernel void scale(global const float *in, global float *out)\n"
                                               "{\n"
                                               "\tint i = get_global_id(0);\n"
                                               "\tout[i] = in[i] * 2.f + 1.f;\n"
                                               "}\n";

// Runs the "scale" kernel of program over 64 values; 1 when every output is right.
static inline int run_scale_kernel(clctx_t *c, cl_program program)
{
	cl_kernel kernel = NULL;
	if (create_cl_kernel(c, program, &kernel, "scale") != CL_SUCCESS) return 0;

	const size_t n = 64;
	std::vector<float> in(n), out(n, -7.f);
	for (size_t i = 0; i < n; i++) in[i] = (float)i - 20.f;

	cl_int ret = 0;
	cl_mem bin = vn_ocl.clCreateBuffer(c->context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, n * 4, in.data(), &ret);
	cl_mem bout = vn_ocl.clCreateBuffer(c->context, CL_MEM_WRITE_ONLY, n * 4, NULL, &ret);
	vn_ocl.clSetKernelArg(kernel, 0, sizeof bin, &bin);
	vn_ocl.clSetKernelArg(kernel, 1, sizeof bout, &bout);
	ret = vn_ocl.clEnqueueNDRangeKernel(c->command_queue, kernel, 1, NULL, &n, NULL, 0, NULL, NULL);
	if (ret == CL_SUCCESS)
		ret = vn_ocl.clEnqueueReadBuffer(c->command_queue, bout, CL_TRUE, 0, n * 4, out.data(), 0, NULL, NULL);
	vn_ocl.clReleaseMemObject(bin);
	vn_ocl.clReleaseMemObject(bout);
	vn_ocl.clReleaseKernel(kernel);

	int ok = ret == CL_SUCCESS;
	for (size_t i = 0; i < n; i++) ok &= out[i] == in[i] * 2.f + 1.f;
	return ok;
}

// One context for a whole test suite; the loader's table is restored after each test, so tests may stub entries.
class OpenCLTest : public ::testing::Test
{
      protected:
	inline static clctx_t c;
	opencl_loader_t saved;

	static void SetUpTestSuite()
	{
		memset(&c, 0, sizeof c);
		ASSERT_EQ(init_cl_context(&c, 0), CL_SUCCESS);
	}
	static void TearDownTestSuite() { deinit_clctx(&c, 1); }
	void SetUp() override
	{
		ASSERT_NE(c.command_queue, nullptr);
		saved = vn_ocl;
	}
	void TearDown() override { vn_ocl = saved; }
};
