// Around the document view: the frequency scale on the left, the note scale on the right, the time scale below,
// the frame, the waveform strip coloured by synthesis progress, and the pointer's readout. All drawn into the
// 32-bit screen buffer (SCRN_W x SCRN_H) on the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/engine/layered_image.h"
#include "app/ui/bitmap_font.h"

struct sound_t;

// Label texts; buf holds at least 64 bytes. Precision 0 to 3 (another precision writes nothing).
void sprintf_left_scale(char *buf, int precision, float f);
void sprintf_right_scale(char *buf, float n);
void sprintf_bottom_scale(char *buf, int precision, float t);

// The frequencies at the bottom and top of the visible crop of an image_h-row image on (fmin, fmax, base); the
// whole range when the image has no rows.
void visible_freq_range(int image_h, float fmin, float fmax, float base, float *f_lo, float *f_hi);

// The one-pixel frame around the view, in the grey of palette pixel 2.
void image_rect(uint32_t *sfb);
// What the empty view says to do, two lines centred in it in palette colour 2.
extern const char *const empty_view_hint[2];
void draw_empty_view_hint(uint32_t *sfb, const bitmap_font_t *font);
// The scales, in palette colour 2, from the knobs' values (minimum and maximum frequency, base, time
// resolution). Nothing for a view less than one row high or one column wide.
void draw_left_scale(uint32_t *sfb, layered_image_t *doc, const bitmap_font_t *font, float fmin, float fmax,
                     float base);
void draw_right_scale(uint32_t *sfb, layered_image_t *doc, const bitmap_font_t *font, float fmin, float fmax,
                      float base);
void draw_bottom_scale(uint32_t *sfb, int crop_w, int crop_x, const bitmap_font_t *font, float pps);

// The waveform strip at rows 45 to 44 + WAVEFORM_H from column 120: whole in live synthesis, else block by block
// in the palette colour of each block's status until it is done. Only when forced or when the sound's blocks
// changed (the flag is cleared); sets *redraw.
void draw_progress(uint32_t *sfb, sound_t *s, uint8_t *strip, std::atomic<int> *redraw, int force, int progress_crop_x);

// Called with every scale label drawn (tests); NULL by default.
extern void (*scale_label_observer)(const char *text, int x, int y);

// The readout for the pointer at (mx, my): "time - frequency Hz (note)", or "" outside the view.
void mouse_freq_time_pos(char *buf, int image_height, float mx, float my, float fmin, float fmax, float base,
                         float pps);
