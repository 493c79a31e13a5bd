// The rectangle tool's painting: a rectangle of the current layer multiplied by a constant (the pointer's side,
// recomputed from the undo copy each frame, and the move tool are in app/ui/tool_pointer.h).
#pragma once

#include <cstdint>

struct sound_t;

// The factor a rectangle made with the tool multiplies by: 1 - intensity, or with erase (lighten) 1 / (1 -
// intensity), 100000 above an intensity of 0.99999; as its recorded "%g" text reads back.
float rect_tool_factor(float intensity, int erase);

// Multiplies the current layer's rows [max(min(y_a, y_b), 0), max(y_a, y_b)) and columns likewise, within the
// document, by factor, under layers_mutex. Nothing on a separator; screen is unused.
void paint_rect_abs(uint32_t *screen, sound_t *s, int x_a, int y_a, int x_b, int y_b, float factor);
