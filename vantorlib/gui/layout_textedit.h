// The text fields of layout elements and of knobs as the layout sees them: made, given text and released.
#pragma once

#include "vantorlib/gui/knob.h"

// A new empty text field with an unlimited text scale holding a copy of text (none for NULL); NULL without memory.
void *layout_textedit_new(const char *text);
// Replaces the field's text with a copy (cursor, selection and undo cleared).
void layout_textedit_set_text(void *te, const char *text);
// Releases the field (focus and tab order dropped) and its Scale knob, then the record.
void layout_textedit_free(void *te);
// A knob's own fresh value field; its release.
void layout_knob_edit_init(knob_t *k);
void layout_knob_edit_free(knob_t *k);
