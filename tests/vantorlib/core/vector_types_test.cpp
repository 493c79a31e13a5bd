#include <gtest/gtest.h>
#include "vantorlib/core/vector_types.h"

TEST(VectorTypes, Constructors)
{
	xy_t a = xy(1., 2.);
	xyi_t b = xyi(3, -4);
	EXPECT_EQ(a.x, 1.);
	EXPECT_EQ(a.y, 2.);
	EXPECT_EQ(b.x, 3);
	EXPECT_EQ(b.y, -4);
	EXPECT_EQ(ddouble(1.5).lo, 0.);
}
