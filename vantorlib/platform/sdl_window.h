// SDL windows and displays. Rectangles are plain (x, y, w, h) records; windows are SDL's opaque handles.
#pragma once

#include <cstdint>

struct SDL_Window;

// An SDL rectangle: position and size.
typedef struct
{
	int x, y, w, h;
} vn_sdl_rect_t;

// Window flags (SDL's values).
extern const uint32_t VN_WINDOW_FULLSCREEN, VN_WINDOW_OPENGL, VN_WINDOW_SHOWN, VN_WINDOW_HIDDEN, VN_WINDOW_BORDERLESS,
    VN_WINDOW_RESIZABLE, VN_WINDOW_MINIMIZED, VN_WINDOW_MAXIMIZED;
// A position SDL chooses.
extern const int VN_WINDOWPOS_UNDEFINED;

// ---- Windows ----
// NULL on failure (vn_sdl_error tells why).
SDL_Window *vn_window_create(const char *title, int x, int y, int w, int h, uint32_t flags);
// Adopts a native window (an X11 window id on Linux) through a hidden 1 x 1 window that lends its pixel format;
// with opengl set the adopted window is prepared for OpenGL. NULL on failure.
SDL_Window *vn_window_create_from(void *native_window, int opengl);
void vn_window_destroy(SDL_Window *w);
// Size and position in points; a NULL window gives zeros.
void vn_window_get_size(SDL_Window *w, int *width, int *height);
void vn_window_get_size_in_pixels(SDL_Window *w, int *width, int *height);
void vn_window_get_pos(SDL_Window *w, int *x, int *y);
void vn_window_set_size(SDL_Window *w, int width, int height);
void vn_window_set_pos(SDL_Window *w, int x, int y);
void vn_window_set_max_size(SDL_Window *w, int width, int height);
void vn_window_set_resizable(SDL_Window *w, int on);
void vn_window_set_bordered(SDL_Window *w, int on);
void vn_window_raise(SDL_Window *w);
void vn_window_maximise(SDL_Window *w);
// Gives the window the keyboard focus; 0 on success.
int vn_window_set_input_focus(SDL_Window *w);
uint32_t vn_window_get_flags(SDL_Window *w);
// Border sizes; 0 on success, -1 when unknown (the sizes are then 0).
int vn_window_get_borders(SDL_Window *w, int *top, int *left, int *bottom, int *right);
// Refresh rate of the window's display mode in Hz; 0 on success, -1 on failure.
int vn_window_get_display_hz(SDL_Window *w, int *hz);

// ---- Displays ----
int vn_display_count(void);
// Bounds and usable bounds (without panels and docks); 0 on success, -1 on failure.
int vn_display_bounds(int display, vn_sdl_rect_t *r);
int vn_display_usable_bounds(int display, vn_sdl_rect_t *r);
// Size of the display's current mode; 0 on success, -1 on failure.
int vn_display_current_mode(int display, int *w, int *h, int *hz);
