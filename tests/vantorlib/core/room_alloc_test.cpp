#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vantorlib/core/last_error.h"
#include "vantorlib/core/room_alloc.h"

// A block beyond what is left is refused in words, naming what asked; a small one is made; a failed growth keeps the
// old block whole.
TEST(RoomAlloc, ABlockBeyondTheRoomIsRefusedInWordsAndTheOldKept)
{
	vn_clear_last_error();
	const size_t huge = (size_t)1 << 50;
	EXPECT_EQ(room_malloc(huge, "The test's block"), nullptr);
	EXPECT_EQ(vn_last_error_class(), VN_ERR_TOO_LARGE);
	EXPECT_NE(strstr(vn_last_error_text(), "The test's block would take "), nullptr) << vn_last_error_text();
	EXPECT_NE(strstr(vn_last_error_text(), " this process has left."), nullptr) << vn_last_error_text();
	EXPECT_EQ(room_calloc(huge, 16, "Planes"), nullptr);
	EXPECT_EQ(room_calloc(SIZE_MAX / 2, 3, "Planes"), nullptr);
	EXPECT_NE(strstr(vn_last_error_text(), "Planes"), nullptr) << vn_last_error_text();

	unsigned char *p = (unsigned char *)room_calloc(ROOM_CHECK_BYTES + 1, 1, "A block");
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p[ROOM_CHECK_BYTES], 0);
	p[0] = 7;
	EXPECT_EQ(room_realloc(p, ROOM_CHECK_BYTES + 1, huge, "Growth"), nullptr);
	EXPECT_EQ(p[0], 7);
	p = (unsigned char *)room_realloc(p, ROOM_CHECK_BYTES + 1, 16, "Shrinking");
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p[0], 7);
	free(p);
	EXPECT_EQ(room_fits(1e18, "A sound"), 0);
	EXPECT_EQ(room_fits(1e3, "A sound"), 1);
}
