// The main window's 34 controls and seven window labels: their creation from the interface images, the knobs'
// angle-to-value mappings and value texts, the icon buttons' sprites, and the layout for the window's size and
// the synthesis mode.
#pragma once

#include "app/ui/bitmap_font.h"
#include "app/commands/controls.h"

struct sound_t;

#define GLIMMERQUILL_TITLE "Glimmerquill 1.12.0"

constexpr int WINDOW_LABEL_COUNT = 7;
constexpr int KNOB_FRAMES = 193;

extern text_label_t *text; // the seven window labels
extern int MARGIN_Y;       // height below the document view, set by the layout

// Allocates and fills the 34 controls and the seven window labels (images from gfx/ through wrfopen's folder),
// then gives every knob its value, value text and frame. Returns ctrl, or NULL after a message naming the image
// that could not be loaded (nothing is then kept).
control_t *control_text_init(text_label_t **text_out, bitmap_font_t *font12, bitmap_font_t *font24);
// Frees what control_text_init made and sets ctrl and text to NULL.
void control_text_free(void);

// Makes control a knob numbered index, its sprite, size and frames shared with the template.
void knob_init(control_t *control, int index, bitmap_font_t *font, const char *const scale[7], const char *unit,
               const char *name, const char *value_text, const control_t *tmpl);
// The value of knob index (1 to 9) at angle (0 to 1.5 pi); 0 for another index. s may be NULL.
double angle_to_value(int index, sound_t *s, float angle);
// The angle at which knob index shows value, by bisection.
float value_to_angle(int index, double value);
// The knob's value text into its tenth label.
void knob_value_print(int index, control_t *control);
// What knob index's value is multiplied by to read in the unit its label shows (100 for the percentage).
double knob_unit_scale(int index);
// The knob's frame for its angle: frames x angle / 1.5 pi, at most frames - 1 (frames - 1 when negative).
int knob_frame(const control_t *control);
// Places a knob's ten labels around its position.
void knob_text_reposition(control_t *control);

// Composes a two-frame icon button from the icon mask (one byte a pixel, control->w x control->h, freed here) and
// the four-frame base button, whose size and hit circle the control takes. 0 when either is missing.
int make_button_sprite(control_t *c, uint8_t *icon, const control_t *base);

// Places every control and label for SCRN_W x SCRN_H and the layout flags key[37] (lossless) and key[115] (two
// layers), sets MARGIN_Y and the document's view rectangle, then redraws the view.
void after_res_change(control_t *ctrl, text_label_t *text, sound_t *s);
