// Audio output: the program's device (32-bit float stereo, calling audio_callback) and the audio bus, through
// which several sources can share one device, each on a clock of its own. The preferences are read here; the
// drivers and devices are the platform's (vantorlib/platform/audio.h).
#pragma once

#include <cstdint>
#include <string>

#include "app/engine/sound.h"
#include "vantorlib/core/threads.h"
#include "vantorlib/platform/audio.h"

// ---- The program's output ----
// Picks the driver ("Audio output:Preferred driver", default the first driver not named "wasapi"; the environment's
// SDL_AUDIODRIVER, when set, wins) and the device ("Audio output:Preferred device", default device 0), both
// matched case-insensitively as substrings, restarts SDL's audio subsystem with the driver, opens the device for
// SOUND_SAMPLERATE Hz float stereo of SOUND_BUFFERLEN frames calling audio_callback with s, reports every granted
// field that differs, and stores the granted buffer length in SOUND_BUFFERLEN and its preference. Also reads the
// limiter's preferences into s->limiter. The device is left paused in s->audio_device. Returns 0 on success;
// after a failure -1 with a message, audio_device 0 and SOUND_BUFFERLEN and the preferences unchanged.
// Main thread.
int init_sdl_audio(sound_t *s);
// Why nothing can be heard, in words ("no audio driver could be started (...)"), after the last opening of the
// output failed; "" while the output is open or was never asked for. Main thread.
const std::string &audio_output_failure(void);
// Installs init_sdl_audio and sdl_audio_unpause as sound_init's audio entries of engine_hooks. The front-end calls
// it at start-up; without it sound_init opens no device and says so once (as in the tests).
void audio_out_install_hooks(void);
// The one opener of output devices (the platform's vn_audio_open_float_stereo; tests put a fake in its place).
typedef uint32_t (*audio_opener_t)(const char *name, int rate, int samples, vn_audio_callback_t callback,
                                   void *userdata, int allow_any_change, vn_audio_spec_t *want, vn_audio_spec_t *have);
extern audio_opener_t audio_opener;

// The audio dialog's reopening: closes s's device, opens device (NULL: the default one) once allowing any change
// to learn its own format, closes it, and opens it for rate Hz and samples frames allowing none. Then
// the granted rate and length become SOUND_SAMPLERATE and SOUND_BUFFERLEN and are stored with the driver's and
// the device's names, notes receives the driver notes, what the engine made for another rate follows the new one
// (synthesis_rate_changed), and the device plays. When an opening fails the previous settings and device are
// opened again, the preferences are untouched and notes receives SDL's error; -1.
int audio_output_reopen(sound_t *s, const char *driver, const char *device, int rate, int samples, std::string *notes);
// The audio dialog's driver change: closes s's device and restarts the audio subsystem with driver (the
// environment's SDL_AUDIODRIVER still wins, as at start-up: notes then says so). When it does not start, the
// previous driver (else SDL's own choice) is started again and notes receives SDL's error; -1. 0 on success. The
// caller reopens the device (audio_output_reopen).
int audio_output_restart_driver(sound_t *s, const char *driver, const char *previous_driver, std::string *notes);
// The driver notes of an opening (empty when all went as asked).
std::string audio_driver_notes(int native_freq, int obtained_freq, int requested_samples, int obtained_samples);
// Clamps a typed sample rate to 8000 ... 384000 Hz and a buffer length to 200 ... 32768 frames.
void audio_params_clamp(int *rate, int *buflen);

// Unpauses s->audio_device (nothing for 0).
void sdl_audio_unpause(sound_t *s);
// Closes s->audio_device (waiting for a running callback), sets it to 0 and prints the message ring.
void close_sdl_audio(sound_t *s);

// The index of the first of count names containing wanted, case-insensitively, skipping NULL names and, when
// skip is given, names equal to it (case-insensitively); -1 when none does or wanted is NULL.
int sdl_audio_match_name(const char *const *names, int count, const char *wanted, const char *skip);

// ---- The audio bus ----
struct audiosys_t;
// Called as (buffer or NULL, bus, entry index or -1, key, play time or elapsed time, buffer duration). With a
// buffer it adds its samples (interleaved stereo, the bus's buffer length); with NULL it is told that it was
// switched off (index >= 0) or removed (index -1).
typedef void (*audiosys_callback_t)(float *buffer, audiosys_t *bus, int index, void *key, double t, double duration);

typedef struct
{
	int on;
	audiosys_callback_t callback;
	void *key;         // identifies the source, passed back to the callback
	vn_mutex_t *mutex; // the source's own, NULL unless used (allocated, so it never moves)
	int use_mutex;
	double timeout;           // seconds, 2.0 when registered with 0
	double last_registration; // get_time_hr() seconds
	double play_time;         // seconds, 0 until the first buffer
} audiosys_bus_t;

typedef struct audiosys_t
{
	double sample_rate;     // granted
	int buffer_len;         // frames granted
	double buffer_duration; // seconds
	double sample_duration; // seconds
	uint32_t device;
	audiosys_bus_t *bus;
	int bus_count, bus_as;
	vn_mutex_t bus_mutex;
	int mutex_ready;
} audiosys_t;

extern thread_local audiosys_t audiosys; // the calling thread's bus

// Prepares a bus without a device (its mutex, the rate and buffer length given); for buses driven by hand.
void audiosys_state_init(audiosys_t *bus, double rate, int buffer_len);
// Frees the bus's entries and mutexes, zeroes it (the device, if any, must be closed first) and prints the message
// ring.
void audiosys_state_free(audiosys_t *bus);
// Opens a device for the calling thread's bus and unpauses it; buffer length preference default default_len, or
// rate / 50 when 0. Returns 0 on success, -1 after a message.
int sdl_audiosys_init(int default_len);
// The bus's device callback (user data: the bus), run on the audio thread; its messages go through the message
// ring.
void audiosys_callback(void *bus, uint8_t *stream, int len);
// Registers (or re-registers, which keeps it alive) a source on the calling thread's bus; returns its index,
// -1 on failure.
int audiosys_bus_register(audiosys_callback_t callback, void *key, int use_mutex, double timeout);
void audiosys_bus_unregister(void *key);
// The same on a given bus.
int audiosys_bus_register_on(audiosys_t *bus, audiosys_callback_t callback, void *key, int use_mutex, double timeout);
void audiosys_bus_unregister_on(audiosys_t *bus, void *key);
