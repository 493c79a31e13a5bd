/*
 * Compares pixels channel by channel with exact equality and no tolerance, alpha included, so two
 * colours that differ only in alpha count as different.
 */
#include "support/colour_compare.h"

#include <gtest/gtest.h>

void expect_lrgb(lrgb_t c, int r, int g, int b, int a)
{
	EXPECT_EQ(c.r, r);
	EXPECT_EQ(c.g, g);
	EXPECT_EQ(c.b, b);
	EXPECT_EQ(c.a, a);
}

bool same_lrgb(lrgb_t a, lrgb_t b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

bool same_srgb(srgb_t a, srgb_t b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

std::string lrgb_text(lrgb_t p)
{
	return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
	       std::to_string(p.a) + ")";
}
