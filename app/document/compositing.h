// Compositing the layer stack group by group, the transposed composite and live volume that follow it, the
// document view's redraw and the stroke redraw thread.
#pragma once

#include "app/engine/layered_image.h"

struct sound_t;

// Composites the layers of s->image into its composite under layers_mutex: each group (the layers from a separator
// up to the next) into the group buffer with the layers' modes, then each group into the composite with its
// separator's mode; off layers and groups of off separators are left out, and with "View Current Group Only" the
// current group's own layers go straight into the composite. Unused convolution cache entries are purged. With
// live synthesis on the transposed composite is rebuilt and a live volume run requested. Nothing without a
// composite; without layers or a valid current layer the old composite stays and layers_dirty stays set.
void process_layers(sound_t *s);

// Under layers_mutex, transposed_mutex and playback_mutex: transposed[x][y] = image[y][x]; sets transposed_ready.
// Nothing without both buffers.
void transpose_composite(layered_image_t *doc);

// Composites when layers_dirty is set and remakes the display buffer from the composite (or the current layer
// with "View Current Layer Only"), nearest neighbour when fast is set; unless stop_redraw is set copies it into the
// screen buffer at (view_x, view_y), draws the overlays and sets *dirty. Returns at once without a composite or
// while another view redraw runs on any thread.
void image_redraw(sound_t *s, int fast);

// Thread body (argument: the sound state) of the stroke redraw: redraws the view, compositing what the painting
// marked dirty, whenever the layers are marked dirty (looking every millisecond), until the document's stop_redraw
// is set. Returns at once while another one runs.
void *constant_image_redraw(void *sound_state);
