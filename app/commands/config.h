// Application settings read from the preferences file config.txt at start-up: audio output, interface, tool,
// analysis and history-recording settings, each with its default.
#pragma once

#include <atomic>
#include <cstdint>

// Analysis defaults ("Analysis:..." settings), the parameters a new analysis starts from.
extern float MIN_FREQ;       // Hz, default 27.5
extern float MAX_FREQ;       // Hz, default 20000
extern float ANAL_BPO;       // pixels per octave, default 60
extern float MIN_BPO;        // minimum pixels per octave, default 24
extern float ANAL_PPS;       // time resolution, columns per second, default 100
extern float TRANSITION_PPS; // transition time resolution, columns per second, default 100
extern float ANAL_LOGBASE;   // frequency-scale base, default 2

// Audio output, set before sound_init.
extern int SOUND_SAMPLERATE;  // Hz, default 44100
extern int SOUND_BUFFERLEN;   // frames per audio callback, default 1024 (the device's granted size replaces it)
extern float live_cursor_fps; // live synthesis cursor rate, times per second, default 20

// Lossless synthesis on (turning it on turns live synthesis off); the audio thread reads it on every buffer.
extern std::atomic<int> lossless_mode;

// The document's original sound at SOUND_SAMPLERATE (the samples it was analysed from), owned by the loader.
extern float *orig_snd;
extern int orig_len;

// Interface and tools.
extern int WAVEFORM_H;       // height of the waveform strip above the view, px, default 55, at least 2
extern float tool_width;     // spray width, screen px, default 20
extern float tool_intensity; // tool intensity 0 to 1, default 0.25 (stored as 25 %)
extern int spray_harmonics;  // partials painted by the harmonics modifier, default 100
extern int GQA_SIZE_LIMIT;   // embedded file size limit, MB, default 0 (kept, not used)

// The path of config.txt in the application-support folder, computed once (the folder is created); NULL when
// there is no such folder.
const char *get_config_path(void);

// Reads the settings from config.txt into the globals above and into key (live synthesis request 134, linear knob
// request 45, History menu 127, history units 128 to 130, relative selection 132) and web_site_url ("Help:Web site",
// empty by default, spaces around it removed), in a fixed order; a missing or
// unreadable setting is written back with its default, so a fresh file lists them in that order. A file in the
// old layout (beginning with "audio_buffer_size") is replaced. A sample rate or buffer length below 1 or a
// waveform height below 2 takes the default, with a message. Returns the last on/off value read.
int config_load(void);
