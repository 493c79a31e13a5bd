// Comparing pixels in the colour tests.
#pragma once

#include <string>

#include "vantorlib/graphics/colour.h"

// Each channel of c against the given values, one expectation a channel.
void expect_lrgb(lrgb_t c, int r, int g, int b, int a);
bool same_lrgb(lrgb_t a, lrgb_t b);
bool same_srgb(srgb_t a, srgb_t b);
// "(r, g, b, a)", for failure messages.
std::string lrgb_text(lrgb_t p);
