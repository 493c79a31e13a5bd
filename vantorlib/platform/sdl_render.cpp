// SDL renderers and streaming textures.
#include "vantorlib/platform/sdl_render.h"

#include <SDL2/SDL.h>

int vn_render_driver_count(void) { return SDL_GetNumRenderDrivers(); }

const char *vn_render_driver_name(int index)
{
	// One record per thread, so callers on different threads do not overwrite each other's; the
	// next call on the same thread refills it.
	static thread_local SDL_RendererInfo info;
	if (index < 0 || index >= SDL_GetNumRenderDrivers()) return NULL;
	if (SDL_GetRenderDriverInfo(index, &info) != 0) return NULL;
	return info.name;
}

SDL_Renderer *vn_renderer_create(SDL_Window *w, int index, int vsync)
{
	if (w == NULL)
	{
		// SDL is not called on this path, so the error text is set by hand for vn_sdl_error to
		// report along with the NULL.
		SDL_SetError("no window");
		return NULL;
	}
	return SDL_CreateRenderer(w, index, vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
}

void vn_renderer_destroy(SDL_Renderer *r)
{
	if (r) SDL_DestroyRenderer(r);
}

SDL_Texture *vn_texture_create_streaming(SDL_Renderer *r, int w, int h, int abgr)
{
	if (r == NULL)
	{
		SDL_SetError("no renderer");
		return NULL;
	}
	return SDL_CreateTexture(r, abgr ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_ARGB8888,
	                         SDL_TEXTUREACCESS_STREAMING, w, h);
}

void vn_texture_destroy(SDL_Texture *t)
{
	if (t) SDL_DestroyTexture(t);
}

int vn_texture_set_opaque(SDL_Texture *t)
{
	if (t == NULL) return -1;
	return SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE) == 0 ? 0 : -1;
}

void vn_texture_get_size(SDL_Texture *t, int *w, int *h)
{
	*w = *h = 0;
	// The sizes are zeroed again on failure, so that nothing SDL may have stored before failing
	// reaches the caller.
	if (t && SDL_QueryTexture(t, NULL, NULL, w, h) != 0) *w = *h = 0;
}

int vn_texture_lock(SDL_Texture *t, int x, int y, int w, int h, void **pixels, int *pitch)
{
	*pixels = NULL;
	*pitch = 0;
	if (t == NULL) return -1;
	SDL_Rect r = {x, y, w, h};
	// The memory SDL hands out is for writing only and need not hold the old pixels, so fill the
	// whole rectangle before vn_texture_unlock. Step from row to row by *pitch, which may be
	// larger than w * 4.
	return SDL_LockTexture(t, &r, pixels, pitch) == 0 ? 0 : -1;
}

void vn_texture_unlock(SDL_Texture *t)
{
	if (t) SDL_UnlockTexture(t);
}

int vn_render_present_texture(SDL_Renderer *r, SDL_Texture *t)
{
	if (r == NULL || t == NULL) return -1;
	int rc = SDL_RenderClear(r);
	// OR-ing keeps a failure of either call: -1 | 0 is still -1. The frame is presented even then,
	// and SDL_RenderPresent returns nothing that could be checked.
	rc |= SDL_RenderCopy(r, t, NULL, NULL);
	SDL_RenderPresent(r);
	return rc == 0 ? 0 : -1;
}

int vn_render_read_pixels(SDL_Renderer *r, int w, int h, void *pixels, int pitch)
{
	if (r == NULL) return -1;
	// The rectangle starts at the top-left corner, so pixels needs room for h rows of pitch bytes,
	// with pitch at least w * 4.
	SDL_Rect rect = {0, 0, w, h};
	return SDL_RenderReadPixels(r, &rect, SDL_PIXELFORMAT_ARGB8888, pixels, pitch) == 0 ? 0 : -1;
}
