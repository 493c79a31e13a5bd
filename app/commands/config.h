// Application settings read from the preferences file config.txt at start-up: audio output, interface, tool,
// analysis and history-recording settings, each with its default. The engine's settings are in
// app/engine/settings.h, the interface and tool settings in app/document/tool_settings.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/document/tool_settings.h"
#include "app/engine/settings.h"

// History recording.
extern int GQA_SIZE_LIMIT; // embedded file size limit, MB, default 0 (kept, not used)

// The path of config.txt in the application-support folder, computed once (the folder is created); NULL when
// there is no such folder.
const char *get_config_path(void);

// Reads the settings from config.txt into the globals above and into key (live synthesis request 134, linear knob
// request 45, History menu 127, history units 128 to 130, relative selection 132) and web_site_url ("Help:Web site",
// empty by default, spaces around it removed), in a fixed order; a missing or
// unreadable setting is written back with its default, so a fresh file lists them in that order. The file is read
// by the rule it is written by (pref_file_load): one that another user could have put there gives the defaults. A
// file in the old layout (beginning with "audio_buffer_size") is replaced. A sample rate or buffer length below 1 or a
// waveform height below 2 takes the default, with a message. Returns the last on/off value read.
int config_load(void);
