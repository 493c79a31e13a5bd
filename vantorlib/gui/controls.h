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
