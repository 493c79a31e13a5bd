// Antialiased round shapes: discs and rings, arcs and circles of thin-line segments, a darkening disc for the
// draw queue, and filled and framed rectangles with rounded corners.
//
// Circle modes, d the distance from the centre, R the circle's radius, r the blur radius:
//   0 filled disc        intensity erfr((R - d)/r)
//   1 ring               intensity e^(-((R - d)/r)^2)
//   2 ring               as 1, the inside nearer than R - reach not visited
#pragma once

#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/raster.h"

// Entry point: minimised test, focus (mode 2 keeps its total light), then the direct back-end or, in the queue
// modes, the queue record. Nothing on a float screen plane.
void draw_circle(int mode, lrgb_t colour, blend_func_t blend, double x, double y, double circrad, double radius,
                 double intensity);
// Direct back-end into the lrgb plane: 16.16 fixed point within the working range (centre and radii within
// 32767 pixels, intensity from 0 to below 2), the law in double outside it.
void draw_circle_lrgb(int mode, lrgb_t colour, blend_func_t blend, double x, double y, double circrad, double radius,
                      double intensity);
// Darkening disc: draw-queue modes only.
void draw_black_circle(xy_t centre, double circrad, double radius, double intensity);

// Elliptic arc of thin lines from start to end (turns; 0 points up, angles grow clockwise on the screen).
void draw_circle_arc(lrgb_t colour, blend_func_t blend, xy_t centre, xy_t circrad, double start, double end,
                     double radius, double intensity);
void draw_circle_with_lines(lrgb_t colour, blend_func_t blend, xy_t centre, double circrad, double radius,
                            double intensity);

// Filled rounded rectangle of corner radius corner (direct drawing only; nothing for an unsorted box).
void draw_roundrect(lrgb_t colour, blend_func_t blend, double corner, double radius, double intensity, rect_t box);
// The area between two rounded rectangles.
void draw_roundrect_frame(lrgb_t colour, blend_func_t blend, double corner_out, double corner_in, double radius,
                          double intensity, rect_t box_out, rect_t box_in);
// Signed distance (16.16) from p to the rounded outline whose inner box is inner and corner radius corner (all
// 16.16): the distance to the inner box minus corner, -corner inside it.
int64_t get_dist_to_roundrect(recti_t inner, int64_t corner, xyi_t p);
