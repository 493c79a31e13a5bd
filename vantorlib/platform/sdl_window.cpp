// SDL windows and displays.
#include "vantorlib/platform/sdl_window.h"

#include <SDL2/SDL.h>
#include <cstdio>

// A const at file scope would be local to this file; the extern declarations in the included
// header give these external linkage, so callers get SDL's values without its headers.
const uint32_t VN_WINDOW_FULLSCREEN = SDL_WINDOW_FULLSCREEN, VN_WINDOW_OPENGL = SDL_WINDOW_OPENGL,
               VN_WINDOW_SHOWN = SDL_WINDOW_SHOWN, VN_WINDOW_HIDDEN = SDL_WINDOW_HIDDEN,
               VN_WINDOW_BORDERLESS = SDL_WINDOW_BORDERLESS, VN_WINDOW_RESIZABLE = SDL_WINDOW_RESIZABLE,
               VN_WINDOW_MINIMIZED = SDL_WINDOW_MINIMIZED, VN_WINDOW_MAXIMIZED = SDL_WINDOW_MAXIMIZED;
const int VN_WINDOWPOS_UNDEFINED = SDL_WINDOWPOS_UNDEFINED;

SDL_Window *vn_window_create(const char *title, int x, int y, int w, int h, uint32_t flags)
{
	return SDL_CreateWindow(title, x, y, w, h, flags);
}

SDL_Window *vn_window_create_from(void *native_window, int opengl)
{
	// The window exists just to be named in the hint below and is destroyed before returning,
	// whether or not the adoption worked.
	SDL_Window *share = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
	if (share == NULL) return NULL;
	char ptr[32];
	// The hint takes a window as its address printed with %p, which SDL reads back into a pointer.
	snprintf(ptr, sizeof ptr, "%p", (void *)share);
	SDL_SetHint(SDL_HINT_VIDEO_WINDOW_SHARE_PIXEL_FORMAT, ptr);
	if (opengl) SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
	SDL_Window *w = SDL_CreateWindowFrom(native_window);
	// SDL reads the hint during SDL_CreateWindowFrom, so share must live until that call is done.
	// The hint is cleared before share is destroyed; otherwise a later adoption would follow a
	// pointer to a dead window.
	SDL_SetHint(SDL_HINT_VIDEO_WINDOW_SHARE_PIXEL_FORMAT, NULL);
	SDL_DestroyWindow(share);
	return w;
}

void vn_window_destroy(SDL_Window *w)
{
	if (w) SDL_DestroyWindow(w);
}

void vn_window_get_size(SDL_Window *w, int *width, int *height)
{
	*width = *height = 0;
	if (w) SDL_GetWindowSize(w, width, height);
}

// Differs from vn_window_get_size on high-density displays: an 800 x 600 window at scale 2 can
// report 1600 x 1200 here.
void vn_window_get_size_in_pixels(SDL_Window *w, int *width, int *height)
{
	*width = *height = 0;
	if (w) SDL_GetWindowSizeInPixels(w, width, height);
}

void vn_window_get_pos(SDL_Window *w, int *x, int *y)
{
	*x = *y = 0;
	if (w) SDL_GetWindowPosition(w, x, y);
}

void vn_window_set_size(SDL_Window *w, int width, int height)
{
	if (w) SDL_SetWindowSize(w, width, height);
}

void vn_window_set_pos(SDL_Window *w, int x, int y)
{
	if (w) SDL_SetWindowPosition(w, x, y);
}

void vn_window_set_max_size(SDL_Window *w, int width, int height)
{
	if (w) SDL_SetWindowMaximumSize(w, width, height);
}

void vn_window_set_resizable(SDL_Window *w, int on)
{
	if (w) SDL_SetWindowResizable(w, on ? SDL_TRUE : SDL_FALSE);
}

void vn_window_set_bordered(SDL_Window *w, int on)
{
	if (w) SDL_SetWindowBordered(w, on ? SDL_TRUE : SDL_FALSE);
}

void vn_window_raise(SDL_Window *w)
{
	if (w) SDL_RaiseWindow(w);
}

void vn_window_maximise(SDL_Window *w)
{
	if (w) SDL_MaximizeWindow(w);
}

// SDL's own result is passed through, and a NULL window gives -1 without asking SDL.
int vn_window_set_input_focus(SDL_Window *w) { return w ? SDL_SetWindowInputFocus(w) : -1; }

uint32_t vn_window_get_flags(SDL_Window *w) { return w ? SDL_GetWindowFlags(w) : 0; }

int vn_window_get_borders(SDL_Window *w, int *top, int *left, int *bottom, int *right)
{
	*top = *left = *bottom = *right = 0;
	// The sizes are already zeroed here, so a caller that ignores the result still lays out as if
	// there were no borders.
	if (w == NULL) return -1;
	return SDL_GetWindowBordersSize(w, top, left, bottom, right) == 0 ? 0 : -1;
}

int vn_window_get_display_hz(SDL_Window *w, int *hz)
{
	SDL_DisplayMode m;
	*hz = 0;
	// The NULL test comes first and keeps SDL from being called without a window. A successful
	// call can still yield 0 Hz, SDL's value for an unspecified rate.
	if (w == NULL || SDL_GetWindowDisplayMode(w, &m) != 0) return -1;
	*hz = m.refresh_rate;
	return 0;
}

int vn_display_count(void) { return SDL_GetNumVideoDisplays(); }

// Turns SDL's result code and rectangle into the plain record. *s is read only when rc is 0, since
// the callers leave it uninitialised and a failed query may not fill it.
static int rect_out(int rc, const SDL_Rect *s, vn_sdl_rect_t *r)
{
	if (rc != 0)
	{
		*r = vn_sdl_rect_t{0, 0, 0, 0};
		return -1;
	}
	*r = vn_sdl_rect_t{s->x, s->y, s->w, s->h};
	return 0;
}

int vn_display_bounds(int display, vn_sdl_rect_t *r)
{
	SDL_Rect s;
	// The query is an argument, so it has finished before rect_out looks at s; passing &s beside
	// it takes just the address.
	return rect_out(SDL_GetDisplayBounds(display, &s), &s, r);
}

int vn_display_usable_bounds(int display, vn_sdl_rect_t *r)
{
	SDL_Rect s;
	return rect_out(SDL_GetDisplayUsableBounds(display, &s), &s, r);
}

int vn_display_current_mode(int display, int *w, int *h, int *hz)
{
	SDL_DisplayMode m;
	// Failure sets the size to -1 x -1, not to zeros as in the rectangle queries. hz may be NULL
	// when the rate is not wanted; w and h may not.
	if (SDL_GetCurrentDisplayMode(display, &m) != 0)
	{
		*w = *h = -1;
		if (hz) *hz = 0;
		return -1;
	}
	*w = m.w;
	*h = m.h;
	if (hz) *hz = m.refresh_rate;
	return 0;
}
