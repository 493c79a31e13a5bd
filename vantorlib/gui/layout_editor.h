// The layout editor: lists the layouts shown in the last frame, switches the chosen one into edit mode (F6), where
// a click selects an element and its resizing rectangle moves and resizes it, and offers a toolbar for the selected
// element's ID, label, link and value references, anchor, rounding, duplication and deletion, for adding elements,
// and for exchanging the whole layout as layout text through a markup window. Main thread only.
#pragma once

#include "vantorlib/gui/layout.h"

// Registers the markup window and the toolbar; called every frame before window_manager, toggle 1 when F6 was
// pressed this frame.
void gui_layout_edit_toolbar(int toggle);
// The markup window: its text field's event code goes to *te_ret and its layout to *layout_out.
void gui_layout_markup_window(int *te_ret, gui_layout_t **layout_out);
// The toolbar window.
void gui_layout_edit_toolbar_core(int *toggle, int *te_ret, gui_layout_t **markup_layout);
// An integer field: element id of the toolbar's layout shows *value; Enter reads it back. The event code.
int elem_te_val(gui_layout_t *layout, int id, gui_layout_t *edited, int *value, int refresh);

// The editor's state, for tests and the main loop.
gui_layout_t *layout_editor_toolbar_layout(void);
gui_layout_t *layout_editor_edited(void);
void layout_editor_select(gui_layout_t *layout);
