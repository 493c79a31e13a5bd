// Layer convolution in a program without an OpenCL platform: the CPU plans serve it, and the failed set-up is
// tried once. A program of its own, as the once-only set-up is per process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../conv_check.h"
#include "support/test_env.h"

// Before anything loads OpenCL: the ICD loader looks for vendors in an empty folder.
static int no_vendors = []
{
	static std::string dir = vn_test_tmpdir("no-opencl-vendors");
	setenv("OCL_ICD_VENDORS", dir.c_str(), 1);
	unsetenv("OCL_ICD_FILENAMES");
	setenv("VN_OPENCL_DEVICE", "cpu", 1);
	return 0;
}();

TEST(ConvolutionWithoutOpenCL, CpuPlansMatchDirectSumsAndTheSetUpIsTriedOnce)
{
	testing::internal::CaptureStderr();
	EXPECT_NE(init_opencl(), 0);
	testing::internal::GetCapturedStderr();
	testing::internal::CaptureStderr();
	EXPECT_EQ(init_opencl(), -1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "reported once";
	check_convolution_against_direct_sums();
}
