// SDL subsystems, hints, errors, version and message boxes.
#include "vantorlib/platform/sdl_system.h"

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

int vn_sdl_video_init(void)
{
	const Uint32 want = SDL_INIT_VIDEO | SDL_INIT_TIMER;
	if (SDL_WasInit(want) == want) return 0;
	return SDL_InitSubSystem(want) == 0 ? 0 : -1;
}

int vn_sdl_video_running(void) { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Xlib calls it when the connection is lost; it must not return.
static int on_display_lost(void *display)
{
	static const char msg[] = "The display connection was lost: quitting\n";
	if (write(2, msg, sizeof msg - 1) < 0)
	{
	}
	fflush(stdout); // not every stream: another thread may hold one for a long read
	fflush(stderr);
	_exit(1);
	return 0;
}

void vn_display_loss_ends_process(void)
{
	const char *d = SDL_GetCurrentVideoDriver();
	if (d == NULL || strcmp(d, "x11") != 0) return;
	// the X library SDL uses, looked up in the process without a header of its own
	void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
	if (x11 == NULL) return;
	typedef int (*io_handler_t)(void *);
	typedef io_handler_t (*set_io_handler_t)(io_handler_t);
	set_io_handler_t set = (set_io_handler_t)dlsym(x11, "XSetIOErrorHandler");
	if (set) set(on_display_lost);
	dlclose(x11);
}

const char *vn_sdl_video_driver(void)
{
	const char *d = SDL_GetCurrentVideoDriver();
	return d ? d : "";
}

void vn_sdl_quit(void) { SDL_Quit(); }

const char *vn_sdl_error(void)
{
	const char *e = SDL_GetError();
	return e ? e : "";
}

int vn_sdl_set_hint(const char *name, const char *value) { return SDL_SetHint(name, value) == SDL_TRUE; }

void vn_sdl_free(void *ptr) { SDL_free(ptr); }

uint32_t vn_sdl_ticks(void) { return SDL_GetTicks(); }

void vn_sdl_delay(uint32_t ms) { SDL_Delay(ms); }

void vn_sdl_version_compiled(int *major, int *minor, int *patch)
{
	SDL_version v;
	SDL_VERSION(&v);
	*major = v.major;
	*minor = v.minor;
	*patch = v.patch;
}

void vn_sdl_version_linked(int *major, int *minor, int *patch)
{
	SDL_version v;
	SDL_GetVersion(&v);
	*major = v.major;
	*minor = v.minor;
	*patch = v.patch;
}

const char *vn_sdl_revision(void) { return SDL_GetRevision(); }

int vn_sdl_message_box_info(const char *title, const char *text)
{
	return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, NULL);
}
