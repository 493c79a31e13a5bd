// Audio output over SDL 2: the audio subsystem, its drivers and devices.
#include "vantorlib/platform/audio.h"

#include <SDL2/SDL.h>

const int VN_AUDIO_F32 = AUDIO_F32LSB;

int vn_audio_driver_count(void) { return SDL_GetNumAudioDrivers(); }

const char *vn_audio_driver_name(int index)
{
	if (index < 0 || index >= SDL_GetNumAudioDrivers()) return NULL;
	return SDL_GetAudioDriver(index);
}

int vn_audio_restart(const char *driver)
{
	// SDL reads the driver hint while the subsystem starts, so the old driver is stopped and the
	// hint set first.
	SDL_QuitSubSystem(SDL_INIT_AUDIO);
	if (driver) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
	return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? 0 : -1;
}

int vn_audio_start_default(void)
{
	// An earlier vn_audio_restart may have left its hint behind, and the start below would obey
	// it.
	SDL_ResetHint(SDL_HINT_AUDIODRIVER);
	return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? 0 : -1;
}

const char *vn_audio_current_driver(void) { return SDL_GetCurrentAudioDriver(); }

const char *vn_audio_driver_from_environment(void)
{
	const char *e = SDL_getenv("SDL_AUDIODRIVER");
	return e && e[0] ? e : NULL;
}

void vn_audio_quit(void) { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

const char *vn_audio_error(void)
{
	const char *e = SDL_GetError();
	return e ? e : "";
}

// The 0 here and in the name lookup selects playback devices, not capture; SDL returns -1 when it
// cannot list them.
int vn_audio_device_count(void) { return SDL_GetNumAudioDevices(0); }

const char *vn_audio_device_name(int index) { return SDL_GetAudioDeviceName(index, 0); }

static void spec_from_sdl(const SDL_AudioSpec *s, vn_audio_spec_t *v)
{
	v->freq = s->freq;
	v->format = s->format;
	v->channels = s->channels;
	v->samples = s->samples;
	v->callback = s->callback;
	v->userdata = s->userdata;
}

uint32_t vn_audio_open_float_stereo(const char *name, int rate, int samples, vn_audio_callback_t callback,
                                    void *userdata, int allow_any_change, vn_audio_spec_t *want, vn_audio_spec_t *have)
{
	// Zeroed so that have gets defined values even when opening fails.
	SDL_AudioSpec w = {}, h = {};
	w.freq = rate;
	w.format = AUDIO_F32LSB;
	w.channels = 2;
	// The SDL field has 16 bits, so samples must not exceed 65535.
	w.samples = (Uint16)samples;
	w.callback = callback;
	w.userdata = userdata;
	// With changes allowed, the callback must fill the format reported in have, which may no
	// longer be float stereo.
	const SDL_AudioDeviceID dev =
	    SDL_OpenAudioDevice(name, 0, &w, &h, allow_any_change ? SDL_AUDIO_ALLOW_ANY_CHANGE : 0);
	if (want) spec_from_sdl(&w, want);
	if (have) spec_from_sdl(&h, have);
	return dev;
}

void vn_audio_pause(uint32_t device, int pause)
{
	if (device) SDL_PauseAudioDevice(device, pause);
}

void vn_audio_close(uint32_t device)
{
	// Device 0 is what a failed open returns, so callers can close it without a check.
	if (device) SDL_CloseAudioDevice(device);
}
