// Back-ends of the antialiased thin line: a segment whose light falls off across it as a gaussian of scale
// radius and whose ends fade with an erfr ramp,
//   weight = intensity e^(-(q - qa)^2) (erfr(s - sa) - erfr(s - sb)),
// s and q the coordinates along and across the line in radii. Points are screen pixels (x right, y down).
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/raster.h"

// Direct back-end: the lrgb plane of fb, in fixed point within the working range (radius above 0.5, intensity
// from 0 to below 2, clipped ends and their difference within 32767 pixels) and in double outside it.
void draw_line_thin_lrgb(xy_t p1, xy_t p2, double radius, lrgb_t colour, blend_func_t blend, double intensity);
// Float back-end: the frgb plane of fb, reach 4 radius, single-precision tables.
void draw_line_thin_frgb(blend_func_fl_t blend, xy_t p1, xy_t p2, double radius, frgb_t colour, double intensity);
