// Audio output through SDL: its drivers, its output devices, and devices of 32-bit float stereo whose callback runs
// on SDL's audio thread. Nothing above this layer sees SDL: devices are plain ids, specifications plain records.
//
// Every function here is for the main thread, except that the callback given to vn_audio_open_float_stereo runs on
// the device's own thread.
#pragma once

#include <cstdint>

// Called on the audio thread with len bytes of the device's format to fill (interleaved 32-bit float stereo).
typedef void (*vn_audio_callback_t)(void *userdata, uint8_t *stream, int len);

// What a device was asked for or granted.
typedef struct
{
	int freq;   // Hz
	int format; // the driver's sample format code (VN_AUDIO_F32 for the float stereo we ask for)
	int channels;
	int samples; // frames per callback
	vn_audio_callback_t callback;
	void *userdata;
} vn_audio_spec_t;

// The format code of little-endian 32-bit float samples.
extern const int VN_AUDIO_F32;

// ---- Drivers ----
// The drivers built into SDL (available or not), their names; NULL for an index out of range.
int vn_audio_driver_count(void);
const char *vn_audio_driver_name(int index);
// Stops the audio subsystem and starts it again with the named driver (NULL: SDL's own choice, the environment's
// SDL_AUDIODRIVER first). 0 on success, -1 (vn_audio_error tells why) when it did not start.
int vn_audio_restart(const char *driver);
// Forgets any driver asked for and starts the subsystem with SDL's own choice; 0 on success, -1 otherwise.
int vn_audio_start_default(void);
// The driver in use, NULL when the subsystem is not running.
const char *vn_audio_current_driver(void);
// The driver the environment imposes (SDL_AUDIODRIVER, which wins over any driver asked for), NULL for none.
const char *vn_audio_driver_from_environment(void);
// Stops the audio subsystem (every device is closed).
void vn_audio_quit(void);
// SDL's last error text (never NULL).
const char *vn_audio_error(void);

// ---- Devices ----
// The output devices of the running driver and their names (NULL when a name is unknown or out of range).
int vn_audio_device_count(void);
const char *vn_audio_device_name(int index);
// Opens an output device for float stereo at rate Hz and samples frames per callback (NULL name: the default
// device), calling callback with userdata. With allow_any_change the driver may grant another rate, format,
// channel count or buffer length (the device's own format, for a trial opening); otherwise SDL converts to what
// was asked for. want receives what was asked for, have what was granted. Returns the device, left paused, or 0
// (vn_audio_error tells why).
uint32_t vn_audio_open_float_stereo(const char *name, int rate, int samples, vn_audio_callback_t callback,
                                    void *userdata, int allow_any_change, vn_audio_spec_t *want, vn_audio_spec_t *have);
// Pauses (1) or unpauses (0) a device; nothing for device 0.
void vn_audio_pause(uint32_t device, int pause);
// Closes a device, waiting for a running callback to return; nothing for device 0.
void vn_audio_close(uint32_t device);
