// The program window with its renderer and streaming texture, the screen framebuffer fbs it fills, resizes,
// presentation, borderless full screen and shut-down. Three drawing modes (fbs.use_drawq, set before the window is
// made): 0 direct drawing into the screen raster; 2 the software draw queue, whose worker writes into the locked
// texture; 1 the OpenCL draw queue, whose kernel writes a buffer that is read back into the texture (no OpenGL
// texture is shared with OpenCL here). A queue mode the machine cannot give falls back to direct drawing with a
// message. Main thread only.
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
// Presents an sRGB image of the framebuffer's size, then blanks the screen raster. In the queue modes the image is
// the background under the frame's queued drawing, and the frame is rendered and shown before it returns.
void sdl_flip_fb_srgb(srgb_t *image);
// The same leaving the screen raster as it is (its owner blanks it before drawing it anew).
void sdl_flip_fb_srgb_keep(srgb_t *image);
// Presents the frame with frame timing: direct drawing converts the screen raster; the queue modes show the frame
// rendered by the previous call and hand this frame's queue to the renderer (while minimised they only empty it
// and wait 80 ms).
void sdl_flip_fb(void);
// Toggles borderless full screen on the display that holds most of the window; returns the new state.
int sdl_toggle_borderless_fullscreen(void);
// Releases the renderer and window and quits SDL.
void sdl_quit_actions(void);

// Index of the render driver called name; -1 when none.
int get_sdl_renderer_index(const char *name);
// "opengl", else "opengles2", else -1, with a message for each fall-back.
int get_sdl_opengl_renderer_index(void);
// No OpenGL context is made (no OpenCL device here shares GL textures): says why, once, and returns NULL.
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
