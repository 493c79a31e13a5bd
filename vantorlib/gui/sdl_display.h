// Rectangles between the library's inclusive pixel bounds and SDL's (x, y, w, h), the window's rectangle, the
// displays and the window's place on them, and the warp to a pixel position.
#pragma once

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/rect.h"
#include "vantorlib/platform/sdl_window.h"

vn_sdl_rect_t make_sdl_rect(int x, int y, int w, int h);
// x, y the smaller corner, w, h = |p1 - p0| + 1.
vn_sdl_rect_t recti_to_sdl_rect(recti_t r);
recti_t sdl_rect_to_recti(vn_sdl_rect_t r);

recti_t sdl_get_window_rect(SDL_Window *w);
void sdl_set_window_rect(SDL_Window *w, recti_t r);
// The refresh rate of the window's display mode; 60 when it cannot be read (after a message) or is unknown.
int sdl_get_window_hz(SDL_Window *w);
// (w, h) of the display's current mode; (-1, -1) when it cannot be read.
xyi_t sdl_get_display_dim(int display);
int sdl_get_display_count(void);
// The display's bounds; all zero for an index out of range or on failure.
recti_t sdl_get_display_rect(int display);
recti_t sdl_get_display_usable_rect(int display);
// The smallest rectangle holding every display and the point (0, 0).
recti_t sdl_screen_max_window_rect(void);
// Size of display 0.
xyi_t sdl_screen_max_window_size(void);
// Border sizes as (left, top) - (right, bottom).
recti_t sdl_get_window_border(SDL_Window *w);
// First display holding p; -1 when none.
int sdl_find_point_within_display(xyi_t p);
// Of count display rectangles, the one that overlaps window most (the first on ties); 0 when none overlaps.
int find_display_with_most_overlap(recti_t window, const recti_t *displays, int count);
// The display that holds most of the program's window.
int sdl_get_window_cur_display(void);
int sdl_is_window_maximised(SDL_Window *w);
// Warps the pointer to pixel (x, y) times the pixel ratio, rounded to nearest.
void sdl_set_mouse_pos_screen(double x, double y);
