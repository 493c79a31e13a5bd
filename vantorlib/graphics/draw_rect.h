// Direct back-end of the antialiased filled rectangle: the box (sorted) blurred by a normalised gaussian of
// scale radius,
//   weight = intensity (erfr((x - x0)/r) - erfr((x - x1)/r)) (erfr((y - y0)/r) - erfr((y - y1)/r)),
// reach 4 radius on every side.
#pragma once

#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/raster.h"

// Writes the lrgb plane of fb: fixed point within the working range (intensity below 2, corners within 32767
// pixels after the intersection with the grown screen), the law in double outside it. Nothing for an
// intensity that rounds to 0, a box off the grown screen, NaN or a radius that is not positive.
void draw_rect_full_lrgb(rect_t box, double radius, lrgb_t colour, blend_func_t blend, double intensity);
