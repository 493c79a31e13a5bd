// SDL's events converted to plain records and back.
#include "vantorlib/platform/sdl_events.h"

#include <SDL2/SDL.h>
#include <cstdlib>
#include <cstring>

// Read in both directions: vn_poll_event searches by sdl, vn_push_event by vn.
// SDL_WINDOWEVENT_SIZE_CHANGED stands for every size change; SDL_WINDOWEVENT_RESIZED is not listed
// and so arrives as VN_WINEV_OTHER.
static const struct
{
	Uint8 sdl;
	int vn;
} window_events[] = {
    {SDL_WINDOWEVENT_SHOWN, VN_WINEV_SHOWN},           {SDL_WINDOWEVENT_HIDDEN, VN_WINEV_HIDDEN},
    {SDL_WINDOWEVENT_MOVED, VN_WINEV_MOVED},           {SDL_WINDOWEVENT_SIZE_CHANGED, VN_WINEV_RESIZED},
    {SDL_WINDOWEVENT_MINIMIZED, VN_WINEV_MINIMISED},   {SDL_WINDOWEVENT_MAXIMIZED, VN_WINEV_MAXIMISED},
    {SDL_WINDOWEVENT_RESTORED, VN_WINEV_RESTORED},     {SDL_WINDOWEVENT_ENTER, VN_WINEV_ENTER},
    {SDL_WINDOWEVENT_LEAVE, VN_WINEV_LEAVE},           {SDL_WINDOWEVENT_FOCUS_GAINED, VN_WINEV_FOCUS_GAINED},
    {SDL_WINDOWEVENT_FOCUS_LOST, VN_WINEV_FOCUS_LOST}, {SDL_WINDOWEVENT_CLOSE, VN_WINEV_CLOSE},
};

// Moves a string from SDL's allocator to malloc's, so that vn_event_free can release it with
// free().
static char *take_sdl_string(char *s)
{
	if (s == NULL) return NULL;
	char *copy = strdup(s);
	SDL_free(s);
	return copy;
}

int vn_poll_event(vn_event_t *ev)
{
	SDL_Event e;
	// Clearing first leaves unused fields zero and file NULL, also when no event is waiting. A
	// string still held from an earlier event must be freed before *ev is reused.
	memset(ev, 0, sizeof(*ev));
	if (SDL_PollEvent(&e) == 0) return 0;
	ev->timestamp = e.common.timestamp;

	switch (e.type)
	{
	case SDL_QUIT:
		ev->type = VN_EV_QUIT;
		break;
	case SDL_WINDOWEVENT:
		ev->type = VN_EV_WINDOW;
		ev->window_event = VN_WINEV_OTHER;
		for (const auto &w : window_events)
			if (w.sdl == e.window.event) ev->window_event = w.vn;
		ev->data1 = e.window.data1;
		ev->data2 = e.window.data2;
		break;
	case SDL_MOUSEMOTION:
		ev->type = VN_EV_MOTION;
		ev->x = e.motion.x;
		ev->y = e.motion.y;
		ev->xrel = e.motion.xrel;
		ev->yrel = e.motion.yrel;
		break;
	case SDL_MOUSEBUTTONDOWN:
	case SDL_MOUSEBUTTONUP:
		ev->type = e.type == SDL_MOUSEBUTTONDOWN ? VN_EV_BUTTON_DOWN : VN_EV_BUTTON_UP;
		ev->x = e.button.x;
		ev->y = e.button.y;
		ev->button = e.button.button;
		ev->clicks = e.button.clicks;
		break;
	case SDL_MOUSEWHEEL:
		ev->type = VN_EV_WHEEL;
		// A flipped wheel reports the opposite sign; negating it gives both directions the same
		// meaning.
		ev->wheel_y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
		break;
	case SDL_KEYDOWN:
	case SDL_KEYUP:
		ev->type = e.type == SDL_KEYDOWN ? VN_EV_KEY_DOWN : VN_EV_KEY_UP;
		ev->scancode = e.key.keysym.scancode;
		ev->keycode = e.key.keysym.sym;
		ev->repeat = e.key.repeat ? 1 : 0;
		ev->key_mod = e.key.keysym.mod;
		break;
	case SDL_TEXTINPUT:
		ev->type = VN_EV_TEXT;
		static_assert(sizeof(ev->text) == sizeof(e.text.text));
		memcpy(ev->text, e.text.text, sizeof(ev->text));
		ev->text[sizeof(ev->text) - 1] = 0;
		break;
	case SDL_DROPBEGIN:
		ev->type = VN_EV_DROP_BEGIN;
		// vn_push_event can attach a string to this type; it is not passed on, so it is freed
		// here. SDL_free accepts NULL.
		SDL_free(e.drop.file);
		break;
	case SDL_DROPFILE:
	case SDL_DROPTEXT:
		ev->type = e.type == SDL_DROPFILE ? VN_EV_DROP_FILE : VN_EV_DROP_TEXT;
		ev->file = take_sdl_string(e.drop.file);
		break;
	case SDL_DROPCOMPLETE:
		ev->type = VN_EV_DROP_COMPLETE;
		SDL_free(e.drop.file);
		break;
	default:
		ev->type = VN_EV_OTHER;
		break;
	}
	return 1;
}

