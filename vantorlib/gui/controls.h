// Buttons, checkboxes, radios and select menus.
#pragma once

#include <cstdint>

// A select menu's state, owned by its caller.
typedef struct
{
	int32_t was_open; // open as it was at the start of this frame's call
	int32_t open;     // the list is shown (its lowest byte toggles)
	int32_t selected; // chosen entry
	int32_t hovered;  // entry under the pointer, -1 for none
	int32_t count;    // entries
} ctrl_selectmenu_state_t;

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/graphics/raster.h"
#include "vantorlib/gui/ctrl_button.h"

// An invisible polygon button on the bounding box of its points (the first point alone when count < 2).
ctrl_button_state_t *ctrl_button_polygon_invis(ctrl_button_state_t *st, const xy_t *points, int count);
// The chamfered push button with its label; the _state form fills st and returns it.
ctrl_button_state_t *ctrl_button_chamf_state(ctrl_button_state_t *st, const char *label, lrgb_t colour, rect_t box);
int ctrl_button_chamf(const char *label, lrgb_t colour, rect_t box);
// A checkbox; *state 0, 1 or 2 (mixed), a click turns 0 into 1 and 1 or 2 into the other (2 becomes 1).
int ctrl_checkbox(int *state, const char *label, lrgb_t colour, rect_t box);
// The pin checkbox of floating windows; *state 0 or 1.
ctrl_button_state_t *ctrl_checkbox_pin(ctrl_button_state_t *st, int *state, lrgb_t colour, rect_t box);
int ctrl_radio(int selected, const char *label, lrgb_t colour, rect_t box);
// The drop-down menu's box and, while open, its list; 1 when an entry was chosen in this call.
int ctrl_selectmenu(ctrl_selectmenu_state_t *menu, lrgb_t colour, rect_t box);
// Area of entry i (i >= 0) below the box, or of the whole list of n entries for i = -n.
rect_t selectmenu_rect(int i, rect_t box);
// Draws entry i (the selected one also in the closed box); returns its area.
rect_t draw_selectmenu_entry(ctrl_selectmenu_state_t *menu, lrgb_t colour, int i, const char *label, rect_t box);
