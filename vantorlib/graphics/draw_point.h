// Gaussian points, a one-row point, a point light over the screen plane, outline shapes of thin lines
// (rectangle, chamfered rectangle, dashed line, triangle) and the calls that act only on the draw queue.
// A point gives intensity e^(-((x - px)^2 + (y - py)^2) / r^2), the product of two 1-D gaussians.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/raster.h"

// Entry point: minimised test, focus (intensity times (r / r')^2), then queue, float or direct back-end.
void draw_point(lrgb_t colour, blend_func_t blend, double x, double y, double radius, double intensity);
// Direct back-end, reach r sqrt(ln(1 / (2e-4 intensity))): fixed point within the working range (radius above
// 0.25, intensity from 0 to below 2, position within 32767 pixels), the law in double outside it. Nothing for
// an intensity of 0, of 5000 or more, or NaN.
void draw_point_lrgb(lrgb_t colour, blend_func_t blend, double x, double y, double radius, double intensity);
// Float back-end, reach 4 r.
void draw_point_frgb(blend_func_fl_t blend, double x, double y, double radius, frgb_t colour, double intensity);
// 1-D gaussian along the pixel row trunc(row), which must lie in the frame.
void draw_point_on_row(lrgb_t colour, blend_func_t blend, double x, double row, double radius, double intensity);
// Shades every pixel's r, g and b by a point light at height above (x, y): factor height / d^3 times intensity,
// channels saturating at 65535; a pixel right under a light of height 0 gets factor 0.
void draw_light_above_surface_lrgb(double x, double y, double height, double intensity);

// Outlines of thin lines.
void draw_rect(lrgb_t colour, blend_func_t blend, double radius, double intensity, rect_t box);
// Octagon: the rectangle with corners cut by ratio of its smaller side.
void draw_rect_chamfer(lrgb_t colour, blend_func_t blend, double radius, double intensity, double ratio, rect_t box);
// Dashes of dash * period every period, the first starting at phase * period from p1. Nothing for a period that is
// not positive or so small that the segment would need more than a million dashes.
void draw_line_dashed(xy_t p1, xy_t p2, double period, double dash, double phase, double radius, lrgb_t colour,
                      blend_func_t blend, double intensity);
void draw_triangle_thin(lrgb_t colour, blend_func_t blend, double radius, double intensity, triangle_t t);

// Queue-only calls; nothing happens in direct drawing.
void draw_effect_noarg(int type);
void drawq_bracket_close(int blend_mode);
