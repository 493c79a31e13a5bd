// Layer convolution in a program without an OpenCL platform: the CPU plans serve it, and the failed set-up is
// tried once. A program of its own, as the once-only set-up is per process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../conv_check.h"
#include "support/test_env.h"

// Before anything loads OpenCL: the ICD loader looks for vendors in an empty folder.
static int no_vendors = vn_test_hide_opencl_vendors();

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
