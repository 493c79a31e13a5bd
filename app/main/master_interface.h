// The per-frame bridge between the document and a layout of the GUI toolkit: the layout "Master interface" and
// its one rectangle, into which the composite is blitted.
#pragma once

#include "vantorlib/gui/layout.h"

struct sound_t;

extern const char *const master_interface_layout_src[];
extern const int master_interface_layout_line_count;

// The layout (made on first use at scale 1).
gui_layout_t *master_interface_layout(void);
// Once per frame from the main loop: lays out "Master interface" and blits the document's composite (as a raw
// float buffer) into element 10, centred with its aspect kept. The direct drawing mode draws no raw buffers, so
// nothing shows; the layout exists for the layout editor all the same.
void master_interface(sound_t *s);
