// The cursor step of the frame: pointer lock, warps and cursor visibility, the library's drawn cursor and the zoom
// overlay.
#pragma once

#include "vantorlib/geometry/view.h"

// After the frame's drawing: relative mode and warps by zoom mode and the lock, system cursor shown when
// cursor_mode is 1, the drawn cursor, the zoom overlay; lock_prev takes lock.
void mousecursor_logic_and_draw(void);
// Warps the pointer to the screen position of world point (x, y) and sets mouse.pos to it.
void sdl_set_mouse_pos_world(double x, double y);
// The library's cursor at world point (x, y): an arrow when cursor_mode is 0, a diamond when the window has no
// focus, nothing while the pointer is outside.
void draw_mousecursor(double x, double y);
