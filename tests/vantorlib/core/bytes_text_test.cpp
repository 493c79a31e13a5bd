#include <gtest/gtest.h>

#include "vantorlib/core/bytes_text.h"

// Each figure in the unit that shows it, to three significant digits.
TEST(BytesText, AUnitThatShowsTheFigure)
{
	const struct
	{
		double bytes;
		const char *text;
	} cases[] = {{0., "0 kB"},      {-5., "0 kB"},       {512e3, "512 kB"},
	             {1.5e6, "1.5 MB"}, {96.4e6, "96.4 MB"}, {997e6, "997 MB"},
	             {1.1e9, "1.1 GB"}, {8.53e9, "8.53 GB"}, {12.34e9, "12.3 GB"}};
	for (const auto &c : cases)
	{
		char text[32];
		EXPECT_STREQ(bytes_text(c.bytes, text, sizeof text), c.text) << c.bytes;
	}
}
