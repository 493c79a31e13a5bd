// The pointer, cursor, modifier keys, key names and the clipboard, as SDL reports and sets them.
#pragma once

#include <cstdint>

struct SDL_Window;

// The pointer's position on the desktop and the button mask (bit 0 left, 1 middle, 2 right).
uint32_t vn_mouse_global_state(int *x, int *y);
// Moves the pointer to (x, y) in the window (NULL: the window that has the pointer).
void vn_mouse_warp_in_window(SDL_Window *w, int x, int y);
// Relative mouse mode (pointer hidden and locked); 0 on success, -1 when unsupported.
int vn_mouse_set_relative(int on);
void vn_cursor_show(int on);
// SDL's modifier state (KMOD_* bits).
int vn_mod_state(void);
// Scancode of the key whose SDL key name is name (through the key map, or before SDL's video starts by the
// name of the place of the key); 0 when SDL does not know it.
int vn_scancode_from_key_name(const char *name);

// The clipboard's text, which the caller frees with vn_sdl_free; NULL when it holds no text.
char *vn_clipboard_get(void);
// 0 on success, -1 otherwise.
int vn_clipboard_set(const char *text);