// Returns 1 once an event is queued, leaving it there for vn_poll_event, or 0 when the time is up.
int vn_wait_event(int timeout_ms)
{
	if (timeout_ms < 0) timeout_ms = 0;
	// Decided on the first call and kept, so the video driver has to be running by then; without
	// one, the polling loop is used from then on.
	static int native = -1; // the driver waits on its connection
	if (native < 0)
	{
		const char *d = SDL_GetCurrentVideoDriver();
		native = d && (strcmp(d, "x11") == 0 || strcmp(d, "wayland") == 0);
	}
	if (native) return SDL_WaitEventTimeout(NULL, timeout_ms) == 1;
	const Uint64 end = SDL_GetTicks64() + (Uint64)timeout_ms;
	for (;;)
	{
		SDL_PumpEvents();
		if (SDL_PeepEvents(NULL, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return 1;
		const Uint64 now = SDL_GetTicks64();
		if (now >= end) return 0;
		// Sleeps 50 ms at most, less near the end: a wait of 120 ms sleeps about 50, 50 and 20.
		SDL_Delay((Uint32)(end - now < 50 ? end - now : 50));
	}
}

void vn_event_free(vn_event_t *ev)
{
	free(ev->file);
	ev->file = NULL;
}

int vn_push_event(const vn_event_t *ev)
{
	SDL_Event e;
	memset(&e, 0, sizeof(e));
	switch (ev->type)
	{
	case VN_EV_QUIT:
		e.type = SDL_QUIT;
		break;
	case VN_EV_WINDOW:
		e.type = SDL_WINDOWEVENT;
		// Stays NONE for a code outside the table, such as VN_WINEV_OTHER.
		e.window.event = SDL_WINDOWEVENT_NONE;
		for (const auto &w : window_events)
			if (w.vn == ev->window_event) e.window.event = w.sdl;
		e.window.data1 = ev->data1;
		e.window.data2 = ev->data2;
		break;
	case VN_EV_MOTION:
		e.type = SDL_MOUSEMOTION;
		e.motion.x = ev->x;
		e.motion.y = ev->y;
		e.motion.xrel = ev->xrel;
		e.motion.yrel = ev->yrel;
		break;
	case VN_EV_BUTTON_DOWN:
	case VN_EV_BUTTON_UP:
		e.type = ev->type == VN_EV_BUTTON_DOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
		e.button.button = (Uint8)ev->button;
		e.button.clicks = (Uint8)ev->clicks;
		e.button.x = ev->x;
		e.button.y = ev->y;
		break;
	case VN_EV_WHEEL:
		e.type = SDL_MOUSEWHEEL;
		// direction stays zero, which is SDL_MOUSEWHEEL_NORMAL, so polling the event again keeps
		// the sign.
		e.wheel.y = ev->wheel_y;
		break;
	case VN_EV_KEY_DOWN:
	case VN_EV_KEY_UP:
		e.type = ev->type == VN_EV_KEY_DOWN ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.keysym.scancode = (SDL_Scancode)ev->scancode;
		e.key.keysym.sym = ev->keycode;
		e.key.keysym.mod = (Uint16)ev->key_mod;
		e.key.repeat = (Uint8)ev->repeat;
		break;
	case VN_EV_TEXT:
		e.type = SDL_TEXTINPUT;
		memcpy(e.text.text, ev->text, sizeof(e.text.text));
		e.text.text[sizeof(e.text.text) - 1] = 0;
		break;
	case VN_EV_DROP_BEGIN:
	case VN_EV_DROP_FILE:
	case VN_EV_DROP_TEXT:
	case VN_EV_DROP_COMPLETE:
		e.type = ev->type == VN_EV_DROP_BEGIN  ? SDL_DROPBEGIN
		         : ev->type == VN_EV_DROP_FILE ? SDL_DROPFILE
		         : ev->type == VN_EV_DROP_TEXT ? SDL_DROPTEXT
		                                       : SDL_DROPCOMPLETE;
		// The receiver releases the string with SDL_free, so it gets SDL's own copy and the caller
		// keeps ev->file.
		e.drop.file = ev->file ? SDL_strdup(ev->file) : NULL;
		break;
	default:
		return -1;
	}
	// SDL returns 1 only when the event was queued; 0 means an event filter dropped it, a negative
	// value an error.
	if (SDL_PushEvent(&e) == 1) return 0;
	// An event that was not queued still owns its copy. The type test matters because drop.file
	// shares its memory with the other event kinds; SDL numbers the four drop types consecutively
	// from SDL_DROPFILE to SDL_DROPCOMPLETE.
	if (e.type >= SDL_DROPFILE && e.type <= SDL_DROPCOMPLETE) SDL_free(e.drop.file);
	return -1;
}

void vn_pump_events(void) { SDL_PumpEvents(); }
