// The program window with its renderer and streaming texture, the screen framebuffer fbs it fills, resizes,
// presentation, borderless full screen and shut-down. Direct drawing (mode 0) is what is built: the draw-queue
// modes fall back to it with a message. Main thread only.
#pragma once

#include <cstdint>

#include "vantorlib/core/vector_types.h"
#include "vantorlib/geometry/view.h"
#include "vantorlib/graphics/raster.h"
#include "vantorlib/platform/sdl_window.h"

// Creates the window of size dim with SDL window flags (pos is unused), its renderer with vertical sync, a
// streaming texture and the screen raster of display 0's size. 1 when window, renderer and texture exist; 0 after
// a message naming what is missing (presenting and resizing then do nothing).
int sdl_graphics_init_full(const char *title, xyi_t dim, xyi_t pos, int flags);
// The same sized from the usable area of display (16 and 46 points smaller).
int sdl_graphics_init_autosize(const char *title, int flags, int display);
// The same on a window made elsewhere (an X11 window id), with an ABGR texture.
int sdl_graphics_init_from_handle(void *native_window, int flags);
// Follows a changed window size or pixel ratio: new sizes, a new texture, the view's limits; 1 when it changed.
int sdl_handle_window_resize(zoom_t *z);
// Presents an sRGB image of the framebuffer's size, then blanks the screen raster.
void sdl_flip_fb_srgb(srgb_t *image);
// Presents the screen raster converted to sRGB, with frame timing.
void sdl_flip_fb(void);
// Toggles borderless full screen on the display that holds most of the window; returns the new state.
int sdl_toggle_borderless_fullscreen(void);
// Releases the renderer and window and quits SDL.
void sdl_quit_actions(void);

// Index of the render driver called name; -1 when none.
int get_sdl_renderer_index(const char *name);
// "opengl", else "opengles2", else -1, with a message for each fall-back.
int get_sdl_opengl_renderer_index(void);
// OpenGL drawing is not built: warns and returns NULL.
void *init_sdl_gl(SDL_Window *w);
// NaN: not implemented.
double get_sdl_window_screen_refresh_rate(void);

// Indices of a frame's time stamps in the timing ring.
enum
{
	FRAME_T_FLIP_START = 0,
	FRAME_T_PRESENTED,
	FRAME_T_BEFORE_PACING,
	FRAME_T_BEGIN,
	FRAME_T_AFTER_SLEEP,
};
