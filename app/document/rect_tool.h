// The rectangle tool (multiplies a rectangle of the current layer by a constant, recomputed from the undo copy
// each frame) and the move tool (shifts the whole layer by whole pixels), with their command lines.
#pragma once

#include <cstdint>

struct sound_t;

// The image column and row under the pointer (mouse_ax, mouse_ay), rounded to nearest, ties to even.
int mouse_ax_to_x(int view_w);
int mouse_ay_to_y(int view_h);

// The factor a rectangle made with the tool multiplies by: 1 - intensity, or with erase (lighten) 1 / (1 -
// intensity), 100000 above an intensity of 0.99999; as its recorded "%g" text reads back.
float rect_tool_factor(float intensity, int erase);

// Multiplies the current layer's rows [max(min(y_a, y_b), 0), max(y_a, y_b)) and columns likewise, within the
// document, by factor, under layers_mutex. Nothing on a separator; screen is unused.
void paint_rect_abs(uint32_t *screen, sound_t *s, int x_a, int y_a, int x_b, int y_b, float factor);

// One frame of the rectangle tool: the layer back from the undo buffer, then the rectangle from the click
// (start_x, start_y) to the image pixel under the pointer (rounded, as it is recorded) multiplied by
// rect_tool_factor(intensity, erase). *block_from and *block_to receive the synthesis blocks it touches. The
// spare argument is not read.
void paint_rect(uint32_t *screen, sound_t *s, int pointer_x, int pointer_y, int erase, int start_x, int spare,
                float intensity, int start_y, int *block_from, int *block_to);

// Records a finished rectangle: "Draw rectangle\nIntensity %g" with a time stamp, then "Rectangle start" and
// "Rectangle end" in the history units (time key 128, frequency position key 129).
void print_rect_tool_cmd(sound_t *s, int start_x, int start_y, int end_x, int end_y, float intensity, int erase);

// One frame of the move tool: the layer becomes the undo buffer shifted by (dx, dy) image pixels (one axis only
// with Shift, the one of the longer screen distance, y on a tie), and hint (at least 128 bytes) says by how many
// semitones (Hz on a linear scale) and seconds.
void move_tool_layer(sound_t *s, char *hint, int dx, int dy);
// Records the finished move "Move layer %+g %s x %+g %s" with a time stamp, upwards positive.
void print_move_tool_cmd(sound_t *s, int dx, int dy);
