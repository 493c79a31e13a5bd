// Pointer, cursor, modifiers, key names and clipboard through SDL.
#include "vantorlib/platform/sdl_input.h"

#include <SDL2/SDL.h>

uint32_t vn_mouse_global_state(int *x, int *y)
{
	// SDL's X11 back-end may answer the global query from a stale cache; over one of our windows the motion
	// events it has seen are current
	SDL_Window *focus = SDL_GetMouseFocus();
	uint32_t mask = SDL_GetGlobalMouseState(x, y);
	if (focus)
	{
		int wx, wy, mx, my;
		SDL_GetWindowPosition(focus, &wx, &wy);
		SDL_GetMouseState(&mx, &my);
		*x = wx + mx;
		*y = wy + my;
	}
	return mask;
}

void vn_mouse_warp_in_window(SDL_Window *w, int x, int y) { SDL_WarpMouseInWindow(w, x, y); }

int vn_mouse_set_relative(int on) { return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0 ? 0 : -1; }

void vn_cursor_show(int on) { SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE); }

int vn_mod_state(void) { return SDL_GetModState(); }

int vn_scancode_from_key_name(const char *name)
{
	if (name == NULL) return 0;
	const int sc = SDL_GetScancodeFromKey(SDL_GetKeyFromName(name));
	// the key map comes with the video subsystem: without it (headless) the name is the key's place
	return sc ? sc : SDL_GetScancodeFromName(name);
}

char *vn_clipboard_get(void)
{
	if (SDL_HasClipboardText() == SDL_FALSE) return NULL;
	char *s = SDL_GetClipboardText();
	if (s && s[0] == 0)
	{
		SDL_free(s);
		return NULL;
	}
	return s;
}

int vn_clipboard_set(const char *text) { return SDL_SetClipboardText(text) == 0 ? 0 : -1; }
