/*
 * Checks that clewInit fills every entry point and that a second call succeeds without changing
 * the table.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "vantorlib/platform/opencl_loader.h"

TEST(OpenCLLoader, LoadsOnceWithEveryEntryPoint)
{
	ASSERT_EQ(clewInit(), 0);
#define VN_CHECK(name) EXPECT_NE((void *)vn_ocl.name, nullptr) << #name;
	VN_OCL_ENTRY_POINTS(VN_CHECK)
#undef VN_CHECK
	opencl_loader_t first = vn_ocl;
	EXPECT_EQ(clewInit(), 0);
	EXPECT_EQ(memcmp(&first, &vn_ocl, sizeof first), 0);
}
