// The program's audio output: driver and device chosen from the preferences, 32-bit float stereo, opened through
// the platform's audio layer.
#include "app/engine/audio_out.h"

#include <string>
#include <strings.h>
#include <vector>

#include "app/engine/settings.h"
#include "app/engine/live_output.h"
#include "app/engine/engine_hooks.h"
#include "app/engine/playback.h"
#include "app/engine/synthesis.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/msg_ring.h"
#include "vantorlib/core/sorting.h"
#include "vantorlib/files/prefs.h"
#include "vantorlib/platform/audio.h"

// Opens, reopens and closes audio devices for two users: the sound_t output, played by
// audio_callback, and the thread's audio bus, played by audiosys_callback. Both start a driver
// first, then match the preferred device by name and open it through audio_opener, falling back to
// defaults where a name is not found. What the device really gave is written back to the buffer
// length, the rate and the preferences, so later openings ask for that. A reopening tries the new
// settings and returns to the old ones on failure. Failure texts are kept for the sound_t output
// alone.
int sdl_audio_match_name(const char *const *names, int count, const char *wanted, const char *skip)
{
	if (names == NULL || wanted == NULL) return -1;
	for (int i = 0; i < count; i++)
	{
		const char *n = names[i];
		if (n == NULL || (skip && strcasecmp(n, skip) == 0)) continue;
		if (wanted[0] == '\0' || strstr_i(n, wanted)) return i;
	}
	return -1;
}

static int prefs_ready(void) { return pref_def.path != NULL && pref_def.lines != NULL; }

// A copy of a string preference (the getter's string lives only until the next preference call); def when the
// preferences are not used or not set up.
static std::string pref_string_copy(int use_prefs, const char *key, const char *def)
{
	// The result is copied at once because the callers go on to use it after other calls.
	const char *v = use_prefs ? pref_get_string(&pref_def, key, def) : NULL;
	return std::string(v ? v : def);
}

// Restarts SDL's audio subsystem with the preferred driver (the environment's SDL_AUDIODRIVER overrides it, as
// for every SDL program); falls back to SDL's own choice when that driver does not start. 0 on success.
static int start_audio_driver(int use_prefs, const char *caller)
{
	const int nd = vn_audio_driver_count();
	std::vector<const char *> drivers;
	for (int i = 0; i < nd; i++) drivers.push_back(vn_audio_driver_name(i));
	// An empty wanted name matches the first name not skipped, so the default is the first driver
	// other than wasapi: with "wasapi", "directsound" it is index 1. If wasapi is the only one,
	// the result is -1 and index 0 is taken.
	int def = sdl_audio_match_name(drivers.data(), nd, "", "wasapi");
	if (def < 0) def = 0;
	const char *def_name = nd > 0 && drivers[def] ? drivers[def] : "";

	const std::string wanted = pref_string_copy(use_prefs, "Audio output:Preferred driver", def_name);
	// Nothing is skipped here, so wasapi can still be chosen by name. An empty preference matches
	// the first driver listed.
	int chosen = sdl_audio_match_name(drivers.data(), nd, wanted.c_str(), NULL);
	if (chosen < 0) chosen = def;

	// With no drivers listed, drivers is empty and must not be indexed; NULL is passed instead.
	if (vn_audio_restart(nd > 0 && drivers[chosen] ? drivers[chosen] : NULL) == 0) return 0;

	wrfprintf(stderr, "In %s(): the audio driver %s could not be started: %s\n", caller,
	          nd > 0 && drivers[chosen] ? drivers[chosen] : "(none)", vn_audio_error());
	if (vn_audio_start_default() == 0) return 0;
	wrfprintf(stderr, "In %s(): no audio driver could be started: %s\n", caller, vn_audio_error());
	return -1;
}

// The name of the preferred output device into name; returns 0 when SDL's default device is to be used (no
// device or no name), 1 otherwise.
static int choose_device(int use_prefs, std::string *name)
{
	const int nd = vn_audio_device_count();
	std::vector<std::string> copies;
	std::vector<const char *> names;
	for (int i = 0; i < nd; i++)
	{
		const char *n = vn_audio_device_name(i);
		copies.push_back(n ? n : "");
	}
	// Filled in a second loop because growing copies may move its strings and leave earlier
	// c_str() pointers dangling. A device without a name stays NULL here, so it is never matched.
	for (int i = 0; i < nd; i++) names.push_back(vn_audio_device_name(i) ? copies[i].c_str() : NULL);

	const char *def_name = nd > 0 && names[0] ? names[0] : "";
	const std::string wanted = pref_string_copy(use_prefs, "Audio output:Preferred device", def_name);
	int idx = sdl_audio_match_name(names.data(), nd, wanted.c_str(), NULL);
	// An unknown name falls back to the first device. With no devices, index 0 is not below nd and
	// the default device is used.
	if (idx < 0) idx = 0;
	if (idx >= nd || names[idx] == NULL) return 0;
	*name = names[idx];
	return 1;
}

