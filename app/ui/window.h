// The editor's window and its two 32-bit screen buffers (sfb0 drawn each frame, sfb1 presented), and the bridge
// from the toolkit's pointer record to the editor's own pointer globals.
#pragma once

#include <cstdint>

#include "app/engine/layered_image.h"

extern uint32_t *sfb0, *sfb1; // SCRN_W x SCRN_H pixels in use, room for sfb_capacity pixels
extern int64_t sfb_capacity;
extern int mouse_b; // bit 0 left button down, bit 1 right button down

// Creates the window (sized from display 0 when SCRN_W and SCRN_H are 0, else at that size), maximises it, sets
// SCRN_W and SCRN_H from the framebuffer and allocates both screen buffers zero-filled for its largest size.
// 1 on success; 0 after a message (no window or no memory).
int graphics_init_window_sdl(void **sfb0_out, void **sfb1_out);
// Grows both screen buffers (zero-filled) when w x h pixels no longer fit, under doc's screen mutex when doc is
// given. 1 when they fit afterwards.
int screen_buffers_fit(layered_image_t *doc, int w, int h);
void screen_buffers_free(void);

// Once a frame after mouse_post_event_proc: the pointer's screen position, button bits, wheel steps and middle
// flag from mouse, or -1000, -1000 and nothing pressed while the pointer is over a toolkit control and no menu
// is open. passes, when given, is asked for the window pixel under the pointer: 1 lets the pointer through a
// toolkit control there (the menu bar and the Quit button under a progress window).
void old_gui_input_surface_and_conversion(int *x, int *y, int *buttons, int menu_open, int *wheel_steps,
                                          int *middle_flag, int (*passes)(int x, int y) = NULL);
