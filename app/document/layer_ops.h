// Operations on the current layer's pixels (the Operations menu and the "Operation" command lines); layer gamma
// and intensity and their knob thread are in layer_gamma.h, included here.
//
// Every operation does nothing without a composite or when the current layer is a separator. Each records its
// own command line through the document's recorder (recorded, not run), except layers_normalisation, and sets
// layers_dirty; the restart each one requests through redraw_state is noted beside it ("-": left to the caller).
// Callers copy the layer to the undo buffer first (layer_to_undo). Pixels are written under layers_mutex.
//
// Operations that use the frequency scale take the sound state (its freq_min, freq_max and logbase B): with
// S = (height - 1) / (log_B fmax - log_B fmin) rows per unit of log_B frequency, row j (0 at the top) has the
// spectral weight w(j) = ((height - 1 - j) / S + 1)^(B/2 - 1/2), and 1 on a linear scale (B = 1).
#pragma once

#include <cstdint>

#include "app/engine/layered_image.h"
#include "app/document/layer_gamma.h"

struct sound_t;

// ln x / ln base; x itself for base exactly 1.
float log_basef(float x, float base);

void flip_image(layered_image_t *doc);           // "Operation horizontal flip": rows reversed, colour too; -
void vflip_image(layered_image_t *doc);          // "Operation vertical flip": rows exchanged, colour too; -
void invert_image(layered_image_t *doc);         // "Operation invert": v = (1 - sqrt(clamp(v, 0, 1)))^2; -
void mask_invert_image(layered_image_t *doc);    // "Operation mask invert": v = orig - v over orig's overlap; -
void layers_normalisation(layered_image_t *doc); // not recorded: v / peak (0 when the peak is 0); 1
void layers_set_sum(layered_image_t *doc);       // "Operation set sum to 1": v / sum (0 when it is 0); 1
void horz_norm(layered_image_t *doc);            // "Operation horizontal normalisation": rows to the largest sum; 1
void vert_norm(sound_t *s);                      // "Operation vertical normalisation": columns, weighted; 1
void div_invert(layered_image_t *doc);           // "Operation 1/x": 1 / v for v > 0, else 0; 1
void square_layer(layered_image_t *doc);         // "Operation square"; 1
void sqrt_layer(layered_image_t *doc);           // "Operation square root": sqrt(max(v, 0)); 1
void erase_mask(layered_image_t *doc);           // "Operation erase": 0, then orig over its overlap; 1
void fill_white(sound_t *s);                     // "Operation fill white": w(j), normalised; 1
void fill_pink(layered_image_t *doc);            // "Operation fill pink": 1.0, normalised; 1
void fill_brown(sound_t *s);                     // "Operation fill brown": ((h-1-j)/S + 1)^(B/2 - 3/2), normalised; 1
void horz_average(layered_image_t *doc);         // "Operation horizontal average": rows to their mean; 1
void vert_average(sound_t *s);                   // "Operation vertical average": columns to sum w(j) v / height; 1
void horz_curves(layered_image_t *doc);          // "Operation horizontal curves": bar chart of row sums; 1
void vert_curves(sound_t *s);                    // "Operation vertical curves": bar chart of weighted columns; 1
void fill_to_left(layered_image_t *doc);         // "Operation fill to left": each row filled from its choice; 1
void fill_to_bottom(sound_t *s);                 // "Operation fill to bottom": each column likewise; 1
void group_to_semitone(sound_t *s);              // "Operation group to semitone": rows added onto semitones; 1
// "Operation rotation by 90", "... 180", "... 270" for quarter_turns 1, 2, 3 (other values: nothing, nothing
// recorded); 3. The layer keeps the document's size: 90 and 270 stretch it with the tent filter; 180 reads the
// copy that the caller has just put into the undo buffer.
void rotate_image(layered_image_t *doc, int quarter_turns);