// The openings here all go through this pointer, so replacing it replaces the device layer for the
// output and the bus alike.
audio_opener_t audio_opener = vn_audio_open_float_stereo;

// Set when the sound_t output is left without a device, and cleared when init_sdl_audio or
// audio_output_reopen gets the device it asked for.
static std::string output_failure; // see audio_output_failure

const std::string &audio_output_failure(void) { return output_failure; }

// The device name the program's output was last opened with ("" for the default device).
static std::string open_device_name;

// Opens a float stereo output device (NULL name: the default one) through audio_opener; 0 after a message naming
// caller.
static uint32_t open_float_stereo(const char *name, int rate, int samples, vn_audio_callback_t callback, void *userdata,
                                  int allow_any_change, vn_audio_spec_t *want, vn_audio_spec_t *have,
                                  const char *caller)
{
	*want = {};
	*have = {};
	const uint32_t dev = audio_opener(name, rate, samples, callback, userdata, allow_any_change, want, have);
	if (dev == 0) wrfprintf(stderr, "In %s(): SDL_OpenAudioDevice() failed: %s\n", caller, vn_audio_error());
	return dev;
}

// Returns 0 with the device open but not started; sdl_audio_unpause has to follow. On failure it
// returns -1 with audio_device 0 and the reason in output_failure.
int init_sdl_audio(sound_t *s)
{
	if (s == NULL) return -1;
	limiter_load_prefs(&s->limiter);
	const int use_prefs = prefs_ready();
	if (start_audio_driver(use_prefs, "init_sdl_audio") != 0)
	{
		output_failure = std::string("no audio driver could be started (") + vn_audio_error() + ")";
		s->audio_device = 0;
		return -1;
	}
	std::string dev_name;
	const int named = choose_device(use_prefs, &dev_name);

	// A length outside 1 to 32768 is replaced by 1024, not clamped: 40000 becomes 1024.
	const int buflen = SOUND_BUFFERLEN > 0 && SOUND_BUFFERLEN <= 32768 ? SOUND_BUFFERLEN : 1024;
	vn_audio_spec_t want, have;
	s->audio_device = open_float_stereo(named ? dev_name.c_str() : NULL, SOUND_SAMPLERATE, buflen, audio_callback,
	                                    s, 0, &want, &have, "init_sdl_audio");
	if (s->audio_device == 0)
	{
		output_failure = std::string("the audio device could not be opened (") + vn_audio_error() + ")";
		return -1;
	}
	output_failure.clear();
	open_device_name = named ? dev_name : "";

	// Differences between the wanted and obtained format are only reported; the device stays open
	// and the result is still 0.
	if (have.freq != want.freq)
		wrfprintf(stdout, "Error: sdlaudioformat.freq\t> wanted : %6d\tobtained : %6d\n", want.freq, have.freq);
	if (have.format != want.format)
		wrfprintf(stdout, "Error: sdlaudioformat.format\t> wanted : %6x\tobtained : %6x\n", want.format,
		          have.format);
	if (have.channels != want.channels)
		wrfprintf(stdout, "Error: sdlaudioformat.channels\t> wanted : %6d\tobtained : %6d\n", want.channels,
		          have.channels);
	if (have.samples != want.samples)
		wrfprintf(stdout, "sdlaudioformat.samples\t> wanted : %6d\tobtained : %6d\n", want.samples,
		          have.samples);
	if (have.callback != want.callback)
		wrfprintf(stdout, "Error: sdlaudioformat.callback\t> wanted : %p\tobtained : %p\n",
		          (void *)want.callback, (void *)have.callback);
	if (have.userdata != want.userdata)
		wrfprintf(stdout, "Error: sdlaudioformat.userdata\t> wanted : %p\tobtained : %p\n", want.userdata,
		          have.userdata);

	if (have.samples > 0)
	{
		// The obtained length becomes the current one and the preference: if 1000 was asked and
		// 1024 given, the next opening asks for 1024.
		SOUND_BUFFERLEN = have.samples;
		if (use_prefs) pref_set_double(&pref_def, "Audio output:Buffer length", " samples", have.samples);
	}
	return 0;
}

// Brings both values into range in place, so neither pointer may be NULL. A buffer length of 64
// becomes 200, and 50000 becomes 32768.
void audio_params_clamp(int *rate, int *buflen)
{
	*rate = *rate < SOUND_RATE_MIN ? SOUND_RATE_MIN : (*rate > SOUND_RATE_MAX ? SOUND_RATE_MAX : *rate);
	*buflen = *buflen < 200 ? 200 : (*buflen > 32768 ? 32768 : *buflen);
}

