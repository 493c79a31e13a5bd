/*
 * Runs the OpenCL layer on a real device and checks error names, build options, failure messages,
 * platform choice and how contexts are made and remade. Calls go through the function table
 * vn_ocl, so a test copies it to real_ocl, swaps one or two entries for stubs and reads what they
 * left in file-level variables. The copy has to come first, as a stub that passes a call on does
 * so through it. The OpenCLTest fixture lends one context to the suite and puts the table back
 * after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vantorlib/graphics/opencl_context.h"
#include "vantorlib/graphics/opencl_errors.h"
#include "vantorlib/graphics/opencl_program.h"
#include "vantorlib/graphics/opencl_wrap.h"
#include "opencl_test_helpers.h"

TEST(OpenCLErrors, NamesFollowTheHeaders)
{
// Pairs a code with its own spelling, so CODE(CL_SUCCESS) gives {0, "CL_SUCCESS"} and the expected
// name follows the header's number. Rows with bare numbers pin the value itself.
#define CODE(x)                                                                                                        \
	{                                                                                                              \
		x, #x                                                                                                  \
	}
	const struct
	{
		int code;
		const char *name;
	} cases[] = {
	    CODE(CL_SUCCESS),
	    CODE(CL_DEVICE_NOT_FOUND),
	    CODE(CL_MEM_OBJECT_ALLOCATION_FAILURE),
	    CODE(CL_BUILD_PROGRAM_FAILURE),
	    CODE(CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST),
	    CODE(CL_KERNEL_ARG_INFO_NOT_AVAILABLE),
	    CODE(CL_INVALID_VALUE),
	    CODE(CL_INVALID_BINARY),
	    CODE(CL_INVALID_GLOBAL_OFFSET),
	    CODE(CL_INVALID_OPERATION),
	    CODE(CL_INVALID_GL_OBJECT),
	    CODE(CL_INVALID_DEVICE_PARTITION_COUNT),
	    {-69, "CL_INVALID_PIPE_SIZE"},
	    {-70, "CL_INVALID_DEVICE_QUEUE"},
	    CODE(CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR),
	    {-1001, "CL_PLATFORM_NOT_FOUND_KHR"},
	    {-1010, "CL_INVALID_D3D9_DEVICE_NV/INTEL"},
	    {-1013, "CL_D3D9_RESOURCE_NOT_ACQUIRED_NV/INTEL"},
	    {-1092, "CL_EGL_RESOURCE_NOT_ACQUIRED_KHR"},
	    {-1101, "CL_VA_API_MEDIA_SURFACE_NOT_ACQUIRED_INTEL"},
	    {4096, "CLFFT_BUGCHECK"},
	    {4102, "CLFFT_INVALID_PLAN"},
	    {4104, "CLFFT_DEVICE_MISMATCH"},
	    {-1024, "clew initialisation failed"},
	    {-9999, "NVidia clEnqueueNDRangeKernel Illegal read or write to a buffer"},
	    // gaps and ends of the ranges
	    {1, "Unknown OpenCL error"},
	    {-20, "Unknown OpenCL error"},
	    {-25, "Unknown OpenCL error"},
	    {-29, "Unknown OpenCL error"},
	    {-71, "Unknown OpenCL error"},
	    {-999, "Unknown OpenCL error"},
	    {-1014, "Unknown OpenCL error"},
	    {-1091, "Unknown OpenCL error"},
	    {-1102, "Unknown OpenCL error"},
	    {4095, "Unknown OpenCL error"},
	    {4105, "Unknown OpenCL error"},
	    {-2147483647 - 1, "Unknown OpenCL error"},
	};
#undef CODE
	// The last row is INT_MIN, written as a subtraction because 2147483648 does not fit an int. A
	// lookup that negated its argument would overflow there.
	for (const auto &t : cases) EXPECT_STREQ(get_cl_error_string(t.code), t.name) << t.code;
}

static decltype(vn_ocl) real_ocl;
static std::string build_options_seen;

static cl_int CL_API_CALL recording_build(cl_program p, cl_uint n, const cl_device_id *d, const char *options,
                                          void(CL_CALLBACK *notify)(cl_program, void *), void *user)
{
	build_options_seen = options ? options : "(null)";
	return real_ocl.clBuildProgram(p, n, d, options, notify, user);
}

TEST_F(OpenCLTest, ContextRunsAKernelBuiltWithTheExactOptions)
{
	cl_device_type type = 0;
	ASSERT_EQ(vn_ocl.clGetDeviceInfo(c.device, CL_DEVICE_TYPE, sizeof type, &type, NULL), CL_SUCCESS);
	EXPECT_NE(type & (CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_CPU), 0u);

	real_ocl = vn_ocl;
	vn_ocl.clBuildProgram = recording_build;
	cl_program program = NULL;
	ASSERT_EQ(build_cl_program(&c, &program, scale_kernel_source), CL_SUCCESS);
	// Inputs run from -20 to 43 and outputs from -39 to 87, whole numbers a float holds exactly,
	// so an exact comparison works even with the relaxed maths options.
	EXPECT_TRUE(run_scale_kernel(&c, program));

	EXPECT_EQ(build_options_seen, "-cl-single-precision-constant -cl-denorms-are-zero -cl-mad-enable "
	                              "-cl-no-signed-zeros -cl-unsafe-math-optimizations -cl-finite-math-only "
	                              "-cl-fast-relaxed-math");

	cl_kernel kernel = NULL;
	testing::internal::CaptureStderr();
	// The program itself built; a failed kernel lookup prints the same heading as a failed build.
	EXPECT_EQ(create_cl_kernel(&c, program, &kernel, "no_such_kernel"), CL_INVALID_KERNEL_NAME);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("OpenCL compilation failed:\n"), std::string::npos);
	vn_ocl.clReleaseProgram(program);
}

TEST_F(OpenCLTest, ABrokenSourcePrintsItsLogAndTheFailedCall)
{
	cl_program program = NULL;
	testing::internal::CaptureStderr();
	EXPECT_EQ(build_cl_program(&c, &program, "kernel void broken(global float *a) { a[0] = ; }\n"),
	          CL_BUILD_PROGRAM_FAILURE);
	std::string err = testing::internal::GetCapturedStderr();
	size_t log = err.find("OpenCL compilation failed:\n"),
	       line = err.find("clBuildProgram (in build_cl_program) failed (err -11: CL_BUILD_PROGRAM_FAILURE)\n");
	// Both searches must succeed before the order means something: npos is the largest size_t, so
	// a missing second line would still pass the less-than check.
	EXPECT_NE(log, std::string::npos) << err;
	EXPECT_NE(line, std::string::npos) << err;
	EXPECT_LT(log, line);
	vn_ocl.clReleaseProgram(program);
}

TEST_F(OpenCLTest, ZeroFillsABuffer)
{
	cl_int ret = 0;
	float data[16];
	for (float &v : data) v = 3.f;
	cl_mem buf =
	    vn_ocl.clCreateBuffer(c.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, sizeof data, data, &ret);
	ASSERT_EQ(ret, CL_SUCCESS);
	// The size is in bytes: 8 * 4 = 32 of the buffer's 64, so elements 0 to 7 become 0 and 8 to 15
	// must keep their 3.
	EXPECT_EQ(zero_cl_mem(&c, buf, 8 * sizeof(float)), CL_SUCCESS);
	ASSERT_EQ(vn_ocl.clEnqueueReadBuffer(c.command_queue, buf, CL_TRUE, 0, sizeof data, data, 0, NULL, NULL),
	          CL_SUCCESS);
	for (int i = 0; i < 16; i++) EXPECT_EQ(data[i], i < 8 ? 0.f : 3.f) << i;
	vn_ocl.clReleaseMemObject(buf);
}

// Stubs standing for a first platform without any device.
static cl_platform_id real_platform, fake_platform = (cl_platform_id)0x1234;

// Answers both the count query and the list query. The list is written only when there is room for
// two, with the deviceless platform first so that the search has to go past it.
static cl_int CL_API_CALL two_platforms(cl_uint n, cl_platform_id *p, cl_uint *count)
{
	if (p && n >= 2) p[0] = fake_platform, p[1] = real_platform;
	if (count) *count = 2;
	return CL_SUCCESS;
}

static cl_int CL_API_CALL no_device_on_fake(cl_platform_id p, cl_device_type type, cl_uint n, cl_device_id *d,
                                            cl_uint *count)
{
	// Answered here because the made-up handle must not reach the driver, which may follow it as a
	// pointer.
	if (p == fake_platform) return CL_DEVICE_NOT_FOUND;
	return real_ocl.clGetDeviceIDs(p, type, n, d, count);
}

TEST_F(OpenCLTest, TheFirstPlatformWithADeviceIsChosen)
{
	real_ocl = vn_ocl;
	// Has to run before the stub goes in, since two_platforms hands out real_platform as its
	// second entry.
	ASSERT_EQ(vn_ocl.clGetPlatformIDs(1, &real_platform, NULL), CL_SUCCESS);
	vn_ocl.clGetPlatformIDs = two_platforms;
	vn_ocl.clGetDeviceIDs = no_device_on_fake;

	clctx_t d = {};
	ASSERT_EQ(init_cl_context(&d, 0), CL_SUCCESS);
	cl_platform_id chosen = NULL;
	EXPECT_EQ(vn_ocl.clGetDeviceInfo(d.device, CL_DEVICE_PLATFORM, sizeof chosen, &chosen, NULL), CL_SUCCESS);
	EXPECT_EQ(chosen, real_platform);
	deinit_clctx(&d, 0);
}

TEST_F(OpenCLTest, WithoutTheCPUOptInOnlyAGPUWillDo)
{
	std::string saved_env = getenv("VN_OPENCL_DEVICE") ? getenv("VN_OPENCL_DEVICE") : "";
	unsetenv("VN_OPENCL_DEVICE");
	clctx_t d = {};
	testing::internal::CaptureStderr();
	int ret = init_cl_context(&d, 0);
	std::string err = testing::internal::GetCapturedStderr();
	// Put back before the result is looked at, so the skip below can't leave later tests without
	// the variable.
	setenv("VN_OPENCL_DEVICE", saved_env.c_str(), 1);

	if (ret == CL_SUCCESS)
	{
		deinit_clctx(&d, 0);
		GTEST_SKIP() << "this machine has a GPU";
	}
	EXPECT_EQ(ret, CL_DEVICE_NOT_FOUND);
	EXPECT_EQ(err, "clGetDeviceIDs (in init_cl_context) failed (err -1: CL_DEVICE_NOT_FOUND)\n");
	EXPECT_EQ(d.context, nullptr);
}

TEST_F(OpenCLTest, GLSharingIsNotAvailable)
{
	clctx_t d = {};
	testing::internal::CaptureStderr();
	int ret = init_cl_context(&d, 1);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(ret, CL_SUCCESS);
	// The inner function names the missing entry point, then init_cl_context adds its own line
	// with code -1000. The exact match rules out further output.
	EXPECT_EQ(err, "In init_cl_context_from_gl(): clGetGLContextInfoKHR not found\n"
	               "init_cl_context_from_gl (in init_cl_context) failed (err -1000: "
	               "CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR)\n");
	EXPECT_EQ(d.command_queue, nullptr);
}

static int context_creations;
static cl_context CL_API_CALL
counting_create_context(const cl_context_properties *props, cl_uint n, const cl_device_id *d,
                        void(CL_CALLBACK *notify)(const char *, const void *, size_t, void *), void *user, cl_int *ret)
{
	context_creations++;
	return real_ocl.clCreateContext(props, n, d, notify, user, ret);
}

TEST_F(OpenCLTest, CheckOpenCLTriesOnce)
{
	// An earlier test may already have used up the one attempt, so counting starts after this
	// call, when the answer is known to be stored.
	EXPECT_EQ(check_opencl(), 1);
	real_ocl = vn_ocl;
	context_creations = 0;
	vn_ocl.clCreateContext = counting_create_context;
	EXPECT_EQ(check_opencl(), 1);
	EXPECT_EQ(context_creations, 0);
}

TEST_F(OpenCLTest, FramebufferContextIsMadeAndRemade)
{
	// The global fb is what init_fb_cl works on. It points to locals in this test and must be put
	// back before they go out of scope.
	framebuffer_t *saved_fb = fb;
	framebuffer_t f = {};
	fb = &f;

	ASSERT_EQ(init_fb_cl(), CL_SUCCESS);
	EXPECT_NE(f.clctx.command_queue, nullptr);
	cl_int ret = 0;
	// Gives the second init_fb_cl a buffer to release; without one, the null check on data_cl
	// would prove nothing.
	f.data_cl = vn_ocl.clCreateBuffer(f.clctx.context, CL_MEM_READ_WRITE, 1024, NULL, &ret);
	f.data_cl_as = 1024;
	ASSERT_EQ(init_fb_cl(), CL_SUCCESS); // releases the buffer, queue and context before making new ones
	EXPECT_EQ(f.data_cl, nullptr);
	EXPECT_NE(f.clctx.command_queue, nullptr);

	clctx_t other = c;
	EXPECT_EQ(init_framebuffer_cl(&other), &f);
	EXPECT_NE(f.clctx.command_queue, c.command_queue); // set up already: left alone
	cl_make_srgb_tex();
	EXPECT_EQ(f.cl_srgb, nullptr);
	deinit_clctx(&f.clctx, 0);

	framebuffer_t g = {};
	fb = &g;
	EXPECT_EQ(init_framebuffer_cl(&other), &g);
	// The empty context of g is filled with a byte copy of other, so its handles belong to the
	// fixture's c and are not released here.
	EXPECT_EQ(memcmp(&g.clctx, &c, sizeof c), 0);
	fb = saved_fb;
}
