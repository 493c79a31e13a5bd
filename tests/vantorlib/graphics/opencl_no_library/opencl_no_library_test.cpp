// OpenCL with no library to load: a program of its own, as the loader and the once-only flags are per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vantorlib/graphics/clfft_plans.h"
#include "vantorlib/graphics/opencl_context.h"
#include "vantorlib/graphics/opencl_errors.h"
#include "vantorlib/graphics/opencl_program.h"
#include "vantorlib/graphics/opencl_wrap.h"

// Before anything loads OpenCL.
static int no_library = setenv("VN_OPENCL_LIBRARY", "libOpenCL-not-installed.so.1", 1);

TEST(OpenCLNoLibrary, EveryEntryReturnsTheLoadFailure)
{
	EXPECT_EQ(clewInit(), CLEW_LOAD_FAILED);
	// Asked twice because a failed load must give the same code again rather than pass as done.
	EXPECT_EQ(clewInit(), CLEW_LOAD_FAILED);
	// With the table empty, a direct call would jump through null, so the wrappers below have to
	// return the loader's -1024 before using an entry.
	EXPECT_EQ(vn_ocl.clGetPlatformIDs, nullptr);
	EXPECT_STREQ(get_cl_error_string(CLEW_LOAD_FAILED), "clew initialisation failed");

	clctx_t c = {};
	testing::internal::CaptureStderr();
	EXPECT_EQ(init_cl_context(&c, 0), -1024);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "clewInit() failed with code -1024\n");
	testing::internal::CaptureStderr();
	EXPECT_EQ(init_cl_context(&c, 1), -1024);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "clewInit() failed with code -1024\n");
	EXPECT_EQ(c.command_queue, nullptr);

	cl_program program = NULL;
	cl_kernel kernel = NULL;
	EXPECT_EQ(build_cl_program(&c, &program, "kernel void k() {}"), -1024);
	EXPECT_EQ(build_cl_program_filecache(&c, &program, "kernel void k() {}"), -1024);
	EXPECT_EQ(create_cl_kernel(&c, program, &kernel, "k"), -1024);
	EXPECT_EQ(zero_cl_mem(&c, NULL, 16), -1024);
	EXPECT_EQ(clFinish_wrap(NULL), -1024);
	EXPECT_EQ(clReleaseEvent_wrap(NULL), -1024);
	EXPECT_EQ(cl_get_device_string(&c, CL_DEVICE_NAME), nullptr);
	// Releasing a context that was never set up has to work without the library too.
	deinit_clctx(&c, 1);

	clfft_plan_t plan = {};
	float data[8 * 8 * 2] = {0};
	EXPECT_EQ(clfft_2d(&c, &plan, data, xyi(8, 8), 0), -1024);
	// A zero size shows that the failed call did not record a plan for 8 x 8.
	EXPECT_EQ(plan.dim.x, 0);
	EXPECT_EQ(clfft_1d_selfcontained_local(&c, data, data + 64, -1, 8), -1024);
}

TEST(OpenCLNoLibrary, CheckOpenCLFailsOnceAndQuietlyAfter)
{
	testing::internal::CaptureStderr();
	// Relies on nothing in this process having called check_opencl before: the first call prints
	// both lines, the next returns the stored 0 in silence.
	EXPECT_EQ(check_opencl(), 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "clewInit() failed with code -1024\n"
	          "check_opencl failed (err -1024: clew initialisation failed)\n");
	testing::internal::CaptureStderr();
	EXPECT_EQ(check_opencl(), 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

	testing::internal::CaptureStderr();
	// The stored failure of check_opencl does not silence this call, which makes its own attempt
	// and prints the messages again.
	EXPECT_EQ(init_fb_cl(), -1024);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "clewInit() failed with code -1024\n"
	          "init_cl_context failed (err -1024: clew initialisation failed)\n");
}
