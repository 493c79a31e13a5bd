// The spray tools: soft Gaussian dabs painted into a layer (dark, white, brighten, smart erase, and erasing towards
// the original image or silence), repeated at the rows of the point's harmonics, and the magnet that snaps the
// tool to the strongest nearby point of the original image. The pointer's side is app/ui/tool_pointer.h: it hands
// each frame's point to a ring that a background drain empties (paint_queue.h); recorded strokes are replayed
// through paint_point_abs.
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

// The row of harmonic n of a point at row y of an image H rows high on s's frequency scale, NaN when the scale gives
// none.
float harmonic_row(const sound_t *s, int H, float y, int n);
