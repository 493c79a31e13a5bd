/*
 * Checks that each thread keeps its own last error, as a class with formatted text.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "vantorlib/core/last_error.h"

TEST(LastError, SetClearAndPerThread)
{
	vn_clear_last_error();
	EXPECT_EQ(vn_last_error_class(), VN_ERR_NONE);
	EXPECT_STREQ(vn_last_error_text(), "");

	vn_set_last_error(VN_ERR_DAMAGED, "In reader(): chunk %d cut short\n", 3);
	EXPECT_EQ(vn_last_error_class(), VN_ERR_DAMAGED);
	EXPECT_STREQ(vn_last_error_text(), "In reader(): chunk 3 cut short");

	// The new thread starts without an error while this one still holds VN_ERR_DAMAGED.
	std::thread([] { EXPECT_EQ(vn_last_error_class(), VN_ERR_NONE); }).join();

	std::string long_text(2000, 'x');
	// Overlong text is cut, here from 2000 to 511 characters.
	vn_set_last_error(VN_ERR_IO, "%s", long_text.c_str());
	EXPECT_EQ(std::string(vn_last_error_text()).size(), 511u);
	EXPECT_STREQ(vn_error_class_name(VN_ERR_DAMAGED), "damaged file");
}
