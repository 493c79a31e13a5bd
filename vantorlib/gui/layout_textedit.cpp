// Text fields come with the text editing code; until then elements hold no field.
#include "vantorlib/gui/layout_textedit.h"

void *layout_textedit_new(const char *text) { return nullptr; }
void layout_textedit_set_text(void *te, const char *text) {}
void layout_textedit_free(void *te) {}
void layout_knob_edit_init(knob_t *k) {}
void layout_knob_edit_free(knob_t *k) {}
