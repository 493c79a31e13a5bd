// The view's functions: set-up, limits, the thread's private framebuffer with its view, conversions between world
// coordinates (y up) and screen pixels (y down) with the thread's view zc and framebuffer fb, pinned offsets and
// scales, and setting the view's centre and scale.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/view.h"
#include "vantorlib/graphics/framebuffer.h"

// A view with every field zero except zoomscale 1, mouse m and thickness; limits valid after calc_screen_limits.
zoom_t init_zoom(struct mouse_t *m, double thickness);

// Recomputes the view's scales, margins and visible rectangles from the current framebuffer's size and the
// zoom scale, and sets the framebuffer's clip_rect to (-4t, -4t) to (w - 1 + 4t, h - 1 + 4t), t the thickness.
void calc_screen_limits(zoom_t *z);

// Makes the calling thread draw into a private float framebuffer of dim and resets its view (zoom scale 1,
// the global mouse, drawing_thickness) with recomputed limits. free_tls_fb (framebuffer.h) frees it.
void init_tls_fb(xyi_t dim);

// World to screen pixels and back; world points fall on pixel centres.
double to_screen_coord_x(double x);
double to_screen_coord_y(double y);
xy_t to_screen_coord_xy(xy_t p);
double to_world_coord_x(double x);
double to_world_coord_y(double y);
xy_t to_world_coord_xy(xy_t p);
rect_t to_world_coord_rect(rect_t r);  // corners converted, not reordered
rect_t to_screen_coord_rect(rect_t r); // the same into screen pixels

// A pinned offset and scale keep their size on screen whatever the zoom; these convert them to and from the
// world's offset and scale.
void pinned_os_to_world_os(xy_t *offset_out, double *scale_out, xy_t offset, double scale);
void world_os_to_pinned_os(xy_t *offset_out, double *scale_out, xy_t offset, double scale);

// Centre of zc to (x, y) unless either is NaN, zoomscale to scale unless NaN; limits recomputed.
void change_zoom(double x, double y, double scale);
