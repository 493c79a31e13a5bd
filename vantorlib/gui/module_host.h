// Running the toolkit inside a host program that owns the window: the host gives the drawing area's size and
// sends input as text messages, one per event. Main thread only.
#pragma once

#include "vantorlib/core/vector_types.h"

// Sets up drawing, view, input state and font for a host area of dim pixels in a raster mode; nothing when the
// framebuffer already has a size.
void pemu_vn_module_init(xyi_t dim, int mode);
// Applies one input message to the input state; *changed = 1 when it changed it (0 for a NaN position).
int pemu_vn_parse_inputs(const char *message, int *changed);
