// Compositing the layer stack group by group, and the transposed composite that live synthesis plays from.
#pragma once

#include "app/engine/layered_image.h"

struct sound_t;

// Composites the layers of s->image into its composite under layers_mutex: each group (the layers from a separator
// up to the next) into the group buffer with the layers' modes, then each group into the composite with its
// separator's mode; off layers and groups of off separators are left out, and with "View Current Group Only" the
// current group's own layers go straight into the composite. Unused convolution cache entries are purged. With
// live synthesis on the transposed composite is rebuilt where the composite changed, and those columns are noted
// for composite_take_transposed. Nothing without a composite; without layers or a valid current layer the old
// composite stays and layers_dirty stays set.
void process_layers(sound_t *s);

// Takes the note of s's live composites since the last call: 1 and the union of the columns they changed,
// [*x0, *x1) (empty when x1 <= x0), or 0 when none was made. Cleared by the call; any thread.
int composite_take_transposed(sound_t *s, int *x0, int *x1);

// Under layers_mutex, transposed_mutex and playback_mutex: transposed[x][y] = image[y][x]; sets transposed_ready.
// Nothing without both buffers.
void transpose_composite(layered_image_t *doc);