// Returns an empty string when nothing differs. With a native 48000 and an obtained 44100, it says
// that 44100 Hz is converted to 48000 Hz and suggests asking for 48000. A blank line separates the
// two notes.
std::string audio_driver_notes(int native_freq, int obtained_freq, int requested_samples, int obtained_samples)
{
	std::string log;
	char line[400];
	if (native_freq != obtained_freq)
	{
		snprintf(
		    line, sizeof line,
		    "The internal sample rate of %d Hz is converted to %d Hz. If you don't want such resampling try "
		    "changing the requested sample rate to %d Hz.\n",
		    obtained_freq, native_freq, native_freq);
		log += line;
	}
	if (requested_samples != obtained_samples)
	{
		if (!log.empty()) log += "\n";
		snprintf(line, sizeof line,
		         "The audio buffer size is %d samples instead of the requested %d samples.\n", obtained_samples,
		         requested_samples);
		log += line;
	}
	return log;
}

// Returns 0 only when the new settings are in use; -1 also covers a successful return to the old
// ones. The driver is not restarted here, its name is only saved as a preference.
int audio_output_reopen(sound_t *s, const char *driver, const char *device, int rate, int samples, std::string *notes)
{
	if (s == NULL) return -1;
	const int old_rate = SOUND_SAMPLERATE, old_len = SOUND_BUFFERLEN;
	const std::string old_device = open_device_name;
	// Closing also ends a running live recording, so a change of settings does not carry it over.
	if (s->audio_device) close_sdl_audio(s);

	vn_audio_spec_t want, native, obtained;
	std::string err;
	// a trial opening allowing any change tells the device's own format
	uint32_t dev =
	    open_float_stereo(device, rate, samples, audio_callback, s, 1, &want, &native, "audio_output_reopen");
	if (dev)
	{
		// The trial device is closed before the real opening, and only its native format is kept,
		// for the notes. The second opening allows no change, so SDL converts between the
		// requested format and the device's own.
		vn_audio_close(dev);
		dev = open_float_stereo(device, rate, samples, audio_callback, s, 0, &want, &obtained,
		                        "audio_output_reopen");
	}
	if (dev == 0)
	{
		// Copied before the next opening, which may replace the error text.
		err = vn_audio_error();
		// the previous settings and device again
		vn_audio_spec_t w2, h2;
		s->audio_device = open_float_stereo(old_device.empty() ? NULL : old_device.c_str(), old_rate, old_len,
		                                    audio_callback, s, 0, &w2, &h2, "audio_output_reopen");
		// Recorded only if the old device fails as well; otherwise the program still has an
		// output, and only notes tell of the failure.
		if (s->audio_device == 0) output_failure = "the audio device could not be opened (" + err + ")";
		if (notes) *notes = "The audio device couldn't be opened: " + err + "\n";
		sdl_audio_unpause(s);
		return -1;
	}

	s->audio_device = dev;
	output_failure.clear();
	open_device_name = device ? device : "";
	if (notes) *notes = audio_driver_notes(native.freq, obtained.freq, samples, obtained.samples);
	if (obtained.samples > 0) SOUND_BUFFERLEN = obtained.samples;
	if (obtained.freq > 0) SOUND_SAMPLERATE = obtained.freq;
	if (SOUND_SAMPLERATE != old_rate) synthesis_rate_changed(s); // before the callback plays at the new rate
	// Saved after success only, so a failed attempt leaves the preferences alone. The rate and
	// length saved are the obtained ones, not those requested.
	if (prefs_ready())
	{
		pref_set_double(&pref_def, "Audio output:Buffer length", " samples", SOUND_BUFFERLEN);
		pref_set_double(&pref_def, "Audio output:Sample rate", " Hz", SOUND_SAMPLERATE);
		if (driver) pref_set_string(&pref_def, "Audio output:Preferred driver", driver);
		if (device) pref_set_string(&pref_def, "Audio output:Preferred device", device);
	}
	sdl_audio_unpause(s);
	return 0;
}

