// The painting tools as the pointer drives them (main thread): pointer positions to image pixels through the view,
// spray strokes and rectangles recorded in the history's units, the move tool and the magnet. What they paint is
// app/document/spray.h and rect_tool.h.
#pragma once

#include <cstdint>

#include "app/engine/layered_image.h"

struct sound_t;

// The pointer (mouse_ax, mouse_ay) as a fractional image position, through the crop rectangle shown in
// view_w x view_h screen pixels; the crop origin for a view below 1 pixel.
float mouse_ax_to_xf(int view_w);
float mouse_ay_to_yf(int view_h);

// One frame of a spray stroke (main thread): the pointer in window pixels, width the spray width in screen pixels,
// intensity 0 to 1. Records the stroke ("Draw %s", the size, units, intensity and harmonics at a new click or a
// change of erase, then a point line per move) and queues the point for the drain. Positions, sizes and the
// intensity are painted as their recorded text reads back, so that replaying the history paints the same pixels;
// a point that the full ring refuses is neither painted nor recorded. Nothing on a separator.
void paint_point(uint32_t *screen, sound_t *s, int erase, int kind, int new_click, int pointer_x, int pointer_y,
                 float width, float intensity);

// The image column and row under the pointer (mouse_ax, mouse_ay), rounded to nearest, ties to even.
int mouse_ax_to_x(int view_w);
int mouse_ay_to_y(int view_h);

// Updates magnet_x, magnet_y from the pointer (window pixels) when it moved: the strongest point of the current
// layer's original image under a Gaussian window around it (with its 2nd and 3rd harmonics' rows when the
// harmonics modifier is on and tool is not the rectangle, 5), or the pointer's own pixel.
void magnet_coordinates(sound_t *s, layered_image_t *doc, int tool, int pointer_x, int pointer_y, float width);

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
