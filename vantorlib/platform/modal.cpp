#include "vantorlib/platform/modal.h"

#include <SDL2/SDL.h>

void (*vn_modal_shown_hook)(void) = NULL;

namespace
{
int modal_depth = 0;
} // namespace

void vn_modal_begin(void)
{
	modal_depth++;
	if (vn_modal_shown_hook) vn_modal_shown_hook();
}

void vn_modal_end(void)
{
	if (modal_depth <= 0 || --modal_depth > 0) return;
	if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
	SDL_PumpEvents();
	SDL_FlushEvent(SDL_KEYDOWN);
	SDL_FlushEvent(SDL_TEXTEDITING);
	SDL_FlushEvent(SDL_TEXTINPUT);
}

int vn_modal_active(void) { return modal_depth > 0; }
