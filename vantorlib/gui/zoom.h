// The view's functions: set-up, limits, and the thread's private framebuffer with its view.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/view.h"
#include "vantorlib/graphics/framebuffer.h"

// The global input record given to new views; NULL until the input state is set up.
extern struct mouse_t *zoom_default_mouse;

// A view with every field zero except zoomscale 1, mouse m and thickness; limits valid after calc_screen_limits.
zoom_t init_zoom(struct mouse_t *m, double thickness);

// Recomputes the view's scales, margins and visible rectangles from the current framebuffer's size and the
// zoom scale, and sets the framebuffer's clip_rect to (-4t, -4t) to (w - 1 + 4t, h - 1 + 4t), t the thickness.
void calc_screen_limits(zoom_t *z);

// Makes the calling thread draw into a private float framebuffer of dim and resets its view (zoom scale 1,
// the default mouse, drawing_thickness) with recomputed limits. free_tls_fb (framebuffer.h) frees it.
void init_tls_fb(xyi_t dim);
