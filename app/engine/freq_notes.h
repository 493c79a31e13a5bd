// Conversions between a relative height in the image, a frequency, a note number and a note name. A relative
// height runs from 0 at the bottom (fmin) to 1 at the top (fmax) of the frequency range; note 57 is A4 (440 Hz).
#pragma once

#include "app/engine/freq_map.h"

// The frequency at relative height p on the scale of base (1 linear, 2 equal octaves).
static inline float log_pos_b(float p, float fmin, float fmax, float base) { return log_pos_base(p, fmin, fmax, base); }
// The relative height of frequency f (linear for a base of 1 or less).
float log_pos_inv_b(float f, float fmin, float fmax, float base);

float note_to_freq(float n); // 440 * 2^((n - 57) / 12)
float freq_to_note(float f); // 12 * ln(f / 440) / ln 2 + 57

// The name of note n ("C" to "B", n modulo 12 made non-negative) and its octave (the floor of n / 12).
const char *note_name(int n);
int note_octave(int n);

// The name of note n with its octave and cents. append 0 writes "A4+25" (trailing zeros and a bare point cut);
// append 1 appends " (A4 +25)". The octave is the floor of the note over 12, so note -1 is B-1. A value that is
// not finite or lies beyond a million octaves is written as "%g" (replace) or nothing (append). buf holds at
// least 32 bytes beyond what it already holds.
void print_note(char *buf, int append, float n);

// Further forms of the logarithmic mapping.
float f(float y, float fmin, float fmax, float base);
float f_inv(float y, float fmin, float fmax, float base);
float g_inv(float y, float fmin, float fmax, float base);
