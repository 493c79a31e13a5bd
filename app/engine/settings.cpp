/*
 * Defines the globals that settings.h declares, each holding its default until preferences, the
 * device or a loader replace it.
 */
#include "app/engine/settings.h"

float MIN_FREQ = 27.5f;
float MAX_FREQ = 20000.f;
float ANAL_BPO = 60.f;
float MIN_BPO = 24.f;
float ANAL_PPS = 100.f;
float TRANSITION_PPS = 100.f;
float ANAL_LOGBASE = 2.f;

int SOUND_SAMPLERATE = 44100;
int SOUND_BUFFERLEN = 1024;
float live_cursor_fps = 20.f;

std::atomic<int> lossless_mode{0};

float *orig_snd = nullptr;
int orig_len = 0;
