// OpenCL with the ICD loader finding no platform at all: a program of its own, as the once-only flags are per
// process.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "vantorlib/graphics/clfft_plans.h"
#include "vantorlib/graphics/opencl_context.h"

// Before anything loads OpenCL: the ICD loader looks for vendors in an empty folder beside the program.
static int no_vendors = []
{
	char exe[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
	std::string dir = n > 0 ? std::string(exe, n) : std::string("./x");
	dir = dir.substr(0, dir.rfind('/')) + "/no-opencl-vendors";
	mkdir(dir.c_str(), 0755);
	setenv("OCL_ICD_VENDORS", dir.c_str(), 1);
	unsetenv("OCL_ICD_FILENAMES");
	return 0;
}();

TEST(OpenCLNoPlatform, ContextCreationReportsThePlatformQuery)
{
	clctx_t c = {};
	testing::internal::CaptureStderr();
	EXPECT_EQ(init_cl_context(&c, 0), -1001);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "clGetPlatformIDs (in init_cl_context) failed (err -1001: CL_PLATFORM_NOT_FOUND_KHR)\n");
	EXPECT_EQ(c.context, nullptr);
	EXPECT_EQ(c.command_queue, nullptr);

	testing::internal::CaptureStderr();
	EXPECT_EQ(init_fb_cl(), -1001);
	EXPECT_NE(testing::internal::GetCapturedStderr().find(
	              "init_cl_context failed (err -1001: CL_PLATFORM_NOT_FOUND_KHR)\n"),
	          std::string::npos);
	EXPECT_EQ(fb->clctx.command_queue, nullptr);
}

TEST(OpenCLNoPlatform, CheckOpenCLFailsOnceAndQuietlyAfter)
{
	testing::internal::CaptureStderr();
	EXPECT_EQ(check_opencl(), 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "clGetPlatformIDs (in init_cl_context) failed (err -1001: CL_PLATFORM_NOT_FOUND_KHR)\n"
	          "check_opencl failed (err -1001: CL_PLATFORM_NOT_FOUND_KHR)\n");
	testing::internal::CaptureStderr();
	EXPECT_EQ(check_opencl(), 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
