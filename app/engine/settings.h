// The engine's settings: analysis defaults, audio output, live synthesis and lossless mode. The preferences
// (config_load) set them at start-up; each has its default.
#pragma once

#include <atomic>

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