// Leaves the output closed whatever the result, so the caller has to open a device afterwards.
// Returns 0 when SDL restarted, even if the environment chose another driver.
int audio_output_restart_driver(sound_t *s, const char *driver, const char *previous_driver, std::string *notes)
{
	if (s == NULL || driver == NULL) return -1;
	close_sdl_audio(s);
	if (vn_audio_restart(driver) == 0)
	{
		// The environment's driver is worth a note only when it differs from the one asked for;
		// the comparison ignores case.
		const char *forced = vn_audio_driver_from_environment(), *now = vn_audio_current_driver();
		if (forced && (now == NULL || strcasecmp(now, driver) != 0))
		{
			const std::string note = std::string("The environment variable SDL_AUDIODRIVER=") + forced +
			                         " decides the audio driver: " + driver +
			                         " is not used. Unset it to choose the driver here.\n";
			wrfprintf(stderr, "%s", note.c_str());
			if (notes) *notes = note;
		}
		return 0;
	}
	const std::string err = vn_audio_error();
	wrfprintf(stderr, "In audio_output_restart_driver(): the audio driver %s could not be started: %s\n", driver,
	          err.c_str());
	// Tries the previous driver, then SDL's own choice. The result stays -1 even if one of them
	// starts, since the requested driver did not.
	if (previous_driver == NULL || vn_audio_restart(previous_driver) != 0) vn_audio_start_default();
	if (notes) *notes = std::string("The audio driver ") + driver + " couldn't be started: " + err + "\n";
	return -1;
}

void sdl_audio_unpause(sound_t *s)
{
	if (s && s->audio_device) vn_audio_pause(s->audio_device, 0);
}

void close_sdl_audio(sound_t *s)
{
	if (s == NULL || s->audio_device == 0) return;
	vn_audio_close(s->audio_device);
	// Zero marks the output as closed, which makes a second close or an unpause do nothing.
	s->audio_device = 0;
	live_output_stop(); // the recording ends with the device's last buffer
	msg_ring_drain();   // what the audio thread had to say
}

void audio_out_install_hooks(void)
{
	// Lets the engine open and start the output through function pointers.
	engine_hooks.audio_open = init_sdl_audio;
	engine_hooks.audio_unpause = sdl_audio_unpause;
}

// ---- The audio bus ----

thread_local audiosys_t audiosys;

// Sets up and starts the calling thread's bus. On failure it returns -1, but the bus state stays
// initialised.
int sdl_audiosys_init(int default_len)
{
	const int use_prefs = prefs_ready();
	const double rate = use_prefs ? pref_get_double_in_range(&pref_def, "Audio output:Sample rate", " Hz", 44100.,
	                                                         SOUND_RATE_MIN, SOUND_RATE_MAX)
	                              : 44100.;
	// Without a given default, a buffer lasts a fiftieth of a second: 882 samples at 44100 Hz, 960
	// at 48000.
	const int def_len = default_len > 0 ? default_len : (int)(rate / 50.);
	double len =
	    use_prefs ? pref_get_double(&pref_def, "Audio output:Buffer length", " samples", def_len) : def_len;
	// Written as a negated range so that a NaN also falls back to the default.
	if (!(len >= 1. && len <= 32768.)) len = def_len;

	audiosys_t *bus = &audiosys;
	audiosys_state_init(bus, rate, (int)len);
	if (start_audio_driver(use_prefs, "sdl_audiosys_init") != 0) return -1;
	std::string dev_name;
	const int named = choose_device(use_prefs, &dev_name);

	vn_audio_spec_t want, have;
	// The audio thread would see its own audiosys, so the callback gets this bus as userdata. The
	// bus lives only as long as the thread that opened it, which must therefore outlast the
	// device.
	bus->device = open_float_stereo(named ? dev_name.c_str() : NULL, (int)rate, (int)len, audiosys_callback, bus, 0,
	                                &want, &have, "sdl_audiosys_init");
	if (bus->device == 0) return -1;
	if (have.format != want.format)
		wrfprintf(stderr, "sdl_audio_init(): sdlaudioformat.format > wanted : %6x\tobtained : %6x\n",
		          want.format, have.format);
	if (have.channels != want.channels)
		wrfprintf(stderr, "sdl_audio_init(): sdlaudioformat.channels > wanted : %6d\tobtained : %6d\n",
		          want.channels, have.channels);

	// The callback reads buffer_duration under this lock, so the values change together. If 1024
	// samples at 48000 Hz were obtained, a buffer lasts about 0.0213 s.
	vn_mutex_lock(&bus->bus_mutex);
	if (have.samples > 0) bus->buffer_len = have.samples;
	if (have.freq > 0) bus->sample_rate = have.freq;
	bus->buffer_duration = bus->buffer_len / bus->sample_rate;
	bus->sample_duration = 1. / bus->sample_rate;
	vn_mutex_unlock(&bus->bus_mutex);
	if (use_prefs && have.samples > 0)
		pref_set_double(&pref_def, "Audio output:Buffer length", " samples", have.samples);
	// Started here, unlike in init_sdl_audio; the bus plays silence until a source registers.
	vn_audio_pause(bus->device, 0);
	return 0;
}
