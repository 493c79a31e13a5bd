// Public entry points of the antialiased lines and filled and darkening rectangles, the drawing focus, and a
// plain Bresenham walk. Positions are screen pixels (x right, y down, pixel centres at integers); radius is the
// gaussian blur scale; colour an lrgb_t; blend is called with the pixel, the colour and a 1.15 weight;
// intensity a factor on every weight.
//
// Each entry returns at once while fb->minimised is set, applies the drawing focus (focus_vng) and draws
// directly into the lrgb plane, into the frgb plane (lines only) or, in the draw-queue modes, records.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/draw_common.h"
#include "vantorlib/graphics/raster.h"

// Thin line through the current back-end; the focus keeps its total light (intensity times r / r').
void draw_line_thin(xy_t p1, xy_t p2, double radius, lrgb_t colour, blend_func_t blend, double intensity);
// The segment clipped to the box b0-b1, then drawn.
void draw_line_thin_rectclip(xy_t p1, xy_t p2, xy_t b0, xy_t b1, double radius, lrgb_t colour, blend_func_t blend,
                             double intensity);
// The part of the segment from fraction start to fraction end; nothing when start >= end.
void draw_line_thin_short(xy_t p1, xy_t p2, double start, double end, double radius, lrgb_t colour, blend_func_t blend,
                          double intensity);

// Filled antialiased rectangle (nothing on a float screen plane).
void draw_rect_full(rect_t box, double radius, lrgb_t colour, blend_func_t blend, double intensity);
// Darkens the box by its coverage: each pixel's colour times 1 - weight.
void draw_black_rect(rect_t box, double radius, double intensity);
// Darkens everything outside the box; queue modes only.
void draw_black_rect_inverted(rect_t box, double radius, double intensity);
// Sectors strictly inside the box shrunk by the margins.
recti_t drawq_get_inner_box(rect_t box, double mx, double my);

// Calls callback(position, a, b, c, d) for every pixel of the Bresenham line from p1 to p2, both included.
typedef void (*bres_func_t)(xyi_t, void *, void *, void *, void *);
void bresenham_line_core(xyi_t p1, xyi_t p2, bres_func_t callback, void *a, void *b, void *c, void *d);
// Bresenham callback: stores *(lrgb_t *) colour into the lrgb plane of *(raster_t *) raster where it fits.
void bres_func_lrgb(xyi_t pos, void *raster, void *colour, void *unused_c, void *unused_d);
