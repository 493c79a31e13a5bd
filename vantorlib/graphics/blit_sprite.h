// Unscaled sprite and overlay blits and the clipping of a copy into a destination.
//
// Sprite alignment: horizontal 0 centres the sprite on the position (x -= width / 2), 2 puts its last column
// there (x += 1 - width), anything else its first column; vertical 0 centres (y -= height / 2), 4 puts the last
// row there (y += 1 - height), anything else the first row.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/blending.h"
#include "vantorlib/graphics/raster.h"

// Aligns the sprite at pos into *out_pos and gives its visible part in sprite coordinates, [*start, *end),
// clipped to the framebuffer; 1 when nothing is visible.
int sprite_offsets(xyi_t pos, xyi_t *out_pos, xyi_t *start, xyi_t *end, int halign, int valign, xyi_t dim);
// The same for an explicit destination size, with separate integers.
int sprite_offsets_old(xyi_t dst_dim, xyi_t dim, const xyi_t *pos, int *out_x, int *out_y, int *start_x, int *start_y,
                       int *end_x, int *end_y, int halign, int valign);

// Draws the sprite's lrgb plane at pos: blend_solid copies rows, any other blend is called per pixel with the
// sprite pixel as colour and weight 32768.
void blit_sprite(xyi_t pos, blend_func_t blend, int halign, int valign, raster_t r);

// Alpha-composites an overlay of the framebuffer's size over the screen: alpha 0 keeps the pixel, 32768 replaces
// it, other values move r, g, b towards the overlay by a / 32768 and keep the screen's alpha. An overlay of
// another size draws nothing.
void blit_overlay(raster_t r);

// Destination range of a copy in which destination pixel d takes source pixel d + offset: box->p0 the start,
// box->p1 the end (exclusive). 1 when the range is empty.
int calc_blit_bounds(xyi_t dst_dim, xyi_t src_dim, xyi_t offset, recti_t *box);
