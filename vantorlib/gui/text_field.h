// Drawing text fields: fitted as a whole into their box, or as a scrolling region with a "Scale" knob and scroll
// bars; the caret.
#pragma once

#include "vantorlib/graphics/raster.h"
#include "vantorlib/gui/text_edit.h"

// textedit_free, after the field's "Scale" knob (made by the scrolling drawing) is released with its own field.
void textedit_free_with_scale_knob(textedit_t *te);

// Draws the field in a world box: best fit (scroll_mode 0) or the scrolling region with its knob and bars.
void ctrl_textedit_draw(textedit_t *te, lrgb_t colour, rect_t box);
// ctrl_textedit_invis, then ctrl_textedit_draw; returns the processing's code.
int ctrl_textedit(textedit_t *te, lrgb_t colour, rect_t box);
