// The spray tools: soft Gaussian dabs painted into a layer (dark, white, brighten, smart erase, and erasing towards
// the original image or silence), repeated at the rows of the point's harmonics, and the magnet that snaps the
// tool to the strongest nearby point of the original image. The main loop hands each frame's point to a ring that
// a background drain empties (paint_queue.h); recorded strokes are replayed through paint_point_abs.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/engine/layered_image.h"

struct sound_t;

// Spray kinds (the tool minus one).
enum
{
	SPRAY_DARK = 0,
	SPRAY_WHITE = 1,
	SPRAY_BRIGHTEN = 2,
	SPRAY_SMART_ERASE = 3,
};

constexpr float min_rad = 2.f; // smallest dab radius in pixels

extern std::atomic<int> harmonics;          // harmonics modifier on
extern std::atomic<int> magnet;             // magnet modifier on
extern std::atomic<int> magnet_x, magnet_y; // the magnet's result in image pixels
extern char spray_name[64];                 // name of the spray of the stroke being recorded

// exp(-x^2) from a 33-point table with linear interpolation; 0 from |x| = 3.1 on. gaussianf_ is exact.
float gaussianf(float x);
float gaussianf_(float x);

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

// Paints one point in image pixels into the current layer under layers_mutex: at a new click one dab of strength
// 0.5641312 * strength, otherwise the segment from the previous point in ceil(4 d sqrt(harm_count + 2)) dabs (d
// its length in radii), each with harm_count - 1 harmonics. The point becomes the previous one. screen is unused.
void paint_point_abs(uint32_t *screen, sound_t *s, int harm_count, int erase, int kind, int new_click, float x, float y,
                     float rad_x, float rad_y, float strength);
// The same into layer index layer, which is checked (a separator or a stale index paints nothing).
void paint_point_abs_layer(sound_t *s, int layer, int harm_count, int erase, int kind, int new_click, float x, float y,
                           float rad_x, float rad_y, float strength);

// One dab into the current layer (the caller holds layers_mutex); marks the synthesis blocks under it to do.
void paint_single_point(uint32_t *screen, sound_t *s, int erase, int kind, float x, float y, float rad_x, float rad_y,
                        float strength);

// Updates magnet_x, magnet_y from the pointer (window pixels) when it moved: the strongest point of the current
// layer's original image under a Gaussian window around it (with its 2nd and 3rd harmonics' rows when the
// harmonics modifier is on and tool is not the rectangle, 5), or the pointer's own pixel.
void magnet_coordinates(sound_t *s, layered_image_t *doc, int tool, int pointer_x, int pointer_y, float width);
