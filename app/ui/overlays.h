// Marks over the document view, drawn into the screen buffer in a contrast colour (white over dark display
// pixels, black over light ones) and erased by copying the display buffer back: the tool cursor with the magnet
// and harmonics marks, the play-position bar, the 4/4 beat bars and the semitone lines.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/engine/layered_image.h"

struct sound_t;

extern std::atomic<int> mouse_function; // the tool: 0 cursor, 1 to 4 the sprays, 5 the rectangle, others
extern std::atomic<int> slow_mouse;     // the pointer moves slowly (the editor draws its cursor anywhere)

// All white when R + 2 G + B of the display pixel is below 513, else all black.
uint32_t contrast_colour(uint32_t display_pixel);

// The cursor, the beat bars and the semitone lines, under doc's display mutex; the caller holds its screen mutex.
// *redraw becomes 1 when something visible changed.
void draw_overlays(uint32_t *sfb, sound_t *s, layered_image_t *doc, int mx, int my, int spray_width, int tool,
                   std::atomic<int> *redraw);
void draw_cursor(uint32_t *sfb, sound_t *s, layered_image_t *doc, int mx, int my, int spray_width, int tool,
                 std::atomic<int> *redraw);
// The play bar: a bar that comes, moves or goes sets *redraw; force marks it again where it is, over marks just
// erased, and sets nothing (what erased them asks the redraw).
void draw_bar(uint32_t *sfb, layered_image_t *doc, std::atomic<int> *redraw, int force, sound_t *s);
void draw_beat_bars(uint32_t *sfb, sound_t *s);
void draw_semitone_overlay(uint32_t *sfb, sound_t *s);
// Forgets the marks drawn (after the whole view was redrawn or in tests).
void overlays_reset(void);
// Fills the document's overlay hook with draw_overlays.
void overlays_install_hooks(void);
