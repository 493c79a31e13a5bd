// The fourteen blending modes of layers and groups, and blending one layer image into another.
#pragma once

#include "app/engine/layered_image.h"

constexpr int BLEND_MODE_COUNT = 14;

// Short tags for the Layers menu and names for the "Blending %s" command, indexed by mode. In blending_name the
// looped names stand after the names that are their prefixes.
extern const char *const blend_tag[BLEND_MODE_COUNT];
extern const char *const blending_name[BLEND_MODE_COUNT];

// Blends src into dst in place (both height x width rows) with mode 0-13. With not_first 0 dst is taken to be
// empty: modes 0, 5, 6 and 8 copy src, the others leave dst alone. Rows missing in either image are skipped. The
// centre (cx, cy) is src's convolution centre, read by modes 9-13 only.
void blend_two_layers(float **src, float **dst, int width, int height, int cx, int cy, int mode, int not_first);

// Adds into out (height floats) the vertical convolution of column x of src with the same column of dst, centred
// at row cy: out[y] += src[j][x] * dst[y - j + cy][x] for 0 <= y - j + cy < height, zero factors skipped.
void blend_layers_vconv_line(float **src, float **dst, float *out, int x, int height, int cy);

// Blends the current layer into the one below it with the current layer's mode and centre, as not first, when
// both have pixels; the caller then deletes the current layer.
void merge_two_layers(layered_image_t *doc);
