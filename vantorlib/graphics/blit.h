// Public entry points of the scaled blits: dispatch by drawing mode, rotated blits and images fitted into a
// screen rectangle. Interpolation mode 3 asks for antialiased nearest-neighbour sampling when both scales are at
// least 1 (queue modes only); direct drawing always resamples with the flat-top kernel. Rotations turn the
// image by angle (radians) about a pivot in screen pixels, scaled uniformly by the x scale.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/raster.h"

// Scaled blit through the current back-end; nothing while the framebuffer is minimised.
void blit_scale(raster_t *r, int mode, xy_t scale, xy_t pos);
// Angle 0 is blit_scale; any other angle goes to the queue's rotated blit or, in direct drawing, to
// blit_scale_rotated_direct.
void blit_scale_rotated(raster_t *r, int mode, xy_t scale, xy_t pos, double angle, double cx, double cy);

// Fits the image into the screen box (x0 left of x1, y1 above y0 for an upright image) and blits it; with keep
// set the aspect ratio is kept and the fitted box placed by the ratios off (0 low corner, 1 high corner). Writes
// the world rectangle of the (fitted) box through the view zc into *result, also when nothing is drawn (an
// empty raster keeps the box as given) and returns result.
rect_t *blit_in_rect_off_rotated(rect_t *result, raster_t *r, int keep, int mode, xy_t off, double angle, double cx,
                                 double cy, rect_t box);
// The same with the fitted image centred.
rect_t *blit_in_rect_rotated(rect_t *result, raster_t *r, int keep, int mode, double angle, double cx, double cy,
                             rect_t box);
