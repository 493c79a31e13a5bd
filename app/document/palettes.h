// The interface palettes, loaded at start-up from the resources, each held in a document record whose colour,
// colour_w and colour_h fields carry the picture (8-bit RGBA); colour stays NULL until one is loaded.
#pragma once

#include "app/engine/layered_image.h"

extern layered_image_t palette;  // gfx/palette.png: pixel 1 the background, 3 missing rows, 4 waiting synthesis
extern layered_image_t gradient; // gfx/gradient.png: the amplitude palette
extern layered_image_t rainbow;  // gfx/rainbow.png: the waveform strip's band colours, the last pixel its background
