// The draw-queue back-ends of the drawing primitives: each appends entries to the current framebuffer's queue and
// registers them in the sectors the shape can reach. Colours are linear floats; nothing happens when the queue
// refuses the entry.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/raster.h"
#include "vantorlib/graphics/vobj.h"

void draw_line_thin_dq(xy_t p1, xy_t p2, double radius, frgb_t colour, double intensity);
void draw_point_dq(double x, double y, double radius, frgb_t colour, double intensity);
void draw_rect_full_dq(rect_t box, double radius, frgb_t colour, double intensity);
void draw_black_rect_dq(rect_t box, double radius, double intensity);
void draw_black_rect_inverted_dq(rect_t box, double radius, double intensity);
// Modes 0 (disc, with a plain fill of the sectors wholly inside) and 1 or 2 (ring).
void draw_circle_dq(int mode, double x, double y, double circrad, double radius, frgb_t colour, double intensity);
void draw_black_circle_dq(xy_t centre, double circrad, double radius, double intensity);
// Triangles and quadrilaterals as entries; larger polygons as a fan of them.
void draw_polygon_dq(const xy_t *p, int count, double radius, frgb_t colour, double intensity);
void blit_scale_dq(raster_t *r, int mode, xy_t scale, xy_t pos);
// Queues r at scale 1 with its first pixel at the top-left corner as the frame's background, drawn first in every
// sector: into the frame's placeholder when it has one, else as a new entry put first (and from the next frame on
// every frame reserves a placeholder).
void drawq_add_background(raster_t *r);
void blit_scale_rotated_dq(raster_t *r, int mode, xy_t scale, xy_t pos, double angle, double cx, double cy);
void draw_vobj_fullarg_dq(const vobj_t *o, double x, double y, double scale, double angle, double radius,
                          frgb_t colour);
