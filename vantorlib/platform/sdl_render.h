// SDL renderers and streaming textures of 32-bit ARGB or ABGR pixels.
#pragma once

#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

// The render drivers built into SDL; names NULL out of range.
int vn_render_driver_count(void);
const char *vn_render_driver_name(int index);
// A renderer for the window with driver index (-1: SDL's choice), presenting with vertical sync when vsync is set.
// NULL on failure (vn_sdl_error tells why).
SDL_Renderer *vn_renderer_create(SDL_Window *w, int index, int vsync);
void vn_renderer_destroy(SDL_Renderer *r);
// A streaming texture, ARGB8888 when abgr is 0, else ABGR8888. NULL on failure.
SDL_Texture *vn_texture_create_streaming(SDL_Renderer *r, int w, int h, int abgr);
void vn_texture_destroy(SDL_Texture *t);
// Copies the texture over the target without blending by its alpha bytes. 0 on success, -1 otherwise.
int vn_texture_set_opaque(SDL_Texture *t);
// Size of a texture; zeros for NULL or on failure.
void vn_texture_get_size(SDL_Texture *t, int *w, int *h);
// Locks the rectangle (x, y, w, h) for writing: *pixels and *pitch (bytes per row). 0 on success, -1 otherwise.
int vn_texture_lock(SDL_Texture *t, int x, int y, int w, int h, void **pixels, int *pitch);
void vn_texture_unlock(SDL_Texture *t);
// Clears the target, copies the texture stretched over it and presents. 0 on success, -1 when a step failed.
int vn_render_present_texture(SDL_Renderer *r, SDL_Texture *t);
// Reads the presented pixels (w x h from the top-left corner) as ARGB8888 into pixels with pitch bytes per row.
// 0 on success, -1 otherwise.
int vn_render_read_pixels(SDL_Renderer *r, int w, int h, void *pixels, int pitch);
